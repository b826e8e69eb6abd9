// Window and dialog objects: message maps with reflected notifications,
// data exchange with validation, templates in memory, the thin controls,
// tooltips, fonts and files.
#include <gtest/gtest.h>

#include <vector>

#include "rx/afxcmn.h"
#include "rx/dlgtemplate.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rxtest.h"

namespace {

using rx::ui::Request;
using rx::ui::RequestKind;
using rx::ui::Response;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr WORD kTemplate = 7100;
// kLast is 22, but the template has buttons only for 20 and 21; the range entry in the message map
// covers both ends, so 22 would be routed as well.
enum : int { kName = 10, kPress = 11, kCount = 12, kFirst = 20, kLast = 22, kPlain = 30 };

const rx::ui::DialogItem kItems[] = {
    {u"EDIT", u"", kName, kChild | WS_TABSTOP | WS_BORDER, 5, 5, 80, 12},
    {u"BUTTON", u"Press", kPress, kChild | WS_TABSTOP, 5, 20, 40, 14},
    {u"EDIT", u"", kCount, kChild | WS_TABSTOP | WS_BORDER, 5, 40, 40, 12},
    {u"BUTTON", u"A", kFirst, kChild, 60, 20, 20, 14},
    {u"BUTTON", u"B", kFirst + 1, kChild, 80, 20, 20, 14},
    {u"EDIT", u"", kPlain, kChild | WS_BORDER, 60, 40, 40, 12},
    {u"BUTTON", u"OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 60, 40, 14},
    {u"BUTTON", u"Cancel", IDCANCEL, kChild | WS_TABSTOP, 50, 60, 40, 14},
};

// The dialog and its two edits all append to this one list, so its order shows who heard a
// notification first.
std::vector<std::string> g_log;

// The same answer of 1 is given in tests where DoModal returns IDCANCEL or 5, so the modal result
// there comes from how the window was ended and not from this value.
Response Answered() {
    Response r;
    r.answer = 1;
    return r;
}

// An edit that sees its own changes and lets its parent hear of them too.
class WatchingEdit : public CEdit {
public:
    // With the EX form of reflection the return value decides the routing: FALSE means not
    // handled, so the notification goes on to the parent and OnNameChange runs after this.
    BOOL OnChangeReflect() {
        g_log.push_back("edit: change");
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(WatchingEdit, CEdit)
ON_CONTROL_REFLECT_EX(EN_CHANGE, OnChangeReflect)
END_MESSAGE_MAP()

// An edit that keeps its changes to itself.
class SilentEdit : public CEdit {
public:
    // A reflected handler without a result counts as having handled the notification, so the
    // dialog's OnPlainChange does not run for this edit.
    void OnChangeReflect() { g_log.push_back("silent: change"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SilentEdit, CEdit)
ON_CONTROL_REFLECT(EN_CHANGE, OnChangeReflect)
END_MESSAGE_MAP()

UINT g_pingMessage = 0;

// Start-up and OK both go through DoDataExchange, in opposite directions. The public members hold
// the values between those two moments, so a test can read them after the window is gone.
class NameDlg : public CDialog {
public:
    NameDlg() : CDialog(kTemplate) {}
    // The base class runs the first exchange, which binds the two edits and fills the fields, so
    // it has to be called for the controls to be usable.
    BOOL OnInitDialog() override {
        g_log.push_back("init");
        return CDialog::OnInitDialog();
    }
    // One routine serves loading and saving, and the direction comes from pDX. The order matters:
    // a failed step ends the exchange, so a bad name is reported before the count is looked at,
    // and each OK shows at most one message box.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, kName, name);
        DDX_Control(pDX, kPlain, plain);
        DDX_Text(pDX, kName, text);
        // This must directly follow the DDX_Text of the same field, because a failure puts the
        // focus on the control exchanged last. While loading it sets the edit's typing limit to 8;
        // while saving it rejects longer text.
        DDV_MaxChars(pDX, text, 8);
        DDX_Text(pDX, kCount, count);
    }
    void OnPress() { g_log.push_back("press"); }
    void OnNameChange() { g_log.push_back("dialog: change"); }
    void OnPlainChange() { g_log.push_back("dialog: plain change"); }
    void OnRange(UINT id) { g_log.push_back("range " + std::to_string(id)); }
    LRESULT OnApp(WPARAM w, LPARAM) { return static_cast<LRESULT>(w) * 2; }
    LRESULT OnPing(WPARAM, LPARAM) { return 77; }

    WatchingEdit name;
    SilentEdit plain;
    std::u16string text = u"Laser";
    int count = 3;
    DECLARE_MESSAGE_MAP()
};
// The registered message is entered as a variable because its number is known only at run time:
// g_pingMessage is 0 until SetUp fills it, before any dialog is created.
BEGIN_MESSAGE_MAP(NameDlg, CDialog)
ON_BN_CLICKED(kPress, OnPress)
ON_EN_CHANGE(kName, OnNameChange)
ON_EN_CHANGE(kPlain, OnPlainChange)
ON_COMMAND_RANGE(kFirst, kLast, OnRange)
ON_MESSAGE(WM_APP + 1, OnApp)
ON_REGISTERED_MESSAGE(g_pingMessage, OnPing)
END_MESSAGE_MAP()

class MfcDialogTest : public ::testing::Test {
protected:
    // RegisterWindowMessageW gives the same number for the same string throughout a session, so
    // repeating it for each test is harmless. The template is registered anew each time and must
    // be removed under the same module and number in TearDown.
    void SetUp() override {
        g_log.clear();
        g_pingMessage = RegisterWindowMessageW(u"RX-MFC-TEST-PING");
        rx::ui::RegisterDialogTemplate(AfxGetResourceHandle(), kTemplate,
                                       {u"Name", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 160, 80, nullptr, 0, kItems});
    }
    void TearDown() override { rx::ui::UnregisterDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCEW(kTemplate)); }
};

// Each character is narrowed by a cast, so this suits ASCII text only, and anything beyond 255
// characters is cut off by the buffer.
std::string Text(HWND h) {
    WCHAR buf[256] = u"";
    GetWindowTextW(h, buf, 256);
    std::string out;
    for (const WCHAR* c = buf; *c; ++c) out += static_cast<char>(*c);
    return out;
}

// The scripted function runs while DoModal is still waiting, so it can work the live window; what
// was saved can only be checked after DoModal returns.
TEST_F(MfcDialogTest, MessageMapsReflectionAndDataExchange) {
    NameDlg dlg;
    rx::ui::ScriptedResponder r;
    std::vector<std::string> boxes;
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        HWND d = q.window;
        // The permanent lookup never makes a temporary object, so a match proves that dlg itself
        // is bound to the window.
        EXPECT_EQ(CWnd::FromHandlePermanent(d), &dlg);
        // Loaded by the exchange at the start.
        EXPECT_EQ(Text(GetDlgItem(d, kName)), "Laser");
        EXPECT_EQ(Text(GetDlgItem(d, kCount)), "3");
        EXPECT_EQ(dlg.name.m_hWnd, GetDlgItem(d, kName));
        // Start-up has already logged "init"; clearing here leaves only what the following actions
        // cause.
        g_log.clear();
        rx::ui::ClickDlgItem(d, kPress);
        // The command is sent straight to the dialog without a button click: 20 + 1 gives id 21,
        // hence "range 21" in the log.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(kFirst + 1, BN_CLICKED), 0);
        EXPECT_EQ(SendMessageW(d, WM_APP + 1, 21, 0), 42);
        EXPECT_EQ(SendMessageW(d, g_pingMessage, 0, 0), 77);
        // One typed character makes one change notification. The name edit yields two log entries,
        // its own and the dialog's, while the plain edit yields one.
        rx::ui::Type(GetDlgItem(d, kName), u"X");
        rx::ui::Type(GetDlgItem(d, kPlain), u"Y");
        EXPECT_EQ(g_log, (std::vector<std::string>{"press", "range 21", "edit: change", "dialog: change",
                                                   "silent: change"}));
        // Too long a name: the person is told, the dialog stays, the focus
        // is on the name with all of it selected.
        // Typing stops at the limit the exchange set; a program's text does not.
        rx::ui::ReplaceText(GetDlgItem(d, kName), u"Colour laser 9");
        // The replacement has 14 characters and goes in like typing, so only the first 8 are kept:
        // "Colour", the space and "l".
        EXPECT_EQ(Text(GetDlgItem(d, kName)), "Colour l");
        // Setting the text directly gets all 14 characters past the limit, which is the way to
        // make the check on OK fail here.
        SetWindowTextW(GetDlgItem(d, kName), u"Colour laser 9");
        rx::ui::ClickDlgItem(d, IDOK);
        EXPECT_TRUE(IsWindow(d));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, kName));
        // Not a number.
        rx::ui::ReplaceText(GetDlgItem(d, kName), u"Mono");
        // "Mono" has 4 characters and passes, so this time the exchange reaches the count and
        // stops at the "x".
        rx::ui::ReplaceText(GetDlgItem(d, kCount), u"4x");
        rx::ui::ClickDlgItem(d, IDOK);
        EXPECT_TRUE(IsWindow(d));
        rx::ui::ReplaceText(GetDlgItem(d, kCount), u"-12");
        rx::ui::ClickDlgItem(d, IDOK);
        return Answered();
    });
    // One answer for each failed OK, the long name and then the bad number; the third OK shows no
    // box.
    r.AnswerMessageBox(IDOK).AnswerMessageBox(IDOK);
    rx::ui::ScopedResponder scope(r.AsResponder());
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The list of seen requests also holds the dialog itself, so it is filtered by kind before the
    // texts are compared.
    for (const auto& q : r.Seen())
        if (q.kind == RequestKind::MessageBox) {
            std::string t;
            for (char16_t c : q.text) t += static_cast<char>(c);
            boxes.push_back(t);
        }
    EXPECT_EQ(boxes, (std::vector<std::string>{"Enter no more than 8 characters.", "Please enter an integer."}));
    EXPECT_EQ(dlg.text, u"Mono");
    EXPECT_EQ(dlg.count, -12);
    // The window is gone and the objects let go of it.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.name.m_hWnd, nullptr);
}

TEST_F(MfcDialogTest, CancelAndEscapeEndWithIdCancel) {
    NameDlg dlg;
    rx::ui::ScriptedResponder r;
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        // The key goes to the edit, and the dialog manager turns it into IDCANCEL, which ends the
        // dialog without a saving exchange.
        rx::ui::PressKey(GetDlgItem(q.window, kName), VK_ESCAPE);
        return Answered();
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.text, u"Laser");  // nothing saved
}

TEST_F(MfcDialogTest, TemplatesInMemory) {
    CDialogTemplate t;
    EXPECT_FALSE(t.Load(4711));
    // The template object is still empty after the failed load, so there is nothing to set a font
    // on.
    EXPECT_FALSE(t.SetFont(u"Arial", 8));
    ASSERT_TRUE(t.Load(kTemplate));
    EXPECT_TRUE(t.SetFont(u"MS UI Gothic", 9));
    t.SetExStyle(t.GetExStyle() | WS_EX_LAYOUTRTL);
    std::u16string face;
    WORD points = 0;
    ASSERT_TRUE(t.GetFont(face, points));
    EXPECT_EQ(face, u"MS UI Gothic");
    EXPECT_EQ(points, 9);

    NameDlg dlg;
    // From here DoModal builds the window from the changed template and not from the number given
    // to the constructor; the right-to-left style read below proves it.
    ASSERT_TRUE(dlg.InitModalIndirect(t));
    rx::ui::ScriptedResponder r;
    DWORD ex = 0;
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        ex = static_cast<DWORD>(GetWindowLongPtrW(q.window, GWL_EXSTYLE));
        // Ending the window directly skips OK and Cancel, and DoModal hands back the 5 unchanged.
        EndDialog(q.window, 5);
        return Answered();
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_TRUE(ex & WS_EX_LAYOUTRTL);

    // A modeless child from the template.
    HWND host = CreateWindowExW(0, u"STATIC", u"host", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    CWnd hostWnd;
    ASSERT_TRUE(hostWnd.Attach(host));
    NameDlg child;
    ASSERT_TRUE(child.Create(kTemplate, &hostWnd));
    // The template is a WS_POPUP window, so the window passed as parent becomes its owner and is
    // found with GW_OWNER.
    EXPECT_EQ(GetWindow(child.m_hWnd, GW_OWNER), host);
    EXPECT_EQ(Text(GetDlgItem(child.m_hWnd, kName)), "Laser");
    child.DestroyWindow();
    EXPECT_EQ(child.m_hWnd, nullptr);
    // The object must let go before the window is destroyed by hand, or its destructor would still
    // hold the handle.
    hostWnd.Detach();
    DestroyWindow(host);
}

TEST(MfcControls, ThinWrappersTooltipsAndFonts) {
    HWND host = CreateWindowExW(0, u"STATIC", u"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                nullptr);
    CWnd parent;
    ASSERT_TRUE(parent.Attach(host));
    auto make = [&](const char16_t* cls, int id, DWORD style) {
        // For a child window the menu argument carries the control id, which is widened to pointer
        // size before the cast.
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 20, host,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    };
    CComboBox combo;
    ASSERT_TRUE(combo.SubclassWindow(make(u"COMBOBOX", 1, CBS_DROPDOWNLIST)));
    combo.AddString(u"English");
    combo.AddString(u"Japanese");
    // The style has no CBS_SORT, so strings keep the order they were added in and index 1 is
    // "Japanese".
    combo.SetItemData(1, 0x411);
    EXPECT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), u"Japanese");
    EXPECT_EQ(combo.GetItemData(1), 0x411u);
    // The search ignores case, and a start of -1 searches from the first entry.
    EXPECT_EQ(combo.FindStringExact(-1, u"english"), 0);

    CListCtrl list;
    ASSERT_TRUE(list.SubclassWindow(make(WC_LISTVIEWW, 2, LVS_REPORT)));
    list.SetExtendedStyle(LVS_EX_CHECKBOXES);
    list.InsertColumn(0, u"Printer", LVCFMT_LEFT, 100);
    list.InsertColumn(1, u"Port", LVCFMT_LEFT, 80);
    EXPECT_EQ(list.InsertItem(0, u"ZT-100"), 0);
    EXPECT_TRUE(list.SetItemText(0, 1, u"USB001"));
    EXPECT_EQ(list.GetItemText(0, 1), u"USB001");
    list.SetCheck(0, TRUE);
    EXPECT_TRUE(list.GetCheck(0));
    EXPECT_EQ(list.GetItemCount(), 1);

    CButton check;
    ASSERT_TRUE(check.SubclassWindow(make(u"BUTTON", 3, BS_AUTOCHECKBOX)));
    check.SetCheck(BST_CHECKED);
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
    CEdit edit;
    ASSERT_TRUE(edit.SubclassWindow(make(u"EDIT", 4, 0)));
    edit.SetWindowText(u"192.168");
    // The end position is exclusive: 2 to 5 selects the three characters "2.1".
    edit.SetSel(2, 5);
    int a = 0, b = 0;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 5);
    CProgressCtrl progress;
    ASSERT_TRUE(progress.SubclassWindow(make(PROGRESS_CLASSW, 5, 0)));
    progress.SetRange32(0, 10);
    progress.SetPos(7);
    EXPECT_EQ(progress.GetPos(), 7);

    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&parent, TTS_ALWAYSTIP));
    // The call returns the previous width, and -1 means that none was set.
    EXPECT_EQ(tip.SetMaxTipWidth(200), -1);
    EXPECT_TRUE(tip.AddTool(&edit, u"The printer's address"));
    EXPECT_EQ(tip.GetText(&edit), u"The printer's address");
    tip.UpdateTipText(u"Adresse", &edit);
    EXPECT_EQ(tip.GetText(&edit), u"Adresse");

    // 9 points at 96 dots per inch: 12 pixels.
    LOGFONTW lf{};
    // CreatePointFontIndirect takes the height in tenths of a point: 90 * 96 / 720 = 12. The
    // negative result below denotes character height, not cell height.
    lf.lfHeight = 90;
    std::u16string face = u"Arial";
    // The copy writes no terminator; the zeroed record supplies it.
    face.copy(lf.lfFaceName, face.size());
    CFont font;
    ASSERT_TRUE(font.CreatePointFontIndirect(&lf));
    LOGFONTW back{};
    ASSERT_TRUE(GetObjectW(font.GetSafeHandle(), sizeof back, &back));
    EXPECT_EQ(back.lfHeight, -12);

    // Temporary objects for controls nobody bound.
    CWnd* temp = parent.GetDlgItem(1);
    EXPECT_EQ(temp, &combo);  // the permanent one
    parent.Detach();
    DestroyWindow(host);
    EXPECT_EQ(combo.m_hWnd, nullptr);
}

TEST(MfcFiles, OpenReadWriteAndTheExceptionOfAMissingFile) {
    rxtest::TempRoot root;
    bool thrown = false;
    try {
        CFile f(u"C:\\missing\\none.bmp", CFile::modeRead);
    } catch (CFileException* e) {
        thrown = true;
        EXPECT_TRUE(e->m_cause == CFileException::fileNotFound || e->m_cause == CFileException::badPath);
        EXPECT_EQ(e->m_strFileName, u"C:\\missing\\none.bmp");
        // The exception is thrown as a pointer, so the catcher must free it, and only after its
        // fields have been read.
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    WCHAR temp[260];
    GetTempPathW(260, temp);
    const std::u16string path = std::u16string(temp) + u"a.bin";
    {
        // The inner scope closes the file before it is opened again for reading. Open reports
        // failure through its result and the record passed in, whereas the constructor throws.
        CFile out;
        CFileException e(CFileException::none, 0, u"");
        ASSERT_TRUE(out.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &e));
        out.Write("BM12", 4);
    }
    CFile in(path.c_str(), CFile::modeRead);
    EXPECT_EQ(in.GetLength(), 4u);
    char buf[8] = {};
    // Asking for 8 octets of a 4-octet file is a short read, not an error.
    EXPECT_EQ(in.Read(buf, 8), 4u);
    EXPECT_EQ(std::string(buf, 4), "BM12");
}

}  // namespace
