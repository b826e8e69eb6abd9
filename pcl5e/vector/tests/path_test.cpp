// Drawing operations: path strokes and fills as HP-GL/2 (a table of
// shapes), the decoding of the Polyline Encoded points back to the path,
// clip windows, N-up mapping, rectangles, the ROP table and the blit rules.
#include <gtest/gtest.h>

#include <cstring>

#include "gdiint.h"
#include "vecfixture.h"

using namespace vectest;

namespace {

// Must equal the page height that Device sets up, since device row y is written as 6600 - y: row
// 100 becomes 6500.
constexpr LONG kH = 6600;   // page height in dots (y flip)

// A path step: move, line, Bézier (three points) or close.
struct Step {
    char kind;   // 'M', 'L', 'B', 'C'
    // 'M' reads only the first point, 'L' takes one or more, 'B' takes three for each curve, and
    // 'C' ignores the list.
    std::vector<POINTL> pts;
};

rx::gdi::PathPtr MakePath(const std::vector<Step>& steps)
{
    auto path = rx::gdi::CreatePath();
    for (const Step& s : steps) {
        std::vector<POINTFIX> f;
        // Path coordinates are 28.4 fixed point, so a whole dot is 16 units: 100 becomes 1600. The
        // product has to fit in 32 bits, which leaves ample room for the far-off points used below
        // (70000 * 16 = 1120000).
        for (const POINTL& p : s.pts) f.push_back(POINTFIX{p.x * 16, p.y * 16});
        switch (s.kind) {
        // A move step has to carry a point, because f[0] is read without a check.
        case 'M': PATHOBJ_bMoveTo(path.get(), f[0]); break;
        case 'L': PATHOBJ_bPolyLineTo(path.get(), f.data(), static_cast<ULONG>(f.size())); break;
        case 'B': PATHOBJ_bPolyBezierTo(path.get(), f.data(), static_cast<ULONG>(f.size())); break;
        case 'C': PATHOBJ_bCloseFigure(path.get()); break;
        }
    }
    return path;
}

// The device points the pen passes through (PE moves and relative pairs,
// Bézier end points), followed from the HP-GL/2 text.
std::vector<POINTL> PenTrack(const std::string& out)
{
    std::vector<POINTL> pts;
    // The position is kept across instructions, because a relative pair continues from where the
    // previous PE or BR ended.
    long x = 0, y = 0;
    for (const Instr& in : Tokenize(out)) {
        if (in.op == "PE") {
            for (const PEPoint& p : DecodePE(in.args)) {
                if (p.absolute) {
                    x = p.x;
                    y = p.y;
                } else {
                    x += p.x;
                    y += p.y;
                }
                // Turning y back gives device rows again, so the result compares directly with the
                // points the path was built from: 6580 becomes row 20.
                pts.push_back(POINTL{static_cast<LONG>(x), static_cast<LONG>(kH - y)});
            }
        } else if (in.op == "BR") {
            std::vector<long> v;
            size_t i = 0;
            // Splits the arguments at the commas. The last number has no comma after it, so the
            // end of the string stands in for one; i then passes the size and the loop ends.
            while (i < in.args.size()) {
                size_t j = in.args.find(',', i);
                if (j == std::string::npos) j = in.args.size();
                v.push_back(std::stol(in.args.substr(i, j - i)));
                i = j + 1;
            }
            // Six numbers make one curve, each pair relative to the curve's start, so only the
            // last pair moves the pen. BR100,0,100,-50,0,-50 from 10,6580 ends at 10,6530, which
            // is row 70. The new position is the start of the next curve in the same instruction.
            for (size_t k = 0; k + 6 <= v.size(); k += 6) {
                x += v[k + 4];
                y += v[k + 5];
                pts.push_back(POINTL{static_cast<LONG>(x), static_cast<LONG>(kH - y)});
            }
        }
    }
    return pts;
}

// The geometry instructions of the output (colour selection, FT and SV,
// belongs to the pattern code and is left out).
const std::vector<std::string> kGeometry = {"PE", "PM", "FP", "EP", "ER", "RR", "IW", "PW", "LA", "LT", "UL",
                                            "BR", "PD", "PU", "TR", "MC"};

// One row of the shape table. The output is checked twice: as text against expected, and as pen
// positions against track, which catches a relative step that ends on the wrong dot. ER and EP add
// no positions, so the closed rectangle lists just its first corner.
struct Shape {
    const char* name;
    char op;   // 'S' stroke, 'F' fill, 'B' stroke and fill
    std::vector<Step> steps;
    // Used for 'F' and 'B' only; a stroke takes no fill mode, so its rows hold 0.
    FLONG flFill;
    MIX mix;
    const char* expected;
    std::vector<POINTL> track;   // points the pen passes through
};

// Each test gets a new Device and with it a fresh printer state, but the captured output is one
// static buffer shared by all tests.
class Pcl5VecPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Empties what an earlier test may have left in the shared buffer.
        Take();
        dev.StartPage();
    }
    Device dev;
};

TEST_F(Pcl5VecPaths, ShapesGiveTheExpectedHpgl)
{
    // HP-GL/2 counts y upwards, so a rectangle 50 rows high gives ER100,-50. Mix 0x0D0D (copy)
    // comes out as MC1,240 and 0x0707 (xor) as MC1,90, the latter with no EP after the fill. FP1
    // is the winding fill, plain FP the alternate one. In a fill, an open subpath is brought back
    // to its start by an absolute pen-up move before PM1 or PM2; a closed one needs no such move.
    const Shape shapes[] = {
        {"open polyline", 'S', {{'M', {{100, 100}}}, {'L', {{200, 100}, {200, 300}}}}, 0, 0x0D0D,
         "MC1,240;PE[=<100,6500];PE[100,0 0,-200];PU;", {{100, 100}, {200, 100}, {200, 300}}},
        {"closed rectangle", 'S', {{'M', {{10, 20}}}, {'L', {{110, 20}, {110, 70}, {10, 70}}}, {'C', {}}}, 0, 0x0D0D,
         "MC1,240;PE[=<10,6580];ER100,-50;PU;", {{10, 20}}},
        {"open rectangle", 'S', {{'M', {{10, 20}}}, {'L', {{110, 20}, {110, 70}, {10, 70}}}}, 0, 0x0D0D,
         "MC1,240;PE[=<10,6580];PE[100,0 0,-50 -100,0];PU;", {{10, 20}, {110, 20}, {110, 70}, {10, 70}}},
        {"closed triangle", 'S', {{'M', {{100, 100}}}, {'L', {{200, 100}, {150, 200}}}, {'C', {}}}, 0, 0x0D0D,
         "MC1,240;PE[=<100,6500];PE[100,0 -50,-100];PE[=100,6500];PU;",
         {{100, 100}, {200, 100}, {150, 200}, {100, 100}}},
        {"rectangle of Béziers", 'S',
         {{'M', {{10, 20}}}, {'B', {{110, 20}, {110, 70}, {10, 70}}}, {'C', {}}}, 0, 0x0D0D,
         "MC1,240;PE[=<10,6580];PD;BR100,0,100,-50,0,-50;PE[=10,6580];PU;", {{10, 20}, {10, 70}, {10, 20}}},
        {"two Béziers", 'S',
         {{'M', {{100, 100}}}, {'B', {{150, 50}, {250, 50}, {300, 100}, {350, 150}, {450, 150}, {500, 100}}}}, 0,
         0x0D0D, "MC1,240;PE[=<100,6500];PD;BR50,50,150,50,200,0,50,-50,150,-50,200,0;PU;",
         {{100, 100}, {300, 100}, {500, 100}}},
        {"two open subpaths, winding fill", 'F',
         {{'M', {{100, 100}}}, {'L', {{200, 100}, {200, 200}}}, {'M', {{300, 300}}}, {'L', {{400, 300}, {400, 400}}}},
         FP_WINDINGMODE, 0x0D0D,
         "PE[=<100,6500];PM;PE[100,0 0,-100];PE[=<100,6500];PM1;PE[=<300,6300];PE[100,0 0,-100];"
         "PE[=<300,6300];PM2;MC1,240;FP1;EP;",
         {{100, 100}, {200, 100}, {200, 200}, {100, 100}, {300, 300}, {400, 300}, {400, 400}, {300, 300}}},
        {"closed subpath, alternate fill with xor", 'F',
         {{'M', {{100, 100}}}, {'L', {{200, 100}, {200, 200}}}, {'C', {}}}, FP_ALTERNATEMODE, 0x0707,
         "PE[=<100,6500];PM;PE[100,0 0,-100];PM2;MC1,90;FP;", {{100, 100}, {200, 100}, {200, 200}}},
        {"filled Bézier", 'F', {{'M', {{100, 100}}}, {'B', {{150, 50}, {250, 50}, {300, 100}}}, {'C', {}}},
         FP_ALTERNATEMODE, 0x0D0D, "PE[=<100,6500];PM;PD;BR50,50,150,50,200,0;PM2;MC1,240;FP;EP;",
         {{100, 100}, {300, 100}}},
        {"stroke and fill", 'B', {{'M', {{100, 100}}}, {'L', {{200, 100}, {200, 200}}}, {'C', {}}}, FP_WINDINGMODE,
         0x0D0D, "PE[=<100,6500];PM;PE[100,0 0,-100];PM2;MC1,240;FP1;EP;", {{100, 100}, {200, 100}, {200, 200}}},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        // Sets up the HP-GL/2 state again, so each row has to send its own MC and cannot lean on
        // the one from the row before.
        dev.StartPage();
        auto path = MakePath(s.steps);
        auto brush = rx::gdi::CreateSolidBrush(0);
        LINEATTRS la{};
        // With fl left at 0 the pen is cosmetic, so its width is the integer member, here one dot.
        la.elWidth.l = 1;
        BOOL ok = 0;
        if (s.op == 'S')
            ok = pcl_StrokePath(&dev.so, path.get(), nullptr, nullptr, brush.get(), nullptr, &la, s.mix);
        else if (s.op == 'F')
            ok = pcl_FillPath(&dev.so, path.get(), nullptr, brush.get(), nullptr, s.mix, s.flFill);
        else
            ok = pcl_StrokeAndFillPath(&dev.so, path.get(), nullptr, nullptr, brush.get(), &la, brush.get(), nullptr,
                                       s.mix, s.flFill);
        EXPECT_TRUE(ok);
        std::string out = Take();
        // PP is not in kGeometry, so the placement changes around a fill do not show here;
        // FillAndItsEdgeCoverTheBoundary checks them.
        EXPECT_EQ(Joined(Tokenize(out), kGeometry), s.expected);
        auto track = PenTrack(out);
        // Has to be fatal, because the loop indexes both lists with the same i.
        ASSERT_EQ(track.size(), s.track.size());
        for (size_t i = 0; i < track.size(); ++i) {
            EXPECT_EQ(track[i].x, s.track[i].x) << i;
            EXPECT_EQ(track[i].y, s.track[i].y) << i;
        }
        EXPECT_TRUE(dev.pdev->flState & PDEVF_PAGEMARKED);
    }
}

TEST_F(Pcl5VecPaths, DashedWidePenWithJoinsAndCaps)
{
    // Lengths go out in millimetres at 600 dots per inch: 12 dots * 25.4 / 600 = .5080. UL gives
    // each dash and gap as a percentage of the whole pattern, so 30 and 10 out of 40 are 75 and
    // 25, and LT carries the pattern length, 40 dots = 1.6933. Digits after the fourth are cut,
    // not rounded: 50 dots are 2.11666 and give 2.1166. The mitred pen with butt ends sends
    // neither LA1 nor LA2, only the miter limit.
    const struct {
        ULONG join, cap;
        float width;
        // Alternating dash and gap lengths in dots. An empty list is a solid pen, for which
        // neither UL nor LT is expected.
        std::vector<float> dashes;
        const char* expected;
    } pens[] = {
        {JOIN_ROUND, ENDCAP_ROUND, 12.0f, {30.0f, 10.0f},
         "LA2,4;LA3,10;LA1,4;PW.5080,1;UL8,75,25;LT8,1.6933,1;MC1,240;PE[=<100,6500];PE[400,0];PU;"},
        {JOIN_BEVEL, ENDCAP_SQUARE, 24.0f, {},
         "LA2,5;LA3,10;LA1,2;PW1.0160,1;MC1,240;PE[=<100,6500];PE[400,0];PU;"},
        {JOIN_MITER, ENDCAP_BUTT, 6.0f, {10.0f, 10.0f, 20.0f, 10.0f},
         "LA3,10;PW.2540,1;UL8,20,20,40,20;LT8,2.1166,1;MC1,240;PE[=<100,6500];PE[400,0];PU;"},
    };
    for (const auto& p : pens) {
        dev.StartPage();
        auto path = MakePath({{'M', {{100, 100}}}, {'L', {{500, 100}}}});
        auto brush = rx::gdi::CreateSolidBrush(0);
        std::vector<FLOAT_LONG> st(p.dashes.size());
        for (size_t i = 0; i < st.size(); ++i) st[i].e = p.dashes[i];
        LINEATTRS la{};
        // A geometric pen has its width and style entries as floats, which is why the e members
        // are filled here and not l.
        la.fl = LA_GEOMETRIC;
        la.iJoin = p.join;
        la.iEndCap = p.cap;
        la.elWidth.e = p.width;
        la.eMiterLimit = 10.0f;
        la.cstyle = static_cast<ULONG>(st.size());
        // Points into st, which therefore has to live until the stroke call returns.
        la.pstyle = st.empty() ? nullptr : st.data();
        EXPECT_TRUE(pcl_StrokePath(&dev.so, path.get(), nullptr, nullptr, brush.get(), nullptr, &la, 0x0D0D));
        EXPECT_EQ(Joined(Tokenize(Take()), kGeometry), p.expected);
    }
    // The destructor of dev calls FreePclinfo again on the same state, so a second call after this
    // one has to be harmless.
    FreePclinfo(&dev.pdev->gl2);
}

// The strokes share one page on purpose, because the window left by one decides what the next has
// to send.
TEST_F(Pcl5VecPaths, ClipWindows)
{
    auto path = MakePath({{'M', {{100, 100}}}, {'L', {{500, 100}}}});
    auto brush = rx::gdi::CreateSolidBrush(0);
    LINEATTRS la{};
    la.elWidth.l = 1;
    // One rectangle: the window is the clip made inclusive.
    auto clip = rx::gdi::CreateClip(rx::gdi::Region(RECTL{50, 60, 450, 160}));
    ASSERT_EQ(clip->iDComplexity, DC_RECT);
    EXPECT_TRUE(pcl_StrokePath(&dev.so, path.get(), clip.get(), nullptr, brush.get(), nullptr, &la, 0x0D0D));
    // The right and bottom edges of a RECTL are exclusive and each gain a dot: right is 450 + 1 =
    // 451 and bottom is 6600 - 160 - 1 = 6439, while left stays 50 and top is 6600 - 60 = 6540.
    EXPECT_EQ(Joined(Tokenize(Take()), {"IW", "PE"}), "IW50,6439,451,6540;PE[=<100,6500];PE[400,0];");
    // Two rectangles: the path is drawn once per rectangle.
    auto complex = rx::gdi::CreateClip(
        rx::gdi::Region::FromRects({RECTL{0, 50, 200, 150}, RECTL{300, 50, 600, 150}}));
    ASSERT_EQ(complex->iDComplexity, DC_COMPLEX);
    EXPECT_TRUE(pcl_StrokePath(&dev.so, path.get(), complex.get(), nullptr, brush.get(), nullptr, &la, 0x0D0D));
    std::string s = Joined(Tokenize(Take()), {"IW", "PE", "PU"});
    // The bare IW at the start drops the window left by the stroke before; on a fresh page it is
    // absent, as StrokeAndFillRepeatsPerClipRectangle shows. The pen is lifted once, after the
    // last rectangle.
    EXPECT_EQ(s, "IW;IW0,6449,201,6550;PE[=<100,6500];PE[400,0];IW300,6449,601,6550;PE[=<100,6500];PE[400,0];PU;");
    // A complex clip of a fill goes to the engine; the window is left alone.
    // No clip: the whole page again.
    EXPECT_TRUE(pcl_StrokePath(&dev.so, path.get(), nullptr, nullptr, brush.get(), nullptr, &la, 0x0D0D));
    EXPECT_EQ(Joined(Tokenize(Take()), {"IW"}), "IW;");
}

TEST_F(Pcl5VecPaths, NupMapsIntoTheCell)
{
    // Uses a Device of its own, because the sheet settings have to be in rdm before StartPage sets
    // up the state; the one in the fixture has already started its page.
    Device d;
    RENDERDEVMODE_PCL5& r = d.pdev->rdm;
    r.rcR3 = RECTL{0, 0, 4800, 6400};
    r.rcR1 = RECTL{254, 254, 20574, 27686};
    r.sPagesPerSheet = 4;
    r.sNupOrder = 3;
    d.StartPage(2);   // logical page 1: top right cell
    // Called before the cell is read, as the expected window and points below are all built from
    // arclPlace.
    GetScaling(d.pdev.get());
    const RECTL cell = d.pdev->nup.arclPlace[1];
    EXPECT_EQ(cell.left, 2428);
    auto path = MakePath({{'M', {{0, 0}}}, {'L', {{1000, 0}}}});
    auto brush = rx::gdi::CreateSolidBrush(0);
    LINEATTRS la{};
    la.elWidth.l = 10;
    EXPECT_TRUE(pcl_StrokePath(&d.so, path.get(), nullptr, nullptr, brush.get(), nullptr, &la, 0x0D0D));
    std::string out = Take();
    auto v = Tokenize(out);
    // Unlike a clip rectangle, the cell goes into IW with its edges unchanged, without the extra
    // dot at right and bottom.
    std::string iw = "IW" + std::to_string(cell.left) + "," + std::to_string(6600 - cell.bottom) + "," +
                     std::to_string(cell.right) + "," + std::to_string(6600 - cell.top) + ";";
    // Only the beginning is compared, so windows sent later do not matter.
    EXPECT_EQ(Joined(v, {"IW"}).substr(0, iw.size()), iw);
    // The pen width is scaled (10 dots at 47.05 % = 4 dots), the points are mapped.
    EXPECT_NE(Joined(v, {"PW"}).find("PW.1693,1;"), std::string::npos) << Joined(v, {"PW"});
    auto track = PenTrack(out);
    ASSERT_EQ(track.size(), 2u);
    EXPECT_EQ(track[0].x, cell.left);
    EXPECT_EQ(track[0].y, cell.top);
    // 1000 dots at 47.05 % are 470.5, cut to 470.
    EXPECT_EQ(track[1].x, cell.left + 470);
}

TEST_F(Pcl5VecPaths, NopMixAndInvalidDevice)
{
    auto path = MakePath({{'M', {{0, 0}}}, {'L', {{10, 0}}}});
    // A zeroed surface has no PDEV behind it. The no-op mix 0x0B0B still succeeds, even with null
    // brush and line attributes, while a mix that draws has to fail, as it does for a null
    // surface.
    SURFOBJ bad{};
    EXPECT_TRUE(pcl_StrokePath(&bad, path.get(), nullptr, nullptr, nullptr, nullptr, nullptr, 0x0B0B));
    EXPECT_TRUE(pcl_FillPath(&bad, path.get(), nullptr, nullptr, nullptr, 0x0B0B, 0));
    EXPECT_FALSE(pcl_FillPath(&bad, path.get(), nullptr, nullptr, nullptr, 0x0D0D, 0));
    EXPECT_FALSE(pcl_StrokePath(nullptr, path.get(), nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D));
    // 0xAAAA leaves the destination as it is, so the blit has to return before it follows any of
    // the null pointers.
    EXPECT_TRUE(pcl_BitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           0xAAAA));
    // One look at the buffer covers all the calls above, the failing ones included.
    EXPECT_EQ(Take(), "");
    // Before the state is set up for the page, paths draw nothing.
    Device d;
    // The PDEV passes validation here, but StartPage was not called for it, so the stroke reports
    // success and writes nothing.
    EXPECT_TRUE(pcl_StrokePath(&d.so, path.get(), nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D));
    EXPECT_EQ(Take(), "");
}

TEST_F(Pcl5VecPaths, WhiteFillOnABlankPageIsDropped)
{
    auto white = rx::gdi::CreateSolidBrush(0xFFFFFF);
    RECTL rc{0, 0, 100, 100};
    // StartPage only adds bits to flState, so the flag is cleared by hand to make the page count
    // as blank.
    dev.pdev->flState &= ~PDEVF_PAGEMARKED;
    // White is painted in two ways, by copying a white brush (0xF0F0) and by the ROP that needs no
    // brush (0xFFFF). Neither may mark the page.
    EXPECT_TRUE(pcl_BitBlt(&dev.so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, white.get(), nullptr,
                           0xF0F0));
    EXPECT_TRUE(pcl_BitBlt(&dev.so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr,
                           0xFFFF));
    EXPECT_FALSE(dev.pdev->flState & PDEVF_PAGEMARKED);
    auto black = rx::gdi::CreateSolidBrush(0);
    // The same ROP with a black brush does mark the page, so it is the colour that made the
    // difference above.
    EXPECT_TRUE(pcl_BitBlt(&dev.so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, black.get(), nullptr,
                           0xF0F0));
    EXPECT_TRUE(dev.pdev->flState & PDEVF_PAGEMARKED);
    EXPECT_EQ(pcl_GetGlyphMode(dev.pdev.get(), nullptr), static_cast<ULONG>(FO_GLYPHBITS));
}

TEST_F(Pcl5VecPaths, RopTable)
{
    // The raw bytes are compared, because Joined would drop the escape sequences. ROPs that use no
    // source (0x00, 0x55, 0xF0, 0xFF) go out as MC after ESC%1B, those with a source as ESC*l#O.
    // The number is a byte of the ROP in decimal: 0xCC is 204, 0x66 is 102. For 0xF0AA it is the
    // high byte, 0xF0 = 240. For 0x1234 nothing is written.
    const struct {
        ULONG rop;
        const char* out;
    } t[] = {
        {0x0000, "\x1b%1BMC1,0"},
        {0xCCCC, "\x1b*l204O"},
        {0x3333, "\x1b*l51O"},
        {0x5555, "\x1b%1BMC1,85"},
        {0x6666, "\x1b*l102O\x1b*p0R"},
        {0x8888, "\x1b*l136O\x1b*p0R"},
        {0xF0AA, "\x1b%1BMC1,240"},
        {0xEEEE, "\x1b*v0N\x1b*v0O\x1b*l238O"},
        {0xFFFF, "\x1b%1BMC1,255"},
        {0x1234, ""},
    };
    for (const auto& e : t) {
        // Resets the ROP remembered from the row before, which could otherwise keep a command from
        // being written.
        dev.StartPage();
        set_rop_command(dev.pdev.get(), e.rop);
        EXPECT_EQ(Take(), e.out) << std::hex << e.rop;
    }
    // Cached: the same ROP twice writes it once, ESC*p0R always.
    dev.StartPage();
    set_rop_command(dev.pdev.get(), 0x8888);
    Take();
    set_rop_command(dev.pdev.get(), 0x8888);
    EXPECT_EQ(Take(), "\x1b*p0R");
}

TEST_F(Pcl5VecPaths, RectangleServices)
{
    RECTL rc{100, 200, 300, 250};
    // The last argument picks the drawing: 1 fills with RR, 0 draws the edge with ER, and 5 sends
    // just the pen move. The corner is 100 and 6600 - 200 = 6400, the size 200 and -50.
    draw_rectangle(dev.pdev.get(), nullptr, &rc, 1);
    draw_rectangle(dev.pdev.get(), nullptr, &rc, 0);
    draw_rectangle(dev.pdev.get(), nullptr, &rc, 5);
    EXPECT_EQ(Joined(Tokenize(Take())), "PE[=<100,6400];RR200,-50;PE[=<100,6400];ER200,-50;PE[=<100,6400];");
    // A black pattern copy with a rectangle clip.
    auto black = rx::gdi::CreateSolidBrush(0);
    auto clip = rx::gdi::CreateClip(rx::gdi::Region(RECTL{0, 0, 150, 300}));
    // The clip acts through the window alone: RR keeps the full width of 200 although the clip
    // ends at 150.
    EXPECT_TRUE(pattern_copy(dev.pdev.get(), black.get(), clip.get(), &rc, 0xF0F0));
    EXPECT_EQ(Joined(Tokenize(Take()), kGeometry), "MC1,240;IW0,6299,151,6600;PE[=<100,6400];RR200,-50;");
    // Without a brush only black, invert and white are painted.
    EXPECT_TRUE(pattern_copy(dev.pdev.get(), nullptr, nullptr, &rc, 0xCCCC));
    EXPECT_EQ(Take(), "");
    // The PCL pattern fill of an 8 x 8 pattern.
    const BYTE pat[8] = {0xFF, 0, 0xFF, 0, 0x0F, 0xF0, 0x55, 0xAA};
    EXPECT_TRUE(PCLOutputFillRectCommand2(dev.pdev.get(), &rc, pat));
    std::string s = Take();
    std::string head = "\x1b*l252O\x1b*c256g20W";
    ASSERT_GE(s.size(), head.size() + 20);
    // The sequence is searched for and not expected at the start, since other commands may come
    // before it.
    EXPECT_EQ(s.substr(s.find(head), head.size()), head);
    std::string bytes = s.substr(s.find(head) + head.size(), 20);
    // The 20 bytes announced by 20W are 12 bytes of header and the 8 rows of pat, sent inverted:
    // 0xFF becomes 0x00, 0x0F becomes 0xF0 and 0x55 becomes 0xAA.
    const BYTE want[20] = {20, 0, 1, 0, 0, 8, 0, 8, 2, 0x58, 2, 0x58, 0, 0xFF, 0, 0xFF, 0xF0, 0x0F, 0xAA, 0x55};
    // The cast is needed where char is signed, as 0xF0 would otherwise compare as -16.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(static_cast<BYTE>(bytes[i]), want[i]) << i;
    // The cursor goes to the corner of rc, 100,200, and the area gets its size, 200 by 50 dots,
    // before ESC*c5P fills it.
    EXPECT_NE(s.find("\x1b*v4T\x1b*p100x200Y\x1b*c200a50B\x1b*c5P"), std::string::npos);
    // The HP-GL/2 user-pattern fill returns to PCL mode when it started there.
    EXPECT_EQ(dev.pdev->lGL2Mode, 0);
    // An all-zero clip rectangle must not suppress the fill; RR200,-50 is still expected.
    RECTL clipRect{0, 0, 0, 0};
    EXPECT_TRUE(_PCLOutputFillRectCommand(dev.pdev.get(), &rc, 0x0D0D, pat, &clipRect));
    s = Take();
    EXPECT_NE(Joined(Tokenize(s), {"RR"}).find("RR200,-50;"), std::string::npos);
    EXPECT_EQ(dev.pdev->lGL2Mode, 0);
    // The no-op mix succeeds and writes nothing, not even a change of mode.
    EXPECT_TRUE(_PCLOutputFillRectCommand(dev.pdev.get(), &rc, 0x0B0B, pat, nullptr));
    EXPECT_EQ(Take(), "");
}

TEST_F(Pcl5VecPaths, StretchStrips)
{
    // The destination is ten times the source in both directions, so a clipped edge maps back by
    // dividing by 10.
    RECTL dst{0, 0, 4000, 100}, clipped = dst, src{0, 0, 400, 10}, out;
    sub_ModifyStretchRect(&dst, &clipped, &src, &out);
    EXPECT_EQ(out.right, 400);
    clipped = RECTL{1000, 10, 2001, 55};
    sub_ModifyStretchRect(&dst, &clipped, &src, &out);
    // Left and top divide evenly: 1000 / 10 = 100 and 10 / 10 = 1. Right and bottom round up, so a
    // source pixel that is only partly used is still included: 2001 / 10 = 200.1 gives 201 and 55
    // / 10 = 5.5 gives 6.
    EXPECT_EQ(out.left, 100);
    EXPECT_EQ(out.top, 1);
    EXPECT_EQ(out.right, 201);
    EXPECT_EQ(out.bottom, 6);
}


TEST_F(Pcl5VecPaths, ShapeRuleKeepsSmallStepsWhenScaledDown)
{
    // 4-up: logical page 0 in the top-left cell, scale 0.4705.
    for (MIX mix : {MIX{0x0D0D}, MIX{0x0707}}) {
        Device d;
        RENDERDEVMODE_PCL5& r = d.pdev->rdm;
        r.rcR3 = RECTL{0, 0, 4800, 6400};
        r.rcR1 = RECTL{254, 254, 20574, 27686};
        r.sPagesPerSheet = 4;
        r.sNupOrder = 3;
        d.StartPage(1);
        // At this scale the step of 10 dots is 4.7, cut to 4, and the step of one dot is 0.47,
        // which would vanish. The page origin 0,0 lands on 28,6525 in this cell.
        auto path = MakePath({{'M', {{0, 0}}}, {'L', {{10, 0}, {10, 1}}}, {'C', {}}});
        auto brush = rx::gdi::CreateSolidBrush(0);
        EXPECT_TRUE(pcl_FillPath(&d.so, path.get(), nullptr, brush.get(), nullptr, mix, FP_ALTERNATEMODE));
        std::string polygon = Joined(Tokenize(Take()), {"PE"});
        // Copy mixes keep the one-dot step of the last edge; others map every point.
        std::string want = mix == 0x0D0D ? "PE[=<28,6525];PE[4,0 0,-1];" : "PE[=<28,6525];PE[4,0 0,0];";
        EXPECT_EQ(polygon.substr(0, want.size()), want)
            << std::hex << mix;
    }
}

// The engine hands paths far beyond the page (and beyond 16 bits): every
// relative step must bring the pen where the path goes.
TEST_F(Pcl5VecPaths, PenFollowsCoordinatesBeyondSixteenBits)
{
    // The steps leave the 16-bit range as well as the points: 1000 to 40000 is a step of 39000,
    // above 32767, and 70000 to -40000 is one of -110000.
    const std::vector<std::vector<POINTL>> paths = {
        {{1000, 3000}, {40000, 3000}, {1000, 3200}},
        {{100, 100}, {70000, 100}, {70000, 50000}, {-40000, -40000}, {200, 300}},
    };
    for (const auto& pts : paths) {
        SCOPED_TRACE(pts.size());
        dev.StartPage();
        auto path = MakePath({{'M', {pts[0]}}, {'L', std::vector<POINTL>(pts.begin() + 1, pts.end())}});
        auto brush = rx::gdi::CreateSolidBrush(0);
        LINEATTRS la{};
        la.elWidth.l = 1;
        ASSERT_TRUE(pcl_StrokePath(&dev.so, path.get(), nullptr, nullptr, brush.get(), nullptr, &la, 0x0D0D));
        auto track = PenTrack(Take());
        // Equal counts also show that a long step is sent as one pair and not split into several.
        ASSERT_EQ(track.size(), pts.size());
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(track[i].x, pts[i].x) << i;
            EXPECT_EQ(track[i].y, pts[i].y) << i;
        }
    }
}

// A fill followed by its edge covers its own boundary (grid-intersection
// placement around the pair, the page's grid-centred placement after it), so
// no seam opens between fill and edge; a fill that mixes with the page keeps
// the grid-centred placement and has no edge.
TEST_F(Pcl5VecPaths, FillAndItsEdgeCoverTheBoundary)
{
    struct Case {
        const char* name;
        char op;
        MIX mix;
        const char* expected;
    };
    const Case cases[] = {
        {"fill", 'F', 0x0D0D, "PP0;FP;EP;PP1;"},
        {"stroke and fill", 'B', 0x0D0D, "PP0;FP;EP;PP1;"},
        {"xor fill", 'F', 0x0707, "FP;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev.StartPage();
        auto path = MakePath({{'M', {{100, 100}}}, {'L', {{300, 100}, {300, 250}, {100, 250}}}, {'C', {}}});
        auto brush = rx::gdi::CreateSolidBrush(0);
        LINEATTRS la{};
        la.elWidth.l = 1;
        BOOL ok = c.op == 'F' ? pcl_FillPath(&dev.so, path.get(), nullptr, brush.get(), nullptr, c.mix, FP_ALTERNATEMODE)
                              : pcl_StrokeAndFillPath(&dev.so, path.get(), nullptr, nullptr, brush.get(), &la,
                                                      brush.get(), nullptr, c.mix, FP_ALTERNATEMODE);
        EXPECT_TRUE(ok);
        // This list takes in PP, which kGeometry leaves out, and skips the polygon itself, so only
        // the order around the fill is compared.
        EXPECT_EQ(Joined(Tokenize(Take()), {"PP", "FP", "EP"}), c.expected);
    }
}

TEST_F(Pcl5VecPaths, StrokeAndFillRepeatsPerClipRectangle)
{
    auto path = MakePath({{'M', {{100, 100}}}, {'L', {{200, 100}, {200, 200}}}, {'C', {}}});
    auto brush = rx::gdi::CreateSolidBrush(0);
    auto complex = rx::gdi::CreateClip(
        rx::gdi::Region::FromRects({RECTL{0, 50, 150, 250}, RECTL{170, 50, 300, 250}}));
    ASSERT_EQ(complex->iDComplexity, DC_COMPLEX);
    LINEATTRS la{};
    la.elWidth.l = 1;
    EXPECT_TRUE(pcl_StrokeAndFillPath(&dev.so, path.get(), complex.get(), nullptr, brush.get(), &la, brush.get(),
                                      nullptr, 0x0D0D, FP_WINDINGMODE));
    // The polygon is defined once and stays in the buffer, so only FP and EP are repeated for each
    // window; a plain stroke has to send its points again each time. The windows follow the
    // inclusive rule: 150 + 1 = 151 and 6600 - 250 - 1 = 6349.
    EXPECT_EQ(Joined(Tokenize(Take()), {"IW", "PM", "FP", "EP"}),
              "PM;PM2;IW0,6349,151,6550;FP1;EP;IW170,6349,301,6550;FP1;EP;");
}

TEST_F(Pcl5VecPaths, RasterOutputDropsOverlayPages)
{
    Device d;
    d.pdev->rdm.sGraphicsMode = OUTPUT_RASTER;
    d.pdev->rdm.bOverlayMode = OVERLAY_CREATE;
    d.StartPage(2);
    RECTL rc{0, 0, 10, 10};
    POINTL org{0, 0};
    // Each of the three blit entry points has to report success and write nothing, yet the page
    // ends up marked.
    EXPECT_TRUE(pcl_CopyBits(&d.so, &d.so, nullptr, nullptr, &rc, &org));
    EXPECT_TRUE(pcl_BitBlt(&d.so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(pcl_StretchBlt(&d.so, &d.so, nullptr, nullptr, nullptr, nullptr, nullptr, &rc, &rc, nullptr, 4));
    EXPECT_EQ(Take(), "");
    EXPECT_TRUE(d.pdev->flState & PDEVF_PAGEMARKED);
}


TEST_F(Pcl5VecPaths, HalftoneModeThreeSendsStrips)
{
    // A destination 4000 dots wide goes out in strips of 2,097,152 / 4000 = 524 rows.
    dev.pdev->rdm.sHalftoneMode = 3;
    dev.pdev->rashost.pfnCopyBits = pcl_CopyBits;
    // The 40 by 11 bitmap is stretched a hundredfold to 4000 by 1100 dots, and 1100 = 524 + 524 +
    // 52 gives the three strips looked for below.
    SIZEL size{40, 11};
    HBITMAP hbm = EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(hbm, nullptr);
    SURFOBJ* src = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    ASSERT_NE(src, nullptr);
    std::memset(src->pvBits, 0x80, src->cjBits);
    RECTL dst{100, 200, 4100, 1300}, srcRect{0, 0, 40, 11};
    EXPECT_TRUE(pcl_StretchBlt(&dev.so, src, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &srcRect, nullptr,
                               COLORONCOLOR));
    std::string out = Take();
    // Two strips of 524 rows (the second repeats the height), then the 52 rows left.
    size_t p1 = out.find("\x1b*r4000s524t1A"), p2 = out.find("\x1b*r4000s1A"), p3 = out.find("\x1b*r4000s52t1A");
    EXPECT_NE(p1, std::string::npos);
    EXPECT_NE(p2, std::string::npos);
    EXPECT_NE(p3, std::string::npos);
    // Order matters as well as presence: the short form without a height relies on the one sent
    // just before it.
    EXPECT_TRUE(p1 < p2 && p2 < p3);
    // No further strip may start after the remainder.
    EXPECT_EQ(out.find("\x1b*r4000s", p3 + 1), std::string::npos);
    // The lock taken through src has to be released before the bitmap is deleted.
    EngUnlockSurface(src);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}

}  // namespace
