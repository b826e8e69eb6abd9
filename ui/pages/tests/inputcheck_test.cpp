// Checks of typed page numbers and their messages.
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "pages/inputcheck.h"
#include "rx/uiresponder.h"
#include "rx/wstr.h"
#include "settings/strcache.h"

namespace {

using namespace rxpi;

// Passes the length explicitly and fixes the digit limit at 4, so "9999" gives 0 while "12345"
// gives 1, the same code as a letter.
WORD Syntax(const std::u16string& t)
{
    return cCheckPageNumberSyntax(t.c_str(), static_cast<INT>(t.size()), 4);
}

TEST(PageNumberSyntax, TheFirstRuleThatFiresDecides)
{
    struct Case {
        const char16_t* text;
        WORD code;
    };
    // Several rows break more than one rule and pin which code wins: "a,," has a bad character and
    // a doubled comma and gives 1, and "1-,2" gives the comma code 2, not the hyphen code 4. A
    // trailing comma or hyphen and the empty text pass with 0, so a 0 here does not mean the text
    // is a complete page list.
    const Case cases[] = {
        {u"12a", 1},   {u",5", 2},     {u"1,,2", 2},    {u"1-,2", 2},   {u"05", 3},      {u"1,05", 3},
        {u"-5", 4},    {u"1,-2", 4},   {u"1-2-3", 4},   {u"12345", 1},  {u"1-12345", 1}, {u"2,4,6-10", 0},
        {u"1,", 0},    {u"1-", 0},     {u"", 0},        {u"9999", 0},   {u"1-3,5-7", 0}, {u"a,,", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Syntax(c.text), c.code) << rx::ToUtf8(c.text);
    // A null text gives 0 even when the length passed with it is 4.
    EXPECT_EQ(cCheckPageNumberSyntax(nullptr, 4, 4), 0);
}

TEST(TypedCharacter, PreviewsTheTextAsItWouldRead)
{
    WCHAR out[16] = {};
    // The low word of the MAKELONG value is the selection start and the high word its end. With
    // both at 2 nothing is replaced: "1-" + "5" + "3" makes 4 characters.
    EXPECT_EQ(cchInsertTypedChar(u"1-3", out, 10, MAKELONG(2, 2), u'5'), 4);
    EXPECT_EQ(std::u16string(out), u"1-53");
    WCHAR over[16] = {};
    // Selection 1 to 3 covers "23", which the typed 9 replaces, so the result shrinks to 3
    // characters.
    EXPECT_EQ(cchInsertTypedChar(u"1234", over, 10, MAKELONG(1, 3), u'9'), 3);
    EXPECT_EQ(std::u16string(over), u"194");
    WCHAR none[16] = {};
    EXPECT_EQ(cchInsertTypedChar(u"12", none, 10, MAKELONG(0, 11), u'9'), 0);   // past the limit
    EXPECT_EQ(cchInsertTypedChar(u"12", none, 10, MAKELONG(5, 5), u'9'), 0);    // past the text
    EXPECT_EQ(cchInsertTypedChar(nullptr, none, 10, 0, u'9'), 0);
    EXPECT_EQ(cchInsertTypedChar(u"12", none, 0, 0, u'9'), 0);
}

TEST(DuplicatePages, EachOnceInTheOrderFound)
{
    const SHORT v[] = {3, 1, 3, 2, 1};
    SHORT out[5] = {};
    // 3 repeats at index 2 and 1 at index 4, so 3 comes first; 2 occurs once and is left out.
    ASSERT_EQ(cCollectDuplicatePages(v, 5, out, 5), 2);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 1);
    SHORT one[1] = {};
    // The return value is capped by the room in the output: 1 here, although two values repeat.
    EXPECT_EQ(cCollectDuplicatePages(v, 5, one, 1), 1);
    EXPECT_EQ(one[0], 3);
}

TEST(PageSample, FiveAtMostThenDots)
{
    WCHAR out[64] = {};
    const SHORT three[] = {1, 2, 3};
    ASSERT_TRUE(bFormatPageSample(three, 3, out, 32));
    EXPECT_EQ(std::u16string(out), u"1,2,3");
    const SHORT seven[] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(bFormatPageSample(seven, 7, out, 32));
    EXPECT_EQ(std::u16string(out), u"1,2,3,4,5,...");
    // Pieces that do not fit are left out; the dots stay.
    ASSERT_TRUE(bFormatPageSample(seven, 7, out, 5));
    // With a limit of 5, "1,2," takes 4 characters and "3," would make 6, so it is dropped. The
    // dots are added regardless and bring the text to 7, so the buffer must be larger than the
    // limit passed.
    EXPECT_EQ(std::u16string(out), u"1,2,...");
    EXPECT_FALSE(bFormatPageSample(nullptr, 3, out, 32));
}

TEST(Digits, NonZeroAndNines)
{
    EXPECT_FALSE(bHasNonZeroDigit(u"0000"));
    EXPECT_TRUE(bHasNonZeroDigit(u"0010"));
    EXPECT_FALSE(bHasNonZeroDigit(nullptr));
    WCHAR b[6] = {u'x', u'x', u'x', u'x', u'x', 0};
    vFillWithNines(3, b);
    // The remaining "xx" shows that exactly three characters are written and no terminator, so the
    // caller must supply one.
    EXPECT_EQ(std::u16string(b), u"999xx");
    vFillWithNines(3, nullptr);
}

// What is wrong with a refused page-number text: each problem its own
// message type, the syntax codes kept.
TEST(PageTextProblem, SaysWhatIsWrong)
{
    struct Case {
        const char16_t* text;
        BYTE problem;
    } cases[] = {
        {u"", INPUTTYPE_EMPTY},        {u"5-", INPUTTYPE_OPENRANGE}, {u"1,5-", INPUTTYPE_OPENRANGE},
        {u"abc", INPUTTYPE_BADCHARS},  {u"1,x", INPUTTYPE_BADCHARS}, {u"12345", PAGESYNTAX_BADCHAR},
        {u",5", PAGESYNTAX_COMMA},     {u"05", PAGESYNTAX_ZERO},     {u"1-2-3", PAGESYNTAX_HYPHEN},
        {u"2,4,6-10", 0},
    };
    for (const Case& c : cases) {
        const INT n = static_cast<INT>(std::char_traits<char16_t>::length(c.text));
        // The syntax code is computed first and handed in with the same text. It is refined, not
        // just passed on: "5-" and the empty text have syntax code 0 yet report a problem, and
        // "abc" gets its own type while "12345" keeps PAGESYNTAX_BADCHAR.
        EXPECT_EQ(bPageTextProblem(c.text, n, cCheckPageNumberSyntax(c.text, n, 4)), c.problem)
            << std::string(c.text, c.text + n);
    }
}

class InputMessages : public enginefx::EngineFixture {};

TEST_F(InputMessages, TheTextFollowsTypeAndKind)
{
    auto text = [](BYTE type, BYTE kind) {
        WCHAR t[512] = {};
        vInputErrorText(type, kind, t, 512);
        return std::u16string(t);
    };
    EXPECT_EQ(text(1, 4), GetResourceString(28515));
    EXPECT_NE(text(1, 1).find(u"4"), std::u16string::npos);
    EXPECT_NE(text(1, 6).find(u"2"), std::u16string::npos);
    EXPECT_NE(text(2, 0).find(GetResourceString(21003)), std::u16string::npos);
    EXPECT_NE(text(2, 0).find(GetResourceString(28513)), std::u16string::npos);
    EXPECT_NE(text(5, 1).find(u"9999"), std::u16string::npos);
    EXPECT_NE(text(5, 3).find(u"28"), std::u16string::npos);
    // For type 5 the kind selects the number shown, such as 9999 for 1 and 28 for 3; kind 9 yields
    // only dashes.
    EXPECT_EQ(text(5, 9), u"--");
    EXPECT_EQ(text(9, 1), u"");
    // What is wrong with the text, each followed by an example.
    EXPECT_EQ(text(INPUTTYPE_BADCHARS, 1), std::u16string(GetResourceString(21013)) + GetResourceString(28513));
    EXPECT_EQ(text(INPUTTYPE_EMPTY, 1), std::u16string(GetResourceString(28516)) + GetResourceString(28513));
    EXPECT_EQ(text(INPUTTYPE_OPENRANGE, 3), std::u16string(GetResourceString(28517)) + GetResourceString(28513));
    // The duplicate box names at most five pages.
    std::u16string shown;
    // Captures the message box text and returns the default response. The lambda holds shown by
    // reference, so shown is declared first and outlives the responder.
    rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
        if (q.kind == rx::ui::RequestKind::MessageBox)
            shown = q.text;
        return rx::ui::DefaultResponse(q);
    });
    // The input is unsorted with seven pages, but the message lists the five lowest in ascending
    // order, then dots in place of 8 and 9.
    SHORT pages[] = {9, 3, 7, 1, 5, 2, 8};
    ASSERT_TRUE(bShowDuplicatePagesMessage(nullptr, 20157, pages, 7));
    EXPECT_NE(shown.find(u"1,2,3,5,7,..."), std::u16string::npos) << rx::ToUtf8(shown);
}

}  // namespace
