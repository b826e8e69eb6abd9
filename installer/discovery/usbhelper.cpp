// The binding of the outside USB helper.
#include "usbhelper.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "drvini.h"
#include "drvsnmp.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "tavrin64.h"

namespace {

// Windows NT 4.0 and older, and Windows 95, have no USB printing here.
bool OldSystem() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExW(&v)) return false;
    if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) return v.dwMajorVersion <= 4;
    return v.dwMajorVersion < 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion == 0);
}

// Loads the helper from the media folder (the program's folder when the
// settings name none); frees it when it goes.
class Helper {
public:
    // A load that fails leaves module_ null; callers notice through loaded() or through the null
    // pointers Entry then returns.
    Helper() {
        DISCOVERYSETTINGS s = GetDiscoverySettings();
        std::u16string folder = s.mediaFolder;
        if (folder.empty()) {
            WCHAR self[MAX_PATH] = {};
            GetModuleFileNameW(nullptr, self, MAX_PATH);
            std::u16string p = self;
            size_t slash = p.find_last_of(u"\\/");
            // "C:\Setup\rx.exe" gives "C:\Setup". Without a separator the folder is empty, and the
            // bare DLL name is left to the system's search order.
            folder = slash == std::u16string::npos ? std::u16string() : p.substr(0, slash);
        }
        std::u16string path = folder.empty() ? u"TAVRIN64.dll" : folder + u"\\TAVRIN64.dll";
        if (path.size() < MAX_PATH) module_ = LoadLibraryW(path.c_str());
    }
    ~Helper() {
        if (module_) FreeLibrary(module_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    bool loaded() const { return module_ != nullptr; }
    template <class F>
    F Entry(const char* name) const {
        // Null means either no module or no such export, so test the result before calling it.
        return module_ ? reinterpret_cast<F>(GetProcAddress(module_, name)) : nullptr;
    }

private:
    HMODULE module_ = nullptr;
};

// The helper's tree, freed with it.
class Tree {
public:
    // The nodes belong to the helper, whose own function frees them. Declare a Tree after its
    // Helper, so that it is destroyed while the DLL is still loaded.
    Tree(PFN_EnumerateHostControllers enumerate, PFN_FreeUSBTREE free) : free_(free) {
        enumerate(&root_, &count_);
    }
    ~Tree() { free_(&root_); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    template <class F>
    void Each(F f) const {
        // The walk ends at the shorter of the reported count and the linked list, which lets
        // GetUSBDeviceList size its array by the count.
        uint32_t n = 0;
        for (TAVRIN_NODE* node = root_.head; node && n < count_; node = node->next, ++n) f(node);
    }
    uint32_t count() const { return count_; }

private:
    TAVRIN_ROOT root_{};
    uint32_t count_ = 0;
    PFN_FreeUSBTREE free_;
};

// The identification text of a node, read within bounds.
std::string IdText(const TAVRIN_NODE* node) {
    return node->idText ? std::string(node->idText, strnlen(node->idText, sizeof(USBDEVINFO::idText) - 1))
                        : std::string();
}

// The first configured id with the node's vendor and product decides; with
// texts, an entry whose text does not start the node's id text passes on.
bool Matches(const DRVINI_DATA& ini, const TAVRIN_NODE* node, bool useText) {
    for (int i = 0; i < ini.usbIdCount && i < kMaxUsbIds; ++i) {
        // The configured ids are stored signed: without the cast 0x9999 would compare as -26215
        // and never equal the node's id.
        if (static_cast<WORD>(ini.usbVid[i]) != node->vendorId || static_cast<WORD>(ini.usbPid[i]) != node->productId)
            continue;
        if (!useText || !ini.usbHasText[i]) return true;
        std::string text = rx::ToUtf8(ini.usbText[i]).substr(0, 255);
        if (text.empty()) return true;
        if (!node->idText) continue;
        // "MFG:ABC" matches a node whose text is "MFG:ABC;MDL:RXA 3000;", while "MFG:XYZ" goes on
        // to the next entry. A node text shorter than the configured one cannot match.
        if (IdText(node).compare(0, text.size(), text) == 0) return true;
    }
    return false;
}

// Returns 0 only when the helper cannot be loaded. An old system, a missing export or a null
// record gives 1 without any call, so 1 does not say that a device was reached. The entry point
// travels as a plain void function, and call must cast it back to its real signature before using
// it.
template <class Call>
int ForMatching(const DRVINI_DATA* ini, const char* entry, bool useText, Call call) {
    if (OldSystem()) return 1;
    Helper h;
    if (!h.loaded()) return 0;
    auto enumerate = h.Entry<PFN_EnumerateHostControllers>("EnumerateHostControllers");
    auto free = h.Entry<PFN_FreeUSBTREE>("FreeUSBTREE");
    auto fn = h.Entry<void (*)()>(entry);
    if (!enumerate || !free || !fn || !ini) return 1;
    Tree tree(enumerate, free);
    tree.Each([&](TAVRIN_NODE* node) {
        if (Matches(*ini, node, useText)) call(fn, node);
    });
    return 1;
}

int NodeCall(const DRVINI_DATA* ini, const char* entry) {
    return ForMatching(ini, entry, false, [](void (*fn)(), TAVRIN_NODE* node) {
        reinterpret_cast<PFN_USBPRINTnode>(fn)(node);
    });
}

}  // namespace

// Returns -1 for a null argument or an unusable helper, 0 for an old system or no devices,
// otherwise the number of records, which the caller releases with FreeUSBDeviceList.
int GetUSBDeviceList(USBDEVINFO** list) {
    if (!list) return -1;
    *list = nullptr;
    if (OldSystem()) return 0;
    Helper h;
    if (!h.loaded()) return -1;
    auto enumerate = h.Entry<PFN_EnumerateHostControllers>("EnumerateHostControllers");
    auto free = h.Entry<PFN_FreeUSBTREE>("FreeUSBTREE");
    if (!enumerate || !free) return -1;
    Tree tree(enumerate, free);
    if (!tree.count()) return 0;
    // The zeroed memory supplies the terminators, since the copies below bring none.
    auto* out = static_cast<USBDEVINFO*>(std::calloc(tree.count(), sizeof(USBDEVINFO)));
    if (!out) return 0;
    int n = 0;
    tree.Each([&](const TAVRIN_NODE* node) {
        USBDEVINFO& d = out[n++];
        d.vendorId = node->vendorId;
        d.productId = node->productId;
        d.hasIdText = node->idText ? 1 : 0;
        std::string id = IdText(node);
        std::memcpy(d.idText, id.data(), id.size());
        // The port field has 24 octets, and the helper need not end it.
        std::memcpy(d.port, node->port, strnlen(node->port, sizeof node->port));
    });
    // A helper may report a count but give no nodes; the caller then gets null with the 0, not an
    // empty block to free.
    if (n == 0) {
        std::free(out);
        out = nullptr;
    }
    *list = out;
    return n;
}

void FreeUSBDeviceList(USBDEVINFO* list) { std::free(list); }

// Here the configured texts count too, so of two printers with equal ids only the one whose text
// fits is reset.
int ResetUSBPrinterConfig(const DRVINI_DATA* ini) {
    return ForMatching(ini, "ResetUSBPRINTconfig", true, [](void (*fn)(), TAVRIN_NODE* node) {
        reinterpret_cast<PFN_USBPRINTnode>(fn)(node);
    });
}

void ResetLPTPrinterConfig(const char* text) {
    if (!text || !*text || OldSystem()) return;
    Helper h;
    if (auto fn = h.Entry<PFN_ResetLPTPRINTconfig>("ResetLPTPRINTconfig")) fn(text);
}

int InstallUSBPRINTdevice(const DRVINI_DATA* ini, void* argument) {
    return ForMatching(ini, "InstallUSBPRINTdevice", false, [argument](void (*fn)(), TAVRIN_NODE* node) {
        reinterpret_cast<PFN_InstallUSBPRINTdevice>(fn)(node, argument);
    });
}
int RestartUSBPRINTdevice(const DRVINI_DATA* ini) { return NodeCall(ini, "RestartUSBPRINTdevice"); }
int RemoveUSBPRINTdevice(const DRVINI_DATA* ini) { return NodeCall(ini, "RemoveUSBPRINTdevice"); }
int SetflagUSBPRINTdevice(const DRVINI_DATA* ini) { return NodeCall(ini, "SetflagUSBPRINTdevice"); }
