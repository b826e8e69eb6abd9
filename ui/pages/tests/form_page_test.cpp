// The form page hosted alone over a default block, with form files written
// by the tests (a PCL XL comment with the driver information, as the
// overlay-creation job leaves it): the list and its stored form list, the
// mode radios, sorting, deleting, and the checks when the page is left, with
// a responder answering the file dialogs and the questions.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <deque>
#include <map>
#include <string>

#include "page_host.h"
#include "rxtest.h"
#include "pages/form_page.h"
#include "rx/commctrl.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/formclaims.h"
#include "settings/regstore.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace {

namespace fs = std::filesystem;
using rx::ui::RequestKind;

// A form file: some stream bytes, then the comment with the driver
// information "key=value;" (the own values of the block, with overrides; no
// comment at all when bComment is false), padded to at least `size` bytes.
std::string FormBytes(UIPARAMBLOCK* b, const std::map<std::u16string, std::u16string>& over, bool bComment = true,
                      size_t size = 400)
{
    std::string out = ") HP-PCL XL;2;0\n";
    out.append(200, '\0');
    if (bComment) {
        vFillDriverInfoFromUi(b);
        std::string text;
        for (const DRIVERINFO* p = pGetDriverInfoTable(); p->szKey[0] != 0; ++p) {
            std::u16string key(p->szKey), value(p->szOwn);
            if (auto it = over.find(key); it != over.end())
                value = it->second;
            text += rx::ToUtf8(key) + "=" + rx::ToUtf8(value) + ";";
        }
        out += static_cast<char>(0xC8);
        out += static_cast<char>(0xC1);
        out += static_cast<char>(text.size() & 0xFF);
        out += static_cast<char>(text.size() >> 8);
        out += text;
        out += static_cast<char>(0xF8);
        out += static_cast<char>(0x81);
        out += static_cast<char>(0x47);
    }
    // A whole form: its drawing in a graphics state (PushGS, PopGS).
    out += "\x61\x60";
    if (out.size() < size)
        out.append(size - out.size(), '\0');
    return out;
}

class FormPage : public pagefx::PageHost {
protected:
    void SetUp() override
    {
        PageHost::SetUp();
        responder.reset();
        responder = std::make_unique<rx::ui::ScopedResponder>([this](const rx::ui::Request& q) {
            requests.push_back(q);
            rx::ui::Response r;
            if (q.kind == RequestKind::MessageBox && !boxAnswers.empty()) {
                r.answer = boxAnswers.front();
                boxAnswers.pop_front();
                return r;
            }
            if ((q.kind == RequestKind::OpenFile || q.kind == RequestKind::SaveFile) && !fileAnswers.empty()) {
                r.path = fileAnswers.front();
                fileAnswers.pop_front();
                r.answer = r.path.empty() ? 0 : 1;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        list = rxpi::pGetFormList(pBlock);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->Files.pFiles, nullptr);
        linuxDir = rx::DriverDirectory() + "/forms";
        fs::remove_all(linuxDir);
        fs::create_directories(linuxDir);
        winDir = rx::DriverDirectoryW() + u"\\forms\\";
    }
    void TearDown() override
    {
        PageHost::TearDown();
        std::error_code ec;
        fs::permissions(linuxDir, fs::perms::all, ec);
        fs::remove_all(linuxDir, ec);
    }

    // Writes a form file into the forms folder; its Windows path.
    std::u16string Form(const std::string& name, const std::string& bytes)
    {
        std::ofstream(linuxDir + "/" + name, std::ios::binary) << bytes;
        return winDir + rx::FromUtf8(name);
    }
    std::u16string Good(const std::string& name) { return Form(name, FormBytes(pBlock, {})); }
    void List(std::initializer_list<std::u16string> paths)
    {
        rxpi::bResetFormFileList(pBlock);
        for (const auto& p : paths)
            rxpi::bAddFormFile(pBlock, p.c_str());
    }
    std::vector<std::u16string> Stored() const
    {
        std::vector<std::u16string> v;
        for (int i = 0; i < rxpi::kFormFiles && list->Files.pFiles[i][0] != 0; ++i)
            v.emplace_back(list->Files.pFiles[i]);
        return v;
    }
    HWND OpenForm()
    {
        Open(rxpi::FormTemplate(), rxpi::FormPageProc);
        return page;
    }
    int Rows() const { return static_cast<int>(SendMessageW(Item(412), LVM_GETITEMCOUNT, 0, 0)); }
    std::u16string CellOf(int row, int col) const
    {
        WCHAR t[300] = {};
        LVITEMW it{};
        it.iSubItem = col;
        it.pszText = t;
        it.cchTextMax = 300;
        SendMessageW(Item(412), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
        return t;
    }
    std::u16string LongText(int id) const
    {
        WCHAR t[300] = {};
        GetWindowTextW(Item(id), t, 300);
        return t;
    }
    void ClickHeader(int col)
    {
        NMLISTVIEW nm{};
        nm.hdr = NMHDR{Item(412), 412, static_cast<UINT>(LVN_COLUMNCLICK)};
        nm.iItem = -1;
        nm.iSubItem = col;
        SendMessageW(page, WM_NOTIFY, 412, reinterpret_cast<LPARAM>(&nm));
    }
    void Click(int id)
    {
        rx::ui::ClickDlgItem(page, id);
        rx::ui::PumpMessages();
    }
    void SetWritten(const std::string& name, int year, int month, int day)
    {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        fs::last_write_time(linuxDir + "/" + name,
                            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(t)));
    }
    int Boxes() const { return Count(RequestKind::MessageBox); }
    const rx::ui::Request* LastBox() const
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->kind == RequestKind::MessageBox)
                return &*it;
        return nullptr;
    }

    FORMLIST* list = nullptr;
    std::string linuxDir;
    std::u16string winDir;
    std::deque<int> boxAnswers;
    std::deque<std::u16string> fileAnswers;
};

// ---- the list and the stored form list ----

TEST_F(FormPage, APendingCreatePathJoinsTheListOnceItsFileExists)
{
    // Made by this person's job (its digest kept with their forms), made by
    // it and changed since (named damaged in the list), or by another's:
    // only the first two join this person's list; the other stays the path
    // to make, which the job writes over only after the question.
    const std::u16string made = Good("made.ztf");
    const std::u16string changed = Good("changed.ztf");
    const std::u16string others = Good("others.ztf");
    const std::u16string pending = winDir + u"later.ztf";
    char digest[65] = {};
    ASSERT_TRUE(rxpi::bFormFileDigest(made.c_str(), digest));
    ASSERT_EQ(rxform::AddFormClaim(made.c_str(), rxform::kFormClaimMade, digest), ERROR_SUCCESS);
    ASSERT_EQ(rxpi::iFormClaim(made.c_str()), rxpi::FORMCLAIM_MADE);
    ASSERT_TRUE(rxpi::bFormFileDigest(changed.c_str(), digest));
    ASSERT_EQ(rxform::AddFormClaim(changed.c_str(), rxform::kFormClaimMade, digest), ERROR_SUCCESS);
    {
        std::ofstream cut(linuxDir + "/changed.ztf", std::ios::binary | std::ios::app);
        cut << "more";
    }
    ASSERT_EQ(rxpi::iFormClaim(changed.c_str()), rxpi::FORMCLAIM_NONE);
    ASSERT_TRUE(rxpi::bFormMadeAt(changed.c_str()));
    ASSERT_EQ(rxpi::iFormClaim(others.c_str()), rxpi::FORMCLAIM_NONE);
    ASSERT_FALSE(rxpi::bFormMadeAt(others.c_str()));
    for (const auto& [path, joins] : {std::pair{made, true}, std::pair{changed, true}, std::pair{others, false},
                                      std::pair{pending, false}}) {
        SCOPED_TRACE(rx::ToUtf8(path));
        List({});
        list->szCreateFile[0] = 0;
        pAppendBounded(list->szCreateFile, path.c_str(), MAX_PATH);
        pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 2;
        OpenForm();
        if (joins) {
            EXPECT_EQ(list->szCreateFile[0], 0);
            EXPECT_EQ(Stored(), std::vector<std::u16string>{path});
            EXPECT_EQ(Rows(), 1);
        } else if (path == others) {
            EXPECT_EQ(std::u16string(list->szCreateFile), others);
            EXPECT_TRUE(Stored().empty());
        } else {
            EXPECT_EQ(std::u16string(list->szCreateFile), pending);
            EXPECT_TRUE(Stored().empty());
            // Mode 2 shows the pending path.
            EXPECT_EQ(LongText(410), u"later.ztf");
            EXPECT_EQ(LongText(417), winDir);
        }
        DestroyWindow(page);
        page = nullptr;
    }
}

// Filling the view drops an entry whose file or folder is gone or whose file
// no longer suits this driver; one that exists but cannot be read at the
// moment stays stored without a row.
TEST_F(FormPage, FillingDropsGoneAndIncompatibleFilesOnly)
{
    const std::u16string keep = Good("keep.ztf");
    const std::u16string gone = winDir + u"gone.ztf";
    const std::u16string otherModel = Form("model.ztf", FormBytes(pBlock, {{u"Model", u"Another Model"}}));
    const std::u16string noComment = Form("plain.ztf", FormBytes(pBlock, {}, false));
    const std::u16string noFolder = winDir + u"nowhere\\x.ztf";
    // Stands for a file on a share that does not answer: it exists but does not open.
    fs::create_directories(linuxDir + "/busy.ztf");
    const std::u16string busy = winDir + u"busy.ztf";
    List({gone, keep, otherModel, busy, noComment, noFolder});
    OpenForm();
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(CellOf(0, 0), u"keep.ztf");
    EXPECT_EQ(CellOf(0, 1), winDir);
    EXPECT_EQ(Stored(), (std::vector<std::u16string>{keep, busy}));
    EXPECT_EQ(list->Files.wCount, 2);
}

// A form is offered only in a sheet of its own printer language: the other
// language's forms have no row but stay stored (after the rows, so that a
// row's number is its entry's), and come back when the sheet speaks their
// language; so do the forms of a higher PCL XL class than the sheet's (the
// printer may speak that class again); the forms of another driver go.
TEST_F(FormPage, FormsOfTheOtherLanguageStayListedWithoutARow)
{
    ASSERT_NE(pBlock->lpPDLType, nullptr);
    const std::u16string xl1 = Form("xl1.ztf", FormBytes(pBlock, {{u"PDL", u"2"}}));
    const std::u16string pcl5 = Form("pcl5.ztf", FormBytes(pBlock, {{u"PDL", u"1"}}));
    const std::u16string xl2 = Form("xl2.ztf", FormBytes(pBlock, {{u"PDL", u"3"}}));
    const std::u16string otherModel =
        Form("model.ztf", FormBytes(pBlock, {{u"PDL", u"2"}, {u"Model", u"Another Model"}}));
    List({xl1, pcl5, otherModel, xl2});
    struct Step {
        SHORT pdl;
        std::vector<std::u16string> rows;
        std::vector<std::u16string> stored;
    };
    const Step steps[] = {
        {1, {u"pcl5.ztf"}, {pcl5, xl1, xl2}},             // a PCL 5e sheet
        {3, {u"xl1.ztf", u"xl2.ztf"}, {xl1, xl2, pcl5}},  // PCL XL class 2.0
        {1, {u"pcl5.ztf"}, {pcl5, xl1, xl2}},
        {2, {u"xl1.ztf"}, {xl1, pcl5, xl2}},              // class 1.1: a 2.0 form stays without a row
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "PDL " << s.pdl);
        pBlock->lpPDLType->sCurrent = pBlock->lpPDLType->sApplied = s.pdl;
        pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 1;
        OpenForm();
        std::vector<std::u16string> rows;
        for (int r = 0; r < Rows(); ++r) rows.push_back(CellOf(r, 0));
        EXPECT_EQ(rows, s.rows);
        EXPECT_EQ(Stored(), s.stored);
        // Leaving in print mode rebuilds the stored list from the rows: the
        // other language's forms stay after them.
        pBlock->lpOverlay->sCurrent = 3;
        SendMessageW(Item(412), WM_NULL, 0, 0);
        rxpi::vRebuildFormFileList(page, pBlock);
        EXPECT_EQ(Stored(), s.stored);
        Notify(static_cast<UINT>(PSN_APPLY));
        DestroyWindow(page);
        page = nullptr;
    }
}

// The form the settings chose, of the other printer language: the sheet
// says so when it opens in print mode, selects no row of it, and keeps the
// form in the list; choosing it by name or browsing for it names its
// language.
TEST_F(FormPage, AChosenFormOfTheOtherLanguageIsNamed)
{
    const std::u16string pcl5 = Form("pcl5.ztf", FormBytes(pBlock, {{u"PDL", u"1"}}));
    const std::u16string xl = Form("letter.ztf", FormBytes(pBlock, {{u"PDL", u"2"}}));
    List({pcl5, xl});
    pBlock->lpPDLType->sCurrent = pBlock->lpPDLType->sApplied = 1;
    pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 3;
    pBlock->bOverlayIndex = 1;   // letter.ztf
    OpenForm();
    ASSERT_EQ(Boxes(), 1);
    const std::u16string told = LastBox()->text;
    EXPECT_NE(told.find(u"letter.ztf"), std::u16string::npos) << rx::ToUtf8(told);
    EXPECT_NE(told.find(u"PCL XL"), std::u16string::npos) << rx::ToUtf8(told);
    EXPECT_EQ(LastBox()->style & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Stored(), (std::vector<std::u16string>{pcl5, xl}));
    // Typed into the file name in print mode: refused with its language.
    SetWindowTextW(Item(410), u"letter.ztf");
    SetWindowTextW(Item(417), winDir.c_str());
    Notify(static_cast<UINT>(PSN_KILLACTIVE));
    EXPECT_EQ(Result(), 1);
    EXPECT_NE(LastBox()->text.find(u"PCL XL"), std::u16string::npos) << rx::ToUtf8(LastBox()->text);
    EXPECT_EQ(Stored(), (std::vector<std::u16string>{pcl5, xl}));
    // Opened in a PCL XL sheet, the same choice is its row, and nothing is said.
    Notify(static_cast<UINT>(PSN_RESET));
    DestroyWindow(page);
    page = nullptr;
    requests.clear();
    pBlock->lpPDLType->sCurrent = pBlock->lpPDLType->sApplied = 3;
    pBlock->bOverlayIndex = 1;
    OpenForm();
    EXPECT_EQ(Boxes(), 0);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(CellOf(0, 0), u"letter.ztf");
    Notify(static_cast<UINT>(PSN_APPLY));
    EXPECT_EQ(pBlock->bOverlayIndex, 0);
    DRVDEVMODE out = dm;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(std::u16string(out.priv.szOverlayFile), xl);
    // Opened in PCL 5e again with the form already turned off (the sheet's
    // own notice when its language changed since its last OK): nothing more
    // is said.
    DestroyWindow(page);
    page = nullptr;
    requests.clear();
    pBlock->lpPDLType->sCurrent = pBlock->lpPDLType->sApplied = 1;
    pBlock->lpOverlay->sCurrent = 1;
    OpenForm();
    EXPECT_EQ(Boxes(), 0);
}

TEST_F(FormPage, SizesAndDatesAsTheListShowsThem)
{
    struct Case {
        size_t bytes;
        const char16_t* shown;
    };
    for (const Case& c : {Case{0, u"1KB"}, Case{311, u"1KB"}, Case{312, u"1KB"}, Case{1335, u"1KB"},
                          Case{1336, u"2KB"}, Case{10 * 1024, u"10KB"}}) {
        SCOPED_TRACE(c.bytes);
        const std::u16string p = Form("size.bin", std::string(c.bytes, 'x'));
        WCHAR date[32] = {}, size[32] = {};
        ASSERT_TRUE(rxpi::bGetFormFileInfo(p.c_str(), date, 32, size, 32));
        EXPECT_EQ(std::u16string(size), c.shown);
    }
    SetWritten("size.bin", 1999, 12, 31);
    WCHAR date[32] = {}, size[32] = {};
    ASSERT_TRUE(rxpi::bGetFormFileInfo((winDir + u"size.bin").c_str(), date, 32, size, 32));
    EXPECT_EQ(std::u16string(date), u"99/12/31 12:00");
    EXPECT_FALSE(rxpi::bGetFormFileInfo((winDir + u"none.bin").c_str(), date, 32, size, 32));
}

TEST_F(FormPage, HeaderClicksSortByDateAndSizeBothWays)
{
    const std::u16string a = Form("a.ztf", FormBytes(pBlock, {}, true, 10 * 1024));   // 10KB, 2000
    const std::u16string b = Form("b.ztf", FormBytes(pBlock, {}, true, 9 * 1024));    // 9KB, 1999
    SetWritten("a.ztf", 2000, 1, 1);
    SetWritten("b.ztf", 1999, 12, 31);
    List({a, b});
    OpenForm();
    ASSERT_EQ(Rows(), 2);
    ClickHeader(3);   // ascending by date: 1999 first
    EXPECT_EQ(CellOf(0, 0), u"b.ztf");
    ClickHeader(3);   // descending
    EXPECT_EQ(CellOf(0, 0), u"a.ztf");
    ClickHeader(2);   // ascending by size: 9KB before 10KB
    EXPECT_EQ(CellOf(0, 2), u"9KB");
    EXPECT_EQ(CellOf(1, 2), u"10KB");
    ClickHeader(0);   // by name
    EXPECT_EQ(CellOf(0, 0), u"a.ztf");

    // With one row a click changes nothing, not even the column's direction.
    DestroyWindow(page);
    List({b});
    OpenForm();
    auto* c = rxpi::pWindowContext<rxpi::FORMPAGECTX>(page);
    ClickHeader(1);
    EXPECT_EQ(c->abSortAscending[1], 0);
}

// ---- modes ----

TEST_F(FormPage, StoredModeFourShowsPrintWithTheFirstPageFlag)
{
    pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 4;
    pBlock->sFormCheck2Current = 0;
    OpenForm();
    EXPECT_EQ(IsDlgButtonChecked(page, 403), BST_CHECKED);
    EXPECT_EQ(pBlock->lpOverlay->sCurrent, 3);
    EXPECT_EQ(pBlock->sFormCheck2Current, 1);
    struct Step {
        int radio;
        SHORT mode;
        SHORT flag;
    };
    // 401 and 402 clear the flag; 403 keeps what it finds.
    for (const Step& s : {Step{403, 3, 1}, Step{402, 2, 0}, Step{403, 3, 1}, Step{401, 1, 0}}) {
        SCOPED_TRACE(s.radio);
        if (s.radio == 403)
            pBlock->sFormCheck2Current = s.flag;
        Click(s.radio);
        EXPECT_EQ(pBlock->lpOverlay->sCurrent, s.mode);
        EXPECT_EQ(pBlock->sFormCheck2Current, s.flag);
    }
}

// In print mode the form the job prints with is the selected row when the
// page opens and each time it becomes the active page again (the list is
// filled anew then), whichever row it is.
TEST_F(FormPage, TheChosenFormIsTheSelectedRowAtEveryActivation)
{
    const std::vector<std::u16string> paths = {Good("a.ztf"), Good("b.ztf"), Good("c.ztf")};
    auto selected = [this] {
        return static_cast<int>(
            SendMessageW(Item(412), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    };
    for (int chosen = 0; chosen < 3; ++chosen) {
        SCOPED_TRACE(chosen);
        rxpi::bResetFormFileList(pBlock);
        for (const auto& p : paths)
            rxpi::bAddFormFile(pBlock, p.c_str());
        pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 3;
        pBlock->bOverlayIndex = static_cast<BYTE>(chosen);
        OpenForm();
        ASSERT_EQ(Rows(), 3);
        EXPECT_EQ(selected(), chosen);
        Notify(static_cast<UINT>(PSN_SETACTIVE));
        EXPECT_EQ(selected(), chosen);
        EXPECT_EQ(CellOf(selected() < 0 ? 0 : selected(), 0), LongText(410));
        // In create mode a click on that row, selected already, still puts
        // it into the file name, as a click on another row does.
        Click(402);
        SetDlgItemTextW(page, 410, u"new.ztf");
        ASSERT_TRUE(rx::ui::ClickListViewItem(Item(412), chosen));
        rx::ui::PumpMessages();
        EXPECT_EQ(LongText(410), CellOf(chosen, 0));
        DestroyWindow(page);
        page = nullptr;
    }
}

// A chosen form whose file went is named when the page opens in print mode
// (a job of these settings prints without it, and says so); the rows left
// are offered as in any print mode without a chosen row.
TEST_F(FormPage, AChosenFormWhoseFileWentIsNamedAtOpen)
{
    for (int chosen = 0; chosen < 2; ++chosen) {
        SCOPED_TRACE(chosen);
        const std::vector<std::u16string> paths = {Good("a.ztf"), Good("b.ztf")};
        rxpi::bResetFormFileList(pBlock);
        for (const auto& p : paths)
            rxpi::bAddFormFile(pBlock, p.c_str());
        fs::remove(linuxDir + (chosen == 0 ? "/a.ztf" : "/b.ztf"));
        pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 3;
        pBlock->bOverlayIndex = static_cast<BYTE>(chosen);
        const int before = Boxes();
        OpenForm();
        ASSERT_EQ(Boxes(), before + 1);
        const std::u16string gone = std::u16string(GetResourceString(29580));
        const std::u16string lead = gone.substr(0, gone.find(u"%s"));
        EXPECT_EQ(LastBox()->text.substr(0, lead.size()), lead);
        EXPECT_NE(LastBox()->text.find(chosen == 0 ? u"a.ztf" : u"b.ztf"), std::u16string::npos);
        // The form that is left is the page's choice as in any print mode
        // without a chosen row: its first row, in the edit boxes too.
        ASSERT_EQ(Rows(), 1);
        EXPECT_EQ(CellOf(0, 0), chosen == 0 ? u"b.ztf" : u"a.ztf");
        EXPECT_EQ(SendMessageW(Item(412), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
        EXPECT_EQ(LongText(410), CellOf(0, 0));
        DestroyWindow(page);
        page = nullptr;
        Good("a.ztf");
        Good("b.ztf");
    }
}

// Deleting the selected form empties the name, and the emptied name takes
// the selected row back: the first remaining row, or the empty defaults when
// none is left. With rows left, OK then takes that form (the page is left,
// print mode with the first row).
TEST_F(FormPage, DeletingTheSelectedRowPutsTheFirstRowBack)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int deleted;  // the row selected and deleted
    };
    for (const Case& k : {Case{"rows left", {"a.ztf", "b.ztf", "c.ztf"}, 1}, Case{"the last row", {"only.ztf"}, 0}}) {
        SCOPED_TRACE(k.what);
        std::vector<std::u16string> paths;
        for (const std::string& f : k.files)
            paths.push_back(Good(f));
        rxpi::bResetFormFileList(pBlock);
        for (const auto& p : paths)
            rxpi::bAddFormFile(pBlock, p.c_str());
        pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 3;
        pBlock->bOverlayIndex = static_cast<BYTE>(k.deleted);
        OpenForm();
        ASSERT_EQ(Rows(), static_cast<int>(k.files.size()));
        EXPECT_EQ(LongText(410), rx::FromUtf8(k.files[static_cast<size_t>(k.deleted)]));
        boxAnswers = {IDYES};
        Click(406);
        EXPECT_EQ(Rows(), static_cast<int>(k.files.size()) - 1);
        EXPECT_FALSE(fs::exists(linuxDir + "/" + k.files[static_cast<size_t>(k.deleted)]));
        std::vector<std::u16string> left = paths;
        left.erase(left.begin() + k.deleted);
        EXPECT_EQ(Stored(), left);
        if (left.empty()) {
            EXPECT_EQ(LongText(410), u"*.ztf");
            EXPECT_EQ(LongText(417), std::u16string(GetResourceString(29540)));
            DestroyWindow(page);
            page = nullptr;
            continue;
        }
        EXPECT_EQ(LongText(410), CellOf(0, 0));
        EXPECT_EQ(LongText(417), CellOf(0, 1));
        // OK: the page is left with the first remaining form.
        const int boxes = Boxes();
        Notify(static_cast<UINT>(PSN_KILLACTIVE));
        EXPECT_EQ(Result(), FALSE);
        EXPECT_EQ(Boxes(), boxes);
        Notify(static_cast<UINT>(PSN_APPLY));
        EXPECT_EQ(pBlock->bOverlayIndex, 0);
        DRVDEVMODE out = dm;
        ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
        EXPECT_EQ(out.priv.lpOverlay, 3);
        EXPECT_EQ(std::u16string(out.priv.szOverlayFile), left[0]);
        DestroyWindow(page);
        page = nullptr;
    }
}

// A whole path typed into the name names the row to delete by its own
// folder (not the folder box's followed by the path); a path of no row is
// named as typed.
TEST_F(FormPage, DeletingAWholePathTypedIntoTheName)
{
    const std::u16string a = Good("a.ztf"), b = Good("b.ztf");
    List({a, b});
    pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 3;
    pBlock->bOverlayIndex = 0;
    OpenForm();
    struct Case {
        std::u16string typed;
        bool listed;
    };
    for (const Case& k : {Case{winDir + u"nowhere.ztf", false}, Case{b, true}}) {
        SCOPED_TRACE(rx::ToUtf8(k.typed));
        SetDlgItemTextW(page, 410, k.typed.c_str());
        boxAnswers = {IDYES};
        const int before = Boxes();
        Click(406);
        ASSERT_EQ(Boxes(), before + 1);
        const std::u16string& text = LastBox()->text;
        // The path appears once, never after the folder box's folder.
        EXPECT_EQ(text.find(winDir + winDir), std::u16string::npos) << rx::ToUtf8(text);
        if (k.listed) {
            EXPECT_EQ(LastBox()->title, std::u16string(GetResourceString(29512)));
            EXPECT_FALSE(fs::exists(linuxDir + "/b.ztf"));
            EXPECT_EQ(Stored(), std::vector<std::u16string>{a});
        } else {
            EXPECT_EQ(LastBox()->title, std::u16string(GetResourceString(29510)));
            EXPECT_EQ(Rows(), 2);
        }
    }
}

// A file that cannot be deleted (held open without delete sharing) is said
// so, and its row stays.
TEST_F(FormPage, AFailedDeletionWarnsAndKeepsTheRow)
{
    const std::u16string held = Good("held.ztf");
    List({held});
    pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 3;
    pBlock->bOverlayIndex = 0;
    OpenForm();
    HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    boxAnswers = {IDYES};
    const int before = Boxes();
    Click(406);
    CloseHandle(h);
    ASSERT_TRUE(fs::exists(linuxDir + "/held.ztf"));
    EXPECT_EQ(Boxes(), before + 2);   // the question, then the warning
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Stored(), std::vector<std::u16string>{held});
}

// Apply: the job DEVMODE gets the mode (4 for the first page only), the
// index and the listed path; the list reaches the per-user registry and
// comes back from it.
TEST_F(FormPage, ApplyWritesTheDevmodeAndTheStoredList)
{
    const std::u16string a = Good("a.ztf"), b = Good("b.ztf");
    List({a, b});
    pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 4;
    pBlock->bOverlayIndex = 1;
    OpenForm();
    ASSERT_EQ(Rows(), 2);
    Notify(static_cast<UINT>(PSN_APPLY));
    EXPECT_EQ(pBlock->bOverlayIndex, 1);
    EXPECT_EQ(pBlock->lpOverlay->sApplied, 3);
    EXPECT_EQ(pBlock->sFormCheck2Applied, 1);
    DRVDEVMODE out = dm;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(out.priv.lpOverlay, 4);
    EXPECT_EQ(out.priv.bOverlayIndex, 1);
    EXPECT_EQ(std::u16string(out.priv.szOverlayFile), b);
    List({});
    ASSERT_TRUE(bLoadUserLists(pBlock));
    list = rxpi::pGetFormList(pBlock);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Stored(), (std::vector<std::u16string>{a, b}));
}

// ---- leaving the page ----

struct LeaveCase {
    const char* what;
    SHORT mode;
    const char16_t* name;      // 410; "@" stands for the forms folder
    bool folder;               // 417 holds the forms folder (else string 29540)
    int kind;                  // -1: the page is left
    const char16_t* shownAs;   // 410 afterwards (nullptr: not checked)
};

class FormLeave : public FormPage {
protected:
    // The message text of a kind for a mode, without its path.
    std::u16string Message(int mode, int kind)
    {
        static const std::map<std::pair<int, int>, UINT> ids = {
            {{2, 0}, 29516}, {{3, 0}, 29517}, {{2, 1}, 29514}, {{3, 1}, 29515},
            {{2, 2}, 29520}, {{3, 2}, 29520}, {{3, 3}, 29521}, {{3, 5}, 29522},
            {{2, 6}, 29525}, {{3, 6}, 29525}, {{2, 7}, 29526}, {{3, 7}, 29526}, {{2, 8}, 29527},
            {{3, 8}, 29527}, {{2, 11}, 29528}, {{3, 11}, 29528}, {{3, 12}, 29538}};
        std::u16string t = GetResourceString(ids.at({mode, kind}));
        return t.substr(0, t.find(u"%s"));
    }
    int Leave()
    {
        Notify(static_cast<UINT>(PSN_KILLACTIVE));
        return static_cast<int>(Result());
    }
};

TEST_F(FormLeave, NamesFoldersAndFilesAsTheCheckSeesThem)
{
    const std::u16string listed = Good("listed.ztf");
    const std::u16string high = Form("colour.ztf", FormBytes(pBlock, {{u"Color", u"9"}}));
    // A form whose last command was cut off (its graphics state not closed).
    std::string cutBytes = FormBytes(pBlock, {});
    cutBytes.resize(cutBytes.find("\x61\x60") + 1);
    const std::u16string cut = Form("cut.ztf", cutBytes);
    const LeaveCase cases[] = {
        {"create: a bare name gets .ztf", 2, u"new", true, -1, u"new.ztf"},
        {"create: leading dot", 2, u".ztf", true, 1, nullptr},
        {"create: wildcard before the dot", 2, u"*.ztf", true, 1, nullptr},
        {"create: blank before the dot", 2, u"a .ztf", true, 1, nullptr},
        {"create: upper-case extension", 2, u"A.ZTF", true, 0, nullptr},
        {"create: no folder chosen", 2, u"a.ztf", false, 6, nullptr},
        {"create: a folder that does not exist", 2, u"@nowhere\\a.ztf", false, 7, nullptr},
        {"create: a path of another system", 2, u"/tmp/a.ztf", true, 8, nullptr},
        {"create: full path, other extension", 2, u"@a.txt", false, 0, nullptr},
        {"create: a folder without a name", 2, u"@", false, 11, nullptr},
        {"create: full path", 2, u"@b.ztf", false, -1, nullptr},
        {"print: listed name in the folder", 3, u"listed.ztf", true, -1, nullptr},
        {"print: listed full path", 3, u"@listed.ztf", false, -1, nullptr},
        {"print: unlisted name", 3, u"other.ztf", true, 1, nullptr},
        {"print: name without a folder", 3, u"listed.ztf", false, 6, nullptr},
        {"print: a path of another system", 3, u"/tmp/listed.ztf", false, 8, nullptr},
        {"print: a folder without a name", 3, u"@", true, 11, nullptr},
        {"print: a listed form cut short", 3, u"cut.ztf", true, 12, nullptr},
        {"mode none", 1, u"..", false, -1, nullptr},
    };
    List({listed, cut});
    OpenForm();
    // The cut form is listed, named damaged where its date would stand.
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(CellOf(1, 0), u"cut.ztf");
    EXPECT_EQ(CellOf(1, 3), GetResourceString(29539));
    EXPECT_NE(CellOf(0, 3), GetResourceString(29539));
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        pBlock->lpOverlay->sCurrent = c.mode;
        std::u16string name = c.name;
        if (name[0] == u'@')
            name = winDir + name.substr(1);
        SetDlgItemTextW(page, 417, c.folder ? winDir.c_str() : GetResourceString(29540));
        SetDlgItemTextW(page, 410, name.c_str());
        const int before = Boxes();
        const int result = Leave();
        if (c.kind < 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Boxes(), before);
        } else {
            EXPECT_EQ(result, 1);
            ASSERT_EQ(Boxes(), before + 1);
            EXPECT_EQ(LastBox()->text.substr(0, Message(c.mode, c.kind).size()), Message(c.mode, c.kind));
            EXPECT_EQ(LastBox()->style & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
        }
        if (c.shownAs != nullptr) {
            EXPECT_EQ(LongText(410), c.shownAs);
        }
    }
    EXPECT_EQ(std::u16string(list->szCreateFile), winDir + u"b.ztf");

    // A compatible form made with a higher colour capability can be browsed
    // into the list, but the page cannot be left with it.
    pBlock->lpOverlay->sCurrent = 1;
    Click(403);
    fileAnswers = {high};
    Click(411);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Stored().size(), 3u);
    SetDlgItemTextW(page, 410, high.c_str());
    const int before = Boxes();
    EXPECT_EQ(Leave(), 1);
    ASSERT_EQ(Boxes(), before + 1);
    EXPECT_EQ(LastBox()->text.substr(0, Message(3, 5).size()), Message(3, 5));
}

// Names Windows refuses, or would make another file of, are refused when the
// page is left, in both modes, with what is wrong named; the form list and
// the create path stay as they were. Names Windows takes as they are typed
// are accepted.
TEST_F(FormLeave, NamesWindowsRefusesAreRefusedWithTheReason)
{
    struct Case {
        const char16_t* name;   // 410; "@" stands for the forms folder
        int reason;             // text of the reason (29549 to 29554), 0: accepted
        const char16_t* part;   // what the reason names
    };
    const Case cases[] = {
        {u"C:", 29554, u"C:"},
        {u"D:f.ztf", 29554, u"D:"},
        {u"x:y", 29554, u"x:"},
        {u"@ ", 29549, nullptr},
        {u"@   ", 29549, nullptr},
        {u"a<b", 29550, u"<"},
        {u"a>b.ztf", 29550, u">"},
        {u"a|b.ztf", 29550, u"|"},
        {u"q?.ztf", 29550, u"?"},
        {u"say\"hi\".ztf", 29550, u"\""},
        {u"a*b.ztf", 29550, u"*"},
        {u"@in:stream.ztf", 29550, u":"},
        {u"bell\x07.ztf", 29551, u"U+0007"},
        {u"two\nlines.ztf", 29551, u"U+000A"},
        {u"ends.", 29552, u"ends."},
        {u"@folder \\f.ztf", 29552, u"folder "},
        {u"CON", 29553, u"CON"},
        {u"con.ztf", 29553, u"con.ztf"},
        {u"Prn.ztf", 29553, u"Prn.ztf"},
        {u"AUX.txt.ztf", 29553, u"AUX.txt.ztf"},
        {u"nul", 29553, u"nul"},
        {u"COM1", 29553, u"COM1"},
        {u"lpt9.ztf", 29553, u"lpt9.ztf"},
        {u"@CON\\f.ztf", 29553, u"CON"},
        {u"COM10.ztf", 0, nullptr},
        {u"CONSOLE.ztf", 0, nullptr},
        {u"two words.ztf", 0, nullptr},
        {u"@..\\forms\\dots.ztf", 0, nullptr},
    };
    const std::u16string head = [] {
        std::u16string t = GetResourceString(29548);
        return t.substr(0, t.find(u"%s"));
    }();
    List({});
    OpenForm();
    for (SHORT mode : {SHORT{2}, SHORT{3}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(mode) + " " + rx::ToUtf8(c.name));
            pBlock->lpOverlay->sCurrent = mode;
            list->szCreateFile[0] = 0;
            std::u16string name = c.name;
            if (name[0] == u'@')
                name = winDir + name.substr(1);
            SetDlgItemTextW(page, 417, winDir.c_str());
            SetDlgItemTextW(page, 410, name.c_str());
            const int before = Boxes();
            const int result = Leave();
            if (c.reason == 0) {
                // Create mode takes it; print mode looks for it in the list.
                if (mode == 2) {
                    EXPECT_EQ(result, 0);
                    EXPECT_EQ(Boxes(), before);
                } else {
                    ASSERT_EQ(Boxes(), before + 1);
                    EXPECT_EQ(LastBox()->text.find(head), std::u16string::npos);
                }
                continue;
            }
            EXPECT_EQ(result, 1);
            ASSERT_EQ(Boxes(), before + 1);
            const std::u16string& text = LastBox()->text;
            EXPECT_EQ(text.substr(0, head.size()), head);
            std::u16string reason = GetResourceString(static_cast<UINT>(c.reason));
            reason = reason.substr(0, reason.find(u"%s"));
            EXPECT_NE(text.find(reason), std::u16string::npos) << rx::ToUtf8(text);
            if (c.part != nullptr)
                EXPECT_NE(text.find(c.part), std::u16string::npos) << rx::ToUtf8(text);
            EXPECT_EQ(LastBox()->title, GetResourceString(mode == 2 ? 29511 : 29510));
            EXPECT_EQ(list->szCreateFile[0], 0);
            EXPECT_TRUE(Stored().empty());
        }
    }
    // Nothing was made in the forms folder.
    for (const auto& e : fs::directory_iterator(linuxDir))
        ADD_FAILURE() << e.path();

    // A name the file dialog gives is checked the same way.
    pBlock->lpOverlay->sCurrent = 1;
    Click(402);
    ASSERT_EQ(pBlock->lpOverlay->sCurrent, 2);
    fileAnswers = {winDir + u"a<b.ztf"};
    const int before = Boxes();
    Click(411);
    ASSERT_EQ(Boxes(), before + 1);
    EXPECT_EQ(LastBox()->text.substr(0, head.size()), head);
    EXPECT_EQ(list->szCreateFile[0], 0);
}

TEST_F(FormLeave, TheOverwriteQuestionComesOncePerPath)
{
    const std::u16string one = Good("one.ztf");
    const std::u16string two = Good("two.ztf");
    OpenForm();
    pBlock->lpOverlay->sCurrent = 2;
    SetDlgItemTextW(page, 410, one.c_str());
    boxAnswers = {IDNO};
    EXPECT_EQ(Leave(), 1);                      // refused: the page stays
    EXPECT_EQ(list->szCreateFile[0], 0);
    boxAnswers = {IDYES};
    int before = Boxes();
    EXPECT_EQ(Leave(), 0);
    EXPECT_EQ(Boxes(), before + 1);
    EXPECT_EQ(std::u16string(list->szCreateFile), one);
    before = Boxes();
    EXPECT_EQ(Leave(), 0);                      // the same path: no question
    EXPECT_EQ(Boxes(), before);
    SetDlgItemTextW(page, 410, two.c_str());
    boxAnswers = {IDYES};
    EXPECT_EQ(Leave(), 0);                      // another existing path: asked again
    EXPECT_EQ(Boxes(), before + 1);
    EXPECT_EQ(std::u16string(list->szCreateFile), two);

    // A folder that holds the probe file counts as not writable.
    std::ofstream(linuxDir + "/nisnis24.tmp") << "x";
    SetDlgItemTextW(page, 410, (winDir + u"three.ztf").c_str());
    before = Boxes();
    EXPECT_EQ(Leave(), 1);
    ASSERT_EQ(Boxes(), before + 1);
    EXPECT_EQ(LastBox()->text.substr(0, Message(2, 2).size()), Message(2, 2));
}

// Create mode writes over an existing file only with the person's yes for
// that file, whatever put its path into the edit boxes: the row put back
// after a delete, a row clicked, the kept path of the last sheet (made
// meanwhile, or there before). Each asks at OK; No keeps the page, the
// other person's form byte for byte, and nothing of it in the job's
// settings. Yes once, or the save dialog's yes when browsing, stands for
// the next OK; a kept path with no file behind it needs no question.
TEST_F(FormLeave, AnExistingFileIsWrittenOverOnlyWithTheYesForIt)
{
    struct Case {
        const char* what;
        // Puts the other form's path into the edit boxes in create mode.
        std::function<void()> put;
        bool asked;  // OK asks about the other form
    };
    const std::u16string mine = winDir + u"mine.ztf", other = winDir + u"alice1.ztf";
    const std::vector<Case> cases = {
        {"the row put back after a delete",
         [&] {
             List({mine, other});
             OpenForm();
             Click(402);
             ASSERT_TRUE(rx::ui::ClickListViewItem(Item(412), 0));
             rx::ui::PumpMessages();
             ASSERT_EQ(LongText(410), u"mine.ztf");
             boxAnswers = {IDYES};
             Click(406);
             ASSERT_FALSE(fs::exists(linuxDir + "/mine.ztf"));
             ASSERT_EQ(Rows(), 1);
         },
         true},
        {"a row clicked",
         [&] {
             List({mine, other});
             OpenForm();
             Click(402);
             ASSERT_TRUE(rx::ui::ClickListViewItem(Item(412), 1));
             rx::ui::PumpMessages();
         },
         true},
        {"the kept path of the last sheet, made meanwhile",
         [&] {
             List({mine});
             pAppendBounded(list->szCreateFile, other.c_str(), MAX_PATH);
             pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 2;
             OpenForm();
         },
         true},
        {"the kept path of the last sheet, made after the page opened",
         [&] {
             List({mine});
             fs::rename(linuxDir + "/alice1.ztf", linuxDir + "/alice1.away");
             pAppendBounded(list->szCreateFile, other.c_str(), MAX_PATH);
             pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 2;
             OpenForm();
             // Not there yet: no question, the path is the page's.
             const int before = Boxes();
             ASSERT_EQ(Leave(), 0);
             ASSERT_EQ(Boxes(), before);
             fs::rename(linuxDir + "/alice1.away", linuxDir + "/alice1.ztf");
         },
         true},
        {"a name typed",
         [&] {
             List({mine});
             OpenForm();
             Click(402);
             SetDlgItemTextW(page, 410, other.c_str());
         },
         true},
        {"browsed, the save dialog's yes given",
         [&] {
             List({mine});
             OpenForm();
             Click(402);
             fileAnswers = {other};
             boxAnswers = {IDYES};  // the save dialog's own question
             const int before = Boxes();
             Click(411);
             ASSERT_EQ(Boxes(), before + 1);
             ASSERT_EQ(LongText(410), u"alice1.ztf");
         },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Good("mine.ztf");
        const std::string kept = FormBytes(pBlock, {}, true, 48 * 1024);
        Form("alice1.ztf", kept);
        list->szCreateFile[0] = 0;
        pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 1;
        k.put();
        if (HasFatalFailure())
            return;
        const std::u16string shown = LongText(410);
        ASSERT_EQ(rxpi::bHasFolder(shown.c_str()) ? shown : LongText(417) + shown, other);
        int before = Boxes();
        if (k.asked) {
            // No: the page stays, and nothing names the other form to make.
            boxAnswers = {IDNO};
            EXPECT_EQ(Leave(), 1);
            ASSERT_EQ(Boxes(), before + 1);
            const std::u16string question = GetResourceString(29518);
            EXPECT_EQ(LastBox()->text.substr(0, question.find(u"%s")), question.substr(0, question.find(u"%s")));
            EXPECT_NE(LastBox()->text.find(u"alice1.ztf"), std::u16string::npos);
            EXPECT_NE(std::u16string(list->szCreateFile), other);
            DRVDEVMODE out = dm;
            ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
            EXPECT_NE(std::u16string(out.priv.szOverlayFile), other);
            EXPECT_EQ(rxtest::ReadFile(linuxDir + "/alice1.ztf"), kept);
            // Yes: taken, and the next OK does not ask again.
            boxAnswers = {IDYES};
            before = Boxes();
            EXPECT_EQ(Leave(), 0);
            EXPECT_EQ(Boxes(), before + 1);
            before = Boxes();
        }
        EXPECT_EQ(Leave(), 0);
        EXPECT_EQ(Boxes(), before);
        EXPECT_EQ(std::u16string(list->szCreateFile), other);
        DestroyWindow(page);
        page = nullptr;
        fs::remove(linuxDir + "/mine.ztf");
        fs::remove(linuxDir + "/alice1.ztf");
    }
}

TEST_F(FormLeave, PrintModeWithAnEmptyListRefusesEveryName)
{
    const std::u16string lone = Good("lone.ztf");
    List({});
    pBlock->lpOverlay->sCurrent = pBlock->lpOverlay->sApplied = 3;
    OpenForm();
    for (const std::u16string& n : {lone, std::u16string(u"lone.ztf")}) {
        SetDlgItemTextW(page, 417, winDir.c_str());
        SetDlgItemTextW(page, 410, n.c_str());
        EXPECT_EQ(Leave(), 1);
    }
}

TEST_F(FormLeave, BrowsingRefusesABareExtensionAndAnIncompatibleFile)
{
    const std::u16string other = Form("other.ztf", FormBytes(pBlock, {{u"Model", u"Another Model"}}));
    List({});
    OpenForm();
    Click(403);
    ASSERT_EQ(pBlock->lpOverlay->sCurrent, 3);
    fileAnswers = {Good(".ztf")};
    int before = Boxes();
    Click(411);
    ASSERT_EQ(Boxes(), before + 1);
    EXPECT_EQ(LastBox()->text.substr(0, Message(3, 0).size()), Message(3, 0));
    fileAnswers = {other};
    before = Boxes();
    Click(411);
    ASSERT_EQ(Boxes(), before + 1);
    EXPECT_EQ(LastBox()->text.substr(0, Message(3, 3).size()), Message(3, 3));
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(Stored().empty());
}

// A name typed into the file dialog without its folder is a file of the
// folder the dialog shows (the form folder of 417), in both modes: print
// mode lists and selects that form, create mode takes it as the form to
// create; a relative path climbs from that folder.
TEST_F(FormLeave, BrowsingTakesANameTypedWithoutItsFolder)
{
    const std::u16string typed = Good("typed.ztf");
    fs::create_directories(linuxDir + "/sub");
    std::ofstream(linuxDir + "/sub/deeper.ztf", std::ios::binary) << FormBytes(pBlock, {});
    const struct {
        const char* what;
        SHORT mode;
        std::u16string answer;
        std::u16string path;  // the form the page takes
    } cases[] = {
        {"print: a name", 3, u"typed.ztf", typed},
        {"print: a name without its extension", 3, u"typed", typed},
        {"print: a relative path", 3, u"sub\\..\\sub\\deeper.ztf", winDir + u"sub\\deeper.ztf"},
        {"create: a new name", 2, u"made", winDir + u"made.ztf"},
        {"create: a name in a sub-folder", 2, u"sub\\fresh.ztf", winDir + u"sub\\fresh.ztf"},
    };
    List({});
    OpenForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Click(c.mode == 3 ? 403 : 402);
        ASSERT_EQ(pBlock->lpOverlay->sCurrent, c.mode);
        SetDlgItemTextW(page, 417, winDir.c_str());
        fileAnswers = {c.answer};
        const size_t asked = requests.size();
        const int before = Boxes();
        Click(411);
        ASSERT_GT(requests.size(), asked);
        const rx::ui::Request& q = requests[asked];
        ASSERT_EQ(q.kind, c.mode == 3 ? RequestKind::OpenFile : RequestKind::SaveFile);
        EXPECT_EQ(q.directory, winDir) << "the folder the dialog shows";
        EXPECT_EQ(Boxes(), before) << "no message: the name is found in the folder shown";
        const size_t nameAt = c.path.rfind(u'\\') + 1;
        EXPECT_EQ(LongText(410), c.path.substr(nameAt));
        EXPECT_EQ(LongText(417), c.path.substr(0, nameAt));
        if (c.mode == 3) {
            const std::vector<std::u16string> stored = Stored();
            EXPECT_NE(std::find(stored.begin(), stored.end(), c.path), stored.end());
        }
        EXPECT_EQ(Leave(), 0) << "the page is left with the form taken";
    }
    EXPECT_EQ(std::u16string(list->szCreateFile), winDir + u"sub\\fresh.ztf");
}

// A full list (100 forms) refuses a browsed 101st with a message and stays.
TEST_F(FormLeave, AHundredAndFirstFormIsRefused)
{
    rxpi::bResetFormFileList(pBlock);
    const std::string bytes = FormBytes(pBlock, {});
    for (int i = 0; i < rxpi::kFormFiles; ++i) {
        const std::u16string p = Form("f" + std::to_string(i) + ".ztf", bytes);
        ASSERT_EQ(rxpi::bAddFormFile(pBlock, p.c_str()), i);
    }
    const std::u16string extra = Form("extra.ztf", bytes);
    OpenForm();
    ASSERT_EQ(Rows(), rxpi::kFormFiles);
    Click(403);
    fileAnswers = {extra};
    const int before = Boxes();
    Click(411);
    ASSERT_EQ(Boxes(), before + 1);
    const std::u16string full = GetResourceString(29524);
    EXPECT_EQ(LastBox()->text.substr(0, full.find(u"%s")), full.substr(0, full.find(u"%s")));
    EXPECT_EQ(Rows(), rxpi::kFormFiles);
    EXPECT_EQ(Stored().size(), static_cast<size_t>(rxpi::kFormFiles));
}

// ---- the list's bound and the reset ----

TEST(FormList, TheListHoldsAHundredFormsAndResetEmptiesIt)
{
    FORMLIST l{};
    FORMFILENAME files[rxpi::kFormFiles] = {};
    l.Files.pFiles = files;
    USERLISTS lists{};
    lists.pForm = &l;
    std::vector<BYTE> raw(sizeof(UIPARAMBLOCK));
    auto* b = reinterpret_cast<UIPARAMBLOCK*>(raw.data());
    b->pUserLists = &lists;
    for (int i = 0; i < rxpi::kFormFiles; ++i) {
        const std::u16string p = u"C:\\f\\" + pagefx::U16(i) + u".ztf";
        EXPECT_EQ(rxpi::bAddFormFile(b, p.c_str()), i);
    }
    EXPECT_EQ(rxpi::bAddFormFile(b, u"C:\\f\\3.ZTF"), 3);   // already listed, case aside
    EXPECT_EQ(rxpi::bAddFormFile(b, u"C:\\f\\extra.ztf"), -1);
    EXPECT_EQ(l.Files.wCount, rxpi::kFormFiles);
    rxpi::vRemoveFormFile(b, 0);
    EXPECT_EQ(std::u16string(files[0]), u"C:\\f\\1.ztf");
    EXPECT_EQ(files[rxpi::kFormFiles - 1][0], 0);
    EXPECT_TRUE(rxpi::bResetFormFileList(b));
    EXPECT_EQ(l.Files.wCount, 0);
    EXPECT_EQ(files[0][0], 0);
}

TEST(FormPaths, TheRulesOfNamesAndFolders)
{
    EXPECT_TRUE(rxpi::bHasFormExtension(u""));
    EXPECT_TRUE(rxpi::bHasFormExtension(u"a.ztf"));
    EXPECT_FALSE(rxpi::bHasFormExtension(u".ztf"));
    EXPECT_FALSE(rxpi::bHasFormExtension(u"a.ZTF"));
    EXPECT_FALSE(rxpi::bHasFolder(u"\\a.ztf"));
    EXPECT_TRUE(rxpi::bHasFolder(u"C:\\a.ztf"));
    WCHAR out[300] = {};
    const std::u16string longFolder = u"C:\\" + std::u16string(40, u'f') + u"\\";
    rxpi::vMakeFormDisplayPath(nullptr, out, 300, (longFolder + u"short.ztf").c_str());
    EXPECT_EQ(std::u16string(out), longFolder.substr(0, 29) + u"...short.ztf");
}

}  // namespace
