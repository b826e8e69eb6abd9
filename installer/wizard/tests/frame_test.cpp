// The frame of the main dialog and what hangs off it: the language change,
// the About box, right-to-left layout and the picture of the wizard.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "pagemang.h"
#include "pagetable.h"
#include "staticbmp.h"
#include "rx/uirender.h"
#include "rx/userres.h"
#include "wizard_fixture.h"
#include "need.h"

namespace {

using rx::ui::Request;
using rx::ui::RequestKind;

// Each test drives the real main dialog from inside: it sets up a profile, language or command
// line, then queues an action that the responder runs once the dialog asks for an answer. The
// action reads controls, sends messages or renders the window, and finishes with EndDialog, so
// that RunApp returns to the test. Values that outlive the dialog are copied into locals and
// compared afterwards. The language and page font live in the shared TheSetupMang(), so the
// looping tests set their profile and language again in each round.
class FrameTest : public WizardTest {
protected:
    // Queues act as the answer to the next Dialog request and then runs the program with r
    // installed for just that time. act gets the dialog's window while the dialog is open and has
    // to end it itself. It is captured by value, while r is the caller's object and must outlive
    // the call.
    int Run(std::function<void(HWND)> act, rx::ui::ScriptedResponder& r) {
        r.Then(RequestKind::Dialog, [act](const Request& q) {
            act(q.window);
            return Answered();
        });
        rx::ui::ScopedResponder scope(r.AsResponder());
        return RunApp();
    }
};

// The combo box index whose item data is value, or -1.
int ComboIndexOf(HWND combo, LPARAM value) {
    // A failed count is CB_ERR, that is -1, so the loop is skipped and the caller gets the same -1
    // as for a value that is not in the list.
    int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (SendMessageW(combo, CB_GETITEMDATA, i, 0) == value) return i;
    return -1;
}

// Changes the language once, on the first page, and then moves on to the next page without
// touching the list again, so the second page can only be right if the one change reached it too.
TEST_F(FrameTest, LanguageChangeRetextsEveryPageAndBar) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    Run(
        [&](HWND main) {
            // The texts before the change, so that the later comparisons show a real switch and
            // not a dialog that started in Japanese.
            EXPECT_EQ(WindowText(GetDlgItem(main, 1000)), MediaText(3));
            HWND combo = Visible(main, 1005);
            ASSERT_NE(combo, nullptr);
            // The items carry language ids as their data, so the entry is found by 0x0411 and the
            // test does not depend on the order or the wording of the list.
            int ja = ComboIndexOf(combo, 0x0411);
            ASSERT_GE(ja, 0);
            EXPECT_TRUE(rx::ui::SelectComboItem(combo, ja));
            // The id in the shared setup object must follow the selection as well as the visible
            // texts.
            EXPECT_EQ(TheSetupMang().GetCurLangId(), 0x0411);
            EXPECT_EQ(WindowText(main), MediaText(2, u"0411"));
            EXPECT_EQ(WindowText(Visible(main, 1006)), MediaText(5, u"0411"));
            // The hidden readme bar has its new texts too.
            rx::ui::Click(Visible(main, 1006));
            EXPECT_EQ(WindowText(Visible(main, 1143)), MediaText(10, u"0411"));
            // The click has also moved the wizard on: the window title goes from text 2 to text 8
            // and the header from text 3 to text 9, both in the new language.
            EXPECT_EQ(WindowText(main), MediaText(8, u"0411"));
            EXPECT_EQ(WindowText(GetDlgItem(main, 1000)), MediaText(9, u"0411"));
            EndDialog(main, IDCANCEL);
        },
        r);
}

TEST_F(FrameTest, FixedLanguageDisablesTheList) {
    Profile("Profile=xp");
    // The digits after /LANG: are hexadecimal, so 0411 is the same id as 0x0411 in the list.
    RxSetCommandLineW(u"D:\\Setup.exe /Fix /LANG:0411");
    rx::ui::ScriptedResponder r;
    // The expectations sit inside the action, and if no dialog ever asked for an answer they would
    // be skipped without a failure. The flag turns that case into one.
    bool ran = false;
    Run(
        [&](HWND main) {
            ran = true;
            HWND combo = Visible(main, 1005);
            ASSERT_NE(combo, nullptr);
            EXPECT_FALSE(IsWindowEnabled(combo));
            EXPECT_EQ(WindowText(main), MediaText(2, u"0411"));
            EndDialog(main, IDCANCEL);
        },
        r);
    EXPECT_TRUE(ran);
}

// Two dialogs are open at once here, so two answers are nested: the outer one serves the main
// dialog and queues the inner one for the About box. The test calls Then itself instead of using
// Run because the outer answer needs r.
TEST_F(FrameTest, AboutBoxFromTheSystemMenu) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    std::string line;
    INT_PTR aboutResult = 0;
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        // The main dialog asks first; the About box is opened from it.
        HWND main = q.window;
        // This has to be queued before the menu item is chosen below, because that call opens the
        // About box and the box asks for its answer before the call returns.
        r.Then(RequestKind::Dialog, [&](const Request& about) {
            EXPECT_EQ(WindowText(about.window), MediaText(250));
            line = WindowText(GetDlgItem(about.window, 1181));
            EXPECT_EQ(WindowText(GetDlgItem(about.window, 1133)), MediaText(254));
            // Escape closes the About box, which lets the call that opened it return to the outer
            // answer.
            rx::ui::PressKey(GetDlgItem(about.window, 1133), VK_ESCAPE);
            return Answered();
        });
        // FALSE asks for the window's own copy of the system menu, with the items the program
        // added; TRUE would reset the menu to the default one.
        HMENU sys = GetSystemMenu(main, FALSE);
        WCHAR item[64] = {};
        // MF_BYCOMMAND makes 16 a command id and not a position. Windows keeps the low four bits
        // of a system command for itself, and 16 (0x10) leaves them clear.
        GetMenuStringW(sys, 16, item, 64, MF_BYCOMMAND);
        EXPECT_EQ(rx::ToUtf8(item), "&Version Information");
        aboutResult = rx::ui::ChooseSystemMenuItem(main, 16);
        EndDialog(main, IDCANCEL);
        return Answered();
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    RunApp();
    // The program's version resource (the build's driver version) and the Date.
    EXPECT_EQ(line, MediaText(251) + " " + std::string(RX_SETUP_VERSION_TEXT) + " - 2007/01/15");
    EXPECT_TRUE(aboutResult);
}

// A person at the terminal reaches the About box as through the window's
// icon: "sysmenu" lists the system menu, "sysmenu 16" opens its Version
// Information item.
TEST_F(FrameTest, AboutBoxThroughTheTerminal) {
    Profile("Profile=xp");
    // The script is consumed in order: the first two lines are for the main dialog, "click 1133"
    // presses the button of the About box that is open by then, and "cancel" leaves the main
    // dialog.
    std::istringstream in("sysmenu\nsysmenu 16\nclick 1133\ncancel\n\n");
    std::ostringstream out;
    {
        // The responder holds on to both streams, so they are declared outside this block, and the
        // output is read only after the run has ended.
        rx::ui::ScopedResponder scope(rx::ui::MakeTerminalResponder(in, out));
        RunApp();
    }
    const std::string text = out.str();
    EXPECT_NE(text.find("[system menu]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  16: Version Information\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[" + MediaText(250) + "]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + MediaText(251) + " " + std::string(RX_SETUP_VERSION_TEXT) + " - 2007/01/15\""),
              std::string::npos)
        << text;
    // The script counts as followed only if no line of it was reported as having had no effect, so
    // the whole transcript is printed when this fails.
    EXPECT_EQ(text.find("did nothing"), std::string::npos) << text;
}

// Declared ahead because the icon test needs it before its definition. The definition stands in a
// later unnamed namespace, which within one source file is the same namespace as this one.
COLORREF ClientPixel(HWND main, const rx::ui::RenderedImage& img, int x, int y);

TEST_F(FrameTest, ProgramIconAndItsDragIcon) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    Run(
        [&](HWND main) {
            ran = true;
            HICON big = reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_BIG, 0));
            HICON small = reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_SMALL, 0));
            EXPECT_NE(big, nullptr);  // icon 128 of the program's resources
            // Both sizes are served by one handle, so the small icon is not a separately loaded
            // picture.
            EXPECT_EQ(small, big);
            EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(main, WM_QUERYDRAGICON, 0, 0)), big);
            // Minimised, the dialog paints the icon centred on its client area.
            ShowWindow(main, SW_MINIMIZE);
            EXPECT_TRUE(IsIconic(main));
            rx::ui::RenderedImage img;
            ASSERT_TRUE(rx::ui::RenderWindow(main, img));
            RECT client{};
            GetClientRect(main, &client);
            const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
            // Centring rounds up when the space left over is odd: a client area 37 wide with a 32
            // wide icon gives (37 - 32 + 1) / 2 = 3.
            const int left = (client.right - cx + 1) / 2, top = (client.bottom - cy + 1) / 2;
            // The point (10, 18) inside the icon is the one also tested on the memory bitmap
            // below, so both ways of drawing must give the same grey.
            EXPECT_EQ(ClientPixel(main, img, left + 10, top + 18), RGB(0xA0, 0xA8, 0xB0));
            ShowWindow(main, SW_RESTORE);
            EXPECT_FALSE(IsIconic(main));
            // Drawn on white: the printer's grey body in the middle, white at a corner.
            HDC dc = CreateCompatibleDC(nullptr);
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bi.bmiHeader.biWidth = 32;
            // A negative height makes the bitmap top-down, with row 0 as the top row.
            bi.bmiHeader.biHeight = -32;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            void* bits = nullptr;
            HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
            ASSERT_TRUE(bmp && bits);
            HGDIOBJ old = SelectObject(dc, bmp);
            RECT all{0, 0, 32, 32};
            // A new DIB section starts out black. With white laid down first, a white corner after
            // drawing shows that the icon is transparent there.
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            EXPECT_TRUE(DrawIcon(dc, 0, 0, big));
            EXPECT_EQ(GetPixel(dc, 10, 18), RGB(0xA0, 0xA8, 0xB0));
            EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
            // The bitmap must be out of the device context before it is deleted, since GDI does
            // not delete an object that is still selected.
            SelectObject(dc, old);
            DeleteObject(bmp);
            DeleteDC(dc);
            EndDialog(main, IDCANCEL);
        },
        r);
    EXPECT_TRUE(ran);
}

TEST_F(FrameTest, ArabicInterfaceMirrorsTheMainDialog) {
    Profile("Profile=xp");
    Lang(u"D:\\Lang", "0401", "Arabic");
    RxSetCommandLineW(u"D:\\Setup.exe /LANG:0401");
    rx::ui::ScriptedResponder r;
    bool ran = false;
    Run(
        [&](HWND main) {
            ran = true;
            // The extended style is a set of flags, so the one bit is masked out and the others do
            // not matter.
            EXPECT_TRUE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
            EndDialog(main, IDCANCEL);
        },
        r);
    EXPECT_TRUE(ran);
}

// Pins the layout in pixels. Other tests in this file take their sample points from these numbers,
// such as the width of 594 and the logo starting at y = 56, so a change of layout has to be
// carried over to them.
TEST_F(FrameTest, FramePicture) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    Run(
        [&](HWND main) {
            RECT client{};
            GetClientRect(main, &client);
            EXPECT_EQ(client.right, 594);
            EXPECT_EQ(client.bottom, 414);
            // Page area, separator, bar area (ending at the client's bottom edge)
            // and logo where the frame puts them.
            struct Place {
                int id;
                // Left, top, right and bottom in client pixels, with right and bottom exclusive.
                // The logo is thus 195 - 0 = 195 wide and 349 - 56 = 293 high, the size of the
                // logo pictures made further down. Its area and the page area overlap between x =
                // 42 and x = 195.
                RECT r;
            } places[] = {{1001, {42, 56, 560, 363}}, {1100, {14, 363, 574, 365}}, {1002, {0, 365, 594, 414}},
                          {1003, {0, 56, 195, 349}}};
            for (const auto& p : places) {
                RECT w{};
                GetWindowRect(GetDlgItem(main, p.id), &w);
                // GetWindowRect gives screen coordinates. Passing 2 points converts both corners
                // of the rectangle in one call.
                MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&w), 2);
                EXPECT_EQ(w.left, p.r.left) << p.id;
                EXPECT_EQ(w.top, p.r.top) << p.id;
                EXPECT_EQ(w.right, p.r.right) << p.id;
                EXPECT_EQ(w.bottom, p.r.bottom) << p.id;
            }
            rx::ui::RenderedImage img;
            ASSERT_TRUE(rx::ui::RenderWindow(main, img));
            // The picture covers the whole window, so a frame around the client area may make it
            // larger than 594 by 414.
            EXPECT_GE(img.width, 594);
            EXPECT_GE(img.height, 414);
            // Saving the picture is only for looking at it; without the variable nothing is
            // written and the test checks the same things.
            if (const char* dir = std::getenv("RX_UI_PNG_DIR"))
                rx::ui::WritePng(img, std::string(dir) + "/wizard-licence.png");
            EndDialog(main, IDCANCEL);
        },
        r);
}

}  // namespace

namespace {

TEST_F(FrameTest, PageFontFollowsTheSystemAndTheLanguage) {
    Lang(u"D:\\Lang", "0419", "Russian");
    struct Case {
        const char* profile;
        const char16_t* line;
        const char* face;
        // In whole points: a height of 11 pixels at 96 dpi is 11 * 72 / 96 = 8.25, which counts as
        // 8.
        int points;
    } cases[] = {
        {"Profile=xp", u"D:\\Setup.exe", "Tahoma", 8},  // the message font, -11 at 96 dpi
        {"Profile=xp\nMessageFont=Verdana", u"D:\\Setup.exe", "Verdana", 8},
        {"Profile=vista", u"D:\\Setup.exe", "MS UI Gothic", 9},
        {"Profile=win7", u"D:\\Setup.exe /LANG:0419", "Arial", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        Profile(c.profile);
        RxSetCommandLineW(c.line);
        // The setup object is shared between the runs, so a language id held from an earlier run
        // is cleared before this case's command line applies.
        TheSetupMang().SetCmdLineLangId(0);
        rx::ui::ScriptedResponder r;
        std::string face;
        int points = 0;
        Run(
            [&](HWND main) {
                face = rx::ToUtf8(TheSetupMang().pageFont.lfFaceName);
                // In pageFont the height field holds points, not the negative pixel height usual
                // in a LOGFONT, so it is compared without conversion.
                points = TheSetupMang().pageFont.lfHeight;
                EndDialog(main, IDCANCEL);
            },
            r);
        // face starts out empty, so this also fails if the action never ran.
        EXPECT_EQ(face, c.face);
        EXPECT_EQ(points, c.points);
    }
}

}  // namespace

namespace {

// The colour at a point of the main dialog's client area in its picture.
COLORREF ClientPixel(HWND main, const rx::ui::RenderedImage& img, int x, int y) {
    RECT w{};
    GetWindowRect(main, &w);
    // The picture's x from the client area's left edge (a mirrored
    // window's client x 0 is at its right edge).
    RECT client{};
    GetClientRect(main, &client);
    // In a mirrored window client x = client.right is the left edge on the screen. With that as
    // origin, the x a caller passes counts from the visual left in both layouts.
    POINT origin{GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_LAYOUTRTL ? client.right : 0, 0};
    ClientToScreen(main, &origin);
    return img.At(origin.x - w.left + x, origin.y - w.top + y);
}

// Runs the wizard once per source of the header and logo pictures and compares sampled pixels with
// the expected colour, or with the same pixel of the picture the program should have picked. The
// four generated files have different colours, so a pixel tells which file was used.
TEST_F(FrameTest, HeaderPicturesFromTheOemFolder) {
    if (std::system("/usr/bin/convert -version >/dev/null 2>&1") != 0) RX_CANNOT_RUN() << "ImageMagick is not installed";
    const std::string oem = Linux(u"D:\\OEM");
    std::filesystem::create_directories(oem);
    auto make = [&](const char* geometry, const char* file) {
        // The argument geometry carries more than the size: it follows "-size" directly, so the
        // colour and the type options travel in the same string.
        std::string cmd = std::string("/usr/bin/convert -size ") + geometry + " -compress none BMP3:" + oem + "/" + file;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    };
    make("594x56 xc:#FF0000 -type truecolor", "HEAD.bmp");
    make("195x293 xc:#00FF00 -type truecolor", "LOGO.bmp");
    make("594x56 xc:#0000FF -type palette", "HEAD256.bmp");
    make("195x293 xc:#FFFF00 -type palette", "LOGO256.bmp");
    // RGB leaves the top byte zero, so own (0xFF000000) cannot equal a real colour and can serve
    // as a marker in the table.
    const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255),
                   yellow = RGB(255, 255, 0), magenta = RGB(255, 0, 255),
                   own = 0xFF000000;  // own: the program's picture of that id
    // own: the media's pictures (HEAD.bmp ... in the media root, which an
    // empty OEMDir names), or the program's resources without an OEM folder.
    struct Case {
        const char* name;
        std::string profile;
        // Null and "" are different cases: with null the key is missing from Setup.ini, while ""
        // leaves it there with an empty value.
        const char* oemDir;  // null: no OEMDir key
        bool brokenHead;
        // This case and the broken one overwrite HEAD.bmp in the OEM folder, and the loop does not
        // write the red picture again. They therefore have to stay behind the case that expects
        // red.
        bool runLengthHead;  // HEAD.bmp written run-length encoded (RLE8), magenta
        COLORREF head, logo;
        int headId, logoId;  // the program's pictures, where they apply
        const char16_t *headFile, *logoFile;  // the media's, where they apply
    } cases[] = {
        {"true colour", "Profile=xp", "OEM", false, false, red, green, 0, 0, nullptr, nullptr},
        {"8-bit screen", "Profile=xp\nScreenBitsPerPixel=8", "OEM", false, false, blue, yellow, 0, 0, nullptr, nullptr},
        {"the media's pictures", "Profile=xp", "", false, false, own, own, 0, 0, u"D:\\HEAD.bmp", u"D:\\LOGO.bmp"},
        {"the media's pictures, 8-bit screen", "Profile=xp\nScreenBitsPerPixel=8", "", false, false, own, own, 0, 0,
         u"D:\\HEAD256.bmp", u"D:\\LOGO256.bmp"},
        {"no OEM folder: the program's pictures", "Profile=xp", nullptr, false, false, own, own, 154, 156, nullptr,
         nullptr},
        {"no OEM folder, 8-bit screen", "Profile=xp\nScreenBitsPerPixel=8", nullptr, false, false, own, own, 155, 152,
         nullptr, nullptr},
        {"run-length header picture", "Profile=xp", "OEM", false, true, magenta, green, 0, 0, nullptr, nullptr},
        {"broken header picture", "Profile=xp", "OEM", true, false, white, green, 0, 0, nullptr, nullptr},
    };
    // Kept so that each case starts from the same Setup.ini, including the one after a case that
    // removed the OEMDir line.
    const std::string setupIni = rxtest::ReadFile(Linux(u"D:\\Setup.ini"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Profile(c.profile);
        rxtest::WriteFile(Linux(u"D:\\Setup.ini"), setupIni);
        SetupIni({{"OEMDir", c.oemDir ? c.oemDir : ""}, {"ColorofStepTitle", "0,0,0"}});
        if (!c.oemDir) {
            std::string text = rxtest::ReadFile(Linux(u"D:\\Setup.ini"));
            const size_t at = text.find("\nOEMDir=");
            ASSERT_NE(at, std::string::npos);
            // Removes the whole line with its own line break and keeps the one before it. For
            // "\nOEMDir=\n" at is 0 and the next break is at 8, so 8 characters go from position
            // 1: the 7 of the key and the break.
            text.erase(at + 1, text.find('\n', at + 1) - at);
            rxtest::WriteFile(Linux(u"D:\\Setup.ini"), text);
        }
        if (c.brokenHead) rxtest::WriteFile(oem + "/HEAD.bmp", "BM not a picture");
        if (c.runLengthHead)
            ASSERT_EQ(std::system(("/usr/bin/convert -size 594x56 xc:#FF00FF -type palette -compress RLE BMP3:" + oem +
                                   "/HEAD.bmp")
                                      .c_str()),
                      0);
        // The colour a pixel of the header or the logo should have.
        CDib headDib, logoDib;
        // An id of 0 or a null file name means that the case has no picture to compare with, and
        // the CDib stays unloaded. The lambdas below read it only when the case says own.
        if (c.headId) ASSERT_GT(headDib.LoadResource(AfxGetResourceHandle(), c.headId), 0u);
        if (c.logoId) ASSERT_GT(logoDib.LoadResource(AfxGetResourceHandle(), c.logoId), 0u);
        if (c.headFile) ASSERT_GT(headDib.ReadFile(c.headFile), 0u);
        if (c.logoFile) ASSERT_GT(logoDib.ReadFile(c.logoFile), 0u);
        if (c.head == own) {  // the pictures have the sizes of the frame
            EXPECT_EQ(headDib.GetWidth(), 594);
            EXPECT_EQ(headDib.GetHeight(), 56);
            EXPECT_EQ(logoDib.GetWidth(), 195);
            EXPECT_EQ(logoDib.GetHeight(), 293);
        }
        // PixelAt gives red in the high byte (0xRRGGBB) and a COLORREF has it in the low one, so
        // 0xFF0000 has to become RGB(255, 0, 0), which is 0x0000FF.
        auto colourOf = [](uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); };
        auto headAt = [&](int x, int y) { return c.head == own ? colourOf(headDib.PixelAt(x, y)) : c.head; };
        // The logo starts below the header at client y = 56, so the point y = 150 is row 94 of the
        // picture. The header starts at 0 and needs no shift.
        auto logoAt = [&](int x, int y) { return c.logo == own ? colourOf(logoDib.PixelAt(x, y - 56)) : c.logo; };
        rx::ui::ScriptedResponder r;
        Run(
            [&](HWND main) {
                RECT h{};
                GetWindowRect(GetDlgItem(main, 1000), &h);
                EXPECT_EQ(h.right - h.left, 594);
                EXPECT_EQ(h.bottom - h.top, 56);
                rx::ui::RenderedImage img;
                ASSERT_TRUE(rx::ui::RenderWindow(main, img));
                // &c - cases is the index of the case and gives each one its own file name. It
                // works because the loop takes c by reference.
                if (const char* dir = std::getenv("RX_UI_PNG_DIR"))
                    rx::ui::WritePng(img, std::string(dir) + "/wizard-header-" + std::to_string(&c - cases) + ".png");
                EXPECT_EQ(ClientPixel(main, img, 20, 10), headAt(20, 10));
                EXPECT_EQ(ClientPixel(main, img, 20, 150), logoAt(20, 150));
                // This point also lies in the rectangle of the page area, which starts at x = 42,
                // and the logo has to be what shows there.
                EXPECT_EQ(ClientPixel(main, img, 160, 300), logoAt(160, 300));
                // Palettes on the true-colour screen: without a picture
                // TRUE, else no colour changes (FALSE).
                EXPECT_EQ(SendMessageW(GetDlgItem(main, 1000), WM_QUERYNEWPALETTE, 0, 0), c.head == white ? TRUE : FALSE);
                // The step title, centred at y = 28, drawn over the picture:
                // its pixels are around the centre, not at the sides.
                auto drawn = [&](int x0, int x1) {
                    int n = 0;
                    // Counts the pixels that differ from the bare background. With pictures of the
                    // program's own the comparison is pixel by pixel, so detail in the picture is
                    // not taken for text.
                    for (int y = 28; y < 50; ++y)
                        for (int x = x0; x < x1; ++x) n += ClientPixel(main, img, x, y) != headAt(x, y);
                    return n;
                };
                // The range 200 to 394 is centred on 297, half of the width 594. The 58 columns
                // tested at either side must match the background exactly.
                EXPECT_GT(drawn(200, 394), 20);
                EXPECT_EQ(drawn(2, 60), 0);
                EXPECT_EQ(drawn(534, 592), 0);
                EndDialog(main, IDCANCEL);
            },
            r);
    }
}

// The header is deliberately uneven, with blue in columns 0 to 99 and red beyond, because a
// picture of one colour would look the same mirrored.
TEST_F(FrameTest, RightToLeftPictureIsMirrored) {
    if (std::system("/usr/bin/convert -version >/dev/null 2>&1") != 0) RX_CANNOT_RUN() << "ImageMagick is not installed";
    const std::string oem = Linux(u"D:\\OEM");
    std::filesystem::create_directories(oem);
    // A header red with a blue block at its left end, a green logo.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 594x56 xc:#FF0000 -fill blue -draw \"rectangle 0,0 99,55\" "
                           "-type truecolor -compress none BMP3:" + oem + "/HEAD.bmp").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/convert -size 195x293 xc:#00FF00 -type truecolor -compress none BMP3:" + oem +
                           "/LOGO.bmp").c_str()), 0);
    Lang(u"D:\\Lang", "0401", "Arabic");
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0);
    struct Case {
        const char16_t* line;
        bool rtl;
    } cases[] = {{u"D:\\Setup.exe /LANG:0409", false}, {u"D:\\Setup.exe /LANG:0401", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtl ? "right to left" : "left to right");
        Profile("Profile=xp");
        SetupIni({{"OEMDir", "OEM"}, {"ColorofStepTitle", "0,0,0"}});
        // Each case names its language, the left-to-right one too, so neither depends on the
        // default or on the case before.
        RxSetCommandLineW(c.line);
        rx::ui::ScriptedResponder r;
        bool ran = false;
        Run(
            [&](HWND main) {
                ran = true;
                rx::ui::RenderedImage img;
                ASSERT_TRUE(rx::ui::RenderWindow(main, img));
                if (const char* dir = std::getenv("RX_UI_PNG_DIR"))
                    rx::ui::WritePng(img, std::string(dir) + (c.rtl ? "/wizard-rtl.png" : "/wizard-ltr.png"));
                // The header picture reversed: its blue end on the right.
                EXPECT_EQ(ClientPixel(main, img, 20, 10), c.rtl ? red : blue);
                // 573 is the mirror image of 20 in a row of 594 pixels: 593 - 20 = 573.
                EXPECT_EQ(ClientPixel(main, img, 573, 10), c.rtl ? blue : red);
                // The logo at the right edge instead of the left.
                EXPECT_EQ(ClientPixel(main, img, 20, 150) == green, !c.rtl);
                EXPECT_EQ(ClientPixel(main, img, 573, 150) == green, c.rtl);
                // The licence page's agree button (bar) mirrored in the bar area.
                HWND agree = Visible(main, 1006);
                ASSERT_NE(agree, nullptr);
                RECT a{};
                GetWindowRect(agree, &a);
                MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&a), 2);
                const int mid = (a.top + a.bottom) / 2;
                // In the mirrored dialog the mapped coordinates count from the right edge while
                // ClientPixel counts from the left. A button centre at 500 is therefore sampled at
                // 594 - 500 = 94.
                const int x = c.rtl ? 594 - (a.left + a.right) / 2 : (a.left + a.right) / 2;
                const COLORREF face = ClientPixel(main, img, x, mid);
                EXPECT_NE(face, RGB(255, 255, 255));
                EndDialog(main, IDCANCEL);
            },
            r);
        EXPECT_TRUE(ran);
    }
}

}  // namespace

namespace {

TEST_F(FrameTest, TitleFaceByLanguage) {
    Lang(u"D:\\Lang", "0412", "Korean");
    Lang(u"D:\\Lang", "0419", "Russian");
    struct Case {
        const char* profile;
        WORD lang;
        const char16_t* title;
        const char* face;
        // The lower text has a face of its own, chosen from its own characters: with a Latin title
        // and a double-byte lower text the two differ.
        const char16_t* lower;
        const char* lowerFace;
    } cases[] = {
        {"Profile=xp", 0x0409, u"Step", "Helvetica Nene", u"Note", "Helvetica Nene"},
        {"Profile=xp", 0x0412, u"Step", "GulimChe", u"Note", "GulimChe"},
        // Double-byte texts: the main dialog's face.
        {"Profile=xp", 0x0409, u"\u624b\u9806", "Tahoma", u"\u6ce8\u610f", "Tahoma"},
        {"Profile=xp", 0x0409, u"Step", "Helvetica Nene", u"\u6ce8\u610f", "Tahoma"},
        {"Profile=xp", 0x0419, u"Step", "Helvetica Nene", u"Note", "Helvetica Nene"},
        {"Profile=vista", 0x0419, u"Step", "Arial", u"Note", "Arial"},
    };
    for (const auto& c : cases) {
        // The trace shows the language id in decimal, so 0x0412 appears as 1042.
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.lang));
        Profile(c.profile);
        TheSetupMang().SetCmdLineLangId(c.lang);
        rx::ui::ScriptedResponder r;
        std::string face, lowerFace;
        Run(
            [&](HWND main) {
                HWND header = GetDlgItem(main, 1000);
                SendMessageW(header, WizardHeaderTextMessage(), 1, reinterpret_cast<LPARAM>(c.title));
                CStaticBmp probe(0);
                // Messages to the header now reach probe first, so the title is sent again below
                // for probe to hold it and choose a face. Its getters are the way to read what is
                // otherwise inside the control.
                probe.SubclassWindow(header);
                SendMessageW(header, WizardHeaderTextMessage(), 1, reinterpret_cast<LPARAM>(c.title));
                SendMessageW(header, WizardHeaderTextMessage(), 2, reinterpret_cast<LPARAM>(c.lower));
                // Copied out here because probe ends with this action, while the comparison comes
                // after the run.
                face = rx::ToUtf8(probe.TitleFace());
                lowerFace = rx::ToUtf8(probe.LowerFace());
                EndDialog(main, IDCANCEL);
            },
            r);
        EXPECT_EQ(face, c.face);
        EXPECT_EQ(lowerFace, c.lowerFace);
    }
}

TEST_F(FrameTest, HeaderTextIsCutAt99Characters) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    Run(
        [&](HWND main) {
            HWND header = GetDlgItem(main, 1000);
            CStaticBmp probe(0);
            probe.SubclassWindow(header);
            std::u16string longText(300, u'x');
            // The message answers 1 even though the text was cut from 300 characters to 99, so the
            // sender is not told of the loss.
            EXPECT_EQ(SendMessageW(header, WizardHeaderTextMessage(), 1, reinterpret_cast<LPARAM>(longText.c_str())), 1);
            EXPECT_EQ(probe.GetTitle().size(), 99u);
            // wParam 2 is the lower text, cut the same way.
            EXPECT_EQ(SendMessageW(header, WizardHeaderTextMessage(), 2, reinterpret_cast<LPARAM>(longText.c_str())), 1);
            EXPECT_EQ(probe.GetLowerText().size(), 99u);
            // Any other wParam stores nothing.
            SendMessageW(header, WizardHeaderTextMessage(), 3, reinterpret_cast<LPARAM>(u"other"));
            // Had "other" been stored in either place, the size there would now be 5.
            EXPECT_EQ(probe.GetTitle().size(), 99u);
            EXPECT_EQ(probe.GetLowerText().size(), 99u);
            EndDialog(main, IDCANCEL);
        },
        r);
}

// The lower text is drawn from (490, 28) over the header, in the title's
// colour; without it nothing is drawn there.
TEST_F(FrameTest, LowerTextIsDrawnRightOfTheTitle) {
    Profile("Profile=xp");
    rx::ui::ScriptedResponder r;
    Run(
        [&](HWND main) {
            HWND header = GetDlgItem(main, 1000);
            rx::ui::RenderedImage before, after;
            ASSERT_TRUE(rx::ui::RenderWindow(main, before));
            SendMessageW(header, WizardHeaderTextMessage(), 2, reinterpret_cast<LPARAM>(u"Step 2 of 5"));
            // Marks the whole header for repainting, background included, so that the second
            // picture shows the text just sent.
            InvalidateRect(header, nullptr, TRUE);
            ASSERT_TRUE(rx::ui::RenderWindow(main, after));
            auto changed = [&](int x0, int x1) {
                int n = 0;
                // Row 56 is the first below the header, so the count stays within it and takes in
                // 8 rows above the text's starting line.
                for (int y = 20; y < 56; ++y)
                    for (int x = x0; x < x1; ++x) n += ClientPixel(main, before, x, y) != ClientPixel(main, after, x, y);
                return n;
            };
            EXPECT_GT(changed(490, 594), 30);
            // Everything left of column 489, the title included, must be the same in both
            // pictures: setting the lower text does not move or redraw the title differently.
            EXPECT_EQ(changed(0, 489), 0);
            EndDialog(main, IDCANCEL);
        },
        r);
}

}  // namespace
