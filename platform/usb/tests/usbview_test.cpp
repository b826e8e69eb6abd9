// The USB device view over a fixture sysfs tree.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "rx/usbview.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// <sys>/bus/usb/devices/<node> with its ids and, for a printer, interface
// <node>:1.0 of class 07 with an optional IEEE 1284 id.
void Device(const std::string& sys, const std::string& node, const char* vid, const char* pid, bool printer,
            const char* id = nullptr, const char* serial = nullptr) {
    fs::path d = fs::path(sys) / "bus/usb/devices" / node;
    fs::create_directories(d);
    rxtest::WriteFile((d / "idVendor").string(), std::string(vid) + "\n");
    rxtest::WriteFile((d / "idProduct").string(), std::string(pid) + "\n");
    if (serial) rxtest::WriteFile((d / "serial").string(), std::string(serial) + "\n");
    fs::path i = d / (node + ":1.0");
    fs::create_directories(i);
    rxtest::WriteFile((i / "bInterfaceClass").string(), printer ? "07\n" : "09\n");
    if (id) rxtest::WriteFile((i / "ieee1284_id").string(), id);
}

TEST(UsbView, DevicesPortsAndLog) {
    rxtest::TempRoot root;
    std::string sys = root.path() + "/sys";
    rxtest::WriteFile(root.path() + "/system.ini", "[USB]\r\nSysfsRoot=" + sys + "\r\n");
    EXPECT_EQ(rx::UsbSysfsRoot(), sys);
    EXPECT_TRUE(rx::UsbDevices().empty());

    Device(sys, "usb1", "1d6b", "0002", false);
    Device(sys, "1-1", "0132", "2222", true, "MFG:ABC;MDL:RXA;CMD:PCL;", "S1");
    Device(sys, "1-2", "0132", "2223", true);
    fs::create_directories(fs::path(sys) / "bus/usb/devices/1-3");  // no ids: not a device
    auto devices = rx::UsbDevices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].node, "1-1");
    EXPECT_EQ(devices[0].vendorId, 0x0132);
    EXPECT_EQ(devices[0].productId, 0x2222);
    EXPECT_TRUE(devices[0].hasDeviceId);
    EXPECT_EQ(devices[0].deviceId, "MFG:ABC;MDL:RXA;CMD:PCL;");
    EXPECT_EQ(devices[0].port, "USB001");
    EXPECT_FALSE(devices[1].hasDeviceId);
    EXPECT_EQ(devices[1].port, "USB002");
    EXPECT_EQ(devices[2].node, "usb1");
    EXPECT_EQ(devices[2].port, "");  // a hub has no printer port

    // The first printer moves to another socket and a new one comes first:
    // each keeps its name, the new one gets the lowest free.
    fs::remove_all(fs::path(sys) / "bus/usb/devices/1-1");
    Device(sys, "1-4", "0132", "2222", true, "MFG:ABC;", "S1");
    Device(sys, "1-0", "04b8", "0005", true);
    devices = rx::UsbDevices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].node, "1-0");
    EXPECT_EQ(devices[0].port, "USB003");
    EXPECT_EQ(devices[1].port, "USB002");
    EXPECT_EQ(devices[2].node, "1-4");
    EXPECT_EQ(devices[2].port, "USB001");

    rx::UsbLogCall("ResetUSBPRINTconfig", "USB001\nx");
    rx::UsbLogCall("RemoveUSBPRINTdevice", "USB002");
    auto log = rx::UsbLogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "ResetUSBPRINTconfig USB001 x");
    EXPECT_EQ(log[1], "RemoveUSBPRINTdevice USB002");
}

// A port list a killed writer left under its temporary name goes at the
// next look at the devices; one a living writer holds stays, and so does a
// file of another name.
TEST(UsbView, PortListsOfKilledWritersGo) {
    rxtest::TempRoot root;
    std::string sys = root.path() + "/sys";
    rxtest::WriteFile(root.path() + "/system.ini", "[USB]\r\nSysfsRoot=" + sys + "\r\n");
    Device(sys, "1-1", "0132", "2222", true, "MFG:ABC;", "S1");
    const std::string windows = root.path() + "/windows";
    fs::create_directories(windows);
    rxtest::WriteFile(windows + "/usbports.ini.new99999", "[Ports]\r\n0132:2");  // cut short
    rxtest::WriteFile(windows + "/usbports.ini.new12", "[Ports]\r\n");
    rxtest::WriteFile(windows + "/usbports.ini.newer", "kept");
    rxtest::WriteFile(windows + "/usbports.ini.new7", "held");
    const int held = ::open((windows + "/usbports.ini.new7").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    auto devices = rx::UsbDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].port, "USB001");
    EXPECT_FALSE(fs::exists(windows + "/usbports.ini.new99999"));
    EXPECT_FALSE(fs::exists(windows + "/usbports.ini.new12"));
    EXPECT_TRUE(fs::exists(windows + "/usbports.ini.newer"));
    EXPECT_TRUE(fs::exists(windows + "/usbports.ini.new7"));
    EXPECT_TRUE(fs::exists(windows + "/usbports.ini"));
    EXPECT_FALSE(fs::exists(windows + "/usbports.ini.new" + std::to_string(::getpid())));

    // Once its writer let it go, it is a leftover too.
    ::close(held);
    rx::UsbDevices();
    EXPECT_FALSE(fs::exists(windows + "/usbports.ini.new7"));
    EXPECT_EQ(rx::UsbDevices()[0].port, "USB001");
}

}  // namespace
