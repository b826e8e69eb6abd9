// The kernel renderer's device record and document: the INI path kept in
// the record, the overlay record read from the INI file, the job buffer and
// its areas, the enabling failures, the abort, and the check of the record
// at every entry.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "kerneldevice.h"
#include "pcl5e/spoolrec.h"
#include "pclxl/xltext.h"
#include "pxltok.h"
#include "rx/winbase.h"
#include "rx/paths.h"
#include "rx/winddi.h"
#include "rx/wstr.h"

namespace {

constexpr ULONG kDhvd = XL_POOL_TAG;

bool Zeroed(const OVERLAYREC& o) {
    static const OVERLAYREC zero{};
    return std::memcmp(&o, &zero, sizeof zero) == 0;
}

std::u16string Path(const OVERLAYREC& o) { return std::u16string(o.wszPath); }

SPOOLREC_FILEOPEN FileOpen(const TappedRecord& r) {
    SPOOLREC_FILEOPEN rec{};
    std::memcpy(&rec, r.bytes.data(), std::min(r.bytes.size(), sizeof rec));
    return rec;
}

}  // namespace

// The overlay record of the document's start, from the INI file's section
// "Overlays" through the INI path the record keeps.
TEST_F(KernelXl, OverlayRecordComesFromTheIniFile) {
    struct Case {
        const char* name;
        BYTE state, number;
        std::string ini;
        bool noIniPath;
        BYTE mode;
        const char16_t* path;
        DWORD size;
        bool record10;
    };
    const std::string someOverlay = "1=C:\\OVL\\ONE.OVL\r\n7=C:\\OVL\\SEVEN.OVL\r\nOverlayMode=3\r\nOverlaySize=10\r\n";
    const Case cases[] = {
        {"state 255: the record stays zeroed, the INI is not read", 255, 1, someOverlay, false, 0, u"", 0, false},
        {"state 1: no overlay", 1, 1, someOverlay, false, 1, u"", 0, false},
        {"mode 3 with size 0 is none", 2, 1, "1=C:\\OVL\\ONE.OVL\r\nOverlayMode=3\r\nOverlaySize=0\r\n", false, 1, u"",
         0, false},
        {"number 7 reads the key \"7\"", 2, 7, "1=C:\\OVL\\ONE.OVL\r\n7=C:\\OVL\\SEVEN.OVL\r\nOverlayMode=2\r\n",
         false, 2, u"C:\\OVL\\SEVEN.OVL", 0, true},
        {"OverlayMode 258 is 2 in the 8-bit field", 2, 1, "1=C:\\OVL\\ONE.OVL\r\nOverlayMode=258\r\n", false, 2,
         u"C:\\OVL\\ONE.OVL", 0, true},
        {"without the INI path: mode 0, no overlay", 2, 1, someOverlay, true, 1, u"", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni("[Overlays]\r\n" + c.ini);
        records_.clear();
        // Without a folder in the data file's name the engine's answers
        // give no INI path.
        dataFile_ = c.noIniPath ? u"RUVA6G1.PPD" : std::u16string(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2\\RUVA6G1.PPD");
        std::vector<BYTE> image = Image();
        Rdm(image).bOverlayMode = c.state;
        Rdm(image).bOverlayIndex = c.number;
        Device d = Enable(image);
        ASSERT_NE(d.pdev, nullptr);
        EXPECT_EQ(d.pdev->wszIniPath[0] == 0, c.noIniPath);
        WCHAR doc[] = u"overlay";
        ASSERT_TRUE(HV_StartDoc(d.pso, doc, 7));
        if (c.state == 255) {
            EXPECT_TRUE(Zeroed(d.pdev->overlay));
        } else {
            EXPECT_EQ(d.pdev->overlay.bMode, c.mode);
            EXPECT_EQ(Path(d.pdev->overlay), std::u16string(c.path));
            EXPECT_EQ(d.pdev->overlay.cbFile, c.size);
        }
        const TappedRecord* r10 = Find(SR_FILEOPEN);
        ASSERT_EQ(r10 != nullptr, c.record10);
        if (r10) {
            SPOOLREC_FILEOPEN rec = FileOpen(*r10);
            EXPECT_EQ(rec.bMode, c.mode);
            WCHAR path[SR_PATH_CCH];
            std::memcpy(path, reinterpret_cast<const BYTE*>(&rec) + offsetof(SPOOLREC_FILEOPEN, wszPath), sizeof path);
            path[SR_PATH_CCH - 1] = 0;
            EXPECT_EQ(std::u16string(path), std::u16string(c.path));
        }
        EXPECT_TRUE(HV_EndDoc(d.pso, 0));
        Disable(d);
    }
}

// One kernel job makes the overlay (the companion captures the first sheet
// into the file the INI file names); the next runs it on every page (mode 3)
// or on the first page only (mode 4), with the name and size from the INI
// file. The printer receives the file's bytes as the stream "Overlay" and
// runs it where the mode says. A file of another size than "OverlaySize"
// fails the next job before anything of it is sent.
TEST_F(KernelXl, OverlayMadeByOneJobRunsInTheNext) {
    const std::u16string form = u"C:\\OVL\\FORM.OVL";
    const std::string formFile = rx::MapPath(std::u16string_view(form));
    std::filesystem::create_directories(std::filesystem::path(formFile).parent_path());
    auto job = [&](BYTE pages, bool expectStart) {
        std::vector<BYTE> image = Image();
        Rdm(image).bOverlayMode = 2;
        Rdm(image).bOverlayIndex = 1;
        Device d = Enable(image);
        EXPECT_NE(d.pdev, nullptr);
        if (!d.pdev) return std::string();
        StartCompanion();
        WCHAR doc[] = u"form";
        const BOOL started = HV_StartDoc(d.pso, doc, 1);
        EXPECT_EQ(started, expectStart ? TRUE : FALSE);
        if (started) {
            for (BYTE i = 0; i < pages; ++i) {
                EXPECT_TRUE(HV_StartPage(d.pso));
                EXPECT_TRUE(HV_SendPage(d.pso));
            }
            EXPECT_TRUE(HV_EndDoc(d.pso, 0));
        }
        Disable(d);
        return EndCompanion();
    };
    WriteIni("[Overlays]\r\n1=" + rx::ToUtf8(form) + "\r\nOverlayMode=2\r\n");
    job(1, true);
    ASSERT_TRUE(std::filesystem::exists(formFile)) << "the companion wrote the form";
    const std::string formBytes = rxtest::ReadFile(formFile);
    ASSERT_FALSE(formBytes.empty());
    for (const BYTE mode : {BYTE(3), BYTE(4)}) {
        SCOPED_TRACE(mode == 3 ? "every page" : "first page only");
        WriteIni("[Overlays]\r\n1=" + rx::ToUtf8(form) + "\r\nOverlayMode=" + std::to_string(mode) +
                 "\r\nOverlaySize=" + std::to_string(formBytes.size()) + "\r\n");
        const std::string out = job(3, true);
        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result r = pxltok::Tokenize(out, o);
        ASSERT_TRUE(r.ok()) << r.Errors();
        EXPECT_EQ(r.pages, 3);
        ASSERT_TRUE(r.streams.count("Overlay"));
        EXPECT_EQ(r.streams.at("Overlay"), formBytes) << "the file's bytes, exactly the size announced";
        const auto reads = r.All("ReadStream");
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0]->Num("StreamDataLength"), double(formBytes.size()));
        EXPECT_EQ(r.All("ExecStream").size(), mode == 3 ? 3u : 1u);
    }
    // The INI file's size no longer matches the file.
    for (const long delta : {1L, -1L}) {
        SCOPED_TRACE(delta);
        WriteIni("[Overlays]\r\n1=" + rx::ToUtf8(form) + "\r\nOverlayMode=3\r\nOverlaySize=" +
                 std::to_string(long(formBytes.size()) + delta) + "\r\n");
        const size_t live = RxEngLiveBlocks(kDhvd);
        const std::string out = job(1, false);
        EXPECT_EQ(out.find(") HP-PCL XL"), std::string::npos) << "nothing of the job reaches the printer";
        EXPECT_EQ(RxEngLiveBlocks(kDhvd), live);
    }
}

// The job buffer: one 2,163,712-byte block from the engine at the first
// DrvStartDoc, in four areas; a DrvStartDoc after DrvResetPDEV uses the same
// block; the end of the document frees it.
TEST_F(KernelXl, JobBufferAreasAndItsReuseAfterReset) {
    std::vector<BYTE> image = Image();
    Device a = Enable(image);
    ASSERT_NE(a.pdev, nullptr);
    const size_t live = RxEngLiveBlocks(kDhvd);
    WCHAR doc[] = u"buffer";
    ASSERT_TRUE(HV_StartDoc(a.pso, doc, 1));
    EXPECT_EQ(RxEngLiveBlocks(kDhvd), live + 3) << "the job buffer, the document name, the record stream";
    BYTE* pb = a.pdev->aJob[0].pb;
    ASSERT_NE(pb, nullptr);
    const struct {
        size_t offset;
        ULONG size;
    } areas[] = {{0, 1048576}, {1048576, 1048576}, {2097152, 1024}, {2098176, 65536}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.pdev->aJob[i].pb, pb + areas[i].offset) << i;
        EXPECT_EQ(a.pdev->aJob[i].cb, areas[i].size) << i;
    }
    ASSERT_TRUE(HV_StartPage(a.pso));
    // A new record for new settings in the middle of the job.
    Device b = Enable(image);
    ASSERT_NE(b.pdev, nullptr);
    ASSERT_TRUE(HV_ResetPDEV(a.pdev, b.pdev));
    EXPECT_EQ(b.pdev->aJob[0].pb, pb);
    EXPECT_EQ(a.pdev->aJob[0].pb, nullptr);
    const size_t carried = RxEngLiveBlocks(kDhvd);
    ASSERT_TRUE(HV_StartDoc(b.pso, doc, 2));
    EXPECT_EQ(b.pdev->aJob[0].pb, pb) << "no second job buffer";
    EXPECT_EQ(RxEngLiveBlocks(kDhvd), carried);
    EXPECT_TRUE(HV_SendPage(b.pso));
    EXPECT_TRUE(HV_EndDoc(b.pso, 0));
    EXPECT_EQ(b.pdev->aJob[0].pb, nullptr);
    Disable(a);
    Disable(b);
    // A work size of its own in the core settings.
    Device c = Enable(image);
    c.pdev->core.usWorkBufferSize = 20000;
    ASSERT_TRUE(HV_StartDoc(c.pso, doc, 3));
    EXPECT_EQ(c.pdev->aJob[3].cb, 20000u);
    EXPECT_TRUE(HV_EndDoc(c.pso, 0));
    Disable(c);
}

// Enabling fails with nothing left behind when the driver's module cannot be
// loaded or the front record's copy cannot be had; a document whose job
// buffer or spool-record stream cannot be had fails StartDoc.
TEST_F(KernelXl, FailuresLeaveNothingAllocated) {
    const size_t live = RxEngLiveBlocks(kDhvd);
    std::vector<BYTE> image = Image();
    driverPath_ = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2\\MISSING.DLL";
    Device d = Enable(image);
    EXPECT_EQ(d.pdev, nullptr) << "the driver's module cannot be loaded";
    Disable(d);
    EXPECT_EQ(RxEngLiveBlocks(kDhvd), live);
    driverPath_ = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2\\RUVA6G1.DLL";
    // Each block enabling takes refused in turn (the chain, the record, the
    // front record's copy, the core settings' table): enabling fails and
    // gives back what it took, until it needs no more.
    LONG refused = 0;
    for (;; ++refused) {
        ASSERT_LT(refused, 40);
        RxEngFailTaggedBlock(kDhvd, refused);
        d = Enable(image);
        RxEngFailTaggedBlock(kDhvd, -1);
        const bool enabled = d.pdev != nullptr;
        Disable(d);
        EXPECT_EQ(RxEngLiveBlocks(kDhvd), live) << refused;
        if (enabled) break;
    }
    EXPECT_GE(refused, 3) << "the chain, the record and the front record's copy";

    d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    const size_t enabled = RxEngLiveBlocks(kDhvd);
    WCHAR doc[] = u"fail";
    failOpen_ = true;
    EngSetLastError(0);
    EXPECT_FALSE(HV_StartDoc(d.pso, doc, 1)) << "the spool-record stream cannot be opened";
    EXPECT_NE(EngGetLastError(), 0u);
    failOpen_ = false;
    EXPECT_EQ(RxEngLiveBlocks(kDhvd), enabled + 1) << "only the document name stays, for the next try";
    EXPECT_EQ(d.pdev->aJob[0].pb, nullptr);
    // The job buffer: the document name's block comes first.
    RxEngFailTaggedBlock(kDhvd, 1);
    EXPECT_FALSE(HV_StartDoc(d.pso, doc, 1)) << "no job buffer";
    RxEngFailTaggedBlock(kDhvd, -1);
    for (const XLJOBPART& part : d.pdev->aJob) EXPECT_TRUE(part.pb == nullptr && part.cb == 0);
    EXPECT_TRUE(HV_StartDoc(d.pso, doc, 1)) << "the next DrvStartDoc tries again";
    EXPECT_TRUE(HV_EndDoc(d.pso, 0));
    Disable(d);
    EXPECT_EQ(RxEngLiveBlocks(kDhvd), live);
}

// An aborted document with an open page ends that page first (its end
// records are written), then the job; the renderer cancels nothing.
TEST_F(KernelXl, AbortEndsTheOpenPageFirst) {
    std::vector<BYTE> image = Image();
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    WCHAR doc[] = u"abort";
    ASSERT_TRUE(HV_StartDoc(d.pso, doc, 1));
    ASSERT_TRUE(HV_StartPage(d.pso));
    EXPECT_TRUE(HV_EndDoc(d.pso, ED_ABORTDOC));
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result r = pxltok::Tokenize(DataStream(), o);
    EXPECT_TRUE(r.ok()) << r.Errors();
    const std::vector<std::string> names = r.Names();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(r.All("BeginPage").size(), 1u);
    EXPECT_EQ(r.All("EndPage").size(), 1u) << "the open page ends";
    EXPECT_EQ(names.back(), "EndSession") << "then the job";
    EXPECT_NE(Find(SR_CLOSE), nullptr);
    Disable(d);
}

// Every entry of RUVAXG1's table refuses a record that fails the check with
// ERROR_INVALID_PARAMETER (87).
TEST_F(KernelXl, EveryEntryRefusesABadRecordWith87) {
    void* h = dlopen((rxtest::BinDir() + "/RUVAXG1.DLL").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto enable = reinterpret_cast<BOOL (*)(ULONG, ULONG, DRVENABLEDATA*)>(dlsym(h, "DrvEnableDriver"));
    ASSERT_NE(enable, nullptr);
    DRVENABLEDATA ded{};
    ASSERT_TRUE(enable(DDI_DRIVER_VERSION_NT4, sizeof ded, &ded));
    auto fn = [&](ULONG index) -> PFN {
        for (ULONG i = 0; i < ded.c; ++i)
            if (ded.pdrvfn[i].iFunc == index) return ded.pdrvfn[i].pfn;
        return nullptr;
    };
    // A record whose end tag is gone, on a surface.
    std::vector<BYTE> image = Image();
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    std::vector<BYTE> bad(reinterpret_cast<BYTE*>(d.pdev), reinterpret_cast<BYTE*>(d.pdev) + sizeof(XLPDEV));
    reinterpret_cast<XLPDEV*>(bad.data())->dwTagEnd = 0;
    SURFOBJ so = *d.pso;
    so.dhpdev = bad.data();
    SURFOBJ* pso = &so;
    RECTL rc{0, 0, 10, 10};
    POINTL pt{0, 0};
    BRUSHOBJ bo{};
    LINEATTRS la{};
    PATHOBJ* ppo = EngCreatePath();
    WCHAR doc[] = u"bad";
    struct Entry {
        ULONG index;
        std::function<ULONG(PFN)> call;
    };
    const Entry entries[] = {
        {INDEX_DrvStartDoc, [&](PFN f) { return ULONG(reinterpret_cast<BOOL (*)(SURFOBJ*, LPWSTR, DWORD)>(f)(pso, doc, 1)); }},
        {INDEX_DrvEndDoc, [&](PFN f) { return ULONG(reinterpret_cast<BOOL (*)(SURFOBJ*, FLONG)>(f)(pso, 0)); }},
        {INDEX_DrvStartPage, [&](PFN f) { return ULONG(reinterpret_cast<BOOL (*)(SURFOBJ*)>(f)(pso)); }},
        {INDEX_DrvSendPage, [&](PFN f) { return ULONG(reinterpret_cast<BOOL (*)(SURFOBJ*)>(f)(pso)); }},
        {INDEX_DrvStartBanding, [&](PFN f) { return ULONG(reinterpret_cast<BOOL (*)(SURFOBJ*, POINTL*)>(f)(pso, &pt)); }},
        {INDEX_DrvNextBand, [&](PFN f) { return ULONG(reinterpret_cast<BOOL (*)(SURFOBJ*, POINTL*)>(f)(pso, &pt)); }},
        {INDEX_DrvResetPDEV, [&](PFN f) { return ULONG(reinterpret_cast<BOOL (*)(DHPDEV, DHPDEV)>(f)(bad.data(), d.pdev)); }},
        {INDEX_DrvEscape, [&](PFN f) {
             return reinterpret_cast<ULONG (*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID)>(f)(pso, 0x7FFFFFF9, 0,
                                                                                              nullptr, 0, nullptr);
         }},
        {INDEX_DrvStrokePath, [&](PFN f) {
             return ULONG(reinterpret_cast<BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                                                    LINEATTRS*, MIX)>(f)(pso, ppo, nullptr, nullptr, &bo, &pt, &la,
                                                                         0x0D0D));
         }},
        {INDEX_DrvFillPath, [&](PFN f) {
             return ULONG(reinterpret_cast<BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG)>(f)(
                 pso, ppo, nullptr, &bo, &pt, 0x0D0D, 0));
         }},
        {INDEX_DrvBitBlt, [&](PFN f) {
             return ULONG(reinterpret_cast<BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*,
                                                    POINTL*, BRUSHOBJ*, POINTL*, ROP4)>(f)(
                 pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &bo, &pt, 0xF0F0));
         }},
        {INDEX_DrvTextOut, [&](PFN f) {
             STROBJ str{};
             FONTOBJ fo{};
             return ULONG(reinterpret_cast<BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                                                    BRUSHOBJ*, POINTL*, MIX)>(f)(pso, &str, &fo, nullptr, nullptr,
                                                                                 nullptr, &bo, &bo, &pt, 0x0D0D));
         }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        PFN f = fn(e.index);
        ASSERT_NE(f, nullptr);
        EngSetLastError(0);
        EXPECT_EQ(e.call(f), 0u);
        EXPECT_EQ(EngGetLastError(), ULONG(ERROR_INVALID_PARAMETER));
    }
    // DrvDitherColor answers the engine's own dither for a bad record.
    ULONG cell[32] = {};
    EngSetLastError(0);
    ASSERT_NE(fn(INDEX_DrvDitherColor), nullptr);
    EXPECT_EQ(reinterpret_cast<ULONG (*)(DHPDEV, ULONG, ULONG, ULONG*)>(fn(INDEX_DrvDitherColor))(bad.data(), 0,
                                                                                                0x808080, cell),
              ULONG(DCR_HALFTONE));
    EXPECT_EQ(EngGetLastError(), ULONG(ERROR_INVALID_PARAMETER));
    EngDeletePath(ppo);
    Disable(d);
    dlclose(h);
}

// Device fonts from the module the INI file names for the printer's driver
// ("FMRC Module", query type 13): the "NTM" module's two fonts load, with
// their alternate names when the settings ask for them and the defaults by
// pitch; a "PFM" module and one of 100 fonts are refused, and the renderer
// prints without device fonts.
TEST_F(KernelXl, DeviceFontModules) {
    struct Case {
        const char* module;
        ULONG fonts;
    };
    for (const Case c : {Case{"DEVFONTS.FMR", 2}, Case{"PFMFONTS.FMR", 0}, Case{"MANYFONTS.FMR", 0}}) {
        SCOPED_TRACE(c.module);
        std::filesystem::copy_file(std::string(RX_DEVFONT_DIR) + "/" + c.module, versionDir_ + "/" + c.module,
                                   std::filesystem::copy_options::overwrite_existing);
        WriteIni(std::string("[FMRC Module]\r\nRX XL NT4=") + c.module + "\r\n[Overlays]\r\n");
        std::vector<BYTE> image = Image();
        Rdm(image).ab51 = 1;
        Rdm(image).ab53[0] = 1;   // alternate names
        Device d = Enable(image);
        ASSERT_NE(d.pdev, nullptr);
        auto* table = static_cast<HVFMTABLE*>(d.pdev->pDevFonts);
        EXPECT_EQ(HVFM_getNumFonts(table), c.fonts);
        if (c.fonts) {
            auto name = [](const IFIMETRICS* m, PTRDIFF off) {
                return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(m) + off));
            };
            const IFIMETRICS* courier = HVFM_getIFIMETRICS(table, 1);
            const IFIMETRICS* times = HVFM_getIFIMETRICS(table, 2);
            ASSERT_TRUE(courier && times);
            EXPECT_STREQ(HVFM_getInternalName(table, 2), "CG Times");
            EXPECT_EQ(name(courier, courier->dpwszFaceName), u"Courier Alt");
            EXPECT_EQ(name(times, times->dpwszFamilyName), u"Times Alt");
            EXPECT_EQ(name(times, times->dpwszFaceName), u"Times Alt Bold");
            EXPECT_EQ(name(times, times->dpwszStyleName), u"Bold ");
            EXPECT_EQ(HVFM_getIFI_Default(table), courier);
            EXPECT_EQ(HVFM_getIFI_FixFont(table), courier);
            EXPECT_EQ(HVFM_getIFI_VarFont(table), times);
            EXPECT_EQ(HVFM_getPCLSymbolSet(table, 1), 10 * 32 + ('U' - 64));
        } else {
            EXPECT_EQ(table, nullptr);
            EXPECT_EQ(d.pdev->rdm.ab53[0], 0) << "no device fonts";
        }
        records_.clear();
        WCHAR doc[] = u"fonts";
        ASSERT_TRUE(HV_StartDoc(d.pso, doc, 1));
        ASSERT_TRUE(HV_StartPage(d.pso));
        EXPECT_TRUE(HV_SendPage(d.pso));
        EXPECT_TRUE(HV_EndDoc(d.pso, 0));
        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result r = pxltok::Tokenize(DataStream(), o);
        EXPECT_TRUE(r.ok()) << r.Errors();
        EXPECT_EQ(r.pages, 1);
        Disable(d);
    }
}
