// The sine in tenths of a degree, and the form overlay record the PCL XL
// renderer takes from the confirmation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rx/paths.h"
#include "rx/uiresponder.h"
#include "rx/winuser.h"
#include "rxtest.h"
#include "sheet.h"

namespace {

TEST(SineTenthDegree, AnswersTheTableAndItsSymmetries)
{
    struct Case {
        LONG angle;
        LONG value;
    };
    for (const Case& c : {Case{0, 0}, Case{900, 16384}, Case{1800, 0}, Case{-900, -16384}, Case{5, 143},
                          Case{2700, -16384}, Case{3605, 143}, Case{300, 8192}, Case{-3600, 0}})
        EXPECT_EQ(rxpi::SinTenthDegree(c.angle), c.value) << c.angle;
    EXPECT_EQ(rxpi::CosTenthDegree(0), 16384);
    EXPECT_EQ(rxpi::CosTenthDegree(900), 0);
    EXPECT_EQ(rxpi::SinTenthDegree(-900), rxpi::SinTenthDegree(2700));
}

// Using a form file: its path and size, after the person's yes when asked.
// No, a missing or an empty form file turns the overlay off: mode 1 with no
// path and size 0 (an empty or missing file without asking).
TEST(OverlayRecord, ConfirmationAndFormFileDecide)
{
    rxtest::TempRoot root;
    rxtest::WriteFile(rx::DriverDirectory() + "/FORM1.FRM", std::string(100, 'F'));
    rxtest::WriteFile(rx::DriverDirectory() + "/EMPTY.FRM", "");
    const std::u16string dir = rx::DriverDirectoryW() + u"\\";
    struct Case {
        const char* what;
        BYTE mode;
        const char16_t* file;
        bool confirm;
        int answer;
        BYTE wantMode;
        DWORD wantSize;
        int wantBoxes;
    };
    const Case cases[] = {
        {"use, not asked", 3, u"FORM1.FRM", false, IDYES, 3, 100, 0},
        {"use, yes", 4, u"FORM1.FRM", true, IDYES, 4, 100, 1},
        {"use, no", 3, u"FORM1.FRM", true, IDNO, 1, 0, 1},
        {"empty form file", 3, u"EMPTY.FRM", true, IDYES, 1, 0, 0},
        {"missing form file", 3, u"NONE.FRM", true, IDYES, 1, 0, 0},
        {"create, yes", 2, u"NEW.FRM", true, IDYES, 2, 0, 1},
        {"no overlay", 1, u"FORM1.FRM", true, IDYES, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rxpi::FORMCONFIRMREQUEST req{};
        req.bMode = c.mode;
        req.bConfirm = c.confirm ? 1 : 0;
        const std::u16string path = dir + c.file;
        path.copy(req.szPath, MAX_PATH - 1);
        req.dwStyle = MB_YESNO;
        int boxes = 0;
        rxpi::OVERLAYREC rec;
        std::memset(&rec, 0xEE, sizeof rec);
        {
            rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
                rx::ui::Response r;
                if (q.kind == rx::ui::RequestKind::MessageBox) {
                    ++boxes;
                    r.answer = c.answer;
                }
                return r;
            });
            ASSERT_TRUE(rxpi::bPrepareOverlayRecord(&rec, &req));
        }
        EXPECT_EQ(rec.bMode, c.wantMode);
        EXPECT_EQ(rec.dwSize, c.wantSize);
        EXPECT_EQ(boxes, c.wantBoxes);
        EXPECT_EQ(std::u16string(rec.szPath), c.wantMode == 1 ? std::u16string() : path);
    }
    EXPECT_FALSE(rxpi::bPrepareOverlayRecord(nullptr, nullptr));
}

}  // namespace
