// The configuration manager's device nodes of the USB printers, over the
// USB device view.
#include "rx/cfgmgr32.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <unistd.h>
#include <vector>

#include "rx/faults.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/usbview.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace fs = std::filesystem;

namespace {

// Keeps the USB printers as numbered records in "usb/devices.ini" and answers the device node and
// device information calls from them. A re-enumeration from the root writes the list anew; the
// lookups read the file again on each call, so a node is just a number that may have gone stale.
// Node 1 is the root, [Node2] and up are USB devices, and the same number with bit 0x10000 is the
// printer function of that device. A removal marks a record instead of deleting it, because the
// loops over the records stop at the first missing number. Open device information sets live in
// memory, in a registry under a mutex.
constexpr DEVINST kRoot = 1;

// A file that cannot be opened gives an empty text, so before the first enumeration the callers
// find no records rather than an error.
rx::IniFile ReadIni(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return rx::IniFile::Parse(bytes);
}

// A line value of ours: no line break and no "=" that would change the file.
std::string Clean(std::string s) {
    // The cast keeps the bytes of UTF-8 text from counting as negative and so as control
    // characters. "A\r\nB" becomes "A__B".
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '=' || c == '[' || c == ']') c = '_';
    return s;
}

// The list of the USB devices replaced by one written whole, under a
// name of this process's own (rx::OwnedTempPrefix) that a run killed
// before its rename leaves to the next writer's sweep: a full disk or a
// failed call keeps the old list. False, with errno set, when it cannot
// be written.
bool WriteDevices(const std::string& text) {
    const std::string path = rx::StatePath("usb/devices.ini");
    const std::string folder = path.substr(0, path.find_last_of('/'));
    // The sweep comes before this call creates its own temporary file.
    rx::RemoveAbandonedTemporaries(folder);
    // What an earlier version left under its one fixed name.
    ::unlink((path + ".new").c_str());
    // In the same folder as the target, so the rename stays within one file system and replaces
    // the list in one step.
    const std::string tmp = folder + "/" + rx::OwnedTempPrefix() + "devices.ini";
    FILE* out = std::fopen(tmp.c_str(), "wbe");
    if (out == nullptr) return false;
    // A fault reported by rx::FaultWrite is treated like a full disk: the comma expression sets
    // ENOSPC and yields false, which skips the writing below.
    bool written = !rx::FaultWrite(path) || (errno = ENOSPC, false);
    written = written && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    written = written && std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    // Kept here because fclose and unlink may change errno before the caller reads it.
    int err = errno;
    written = std::fclose(out) == 0 && written;
    if (written && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    // Still written at this point means that the rename failed, so its error is the one to report.
    if (written) err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    return false;
}

}  // namespace

// Looks a printer up by its port name and returns the number of the USB device, without the child
// bit. The output is written on success only.
CONFIGRET CM_Locate_DevNodeA(PDEVINST pdnDevInst, const char* pDeviceID, ULONG ulFlags) {
    if (!pdnDevInst) return CR_FAILURE;
    if (ulFlags != CM_LOCATE_DEVNODE_NORMAL) return CR_INVALID_FLAG;
    if (!pDeviceID || !*pDeviceID) {
        *pdnDevInst = kRoot;
        return CR_SUCCESS;
    }
    // "USB\<port>" of the last enumeration's records.
    const std::string id = pDeviceID;
    // Four characters of prefix and at least one of port name: "USB\USB001" leaves "USB001" to
    // compare.
    if (id.size() < 5 || (id.compare(0, 4, "USB\\") != 0 && id.compare(0, 4, "usb\\") != 0)) return CR_NO_SUCH_DEVNODE;
    const rx::IniFile ini = ReadIni(rx::StateRoot() + "/usb/devices.ini");
    // Records are numbered from 2 without gaps, so the first missing section ends the search. A
    // removed record is passed over but does not end it.
    for (DEVINST n = 2;; ++n) {
        const std::u16string section = rx::FromUtf8("Node" + std::to_string(n));
        if (!ini.HasSection(section)) break;
        const auto* port = ini.Find(section, u"Port");
        const auto* gone = ini.Find(section, u"Removed");
        if (port && !(gone && *gone == u"1") && rx::WIEquals(*port, rx::FromUtf8(id.substr(4)))) {
            *pdnDevInst = n;
            return CR_SUCCESS;
        }
    }
    return CR_NO_SUCH_DEVNODE;
}

// Builds the whole list from a new walk and replaces the file. Numbers follow the order of the
// walk and removal marks are not carried over, so a node number from before may name another
// printer afterwards, and a removed printer that is still plugged in returns.
CONFIGRET CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
    // The three lowest flag bits are accepted but change nothing here.
    if (ulFlags & ~0x7u) return CR_INVALID_FLAG;
    if (dnDevInst != kRoot) return CR_INVALID_DEVNODE;
    std::string text;
    DEVINST node = 2;
    for (const rx::UsbDevice& p : rx::UsbDevices()) {
        if (p.port.empty()) continue;  // not a printer
        char ids[32];
        // One buffer holds two lines: with "Vendor=" put before it below, ids 0x1234 and 0x5678
        // give "Vendor=1234" and "Product=5678".
        std::snprintf(ids, sizeof ids, "%04x\r\nProduct=%04x", p.vendorId, p.productId);
        // The number advances for printers only, which keeps the sections free of gaps as the
        // lookups require.
        text += "[Node" + std::to_string(node++) + "]\r\nPort=" + p.port + "\r\nVendor=" + ids +
                "\r\nDeviceId=" + Clean(p.deviceId) + "\r\nDeviceFile=" + Clean(p.deviceFile) + "\r\n";
        std::u16string port = rx::FromUtf8(p.port), file = rx::FromUtf8(p.deviceFile);
        // A printer without a device file is listed but not given to the spooler. A refusal by the
        // spooler returns before the write, so the old list stays.
        if (!p.deviceFile.empty() && !RxSetUsbPort(port.c_str(), file.c_str())) return CR_FAILURE;
    }
    return WriteDevices(text) ? CR_SUCCESS : CR_FAILURE;
}

// ---- the device view ----------------------------------------------------------------

namespace {

// Node 3 and its printer function 0x10003 share the section [Node3]; this holds while record
// numbers stay below 0x10000.
constexpr DEVINST kChildBit = 0x10000;

// The node numbers found when the set was opened. Properties are not kept, so they are read from
// the file when asked for.
struct DevInfoSet {
    std::vector<DEVINST> nodes;
};

// Allocated once and not freed, so that a call made while static objects are destroyed at exit
// still finds the mutex; the same goes for the registry below.
std::mutex& SetsMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::set<DevInfoSet*>& Sets() {
    static auto* s = new std::set<DevInfoSet*>;
    return *s;
}

// Compares the pointer with the registered ones without following it, so a closed handle or
// INVALID_HANDLE_VALUE gives null.
DevInfoSet* SetOf(HDEVINFO h) {
    std::lock_guard lock(SetsMutex());
    auto* p = static_cast<DevInfoSet*>(h);
    return Sets().count(p) ? p : nullptr;
}

std::u16string Section(DEVINST n) { return rx::FromUtf8("Node" + std::to_string(n & ~kChildBit)); }

// Tells whether a node is present. "Removed" on the record hides the device and its printer
// function; "PrintRemoved" hides the function alone.
bool Exists(const rx::IniFile& ini, DEVINST n) {
    // The masked test also refuses 0x10000 and 0x10001, which have the child bit but no record
    // behind them.
    if (n < 2 || (n & ~kChildBit) < 2 || !ini.HasSection(Section(n))) return false;
    if (const auto* gone = ini.Find(Section(n), u"Removed"); gone && *gone == u"1") return false;
    if (n & kChildBit) {
        const auto* removed = ini.Find(Section(n), u"PrintRemoved");
        return !removed || *removed != u"1";
    }
    return true;
}

// Reads the stored hex text and writes it as four capital digits: "12ab" gives "12AB", a missing
// value "0000".
std::string Hex4(const std::u16string* v) {
    unsigned long x = v ? std::strtoul(rx::ToUtf8(*v).c_str(), nullptr, 16) : 0;
    char b[8];
    std::snprintf(b, sizeof b, "%04lX", x & 0xFFFF);
    return b;
}

// The value of a key ("MFG:", "MDL:" and their long forms) in an IEEE 1284 id.
std::string IdField(const std::string& id, const char* shortKey, const char* longKey) {
    size_t at = 0;
    // Goes through the parts between semicolons. In "MFG:Acme;MDL:X1;" the key MFG gives "Acme".
    // Keys must match exactly, case and blanks included, and a value keeps any further colon.
    while (at < id.size()) {
        size_t end = id.find(';', at);
        if (end == std::string::npos) end = id.size();
        std::string part = id.substr(at, end - at);
        size_t colon = part.find(':');
        if (colon != std::string::npos) {
            std::string key = part.substr(0, colon);
            if (key == shortKey || key == longKey) return part.substr(colon + 1);
        }
        at = end + 1;
    }
    return {};
}

// The hardware ids of a node, each ended by a zero, the list by another.
std::string HardwareIds(const rx::IniFile& ini, DEVINST n) {
    const std::u16string sec = Section(n);
    std::string ids;
    // For the id above the printer function has "USBPRINT\AcmeX1"; an id with neither maker nor
    // model falls back to "Printer".
    if (n & kChildBit) {
        const auto* devId = ini.Find(sec, u"DeviceId");
        std::string d = devId ? rx::ToUtf8(*devId) : std::string();
        std::string name = IdField(d, "MFG", "MANUFACTURER") + IdField(d, "MDL", "MODEL");
        if (name.empty()) name = "Printer";
        for (char& c : name)
            if (c == ' ' || static_cast<unsigned char>(c) < 0x20) c = '_';
        // Built with a count because the literal "\0" would be taken as an empty string and append
        // nothing.
        ids = "USBPRINT\\" + name + std::string(1, '\0');
    } else {
        // Two ids, the more specific one with the revision first.
        std::string base = "USB\\VID_" + Hex4(ini.Find(sec, u"Vendor")) + "&PID_" + Hex4(ini.Find(sec, u"Product"));
        ids = base + "&REV_0100" + std::string(1, '\0') + base + std::string(1, '\0');
    }
    return ids + std::string(1, '\0');
}

bool WriteIni(const rx::IniFile& ini) { return WriteDevices(ini.Serialize()); }

}  // namespace

// Takes a snapshot of the present nodes. Either a class or DIGCF_ALLCLASSES must be given, but the
// class does not narrow the result. The caller owns the set until SetupDiDestroyDeviceInfoList.
HDEVINFO SetupDiGetClassDevsA(const void* ClassGuid, const char*, HWND, DWORD Flags) {
    if (!ClassGuid && !(Flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto* set = new DevInfoSet;
    const rx::IniFile ini = ReadIni(rx::StateRoot() + "/usb/devices.ini");
    for (DEVINST n = 2;; ++n) {
        if (!ini.HasSection(Section(n))) break;
        if (!Exists(ini, n)) continue;
        set->nodes.push_back(n);
        // A device comes right before its printer function: two printers give 2, 0x10002, 3,
        // 0x10003.
        if (Exists(ini, n | kChildBit)) set->nodes.push_back(n | kChildBit);
    }
    std::lock_guard lock(SetsMutex());
    Sets().insert(set);
    return set;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, SP_DEVINFO_DATA* DeviceInfoData) {
    DevInfoSet* set = SetOf(DeviceInfoSet);
    // The caller must fill in cbSize beforehand; a wrong size is a parameter error, an unknown set
    // a handle error.
    if (!set || !DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(set ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // ERROR_NO_MORE_ITEMS is how a caller counting up from 0 learns that the enumeration is over.
    if (MemberIndex >= set->nodes.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    std::memset(DeviceInfoData->ClassGuid, 0, sizeof DeviceInfoData->ClassGuid);
    DeviceInfoData->DevInst = set->nodes[MemberIndex];
    DeviceInfoData->Reserved = 0;
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD Property,
                                       PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       PDWORD RequiredSize) {
    if (!SetOf(DeviceInfoSet) || !DeviceInfoData) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const rx::IniFile ini = ReadIni(rx::StateRoot() + "/usb/devices.ini");
    // Checked against the file as it is now, so a node removed since the set was opened is
    // refused.
    if (!Exists(ini, DeviceInfoData->DevInst)) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    std::string value;
    DWORD type;
    if (Property == SPDRP_HARDWAREID) {
        value = HardwareIds(ini, DeviceInfoData->DevInst);
        type = REG_MULTI_SZ;
    } else if (Property == SPDRP_DEVICEDESC) {
        value = (DeviceInfoData->DevInst & kChildBit) ? std::string("USB Printing Support") : "USB Printer";
        value += '\0';
        type = REG_SZ;
    } else {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // Type and size are set before the buffer is checked, so a call without a buffer fails with
    // ERROR_INSUFFICIENT_BUFFER but still learns both. "USB Printer" needs 12 bytes with its zero.
    if (PropertyRegDataType) *PropertyRegDataType = type;
    if (RequiredSize) *RequiredSize = static_cast<DWORD>(value.size());
    if (!PropertyBuffer || PropertyBufferSize < value.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(PropertyBuffer, value.data(), value.size());
    return TRUE;
}

BOOL SetupDiRemoveDevice(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData) {
    if (!SetOf(DeviceInfoSet) || !DeviceInfoData) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    rx::IniFile ini = ReadIni(rx::StateRoot() + "/usb/devices.ini");
    const DEVINST n = DeviceInfoData->DevInst;
    // A node already marked counts as missing, so removing it twice fails the second time.
    if (!Exists(ini, n)) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    // A printer function is marked removed; a USB device goes with its
    // child. The numbers of the other records stay as they are.
    if (n & kChildBit)
        ini.Set(Section(n), u"PrintRemoved", u"1");
    else
        ini.Set(Section(n), u"Removed", u"1"), ini.Set(Section(n), u"PrintRemoved", u"1");
    if (!WriteIni(ini)) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    std::lock_guard lock(SetsMutex());
    auto* p = static_cast<DevInfoSet*>(DeviceInfoSet);
    // Erasing first decides whether the pointer may be deleted: a second call with the same handle
    // finds nothing and reports ERROR_INVALID_HANDLE.
    if (!Sets().erase(p)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete p;
    return TRUE;
}

// Clearing the child bit leads from a printer function to its device; a device has the root as
// parent, and the root has none.
CONFIGRET CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    if (!pdnDevInst) return CR_FAILURE;
    if (ulFlags) return CR_INVALID_FLAG;
    const rx::IniFile ini = ReadIni(rx::StateRoot() + "/usb/devices.ini");
    if (dnDevInst == kRoot) return CR_NO_SUCH_DEVNODE;
    if (!Exists(ini, dnDevInst)) return CR_INVALID_DEVNODE;
    *pdnDevInst = (dnDevInst & kChildBit) ? (dnDevInst & ~kChildBit) : kRoot;
    return CR_SUCCESS;
}

// From the root this gives the first device not marked removed, from a device its printer
// function. A function has no child, nor has a device whose function was removed.
CONFIGRET CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    if (!pdnDevInst) return CR_FAILURE;
    if (ulFlags) return CR_INVALID_FLAG;
    const rx::IniFile ini = ReadIni(rx::StateRoot() + "/usb/devices.ini");
    if (dnDevInst == kRoot) {
        for (DEVINST n = 2; ini.HasSection(Section(n)); ++n)
            if (Exists(ini, n)) {
                *pdnDevInst = n;
                return CR_SUCCESS;
            }
        return CR_NO_SUCH_DEVNODE;
    }
    if (!Exists(ini, dnDevInst)) return CR_INVALID_DEVNODE;
    if ((dnDevInst & kChildBit) || !Exists(ini, dnDevInst | kChildBit)) return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = dnDevInst | kChildBit;
    return CR_SUCCESS;
}
