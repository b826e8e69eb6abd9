// Engine services: modules and resources, code pages and glyph sets,
// memory, and printer data and output through the spooler.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gdi_test_util.h"
#include "rx/rxres.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"

using namespace gditest;

namespace {
std::u16string W(const std::string& s) { return rx::FromUtf8(s); }
}  // namespace

TEST(GdiModules, ResourcesOfTablesElfSectionsAndPlainFiles) {
    rxtest::TempRoot root;
    std::vector<rx::ResourceEntry> entries = {
        {259, 1, "first font metrics"},
        {260, 7, std::string("\x01\x02\x00\x03", 4)},
        {RT_STRING_ID, 1, rx::BuildStringBlock({u"", u"NTM"})},
    };
    std::vector<uint8_t> table = rx::BuildResourceTable(entries);
    std::string tablePath = root.path() + "/fonts.res";
    rxtest::WriteFile(tablePath, std::string(table.begin(), table.end()));
    std::u16string wpath = W(tablePath);
    HANDLE h = EngLoadModule(wpath.data());
    ASSERT_TRUE(h);
    ULONG size = 0;
    auto* p = static_cast<const char*>(EngFindResource(h, 1, 259, &size));
    ASSERT_TRUE(p);
    EXPECT_EQ(std::string(p, size), "first font metrics");
    p = static_cast<const char*>(EngFindResource(h, 7, 260, &size));
    ASSERT_TRUE(p);
    EXPECT_EQ(std::string(p, size), std::string("\x01\x02\x00\x03", 4));
    // String 1 of block 1: skip string 0 (empty), then "NTM".
    auto* block = static_cast<const uint8_t*>(EngFindResource(h, 1, RT_STRING_ID, &size));
    ASSERT_TRUE(block);
    EXPECT_EQ(block[0] | (block[1] << 8), 0);
    EXPECT_EQ(block[2] | (block[3] << 8), 3);
    EXPECT_EQ(block[4], 'N');
    EXPECT_EQ(EngFindResource(h, 2, 259, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EngFreeModule(h);
    EXPECT_EQ(EngFindResource(h, 1, 259, &size), nullptr);

    // A shared object with a ".rxres" section.
    std::string so = std::string(RX_BIN_DIR) + "/libgdi_restest.so";
    std::u16string wso = W(so);
    h = EngLoadModule(wso.data());
    ASSERT_TRUE(h) << so;
    p = static_cast<const char*>(EngFindResource(h, 1, 259, &size));
    ASSERT_TRUE(p);
    EXPECT_EQ(std::string(p, size), "HELLO");
    EXPECT_EQ(EngFindResource(h, 2, 259, &size), nullptr);
    EngFreeModule(h);
    // A small synthetic ELF object with the section.
    std::u16string welf = W(std::string(GDI_FUZZ_CORPUS) + "/gdi_resources/elf.bin");
    h = EngLoadModule(welf.data());
    ASSERT_TRUE(h);
    p = static_cast<const char*>(EngFindResource(h, 1, 259, &size));
    ASSERT_TRUE(p);
    EXPECT_EQ(std::string(p, size), "metrics");
    EngFreeModule(h);
    // A program without a table has no resources.
    std::string plainSo = std::string(RX_BIN_DIR) + "/librxgdi.so";
    std::u16string wplain = W(plainSo);
    h = EngLoadModule(wplain.data());
    ASSERT_TRUE(h);
    EXPECT_EQ(EngFindResource(h, 1, 259, &size), nullptr);
    EngFreeModule(h);
    // A plain data file is one resource, under any id.
    std::string dataPath = root.path() + "/data.bin";
    rxtest::WriteFile(dataPath, "plain bytes");
    std::u16string wdata = W(dataPath);
    h = EngLoadModule(wdata.data());
    ASSERT_TRUE(h);
    p = static_cast<const char*>(EngFindResource(h, 42, 6, &size));
    ASSERT_TRUE(p);
    EXPECT_EQ(std::string(p, size), "plain bytes");
    EngFreeModule(h);
    // Windows paths map into the state root; missing files fail.
    std::u16string missing = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\NOPE.DLL";
    EXPECT_EQ(EngLoadModule(missing.data()), nullptr);
    EXPECT_EQ(EngLoadModule(nullptr), nullptr);
    // A damaged table does not crash.
    std::string broken(reinterpret_cast<const char*>(table.data()), 16);
    broken[8] = '\x7f';
    rxtest::WriteFile(dataPath, broken);
    h = EngLoadModule(wdata.data());
    ASSERT_TRUE(h);
    EXPECT_EQ(EngFindResource(h, 1, 259, &size), nullptr);
    EngFreeModule(h);
}

TEST(GdiCodePages, ConversionsAndGlyphSets) {
    WCHAR e[] = u"\u00e9A\u20ac";
    char out[8] = {};
    EXPECT_EQ(EngWideCharToMultiByte(1252, e, 6, out, sizeof out), 3);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xE9);
    EXPECT_EQ(out[1], 'A');
    EXPECT_EQ(static_cast<unsigned char>(out[2]), 0x80);
    char sjis[] = "\x82\xa0";
    WCHAR w[4] = {};
    EXPECT_EQ(EngMultiByteToWideChar(932, w, sizeof w, sjis, 2), 2);
    EXPECT_EQ(w[0], u'\u3042');
    EXPECT_EQ(EngWideCharToMultiByte(1252, nullptr, 2, out, 4), -1);
    USHORT oem = 0, ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    EXPECT_NE(ansi, 0);
    char narrow[16] = {};
    ULONG got = 0;
    WCHAR hello[] = u"hello";
    EngUnicodeToMultiByteN(narrow, 3, &got, hello, 10);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(narrow, 3), "hel");
    WCHAR back[8] = {};
    char abc[] = "abc";
    EngMultiByteToUnicodeN(back, sizeof back, &got, abc, 3);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(std::u16string(back), u"abc");

    FD_GLYPHSET* gs = EngComputeGlyphSet(1252, 0, 256);
    ASSERT_TRUE(gs);
    EXPECT_EQ(gs->cjThis % 4, 0u);
    auto lookup = [&](WCHAR c) -> long {
        const WCRUN* runs = gs->awcrun;
        for (ULONG r = 0; r < gs->cRuns; ++r)
            if (runs[r].wcLow <= c && c < runs[r].wcLow + runs[r].cGlyphs) return static_cast<long>(runs[r].phg[c - runs[r].wcLow]);
        return -1;
    };
    EXPECT_EQ(lookup(u'A'), 0x41);
    EXPECT_EQ(lookup(u'\u20ac'), 0x80);
    EXPECT_EQ(lookup(u'\u00ff'), 0xFF);
    EXPECT_EQ(lookup(u'\u3042'), -1);
    EXPECT_GE(gs->cGlyphsSupported, 250u);
    EngFreeMem(gs);
    EXPECT_EQ(EngComputeGlyphSet(1252, 0, 0), nullptr);
}

namespace {
std::string g_debug;
void DebugSink(const char* utf8, void*) { g_debug += utf8; }
void Print(const char* prefix, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    EngDebugPrint(const_cast<PCHAR>(prefix), const_cast<PCHAR>(fmt), ap);
    va_end(ap);
}
}  // namespace

TEST(GdiMemory, DebugPrintGoesToTheDebugOutput) {
    g_debug.clear();
    RxSetDebugSink(&DebugSink, nullptr);
    Print("rxgdi: ", "%d glyphs in %s\n", 12, "font");
    std::string long_text(3000, 'x');
    Print("rxgdi: ", "%s", long_text.c_str());   // bounded, not overrun
    RxSetDebugSink(nullptr, nullptr);
    EXPECT_EQ(g_debug.rfind("rxgdi: 12 glyphs in font\nrxgdi: xxx", 0), 0u);
    EXPECT_LT(g_debug.size(), 2100u);
}

TEST(GdiMemory, AllocZeroAndFree) {
    auto* p = static_cast<unsigned char*>(EngAllocMem(FL_ZERO_MEMORY, 1000, 0x69646778));
    ASSERT_TRUE(p);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0);
    EngFreeMem(p);
    void* u = EngAllocUserMem(16, 0);
    ASSERT_TRUE(u);
    EngFreeUserMem(u);
    EngFreeMem(nullptr);
}

TEST(GdiMemory, LiveBlocksAreCountedPerTag) {
    constexpr ULONG kTag = 'T' | ('e' << 8) | ('s' << 16) | (static_cast<ULONG>('t') << 24);
    constexpr ULONG kOther = kTag + 1;
    size_t before = RxEngLiveBlocks(kTag);
    void* a = EngAllocMem(0, 8, kTag);
    void* b = EngAllocMem(FL_ZERO_MEMORY, 0, kTag);
    void* c = EngAllocMem(0, 8, kOther);
    EXPECT_EQ(RxEngLiveBlocks(kTag), before + 2);
    EXPECT_EQ(RxEngLiveBlocks(kOther), 1u);
    EngFreeMem(a);
    EngFreeMem(c);
    EXPECT_EQ(RxEngLiveBlocks(kTag), before + 1);
    EXPECT_EQ(RxEngLiveBlocks(kOther), 0u);
    EngFreeMem(b);
    EXPECT_EQ(RxEngLiveBlocks(kTag), before);
}

// A read-only module's mapping serves the next load of the same file while
// the file stays the same; a file replaced (even by one of the same size) is
// mapped afresh, and a removed one no longer loads.
TEST(GdiModules, MappingKeptWhileTheFileStaysTheSame) {
    rxtest::TempRoot root;
    const std::string path = root.path() + "/data.bin";
    rxtest::WriteFile(path, "first contents");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // settled
    std::u16string w = W(path);
    auto view = [](HANDLE h) {
        ULONG n = 0;
        auto* p = static_cast<const char*>(EngMapModule(h, &n));
        return std::make_pair(p, p ? std::string(p, n) : std::string());
    };
    HANDLE a = EngLoadModule(w.data());
    ASSERT_TRUE(a);
    const auto first = view(a);
    EXPECT_EQ(first.second, "first contents");
    HANDLE b = EngLoadModule(w.data());
    ASSERT_TRUE(b);
    EXPECT_EQ(view(b).first, first.first);  // one mapping for both
    EngFreeModule(a);
    EngFreeModule(b);
    HANDLE c = EngLoadModule(w.data());
    ASSERT_TRUE(c);
    EXPECT_EQ(view(c).first, first.first);  // kept after the last module
    EXPECT_EQ(view(c).second, "first contents");

    // Replaced while a module holds the old file: that module keeps it.
    rxtest::WriteFile(path + ".new", "other contents");
    std::filesystem::rename(path + ".new", path);
    HANDLE d = EngLoadModule(w.data());
    ASSERT_TRUE(d);
    EXPECT_EQ(view(d).second, "other contents");
    EXPECT_EQ(view(c).second, "first contents");
    EngFreeModule(c);
    EngFreeModule(d);

    std::filesystem::remove(path);
    EXPECT_EQ(EngLoadModule(w.data()), nullptr);
}

TEST(GdiModules, WritableModulesAreCreatedGrownAndFlushed) {
    rxtest::TempRoot root;
    std::string path = root.path() + "/drive_c/out.bin";
    std::filesystem::create_directories(root.path() + "/drive_c");
    WCHAR name[] = u"C:\\out.bin";
    EXPECT_EQ(EngLoadModuleForWrite(name, 0), nullptr) << "a size of 0 makes no module";
    HANDLE h = EngLoadModuleForWrite(name, 6);
    ASSERT_TRUE(h);
    ULONG size = 0;
    auto* view = static_cast<char*>(EngMapModule(h, &size));
    ASSERT_TRUE(view);
    EXPECT_EQ(size, 6u);
    std::memcpy(view, "abcdef", 6);
    EngFreeModule(h);
    EXPECT_EQ(rxtest::ReadFile(path), "abcdef");

    h = EngLoadModuleForWrite(name, 9);  // grown; the old bytes stay
    ASSERT_TRUE(h);
    view = static_cast<char*>(EngMapModule(h, &size));
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(std::string(view, 6), "abcdef");
    std::memcpy(view + 6, "ghi", 3);
    EngFreeModule(h);
    EXPECT_EQ(rxtest::ReadFile(path), "abcdefghi");

    h = EngLoadModule(name);  // read-only modules map too
    ASSERT_TRUE(h);
    view = static_cast<char*>(EngMapModule(h, &size));
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(std::string(view, size), "abcdefghi");
    EngFreeModule(h);
    EXPECT_EQ(EngMapModule(h, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(GdiPrinter, DataAndOutputGoThroughTheSpooler) {
    rxtest::TempRoot root;
    std::string out = root.path() + "/job.prn";
    ASSERT_TRUE(RxAddPrinterDriver(u"Test Driver", u"TEST.DLL", u"TEST.DAT", u"TESTUI.DLL"));
    std::u16string port = W(out);
    ASSERT_TRUE(RxAddPrinter(u"Engine Printer", u"Test Driver", port.c_str(), nullptr));
    HANDLE hp = nullptr;
    WCHAR name[] = u"Engine Printer";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name, &hp, &defaults));
    WCHAR value[] = u"bPDLType";
    DWORD one = 1;
    ASSERT_EQ(SetPrinterDataW(hp, value, REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4), static_cast<DWORD>(ERROR_SUCCESS));
    DWORD type = 0, got = 0, needed = 0;
    EXPECT_EQ(EngGetPrinterData(hp, value, &type, reinterpret_cast<LPBYTE>(&got), 4, &needed), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(got, 1u);
    WCHAR other[] = u"NoSuchValue";
    EXPECT_NE(EngGetPrinterData(hp, other, &type, reinterpret_cast<LPBYTE>(&got), 4, &needed), static_cast<DWORD>(ERROR_SUCCESS));
    DWORD needPrinter = 0;
    EXPECT_FALSE(EngGetPrinter(hp, 2, nullptr, 0, &needPrinter));
    std::vector<uint64_t> pbuf(needPrinter / 8 + 1);
    ASSERT_TRUE(EngGetPrinter(hp, 2, reinterpret_cast<LPBYTE>(pbuf.data()), needPrinter, &needPrinter));
    EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(pbuf.data())->pDriverName), u"Test Driver");
    WCHAR doc[] = u"engine job";
    DOC_INFO_1W di{doc, nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(hp, 1, reinterpret_cast<LPBYTE>(&di)), 0u);
    char bytes[] = "\x1b%-12345X@PJL\r\n";
    DWORD written = 0;
    ASSERT_TRUE(EngWritePrinter(hp, bytes, sizeof bytes - 1, &written));
    EXPECT_EQ(written, sizeof bytes - 1);
    ASSERT_TRUE(EndDocPrinter(hp));
    ClosePrinter(hp);
    EXPECT_EQ(rxtest::ReadFile(out), std::string(bytes, sizeof bytes - 1));
}
