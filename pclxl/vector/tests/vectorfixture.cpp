/*
 * Prepares a device in a known page state for the vector tests, and converts between step lists,
 * engine paths and decoded output. Both Ops and Texts take the captured bytes, so a second call
 * sees only what was written in between.
 */
#include "vectorfixture.h"

namespace vectest {

void Vector::SetUp() {
    // Has to run first, since the lines below write to the device it provides.
    xltest::Writer::SetUp();
    pdev->lPageScale = 10000;
    pdev->ulColorMapping = 0;
    pdev->rdm.bHairLine = 1;      // exact rectangles only for ROPs that read the destination
    pdev->core.bFeatures = 0xFF;
    pdev->core.bTextFlags = 0x35;
    clipBuffer.assign(XL_CLIPCOPY_MAX, 0);
    pdev->aJob[XLJB_CLIPPATH] = {clipBuffer.data(), XL_CLIPCOPY_MAX};
    pdev->cgs.clipPath.pbBuffer = clipBuffer.data();
    CGS_Initialize(pdev.get());
    pdev->usNextPatternId = 0;
    pdev->usPageSerial = 1;
    // Discards bytes captured during setup, so a test decodes only its own output.
    Take();
}

pxltok::Result Vector::Ops() {
    pxltok::Options o;
    o.fragment = true;
    return pxltok::Tokenize(Take(), o);
}

std::vector<std::string> Vector::Texts() {
    std::vector<std::string> v;
    pxltok::Result r = Ops();
    EXPECT_TRUE(r.ok()) << r.Errors();
    for (const auto& op : r.ops) v.push_back(op.Text());
    return v;
}

rx::gdi::PathPtr MakePath(const std::vector<Step>& steps, bool bFix) {
    auto path = rx::gdi::CreatePath();
    for (const Step& s : steps) {
        std::vector<POINTFIX> f;
        // Whole pixels become 28.4 units by a factor of 16, so they must stay below 2^27 in size.
        for (const POINTL& p : s.pts) f.push_back(bFix ? POINTFIX{p.x, p.y} : POINTFIX{p.x * 16, p.y * 16});
        switch (s.kind) {
        // Reads the first point unchecked, so a move step must carry one.
        case 'M': PATHOBJ_bMoveTo(path.get(), f[0]); break;
        case 'L': PATHOBJ_bPolyLineTo(path.get(), f.data(), static_cast<ULONG>(f.size())); break;
        case 'B': PATHOBJ_bPolyBezierTo(path.get(), f.data(), static_cast<ULONG>(f.size())); break;
        case 'C': PATHOBJ_bCloseFigure(path.get()); break;
        }
    }
    return path;
}

std::vector<SrcPoint> PathPoints(PATHOBJ* ppo) {
    std::vector<SrcPoint> v;
    PATHOBJ_vEnumStart(ppo);
    BOOL more;
    do {
        PATHDATA pd{};
        more = PATHOBJ_bEnum(ppo, &pd);
        for (ULONG i = 0; i < pd.count; ++i) v.push_back({pd.flags, pd.pptfx[i].x, pd.pptfx[i].y});
    } while (more);
    return v;
}

}  // namespace vectest
