// The library dialogs run modally over a default block with a person acting
// on them through the dialog layer: saving, recalling with the scope of the
// details dialog, organizing (renames on focus loss, deletions, Cancel), the
// messages of the name checks, and the four dialogs rendered to PNG.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "page_host.h"
#include "rx/commctrl.h"
#include "rx/paths.h"
#include "rx/uiactions.h"
#include "rx/uirender.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/uiblock.h"
#include "setlib/libdialogs.h"
#include "setlib/library.h"

namespace {

using rx::ui::RequestKind;
using Person = std::function<void(HWND dlg, int round)>;

const std::u16string kDocs = u"C:\\Documents and Settings\\user\\My Documents";

class LibraryDialogs : public pagefx::PageHost {
protected:
    void SetUp() override {
        PageHost::SetUp();
        rxpi::vRegisterPageDefTemplates(pagefx::kModule);
        responder.reset();
        responder = std::make_unique<rx::ui::ScopedResponder>([this](const rx::ui::Request& q) {
            requests.push_back(q);
            if (q.kind == RequestKind::MessageBox) {
                boxes.push_back(q.text);
                rx::ui::Response r;
                r.answer = boxAnswer;
                return r;
            }
            if ((q.kind == RequestKind::OpenFile || q.kind == RequestKind::SaveFile) && !filePath.empty()) {
                rx::ui::Response r;
                r.path = filePath;
                r.answer = 1;
                filePath.clear();
                return r;
            }
            if (q.kind == RequestKind::Dialog && !q.propertySheet) {
                rx::ui::Response r;
                auto it = people.find(q.templateId);
                if (it != people.end() && q.round < 8) it->second(q.window, q.round);
                else rx::ui::ClickDlgItem(q.window, IDCANCEL);
                r.answer = 1;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        pBlock->dwChangePermission = 1;
        ASSERT_EQ(std::system(("mkdir -p '" + rx::MapPath(kDocs) + "'").c_str()), 0);
        bWriteLibraryFolder(pBlock->szPrinterName, u"UsetSave SaveFile", kDocs.c_str());
    }
    INT_PTR Run(WORD id) {
        return DialogBoxParamW(pagefx::kModule, MAKEINTRESOURCEW(id), nullptr, rxpi::pfnDialogProcOf(id),
                               reinterpret_cast<LPARAM>(pBlock));
    }
    // User entries saved through the library until it holds n; "nine" has
    // original size 9. Answers the display names by position.
    std::vector<std::u16string> MakeLibrary(DWORD n) {
        std::vector<std::u16string> names;
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        EXPECT_NE(lib, nullptr);
        if (!lib) return names;
        const SHORT original = pBlock->lpMediaSize->sCurrent;
        for (int i = 0; lib->dwCount < n; ++i) {
            const std::u16string name = i == 0 ? u"nine" : u"set" + rx::FromUtf8(std::to_string(i));
            pBlock->lpMediaSize->sCurrent = i == 0 ? 9 : original;
            EXPECT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), name.c_str(), u"note"));
        }
        pBlock->lpMediaSize->sCurrent = original;
        setlib::bWriteLibraryIndex(lib);
        for (DWORD i = 0; i < lib->dwCount; ++i) names.push_back(setlib::pLibraryEntryAt(lib, i)->szDisplayName);
        setlib::bFreeSettingsLibrary(lib);
        return names;
    }
    std::vector<std::u16string> Stored() {
        std::vector<std::u16string> names;
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryNoRewrite(nullptr, pBlock);
        if (!lib) return names;
        for (DWORD i = 0; i < lib->dwCount; ++i) names.push_back(setlib::pLibraryEntryAt(lib, i)->szDisplayName);
        setlib::bFreeSettingsLibrary(lib);
        return names;
    }
    static int PositionOf(const std::vector<std::u16string>& names, const std::u16string& name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<int>(i);
        return -1;
    }
    static bool Exists(const std::u16string& base) {
        const std::u16string path = kDocs + u"\\" + base + u".qsf";
        return bSettingFileExists(path.c_str()) != FALSE;
    }
    static std::u16string TextOf(HWND dlg, int id) {
        WCHAR t[600] = {};
        GetDlgItemTextW(dlg, id, t, 600);
        return t;
    }
    static void Put(HWND dlg, int id, std::u16string_view text) {
        rx::ui::ReplaceText(GetDlgItem(dlg, id), text);
        rx::ui::PumpMessages();
    }
    bool Shown(UINT id) const {
        LPCWSTR t = GetResourceString(id);
        for (const auto& b : boxes)
            if (t && b.find(t) != std::u16string::npos) return true;
        return false;
    }

    std::map<WORD, Person> people;
    std::vector<std::u16string> boxes;
    int boxAnswer = IDOK;
    std::u16string filePath;  // the next file dialog's answer, when set
};

TEST_F(LibraryDialogs, SaveWritesTheFileAndRefusesAnEmptyNameOnlyOnOk) {
    bool tabbedAway = false;
    people[2500] = [&](HWND d, int round) {
        if (round == 0) {
            EXPECT_EQ(TextOf(d, 2509), kDocs + u"\\");
            // Leaving the empty name field is allowed; OK is not.
            rx::ui::UserFocus(GetDlgItem(d, 2505));
            rx::ui::UserFocus(GetDlgItem(d, 2507));
            tabbedAway = boxes.empty();
            rx::ui::ClickDlgItem(d, IDOK);
            return;
        }
        Put(d, 2505, u"Weekly");
        Put(d, 2507, u"abc\r\ndef");
        rx::ui::ClickDlgItem(d, IDOK);
    };
    ASSERT_EQ(Run(2500), IDOK);
    EXPECT_TRUE(tabbedAway);
    EXPECT_TRUE(Shown(25750));
    EXPECT_TRUE(Exists(u"Weekly"));
    const std::vector<std::u16string> names = Stored();
    EXPECT_NE(PositionOf(names, u"Weekly"), -1);
    WCHAR folder[MAX_PATH] = {};
    bReadLibraryFolder(pBlock->szPrinterName, u"UsetSave SaveFile", folder, MAX_PATH);
    EXPECT_EQ(std::u16string(folder), kDocs);
}

TEST_F(LibraryDialogs, WithoutPermissionOnlyOkAndCancelOfTheSaveAreEnabled) {
    pBlock->dwChangePermission = 0;
    std::vector<int> enabled;
    people[2500] = [&](HWND d, int round) {
        if (round == 0) {
            for (int id : {2501, 2503, 2505, 2507, 2509, 2510, 2512, 2513, 166, 167, IDOK, IDCANCEL})
                if (IsWindowEnabled(GetDlgItem(d, id))) enabled.push_back(id);
            rx::ui::ClickDlgItem(d, IDOK);
        } else {
            rx::ui::ClickDlgItem(d, IDCANCEL);
        }
    };
    EXPECT_EQ(Run(2500), IDCANCEL);
    EXPECT_EQ(enabled, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_TRUE(Shown(25750));
}

TEST_F(LibraryDialogs, SaveChecksTheNameAgainstTheLibraryAndTheFolder) {
    MakeLibrary(2);
    struct Case {
        const char16_t* name;
        UINT message;
    };
    for (const Case c : {Case{u"NINE", 25754}, Case{u"a/b", 25751}, Case{u"bell\x07", 25768}}) {
        boxes.clear();
        people[2500] = [&](HWND d, int round) {
            if (round == 0) {
                // Pasted: control characters cannot be typed.
                SetDlgItemTextW(d, 2505, c.name);
                rx::ui::PumpMessages();
                rx::ui::ClickDlgItem(d, IDOK);
            } else {
                rx::ui::ClickDlgItem(d, IDCANCEL);
            }
        };
        EXPECT_EQ(Run(2500), IDCANCEL) << rx::ToUtf8(c.name);
        EXPECT_TRUE(Shown(c.message)) << rx::ToUtf8(c.name);
    }
    // A file of the name lies in the folder: the question; No keeps the dialog.
    rxtest::WriteFile(rx::MapPath(kDocs + u"\\other.qsf"), "[x]\r\n");
    boxes.clear();
    boxAnswer = IDNO;
    people[2500] = [&](HWND d, int round) {
        if (round == 0) {
            Put(d, 2505, u"other");
            rx::ui::ClickDlgItem(d, IDOK);
        } else {
            rx::ui::ClickDlgItem(d, IDCANCEL);
        }
    };
    EXPECT_EQ(Run(2500), IDCANCEL);
    EXPECT_TRUE(Shown(25755));
    EXPECT_EQ(rxtest::ReadFile(rx::MapPath(kDocs + u"\\other.qsf")), "[x]\r\n");
}

// An entry whose file was taken away keeps its name: saving under it asks
// whether these settings take its place, and says the file is gone, not
// that one lies in the folder. No keeps the dialog and the entry as it was;
// Yes writes the file, and the library holds that one entry of the name,
// whole again.
TEST_F(LibraryDialogs, SaveUnderAnEntryWhoseFileIsGoneAsksToTakeItsPlace) {
    const std::vector<std::u16string> names = MakeLibrary(3);
    ASSERT_GE(PositionOf(names, u"set1"), 0);
    ASSERT_EQ(std::remove(rx::MapPath(kDocs + u"\\set1.qsf").c_str()), 0);
    std::u16string missing = GetResourceString(25865);
    ASSERT_NE(missing.find(u"%s"), std::u16string::npos);
    missing.replace(missing.find(u"%s"), 2, u"set1.qsf");
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        boxes.clear();
        people[2500] = [&](HWND d, int round) {
            if (round == 0) {
                Put(d, 2505, u"set1");
                boxAnswer = answer;
                rx::ui::ClickDlgItem(d, IDOK);
                boxAnswer = IDOK;
            } else {
                rx::ui::ClickDlgItem(d, IDCANCEL);
            }
        };
        EXPECT_EQ(Run(2500), answer == IDYES ? IDOK : IDCANCEL);
        EXPECT_TRUE(Shown(25805));
        EXPECT_FALSE(Shown(25755));
        EXPECT_EQ(Exists(u"set1"), answer == IDYES);
        const std::vector<std::u16string> now = Stored();
        EXPECT_EQ(now.size(), names.size());
        EXPECT_EQ(PositionOf(now, u"set1") >= 0, answer == IDYES);
        EXPECT_EQ(PositionOf(now, missing) >= 0, answer == IDNO);
    }
}

// A setting file is named after its entry: a name that would make it a
// device of Windows ("CON.qsf" is the console, with or without blanks
// before the extension) is refused with the reason when saving, renaming
// and registering, and no file is made or renamed; names that only begin
// like a device's are files as any other.
TEST_F(LibraryDialogs, DeviceNamesOfWindowsNameNoSettingFile) {
    MakeLibrary(2);
    const std::u16string head = [] {
        std::u16string t = GetResourceString(25736);
        return t.substr(0, t.find(u"%s"));
    }();
    auto refusedWithReason = [&](const std::u16string& name) {
        for (const auto& b : boxes)
            if (b.find(head) != std::u16string::npos && b.find(u"\"" + name + u".qsf\"") != std::u16string::npos)
                return true;
        return false;
    };
    struct Case {
        const char16_t* name;
        bool refused;
    };
    const Case cases[] = {{u"CON", true},    {u"con", true},   {u"Prn", true},      {u"aux", true},
                          {u"NUL", true},    {u"COM1", true},  {u"lpt9", true},     {u"CON ", true},
                          {u"conin$", true}, {u"COM\u00b2", true}, {u"CONSOLE", false}, {u"COM10", false},
                          {u"LPT", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.name));
        boxes.clear();
        people[2500] = [&](HWND d, int round) {
            if (round == 0) {
                Put(d, 2505, c.name);
                rx::ui::ClickDlgItem(d, IDOK);
            } else {
                rx::ui::ClickDlgItem(d, IDCANCEL);
            }
        };
        EXPECT_EQ(Run(2500), c.refused ? IDCANCEL : IDOK);
        EXPECT_EQ(refusedWithReason(c.name), c.refused);
        EXPECT_EQ(Exists(c.name), !c.refused);
        EXPECT_EQ(PositionOf(Stored(), c.name) != -1, !c.refused);
    }
    // Renaming an entry to a device's name in the organize dialog.
    const int nine = PositionOf(Stored(), u"nine");
    ASSERT_GE(nine, 0);
    boxes.clear();
    people[2560] = [&](HWND d, int) {
        rx::ui::SelectListBoxItem(GetDlgItem(d, 2563), nine);
        rx::ui::PumpMessages();
        rx::ui::UserFocus(GetDlgItem(d, 2565));
        Put(d, 2565, u"nul");
        rx::ui::UserFocus(GetDlgItem(d, 2563));
        Put(d, 2565, u"nine");
        rx::ui::PressKey(d, VK_ESCAPE);
    };
    Run(2560);
    EXPECT_TRUE(refusedWithReason(u"nul"));
    EXPECT_TRUE(Exists(u"nine"));
    EXPECT_FALSE(Exists(u"nul"));
    EXPECT_NE(PositionOf(Stored(), u"nine"), -1);
    // Registering a file of such a name (made by a system that allows it).
    const std::u16string other = kDocs + u"\\other";
    ASSERT_EQ(std::system(("mkdir -p '" + rx::MapPath(other) + "'").c_str()), 0);
    const std::string nineFile = rxtest::ReadFile(rx::MapPath(kDocs + u"\\nine.qsf"));
    rxtest::WriteFile(rx::MapPath(other + u"\\Con.qsf"), nineFile);
    const size_t held = Stored().size();
    boxes.clear();
    filePath = other + u"\\Con.qsf";
    people[2560] = [&](HWND d, int) {
        rx::ui::ClickDlgItem(d, 2572);
        rx::ui::PressKey(d, VK_ESCAPE);
    };
    Run(2560);
    EXPECT_TRUE(refusedWithReason(u"Con"));
    EXPECT_EQ(Stored().size(), held);
}

TEST_F(LibraryDialogs, SaveIntoAFullLibraryShowsTheFullMessage) {
    MakeLibrary(25);
    int rounds = 0;
    people[2500] = [&](HWND d, int) {
        ++rounds;
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    EXPECT_EQ(Run(2500), IDCANCEL);
    EXPECT_EQ(rounds, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"25"), std::u16string::npos);
}

TEST_F(LibraryDialogs, RecallTakesTheSelectedEntryWithinTheScope) {
    const std::vector<std::u16string> names = MakeLibrary(3);
    const int nine = PositionOf(names, u"nine");
    ASSERT_GE(nine, 0);
    pBlock->p177.sCurrent = 1;  // recall the original size
    pBlock->lpMediaSize->sCurrent = 1;
    people[2520] = [&](HWND d, int) {
        rx::ui::SelectListBoxItem(GetDlgItem(d, 2523), nine);
        rx::ui::PumpMessages();
        EXPECT_EQ(TextOf(d, 2525), u"nine");
        EXPECT_EQ(TextOf(d, 2527), u"note");
        EXPECT_EQ(TextOf(d, 2529), kDocs + u"\\nine.qsf");
        EXPECT_GT(SendDlgItemMessageW(d, 2704, LVM_GETITEMCOUNT, 0, 0), 0);
        rx::ui::ClickDlgItem(d, IDOK);
    };
    ASSERT_EQ(Run(2520), IDOK);
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, 9);
}

TEST_F(LibraryDialogs, CancelOfTheRecallPutsBackTheScopeOfItsOpening) {
    MakeLibrary(1);
    const SHORT before[7] = {pBlock->p177.sCurrent, pBlock->p178.sCurrent, pBlock->p179.sCurrent,
                             pBlock->p180.sCurrent, pBlock->p181.sCurrent, pBlock->p182.sCurrent,
                             pBlock->p183.sCurrent};
    people[2540] = [&](HWND d, int) {
        rx::ui::ClickDlgItem(d, 2549);  // select all
        rx::ui::ClickDlgItem(d, IDOK);
    };
    bool allSet = false;
    people[2520] = [&](HWND d, int) {
        rx::ui::ClickDlgItem(d, 2535);
        rx::ui::PumpMessages();
        allSet = pBlock->p177.sCurrent == 1 && pBlock->p183.sCurrent == 1;
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    EXPECT_EQ(Run(2520), IDCANCEL);
    EXPECT_TRUE(allSet);
    const SHORT after[7] = {pBlock->p177.sCurrent, pBlock->p178.sCurrent, pBlock->p179.sCurrent,
                            pBlock->p180.sCurrent, pBlock->p181.sCurrent, pBlock->p182.sCurrent,
                            pBlock->p183.sCurrent};
    EXPECT_EQ(std::vector<SHORT>(before, before + 7), std::vector<SHORT>(after, after + 7));
}

TEST_F(LibraryDialogs, DetailsKeepCustomSizesOffOnARestrictedHost) {
    pBlock->dwRestrictedHost = 1;
    pBlock->p178.sCurrent = 1;
    bool disabled = false;
    people[2540] = [&](HWND d, int) {
        disabled = !IsWindowEnabled(GetDlgItem(d, 2543)) && IsDlgButtonChecked(d, 2543) == BST_UNCHECKED;
        EXPECT_EQ(GetDlgItem(d, 2547), nullptr);  // the fax cover box is not in the template
        rx::ui::ClickDlgItem(d, 2542);
        rx::ui::ClickDlgItem(d, IDOK);
    };
    const SHORT original = pBlock->p177.sCurrent;
    EXPECT_EQ(Run(2540), IDOK);
    EXPECT_TRUE(disabled);
    EXPECT_NE(pBlock->p177.sCurrent, original);
}

TEST_F(LibraryDialogs, RecallOfAnEmptyLibraryTellsAndCloses) {
    int rounds = 0;
    people[2520] = [&](HWND d, int) {
        ++rounds;
        rx::ui::ClickDlgItem(d, IDCANCEL);
    };
    // A first opening: the preset, when there is one, is the only entry.
    if (Stored().empty()) {
        EXPECT_EQ(Run(2520), IDCANCEL);
        EXPECT_EQ(rounds, 0);
        EXPECT_TRUE(Shown(25758));
    }
}

TEST_F(LibraryDialogs, OrganizeRenamesOnFocusLossRefusesDuplicatesAndCancelKeepsChanges) {
    const std::vector<std::u16string> names = MakeLibrary(3);
    const int nine = PositionOf(names, u"nine");
    const int set1 = PositionOf(names, u"set1");
    ASSERT_GE(nine, 0);
    ASSERT_GE(set1, 0);
    bool renamedAtOnce = false, refused = false;
    people[2560] = [&](HWND d, int) {
        rx::ui::SelectListBoxItem(GetDlgItem(d, 2563), nine);
        rx::ui::PumpMessages();
        rx::ui::UserFocus(GetDlgItem(d, 2565));
        Put(d, 2565, u"Monthly");
        rx::ui::UserFocus(GetDlgItem(d, 2567));
        renamedAtOnce = Exists(u"Monthly") && !Exists(u"nine");
        // Another entry's name: refused, the focus stays in the name field.
        rx::ui::UserFocus(GetDlgItem(d, 2565));
        Put(d, 2565, u"SET1");
        rx::ui::UserFocus(GetDlgItem(d, 2563));
        refused = Shown(25765) && GetFocus() == GetDlgItem(d, 2565);
        Put(d, 2565, u"Monthly");
        // Delete set1: the file stays on disk.
        rx::ui::SelectListBoxItem(GetDlgItem(d, 2563), set1);
        rx::ui::PumpMessages();
        boxAnswer = IDYES;
        rx::ui::ClickDlgItem(d, 2571);
        rx::ui::PressKey(d, VK_ESCAPE);  // the dialog has no Cancel button
    };
    EXPECT_EQ(Run(2560), IDCANCEL);
    EXPECT_TRUE(renamedAtOnce);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(Exists(u"set1"));
    const std::vector<std::u16string> now = Stored();
    EXPECT_EQ(PositionOf(now, u"set1"), -1);
    EXPECT_NE(PositionOf(now, u"Monthly"), -1);
}

// An entry whose file cannot be read (here cut short) shows its file name
// and why in read-only fields: closing the dialog over it, by its Close
// button or by Enter, refuses nothing, stores none of those texts, and the
// file and its place in the library stay as they are.
TEST_F(LibraryDialogs, OrganizeClosesOverAnEntryWhoseFileCannotBeRead) {
    const std::vector<std::u16string> names = MakeLibrary(2);
    const int set1 = PositionOf(names, u"set1");
    ASSERT_GE(set1, 0);
    const std::string path = rx::MapPath(kDocs + u"\\set1.qsf");
    const std::string whole = rxtest::ReadFile(path);
    ASSERT_GT(whole.size(), 3000u);
    const std::string cut = whole.substr(0, 3000);
    rxtest::WriteFile(path, cut);
    for (const int closeBy : {2575, IDOK}) {
        SCOPED_TRACE(closeBy);
        size_t before = 0;
        bool readOnly = false;
        std::u16string shownName;
        people[2560] = [&](HWND d, int round) {
            // A dialog that stayed open is ended here, so that the run
            // says so rather than waiting on the person.
            if (round > 0) {
                EndDialog(d, 0);
                return;
            }
            rx::ui::SelectListBoxItem(GetDlgItem(d, 2563), set1);
            rx::ui::PumpMessages();
            shownName = TextOf(d, 2565);
            readOnly = (GetWindowLongW(GetDlgItem(d, 2565), GWL_STYLE) & ES_READONLY) != 0;
            before = boxes.size();
            if (closeBy == IDOK) SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            else rx::ui::ClickDlgItem(d, 2575);
        };
        EXPECT_EQ(Run(2560), closeBy);
        EXPECT_NE(shownName.find(u"set1.qsf"), std::u16string::npos) << rx::ToUtf8(shownName);
        EXPECT_TRUE(readOnly);
        EXPECT_EQ(boxes.size(), before) << (boxes.empty() ? std::string() : rx::ToUtf8(boxes.back()));
        EXPECT_EQ(rxtest::ReadFile(path), cut);
        const std::vector<std::u16string> now = Stored();
        ASSERT_EQ(now.size(), names.size());
        EXPECT_EQ(now[static_cast<size_t>(set1)], shownName);
    }
}

// An entry whose file was taken away (here deleted): the dialog's opening
// names the file by its path, once; the entry is listed under its file name
// as missing, with why in read-only fields (drawn to
// library_dialogs/organize_missing.png), and a later opening says no more
// of it. Deleted from the library, it is gone from the stored library, and
// no file is made in its place.
TEST_F(LibraryDialogs, OrganizeShowsAnEntryWhoseFileIsGoneAndDeletesIt) {
    const std::vector<std::u16string> names = MakeLibrary(3);
    const int set1 = PositionOf(names, u"set1");
    ASSERT_GE(set1, 0);
    const std::u16string path = kDocs + u"\\set1.qsf";
    ASSERT_EQ(std::remove(rx::MapPath(path).c_str()), 0);
    std::u16string listed = GetResourceString(25865);
    ASSERT_NE(listed.find(u"%s"), std::u16string::npos);
    listed.replace(listed.find(u"%s"), 2, u"set1.qsf");
    const std::string png = rxtest::BinDir() + "/library_dialogs/organize_missing.png";
    rxtest::WriteFile(rxtest::BinDir() + "/library_dialogs/.keep", "");
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "deleting it" : "looking at it");
        const size_t before = boxes.size();
        size_t toldAtOpening = 0;
        std::u16string shownName, shownComment;
        bool readOnly = false, drawn = false;
        people[2560] = [&](HWND d, int round) {
            if (round > 0) {
                EndDialog(d, 0);
                return;
            }
            toldAtOpening = boxes.size() - before;
            rx::ui::SelectListBoxItem(GetDlgItem(d, 2563), set1);
            rx::ui::PumpMessages();
            shownName = TextOf(d, 2565);
            shownComment = TextOf(d, 2567);
            readOnly = (GetWindowLongW(GetDlgItem(d, 2565), GWL_STYLE) & ES_READONLY) != 0;
            if (!remove) drawn = rx::ui::RenderWindowToPng(d, png);
            if (remove) {
                boxAnswer = IDYES;
                rx::ui::ClickDlgItem(d, 2571);
                boxAnswer = IDOK;
            }
            rx::ui::ClickDlgItem(d, 2575);
        };
        EXPECT_EQ(Run(2560), 2575);
        // Told at the first opening only, by the file's path.
        ASSERT_EQ(toldAtOpening, remove ? 0u : 1u);
        if (!remove) {
            const std::u16string said = boxes[before];
            EXPECT_NE(said.find(u"\"" + path + u"\""), std::u16string::npos) << rx::ToUtf8(said);
            EXPECT_NE(said.find(GetResourceString(25866)), std::u16string::npos) << rx::ToUtf8(said);
            EXPECT_TRUE(drawn);
            EXPECT_GT(rxtest::ReadFile(png).size(), 1000u);
        }
        EXPECT_EQ(shownName, listed);
        EXPECT_TRUE(readOnly);
        EXPECT_NE(shownComment.find(GetResourceString(25866)), std::u16string::npos) << rx::ToUtf8(shownComment);
    }
    const std::vector<std::u16string> now = Stored();
    EXPECT_EQ(now.size(), names.size() - 1);
    EXPECT_EQ(PositionOf(now, listed), -1);
    EXPECT_EQ(PositionOf(now, u"set1"), -1);
    EXPECT_FALSE(Exists(u"set1"));
}

// The library's list shows each entry in one row of its width, as its font
// draws it: a name wider than that ends in "..." where the rest was cut; an
// entry whose file is gone keeps its mark, "(missing)", and its file's name
// is cut instead, whatever letters it has (the Organize dialog at the long
// name beyond ASCII drawn to library_dialogs/organize_long_missing.png). The
// stored name of such an entry keeps the mark too.
TEST_F(LibraryDialogs, ANameWiderThanTheListIsCutAndTheMissingMarkStays) {
    struct Case {
        std::u16string name;
        bool gone;
    };
    const Case cases[] = {
        {u"short", true},
        {u"Quarterly-statement-of-the-northern-warehouse-accounts-2026", true},
        {u"\u0132sselmeer-\u00DCberweisungstr\u00E4ger \u00C5ngstr\u00F6m \u6771\u4EAC", true},
        {u"Quarterly-statement-of-the-southern-warehouse-accounts-2026", false},
    };
    const size_t drawnCase = 2;
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
    ASSERT_NE(lib, nullptr);
    for (const Case& c : cases) ASSERT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), c.name.c_str(), u"note"));
    ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
    std::vector<int> at;
    for (const Case& c : cases) {
        at.push_back(-1);
        for (DWORD i = 0; i < lib->dwCount; ++i)
            if (c.name == setlib::pLibraryEntryAt(lib, i)->szBaseName) at.back() = static_cast<int>(i);
        ASSERT_GE(at.back(), 0) << rx::ToUtf8(c.name);
    }
    setlib::bFreeSettingsLibrary(lib);
    for (const Case& c : cases)
        if (c.gone) ASSERT_EQ(std::remove(rx::MapPath(kDocs + u"\\" + c.name + u".qsf").c_str()), 0);
    std::u16string mark = GetResourceString(25865);
    ASSERT_NE(mark.find(u"%s"), std::u16string::npos);
    const std::u16string before = mark.substr(0, mark.find(u"%s")), after = mark.substr(mark.find(u"%s") + 2);

    const std::string png = rxtest::BinDir() + "/library_dialogs/organize_long_missing.png";
    rxtest::WriteFile(rxtest::BinDir() + "/library_dialogs/.keep", "");
    std::vector<std::u16string> rows;
    std::vector<int> widths, inkRight;
    int room = 0, listRight = 0;
    std::u16string shownName;
    std::vector<rx::ui::FitProblem> problems;
    bool drawn = false;
    people[2560] = [&](HWND d, int round) {
        if (round > 0) {
            EndDialog(d, 0);
            return;
        }
        HWND list = GetDlgItem(d, 2563);
        rx::ui::SelectListBoxItem(list, at[drawnCase]);
        rx::ui::PumpMessages();
        shownName = TextOf(d, 2565);
        // Each row as the list holds it, measured in the list's font.
        RECT client{};
        GetClientRect(list, &client);
        room = static_cast<int>(client.right);
        HDC dc = GetDC(list);
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
        const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            WCHAR text[200] = {};
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            rows.emplace_back(text);
            SIZE size{};
            GetTextExtentPoint32W(dc, text, static_cast<int>(rows.back().size()), &size);
            widths.push_back(static_cast<int>(size.cx));
        }
        ReleaseDC(list, dc);
        // The rows as drawn: the rightmost ink of each (a colour other than
        // the row's background), in the list's client area within the line
        // of its sunken edge.
        rx::ui::RenderedImage image;
        drawn = rx::ui::RenderWindow(d, image, problems) && rx::ui::WritePng(image, png);
        RECT frame{};
        GetWindowRect(d, &frame);
        POINT origin{0, 0};
        ClientToScreen(list, &origin);
        const int x0 = origin.x - frame.left, y0 = origin.y - frame.top;
        listRight = x0 + room;
        const int rowHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        for (int i = 0; i < n; ++i) {
            int right = -1;
            const COLORREF ground = image.At(x0 + 1, y0 + i * rowHeight + 1);
            for (int y = std::max(y0 + 1, y0 + i * rowHeight); y < y0 + (i + 1) * rowHeight; ++y)
                for (int x = x0 + 1; x < listRight - 1; ++x)
                    if (image.At(x, y) != ground) right = std::max(right, x);
            inkRight.push_back(right);
        }
        rx::ui::ClickDlgItem(d, 2575);
    };
    EXPECT_EQ(Run(2560), 2575);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(problems.empty()) << rx::ui::DescribeFitProblems(problems);
    ASSERT_EQ(rows.size(), std::size(cases));
    ASSERT_GT(room, 40);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(rx::ToUtf8(c.name));
        const size_t i = static_cast<size_t>(at[k]);
        const std::u16string& row = rows[i];
        const std::u16string whole = c.gone ? before + c.name + u".qsf" + after : c.name;
        // Whole in the row, with a pixel of room at each side, and drawn so.
        EXPECT_LE(widths[i] + 4, room) << rx::ToUtf8(row);
        EXPECT_GT(inkRight[i], 0) << rx::ToUtf8(row);
        EXPECT_LT(inkRight[i], listRight - 2) << rx::ToUtf8(row);
        if (k == 0) {
            EXPECT_EQ(row, whole);
            continue;
        }
        // Cut with "...", the mark after it; the start of the name kept, and
        // the row not cut shorter than it needs (it fills half of it at least).
        const std::u16string tail = c.gone ? u"..." + after : u"...";
        ASSERT_GT(row.size(), before.size() + tail.size()) << rx::ToUtf8(row);
        EXPECT_EQ(row.substr(row.size() - tail.size()), tail) << rx::ToUtf8(row);
        const std::u16string kept = row.substr(before.size(), row.size() - before.size() - tail.size());
        EXPECT_GE(kept.size(), 4u) << rx::ToUtf8(row);
        EXPECT_EQ(c.name.rfind(kept, 0), 0u) << rx::ToUtf8(row);
        EXPECT_GT(widths[i] * 2, room) << rx::ToUtf8(row);
    }
    // The entry's own name, in its field and stored, keeps the mark: cut to
    // the length of a name when it is longer.
    const std::vector<std::u16string> now = Stored();
    for (size_t k = 0; k < std::size(cases); ++k) {
        if (!cases[k].gone) continue;
        const std::u16string& name = now[static_cast<size_t>(at[k])];
        EXPECT_EQ(name.substr(name.size() - after.size()), after) << rx::ToUtf8(name);
        EXPECT_EQ(name.rfind(before, 0), 0u) << rx::ToUtf8(name);
        EXPECT_LT(name.size(), static_cast<size_t>(LIB_NAME_CCH));
        if (k == drawnCase) EXPECT_EQ(shownName, name);
    }
    EXPECT_EQ(now[static_cast<size_t>(at[1])].substr(0, 10), cases[1].name.substr(0, 10));
    EXPECT_EQ(now[static_cast<size_t>(at[1])].substr(now[static_cast<size_t>(at[1])].size() - 3 - after.size(), 3),
              u"...");
}

// The colours of an arrow button's picture: its top-left corner and its
// middle (inside the arrow); 0xFFFFFFFF without a picture.
struct ArrowColours {
    COLORREF corner = 0xFFFFFFFF, middle = 0xFFFFFFFF;
};
ArrowColours ArrowPicture(HWND button) {
    ArrowColours c;
    auto bm = reinterpret_cast<HBITMAP>(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0));
    if (!bm) return c;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    c.corner = GetPixel(dc, 0, 0);
    c.middle = GetPixel(dc, 8, 8);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

TEST_F(LibraryDialogs, OrganizeArrowsFollowTheSelection) {
    const std::vector<std::u16string> names = MakeLibrary(2);
    const DWORD n = static_cast<DWORD>(names.size());
    struct Seen {
        bool up, down;
        ArrowColours upPicture, downPicture;
    };
    std::vector<Seen> seen;
    people[2560] = [&](HWND d, int) {
        for (DWORD i = 0; i < n; ++i) {
            rx::ui::SelectListBoxItem(GetDlgItem(d, 2563), static_cast<int>(i));
            rx::ui::PumpMessages();
            seen.push_back({IsWindowEnabled(GetDlgItem(d, 2569)) != FALSE, IsWindowEnabled(GetDlgItem(d, 2570)) != FALSE,
                            ArrowPicture(GetDlgItem(d, 2569)), ArrowPicture(GetDlgItem(d, 2570))});
        }
        // Moving the last entry up swaps the first two positions.
        rx::ui::ClickDlgItem(d, 2569);
        rx::ui::ClickDlgItem(d, 2575);
    };
    EXPECT_EQ(Run(2560), 2575);
    ASSERT_EQ(seen.size(), n);
    EXPECT_FALSE(seen.front().up);
    EXPECT_FALSE(seen.back().down);
    EXPECT_TRUE(seen.front().down);
    EXPECT_TRUE(seen.back().up);
    // An enabled arrow stands on the window colour, a disabled one on the
    // button face; the arrow itself is black in both.
    for (const Seen& s : seen) {
        for (const auto& [on, picture] : {std::pair{s.up, s.upPicture}, std::pair{s.down, s.downPicture}}) {
            SCOPED_TRACE(on ? "enabled" : "disabled");
            EXPECT_EQ(picture.corner, GetSysColor(on ? COLOR_WINDOW : COLOR_3DFACE));
            EXPECT_EQ(picture.middle, RGB(0, 0, 0));
        }
    }
    const std::vector<std::u16string> now = Stored();
    ASSERT_EQ(now.size(), n);
    EXPECT_EQ(now[n - 2], names[n - 1]);
    EXPECT_EQ(now[n - 1], names[n - 2]);
}

TEST_F(LibraryDialogs, EveryDialogRendersWithItsSummaryAndPictures) {
    MakeLibrary(2);
    const std::string dir = rxtest::BinDir() + "/library_dialogs";
    rxtest::WriteFile(dir + "/.keep", "");
    for (WORD id : {2500, 2520, 2540, 2560}) {
        const std::string file = dir + "/dialog" + std::to_string(id) + ".png";
        bool drawn = false;
        people[id] = [&, id](HWND d, int) {
            if (id != 2540) {
                const int list = id == 2500 ? 2703 : id == 2520 ? 2704 : 2705;
                EXPECT_GT(SendDlgItemMessageW(d, list, LVM_GETITEMCOUNT, 0, 0), 0) << id;
            }
            drawn = rx::ui::RenderWindowToPng(d, file);
            rx::ui::ClickDlgItem(d, id == 2560 ? 2575 : IDCANCEL);
        };
        Run(id);
        EXPECT_TRUE(drawn) << id;
        EXPECT_GT(rxtest::ReadFile(file).size(), 1000u) << id;
    }
}

// The settings summary of the save, recall and organize dialogs: a person
// switches its tabs as at the terminal (a tab chosen by number, the arrow
// keys), the list shows that tab's settings of the entry (the rows of its
// summary table), and each tab is drawn, every text whole.
TEST_F(LibraryDialogs, EverySummaryTabIsReachedAndDrawnWhole) {
    MakeLibrary(2);
    const std::string dir = rxtest::BinDir() + "/library_dialogs";
    rxtest::WriteFile(dir + "/.keep", "");
    for (WORD id : {2500, 2520, 2560}) {
        SCOPED_TRACE(id);
        const WORD tabId = id == 2500 ? 2700 : id == 2520 ? 2701 : 2702;
        int tabs = 0;
        people[id] = [&, id](HWND d, int) {
            HWND tab = GetDlgItem(d, tabId);
            ASSERT_NE(tab, nullptr);
            tabs = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
            std::vector<std::vector<std::u16string>> seen;
            for (int t = 0; t < tabs; ++t) {
                SCOPED_TRACE(t);
                if (t == 0) EXPECT_TRUE(rx::ui::SelectTab(tab, 0));
                else EXPECT_TRUE(rx::ui::PressKey(tab, VK_RIGHT));  // the next tab
                rx::ui::PumpMessages();
                EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), t);
                // The list holds the rows of this tab's table.
                HWND list = GetDlgItem(d, tabId + 3);
                std::vector<std::u16string> rows;
                const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
                for (int r = 0; r < n; ++r) {
                    WCHAR text[300] = {};
                    LVITEMW item{};
                    item.pszText = text;
                    item.cchTextMax = 300;
                    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
                    rows.emplace_back(text);
                }
                EXPECT_FALSE(rows.empty());
                for (const auto& before : seen) EXPECT_NE(rows, before) << "the list did not change with the tab";
                seen.push_back(rows);
                // Drawn on this tab, every text whole.
                rx::ui::RenderedImage image;
                std::vector<rx::ui::FitProblem> problems;
                ASSERT_TRUE(rx::ui::RenderWindow(d, image, problems));
                EXPECT_TRUE(problems.empty()) << rx::ui::DescribeFitProblems(problems);
                EXPECT_TRUE(rx::ui::WritePng(image, dir + "/dialog" + std::to_string(id) + "-tab" +
                                                        std::to_string(t) + ".png"));
            }
            // The right arrow on the last tab stays there.
            EXPECT_TRUE(rx::ui::PressKey(tab, VK_RIGHT));
            EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), tabs - 1);
            rx::ui::ClickDlgItem(d, id == 2560 ? 2575 : IDCANCEL);
        };
        Run(id);
        EXPECT_EQ(tabs, 6);
    }
}

TEST(LibraryNameChecks, TheSavePickersPath) {
    struct Case {
        const char16_t* path;
        WORD name, ext;
        int result;
    };
    const Case cases[] = {
        {u"", 0, 0, 0},
        {u"C:\\a\\week.qsf", 5, 10, 2},
        {u"C:\\a\\week.QSF", 5, 10, 2},
        {u"C:\\a\\week.txt", 5, 10, 1},
        {u"C:\\a\\week", 5, 0, 1},
        {u"C:\\a\\con.qsf", 5, 9, 1},
        {u"C:\\a\\console.qsf", 5, 13, 2},
    };
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    for (const Case& c : cases) EXPECT_EQ(iCheckSaveTarget(nullptr, c.path, c.name, c.ext), c.result) << rx::ToUtf8(c.path);
    EXPECT_TRUE(bHasNoInvalidNameChars(u"Weekly report"));
    EXPECT_FALSE(bHasNoInvalidNameChars(u"v1.2"));
    EXPECT_FALSE(bHasNoControlChars(u"a\x7f"));
}

}  // namespace
