// What changes when the host program is EXCEL.EXE: this test program runs
// itself again under a copy named ...EXCEL.EXE (beside the original, so that
// it finds its libraries) with only the ExcelHost tests, which are skipped
// under any other name.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "printer_fixture.h"
#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/wingdi.h"
#include "sample_document.h"
#include "settings/driver_info.h"

namespace fs = std::filesystem;

namespace {

// Checks two things the driver does differently under this host name: the sizes it gives a foreign
// DEVMODE, and the registry values it keeps during a job. RunningAsExcel decides which half runs.
// In an ordinary run ExcelHostRun starts the copy and judges it by exit status and printed
// summary. In the copy the ExcelHost fixture adds and opens a printer, then its tests call the
// sheet export and print a two-page job.
bool RunningAsExcel() { return bIsHostExcel() != FALSE; }

TEST(ExcelHostRun, RunsTheExcelTestsUnderThatName) {
    if (RunningAsExcel()) GTEST_SKIP() << "already the copy";
    fs::path self = fs::read_symlink("/proc/self/exe");
    // The process id keeps the copies of test runs going on at the same time apart.
    fs::path copy = self.parent_path() / ("pientry-" + std::to_string(getpid()) + "-EXCEL.EXE");
    fs::copy_file(self, copy, fs::copy_options::overwrite_existing);
    // The dot in the filter matters: "ExcelHost.*" does not match ExcelHostRun, so the copy never
    // starts a further copy.
    std::string cmd = "'" + copy.string() + "' --gtest_filter='ExcelHost.*' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    // Reads until the copy closes its output; a pipe left full would block the copy, and pclose
    // waits for it to end.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int st = pclose(p);
    fs::remove(copy);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
    // Skipped tests also give exit status 0, so the count proves that they really ran. It must
    // change with the number of ExcelHost tests.
    EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
}

class ExcelHost : public PrinterFixture {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, so no printer is added and h_ stays null.
        if (!RunningAsExcel()) GTEST_SKIP() << "runs under the name EXCEL.EXE only";
        PrinterFixture::SetUp();
        AddPrinter();
        h_ = Open();
    }
    // Failures give values no test expects: 0xDEAD when the key does not open, 0xFFFF when the
    // value is missing.
    DWORD BookMode(const char16_t* value) {
        HKEY k = nullptr;
        DWORD disp = 0, v = 0xFFFF, type = 0, cb = 4;
        if (!bOpenBookModeKey(kTestPrinter, &k, &disp)) return 0xDEAD;
        RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb);
        RegCloseKey(k);
        return v;
    }
    HANDLE h_ = nullptr;
    std::u16string name_ = kTestPrinter;
};

TEST_F(ExcelHost, ForeignDevmodeGetsTheFullDriverSizes) {
    auto sheets = Proc<PFN_DrvDocumentPropertySheets>("DrvDocumentPropertySheets");
    std::vector<BYTE> foreign(212 + 40, 0);
    auto* in = reinterpret_cast<DEVMODEW*>(foreign.data());
    in->dmSpecVersion = 0x0400;
    in->dmSize = 212;
    in->dmDriverExtra = 40;
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    DOCUMENTPROPERTYHEADER h{sizeof h, 0, h_, name_.data(), in, reinterpret_cast<DEVMODEW*>(out.data()), 3328,
                             DM_COPY};
    EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
    // Under another host name the same input gives 212 and 40, the smaller sizes. Here 220 + 3108
    // fills all 3328 bytes.
    EXPECT_EQ(dm->dmSize, 220);
    EXPECT_EQ(dm->dmDriverExtra, 3108);
    EXPECT_TRUE(bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(out.data())));
}

TEST_F(ExcelHost, BookModeValuesLiveFromStartDocToEndDocPost) {
    std::vector<BYTE> dm(DRVDEVMODE_SIZE);
    ASSERT_EQ(DocumentPropertiesW(nullptr, h_, name_.data(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr,
                                  DM_OUT_BUFFER),
              1);
    auto& d = *reinterpret_cast<DRVDEVMODE*>(dm.data());
    d.priv.lpPDLType = 1;
    d.priv.lpGraphicsMode = 1;
    d.priv.bColorDepthMode = 1;
    std::vector<BYTE> stored = StoredDefault();
    reinterpret_cast<DRVDEVMODE*>(stored.data())->priv.lpPDLType = 1;
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, stored.data(), DRVDEVMODE_SIZE),
              ERROR_SUCCESS);
    HDC hdc = CreateDCW(u"WINSPOOL", kTestPrinter, nullptr, &d.dm);
    ASSERT_NE(hdc, nullptr);
    DOCINFOW di{sizeof di, u"Book", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_EQ(BookMode(u"bGFXMode"), 1u);
    EXPECT_EQ(BookMode(u"bPDLType"), 1u);
    EXPECT_EQ(BookMode(u"bEnableBPPChange"), 1u);
    SIZE page{GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
    ASSERT_GT(StartPage(hdc), 0);
    rx::sample::DrawSamplePage(hdc, 0, page);
    ASSERT_GT(EndPage(hdc), 0);
    // A ResetDC with vector graphics gets the job's raster mode back; the
    // application's DEVMODE itself is left as it was.
    DRVDEVMODE changed = d;
    changed.priv.lpGraphicsMode = 2;
    // ResetDC is not allowed inside a page, hence its place between EndPage and the next
    // StartPage.
    ASSERT_NE(ResetDCW(hdc, &changed.dm), nullptr);
    EXPECT_EQ(changed.priv.lpGraphicsMode, 2);
    std::vector<BYTE> job(DRVDEVMODE_SIZE);
    // Fetches the DEVMODE the job now uses: it holds 1 while the caller's copy still holds 2.
    ASSERT_EQ(ExtEscape(hdc, 0x7FFF0003, 0, nullptr, DRVDEVMODE_SIZE, reinterpret_cast<LPSTR>(job.data())), 1);
    EXPECT_EQ(reinterpret_cast<DRVDEVMODE*>(job.data())->priv.lpGraphicsMode, 1);
    ASSERT_GT(StartPage(hdc), 0);
    rx::sample::DrawSamplePage(hdc, 1, page);
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
    // A 0 here means the value is still present but cleared; a deleted one would read as 0xFFFF.
    EXPECT_EQ(BookMode(u"bGFXMode"), 0u);
    EXPECT_EQ(BookMode(u"bPDLType"), 0u);
    EXPECT_EQ(BookMode(u"bEnableBPPChange"), 0u);
}

}  // namespace
