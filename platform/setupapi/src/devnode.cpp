// The configuration manager's device nodes of the USB printers, over the
// USB device view.
#include "rx/cfgmgr32.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/usbview.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace fs = std::filesystem;

namespace {

constexpr DEVINST kRoot = 1;

rx::IniFile ReadIni(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return rx::IniFile::Parse(bytes);
}

// A line value of ours: no line break and no "=" that would change the file.
std::string Clean(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '=' || c == '[' || c == ']') c = '_';
    return s;
}

}  // namespace

CONFIGRET CM_Locate_DevNodeA(PDEVINST pdnDevInst, const char* pDeviceID, ULONG ulFlags) {
    if (!pdnDevInst) return CR_FAILURE;
    if (ulFlags != CM_LOCATE_DEVNODE_NORMAL) return CR_INVALID_FLAG;
    if (!pDeviceID || !*pDeviceID) {
        *pdnDevInst = kRoot;
        return CR_SUCCESS;
    }
    // "USB\<port>" of the last enumeration's records.
    const std::string id = pDeviceID;
    if (id.size() < 5 || (id.compare(0, 4, "USB\\") != 0 && id.compare(0, 4, "usb\\") != 0)) return CR_NO_SUCH_DEVNODE;
    const rx::IniFile ini = ReadIni(rx::StateRoot() + "/usb/devices.ini");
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
    std::string text;
    DEVINST node = 2;
    for (const rx::UsbDevice& p : rx::UsbDevices()) {
        if (p.port.empty()) continue;  // not a printer
        char ids[32];
        std::snprintf(ids, sizeof ids, "%04x\r\nProduct=%04x", p.vendorId, p.productId);
        text += "[Node" + std::to_string(node++) + "]\r\nPort=" + p.port + "\r\nVendor=" + ids +
                "\r\nDeviceId=" + Clean(p.deviceId) + "\r\nDeviceFile=" + Clean(p.deviceFile) + "\r\n";
        std::u16string port = rx::FromUtf8(p.port), file = rx::FromUtf8(p.deviceFile);
        if (!p.deviceFile.empty() && !RxSetUsbPort(port.c_str(), file.c_str())) return CR_FAILURE;
    }
    const std::string path = rx::StatePath("usb/devices.ini");
    const std::string tmp = path + ".new";
    std::ofstream(tmp, std::ios::binary | std::ios::trunc) << text;
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return ec ? CR_FAILURE : CR_SUCCESS;
}
