// The graphics library's private escapes as an application sends them:
// through ExtEscape on a printer device context of RUVA6G2.DLL with the
// PCL 5e renderer RUVA5G2.DLL behind it. The DC hands the driver's
// DrvEscape result back unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"

namespace fs = std::filesystem;

namespace {

// Sizes and offsets of the records the escapes carry.
constexpr int kJobContextSize = 9801;   // 0x6FFFFF00 output
// Start of the DRVDEVMODE copy. RunTable adds 1410 to it to reach lpPDLType, so that byte is
// out[7882], well inside the 9801-byte record.
constexpr size_t kDevmodeCopyAt = 6472; // the job's DRVDEVMODE inside it
constexpr size_t kHandleFields[] = {16, 4136, 4144, 4148, 6452};
constexpr int kPcl5ImageSize = 556;     // 0x7FFFFFF7 output

// Builds a complete installation for each test: driver files, an INI, the driver, a printer on a
// file port, and a DC opened with a PCL 5e DEVMODE. Tests then talk only to hdc_, so a result of 0
// or 1 has travelled through the DC to the driver and back, while -1 marks a call the DC itself
// turned down.
class ExtEscapeOnPrinterDc : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"RUVA6G2.DLL", "RUVA5G2.DLL", "RUVA6T2.DLL", "VEDIZOZ.DLL"})
            rxtest::InstallDeliverable(f);
        fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
        fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\out")));
        // The INI carries its section headers with no entries, so no setting in these tests comes
        // from it.
        rxtest::WriteFile(rx::DriverDirectory() + "/RUVA6G2.INI",
                          "[Model ID]\r\n[UMPD Module]\r\n[FMRC Module]\r\n[Win9x 32bit Module]\r\n"
                          "[Finisher]\r\n[Overlays]\r\n");
        // The driver has to be registered before the printer, which refers to it by name. The
        // printer's port is a file in C:\out, the directory created above.
        ASSERT_TRUE(RxAddPrinterDriver(u"RXA PCL Driver", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL"));
        ASSERT_TRUE(RxAddPrinter(kDevice, u"RXA PCL Driver", u"C:\\out\\job.prn", nullptr));

        HANDLE hPrinter = nullptr;
        WCHAR name[32] = {};
        // OpenPrinterW takes a writable string, so the constant is copied first. sizeof counts the
        // terminator: 17 characters and the null make 36 bytes, which fit the 64 of the array. A
        // longer kDevice must stay within 31 characters.
        std::memcpy(name, kDevice, sizeof(kDevice));
        ASSERT_TRUE(OpenPrinterW(name, &hPrinter, nullptr));
        std::memset(&dm_, 0, sizeof(dm_));
        OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
        ASSERT_NE(pdb, nullptr);
        // The result is kept and asserted only after the database and the printer handle are
        // closed, because a failing ASSERT leaves SetUp at once.
        const BOOL ok = bInitDefaultDevmode(pdb, &dm_, name, hPrinter);
        vCloseOptionDB(pdb);
        ClosePrinter(hPrinter);
        ASSERT_TRUE(ok);
        // Set after the defaults are filled in and before CreateDCW receives the DEVMODE. The
        // expected renderer kind, the lpPDLType checks and the image size of 556 in RunTable
        // depend on it.
        dm_.priv.lpPDLType = 1;  // PCL 5e

        hdc_ = CreateDCW(u"WINSPOOL", kDevice, nullptr, &dm_.dm);
        ASSERT_NE(hdc_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        // gtest calls TearDown even when an ASSERT in SetUp failed, so the DC may not exist yet.
        if (hdc_) {
            EXPECT_TRUE(DeleteDC(hdc_));
        }
    }

    // Takes both sizes from the vectors and turns an empty vector into a null pointer with size 0,
    // since data() of an empty vector need not be null.
    int Esc(DWORD code, std::vector<char>& in, std::vector<char>& out) {
        return ExtEscape(hdc_, static_cast<int>(code), static_cast<int>(in.size()), in.empty() ? nullptr : in.data(),
                         static_cast<int>(out.size()), out.empty() ? nullptr : out.data());
    }
    // The code asked about travels as the input data: four bytes read from the address of the
    // parameter.
    int Query(DWORD code) {
        return ExtEscape(hdc_, QUERYESCSUPPORT, sizeof(code), reinterpret_cast<LPCSTR>(&code), 0, nullptr);
    }

    // The table of escapes, run before and inside a document.
    void RunTable(const char* stage) {
        SCOPED_TRACE(stage);
        struct Case {
            const char* what;
            DWORD code;
            int cjIn, cjOut;
            int result;
        };
        // Records of fixed size are tried at the exact length and at one byte less or more, which
        // must give 0 instead of a partial copy. For the job context that means 9801 accepted,
        // 9800 and 9802 refused.
        const Case cases[] = {
            {"renderer kind", 0x7FFF0001, 0, 4, 1},
            {"renderer kind, short output", 0x7FFF0001, 0, 3, 0},
            {"renderer kind, with input", 0x7FFF0001, 4, 4, 0},
            {"DEVMODE size", 0x7FFF0002, 0, 4, 1},
            {"DEVMODE copy, whole", 0x7FFF0003, 0, static_cast<int>(DRVDEVMODE_SIZE), 1},
            {"DEVMODE copy, too long", 0x7FFF0003, 0, static_cast<int>(DRVDEVMODE_SIZE) + 1, 0},
            {"user papers", 0x6FFFFF05, 120, 0, 1},
            {"user papers, 119 bytes", 0x6FFFFF05, 119, 0, 0},
            {"user papers, 121 bytes", 0x6FFFFF05, 121, 0, 0},
            {"job context", 0x6FFFFF00, 0, kJobContextSize, 1},
            {"job context, short", 0x6FFFFF00, 0, kJobContextSize - 1, 0},
            {"job context, long", 0x6FFFFF00, 0, kJobContextSize + 1, 0},
            {"settings image", 0x7FFFFFF7, 0, kPcl5ImageSize, 1},
            {"settings image, short", 0x7FFFFFF7, 0, kPcl5ImageSize - 1, 0},
            {"settings image, long", 0x7FFFFFF7, 0, kPcl5ImageSize + 1, 0},
            {"settings image back, short", 0x7FFFFFF6, kPcl5ImageSize - 1, 0, 0},
            {"unknown code", 0x12345, 0, 0, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Output starts as 0x5A bytes so that a field the driver leaves unwritten shows up: an
            // untouched handle would read 0x5A5A5A5A, not the 0 expected below.
            std::vector<char> in(static_cast<size_t>(c.cjIn), 0), out(static_cast<size_t>(c.cjOut), '\x5A');
            EXPECT_EQ(Esc(c.code, in, out), c.result);
            // Tests the expected result, not the returned one, so the content checks also run when
            // a call that should succeed has failed.
            if (c.result != 1) continue;
            if (c.code == 0x7FFF0001) {
                uint32_t kind;
                std::memcpy(&kind, out.data(), 4);
                EXPECT_EQ(kind, 1u);  // PCL 5e
            } else if (c.code == 0x7FFF0002) {
                uint32_t size;
                std::memcpy(&size, out.data(), 4);
                EXPECT_EQ(size, DRVDEVMODE_SIZE);
            } else if (c.code == 0x7FFF0003) {
                const auto& got = *reinterpret_cast<const DRVDEVMODE*>(out.data());
                EXPECT_EQ(std::u16string(got.dm.dmDeviceName), std::u16string(kDevice));
                EXPECT_EQ(got.priv.lpPDLType, 1);
            } else if (c.code == 0x6FFFFF00) {
                for (size_t off : kHandleFields) {
                    uint32_t h;
                    std::memcpy(&h, out.data() + off, 4);
                    EXPECT_EQ(h, 0u) << "handle field at " << off;
                }
                DEVMODEW copy;
                std::memcpy(&copy, out.data() + kDevmodeCopyAt, sizeof(copy));
                EXPECT_EQ(std::u16string(copy.dmDeviceName), std::u16string(kDevice));
                EXPECT_EQ(static_cast<BYTE>(out[kDevmodeCopyAt + 1410]), 1);  // lpPDLType
            } else if (c.code == 0x7FFFFFF7) {
                uint16_t driverExtra;  // dmDriverExtra of the image's public part
                std::memcpy(&driverExtra, out.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
                EXPECT_EQ(driverExtra, kPcl5ImageSize);
                // The image goes back in whole.
                std::vector<char> none;
                // Uses the 556 bytes just received as input, so the accepted case works on a real
                // image. The table's own row for this code covers only the refused length of 555.
                EXPECT_EQ(Esc(0x7FFFFFF6, out, none), 1);
            }
        }
        // Support queries: the front end's own codes, the renderer's (passed
        // through), SETCOPYCOUNT's maximum and an unknown code.
        EXPECT_EQ(Query(0x7FFF0001), 1);
        EXPECT_EQ(Query(0x7FFF0003), 1);
        EXPECT_EQ(Query(0x7FFFFFF7), 1);
        EXPECT_EQ(Query(QUERYESCSUPPORT), 1);
        // For this code the answer is a number, not a yes: the largest copy count.
        EXPECT_EQ(Query(SETCOPYCOUNT), 999);
        EXPECT_EQ(Query(0x12345), 0);
        // A query without its code is no query.
        EXPECT_EQ(ExtEscape(hdc_, QUERYESCSUPPORT, 2, "\x01\x00", 0, nullptr), 0);
    }

    static constexpr char16_t kDevice[] = u"ExtEscape Printer";
    // As a member it is constructed before SetUp and destroyed after TearDown, so it outlives the
    // DC.
    rxtest::TempRoot root_;
    DRVDEVMODE dm_;
    HDC hdc_ = nullptr;
};

// Runs the same table twice on one DC, so the escapes must give equal answers with and without an
// open document, and the first pass must leave nothing behind that upsets the second.
TEST_F(ExtEscapeOnPrinterDc, PrivateEscapesBeforeAndInsideADocument) {
    RunTable("before StartDoc");
    DOCINFOW di{sizeof(DOCINFOW), u"escapes", nullptr, nullptr, 0};
    // An ASSERT, because without an open document the second pass would only repeat the first.
    ASSERT_GT(StartDocW(hdc_, &di), 0) << "error " << GetLastError();
    RunTable("inside the document");
    EXPECT_EQ(AbortDoc(hdc_), 1);
}

TEST_F(ExtEscapeOnPrinterDc, BadArgumentsAreRefusedByTheDc) {
    char buf[4] = {};
    // Negative sizes and missing buffers never reach the driver.
    EXPECT_EQ(ExtEscape(hdc_, 0x7FFF0001, -1, nullptr, 4, buf), -1);
    EXPECT_EQ(ExtEscape(hdc_, 0x7FFF0001, 0, nullptr, 4, nullptr), -1);
    // 120 is the length RunTable shows to be accepted, so only the missing buffer can be the cause
    // of the refusal.
    EXPECT_EQ(ExtEscape(hdc_, 0x6FFFFF05, 120, nullptr, 0, nullptr), -1);
    // The DC still answers afterwards.
    EXPECT_EQ(ExtEscape(hdc_, 0x7FFF0001, 0, nullptr, 4, buf), 1);
}

}  // namespace
