// Text stamp: the records written at the page end, and their replay into a
// method 5 raster that decodes back to the stamp text's bitmap.
#include <gtest/gtest.h>

#include <cstring>

#include "pclparse.h"
#include "stampint.h"
#include "texthost.h"

using namespace pclparse;

namespace {

// Angles are in tenths of a degree and results are scaled by 16384, so 450 gives 0.7071 x 16384 =
// 11585.
TEST(Pcl5TextStamp, SineTable) {
    EXPECT_EQ(sin_angle(450), 11585);
    EXPECT_EQ(sin_angle(900), 16384);
    EXPECT_EQ(sin_angle(1800), 0);
    EXPECT_EQ(sin_angle(2700), -16384);
    // Negative angles wrap round: -900 is the same as 2700.
    EXPECT_EQ(sin_angle(-900), -16384);
    // Between whole degrees the value is interpolated with integer division: 201 x 5 / 10 = 100,
    // giving 11685.
    EXPECT_EQ(sin_angle(455), 11585 + (11786 - 11585) * 5 / 10);
    EXPECT_EQ(cos_angle(0), 16384);
    EXPECT_EQ(cos_angle(900), 0);
}

}  // namespace

namespace {

void PutW(BYTE* p, const char16_t* s) {
    for (; *s; ++s, p += 2) std::memcpy(p, s, 2);
}

// A page of 20 x 10 mm at 600 dpi with a stamp "STAMP" in bold 36-point DejaVu Sans.
texthost::PdevPtr StampPdev(BYTE tone, LONG firstOnly, LONG mmWide = 2000, LONG mmHigh = 1000) {
    auto pdev = texthost::MakePdev(600, 1);
    RENDERDEVMODE_PCL5& rdm = pdev->rdm;
    rdm.dmPublic.dmSize = 220;
    rdm.dmPublic.dmDriverExtra = 556;
    rdm.dmPublic.dmOrientation = DMORIENT_PORTRAIT;
    rdm.rcR1 = {0, 0, mmWide, mmHigh};
    // Sizes come in hundredths of a millimetre and 2540 of them make an inch: 2000 x 600 / 2540 =
    // 472 dots and 1000 gives 236, both rounded down.
    LONG w = mmWide * 600 / 2540, h = mmHigh * 600 / 2540;
    rdm.rcR3 = {0, 0, w, h};
    rdm.rcR2 = rdm.rcR3;
    rdm.dwNoZoom = 2;
    rdm.s500 = SHORT(w);
    rdm.s502 = SHORT(h);
    rdm.sWatermark = 1;
    // The stamp parameters start at byte 258 of the devmode. Offsets from p are the ones used in
    // the SR_STAMPPARAMS payload: text at 4, style at 70, face name at 72, size at 138 and tone at
    // 140.
    BYTE* p = RdmBytes(pdev.get()) + 258;
    std::memcpy(p, &firstOnly, 4);
    PutW(p + 4, u"STAMP");
    SHORT style = 2, size = 36, angle = 0;
    std::memcpy(p + 70, &style, 2);
    PutW(p + 72, u"DejaVu Sans");
    std::memcpy(p + 138, &size, 2);
    p[140] = tone;
    std::memcpy(p + 142, &angle, 2);
    pdev->cPages = 1;
    return pdev;
}

// Replays the recorded records as the interpreter does for record 17.
INT Replay(const std::vector<texthost::Record>& recs) {
    const std::vector<BYTE>* settings = nullptr;
    const std::vector<BYTE>* params = nullptr;
    // Stays -1 when the list holds no SR_STAMP record, so a missing stamp cannot pass for success.
    INT result = -1;
    for (const auto& r : recs) {
        // The settings and parameters are only remembered here; the stamp record uses them. Both
        // must therefore come before SR_STAMP in the list, as their pointers are null until then.
        if (r.iType == SR_STAMPSETTINGS) settings = &r.payload;
        if (r.iType == SR_STAMPPARAMS) params = &r.payload;
        if (r.iType != SR_STAMP) continue;
        FINCTRL_STAMP s;
        std::memcpy(&s, r.payload.data(), sizeof s);
        WTMDEVICE dev{};
        std::memcpy(dev.wszPrinterName, settings->data(), 64);
        dev.sOrientation = SHORT(s.aw[0]);
        dev.sWidth = SHORT(s.aw[1]);
        dev.sHeight = SHORT(s.aw[2]);
        dev.sResolution = SHORT(s.aw[3]);
        dev.sFlag = SHORT(s.aw[4]);
        WTMPLACE place{{s.arc[0], s.arc[1], s.arc[2], s.arc[3]}, s.al[0], s.al[1]};
        result = wtm_main(reinterpret_cast<GSRD*>(&dev), settings->data(), &dev, params->data(), &place);
    }
    return result;
}

TEST(Pcl5TextStamp, RecordsReplayIntoARasterOfTheText) {
    auto pdev = StampPdev(0, 0);
    texthost::Records().clear();
    texthost::Clear();
    ASSERT_TRUE(init_watermark(pdev.get()));
    auto& recs = texthost::Records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].iType, SR_STAMPSETTINGS);
    EXPECT_EQ(recs[0].payload.size(), 776u);
    // The first 556 bytes of the payload must be the pdev's devmode unchanged.
    EXPECT_EQ(0, std::memcmp(recs[0].payload.data(), &pdev->rdm, 556));
    EXPECT_EQ(recs[1].iType, SR_STAMPPARAMS);
    EXPECT_EQ(recs[1].payload.size(), 152u);
    EXPECT_EQ(recs[2].iType, SR_STAMP);
    EXPECT_EQ(texthost::Out(), "\033%1A");   // the renderer returns to PCL

    texthost::Clear();
    ASSERT_EQ(Replay(recs), 1);
    std::vector<Cmd> cmds = Parse(texthost::Out());
    ASSERT_GE(cmds.size(), 10u);
    // 472 dots wide: a 512-pixel bitmap of 64-byte rows.
    EXPECT_EQ(cmds[0].Name(), "%A");
    EXPECT_EQ(cmds[1].Name() + std::to_string(cmds[1].v), "*rS512");
    EXPECT_EQ(cmds[2].Name() + std::to_string(cmds[2].v), "*rT236");
    EXPECT_EQ(cmds.back().Name(), "%B");
    std::vector<int> methods;
    std::vector<std::string> rows = DecodeRaster(cmds, 64, &methods);
    ASSERT_EQ(rows.size(), 236u);
    // The first row of a block has no row above it to build on, so it is sent in method 2, which
    // needs no seed.
    EXPECT_EQ(methods[0], 2);

    // The same text drawn by the stamp's rasteriser.
    WTMPLACE place{{0, 0, 472, 236}, 0, 10000};
    WTMDEVICE dev{};
    dev.sResolution = 600;
    WTMBITMAP bm;
    ASSERT_TRUE(make_wtmbitmap(&place, &bm));
    ASSERT_TRUE(wtm_print(recs[1].payload.data(), &place, &dev, &bm, &pdev->rdm));
    // The limits start outside the bitmap, so the first ink pixel sets all four of them.
    long ink = 0, minX = 9999, maxX = -1, minY = 9999, maxY = -1;
    for (LONG y = 0; y < bm.cy; ++y) {
        std::string want(reinterpret_cast<const char*>(bm.bits.data()) + size_t(y) * 64, 64);
        ASSERT_EQ(rows[size_t(y)], want) << "row " << y;
        for (LONG x = 0; x < bm.cx; ++x)
            if (bm.bits[size_t(y) * 64 + size_t(x / 8)] & (0x80 >> (x % 8))) {
                ++ink;
                minX = std::min<long>(minX, x);
                maxX = std::max<long>(maxX, x);
                minY = std::min<long>(minY, y);
                maxY = std::max<long>(maxY, y);
            }
    }
    EXPECT_GT(ink, 2000);
    // Centred on the area's middle (236, 118).
    EXPECT_NEAR((minX + maxX) / 2.0, 236, 6);
    EXPECT_NEAR((minY + maxY) / 2.0, 118, 25);
}

TEST(Pcl5TextStamp, ToneAndFirstPageRules) {
    // A tone of 255 does not stop the records from being written. The replay succeeds and simply
    // sends no bytes, not even the mode switch or an empty raster.
    auto pdev = StampPdev(255, 0);
    texthost::Records().clear();
    ASSERT_TRUE(init_watermark(pdev.get()));
    texthost::Clear();
    EXPECT_EQ(Replay(texthost::Records()), 1);
    EXPECT_TRUE(texthost::Out().empty());   // tone 255: nothing

    // With the first-page flag set and the page count at 2, init_watermark still reports success
    // but records nothing.
    auto first = StampPdev(0, 1);
    first->cPages = 2;
    texthost::Records().clear();
    ASSERT_TRUE(init_watermark(first.get()));
    EXPECT_TRUE(texthost::Records().empty());
}

TEST(Pcl5TextStamp, BlocksRestartWithMethodTwoAndBandsCoverEveryRow) {
    // 1-bit rows in 16 KB blocks: a wide stamp with a half-gray tone gives
    // several blocks; each starts with a method 2 row.
    auto pdev = StampPdev(128, 0, 20000, 1059);   // 4724 x 250 dots
    texthost::Records().clear();
    ASSERT_TRUE(init_watermark(pdev.get()));
    texthost::Clear();
    ASSERT_EQ(Replay(texthost::Records()), 1);
    std::vector<Cmd> cmds = Parse(texthost::Out());
    // Rows are padded to a multiple of 128 dots: 4724 becomes 4736, which is 592 bytes. A wrong
    // width here would make every decoded row wrong.
    size_t cbRow = (4724 + 127) / 128 * 128 / 8;
    std::vector<int> methods;
    std::vector<std::string> rows = DecodeRaster(cmds, cbRow, &methods);
    EXPECT_EQ(rows.size(), 250u);
    size_t blocks = 0, rowIndex = 0;
    for (const Cmd& c : cmds) {
        if (!(c.p == '*' && c.g == 'b' && c.t == 'W')) continue;
        EXPECT_LE(c.data.size(), 16384u);
        // The seed does not carry over from one block to the next, so the opening row must not be
        // coded as a difference.
        EXPECT_EQ(uint8_t(c.data[0]), 2) << "block " << blocks;
        ++blocks;
        (void)rowIndex;
    }
    EXPECT_GE(blocks, 1u);
}

}  // namespace
