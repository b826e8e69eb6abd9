// The USB device view: a walk of the USB printers in sysfs (or a fixture
// tree), their kept port names and the configuration manager's device nodes.
#include "rx/usbview.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace fs = std::filesystem;

namespace {

// Finds USB printer interfaces in a sysfs-style tree, gives them lasting USBnnn port names and
// serves them as numbered device nodes. Printers() walks the tree and merges the result with the
// names kept in usb/ports.ini, all under one lock. CM_Reenumerate_DevNode calls it and writes the
// nodes to usb/devices.ini. CM_Locate_DevNodeA only reads that file and never walks the tree, so a
// printer can be located only after an enumeration. Node 1 is the root and printers count from 2.
constexpr DEVINST kRoot = 1;

// A file that cannot be opened reads as empty, the same as an empty attribute. The trimming
// matters because sysfs ends its attributes with a line feed: "07\n" has to compare equal to "07".
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

rx::IniFile ReadIni(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return rx::IniFile::Parse(bytes);
}

// The settings file is read again on each call, so an edit takes effect at the next walk. An empty
// value counts as absent and gives the fallback.
std::string Setting(const char16_t* key, const std::string& fallback) {
    const rx::IniFile ini = ReadIni(rx::StateRoot() + "/devices.ini");
    const auto* v = ini.Find(u"USB", key);
    return v && !v->empty() ? rx::ToUtf8(*v) : fallback;
}

// A line value of ours: no line break and no "=" that would change the file.
std::string Clean(std::string s) {
    // For example "A=[1]" becomes "A__1_". The cast keeps UTF-8 bytes above 0x7F, which are
    // negative where char is signed, from being taken for control characters.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '=' || c == '[' || c == ']') c = '_';
    return s;
}

// The printers of the tree, without port names, in bus order.
std::vector<rx::usb::Printer> Walk() {
    std::vector<rx::usb::Printer> out;
    const fs::path sys = Setting(u"SysRoot", "/sys/bus/usb/devices");
    const fs::path dev = Setting(u"DevRoot", "/dev/usb");
    std::error_code ec;
    // With the error code overload a missing tree gives an empty range instead of an exception, so
    // the result is an empty list.
    for (const auto& e : fs::directory_iterator(sys, ec)) {
        const std::string name = e.path().filename().string();
        const size_t colon = name.find(':');
        if (colon == std::string::npos) continue;  // a device, not an interface
        if (ReadText(e.path() / "bInterfaceClass") != "07") continue;
        // The ids and the serial belong to the device, the class and the 1284 id to the interface:
        // for "1-2:1.0" the device folder is "1-2".
        const fs::path device = sys / name.substr(0, colon);
        rx::usb::Printer p;
        p.busPath = name;
        p.vendorId = Clean(ReadText(device / "idVendor"));
        p.productId = Clean(ReadText(device / "idProduct"));
        p.serial = Clean(ReadText(device / "serial"));
        p.deviceId = ReadText(e.path() / "ieee1284_id");
        // Takes the first entry only. An interface without this folder keeps an empty deviceFile
        // and is still listed.
        for (const auto& m : fs::directory_iterator(e.path() / "usbmisc", ec)) {
            p.deviceFile = (dev / m.path().filename()).string();
            break;
        }
        ec.clear();
        out.push_back(std::move(p));
    }
    // Directory order is unspecified, and new port numbers are handed out in list order, so the
    // sort makes them repeatable. It compares text: "1-10:1.0" comes before "1-2:1.0".
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.busPath < b.busPath; });
    return out;
}

// Covers the whole read, numbering and rewrite of ports.ini, so that two threads cannot give the
// same new number to different printers.
std::mutex g_mu;

}  // namespace

namespace rx::usb {

std::vector<Printer> Printers() {
    std::lock_guard<std::mutex> lock(g_mu);
    std::vector<Printer> printers = Walk();
    // The kept names: "<vendor>_<product>_<serial or bus path>=USB00n".
    const std::string file = rx::StatePath("usb/ports.ini");
    rx::IniFile ini = ReadIni(file);
    std::map<std::string, std::string> kept;
    int highest = 0;
    std::string text = "[Ports]\r\n";
    for (const auto& [k, v] : ini.Entries(u"Ports")) {
        const std::string n = rx::ToUtf8(v);
        kept[rx::ToUtf8(k)] = n;
        // New numbers go on from the highest kept one and do not fill gaps: with USB001 and USB004
        // kept, the next is USB005. A printer that is unplugged therefore keeps its name reserved.
        if (n.size() == 6 && n.rfind("USB", 0) == 0) highest = std::max(highest, std::atoi(n.c_str() + 3));
        text += rx::ToUtf8(k) + "=" + n + "\r\n";
    }
    bool changed = false;
    for (auto& p : printers) {
        // With a serial the name follows the printer to another socket. Without one the bus path
        // takes its place, and the name belongs to the socket.
        const std::string key = p.vendorId + "_" + p.productId + "_" + Clean(p.serial.empty() ? p.busPath : p.serial);
        auto it = kept.find(key);
        if (it != kept.end()) {
            p.port = it->second;
            continue;
        }
        char name[16];
        std::snprintf(name, sizeof name, "USB%03d", ++highest);
        p.port = name;
        kept[key] = name;
        text += key + "=" + name + "\r\n";
        changed = true;
    }
    if (changed) {
        // The list is written beside the old one and renamed over it, so a reader does not meet a
        // half-written file.
        const std::string tmp = file + ".new";
        std::ofstream(tmp, std::ios::binary | std::ios::trunc) << text;
        std::error_code ec;
        fs::rename(tmp, file, ec);
    }
    return printers;
}

}  // namespace rx::usb

CONFIGRET CM_Locate_DevNodeA(PDEVINST pdnDevInst, const char* pDeviceID, ULONG ulFlags) {
    if (!pdnDevInst) return CR_FAILURE;
    if (ulFlags != CM_LOCATE_DEVNODE_NORMAL) return CR_INVALID_FLAG;
    if (!pDeviceID || !*pDeviceID) {
        *pdnDevInst = kRoot;
        return CR_SUCCESS;
    }
    // "USB\<port>" of the last enumeration's records.
    const std::string id = pDeviceID;
    // Five characters are the prefix and at least one of the port name. The prefix is taken in all
    // upper or all lower case, while the port name below matches in any case.
    if (id.size() < 5 || (id.compare(0, 4, "USB\\") != 0 && id.compare(0, 4, "usb\\") != 0)) return CR_NO_SUCH_DEVNODE;
    const rx::IniFile ini = ReadIni(rx::StateRoot() + "/usb/devices.ini");
    // The enumeration numbers its sections from 2 without gaps, so the first missing one ends the
    // search.
    for (DEVINST n = 2;; ++n) {
        const std::u16string section = rx::FromUtf8("Node" + std::to_string(n));
        if (!ini.HasSection(section)) break;
        const auto* port = ini.Find(section, u"Port");
        if (port && rx::WIEquals(*port, rx::FromUtf8(id.substr(4)))) {
            *pdnDevInst = n;
            return CR_SUCCESS;
        }
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
    if (ulFlags & ~0x7u) return CR_INVALID_FLAG;
    if (dnDevInst != kRoot) return CR_INVALID_DEVNODE;
    std::vector<rx::usb::Printer> printers = rx::usb::Printers();
    std::string text;
    DEVINST node = 2;
    for (const auto& p : printers) {
        // A node number is only the position in this enumeration. It can shift when another
        // printer comes or goes, so it has to be located again afterwards.
        text += "[Node" + std::to_string(node++) + "]\r\nPort=" + p.port + "\r\nVendor=" + p.vendorId +
                "\r\nProduct=" + p.productId + "\r\nDeviceId=" + Clean(p.deviceId) + "\r\nDeviceFile=" +
                Clean(p.deviceFile) + "\r\n";
        std::u16string port = rx::FromUtf8(p.port), file = rx::FromUtf8(p.deviceFile);
        // A failure here returns before devices.ini is written, so the previous node list stays.
        // Ports set earlier in the loop and names added to ports.ini remain.
        if (!p.deviceFile.empty() && !RxSetUsbPort(port.c_str(), file.c_str())) return CR_FAILURE;
    }
    const std::string path = rx::StatePath("usb/devices.ini");
    const std::string tmp = path + ".new";
    std::ofstream(tmp, std::ios::binary | std::ios::trunc) << text;
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return ec ? CR_FAILURE : CR_SUCCESS;
}
