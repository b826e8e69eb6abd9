// Text output on the real vector half: under an enlarging layout, text
// whose clip falls off the printable page is dropped, text inside printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdiint.h"
#include "textint.h"
#include "vecfixture.h"

using namespace rx::gdi;

namespace {

struct TextRun {
    FontPtr font;
    StrPtr str;
    std::u16string text;
};

TextRun MakeRun(const std::u16string& text, POINTL origin) {
    TextRun r;
    FontSpec s;
    s.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    s.height = -100;
    r.font = RealizeFont(s);
    r.text = text;
    StringSpec ss;
    ss.font = r.font.get();
    ss.text = reinterpret_cast<const WCHAR*>(r.text.data());
    ss.count = ULONG(r.text.size());
    ss.origin = origin;
    r.str = CreateString(ss);
    return r;
}

// A letter page at 600 dpi zoomed to 200 %, with a soft-font table.
struct ZoomedDevice {
    vectest::Device d;
    std::vector<DLFONT> slots = std::vector<DLFONT>(PCL5_DL_SLOTS + 1);
    ZoomedDevice() {
        PCL5PDEV* p = d.pdev.get();
        RENDERDEVMODE_PCL5& r = p->rdm;
        r.rcR1Zoomed = RECTL{0, 0, 2540 * 8, 2540 * 11};   // 8 x 11 inches
        r.rcR1Zoomed2 = r.rcR1Zoomed;                      // printable page: 4800 x 6600 dots
        r.sZoom = 200;
        r.dwNoZoom = 0;
        r.sSoftFontForm = 1;
        p->bScalingActive = 1;
        p->pDLFont = slots.data();
        p->cDLFontSlots = PCL5_DL_SLOTS;
        p->cbDLBudget = PCL5_DL_BUDGET;
        ResetDLFontTable(p);
        p->devstate = DEVSTATE{0, -1, -1};
        d.StartPage(1);
    }
    ~ZoomedDevice() { d.pdev->pDLFont = nullptr; }
};

TEST(Pcl5TextOutLayout, EnlargedTextOffThePrintablePageIsDropped) {
    struct Case {
        const char* name;
        RECTL clip;   // surface coordinates; doubled by the zoom
        POINTL origin;
        bool printed;
    } cases[] = {
        {"inside", {100, 100, 1500, 1500}, {200, 400}, true},
        {"straddles the page edge", {2000, 3000, 2600, 3400}, {2100, 3200}, true},
        {"right of the page", {2500, 100, 3000, 600}, {2600, 400}, false},
        {"below the page", {100, 3400, 1000, 3900}, {200, 3600}, false},
    };
    for (const Case& c : cases) {
        ZoomedDevice z;
        ASSERT_EQ(GetScaling(z.d.pdev.get()), 20000u) << c.name;
        TextRun r = MakeRun(u"Hi", c.origin);
        ASSERT_TRUE(r.str) << c.name;
        CLIPOBJ clip{};
        clip.iDComplexity = DC_RECT;
        clip.rclBounds = c.clip;
        BRUSHOBJ fore{};
        z.d.pdev->flState &= ~PDEVF_PAGEMARKED;
        vectest::Take();
        EXPECT_TRUE(pcl_TextOut(&z.d.so, r.str.get(), r.font.get(), &clip, nullptr, nullptr, &fore, nullptr,
                                nullptr, R2_COPYPEN | (R2_COPYPEN << 8)))
            << c.name;
        std::string out = vectest::Take();
        EXPECT_TRUE(z.d.pdev->flState & PDEVF_PAGEMARKED) << c.name;
        if (c.printed) {
            // A soft font is downloaded and the characters follow as labels.
            EXPECT_NE(out.find("\033)s"), std::string::npos) << c.name;
            EXPECT_NE(out.find("LB"), std::string::npos) << c.name << ": " << out;
        } else {
            EXPECT_EQ(out, "") << c.name;
        }
    }
}

}  // namespace
