// The Setup page's dialogs run modally over a default block, with a person
// acting on them through the dialog layer: the text-entry filters and the
// stored form of passwords, fold-staple and machine picture, N-up details,
// binding margin, custom sizes, paper types with OHP interleave and
// authentication.
#include <cstring>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "entry/entry.h"
#include "page_host.h"
#include "pages/margindiagram.h"
#include "pages/pagecalc.h"
#include "pages/setup_page.h"
#include "pages/setupdialogs.h"
#include "rx/commctrl.h"
#include "rx/uirender.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "settings/feature_data.h"
#include "settings/papercat.h"
#include "settings/uiblock.h"
#include "settings/userpaper.h"
#include "setlib/pictures.h"
#include "rxtest.h"

namespace {

using pagefx::PageHost;
using rx::ui::RequestKind;

// A dialog's person: acts in each round the dialog waits, closes it when done.
using Person = std::function<void(HWND dlg, int round)>;

// Runs the Setup dialogs modally over the fixture's parameter block and checks what the block
// holds afterwards. SetUp replaces the base fixture's responder with one that looks up a person by
// the dialog's template ID and calls it with the window and the round number, so a test fills
// people before it calls Run, which returns when the dialog has closed. Message boxes are recorded
// in boxes on the way, which lets a test count refusals. Tests on custom sizes call UserPapers
// first, and TearDown frees the list it allocated.
class SetupDialogs : public PageHost {
protected:
    void SetUp() override
    {
        PageHost::SetUp();
        rxpi::vRegisterPageDefTemplates(pagefx::kModule);
        // The base's responder is destroyed before its successor is built. A plain assignment
        // would construct the new one first and destroy the old one after it.
        responder.reset();
        responder = std::make_unique<rx::ui::ScopedResponder>([this](const rx::ui::Request& q) {
            requests.push_back(q);
            if (q.kind == RequestKind::MessageBox) {
                boxes.push_back(q.text);
                // The picture is taken here, while the box is still open, because its window is
                // there only until the request has been answered.
                if (!boxPicture.empty())
                    rx::ui::RenderWindowToPng(q.window, boxPicture);
            }
            if (q.kind == RequestKind::Dialog && !q.propertySheet) {
                rx::ui::Response r;
                auto it = people.find(q.templateId);
                // A person gets rounds 0 to 7. A dialog that is still open after that, or has no
                // person, is cancelled, so a failed expectation ends as IDCANCEL from Run and not
                // as a hang.
                if (it != people.end() && q.round < 8)
                    it->second(q.window, q.round);
                else
                    rx::ui::ClickDlgItem(q.window, IDCANCEL);
                r.answer = 1;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        pBlock->dwChangePermission = 1;
    }
    void TearDown() override
    {
        // Only a list that UserPapers allocated is freed here. The block's pointer is cleared with
        // it, before the base tears down, because it points at the lists member of this fixture.
        if (ownLists) {
            vFreeUserPaperList(&lists.pUserPapers);
            pBlock->pUserLists = nullptr;
        }
        PageHost::TearDown();
    }
    // Returns the value the dialog ended with. Without a block argument the dialog works directly
    // on pBlock, so whatever it writes before OK or Cancel can be seen there by its person.
    INT_PTR Run(WORD id, UIPARAMBLOCK* b = nullptr)
    {
        return DialogBoxParamW(pagefx::kModule, MAKEINTRESOURCEW(id), nullptr, rxpi::pfnDialogProcOf(id),
                               reinterpret_cast<LPARAM>(b != nullptr ? b : pBlock));
    }
    // The buffer takes 127 characters and the terminator; a longer text would come back cut.
    static std::u16string TextOf(HWND dlg, int id)
    {
        WCHAR t[128] = {};
        GetDlgItemTextW(dlg, id, t, 128);
        return t;
    }
    // Tests the control's own WS_VISIBLE bit, not IsWindowVisible, so the answer does not depend
    // on whether the dialog around it is shown.
    static bool Visible(HWND dlg, int id) { return (GetWindowLongPtrW(GetDlgItem(dlg, id), GWL_STYLE) & WS_VISIBLE) != 0; }
    // Text typed over the whole field (through the field's filter).
    static void Put(HWND dlg, int id, std::u16string_view text)
    {
        rx::ui::ReplaceText(GetDlgItem(dlg, id), text);
        rx::ui::PumpMessages();
    }
    // Text pasted in: no filter sees it, the focus stays where it is.
    static void Paste(HWND dlg, int id, const std::u16string& text)
    {
        SetDlgItemTextW(dlg, id, text.c_str());
        rx::ui::PumpMessages();
    }
    // Types at the caret through the field's filter, after giving the field the focus. Unlike Put
    // it does not replace what the field already holds.
    static void TypeInto(HWND dlg, int id, std::u16string_view text)
    {
        rx::ui::UserFocus(GetDlgItem(dlg, id));
        rx::ui::Type(GetDlgItem(dlg, id), text);
        rx::ui::PumpMessages();
    }
    // Makes sure the block has a user paper list. Lists that are already there are kept, and
    // ownLists then stays false so that TearDown leaves them to their owner.
    void UserPapers()
    {
        if (pBlock->pUserLists == nullptr) {
            lists.pUserPapers = pAllocUserPaperList();
            pBlock->pUserLists = &lists;
            ownLists = true;
        }
        ASSERT_NE(pBlock->pUserLists->pUserPapers, nullptr);
    }
    // Needs UserPapers to have run. The index counts from zero, so the second paper, type value 2
    // in the dialog, is Paper(1).
    USERPAPER& Paper(int i) { return pBlock->pUserLists->pUserPapers->aEntry[i]; }

    std::map<WORD, Person> people;
    std::vector<std::u16string> boxes;
    std::string boxPicture;   // a message box is drawn into this PNG file, when set
    USERLISTS lists{};
    bool ownLists = false;
};

// ---- filters and the stored form ----

TEST(TextEntryFilters, PrintableAsciiAndDigits)
{
    struct Case {
        WCHAR ch;
        BOOL printable, digit;
    };
    // The quote, plus and caret are refused although they are printable. Backspace (8) and Ctrl+V
    // (22) arrive as characters too and must pass both filters, or correcting and pasting would
    // stop working; Tab (9) and DEL (127) are refused.
    const Case cases[] = {{u'a', TRUE, FALSE}, {u'7', TRUE, TRUE},  {u' ', TRUE, FALSE}, {u'~', TRUE, FALSE},
                          {u'"', FALSE, FALSE}, {u'+', FALSE, FALSE}, {u'^', FALSE, FALSE}, {127, FALSE, FALSE},
                          {u'日', FALSE, FALSE}, {8, TRUE, TRUE},    {22, TRUE, TRUE},   {9, FALSE, FALSE}};
    for (const Case& c : cases) {
        EXPECT_EQ(rxpi::bPrintableAsciiAllowed(c.ch), c.printable) << static_cast<int>(c.ch);
        EXPECT_EQ(rxpi::bBoxDigitAllowed(c.ch), c.digit) << static_cast<int>(c.ch);
    }
}

TEST(StoredPasswords, EveryUnitIsComplementedAndReadBack)
{
    WCHAR stored[65], plain[65];
    struct Case {
        int kind;
        std::u16string text;
        size_t units;   // complemented units written
        bool zero;      // a zero unit follows
    };
    // A zero follows the text while there is room for it. Kind 3 is full at 32 units and kind 4 at
    // 8, and then nothing is written after them; kind 1 still gets its zero after 8 units.
    const Case cases[] = {{1, u"pass1234", 8, true}, {3, std::u16string(32, u'a'), 32, false},
                          {3, u"abc", 3, true},      {4, u"12345678", 8, false}, {4, u"", 0, true}};
    for (const Case& c : cases) {
        // The filler is neither zero nor the complement of a character used here, so a zero at the
        // end is known to have been written, and an untouched unit is seen as such.
        std::fill(std::begin(stored), std::end(stored), WCHAR(0x5555));
        rxpi::CopyScrambledText(c.text.c_str(), stored, c.kind);
        for (size_t i = 0; i < c.units; ++i)
            EXPECT_EQ(stored[i], static_cast<WCHAR>(c.text[i] ^ 0xFFFF)) << c.kind;
        EXPECT_EQ(stored[c.units] == 0, c.zero) << c.kind;
        // The result is zeroed beforehand because a text of full length is read back without a
        // terminator: the 32 letters of kind 3 end only at the zero already in plain.
        std::fill(std::begin(plain), std::end(plain), WCHAR(0));
        // The same function reads the text back, since complementing twice gives the original:
        // 0x61 becomes 0xFF9E and then 0x61 again.
        rxpi::CopyScrambledText(stored, plain, c.kind);
        EXPECT_EQ(std::u16string(plain), c.text) << c.kind;
    }
}

// ---- secure print and box save ----

TEST_F(SetupDialogs, SecurePrintStoresTheIdAndTheStoredPassword)
{
    // Ten bytes are the four letters and the terminator, two bytes for each unit. The logon name
    // is needed because without one the stored mask choice is ignored.
    std::memcpy(pBlock->szLogonUserName, u"user", 10);
    pBlock->wSecurePasswordMasked.sCurrent = 1;
    people[1800] = [&](HWND d, int round) {
        if (round == 0) {
            Paste(d, 2931, u"");
            rx::ui::ClickDlgItem(d, IDOK);   // no ID: refused, the dialog stays
            return;
        }
        if (round == 1) {
            TypeInto(d, 2931, u"ab+c\"d");   // the filter drops '+' and '"'
            EXPECT_EQ(TextOf(d, 2931), u"abcd");
            TypeInto(d, 1802, u"pass1234");
            rx::ui::ClickDlgItem(d, IDOK);
        }
    };
    EXPECT_EQ(Run(1800), IDOK);
    // One box in all: the refusal of the empty ID. The second OK, with an ID and a password,
    // passes without a message.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::u16string(pBlock->szSecurePrintId), u"abcd");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pBlock->szSecurePrintPassword[i], static_cast<WCHAR>(u"pass1234"[i] ^ 0xFFFF));
    EXPECT_EQ(pBlock->szSecurePrintPassword[8], 0);
    // Opened again, the password shows as typed, in the masked edit only:
    // the hidden plain edit does not hold it.
    std::u16string shown, hidden = u"?";
    people[1800] = [&](HWND d, int) {
        shown = TextOf(d, 1802);
        hidden = TextOf(d, 1808);
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    EXPECT_EQ(Run(1800), IDCANCEL);
    EXPECT_EQ(shown, u"pass1234");
    EXPECT_EQ(hidden, u"");
    // Shown plain (the stored choice, with a logon name), it is the plain
    // edit that holds it.
    std::memcpy(pBlock->szLogonUserName, u"user", 10);
    pBlock->bLogonUserNameLength = 4;
    pBlock->wSecurePasswordMasked.sCurrent = 0;
    // The person from the second run is still registered and fills shown and hidden anew, this
    // time with the two edits in swapped roles.
    EXPECT_EQ(Run(1800), IDCANCEL);
    EXPECT_EQ(shown, u"");
    EXPECT_EQ(hidden, u"pass1234");
}

TEST_F(SetupDialogs, PastedForbiddenCharactersAreRefusedAtOk)
{
    std::memcpy(pBlock->szLogonUserName, u"user", 10);
    const std::vector<BYTE> before(pBlock->szSecurePrintPassword, pBlock->szSecurePrintPassword + 11);
    std::u16string afterRefusal;
    people[1800] = [&](HWND d, int round) {
        if (round == 0) {
            Paste(d, 2931, u"id");
            Paste(d, 1802, u"pa^ss");   // pasted: no filter on the way
            rx::ui::ClickDlgItem(d, IDOK);
            // Read inside the same round, right after OK was refused: the refusal has already
            // emptied the password field, so the forbidden text is not left to be sent again.
            afterRefusal = TextOf(d, 1802);
            return;
        }
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    // IDCANCEL comes from the second round. Had the first OK been accepted, the dialog would have
    // ended with IDOK and the person would not have been called again.
    EXPECT_EQ(Run(1800), IDCANCEL);
    EXPECT_EQ(afterRefusal, u"");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(std::vector<BYTE>(pBlock->szSecurePrintPassword, pBlock->szSecurePrintPassword + 11), before);
}

TEST_F(SetupDialogs, AnEmptyLogonNameShowsTheMaskedEdits)
{
    pBlock->szLogonUserName[0] = 0;
    // All three stored choices ask for plain text. With no logon name they must not count, so the
    // masked edits 1802, 2958 and 2966 are expected and their plain partners are not.
    pBlock->wSecurePasswordMasked.sCurrent = 0;
    pBlock->wAuthPasswordMasked.sCurrent = 0;
    pBlock->wDeptPasswordMasked.sCurrent = 0;
    bool secure[2] = {}, auth[4] = {};
    people[1800] = [&](HWND d, int) {
        secure[0] = Visible(d, 1802);
        secure[1] = Visible(d, 1808);
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    people[2950] = [&](HWND d, int) {
        auth[0] = Visible(d, 2958);
        auth[1] = Visible(d, 2959);
        auth[2] = Visible(d, 2966);
        auth[3] = Visible(d, 2967);
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    Run(1800);
    Run(2950);
    EXPECT_TRUE(secure[0]);
    EXPECT_FALSE(secure[1]);
    EXPECT_TRUE(auth[0] && auth[2]);
    EXPECT_FALSE(auth[1] || auth[3]);
    // With a logon name the stored mask choice counts.
    std::memcpy(pBlock->szLogonUserName, u"user", 10);
    Run(1800);
    EXPECT_FALSE(secure[0]);
    EXPECT_TRUE(secure[1]);
}

TEST_F(SetupDialogs, BoxNumbersOfZerosAreRefused)
{
    struct Case {
        std::u16string number;
        bool stored;
    };
    // A number made up of zeros is refused, but leading zeros are kept as typed, so 007 is stored
    // as 007 and not as 7. An empty number is accepted and clears the old one. The letter in 12a
    // gets in only because pasting passes by the digit filter, so OK has to catch it.
    const Case cases[] = {{u"000", false}, {u"007", true}, {u"", true}, {u"12a", false}};
    for (const Case& c : cases) {
        // The block starts each case with a known number, so a refusal can be told by the 5 that
        // is still there.
        std::memcpy(pBlock->szBoxNumber, u"5", 4);
        boxes.clear();
        people[2001] = [&](HWND d, int round) {
            if (round == 0) {
                Paste(d, 2003, c.number);
                rx::ui::ClickDlgItem(d, IDOK);
                return;
            }
            // Reached only when OK was refused in round 0; it turns the refusal into IDCANCEL for
            // the check below.
            rx::ui::ClickDlgItem(d, IDCANCEL);
        };
        const INT_PTR r = Run(2001);
        EXPECT_EQ(r, c.stored ? IDOK : IDCANCEL) << rx::ToUtf8(c.number);
        EXPECT_EQ(std::u16string(pBlock->szBoxNumber), c.stored ? c.number : u"5") << rx::ToUtf8(c.number);
        EXPECT_EQ(boxes.empty(), c.stored);
    }
}

TEST_F(SetupDialogs, BoxFileNamesCountAnsiBytesUnderCodePage932)
{
    rxtest::WriteFile(rx::StateRoot() + "/locale.ini", "[Locale]\nCodePage=932\n");
    // Stops the test if the setting did not take effect, since the byte counts below hold only
    // where the character takes two bytes.
    ASSERT_EQ(GetACP(), 932u);
    const std::u16string wide15(15, u'日');
    struct Case {
        std::u16string start;
        std::u16string typed;
        std::u16string expected;
    };
    // The limit is 30 bytes in the ANSI code page, not 30 characters. Fourteen double-byte
    // characters and one letter make 29 bytes: one more letter gives 30 and fits, one more
    // double-byte character would give 31 and is dropped whole.
    const Case cases[] = {
        {u"", wide15, wide15},                                               // 30 bytes: complete
        {wide15, u"a", wide15},                                              // a 16th single-byte: refused
        {wide15, u"日", wide15},                                             // a 16th double-byte: refused
        {std::u16string(14, u'日') + u"a", u"b", std::u16string(14, u'日') + u"ab"},   // 29 bytes + 1
        {std::u16string(14, u'日') + u"a", u"日", std::u16string(14, u'日') + u"a"},   // 29 bytes + 2
        {u"", u"a+b^c\"", u"abc"},
    };
    for (const Case& c : cases) {
        std::u16string shown;
        people[2001] = [&](HWND d, int) {
            Paste(d, 2941, c.start);
            HWND e = GetDlgItem(d, 2941);
            rx::ui::UserFocus(e);
            // A position past the end is cut back to the end of the text, so the typing is
            // appended to the pasted start and does not replace it.
            SendMessageW(e, EM_SETSEL, 100, 100);
            rx::ui::Type(e, c.typed);
            rx::ui::PumpMessages();
            shown = TextOf(d, 2941);
            rx::ui::ClickDlgItem(d, IDCANCEL);
        };
        Run(2001);
        EXPECT_EQ(shown, c.expected) << rx::ToUtf8(c.start) << " + " << rx::ToUtf8(c.typed);
    }
    // The code page is put back because the setting lives in a file under the state root, not in
    // the fixture.
    rxtest::WriteFile(rx::StateRoot() + "/locale.ini", "[Locale]\nCodePage=1252\n");
}

// A box file name goes to the printer in the ANSI code page: a name with a
// character the code page lacks is refused at OK with a warning that names
// the character and the code page (it would arrive as "?"), and the typed
// name stays to be mended; a name the code page holds is stored.
TEST_F(SetupDialogs, BoxFileNamesTheCodePageCannotHoldAreRefusedWithTheCharacter)
{
    struct Case {
        const char* codePage;
        std::u16string name;
        std::u16string lacking;  // empty: stored
        const char* code;
    };
    // When several characters are lacking, the first one is named, here U+6771 and not the one
    // after it. A character outside the basic plane takes two UTF-16 units but is named as one
    // code point, U+1F600. The same name can pass under one code page and fail under the other.
    const Case cases[] = {
        {"1252", u"\u00dcn\u00efcode", u"", ""},
        {"1252", u"\u00dcn\u00ef\u6771\u4eac", u"\u6771", "U+6771"},
        {"1252", u"Report \U0001F600", u"\U0001F600", "U+1F600"},
        {"932", u"\u6771\u4eac report", u"", ""},
        {"932", u"\u00dcn\u00ef", u"\u00dc", "U+00DC"},
    };
    const std::string png = rx::StateRoot() + "/png";
    rxtest::WriteFile(png + "/.keep", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + rx::ToUtf8(c.name));
        rxtest::WriteFile(rx::StateRoot() + "/locale.ini", std::string("[Locale]\nCodePage=") + c.codePage + "\n");
        std::memcpy(pBlock->szBoxNumber, u"5", 4);
        // Eight bytes are three letters and the terminator. The old name shows later whether a
        // refused OK wrote anything.
        std::memcpy(pBlock->szBoxFileName, u"old", 8);
        boxes.clear();
        requests.clear();
        std::u16string kept;
        // The code page and the character's code keep the picture files of the refused cases
        // apart. For a stored name the path is set as well, but no box opens to be drawn into it.
        boxPicture = png + "/box-file-name-" + c.codePage + "-" + c.code + ".png";
        people[2001] = [&](HWND d, int round) {
            if (round == 0) {
                Paste(d, 2941, c.name);
                rx::ui::ClickDlgItem(d, IDOK);
                // Taken before the dialog is cancelled, this shows what the user still sees after
                // the refusal.
                kept = TextOf(d, 2941);
                return;
            }
            rx::ui::ClickDlgItem(d, IDCANCEL);
        };
        const INT_PTR r = Run(2001);
        if (c.lacking.empty()) {
            EXPECT_EQ(r, IDOK);
            EXPECT_EQ(std::u16string(pBlock->szBoxFileName), c.name);
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        EXPECT_EQ(r, IDCANCEL);
        EXPECT_EQ(std::u16string(pBlock->szBoxFileName), u"old");
        EXPECT_EQ(kept, c.name);
        ASSERT_EQ(boxes.size(), 1u);
        const std::string text = rx::ToUtf8(boxes[0]);
        // The warning must hold the character in quotes followed by its code in brackets, so that
        // it can be identified even where the font cannot show it.
        EXPECT_NE(text.find("\"" + rx::ToUtf8(c.lacking) + "\" (" + c.code + ")"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("code page (") + c.codePage + ")"), std::string::npos) << text;
        EXPECT_GT(rxtest::ReadFile(boxPicture).size(), 100u);
    }
    // Cleared so that message boxes in later runs are not drawn over the last picture.
    boxPicture.clear();
    rxtest::WriteFile(rx::StateRoot() + "/locale.ini", "[Locale]\nCodePage=1252\n");
}

// A box file name reaches the printer on a PJL line, which cannot carry a
// control character (it would arrive as a blank): a line break, tab,
// escape, bell, DEL or C1 character pasted into the name is refused at OK
// with a warning that names it, and the block keeps its name; typed, it is
// swallowed with a beep. Blanks are carried, and stored as typed.
TEST_F(SetupDialogs, BoxFileNamesWithControlCharactersAreRefusedNamingThem)
{
    struct Case {
        std::u16string name;
        const char* code;  // empty: stored
    };
    // The escape character is written as a literal of its own because a hexadecimal escape takes
    // in the hexadecimal digits after it: joined to the E it would become the single character
    // U+01BE. U+0085 stands for the C1 range, above DEL.
    const Case cases[] = {
        {u"a\rb", "U+000D"},           {u"a\nb", "U+000A"}, {u"\x1b" u"E", "U+001B"},
        {u"bell\x07", "U+0007"},       {u"a\tb", "U+0009"}, {u"del\x7f", "U+007F"},
        {u"next\u0085line", "U+0085"}, {u"two words", ""},  {u" leading and trailing ", ""},
    };
    const std::string png = rx::StateRoot() + "/png";
    rxtest::WriteFile(png + "/.keep", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::memcpy(pBlock->szBoxNumber, u"5", 4);
        std::memcpy(pBlock->szBoxFileName, u"old", 8);
        boxes.clear();
        boxPicture = png + "/box-file-name-control-" + c.code + ".png";
        people[2001] = [&](HWND d, int round) {
            if (round == 0) {
                Paste(d, 2941, c.name);
                rx::ui::ClickDlgItem(d, IDOK);
                return;
            }
            rx::ui::ClickDlgItem(d, IDCANCEL);
        };
        const INT_PTR r = Run(2001);
        // An empty code marks a name that must be stored unchanged; this includes the blanks at
        // both ends, which may not be trimmed.
        if (c.code[0] == 0) {
            EXPECT_EQ(r, IDOK);
            EXPECT_EQ(std::u16string(pBlock->szBoxFileName), c.name);
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        EXPECT_EQ(r, IDCANCEL);
        EXPECT_EQ(std::u16string(pBlock->szBoxFileName), u"old");
        ASSERT_EQ(boxes.size(), 1u);
        const std::string text = rx::ToUtf8(boxes[0]);
        EXPECT_NE(text.find(std::string("control character (") + c.code + ")"), std::string::npos) << text;
        // The warning names the character by its code; the character itself
        // is not in it.
        EXPECT_EQ(boxes[0].find(c.name), std::u16string::npos);
        EXPECT_GT(rxtest::ReadFile(boxPicture).size(), 100u);
    }
    boxPicture.clear();
    // Typed: the control characters are swallowed, the rest stays.
    std::u16string shown;
    people[2001] = [&](HWND d, int) {
        Paste(d, 2941, u"");
        // The literals are split after each escape because b, c and d are hexadecimal digits:
        // without the split, 07 and b would be read as U+007B, an ordinary brace.
        TypeInto(d, 2941, u"a\x07" u"b\x1b" u"c\x7f" u"d");
        shown = TextOf(d, 2941);
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    Run(2001);
    EXPECT_EQ(shown, u"abcd");
}

// ---- authentication ----

TEST_F(SetupDialogs, AuthenticationStoresTheScrambledPasswords)
{
    std::memcpy(pBlock->szLogonUserName, u"user", 10);
    // Both parts of the dialog are switched on, user authentication and account track, so that OK
    // has to check a name for each of them in turn.
    pBlock->UserAuth_Check.sCurrent = 1;
    if (pBlock->lpAuthUserMode != nullptr)
        pBlock->lpAuthUserMode->sCurrent = 2;
    pBlock->wAuthPasswordMasked.sCurrent = 1;
    pBlock->SecMana_Check.sCurrent = 1;
    people[2950] = [&](HWND d, int round) {
        if (round == 0) {
            Paste(d, 2956, u"");
            rx::ui::ClickDlgItem(d, IDOK);   // authentication on, user mode 2: a name is needed
            return;
        }
        // The user name is mended and the department left empty, so the second refusal can come
        // only from the account track part.
        if (round == 1) {
            Paste(d, 2956, u"taro");
            Paste(d, 2958, u"secret");
            Paste(d, 2964, u"");
            rx::ui::ClickDlgItem(d, IDOK);   // account track on: a department is needed
            return;
        }
        // Both names are filled now, and the user name and password pasted in the round before are
        // still in their fields.
        Paste(d, 2964, u"dept1");
        Paste(d, 2966, u"1234");
        rx::ui::ClickDlgItem(d, IDOK);
    };
    EXPECT_EQ(Run(2950), IDOK);
    // Two boxes, one for the missing user name and one for the missing department; the third OK
    // passes.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(std::u16string(pBlock->szAuthUserName), u"taro");
    EXPECT_EQ(std::u16string(pBlock->szDeptName), u"dept1");
    WCHAR plain[65] = {};
    rxpi::CopyScrambledText(pBlock->szAuthPassword, plain, 3);
    EXPECT_EQ(std::u16string(plain), u"secret");
    EXPECT_EQ(pBlock->szAuthPassword[0], static_cast<WCHAR>(u's' ^ 0xFFFF));
    // The same buffer can be used again because 1234 is shorter than the eight units of kind 4, so
    // a zero is written after it and hides what is left of the longer password.
    rxpi::CopyScrambledText(pBlock->szDeptPassword, plain, 4);
    EXPECT_EQ(std::u16string(plain), u"1234");
}

// ---- fold-staple and machine picture ----

TEST_F(SetupDialogs, FoldStapleCheckTogglesAndADisallowedModeFallsBack)
{
    ASSERT_NE(pBlock->lpFoldStaple, nullptr);
    const SHORT erase = pBlock->CenterErase_Check.sCurrent;
    // Set to a value outside the list, the mode must end as the list's default once the dialog has
    // been accepted.
    pBlock->lpFoldStaple->sCurrent = 999;   // no such mode
    SHORT afterOne = -1;
    people[3380] = [&](HWND d, int) {
        rx::ui::ClickDlgItem(d, 3383);
        rx::ui::PumpMessages();
        // Read while the dialog is open: the check box writes to the block on the click and does
        // not wait for OK. The second click then brings the starting value back.
        afterOne = pBlock->CenterErase_Check.sCurrent;
        rx::ui::ClickDlgItem(d, 3383);
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDOK);
    };
    EXPECT_EQ(Run(3380), IDOK);
    EXPECT_EQ(afterOne, erase == 1 ? 0 : 1);
    EXPECT_EQ(pBlock->CenterErase_Check.sCurrent, erase);
    EXPECT_EQ(pBlock->lpFoldStaple->sCurrent, pBlock->lpFoldStaple->sDefault);
}

TEST_F(SetupDialogs, TheMachinePictureAnswersTheButtonsFullCommand)
{
    people[3200] = [&](HWND d, int) {
        EXPECT_NE(GetWindowLongPtrW(d, DWLP_USER), 0);
        // The command carries IDOK in its low word and 7 in its high word. The dialog must end
        // with the whole value, 0x70001, so a caller that compares the result with IDOK alone
        // would not match it.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, 7), 0);
        // The window still exists at this point, since a modal dialog is destroyed only after its
        // message has been handled; its user data must already be cleared.
        EXPECT_EQ(GetWindowLongPtrW(d, DWLP_USER), 0);
    };
    EXPECT_EQ(Run(3200), static_cast<INT_PTR>(MAKEWPARAM(IDOK, 7)));
}

// ---- N-up details ----

TEST_F(SetupDialogs, TheOrderFollowsTheLayout)
{
    OPTIONLIST* layout = pBlock->lpLayout;
    OPTIONLIST* order = pBlock->lpOrder;
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(order, nullptr);
    struct Case {
        SHORT fromLayout, fromOrder, toLayout, expectedOrder;
    };
    // The old order does not carry over to the new layout. Going from layout 10 with order 4 to
    // layout 8 gives order 1, and from layout 8 with order 2 to layout 10 gives order 3.
    const Case cases[] = {{10, 4, 8, 1}, {8, 2, 10, 3}};
    for (const Case& c : cases) {
        layout->sCurrent = c.fromLayout;
        order->sCurrent = c.fromOrder;
        std::vector<SHORT> listed;
        SHORT shownOrder = -1;
        people[2900] = [&](HWND d, int) {
            HWND combo = GetDlgItem(d, 2902);
            const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                const SHORT v = static_cast<SHORT>(SendMessageW(combo, CB_GETITEMDATA, i, 0));
                listed.push_back(v);
                // The entry is found by its item data, which holds the option value, because its
                // position in the combo depends on which layouts are offered.
                if (v == c.toLayout)
                    rx::ui::SelectComboItem(combo, i);
            }
            rx::ui::PumpMessages();
            const LRESULT sel = SendDlgItemMessageW(d, 2904, CB_GETCURSEL, 0, 0);
            // With nothing selected the message returns a negative value, which becomes -1 here
            // and so matches no expected order.
            shownOrder = sel < 0 ? -1 : static_cast<SHORT>(SendDlgItemMessageW(d, 2904, CB_GETITEMDATA, sel, 0));
            rx::ui::ClickDlgItem(d, IDOK);
        };
        EXPECT_EQ(Run(2900), IDOK);
        // Layout value 20 must not be offered in this dialog, whatever the option list holds.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), SHORT(20)), 0);
        EXPECT_EQ(layout->sCurrent, c.toLayout);
        EXPECT_EQ(order->sCurrent, c.expectedOrder);
        EXPECT_EQ(shownOrder, c.expectedOrder) << "the combo shows the current order";
    }
}

TEST_F(SetupDialogs, TheTwoUpOrdersFollowTheOrientation)
{
    ASSERT_NE(pBlock->lpOrientation, nullptr);
    pBlock->lpLayout->sCurrent = 8;
    pBlock->lpOrder->sCurrent = 1;
    // With layout 8, orientation 1 offers the records 0 and 1 and orientation 2 the records 2 and
    // 3. In both cases the order combo must show the first entry it lists.
    for (SHORT orientation : {1, 2}) {
        pBlock->lpOrientation->sCurrent = orientation;
        std::vector<int> options;
        // The option states are read inside the dialog because it is the dialog that sets them for
        // the current orientation. A record counts as offered when its state is 1.
        people[2900] = [&](HWND d, int) {
            const OPTIONRECORD* r = pOptionRecords(pBlock->lpOrder);
            for (SHORT i = 0; i < pBlock->lpOrder->sCount; ++i)
                if (r[i].sState == 1)
                    options.push_back(i);
            EXPECT_EQ(SendDlgItemMessageW(d, 2904, CB_GETCURSEL, 0, 0), 0);
            rx::ui::ClickDlgItem(d, IDCANCEL);
        };
        Run(2900);
        EXPECT_EQ(options, orientation == 1 ? std::vector<int>({0, 1}) : std::vector<int>({2, 3}));
    }
}

TEST_F(SetupDialogs, ABorderAlsoSetsTheLayoutBorder)
{
    ASSERT_NE(pBlock->lpBorder, nullptr);
    // The layout border starts at 0, so the 2 found at the end must have been written along with
    // the border chosen in the dialog.
    pBlock->lpBorder2->sCurrent = 0;
    people[2900] = [&](HWND d, int) {
        HWND combo = GetDlgItem(d, 2906);
        const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
            if (SendMessageW(combo, CB_GETITEMDATA, i, 0) == 2)
                rx::ui::SelectComboItem(combo, i);
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDOK);
    };
    Run(2900);
    EXPECT_EQ(pBlock->lpBorder2->sCurrent, 2);
    EXPECT_EQ(pBlock->lpBorder->sCurrent, 2);
}

// ---- binding margin ----

TEST_F(SetupDialogs, MarginsAreClampedTypedAndRestored)
{
    // These starting values differ from everything the person enters, so the checks after Cancel
    // can tell a restored value from a leftover one.
    pBlock->fMargin.sCurrent = 10;
    pBlock->bMargin.sCurrent = 10;
    pBlock->MarginEqual_Check.sCurrent = 0;
    if (pBlock->lpMarginMode != nullptr)
        pBlock->lpMarginMode->sCurrent = 1;
    people[2300] = [&](HWND d, int round) {
        if (round == 0) {
            Put(d, 2306, u"60");
            EXPECT_EQ(TextOf(d, 2306), u"50");
            // The margin is corrected in the field and written to the block while typing, before
            // OK. Cancel therefore has to put the old values back; leaving the block alone would
            // not be enough.
            EXPECT_EQ(pBlock->fMargin.sCurrent, 50);
            Put(d, 2310, u"");
            rx::ui::ClickDlgItem(d, IDOK);   // an empty back margin: refused, 0 put in
            EXPECT_EQ(TextOf(d, 2310), u"0");
            return;
        }
        if (round == 1) {
            // Checking the box for equal margins copies the front margin, 50, over the back
            // margin's 0 and locks the back field, so that the two cannot drift apart.
            rx::ui::ClickDlgItem(d, 2315);
            rx::ui::PumpMessages();
            EXPECT_EQ(TextOf(d, 2310), u"50");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 2310)));
            EXPECT_EQ(pBlock->MarginEqual_Check.sCurrent, 1);
            rx::ui::ClickDlgItem(d, IDCANCEL);
        }
    };
    EXPECT_EQ(Run(2300), IDCANCEL);
    ASSERT_FALSE(boxes.empty());
    // The front margin was 50 in the block during the dialog and the equal flag was 1, so these
    // checks fail if Cancel merely closes the window.
    EXPECT_EQ(pBlock->fMargin.sCurrent, 10);
    EXPECT_EQ(pBlock->bMargin.sCurrent, 10);
    EXPECT_EQ(pBlock->MarginEqual_Check.sCurrent, 0);
    EXPECT_EQ(pBlock->lpMarginMode->sCurrent, 1);
}

// The diagram lies beside the controls whichever way the sheet is turned:
// portrait, landscape, and two pages a sheet on portrait paper (a
// landscape sheet). No control covers it, and the sheet's left edge shows
// whole in the picture a person sees.
TEST_F(SetupDialogs, TheMarginDiagramLiesClearOfTheControls)
{
    struct Case {
        SHORT orientation, nup, layout;
        // In the third case the paper is portrait, but layout 8 puts two pages side by side, so
        // the diagram takes its landscape form although the orientation is 1.
        int landscape;
    } cases[] = {{1, 0, 1, 0}, {2, 0, 1, 1}, {1, 1, 8, 1}};
    pBlock->BindMargin_Check.sCurrent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", N-up " + std::to_string(c.nup));
        pBlock->lpOrientation->sCurrent = c.orientation;
        pBlock->Nup_Check.sCurrent = c.nup;
        pBlock->lpLayout->sCurrent = c.layout;
        bool looked = false;
        people[2300] = [&](HWND d, int) {
            MARGINDIAGRAM st{};
            GetMarginDiagramState(&st, pBlock);
            EXPECT_EQ(st.landscape, c.landscape);
            // The bitmaps are loaded only to be measured, and deleted at once. The canvas size
            // gives the area that controls must keep out of, and the sheet's height the length of
            // the edge to look for.
            HBITMAP canvasBm = hLoadPictureBitmap(wMarginDiagramCanvasId(&st));
            HBITMAP sheetBm = hLoadPictureBitmap(wMarginDiagramImageId(&st));
            int cw = 0, ch = 0, sw = 0, sh = 0;
            ASSERT_TRUE(bBitmapSize(canvasBm, &cw, &ch));
            ASSERT_TRUE(bBitmapSize(sheetBm, &sw, &sh));
            DeleteObject(canvasBm);
            DeleteObject(sheetBm);
            const int x = st.landscape ? MARGINDIAGRAM_X_LANDSCAPE : MARGINDIAGRAM_X;
            const int y = st.landscape ? MARGINDIAGRAM_Y_LANDSCAPE : MARGINDIAGRAM_Y;
            const RECT canvas{x, y, x + cw, y + ch};
            for (HWND k = GetWindow(d, GW_CHILD); k != nullptr; k = GetWindow(k, GW_HWNDNEXT)) {
                if (!IsWindowVisible(k))
                    continue;
                RECT r{}, both{};
                GetWindowRect(k, &r);
                // The rectangle comes in screen coordinates and is converted as two points, its
                // corners, into the client coordinates in which the canvas rectangle is given.
                MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
                EXPECT_FALSE(IntersectRect(&both, &r, &canvas)) << "control " << GetDlgCtrlID(k);
            }
            // The sheet at (7, 4) of the canvas, or (4, 7) turned.
            const int left = x + (st.landscape ? 4 : 7), top = y + (st.landscape ? 7 : 4);
            rx::ui::RenderedImage img;
            ASSERT_TRUE(rx::ui::RenderWindow(d, img));
            RECT client{};
            GetClientRect(d, &client);
            POINT origin{0, 0};
            ClientToScreen(d, &origin);
            RECT frame{};
            GetWindowRect(d, &frame);
            // The rendered image covers the whole window with its frame and caption, while the
            // diagram is placed in client coordinates. The distance between the two origins is
            // therefore added to every pixel position below.
            const int ox = origin.x - frame.left, oy = origin.y - frame.top;
            int whole = 0;
            // Counts the dark pixels down the sheet's left edge. One covered or cut pixel makes
            // the count fall short of the sheet's height.
            for (int row = top; row < top + sh; ++row)
                whole += img.At(ox + left, oy + row) == RGB(0x40, 0x40, 0x40);
            EXPECT_EQ(whole, sh);
            looked = true;
            rx::ui::ClickDlgItem(d, IDCANCEL);
        };
        EXPECT_EQ(Run(2300), IDCANCEL);
        // A failed ASSERT leaves only the lambda, and the responder then cancels the dialog after
        // its last round, which gives IDCANCEL as well. This flag shows that the person got to the
        // end.
        EXPECT_TRUE(looked);
    }
}

TEST(MarginText, ParsedAndCorrected)
{
    struct Case {
        const char16_t* text;
        BOOL ok;
        WORD value;
    };
    // A value above the maximum is reported as wrong but still handed back corrected, 51 as 50.
    // Text without a number gives the minimum, 0.
    const Case cases[] = {{u"", FALSE, 0}, {u"5", TRUE, 5}, {u"50", TRUE, 50}, {u"51", FALSE, 50}, {u"a", FALSE, 0}};
    for (const Case& c : cases) {
        // Starts at 99, outside the permitted range, so a result that was not written is noticed.
        WORD v = 99;
        EXPECT_EQ(rxpi::bParseMarginText(c.text, lstrlenW(c.text), 50, 0, &v), c.ok) << rx::ToUtf8(c.text);
        EXPECT_EQ(v, c.value) << rx::ToUtf8(c.text);
    }
}

// ---- custom sizes ----

TEST(CustomSizeText, ParsedInThousandths)
{
    struct Case {
        const char16_t* text;
        LONG value;
    };
    // Numbers whose thousandths do not fit in 32 bits (3000000 mm, a
    // ten-digit inch value) give the largest value, never a negative one.
    const Case cases[] = {{u"210.5mm", 210500},         {u"8.5", 8500},          {u"210.55", 210550},
                          {u"", 0},                     {u"x12", 12000},         {u"1.000005", 1000},
                          {u"0.0005", 1},               {u"2147482.999", 2147482999},
                          {u"3000000", 0x7FFFFFFF},     {u"1234567890", 0x7FFFFFFF},
                          {u"99999999999999999999.5", 0x7FFFFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(rxpi::lParseSizeText(c.text), c.value) << rx::ToUtf8(c.text);
    // Unit 1 takes tenths of a millimetre: 210.5 mm divided by 25.4 is 8.2874 inches, so 8287.
    // Unit 2 is in thousandths of an inch already and passes through unchanged.
    EXPECT_EQ(rxpi::ToInchThousandths(1, 2105), 8287);
    EXPECT_EQ(rxpi::ToInchThousandths(2, 8500), 8500);
    // The way back rounds: 3.543 inches are 89.99 mm, which gives 900 tenths.
    EXPECT_EQ(ToMmTenths(1, 3543), 900);
}

TEST_F(SetupDialogs, CustomSizesAreTypedCheckedAndStored)
{
    UserPapers();
    if (pBlock->lpUDEditEntry == nullptr || pBlock->lpUDPaperType == nullptr)
        GTEST_SKIP() << "no user papers";
    // The entries get the same valid size and names P1, P2 and so on, so that any later difference
    // comes from the dialog and P5 is known to be taken.
    for (int i = 0; i < USERPAPER_COUNT; ++i) {
        Paper(i).sUnit = 1;
        Paper(i).lWidth = 3543;
        Paper(i).lLength = 5600;
        const std::u16string name = u"P" + pagefx::U16(i + 1);
        // The name is cleared first because the copy leaves out the terminator.
        std::memset(Paper(i).szName, 0, sizeof Paper(i).szName);
        std::memcpy(Paper(i).szName, name.c_str(), name.size() * 2);
    }
    // The dialog opens on the second entry, which the checks below reach as Paper(1).
    pBlock->UDWorkTarget = 1;
    pBlock->lpUDPaperType->sCurrent = 2;
    people[2200] = [&](HWND d, int round) {
        if (round == 0) {
            EXPECT_EQ(TextOf(d, 2204), u"90.0mm");   // 3543 thousandths
            Paste(d, 2204, u"210.55");
            // The typed size goes to the entry at once. 210.55 mm is cut to 2105 tenths, and these
            // convert to 8287 thousandths of an inch, the unit in which the entry keeps its size.
            EXPECT_EQ(Paper(1).lWidth, 8287);
            EXPECT_EQ(pBlock->UDWorkWidth, 2105);
            Paste(d, 2204, u"400");                    // above the maximum: replaced at once
            EXPECT_EQ(TextOf(d, 2204), u"297.0mm");
            Paste(d, 2204, u"3000000");                // beyond 32 bits in thousandths: the maximum too
            EXPECT_EQ(TextOf(d, 2204), u"297.0mm");
            EXPECT_EQ(pBlock->UDWorkWidth, 2970);
            Paste(d, 2204, u"");
            // Two faults are put in together, an empty width and a name already used. The first OK
            // reports the width alone, so the name is left for the next round.
            Paste(d, 2215, u"P5");                     // the name of another entry
            rx::ui::ClickDlgItem(d, IDOK);           // the empty width: minimum and a warning
            EXPECT_EQ(TextOf(d, 2204), u"90.0mm");
            return;
        }
        if (round == 1) {
            rx::ui::ClickDlgItem(d, IDOK);           // the duplicate name
            return;
        }
        if (round == 2) {
            Paste(d, 2215, u"Mine");
            // The width is changed behind the dialog's back to 3.000 inches, below the minimum, so
            // that the switch to inches has something to raise. The length of 5600 is in range and
            // must stay.
            Paper(1).lWidth = 3000;
            rx::ui::ClickDlgItem(d, 2219);           // inches: the width rises to the inch minimum
            rx::ui::PumpMessages();
            EXPECT_EQ(Paper(1).lWidth, 3543);
            EXPECT_EQ(Paper(1).lLength, 5600);
            EXPECT_EQ(TextOf(d, 2204), u"3.543inch");
            rx::ui::ClickDlgItem(d, IDOK);
        }
    };
    EXPECT_EQ(Run(2200), IDOK);
    // One warning for the width and one for the name; neither the sizes replaced while typing nor
    // the change of unit opens a box.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Paper(1).sUnit, 2);
    EXPECT_EQ(std::u16string(Paper(1).szName), u"Mine");
    EXPECT_EQ(pBlock->lpUDPaperType->sCurrent, 2);
    // The block keeps the accepted size in tenths of a millimetre even though the entry is now in
    // inches: 3543 gives 900, and 5600 gives 1422.
    EXPECT_EQ(pBlock->UDPaperWidth.sCurrent, 900);
    EXPECT_EQ(pBlock->UDPaperLength.sCurrent, ToMmTenths(1, 5600));
}

TEST_F(SetupDialogs, WithoutTheRightToChangePrinterDataOnlyTheChoiceRemains)
{
    UserPapers();
    if (pBlock->lpUDEditEntry == nullptr)
        GTEST_SKIP() << "no user papers";
    EXPECT_TRUE(rxpi::ProbePrinterWriteAccess(hPrinter));
    std::u16string name(enginefx::kPrinter);
    // A handle opened with the right to use the printer but not to administer it is what an
    // ordinary user gets.
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE limited = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &limited, &use));
    EXPECT_FALSE(rxpi::ProbePrinterWriteAccess(limited));
    EXPECT_FALSE(rxpi::ProbePrinterWriteAccess(nullptr));
    DWORD type = 0, need = 0;
    BYTE data[8];
    // After the probes no value named DUMMY can be read, so testing for write access leaves none
    // behind.
    EXPECT_NE(GetPrinterDataW(limited, const_cast<LPWSTR>(u"DUMMY"), &type, data, 8, &need),
              static_cast<DWORD>(ERROR_SUCCESS));
    pBlock->hPrinter = limited;
    pBlock->UDWorkTarget = 1;
    pBlock->lpUDPaperType->sCurrent = 1;
    std::map<int, bool> enabled;
    people[2200] = [&](HWND d, int) {
        for (int id : {2201, 2215, 2204, 2205, 2207, 2208, 2218, 2219})
            enabled[id] = IsWindowEnabled(GetDlgItem(d, id)) != FALSE;
        HWND list = GetDlgItem(d, 2201);
        // The list is the one control still enabled. Its fourth item, index 3, stands for type
        // value 4, and OK stores that choice although the entries themselves cannot be edited.
        rx::ui::SelectComboItem(list, 3);
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDOK);
    };
    EXPECT_EQ(Run(2200), IDOK);
    EXPECT_TRUE(enabled[2201]);
    for (int id : {2215, 2204, 2205, 2207, 2208, 2218, 2219})
        EXPECT_FALSE(enabled[id]) << id;
    EXPECT_EQ(pBlock->lpUDPaperType->sCurrent, 4);
    // The block gets its own handle back before the limited one is closed, so it does not go into
    // TearDown with a closed handle.
    pBlock->hPrinter = hPrinter;
    ClosePrinter(limited);
}

// ---- paper types ----

TEST_F(SetupDialogs, AnAcceptedEditInsideACancelledDialogLeavesTheBlock)
{
    ASSERT_NE(pBlock->lpPaperTypeTray, nullptr);
    // The whole list is copied as bytes, so a change in any row or field is noticed without naming
    // them.
    const std::vector<BYTE> before(reinterpret_cast<BYTE*>(&pBlock->MediaTypeList),
                                   reinterpret_cast<BYTE*>(&pBlock->MediaTypeList) + sizeof(MEDIATYPELIST));
    bool edited = false;
    people[2920] = [&](HWND d, int) {
        HWND combo = GetDlgItem(d, 2921);
        const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        // The inner dialog is accepted with the last paper type in its combo, so there is an edit
        // for the outer Cancel to undo.
        rx::ui::SelectComboItem(combo, n - 1);
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDOK);
        edited = true;
    };
    std::vector<BYTE> inside;
    people[2910] = [&](HWND d, int round) {
        if (round == 0) {
            // The click runs dialog 2920 modally, so its person has finished and the edit has been
            // accepted before the next statement.
            rx::ui::ClickDlgItem(d, 2912);
            rx::ui::PumpMessages();
            auto* c = rxpi::pWindowContext<rxpi::DIALOGCONTEXT>(d);   // window, block
            inside.assign(reinterpret_cast<BYTE*>(&c->pBlock->MediaTypeList),
                          reinterpret_cast<BYTE*>(&c->pBlock->MediaTypeList) + sizeof(MEDIATYPELIST));
        }
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    UIPARAMBLOCK* field = pBlock;
    // The function takes the address of the block pointer, so both are checked afterwards: the
    // list in the block is unchanged, and the pointer still leads to the same block.
    EXPECT_EQ(rxpi::iRunSubDialogOnSnapshot(nullptr, &field, 2910, false), IDCANCEL);
    EXPECT_TRUE(edited);
    EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(&pBlock->MediaTypeList),
                                reinterpret_cast<BYTE*>(&pBlock->MediaTypeList) + sizeof(MEDIATYPELIST)),
              before);
    EXPECT_EQ(field, pBlock);
    (void)inside;
}

TEST_F(SetupDialogs, TurningOhpInterleaveOnOpensItsDialog)
{
    pBlock->OHPInterLeave_Check.sCurrent = 0;
    // Transparencies in the job's tray (chosen automatically), plain paper
    // in the others for the interleaved sheets.
    BindItemsToState(pBlock);
    Set(120, 7);
    for (auto& row : pBlock->MediaTypeList.aRow)
        row.MediaType = 1;
    const WORD jobRow = OptionIndexOfValue(pBlock->lpPaperTypeTray, 7);
    // A value that is not in the list gives index 0xFFFF, so this also stops the test before it
    // writes outside the rows.
    ASSERT_LT(jobRow, MEDIATYPELIST_ROWS);
    pBlock->MediaTypeList.aRow[jobRow].MediaType = 2;
    vLoadTrayMediaMain(pBlock, 7);
    bool enabled = false;
    people[2910] = [&](HWND d, int) {
        enabled = IsWindowEnabled(GetDlgItem(d, 2913)) != FALSE;
        rx::ui::ClickDlgItem(d, 2913);
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    bool opened = false;
    people[2020] = [&](HWND d, int) {
        opened = true;
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    Run(2910);
    if (!enabled)
        GTEST_SKIP() << "OHP interleave is not offered";
    EXPECT_TRUE(opened);
    // Turning it off opens nothing.
    opened = false;
    // Set to 1 again so that the click now turns the option off, whatever the cancelled first run
    // left in the block.
    pBlock->OHPInterLeave_Check.sCurrent = 1;
    Run(2910);
    EXPECT_FALSE(opened);
}

}  // namespace


namespace {

using pagefx::PageHost;

// Adds nothing to the fixture; its tests run with the same SetUp, people and helpers, under a
// suite name of their own.
class SetupDialogsMore : public SetupDialogs {};

TEST_F(SetupDialogsMore, TheClampLeavesRoomOrForcesParallelShift)
{
    ASSERT_NE(pBlock->lpMarginMode, nullptr);
    pBlock->BindMargin_Check.sCurrent = 1;
    pBlock->Layout_Check2.sCurrent = 1;
    pBlock->MarginEqual_Check.sCurrent = 0;
    Set(114, 257);   // the output is the original paper
    struct Case {
        SHORT zoomMin;
        bool forced;
    };
    // With a minimum zoom of 25 the page can be reduced to make room for the margins. At 100 no
    // reduction is possible, so the clamp reports a limit and the mode has to fall back from 2 to
    // 1.
    for (const Case c : {Case{25, false}, Case{100, true}}) {
        pBlock->Zoom.sMin = c.zoomMin;
        // Set anew for each case so that the mode found after OK was decided by this run alone.
        pBlock->lpMarginMode->sCurrent = 2;
        SHORT fMax = 0, fMin = 0, bMax = 0, bMin = 0, f = 10, b = 10;
        // The clamp is first called directly for its limits and flags, then the dialog is run to
        // see that it acts on the same outcome: the choice of reduction, control 2302, is disabled
        // exactly when the shift is forced.
        const DWORD bits = dwClampBindingMargins(pBlock, &fMax, &fMin, &bMax, &bMin, &f, &b);
        EXPECT_EQ((bits & (BINDMARGIN_FRONT_LIMIT | BINDMARGIN_BACK_LIMIT)) != 0, c.forced) << c.zoomMin;
        if (!c.forced) {
            EXPECT_EQ(fMax, 50);
            EXPECT_EQ(bMax, 50);
            EXPECT_EQ(bits, 0u);
        }
        bool reductionEnabled = true;
        people[2300] = [&](HWND d, int) {
            reductionEnabled = IsWindowEnabled(GetDlgItem(d, 2302)) != FALSE;
            rx::ui::ClickDlgItem(d, IDOK);
        };
        EXPECT_EQ(Run(2300), IDOK);
        EXPECT_EQ(reductionEnabled, !c.forced) << c.zoomMin;
        EXPECT_EQ(pBlock->lpMarginMode->sCurrent, c.forced ? 1 : 2) << c.zoomMin;
    }
}

TEST_F(SetupDialogsMore, TheOhpTrayOffersNoTransparencyType)
{
    ASSERT_NE(pBlock->lpPaperTypeTray, nullptr);
    ASSERT_NE(pBlock->lpOIPaperTray, nullptr);
    ASSERT_NE(pBlock->lpMediaType, nullptr);
    if (OptionIndexOfValue(pBlock->lpMediaType, 2) == 0xFFFF)
        GTEST_SKIP() << "no paper type 2";
    for (SHORT ohp : {0, 1}) {
        pBlock->OHPInterLeave_Check.sCurrent = ohp;
        // The interleave tray is made the same as the tray being edited. Paper type 2 must then
        // disappear from the combo while interleave is on, and be listed once while it is off.
        pBlock->lpOIPaperTray->sCurrent = pBlock->lpPaperTypeTray->sCurrent;
        std::vector<SHORT> types;
        people[2920] = [&](HWND d, int) {
            HWND combo = GetDlgItem(d, 2921);
            const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i)
                types.push_back(static_cast<SHORT>(SendMessageW(combo, CB_GETITEMDATA, i, 0)));
            rx::ui::ClickDlgItem(d, IDCANCEL);
        };
        Run(2920);
        EXPECT_EQ(std::count(types.begin(), types.end(), SHORT(2)), ohp == 1 ? 0 : 1) << ohp;
    }
}

TEST_F(SetupDialogsMore, TheOutOfRangeWarningNamesSixTexts)
{
    UserPapers();
    Paper(0).sUnit = 1;
    // The width is in thousandths of an inch: 2.000 inches are 50.8 mm, below the 90.0 mm at which
    // the permitted range begins. The length, 203.2 mm, is in range.
    Paper(0).lWidth = 2000;    // 50.8 mm: narrower than any tray takes
    Paper(0).lLength = 8000;
    std::memset(Paper(0).szName, 0, sizeof Paper(0).szName);
    std::memcpy(Paper(0).szName, u"Narrow", 12);
    // Called after the entry has been written directly, and again after the later change, so that
    // the list is brought up to date before the range is checked.
    vRefreshUserPapers(pBlock->pUserLists->pUserPapers);
    pBlock->lpMediaSize->sCurrent = 513;
    pBlock->lpOutputPaper->sCurrent = 257;
    ASSERT_FALSE(bIsCustomSizeInRange(nullptr, pBlock));
    boxes.clear();
    rxpi::vWarnCustomSizeOutOfRange(nullptr, pBlock);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string text = rx::ToUtf8(boxes[0]);
    EXPECT_NE(text.find("50.8 mm"), std::string::npos) << text;
    EXPECT_NE(text.find("( 90.0 - 297.0 mm )"), std::string::npos) << text;
    EXPECT_NE(text.find("( 140.0 - 432.0 mm )"), std::string::npos) << text;
    // A percent sign left in the text would mean that a placeholder of the message was not filled
    // in.
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    // A user paper that fits: no warning.
    Paper(0).lWidth = 8268;
    vRefreshUserPapers(pBlock->pUserLists->pUserPapers);
    boxes.clear();
    rxpi::vWarnCustomSizeOutOfRange(nullptr, pBlock);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace

namespace {

TEST_F(SetupDialogsMore, EveryDialogOpensFromTheLibraryAndRenders)
{
    // The user papers are set up first because dialog 2200, one of those opened below, works on
    // them.
    UserPapers();
    const std::string dir = rx::StateRoot() + "/png";
    rxtest::WriteFile(dir + "/.keep", "");
    for (WORD id : {1800, 2001, 2020, 2200, 2300, 2900, 2910, 2920, 2950, 3200, 3380}) {
        const std::string file = dir + "/dialog" + std::to_string(id) + ".png";
        bool drawn = false;
        people[id] = [&](HWND d, int) {
            drawn = rx::ui::RenderWindowToPng(d, file);
            rx::ui::ClickDlgItem(d, IDCANCEL);
        };
        EXPECT_EQ(Run(id), IDCANCEL) << id;
        EXPECT_TRUE(drawn) << id;
        EXPECT_GT(rxtest::ReadFile(file).size(), 100u) << id;
    }
}

}  // namespace

namespace {

// Chooses the last paper type that differs from the one shown.
void ChooseOtherType(HWND d)
{
    HWND combo = GetDlgItem(d, 2921);
    const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Goes from the end and passes over the entry now selected. With a single entry nothing is
    // chosen, which callers have to allow for.
    for (int i = n - 1; i >= 0; --i)
        if (i != sel) {
            rx::ui::SelectComboItem(combo, i);
            break;
        }
    rx::ui::PumpMessages();
}

TEST_F(SetupDialogsMore, ARowEditsTheTrayItShows)
{
    OPTIONLIST* trays = pBlock->lpPaperTypeTray;
    ASSERT_NE(trays, nullptr);
    ASSERT_GE(trays->sCount, 3);
    OPTIONRECORD* r = pOptionRecords(trays);
    for (SHORT i = 0; i < trays->sCount; ++i)
        r[i].sState = 1;
    // Hiding the first tray shifts the visible rows against the tray indexes by one, so a dialog
    // that took the row number for the tray index would edit the wrong tray.
    r[0].sState = 4;   // the first tray offers no row
    // The highest index that exists both as a tray and as a row of the media list; the smaller of
    // the two counts decides.
    const int last = trays->sCount < MEDIATYPELIST_ROWS ? trays->sCount - 1 : MEDIATYPELIST_ROWS - 1;
    for (auto& row : pBlock->MediaTypeList.aRow)
        row.MediaType = 1;
    int types = 0;
    people[2920] = [&](HWND d, int) {
        types = static_cast<int>(SendDlgItemMessageW(d, 2921, CB_GETCOUNT, 0, 0));
        ChooseOtherType(d);
        rx::ui::ClickDlgItem(d, IDOK);
    };
    people[2910] = [&](HWND d, int) {
        // The last row: the last tray (the first tray has no row).
        rx::ui::ClickListViewItem(GetDlgItem(d, 2911), last - 1);
        rx::ui::PumpMessages();
        EXPECT_EQ(trays->sCurrent, r[last].sValue);
        rx::ui::ClickDlgItem(d, 2912);
        rx::ui::PumpMessages();
        rx::ui::ClickDlgItem(d, IDOK);
    };
    EXPECT_EQ(Run(2910), IDOK);
    // If the tray takes a single type, ChooseOtherType had nothing to choose and the changed row
    // cannot be demanded.
    if (types < 2)
        GTEST_SKIP() << "the last tray takes one paper type";
    EXPECT_EQ(pBlock->MediaTypeList.aRow[last - 1].MediaType, 1);
    EXPECT_NE(pBlock->MediaTypeList.aRow[last].MediaType, 1);
}

TEST_F(SetupDialogsMore, ACancelledEditStillClearsAnOhpInterleaveWithoutTransparencies)
{
    // No row holds the transparency type, 2, while interleave is switched on below: a combination
    // that the dialog has to resolve.
    for (auto& row : pBlock->MediaTypeList.aRow)
        row.MediaType = 1;
    pBlock->OHPInterLeave_Check.sCurrent = 1;
    const std::vector<BYTE> rows(reinterpret_cast<BYTE*>(&pBlock->MediaTypeList),
                                 reinterpret_cast<BYTE*>(&pBlock->MediaTypeList) + sizeof(MEDIATYPELIST));
    bool unchecked = false;
    people[2920] = [&](HWND d, int) {
        // Another type is chosen and then given up with Cancel, so the rows must stay byte for
        // byte as they were, even though the return from this dialog makes the outer one look at
        // interleave again.
        ChooseOtherType(d);
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    people[2910] = [&](HWND d, int) {
        rx::ui::ClickDlgItem(d, 2912);
        rx::ui::PumpMessages();
        // Read before OK, this shows that the check box is cleared on the way back from the edit
        // and not merely when the dialog is accepted.
        unchecked = IsDlgButtonChecked(d, 2913) == BST_UNCHECKED;
        rx::ui::ClickDlgItem(d, IDOK);
    };
    EXPECT_EQ(Run(2910), IDOK);
    EXPECT_EQ(pBlock->OHPInterLeave_Check.sCurrent, 0);
    EXPECT_TRUE(unchecked);
    EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(&pBlock->MediaTypeList),
                                reinterpret_cast<BYTE*>(&pBlock->MediaTypeList) + sizeof(MEDIATYPELIST)),
              rows);
}

}  // namespace
