// The engine's NT 4.0 role: a printer whose driver has version 2 gets its
// graphics library loaded as a kernel image, its device answers the driver's
// files, the engine draws what NT 4.0 drivers could not, and the spool
// records its renderer image writes reach the job through the companion the
// driver names for that image.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kernelrole.h"
#include "rx/keptlibrary.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// Collects the companion's entry traces in call order. Keeping only the lines that begin with the
// _DrvSpl prefix lets the tests compare whole sequences without other debug output getting in
// between.
struct Traces {
    std::vector<std::string> lines;
    // Static so that it fits the plain function pointer of RxSetDebugSink; the Traces object comes
    // back through ctx.
    static void Sink(const char* utf8, void* ctx) {
        std::string line(utf8);
        // With the start position 0, rfind can match only at the beginning of the line, so this is
        // a prefix test.
        if (line.rfind("Entering umpd: _DrvSpl", 0) == 0) static_cast<Traces*>(ctx)->lines.push_back(line);
    }
};

// Gives each test its own temporary root with a version 2 driver folder and a printer whose port
// is a file, so that a delivered job can be read back from out.
class KernelRole : public ::testing::Test {
protected:
    void SetUp() override {
        versionDir = root.path() + "/drivers/w32x86/2";
        fs::create_directories(versionDir);
        for (const char* file : {"RXKGFX.DLL", "RXKREND.DLL"})
            fs::copy_file(std::string(RX_KERNELROLE_DIR) + "/" + file, versionDir + "/" + file);
        fs::copy_file(rxtest::BinDir() + "/RUVA5F1.DLL", versionDir + "/RUVA5F1.DLL");
        rxtest::WriteFile(versionDir + "/RXKGFX.DAT", "data");
        // RUVAXF1.DLL is not copied into the driver folder: the second pair is only looked up by
        // name, never loaded by these tests.
        RXCOMPANIONW companions[] = {{u"RXKREND.DLL", u"RUVA5F1.DLL"}, {u"RXKXL.DLL", u"RUVAXF1.DLL"}};
        ASSERT_TRUE(RxAddPrinterDriverNt4(u"NT4 Test", u"RXKGFX.DLL", u"RXKGFX.DAT", u"RXKUI.DLL", companions, 2));
        out = root.path() + "/job.prn";
        ASSERT_TRUE(RxAddPrinter(u"NT4 Printer", u"NT4 Test", rx::FromUtf8(out).c_str(), nullptr));
        RxSetDebugSink(Traces::Sink, &traces);
    }
    // The sink holds a pointer to the traces member, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { RxSetDebugSink(nullptr, nullptr); }

    HDC CreateDc() { return CreateDCW(u"WINSPOOL", u"NT4 Printer", nullptr, nullptr); }
    // Finds the graphics library only if it is loaded already, so a test must create a device
    // context first; otherwise the answer is null. The record belongs to the library, which is why
    // the tests read it before DeleteDC.
    RxkGfxState* State() {
        HMODULE gfx = GetModuleHandleW(u"RXKGFX.DLL");
        auto fn = gfx ? reinterpret_cast<PFN_RxkGfxState>(GetProcAddress(gfx, "RxkState")) : nullptr;
        return fn ? fn() : nullptr;
    }
    // RTLD_NOLOAD gives a handle only for a library that is already in the process. That handle
    // counts as a reference, so without dlclose the check itself would keep the library loaded and
    // spoil later checks.
    bool Loaded(const char* file) {
        void* h = dlopen((versionDir + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    }
    // Leaves the document open: the caller chooses between EndDoc and AbortDoc.
    void PrintPages(HDC dc, int pages) {
        DOCINFOW di{sizeof(DOCINFOW), u"kernel job", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &di), 0);
        for (int i = 0; i < pages; ++i) {
            ASSERT_GT(StartPage(dc), 0);
            // Red at the left edge runs to blue at the right; the rectangle below names its two
            // corners by their index in this array.
            TRIVERTEX v[2] = {{10, 10, 0xFF00, 0, 0, 0}, {200, 100, 0, 0, 0xFF00, 0}};
            GRADIENT_RECT r{0, 1};
            EXPECT_TRUE(GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
            ASSERT_GT(EndPage(dc), 0);
        }
    }

    rxtest::TempRoot root;
    std::string versionDir, out;
    Traces traces;
};

}  // namespace

TEST_F(KernelRole, VersionTwoDriversLiveInTheirOwnFolder) {
    HANDLE hp = nullptr;
    WCHAR name[] = u"NT4 Printer";
    ASSERT_TRUE(OpenPrinterW(name, &hp, nullptr));
    DWORD need = 0;
    // The call without a buffer is expected to fail; it only fetches the size needed.
    GetPrinterDriverW(hp, nullptr, 2, nullptr, 0, &need);
    // Eight-byte elements align the buffer for the pointers in DRIVER_INFO_2W. The division is
    // rounded up by the extra element: 100 bytes would give 13 elements, or 104 bytes.
    std::vector<uint64_t> buf(need / 8 + 1);
    ASSERT_TRUE(GetPrinterDriverW(hp, nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need));
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
    EXPECT_EQ(info->cVersion, 2u);
    EXPECT_EQ(std::u16string(info->pDriverPath), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2\\RXKGFX.DLL");
    EXPECT_EQ(rx::MapPath(std::u16string_view(info->pDriverPath)), versionDir + "/RXKGFX.DLL");
    WCHAR companion[16] = {};
    EXPECT_TRUE(RxGetDriverCompanion(hp, u"rxkrend.dll", companion, 16)) << "image names in any case";
    EXPECT_EQ(std::u16string(companion), u"RUVA5F1.DLL");
    // A full path is accepted too; its folder plays no part in the match.
    EXPECT_TRUE(RxGetDriverCompanion(hp, u"C:\\any\\RXKXL.DLL", companion, 16));
    EXPECT_EQ(std::u16string(companion), u"RUVAXF1.DLL");
    EXPECT_FALSE(RxGetDriverCompanion(hp, u"RXKGFX.DLL", companion, 16));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    // RUVA5F1.DLL has 11 characters and needs 12 with its terminator, so a buffer of 11 is just
    // too small.
    EXPECT_FALSE(RxGetDriverCompanion(hp, u"RXKREND.DLL", companion, 11));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ClosePrinter(hp);
}

TEST_F(KernelRole, JobGoesThroughTheCompanionOfTheRenderer) {
    // The count of blocks with this tag before any device exists. The last check compares against
    // it rather than against zero, so blocks that were live earlier do not matter.
    size_t dhvd = RxEngLiveBlocks('D' | ('h' << 8) | ('v' << 16) | (static_cast<ULONG>('d') << 24));
    HDC dc = CreateDc();
    ASSERT_NE(dc, nullptr) << GetLastError();
    RxkGfxState* state = State();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->engineVersion, 0x20000u);
    EXPECT_EQ(state->dataFile, u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2\\RXKGFX.DAT");
    EXPECT_EQ(state->driverName, u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2\\RXKGFX.DLL");
    EXPECT_TRUE(Loaded("RXKREND.DLL"));
    PrintPages(dc, 2);
    ASSERT_GT(EndDoc(dc), 0);
    // GradientFill succeeded on both pages, yet the graphics library was never called for it. This
    // is read while the device still exists, since state lies in the library.
    EXPECT_EQ(state->gradientCalls, 0) << "the engine draws gradients for NT 4.0 drivers";
    ASSERT_TRUE(DeleteDC(dc));
    // Deleting the only device unloads the renderer at once, while its companion stays until the
    // unused kept libraries are dropped.
    EXPECT_FALSE(Loaded("RXKREND.DLL"));
    EXPECT_TRUE(Loaded("RUVA5F1.DLL")) << "the companion stays loaded for the next route";
    rx::DropUnusedKeptLibraries();
    EXPECT_FALSE(Loaded("RUVA5F1.DLL"));
    // The port receives plain page text, without the headers that RxkRecord puts before each
    // payload.
    EXPECT_EQ(rxtest::ReadFile(out), "PAGE 1\nPAGE 2\nEND\n");
    // One start and end pair for each of the two pages, then a single end of document and a single
    // close. The comparison is exact, so a repeated or missing call fails.
    const std::vector<std::string> expected = {
        "Entering umpd: _DrvSplStartPage...\n", "Entering umpd: _DrvSplEndPage...\n",
        "Entering umpd: _DrvSplStartPage...\n", "Entering umpd: _DrvSplEndPage...\n",
        "Entering umpd: _DrvSplEndDoc...\n",    "Entering umpd: _DrvSplClose...\n",
    };
    EXPECT_EQ(traces.lines, expected);
    EXPECT_EQ(RxEngLiveBlocks('D' | ('h' << 8) | ('v' << 16) | (static_cast<ULONG>('d') << 24)), dhvd);
}

// The renderer lives as long as its last device: deleting the first one must not unload it under
// the second, whichever of them printed.
TEST_F(KernelRole, ASecondDeviceSharesTheRendererAndItsRoute) {
    HDC first = CreateDc();
    ASSERT_NE(first, nullptr);
    HDC second = CreateDc();  // the renderer is bound already: nothing is loaded for it
    ASSERT_NE(second, nullptr);
    PrintPages(second, 1);
    ASSERT_GT(EndDoc(second), 0);
    EXPECT_EQ(rxtest::ReadFile(out), "PAGE 1\nEND\n");
    ASSERT_TRUE(DeleteDC(first));
    EXPECT_TRUE(Loaded("RXKREND.DLL")) << "the second device still uses it";
    ASSERT_TRUE(DeleteDC(second));
    EXPECT_FALSE(Loaded("RXKREND.DLL"));
}

TEST_F(KernelRole, AbortEndsTheCompanionsDocumentAndDeliversNothing) {
    HDC dc = CreateDc();
    ASSERT_NE(dc, nullptr);
    PrintPages(dc, 1);
    ASSERT_GT(AbortDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    // An absent file and an empty one both count as nothing delivered.
    EXPECT_FALSE(fs::exists(out) && !rxtest::ReadFile(out).empty());
    // Guards the index size() - 2 below. Only the last two lines are compared, because the traces
    // of the printed page come before them.
    ASSERT_GE(traces.lines.size(), 2u);
    EXPECT_EQ(traces.lines[traces.lines.size() - 2], "Entering umpd: _DrvSplAbort...\n");
    EXPECT_EQ(traces.lines.back(), "Entering umpd: _DrvSplClose...\n");
}

// The NT 4.0 printer-interface library as the driver's configuration file:
// it reads the NT 4.0 job context (9,797 bytes) and, at the start of each
// document with the PCL XL renderer bound, sends the host flag.
TEST_F(KernelRole, Nt4InterfaceLibrarySendsTheHostFlag) {
    // RUVA6T1.DLL is the resource library of the NT 4.0 build, so it goes beside the interface
    // library.
    for (const char* file : {"RUVA6U1.DLL", "RUVA6T1.DLL"})
        fs::copy_file(rxtest::BinDir() + "/" + file, versionDir + "/" + file);
    RXCOMPANIONW companions[] = {{u"RXKREND.DLL", u"RUVA5F1.DLL"}};
    ASSERT_TRUE(RxAddPrinterDriverNt4(u"NT4 UI", u"RXKGFX.DLL", u"RXKGFX.DAT", u"RUVA6U1.DLL", companions, 1));
    ASSERT_TRUE(RxAddPrinter(u"NT4 UI Printer", u"NT4 UI", rx::FromUtf8(out).c_str(), nullptr));
    struct Case {
        const char* name;
        DWORD rendererKind;
        bool answerSettings;
        // The checks below use the length: 1 means only the renderer kind was asked, 2 that the
        // settings were also read, 3 that they were written back as well.
        std::vector<ULONG> hostEscapes;  // of 0x7FFF0001, 0x7FFFFFF7 and 0x7FFFFFF6, in order
        // -1 is the value set before each document and means that no settings arrived.
        int hostFlag, hostFlagValid;
    };
    const Case cases[] = {
        {"PCL XL renderer", 0, true, {0x7FFF0001, 0x7FFFFFF7, 0x7FFFFFF6}, 0, 1},
        {"PCL 5e renderer", 1, true, {0x7FFF0001}, -1, -1},
        {"settings image not read", 0, false, {0x7FFF0001, 0x7FFFFFF7}, -1, -1},
    };
    for (const Case& c : cases) {
        HDC dc = CreateDCW(u"WINSPOOL", u"NT4 UI Printer", nullptr, nullptr);
        ASSERT_NE(dc, nullptr) << c.name;
        RxkGfxState* state = State();
        ASSERT_NE(state, nullptr);
        // Drops the escapes recorded up to here, so that only those sent by StartDocW are
        // examined. The answers must be in place before that call, because the flag is sent during
        // it.
        state->escapes.clear();
        state->rendererKind = c.rendererKind;
        state->answerSettings = c.answerSettings;
        state->hostFlag = state->hostFlagValid = -1;
        DOCINFOW di{sizeof(DOCINFOW), u"host flag", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &di), 0) << c.name;
        std::vector<ULONG> host;
        ULONG contextBytes = 0;
        for (const auto& e : state->escapes) {
            // The size of the output buffer offered with this escape is the size of the job
            // context, 9,797 bytes in the NT 4.0 build.
            if (e.code == 0x6FFFFF00) contextBytes = e.cbOut;
            if (e.code == 0x7FFF0001 || e.code == 0x7FFFFFF7 || e.code == 0x7FFFFFF6) host.push_back(e.code);
        }
        EXPECT_EQ(contextBytes, 9797u) << c.name;
        EXPECT_NE(std::find(host.begin(), host.end(), 0x7FFF0001u), host.end()) << c.name;
        bool sentSettings = std::find(host.begin(), host.end(), 0x7FFFFFF6u) != host.end();
        bool readSettings = std::find(host.begin(), host.end(), 0x7FFFFFF7u) != host.end();
        EXPECT_EQ(readSettings, c.hostEscapes.size() >= 2) << c.name;
        EXPECT_EQ(sentSettings, c.hostEscapes.size() == 3) << c.name;
        // With the PCL XL renderer the flag is 0, because this test program is not MSARN11J.EXE,
        // and the valid byte is 1.
        EXPECT_EQ(state->hostFlag, c.hostFlag) << c.name;
        EXPECT_EQ(state->hostFlagValid, c.hostFlagValid) << c.name;
        // No page is printed: the escapes under test have all been sent by StartDocW.
        ASSERT_GT(AbortDoc(dc), 0);
        ASSERT_TRUE(DeleteDC(dc));
    }
}
