// The device tree of the outside USB helper TAVRIN64.dll, as its callers
// read it. The helper owns the tree; callers read it and release it with
// FreeUSBTREE.
#pragma once

#include <cstddef>
#include <cstdint>

// One device. The port text fills octets 24 to 47; the helper need not
// terminate it, so a reader takes at most 24 octets.
struct TAVRIN_NODE {
    uint16_t vendorId;
    uint16_t productId;
    uint8_t reserved[12];
    char* idText;       // the IEEE 1284 device id, or null
    char port[24];      // the USB port name ("USB001")
    TAVRIN_NODE* next;
};
static_assert(offsetof(TAVRIN_NODE, productId) == 2, "TAVRIN_NODE layout");
static_assert(offsetof(TAVRIN_NODE, idText) == 16, "TAVRIN_NODE layout");
static_assert(offsetof(TAVRIN_NODE, port) == 24, "TAVRIN_NODE layout");
static_assert(offsetof(TAVRIN_NODE, next) == 48, "TAVRIN_NODE layout");
static_assert(sizeof(TAVRIN_NODE) == 56, "TAVRIN_NODE layout");

// The root the caller provides zeroed: the device list's head at octet 48.
struct TAVRIN_ROOT {
    void* reserved[6];
    TAVRIN_NODE* head;
};
static_assert(offsetof(TAVRIN_ROOT, head) == 48, "TAVRIN_ROOT layout");
static_assert(sizeof(TAVRIN_ROOT) == 56, "TAVRIN_ROOT layout");

using PFN_EnumerateHostControllers = int (*)(TAVRIN_ROOT* root, uint32_t* count);
using PFN_FreeUSBTREE = void (*)(TAVRIN_ROOT* root);
using PFN_USBPRINTnode = int (*)(TAVRIN_NODE* node);
using PFN_InstallUSBPRINTdevice = int (*)(TAVRIN_NODE* node, void* argument);
using PFN_ResetLPTPRINTconfig = int (*)(const char* text);
