// The text stamp through the renderer library as linked into the driver:
// records 18, 19 and 17 given to the spool-record interpreter come out as
// a method 5 raster that decodes to the stamp text's bitmap.
#include <gtest/gtest.h>

#include <cstring>

#include "pclparse.h"
#include "pcl5e/gsrd.h"
#include "stampint.h"

using namespace pclparse;

namespace {

// Collects the output of every Sink call in one string. It outlives a job, so the test empties it
// before HV_DrvSplStartDoc.
std::string g_sink;

// Reports the full count through pcb, since Send treats a short count as failure on its own side
// of the interpreter; the handle is ignored, so the test can pass a dummy value of 1.
BOOL Sink(HANDLE, LPVOID pv, DWORD cb, LPDWORD pcb) {
    g_sink.append(static_cast<const char*>(pv), cb);
    if (pcb) *pcb = cb;
    return TRUE;
}

bool Send(GSRD* g, const void* pv, DWORD cb) {
    DWORD acc = 0;
    return HV_DrvSplWritePrinter(g, const_cast<void*>(pv), cb, &acc) && acc == cb;
}

// Builds a 4-byte header (type, header size 4, payload length as a 16-bit value in host order) and
// puts the payload straight after it. The 776-byte settings give a length of 0x0308. The length
// field limits a payload to 65,535 bytes.
bool SendData(GSRD* g, BYTE type, const std::vector<BYTE>& payload) {
    std::vector<BYTE> r(4 + payload.size());
    r[0] = type;
    r[1] = 4;
    WORD n = WORD(payload.size());
    std::memcpy(&r[2], &n, 2);
    std::memcpy(r.data() + 4, payload.data(), payload.size());
    return Send(g, r.data(), DWORD(r.size()));
}

// Copies the characters without the final zero, so the text is terminated only because the target
// buffer was zero-filled beforehand.
void PutW(BYTE* p, const char16_t* s) {
    for (; *s; ++s, p += 2) std::memcpy(p, s, 2);
}

TEST(Pcl5TextStampReplay, InterpreterDrawsTheStamp) {
    RENDERDEVMODE_PCL5 rdm{};
    rdm.dmPublic.dmSize = 220;
    rdm.dmPublic.dmDriverExtra = 556;
    rdm.dmPublic.dmPrintQuality = 600;
    rdm.dmPublic.dmYResolution = 600;
    rdm.dmPublic.dmOrientation = DMORIENT_PORTRAIT;
    rdm.sPagesPerSheet = 1;
    rdm.sZoom = 100;
    rdm.dwNoZoom = 2;
    rdm.rcR3 = {0, 0, 600, 300};
    rdm.rcR2 = rdm.rcR3;
    // The devmode fills the start of the block and the rest stays zero; sizeof rdm must not exceed
    // 776.
    std::vector<BYTE> settings(776, 0);
    std::memcpy(settings.data(), &rdm, sizeof rdm);
    std::vector<BYTE> params(152, 0);
    PutW(&params[4], u"COPY");
    SHORT style = 0, size = 40;
    std::memcpy(&params[70], &style, 2);
    PutW(&params[72], u"DejaVu Serif");
    std::memcpy(&params[138], &size, 2);
    params[140] = 0;   // darkest

    g_sink.clear();
    GSRD* g = HV_DrvSplStartDoc(reinterpret_cast<HANDLE>(1), 7, Sink);
    ASSERT_TRUE(g);
    SPOOLREC_OPEN open{};
    open.hdr = {SR_OPEN, 20, 0};
    open.wMode = DESPOOL_PASSTHROUGH;
    open.cbBuffer = 4096;
    ASSERT_TRUE(Send(g, &open, sizeof open));
    ASSERT_TRUE(SendData(g, SR_STAMPSETTINGS, settings));
    ASSERT_TRUE(SendData(g, SR_STAMPPARAMS, params));
    SPOOLREC_STAMP st{};
    st.hdr = {SR_STAMP, 38, 0};
    st.wResolution = 600;
    st.wFlag = 1;
    // Left, top, right, bottom in dots. The same rectangle is given to wtm_print below, so the two
    // must be changed together.
    st.rclArea[0] = 100;
    st.rclArea[1] = 200;
    st.rclArea[2] = 100 + 600;
    st.rclArea[3] = 200 + 300;
    st.lScale = 10000;
    ASSERT_TRUE(Send(g, &st, sizeof st));
    SPOOLREC close{SR_CLOSE, 4, 0};
    ASSERT_TRUE(Send(g, &close, sizeof close));
    EXPECT_EQ(HV_DrvSplGetFailure(g), 0);
    HV_DrvSplEndDoc(g);

    std::vector<Cmd> cmds = Parse(g_sink);
    ASSERT_GE(cmds.size(), 10u);
    // The raster is wider than the 600-dot area because rows are padded to a multiple of 128 dots:
    // 640 dots, which is the 80 bytes per row passed to DecodeRaster.
    EXPECT_EQ(cmds[1].Name() + std::to_string(cmds[1].v), "*rS640");
    EXPECT_EQ(cmds[2].Name() + std::to_string(cmds[2].v), "*rT300");
    EXPECT_EQ(cmds[3].Name() + std::to_string(cmds[3].v), "*pX100");
    EXPECT_EQ(cmds[4].Name() + std::to_string(cmds[4].v), "*pY200");
    std::vector<int> methods;
    std::vector<std::string> rows = DecodeRaster(cmds, 80, &methods);
    ASSERT_EQ(rows.size(), 300u);

    // Draws the stamp again directly, with the same parameters and area, as the reference for the
    // decoded rows.
    WTMPLACE place{{100, 200, 700, 500}, 0, 10000};
    WTMDEVICE dev{};
    dev.sResolution = 600;
    WTMBITMAP bm;
    ASSERT_TRUE(make_wtmbitmap(&place, &bm));
    ASSERT_TRUE(wtm_print(params.data(), &place, &dev, &bm, &rdm));
    long ink = 0;
    for (LONG y = 0; y < bm.cy; ++y) {
        std::string want(reinterpret_cast<const char*>(bm.bits.data()) + size_t(y) * bm.cbRow, bm.cbRow);
        ASSERT_EQ(rows[size_t(y)], want) << "row " << y;
        for (char c : want) ink += __builtin_popcount(uint8_t(c));
    }
    // Two blank bitmaps would also compare equal, so the row checks mean something only if there
    // is ink.
    EXPECT_GT(ink, 1000);
}

}  // namespace
