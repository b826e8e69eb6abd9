// The USB helper binding over the stand-in TAVRIN64.dll and a fixture sysfs
// tree of the platform's USB device view: two printers of one model, one
// that reports an IEEE 1284 id and one that does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drvini.h"
#include "drvsnmp.h"
#include "rx/usbview.h"
#include "rxtest.h"
#include "usbhelper.h"

namespace fs = std::filesystem;

namespace {

class UsbHelper : public ::testing::Test {
protected:
    void SetUp() override {
        sys_ = root_.path() + "/sys";
        rxtest::WriteFile(root_.path() + "/system.ini",
                          "[System]\r\nProfile=xp\r\n[USB]\r\nSysfsRoot=" + sys_ + "\r\n");
        Printer("1-1", "MFG:ABC;MDL:RXA 3000;CMD:PCL,PJL;");
        Printer("1-2", nullptr);
        fs::create_directories(root_.path() + "/drive_d/media");
        Media(TAVRIN_PATH);
    }
    void TearDown() override { SetDiscoverySettings(nullptr); }
    void Printer(const std::string& node, const char* id) {
        fs::path d = fs::path(sys_) / "bus/usb/devices" / node;
        fs::create_directories(d / (node + ":1.0"));
        rxtest::WriteFile((d / "idVendor").string(), "0132\n");
        rxtest::WriteFile((d / "idProduct").string(), "2222\n");
        rxtest::WriteFile((d / (node + ":1.0") / "bInterfaceClass").string(), "07\n");
        if (id) rxtest::WriteFile((d / (node + ":1.0") / "ieee1284_id").string(), id);
    }
    // The helper of the media folder D:\media.
    void Media(const std::string& helper) {
        fs::copy_file(helper, root_.path() + "/drive_d/media/TAVRIN64.dll", fs::copy_options::overwrite_existing);
        DISCOVERYSETTINGS s{};
        s.ipMode = 46;
        std::u16string folder = u"D:\\media";
        std::copy(folder.begin(), folder.end(), s.mediaFolder);
        SetDiscoverySettings(&s);
    }
    // A Driver.ini record with the given SearchUSBID entries.
    static void Ids(DRVINI_DATA& d, std::vector<std::pair<WORD, const char16_t*>> entries) {
        d.usbIdCount = 0;
        for (const auto& e : entries) {
            d.usbVid[d.usbIdCount] = static_cast<int16_t>(0x0132);
            d.usbPid[d.usbIdCount] = static_cast<int16_t>(e.first);
            d.usbHasText[d.usbIdCount] = e.second != nullptr;
            d.usbText[d.usbIdCount] = e.second ? e.second : u"";
            ++d.usbIdCount;
        }
    }
    rxtest::TempRoot root_;
    std::string sys_;
};

TEST_F(UsbHelper, DeviceListFromTheHelpersTree) {
    USBDEVINFO* list = nullptr;
    ASSERT_EQ(GetUSBDeviceList(&list), 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0].vendorId, 0x0132);
    EXPECT_EQ(list[0].productId, 0x2222);
    EXPECT_EQ(list[0].hasIdText, 1);
    EXPECT_STREQ(list[0].idText, "MFG:ABC;MDL:RXA 3000;CMD:PCL,PJL;");
    EXPECT_STREQ(list[0].port, "USB001");
    EXPECT_EQ(list[1].hasIdText, 0);
    EXPECT_STREQ(list[1].idText, "");
    EXPECT_STREQ(list[1].port, "USB002");
    FreeUSBDeviceList(list);

    // No helper in the media folder.
    fs::remove(root_.path() + "/drive_d/media/TAVRIN64.dll");
    list = reinterpret_cast<USBDEVINFO*>(this);
    EXPECT_EQ(GetUSBDeviceList(&list), -1);
    EXPECT_EQ(list, nullptr);
    DRVINI_DATA d;
    Ids(d, {{0x2222, nullptr}});
    EXPECT_EQ(ResetUSBPrinterConfig(&d), 0);
    EXPECT_TRUE(rx::UsbLogLines().empty());
}

TEST_F(UsbHelper, ResetsAndInstallsReachTheMatchingDevices) {
    DRVINI_DATA d;
    // The text must begin the device's id: only the first printer.
    Ids(d, {{0x2222, u"MFG:ABC"}});
    EXPECT_EQ(ResetUSBPrinterConfig(&d), 1);
    // Another model first, then the text that fits neither, then none.
    Ids(d, {{0x9999, nullptr}, {0x2222, u"MFG:XYZ"}, {0x2222, u""}});
    EXPECT_EQ(ResetUSBPrinterConfig(&d), 1);
    // Ids alone decide the other operations.
    Ids(d, {{0x2222, u"MFG:XYZ"}});
    EXPECT_EQ(RemoveUSBPRINTdevice(&d), 1);
    int argument = 0;
    EXPECT_EQ(InstallUSBPRINTdevice(&d, &argument), 1);
    ResetLPTPrinterConfig("");
    ResetLPTPrinterConfig(nullptr);
    ResetLPTPrinterConfig("VID_0132&PID_2222");
    std::vector<std::string> expect = {
        "ResetUSBPRINTconfig USB001 0132:2222",   "ResetUSBPRINTconfig USB001 0132:2222",
        "ResetUSBPRINTconfig USB002 0132:2222",   "RemoveUSBPRINTdevice USB001 0132:2222",
        "RemoveUSBPRINTdevice USB002 0132:2222",  "InstallUSBPRINTdevice USB001 0132:2222",
        "InstallUSBPRINTdevice USB002 0132:2222", "ResetLPTPRINTconfig VID_0132&PID_2222",
    };
    EXPECT_EQ(rx::UsbLogLines(), expect);
}

// A helper that fills the 24-octet port field without a terminator, and an
// identification text longer than the record's field: both are read within
// their bounds (ASan watches the reads).
TEST_F(UsbHelper, UnterminatedPortsAndLongIdsStayInBounds) {
    Printer("1-1", std::string("MFG:ABC;" + std::string(400, 'x')).c_str());
    Media(TAVRIN_UNTERMINATED_PATH);
    USBDEVINFO* list = nullptr;
    ASSERT_EQ(GetUSBDeviceList(&list), 2);
    EXPECT_EQ(std::string(list[0].port), "USB001" + std::string(18, 'P'));
    EXPECT_EQ(std::string(list[0].idText).size(), 254u);
    EXPECT_EQ(std::string(list[1].port), "USB002" + std::string(18, 'P'));
    FreeUSBDeviceList(list);
}

}  // namespace
