// The driver manager's configuration half over the media's INI files and
// INI files written by the tests: the per-component descriptor state, the
// printers of a driver, latest-driver mode and the driver language.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "drvmang.h"
#include "ltconfig.h"
#include "ltlib.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// Runs DrvMang over a scratch copy of the media, which the code under test sees as D:\media. A
// test picks the system with Profile, loads Driver.ini, and then asks for the driver language or
// fills a component's UnfMang from the loaded configuration. The INI settings, the
// printers-of-driver hook and the remembered OS code outlive a single test, so the fixture resets
// them. W gives UTF-8, which compares with plain literals and prints readably on failure.
std::string W(const std::u16string& s) { return rx::ToUtf8(s); }

// 101 printers on any driver.
int ManyPrinters(const WCHAR*, WCHAR** names, WCHAR** ports, WCHAR** locations) {
    // Each list is a run of null-terminated texts closed by one more null. The three lists run in
    // parallel: entry i of each belongs to printer i.
    std::u16string n, p, l;
    for (int i = 0; i < 101; ++i) {
        const std::u16string number = rx::FromUtf8(std::to_string(i));
        n += u"Printer " + number + u'\0';
        p += u"IP_10.0.0." + number + u'\0';
        l += u"Floor " + number + u'\0';
    }
    auto dup = [](const std::u16string& s) {
        // The size counts the nulls between the texts, so memcpy takes the whole list where a
        // string copy would stop after the first text.
        auto* m = static_cast<WCHAR*>(std::malloc((s.size() + 1) * sizeof(WCHAR)));
        std::memcpy(m, s.data(), s.size() * sizeof(WCHAR));
        m[s.size()] = 0;
        return m;
    };
    *names = dup(n);
    *ports = dup(p);
    *locations = dup(l);
    // One more than the 100 printers a component keeps, so the cut-off is exercised.
    return 101;
}

class DrvMangTest : public ::testing::Test {
protected:
    void SetUp() override {
        media_ = fs::path(root_.path()) / "drive_d/media";
        fs::create_directories(media_);
        // Tests rewrite Driver.ini and add files, so they work on a copy and leave the source
        // media unchanged.
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive | fs::copy_options::skip_existing);
        SetDrvIniSettings(DrvIniSettings{1, false, 0, {}});
    }
    void TearDown() override {
        SetDrvIniSettings(DrvIniSettings{});
        // Without this, a later test would still be given the 101 made-up printers.
        SetPrintersOfDriver(nullptr);
        LTforgetOSCode();
    }
    void Profile(const std::string& name) {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=" + name + "\r\n");
        // The OS code is remembered once worked out, so it must be dropped for the new profile to
        // count.
        LTforgetOSCode();
    }
    rxtest::TempRoot root_;
    fs::path media_;
};

TEST_F(DrvMangTest, MediaConfigurationAndDriverLanguage) {
    Profile("xp");
    LTinitLibrary();
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0411), 1);
    EXPECT_EQ(m.LoadToolIni(u"D:\\media\\Tool", 0x0411), 1);
    ASSERT_NE(m.GetDriverIni(), nullptr);
    EXPECT_EQ(W(m.GetDriverIni()->printerName), "VARSEL TORDANE RXA");
    EXPECT_EQ(W(m.GetToolIni()->printerName), "Status Monitor");
    // Before the media's driver is installed: the interface language.
    EXPECT_EQ(m.GetDriverLangId(u"D:\\media\\Drivers", 0x0411, 0x0411), 0x0411);
    DWORD reboot = 0;
    ASSERT_EQ(LTInstallPrinterDriver("D:\\media\\Drivers\\RXPCL", "D:\\media\\Drivers\\RXPCL\\RXPCL.INF", "", 4, 0,
                                     &reboot, 0, nullptr, nullptr, 0, 0),
              0);
    // What was worked out is kept for the run; a new run finds the language
    // of the installed driver's descriptor, whatever the interface speaks.
    EXPECT_EQ(m.GetDriverLangId(u"D:\\media\\Drivers", 0x0411, 0x0411), 0x0411);
    m.ForgetDriverLangId();
    EXPECT_EQ(m.GetDriverLangId(u"D:\\media\\Drivers", 0x0411, 0x0411), 0x0409);
    EXPECT_EQ(m.GetDriverLangId(u"D:\\media\\Drivers", 0x0411, 0x0412), 0x0409);

    // The hook must be in place before LoadForComponent, which collects the printers while it
    // loads.
    SetPrintersOfDriver(ManyPrinters);
    UnfMang* u = m.GetAt(0);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->LoadForComponent(*m.GetDriverIni(), 0), 1);
    EXPECT_TRUE(u->loaded);
    EXPECT_EQ(u->driverInstalled, 1);
    EXPECT_EQ(u->descriptorFound, 1);
    EXPECT_EQ(W(u->packageVersion), "2.57.0.1");
    // Equal to the package version because the driver was installed from this same media.
    EXPECT_EQ(W(u->installedVersion), "2.57.0.1");
    // Printer 100, the last of the 101, is dropped; index 99 is the last one kept.
    ASSERT_EQ(u->printerNames.size(), 100u);
    EXPECT_EQ(W(u->printerNames[99]), "Printer 99");
    EXPECT_EQ(W(u->printerPorts[0]), "IP_10.0.0.0");
    EXPECT_EQ(W(u->printerLocations[5]), "Floor 5");
    // The manager has ten component slots, 0 to 9.
    EXPECT_EQ(m.GetAt(10), nullptr);

    // The accessors, with an NT 4.0 driver of the same name as another family.
    ASSERT_EQ(LTInstallPrinterDriver("D:\\media\\Drivers\\RXPCL", "D:\\media\\Drivers\\RXPCL\\RXPCL.INF", "", 2, 0,
                                     &reboot, 0, nullptr, nullptr, 0, 0),
              0);
    // Loaded again because the state read before the second installation does not list that
    // driver.
    ASSERT_EQ(u->LoadForComponent(*m.GetDriverIni(), 0), 1);
    EXPECT_EQ(u->IsLoaded(), 1);
    EXPECT_EQ(u->IsCurUnfValid(), 1);
    EXPECT_EQ(u->IsDriverInstalled(), 1);
    ASSERT_NE(u->GetCurUnf(), nullptr);
    EXPECT_EQ(u->GetCurUnf()->driverCode, 0x0409u);
    EXPECT_EQ(W(u->GetDriverName()), "RXA PCL Driver");
    EXPECT_EQ(u->GetPrinterCount(), 100);
    EXPECT_EQ(W(u->GetPrinterPort(99)), "IP_10.0.0.99");
    // Valid indexes run from 0 to 99; others give null, not an error.
    EXPECT_EQ(u->GetPrinterName(100), nullptr);
    EXPECT_EQ(u->GetPrinterName(-1), nullptr);
    ASSERT_NE(u->GetOtherUnfs(), nullptr);
    EXPECT_EQ(u->GetOtherUnfs()[0].oscode, 0x500);
    // An OS code of 0 ends the list of other systems.
    EXPECT_EQ(u->GetOtherUnfs()[1].oscode, 0);
    // Asking with 0 means "is any other system selected"; the answer turns to 1 once 0x500 is
    // selected below.
    EXPECT_EQ(u->IsOtherOsSelected(0), 0);
    EXPECT_EQ(u->SelectOtherOs(0x801100, true), 0);  // no x64 driver
    EXPECT_EQ(u->SelectOtherOs(0x500, true), 1);
    EXPECT_EQ(u->IsOtherOsSelected(0), 1);
    EXPECT_EQ(u->IsOtherOsSelected(0x500), 1);
    EXPECT_EQ(u->IsOtherOsSelected(0x801100), 0);
    // Selecting another system's driver does not select the component itself.
    EXPECT_EQ(u->IsSelected(), 0);
}

// A package whose first driver is not installed: the language is that of the
// first component whose driver is.
TEST_F(DrvMangTest, DriverLanguageOfTheFirstInstalledComponent) {
    Profile("xp");
    LTinitLibrary();
    std::string ini = rxtest::ReadFile((media_ / "Drivers/Driver.ini").string());
    const std::string from = "ComponentNum=1";
    ASSERT_NE(ini.find(from), std::string::npos);
    // The count is raised along with the appended section, so that both components are read; the
    // componentCount check below confirms it.
    ini.replace(ini.find(from), from.size(), "ComponentNum=2");
    ini += "\r\n[Comp.2]\r\nType=INF\r\nDriverName=RXA PCL Driver\r\nName=PCL Driver\r\nCompVer=2.57.0.1\r\n"
           "InfPath=RXPCL\r\nUninstInfo=RXPCL.UNF\r\n";
    // The first component: a driver of the package that is not installed.
    const std::string name = "DriverName=RXA PCL Driver";
    // find returns the first match, which is in the first component because the second was
    // appended at the end. Only that one is renamed.
    ini.replace(ini.find(name), name.size(), "DriverName=RXB PCL Driver");
    rxtest::WriteFile((media_ / "Drivers/Driver.ini").string(), ini);
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0411), 1);
    ASSERT_EQ(m.GetDriverIni()->componentCount, 2);
    // Neither component's driver is installed yet, so the interface language comes back.
    EXPECT_EQ(m.GetDriverLangId(u"D:\\media\\Drivers", 0x0411, 0x0411), 0x0411);
    DWORD reboot = 0;
    ASSERT_EQ(LTInstallPrinterDriver("D:\\media\\Drivers\\RXPCL", "D:\\media\\Drivers\\RXPCL\\RXPCL.INF", "", 4, 0,
                                     &reboot, 0, nullptr, nullptr, 0, 0),
              0);
    // Drops the remembered 0x0411, which would otherwise be returned again despite the
    // installation.
    m.ForgetDriverLangId();
    EXPECT_EQ(m.GetDriverLangId(u"D:\\media\\Drivers", 0x0411, 0x0411), 0x0409);
}

TEST_F(DrvMangTest, LatestModeFillsThePerSystemRecords) {
    Profile("xpx64");
    // The base section describes the profile's own system, while the 98, NT and 2K sections each
    // replace the folder and version for one older system.
    rxtest::WriteFile((media_ / "Latest/Driver.ini").string(),
                      "[Common]\r\nPrinterName=P\r\nDriverCodes=0409\r\nComponentNum=1\r\nSearchSNMPID=1.2\r\n"
                      "[Comp.1]\r\nType=inf\r\nDriverName=RXA PCL Driver\r\nName=N\r\nInfPath=x64\r\n"
                      "UninstInfo=a.unf\r\nCompVer=3.0\r\n"
                      "[Comp.1.98]\r\nInfPath=w9x\r\nCompVer=1.9\r\n"
                      "[Comp.1.NT]\r\nInfPath=nt4\r\nCompVer=2.0\r\n"
                      "[Comp.1.2K]\r\nInfPath=w2k\r\nCompVer=2.5\r\n");
    DrvMang m;
    // Both configurations are loaded, so the mode switch alone decides which one GetDriverIni and
    // GetAt use.
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    ASSERT_EQ(m.LoadLatestDriverIni(u"D:\\media\\Latest\\Driver.ini", 0x0409), 1);
    m.SetLatestDriverMode(true);
    EXPECT_EQ(W(m.GetDriverIni()->printerName), "P");
    UnfMang* u = m.GetAt(0);
    ASSERT_EQ(u->IsUpdatable(*m.GetDriverIni()), 1);
    struct Slot {
        int oscode;
        const char* version;
        const char* folder;
    } slots[] = {{OSCODE_WIN98SE, "1.9", "w9x"}, {OSCODE_NT4, "2.0", "nt4"}, {OSCODE_WIN2000, "2.5", "w2k"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(u->perOs[i].oscode, slots[i].oscode) << i;
        EXPECT_STREQ(u->perOs[i].version, slots[i].version) << i;
        EXPECT_NE(std::string(u->perOs[i].path).find(slots[i].folder), std::string::npos) << u->perOs[i].path;
    }
    // Only three older systems were described, so the fourth record stays empty.
    EXPECT_EQ(u->perOs[3].oscode, 0);
    EXPECT_EQ(W(u->packageVersion), "3.0");
    // Nothing was installed in this test; the records come from the INI file alone.
    EXPECT_EQ(u->driverInstalled, 0);
    // Outside latest-driver mode the other array is used.
    m.SetLatestDriverMode(false);
    EXPECT_NE(m.GetAt(0), u);
}

}  // namespace

// A search worker's snapshot taken while the configuration is read in again sees
// either the old or the new record, never a freed one.
TEST_F(DrvMangTest, SnapshotsWhileTheConfigurationIsReloaded) {
    Profile("xp");
    LTinitLibrary();
    DrvMang m;
    // Loaded before the reader starts, so its first snapshot already has a record.
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            // Held for the whole pass, so a reload in the meantime must not free the record under
            // the reader.
            auto snap = m.SnapshotDriverIni();
            // Every reload reads the same file, so the old and the new record carry the same name
            // and any other text is an error.
            if (W(snap->printerName) != "VARSEL TORDANE RXA") ++bad;
        }
    });
    for (int i = 0; i < 20; ++i) ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    // The reader loops until it sees this, so it must be set before the join.
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}
