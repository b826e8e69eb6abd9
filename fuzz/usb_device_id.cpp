// Fuzz target of the USB device view. The input is the ieee1284_id of a
// printer's interface in a sysfs tree and, after a NUL, its serial number;
// a second printer beside it has a fixed id and serial. Both get ports of
// their own that they keep on the next walk, and the device nodes made from
// them are the two printers with their hardware ids, whatever the ids and
// serial numbers hold.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzzroot.h"
#include "rx/cfgmgr32.h"
#include "rx/paths.h"
#include "rx/usbview.h"

using fuzzsupport::Check;
namespace fs = std::filesystem;

namespace {

void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void Device(const fs::path& devices, const std::string& node, const char* pid) {
    fs::create_directories(devices / node / (node + ":1.0"));
    Put(devices / node / "idVendor", "1a2b\n");
    Put(devices / node / "idProduct", std::string(pid) + "\n");
    Put(devices / node / (node + ":1.0") / "bInterfaceClass", "07\n");
}

std::string HardwareIds(HDEVINFO set, SP_DEVINFO_DATA& d) {
    char buf[16384];
    DWORD need = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(set, &d, SPDRP_HARDWAREID, nullptr, reinterpret_cast<PBYTE>(buf), sizeof buf,
                                           &need))
        return {};
    return std::string(buf, strnlen(buf, sizeof buf));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::StateRoot("usb_device_id");
    static const fs::path devices = [] {
        const fs::path d = fs::path(root) / "sys/bus/usb/devices";
        Device(d, "1-1", "0001");
        Device(d, "1-2", "0002");
        Put(d / "1-2" / "1-2:1.0" / "ieee1284_id", "MFG:RX;MDL:Fixed 2;CMD:PCL;");
        Put(d / "1-2" / "serial", "S2\n");
        Put(fs::path(root) / "system.ini", "[USB]\r\nSysfsRoot=" + root + "/sys\r\n");
        return d;
    }();
    const char* text = reinterpret_cast<const char*>(data);
    const size_t idLen = size ? strnlen(text, size) : 0;
    Put(devices / "1-1" / "1-1:1.0" / "ieee1284_id", std::string(text, idLen));
    Put(devices / "1-1" / "serial", idLen < size ? std::string(text + idLen + 1, size - idLen - 1) : std::string());
    std::error_code ec;
    fs::remove(fs::path(root) / "windows/usbports.ini", ec);

    const std::vector<rx::UsbDevice> first = rx::UsbDevices();
    Check(first.size() == 2);
    Check(first[0].port.size() == 6 && first[0].port.rfind("USB", 0) == 0 && first[1].port.size() == 6 &&
          first[0].port != first[1].port);
    Check(first[1].deviceId == "MFG:RX;MDL:Fixed 2;CMD:PCL;" && first[1].serial == "S2");
    const std::vector<rx::UsbDevice> again = rx::UsbDevices();
    Check(again.size() == 2 && again[0].port == first[0].port && again[1].port == first[1].port);

    DEVINST top = 0;
    Check(CM_Locate_DevNodeA(&top, nullptr, CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS);
    Check(CM_Reenumerate_DevNode(top, CM_REENUMERATE_NORMAL) == CR_SUCCESS);
    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    Check(set != INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA d{};
    d.cbSize = sizeof d;
    DWORD n = 0;
    std::string ids[4];
    while (SetupDiEnumDeviceInfo(set, n, &d)) {
        Check(n < 4);
        ids[n++] = HardwareIds(set, d);
    }
    Check(n == 4);
    Check(ids[0] == "USB\\VID_1A2B&PID_0001&REV_0100" && ids[2] == "USB\\VID_1A2B&PID_0002&REV_0100");
    Check(ids[1].rfind("USBPRINT\\", 0) == 0 && ids[3] == "USBPRINT\\RXFixed_2");
    SetupDiDestroyDeviceInfoList(set);
    // The second printer is found by its port.
    DEVINST node = 0;
    Check(CM_Locate_DevNodeA(&node, ("USB\\" + first[1].port).c_str(), CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS);
    return 0;
}
