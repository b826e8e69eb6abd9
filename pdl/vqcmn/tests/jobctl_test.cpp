// Job and page control, the closing sequence, page capture of blank pages,
// the pre-hooks, colour mapping, the callbacks and the service wrappers.
#include <cstring>
#include <filesystem>

#include "frontfixture.h"
#include "rx/paths.h"

namespace {

// The Universal Exit Language sequence. The hex escape stops at the percent sign, which is no hex
// digit, so the string is ESC plus eight characters.
const std::string kUel = "\x1b%-12345X";

// All other fields stay zero. Colours have red in the low byte, so 0x0000FF is red; 0xFFFFFFFF is
// the value GDI uses for a brush that has no solid colour.
BRUSHOBJ Solid(ULONG color) {
    BRUSHOBJ bo{};
    bo.iSolidColor = color;
    return bo;
}

}  // namespace

// Puts the fixture's device into the two states the tests start from: a started document, or a
// page flagged blank without any document being started.
class JobTest : public FrontFixture {
protected:
    // Starting a document reads the settings, so a test sets the fields of pd() that matter before
    // it calls this.
    void StartDoc() {
        vJobStartDoc(fp(), u"doc");
        // The unary plus passes the macro a promoted copy, so a BYTE field is compared and printed
        // as a number and no reference is bound to the struct member.
        EXPECT_EQ(+job()->bDocActive, 1);
    }
    // Opens a page for the blank test as page capture does.
    void BlankPage() {
        // Both flags are needed: with an output state of 0 even a white brush would clear the
        // blank flag. bMarkingKind is left as it was, so a test that looks at it must preset it.
        job()->bPageBlank = 1;
        job()->bJobOutputState = 1;
    }
};

// The exit sequence depends on two things: a header was written and the job does not create an
// overlay. Whether the end was announced makes no difference.
TEST_F(JobTest, ClosingSequenceFollowsTheHeader) {
    struct Case {
        const char* name;
        DWORD dwHeader;
        BYTE bAnnounced;
        BYTE bOverlay;   // lpOverlay 2: overlay-creation job
        bool bUel;
    };
    const Case cases[] = {
        {"announced end", 1, 1, 0, true},
        {"aborted document", 1, 0, 0, true},
        {"no header", 0, 1, 0, false},
        {"overlay creation", 1, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out().clear();
        // Must come before StartDoc, which derives dwOverlayJob from it; the value 2 gives 1, and
        // 0 gives 0.
        pd().lpOverlay = c.bOverlay;
        StartDoc();
        EXPECT_EQ(+job()->dwOverlayJob, c.bOverlay == 2 ? 1u : 0u);
        // Set by hand after the start, so the start cannot overwrite them. No real header is
        // written, which is why the output holds only BODY and perhaps the exit sequence.
        job()->dwHeaderWritten = c.dwHeader;
        job()->bEndAnnounced = c.bAnnounced;
        StreamWrite(fp(), "BODY", 4);
        vJobEndDoc(fp());
        vStreamFlush(fp());
        EXPECT_EQ(out(), c.bUel ? "BODY" + kUel : std::string("BODY"));
        EXPECT_EQ(+job()->bDocActive, 0);
        EXPECT_EQ(+job()->dwOverlayJob, 0u);
        EXPECT_EQ(+job()->hProgramItems, 0u);
    }
}

// Checks the fields a document start fills in, then that the end gives up the capture buffer and
// that the same device can start a second document.
TEST_F(JobTest, StartOfDocumentInitialisesTheJob) {
    pd().env.PaperLess_Check = 1;
    pd().env.Intensity = 1;
    StartDoc();
    EXPECT_EQ(+job()->dwSelfOffset, static_cast<DWORD>(JOBDATA_OFFSET));
    EXPECT_EQ(+job()->dwSideCount, 1u);
    EXPECT_EQ(+job()->bPageCapture, 1);
    EXPECT_NE(+job()->hCaptureBuffer, 0u);
    EXPECT_NE(+job()->hProgramItems, 0u);
    EXPECT_EQ(+job()->lCurrentPage, 1);
    EXPECT_EQ(+job()->dwWatermarkOrder, 1u);
    EXPECT_EQ(+job()->dwSavedSideCount, 1u);
    // Intensity 1 curve samples.
    const int in[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    // Expected outputs for the inputs above. A positive intensity lowers the middle values, 128 to
    // 102 for example, and so darkens them; both ends stay fixed.
    const int one[] = {0, 13, 37, 67, 102, 141, 183, 224, 255};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(+job()->abIntensity[in[i]], one[i]) << in[i];
    vJobEndDoc(fp());
    EXPECT_EQ(+job()->hCaptureBuffer, 0u);

    // No page capture for PDL 0 or an overlay job.
    pd().lpPDLType = 0;
    StartDoc();
    EXPECT_EQ(+job()->bPageCapture, 0);
    vJobEndDoc(fp());
}

// Builds the table straight from the setting, without a document. Negative settings lighten and
// also lift black itself, 0 to 5 or to 16; setting 0 leaves each sample as it is.
TEST_F(JobTest, IntensityCurves) {
    struct Curve {
        SHORT s;
        int v[9];
    };
    const Curve curves[] = {
        {2, {0, 4, 18, 41, 73, 115, 166, 224, 255}},
        {-1, {5, 58, 94, 124, 152, 177, 201, 224, 255}},
        {-2, {16, 86, 121, 147, 168, 187, 204, 224, 255}},
        {0, {0, 32, 64, 96, 128, 160, 192, 224, 255}},
    };
    const int in[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    for (const Curve& c : curves) {
        pd().env.Intensity = c.s;
        vBuildIntensityTable(fp());
        for (int i = 0; i < 9; ++i) EXPECT_EQ(+job()->abIntensity[in[i]], c.v[i]) << c.s << " at " << in[i];
        // The curves meet at 224 and from there on each entry equals its index, so the lightest
        // values are the same under each setting.
        for (int i = 224; i < 256; ++i) EXPECT_EQ(+job()->abIntensity[i], i);
    }
}

// Bytes written between page start and page end are held back. The end of the page then drops them
// if the blank flag is still 1, or appends them to the output if something cleared it.
TEST_F(JobTest, BlankCapturedPageIsNotSent) {
    // The capture file's directory has to exist on the host, where MapPath places the Windows path
    // used below.
    std::filesystem::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
    pd().env.PaperLess_Check = 1;
    StartDoc();
    const char16_t path[] = u"C:\\WINDOWS\\Temp\\page.prn";
    // sizeof counts bytes and includes the terminating zero, so the field receives a complete
    // string.
    std::memcpy(job()->szCapturePath, path, sizeof(path));
    StreamWrite(fp(), "HEADER", 6);

    // Page 1: only white text.
    vJobStartPage(fp());
    EXPECT_EQ(out(), "HEADER");   // what came before the page goes out at its start
    EXPECT_EQ(+job()->bPageBlank, 1);
    // Stands for a side counted while the page is drawn. Dropping the page has to bring back the 1
    // from the page's start, or later pages would be counted from 5.
    job()->dwSideCount = 5;
    BRUSHOBJ white = Solid(0xFFFFFF);
    STROBJ str{};
    FONTOBJ font{};
    // The marking kind is recorded even though white text leaves the page blank; the two fields
    // are independent.
    vPreTextOut(surface(), &str, &font, nullptr, nullptr, &white, nullptr, 0x0D0D);
    EXPECT_EQ(+job()->bMarkingKind, MARK_TEXT);
    EXPECT_EQ(+job()->bPageBlank, 1);
    StreamWrite(fp(), "PAGE1", 5);
    vJobEndPage(fp());
    EXPECT_EQ(out(), "HEADER");
    EXPECT_EQ(+job()->dwSideCount, 1u);   // restored: the page was thrown away

    // Page 2: a gradient marks the page.
    vJobStartPage(fp());
    // A gradient comes without a brush, so there is no colour that could be found white.
    vPreGradientFill(surface());
    EXPECT_EQ(+job()->bPageBlank, 0);
    StreamWrite(fp(), "PAGE2", 5);
    vJobEndPage(fp());
    // PAGE1 is missing between the two parts: the second page went out without bringing back the
    // bytes of the dropped one.
    EXPECT_EQ(out(), "HEADERPAGE2");
    EXPECT_EQ(+job()->bJobOutputState, 1);
    EXPECT_FALSE(bOutputFault(fp()));
    vJobEndDoc(fp());
}

// The blank-page flag after one BitBlt on a blank page.
TEST_F(JobTest, BitBltMarksByRopBrushAndSource) {
    BRUSHOBJ white = Solid(0xFFFFFF), black = Solid(0), pattern = Solid(0xFFFFFFFF);
    SURFOBJ src{};
    RECTL rc{0, 0, 10, 10};
    struct Case {
        const char* name;
        // A ROP4 holds two ROP3 codes, foreground in the low byte and background in the high byte.
        // 0xF0F0 is pattern copy in both, so the brush decides. 0xFFF0 marks although pattern copy
        // with a white brush and whiteness would both give white: differing codes are not examined
        // further.
        ROP4 rop;
        BRUSHOBJ* pbo;
        bool bSource;
        bool bMarks;
    };
    const Case cases[] = {
        {"white, no source", 0xFFFF, nullptr, false, false},
        {"pattern copy, white brush", 0xF0F0, &white, false, false},
        {"pattern copy, no brush", 0xF0F0, nullptr, false, false},
        {"pattern copy, black brush", 0xF0F0, &black, false, true},
        {"blackness", 0x0000, nullptr, false, true},
        {"destination only", 0xAAAA, nullptr, false, true},
        {"source copy", 0xCCCC, nullptr, true, true},
        {"white with a source surface", 0xFFFF, nullptr, true, true},
        {"foreground and background differ", 0xFFF0, &white, false, true},
        {"pattern stroke not realised counts white", 0xF0F0, &pattern, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for each case, because a mark made by the previous one would otherwise still be
        // there.
        BlankPage();
        vPreBitBlt(surface(), c.bSource ? &src : nullptr, &rc, c.pbo, c.rop);
        EXPECT_EQ(+job()->bPageBlank, c.bMarks ? 0 : 1);
        EXPECT_EQ(+job()->bMarkingKind, MARK_IMAGE);
    }
    // A BitBlt without a rectangle, or to a bitmap of no device, is not looked at.
    BlankPage();
    // Zero is a value none of the recorded kinds leaves here, so a call that is skipped can be
    // told from one that records an image.
    job()->bMarkingKind = 0;
    vPreBitBlt(surface(), nullptr, nullptr, &black, 0);
    EXPECT_EQ(+job()->bPageBlank, 1);
    EXPECT_EQ(+job()->bMarkingKind, 0);
    SURFOBJ memory = *surface();
    memory.iType = STYPE_BITMAP;
    // Without a device handle the copy is an ordinary memory bitmap. The copy named page further
    // down keeps the handle, and that is the difference between being ignored and marking the
    // page.
    memory.dhpdev = nullptr;
    vPreBitBlt(&memory, nullptr, &rc, &black, 0);
    vPreStretchBlt(&memory, &src, &rc);
    EXPECT_EQ(+job()->bPageBlank, 1);
    EXPECT_EQ(+job()->bMarkingKind, 0);
    // The bitmap a renderer draws its raster page in is the device's: a blit
    // there marks the page, an image (which the colour mapping of print in
    // black tells from text and paths).
    SURFOBJ page = *surface();
    page.iType = STYPE_BITMAP;
    vPreBitBlt(&page, nullptr, &rc, &black, 0xF0F0);
    EXPECT_EQ(+job()->bPageBlank, 0);
    EXPECT_EQ(+job()->bMarkingKind, MARK_IMAGE);
    BlankPage();
    // Preset to another kind, so that finding MARK_IMAGE afterwards proves the stretch recorded
    // it.
    job()->bMarkingKind = MARK_TEXT;
    SURFOBJ image{};
    image.iType = STYPE_BITMAP;
    vPreStretchBlt(&page, &image, &rc);
    EXPECT_EQ(+job()->bPageBlank, 0);
    EXPECT_EQ(+job()->bMarkingKind, MARK_IMAGE);
}

// White calls leave the flag at 1, so several can follow one reset. After a call that marks,
// BlankPage has to run again before the next check means anything.
TEST_F(JobTest, PathsTextAndImagesMark) {
    BRUSHOBJ white = Solid(0x00FFFFFF), black = Solid(0x000000), red = Solid(0x0000FF);
    SURFOBJ bitmap{};
    // The bitmap has no pixel data. Copying or stretching it marks the page all the same, so image
    // content is not consulted.
    bitmap.iType = STYPE_BITMAP;
    bitmap.iBitmapFormat = BMF_24BPP;
    RECTL rc{0, 0, 1, 1};
    STROBJ str{};
    FONTOBJ font{};

    BlankPage();
    vPreFillPath(surface(), &white, 0x0D0D, FP_WINDINGMODE);
    EXPECT_EQ(+job()->bPageBlank, 1);
    vPreFillPath(surface(), &black, 0x0D0D, 0);   // no fill mode: nothing filled
    EXPECT_EQ(+job()->bPageBlank, 1);
    vPreStrokePath(surface(), &white, 0x0D0D);
    EXPECT_EQ(+job()->bPageBlank, 1);
    vPreStrokeAndFillPath(surface(), &white, &white, 0x0D0D, FP_ALTERNATEMODE);
    EXPECT_EQ(+job()->bPageBlank, 1);
    // One brush that is not white is enough, even when the other one is.
    vPreStrokeAndFillPath(surface(), &red, &white, 0x0D0D, FP_ALTERNATEMODE);
    EXPECT_EQ(+job()->bPageBlank, 0);

    BlankPage();
    vPreStrokePath(surface(), &black, 0x0D0D);
    EXPECT_EQ(+job()->bPageBlank, 0);

    BlankPage();
    vPreTextOut(surface(), &str, &font, nullptr, &rc, &white, &white, 0x0D0D);
    EXPECT_EQ(+job()->bPageBlank, 1);
    vPreTextOut(surface(), &str, &font, nullptr, &rc, &white, &black, 0x0D0D);   // opaque black box
    EXPECT_EQ(+job()->bPageBlank, 0);
    BlankPage();
    vPreTextOut(surface(), &str, &font, nullptr, nullptr, &red, nullptr, 0x0D0D);
    EXPECT_EQ(+job()->bPageBlank, 0);

    BlankPage();
    vPreCopyBits(surface(), &bitmap, &rc);
    EXPECT_EQ(+job()->bPageBlank, 0);
    BlankPage();
    vPreStretchBlt(surface(), &bitmap, &rc);
    EXPECT_EQ(+job()->bPageBlank, 0);
    BlankPage();
    vPreGradientFill(surface());
    EXPECT_EQ(+job()->bPageBlank, 0);
    EXPECT_EQ(+job()->bMarkingKind, MARK_PATH);

    // The job output state 0 makes every brush test fail.
    BlankPage();
    // Has to follow BlankPage, which sets the state to 1.
    job()->bJobOutputState = 0;
    vPreFillPath(surface(), &white, 0x0D0D, FP_WINDINGMODE);
    EXPECT_EQ(+job()->bPageBlank, 0);

    // Flag 0x2 switches the blank test off.
    BlankPage();
    // Comes last because the flag stays set on the device and would hide each later mark.
    fp()->hd.flFlags |= FPF_NO_BLANK_TEST;
    vPreGradientFill(surface());
    EXPECT_EQ(+job()->bPageBlank, 1);
}

// While a watermark is drawn, drawing calls neither clear the blank flag nor switch colour mapping
// on; after its end the same calls do both.
TEST_F(JobTest, WatermarkNeverMarksNorMapsColours) {
    pd().env.Intensity = 2;
    vBuildIntensityTable(fp());
    BlankPage();
    bCbBeginWatermark(fp());
    EXPECT_EQ(+fp()->hd.bWatermark, 1);
    EXPECT_EQ(+job()->dwWatermark, 1u);
    vPreGradientFill(surface());
    EXPECT_EQ(+job()->bPageBlank, 1);
    EXPECT_EQ(+fp()->hd.bColorMapping, 0);
    ULONG colors[1] = {0x404040};
    bCbMapColors(fp(), colors, 1, 0);
    EXPECT_EQ(colors[0], 0x404040u);
    bCbEndWatermark(fp());
    EXPECT_EQ(+job()->dwWatermark, 0u);
    // The mapping flag is renewed when a marking is recorded, not when the watermark ends, so a
    // drawing call must come before colours are mapped again.
    vPreGradientFill(surface());
    EXPECT_EQ(+job()->bPageBlank, 0);
    EXPECT_EQ(+fp()->hd.bColorMapping, 1);
    bCbMapColors(fp(), colors, 1, 0);
    EXPECT_EQ(colors[0], 0x121212u);   // 64 -> 18 on curve 2
}

// Recording a marking decides whether colours are mapped, by its kind and the CAD mode. With
// mapping on, 0x123456 becomes black while white stays white, so the paper is not filled.
TEST_F(JobTest, CadRuleMapsToBlack) {
    pd().env.PrintCAD_Check = 1;
    pd().env.lpPrintCADMode = 1;
    vRecordMarking(fp(), MARK_IMAGE);
    EXPECT_EQ(+fp()->hd.bColorMapping, 0);   // mode 1 leaves images alone
    vRecordMarking(fp(), MARK_TEXT);
    EXPECT_EQ(+fp()->hd.bColorMapping, 1);
    EXPECT_EQ(ulMapColor(fp(), 0x123456), 0u);
    EXPECT_EQ(ulMapColor(fp(), 0xFFFFFF), 0xFFFFFFu);
    pd().env.lpPrintCADMode = 2;
    vRecordMarking(fp(), MARK_IMAGE);
    EXPECT_EQ(+fp()->hd.bColorMapping, 1);
    vRecordMarking(fp(), 9);   // not a kind: the last kind stays
    EXPECT_EQ(+job()->bMarkingKind, MARK_IMAGE);
}

TEST_F(JobTest, QueryPageAndCounting) {
    // Each output pointer may be null, and a caller can ask for just the values it needs.
    EXPECT_TRUE(bCbQueryPage(fp(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    bCbCountPage(fp());
    bCbCountPage(fp());
    pd().Zoom = 75;
    pd().dmPublic.dmOrientation = 2;
    pd().dmPublic.dmPaperSize = 9;
    pd().lpOutputPaper = 8;
    pd().rcPaperAreaMm = {1, 2, 3, 4};
    pd().rcOutputAreaPx = {5, 6, 7, 8};
    DWORD page;
    LONG zoom;
    SHORT orient, paper, outPaper;
    RECTL rc;
    bCbQueryPage(fp(), &page, &zoom, &orient, &paper, &outPaper, &rc);
    EXPECT_EQ(page, 2u);
    // The zoom is returned in hundredths of a percent: 75 gives 7500.
    EXPECT_EQ(zoom, 7500);
    EXPECT_EQ(orient, 2);
    EXPECT_EQ(paper, 9);
    EXPECT_EQ(outPaper, 8);
    EXPECT_EQ(rc.left, 5);   // PCL XL: R3
    Bind(1);
    bCbQueryPage(fp(), nullptr, nullptr, nullptr, nullptr, nullptr, &rc);
    EXPECT_EQ(rc.left, 1);   // PCL 5e: R1
    // Starting a document through the callback sets the page count back to 0 from the 2 counted
    // above.
    bCbStartDoc(fp(), u"x");
    EXPECT_EQ(+fp()->hd.dwPageCount, 0u);
    vJobEndDoc(fp());
}

TEST_F(JobTest, PageSetupForPclXl) {
    // 27 is 0x1B, that is the bits 0x10, 0x8, 0x2 and 0x1; only 0x4 of the five bits checked below
    // is still clear.
    pdev_.image.xl.sEmitFlags = 27;
    pdev_.image.xl.dmPublic.dmPrintQuality = 600;
    // A zeroed block filled by byte offset. It is released through the BYTE pointer, matching the
    // type it was allocated with.
    PAGESETUP* ps = reinterpret_cast<PAGESETUP*>(new BYTE[48]());
    auto* raw = reinterpret_cast<BYTE*>(ps);
    auto put16 = [&](int off, SHORT v) { std::memcpy(raw + off, &v, 2); };
    auto put32 = [&](int off, LONG v) { std::memcpy(raw + off, &v, 4); };

    // Mask exactly 1: only the cursor moves.
    put32(0, 1);
    // Positions are in hundredths of a millimetre, 2540 to the inch. At 300 dpi 2540 gives 300 and
    // 1270 gives 150; the page start below gives 600 and 300, in line with the image's 600 dpi.
    put32(4, 2540);
    put32(8, 1270);
    pd().dmPublic.dmPrintQuality = 300;
    EXPECT_TRUE(bCallPageSetup(fp(), ps));
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0], "origin 300,150,300");

    log().clear();
    put32(0, 0x1FF);
    put16(12, 26);
    put16(14, 2);
    put16(40, 4);
    put16(42, 1);
    put16(44, 3);
    EXPECT_TRUE(bCallPageSetup(fp(), ps));
    EXPECT_EQ(log().back(), "pagestart 600,300");
    const RENDERDEVMODE_PCLXL& im = pdev_.image.xl;
    EXPECT_EQ(+im.sPaperId, 26);
    EXPECT_EQ(+im.sOrientation, 2);
    EXPECT_EQ(+im.sTrayId, 4);
    EXPECT_EQ(+im.sTrayId2, 4);
    EXPECT_EQ(+im.dmPublic.dmCopies, 3);
    EXPECT_EQ(+im.dmPublic.dmDuplex, 2);
    // The sum is 31: each of the five bits is set once all parts of the setup are given.
    EXPECT_EQ(+im.sEmitFlags, 27 | 0x2 | 0x1 | 0x4 | 0x10 | 0x8);

    // Custom size: paper id 0xFFFF and the size in tenths.
    put32(0, 0x232);
    put32(16, 21000);
    put32(20, 29700);
    bCallPageSetup(fp(), ps);
    // 0xFFFF read as a SHORT is -1. The sizes lose one digit, 21000 becoming 2100, which also
    // keeps them within a SHORT.
    EXPECT_EQ(+im.sPaperId, -1);
    EXPECT_EQ(+im.sPaperWidth, 2100);
    EXPECT_EQ(+im.sPaperLength, 2970);
    EXPECT_EQ(+im.sEmitFlags & (0x1 | 0x4 | 0x8), 0);
    delete[] raw;
}

TEST_F(JobTest, PageSetupAndOverlaySwapForPcl5) {
    Bind(1);
    pdev_.image.pcl5.sEmitFlags = 15;
    pd().rcPaperAreaMm = {254, 508, 0, 0};
    BYTE raw[48] = {};
    LONG mask = 0x102, x = 2540, y = 2540;
    SHORT paper = 3, copies = 7;
    std::memcpy(raw, &mask, 4);
    std::memcpy(raw + 4, &x, 4);
    std::memcpy(raw + 8, &y, 4);
    std::memcpy(raw + 12, &paper, 2);
    std::memcpy(raw + 44, &copies, 2);
    // The paper area's corner is taken off first. In 720ths of an inch x is 2286 * 720 / 2540 =
    // 648 and y is 2032 * 720 / 2540 = 576, both exact; adding 2539 would round a remainder up.
    EXPECT_TRUE(bCallPageSetup(fp(), reinterpret_cast<PAGESETUP*>(raw)));
    // (2540 - 254) * 720 + 2539, / 2540
    EXPECT_EQ(log().back(), "pagestart " + std::to_string((2286 * 720 + 2539) / 2540) + "," +
                                std::to_string((2032 * 720 + 2539) / 2540));
    const RENDERDEVMODE_PCL5& im = pdev_.image.pcl5;
    EXPECT_EQ(+im.sPaperId, 3);
    EXPECT_EQ(+im.dmPublic.dmCopies, 7);
    // From 15 the bits 0x2 and 0x4 are gone, as the mask 0x102 selects only paper and copies here.
    EXPECT_EQ(+im.sEmitFlags, 0x1 | 0x8);

    pdev_.image.pcl5.bOverlayMode = 2;
    pdev_.image.pcl5.bOverlayIndex = 5;
    pd().lpOverlay = 2;
    pd().bOverlayIndex = 5;
    // A null argument saves the overlay state and switches to mode 1. Passing the returned block
    // back restores the mode and index and yields null.
    BYTE* saved = pSwapOverlayState(fp(), nullptr);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(+im.bOverlayMode, 1);
    EXPECT_EQ(+pd().lpOverlay, 1);
    EXPECT_EQ(pSwapOverlayState(fp(), saved), nullptr);
    EXPECT_EQ(+im.bOverlayMode, 2);
    EXPECT_EQ(+im.bOverlayIndex, 5);
    EXPECT_EQ(+pd().bOverlayIndex, 5);

    Bind(2);
    // With PDL 2 bound there is nothing to swap, so a null result here is no failure.
    EXPECT_EQ(pSwapOverlayState(fp(), nullptr), nullptr);
}

TEST_F(JobTest, WrappersSkipMissingSlots) {
    EXPECT_FALSE(bCbRawWrite(nullptr, "a", 1));
    // A reference into the binding itself, so clearing a slot changes what the wrappers find. A
    // missing raw write or session start still counts as success, a missing origin as failure.
    RENDERSERVICESXL& s = pGetRendererBinding(FALSE)->svcXL;
    s.pfnRawWrite = nullptr;
    s.pfnSessionStart = nullptr;
    s.pfnOrigin = nullptr;
    EXPECT_TRUE(bCbRawWrite(fp(), "a", 1));
    EXPECT_TRUE(bCallJobPrologue(fp()));
    POINTL pt{1, 1};
    EXPECT_FALSE(bCallMoveCursor(fp(), &pt));
    EXPECT_TRUE(bCallClearCaches(fp()));
    EXPECT_EQ(log().back(), "cache");
    EXPECT_TRUE(bCallFormFeed(fp(), 3));
    EXPECT_EQ(log().back(), "formfeed 3");
}

TEST_F(JobTest, CarryOverMovesTheJob) {
    std::filesystem::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
    pd().env.PaperLess_Check = 1;
    pd().lpGraphicsMode = 2;
    pd().env.Intensity = 1;
    StartDoc();
    job()->dwHeaderWritten = 1;
    auto fresh = std::make_unique<FRONTPDEV>();
    std::memcpy(fresh.get(), fp(), sizeof(FRONTPDEV));
    // The memcpy also copied the job. Clearing it ensures that what is found there later came from
    // the carry-over.
    std::memset(&fresh->job, 0, sizeof(JOBDATA));
    fresh->hd.dm.priv.lpGraphicsMode = 1;
    fresh->hd.dm.priv.rcPaperAreaMm = {9, 9, 9, 9};
    fresh->hd.dm.priv.env.Intensity = 0;
    // Read beforehand, because the move leaves 0 in the old job.
    const DWORD hBuffer = job()->hCaptureBuffer;

    EXPECT_TRUE(bCarryOverJobData(fresh.get(), fp()));
    EXPECT_EQ(+fresh->job.hCaptureBuffer, hBuffer);
    EXPECT_EQ(+job()->hCaptureBuffer, 0u);   // moved, not shared
    EXPECT_EQ(+fresh->job.dwHeaderWritten, 1u);
    EXPECT_EQ(+fresh->job.bJobOutputState, 1);
    // The old job's settings, the new geometry.
    EXPECT_EQ(+fresh->hd.dm.priv.lpGraphicsMode, 2);
    EXPECT_EQ(+fresh->hd.dm.priv.env.Intensity, 1);
    EXPECT_EQ(+fresh->hd.dm.priv.rcPaperAreaMm.left, 9);
    // The new device now holds the buffer handle, so the document is ended and its buffers
    // released there and not on the old one.
    vJobEndDoc(fresh.get());
    vJobReleaseBuffers(fresh.get());
}

// Ranges come back as pairs of first and last page: 5 and 6 join into one, 9 becomes 9 to 9, and
// 1-3 stays apart because page 4 is missing. The caller releases the array with vFrontFree.
TEST(PageRanges, ConsecutivePagesMerge) {
    SHORT* pRanges = nullptr;
    INT c = 0;
    ASSERT_TRUE(cPageListToRanges(u"1-3,5,6,9", &pRanges, &c));
    ASSERT_EQ(c, 3);
    const SHORT expected[] = {1, 3, 5, 6, 9, 9};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pRanges[i], expected[i]);
    vFrontFree(pRanges);
    EXPECT_FALSE(cPageListToRanges(nullptr, &pRanges, &c));
    // The index helpers work in 16 bits: 0 steps down to -1, and 0x7FFF steps up to -32768 by
    // wrapping.
    EXPECT_EQ(iPrevIndex(0), -1);
    EXPECT_EQ(iNextIndex(0x7FFF), -32768);
}
