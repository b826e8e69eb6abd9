// The templates of the install settings, install, progress, review,
// download, finish, rename and share dialogs. Sizes are dialog units.
#include "installtemplates.h"

#include <mutex>
#include <set>

#include "rx/afxwin.h"
#include "rx/commctrl.h"

namespace {

using rx::ui::DialogItem;
using rx::ui::DialogTemplate;

// Static tables describe the controls of the dialogs by class, text, id, style and place, and
// kTemplates pairs each table with the id, title, style and size of its dialog.
// EnsureInstallTemplates hands all of them to rx::ui::RegisterDialogTemplate once for each
// resource module, so it has to run before a dialog is opened by one of these ids.
// FindInstallTemplate looks a template up by id, CheckInstallTemplate builds on that lookup to
// test a layout, and InstallTemplateIds gives the ids to walk over. The tables are constant; the
// one piece of changing state is the set of modules already served.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// DS_CONTROL lets the Tab key move between the controls of an embedded page and those of its
// parent dialog. WS_VISIBLE is left out, so a page is created hidden and something has to show it.
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
constexpr DWORD kModal = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
// Without WS_SYSMENU the caption has no close box, which suits dialogs that only show progress and
// offer no Cancel button.
constexpr DWORD kModalNoMenu = DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_SETFONT;
// Visible from the start through kChild. The Share button of k133 and the OK button of k168 spell
// out their styles without WS_VISIBLE and so start hidden; giving them this constant would show
// them at once.
constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefPush = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
// An automatic check box flips its own tick before the click is reported, so a click handler reads
// the new state and must not toggle it again.
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kText = kChild | SS_LEFT;
constexpr DWORD kReport = kChild | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL;
constexpr WCHAR kFace[] = u"MS UI Gothic";

// Install page and its bar.
const DialogItem k132[] = {
    {u"STATIC", u"Outline", 1015, kText, 7, 7, 290, 10},
    {u"SysListView32", nullptr, 1014, kReport, 10, 20, 285, 112},
};
const DialogItem k135[] = {
    {u"BUTTON", u"Setting", 1028, kPush, 7, 7, 80, 14},
    {u"BUTTON", u"Back", 1029, kPush, 123, 7, 50, 14},
    {u"BUTTON", u"Install", 1030, kDefPush, 173, 7, 50, 14},
    {u"BUTTON", u"Cancel", 1031, kPush, 231, 7, 50, 14},
};
// Install settings.
const DialogItem k139[] = {
    {u"STATIC", u"DrvLang", 1065, kText, 7, 7, 216, 10},
    {u"COMBOBOX", nullptr, 1070, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 7, 18, 216, 80},
    {u"STATIC", u"Components", 1067, kText, 7, 36, 216, 10},
    {u"SysListView32", nullptr, 1068, kReport | LVS_NOCOLUMNHEADER, 7, 47, 216, 80},
    {u"BUTTON", u"Economy", 1069, kCheck, 7, 132, 216, 10},
    {u"BUTTON", u"Duplex", 1071, kCheck, 20, 145, 200, 10},
    {u"BUTTON", u"Duplex2up", 1072, kCheck, 20, 157, 200, 10},
    {u"BUTTON", u"2up", 1073, kCheck, 20, 169, 200, 10},
    {u"STATIC", nullptr, 1132, kChild | SS_ETCHEDHORZ, 7, 184, 216, 1},
    {u"BUTTON", u"Help", 1077, kPush, 7, 190, 50, 14},
    {u"BUTTON", u"OK", 1075, kDefPush, 116, 190, 50, 14},
    {u"BUTTON", u"Cancel", 1076, kPush, 173, 190, 50, 14},
};
// Install progress.
const DialogItem k142[] = {
    {u"STATIC", nullptr, 1096, kChild | SS_ICON, 10, 10, 11, 11},
    {u"STATIC", u"PrnDrv", 1089, kText, 26, 11, 164, 10},
    {u"STATIC", nullptr, 1097, kChild | SS_ICON, 10, 25, 11, 11},
    {u"STATIC", u"PrnTools", 1090, kText, 26, 26, 164, 10},
    {u"STATIC", nullptr, 1098, kChild | SS_ICON, 10, 40, 11, 11},
    {u"STATIC", u"OthFiles", 1091, kText, 26, 41, 164, 10},
    {u"msctls_progress32", nullptr, 1086, kChild | WS_BORDER, 10, 60, 180, 12},
};
// Review of what was installed.
const DialogItem k149[] = {
    {u"STATIC", u"RevOutline", 1095, kText, 7, 7, 246, 10},
    {u"SysListView32", nullptr, 1096, kReport, 7, 20, 246, 110},
    {u"BUTTON", u"OK", 1097, kDefPush, 203, 138, 50, 14},
};
// Download progress.
const DialogItem k157[] = {
    {u"STATIC", u"Subject", 1110, kText, 7, 7, 186, 10},
    {u"msctls_progress32", nullptr, 1101, kChild | WS_BORDER, 7, 24, 186, 12},
};
// Finish page and its bar.
const DialogItem k133[] = {
    {u"STATIC", u"Installed", 1016, kText, 7, 7, 180, 10},
    {u"BUTTON", u"Review", 1017, kPush, 200, 5, 60, 14},
    {u"BUTTON", u"DefPrinter", 1020, kChild | BS_GROUPBOX, 7, 22, 290, 36},
    {u"COMBOBOX", nullptr, 1019, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 14, 35, 180, 80},
    {u"BUTTON", u"AddPrinters", 1021, kChild | BS_GROUPBOX, 7, 62, 290, 76},
    {u"LISTBOX", nullptr, 1022, kChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY, 14, 75, 180, 56},
    {u"BUTTON", u"Rename", 1023, kPush, 200, 72, 90, 12},
    {u"BUTTON", u"Property", 1025, kPush, 200, 85, 90, 12},
    {u"BUTTON", u"PrintSetting", 1026, kPush, 200, 98, 90, 12},
    {u"BUTTON", u"TestPage", 1027, kPush, 200, 111, 90, 12},
    {u"BUTTON", u"Share", 1024, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 200, 124, 90, 12},
};
const DialogItem k136[] = {
    {u"BUTTON", u"Help", 1032, kPush, 7, 7, 50, 14},
    {u"BUTTON", u"Finish", 1033, kDefPush, 231, 7, 50, 14},
};
// Rename.
const DialogItem k140[] = {
    {u"STATIC", u"RComment", 1077, kText, 7, 7, 206, 20},
    {u"STATIC", u"RPrnName", 1078, kText, 7, 32, 60, 10},
    {u"EDIT", nullptr, 1035, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 70, 30, 143, 12},
    {u"BUTTON", u"OK", 1079, kDefPush, 106, 58, 50, 14},
    {u"BUTTON", u"Cancel", 1080, kPush, 163, 58, 50, 14},
};
// Share settings.
const DialogItem k141[] = {
    {u"BUTTON", u"SDoShare", 1094, kCheck, 7, 7, 226, 10},
    {u"STATIC", u"SShareName", 1081, kText, 7, 22, 70, 10},
    {u"EDIT", nullptr, 1034, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 80, 20, 153, 12},
    {u"BUTTON", u"SOthOSDrv", 1084, kCheck, 7, 40, 226, 10},
    {u"SysListView32", nullptr, 1085, kReport, 7, 53, 226, 85},
    {u"BUTTON", u"OK", 1082, kDefPush, 126, 148, 50, 14},
    {u"BUTTON", u"Cancel", 1083, kPush, 183, 148, 50, 14},
};

// Update list and its bar.
const DialogItem k166[] = {
    {u"STATIC", u"SDesc", 1158, kText, 7, 7, 270, 10},
    {u"STATIC", u"SAttentionHead", 1146, kText, 10, 20, 50, 20},
    {u"STATIC", u"SAttentionBody", 1147, kText, 60, 20, 220, 28},
    {u"SysListView32", nullptr, 1159, kReport, 10, 52, 270, 130},
    {u"BUTTON", u"UseCurrDriver", 1149, kCheck, 10, 188, 270, 10},
};
const DialogItem k167[] = {
    {u"BUTTON", u"Help", 1172, kPush, 7, 7, 50, 14},
    {u"BUTTON", u"Previous", 1173, kPush, 123, 7, 50, 14},
    {u"BUTTON", u"Next", 1171, kDefPush, 173, 7, 50, 14},
    {u"BUTTON", u"Cancel", 1174, kPush, 231, 7, 50, 14},
};
// Uninstall progress.
const DialogItem k168[] = {
    {u"STATIC", nullptr, 1151, kChild | SS_ICON, 10, 10, 11, 11},
    {u"STATIC", u"Printer", 1152, kText, 26, 11, 170, 10},
    {u"STATIC", nullptr, 1175, kChild | SS_ICON, 10, 28, 11, 11},
    {u"STATIC", u"Driver", 1153, kText, 26, 29, 170, 10},
    {u"msctls_progress32", nullptr, 1154, kChild | WS_BORDER, 10, 50, 186, 12},
    {u"BUTTON", u"OK", 1042, WS_CHILD | BS_PUSHBUTTON, 146, 72, 50, 14},
};
// Uninstall list, printer confirmation and their bars.
const DialogItem k169[] = {
    {u"STATIC", u"SDesc", 1155, kText, 7, 7, 270, 10},
    {u"STATIC", u"SAttentionHead", 1157, kText, 10, 20, 50, 20},
    {u"STATIC", u"SAttentionBody", 1156, kText, 60, 20, 220, 28},
    {u"SysListView32", nullptr, 1148, kReport, 10, 52, 270, 130},
};
// The list keeps the place it has in k166 and k169, 52 units down, although there is no attention
// text above it here, so the three lists line up.
const DialogItem k170[] = {
    {u"STATIC", u"SDesc", 1160, kText, 7, 7, 270, 20},
    {u"SysListView32", nullptr, 1161, kReport, 10, 52, 270, 130},
};
const DialogItem k171[] = {
    {u"BUTTON", u"Help", 1163, kPush, 7, 7, 50, 14},
    {u"BUTTON", u"Previous", 1164, kPush, 123, 7, 50, 14},
    {u"BUTTON", u"Next", 1162, kDefPush, 173, 7, 50, 14},
    {u"BUTTON", u"Cancel", 1165, kPush, 231, 7, 50, 14},
};
// There is no Help button, but the other three keep the places they have in k171, at x 123, 173
// and 231.
const DialogItem k172[] = {
    {u"BUTTON", u"Previous", 1167, kPush, 123, 7, 50, 14},
    {u"BUTTON", u"Next", 1168, kDefPush, 173, 7, 50, 14},
    {u"BUTTON", u"Cancel", 1169, kPush, 231, 7, 50, 14},
};
// Continuation after the restart.
const DialogItem k173[] = {
    {u"STATIC", u"MExecUpdate", 1170, kChild | SS_CENTER, 10, 25, 134, 20},
};

// The inner braces in kTemplates fill title, style, position, width, height, font face, font size
// and items, in that order. A null title goes with a style that has no caption.
struct Entry {
    int id;
    DialogTemplate t;
};
// A new dialog needs a row here and its id in kIds as well, since nothing ties the two lists
// together. Control ids may repeat between tables: 1096 is an icon in k142 but the list in k149,
// so an id means something only together with its dialog.
const Entry kTemplates[] = {
    {132, {nullptr, kPageStyle, 0, 0, 305, 140, kFace, 9, k132}},
    {135, {nullptr, kPageStyle, 0, 0, 396, 70, kFace, 9, k135}},
    {139, {u"Install Settings", kModal, 0, 0, 230, 210, kFace, 9, k139}},
    {142, {u"Installing", kModalNoMenu, 0, 0, 200, 84, kFace, 9, k142}},
    {149, {u"Review", kModal, 0, 0, 260, 160, kFace, 9, k149}},
    {157, {u"Downloading", kModalNoMenu, 0, 0, 200, 46, kFace, 9, k157}},
    {133, {nullptr, kPageStyle, 0, 0, 305, 140, kFace, 9, k133}},
    {136, {nullptr, kPageStyle, 0, 0, 396, 70, kFace, 9, k136}},
    {140, {u"Rename", kModal, 0, 0, 220, 80, kFace, 9, k140}},
    {141, {u"Share", kModal, 0, 0, 240, 170, kFace, 9, k141}},
    {166, {nullptr, kPageStyle, 0, 0, 288, 212, kFace, 9, k166}},
    {167, {nullptr, kPageStyle, 0, 0, 288, 28, kFace, 9, k167}},
    {168, {u"Uninstalling", kModalNoMenu | WS_VISIBLE, 0, 0, 206, 94, kFace, 9, k168}},
    {169, {nullptr, kPageStyle, 0, 0, 288, 212, kFace, 9, k169}},
    {170, {nullptr, kPageStyle, 0, 0, 288, 212, kFace, 9, k170}},
    {171, {nullptr, kPageStyle, 0, 0, 288, 28, kFace, 9, k171}},
    {172, {nullptr, kPageStyle, 0, 0, 288, 28, kFace, 9, k172}},
    {173, {nullptr, DS_MODALFRAME | WS_POPUP | DS_CENTER | DS_SETFONT, 0, 0, 154, 69, kFace, 9, k173}},
};
// The closing 0 marks the end for callers of InstallTemplateIds, who get a pointer and no count,
// so 0 cannot serve as a template id. The order differs from kTemplates; do not match the two by
// position.
const int kIds[] = {132, 133, 135, 136, 139, 140, 141, 142, 149, 157, 166, 167, 168, 169, 170, 171, 172, 173, 0};

}  // namespace

// May be called again before each dialog. The lock is held through the registration, so a second
// thread does not return until the first has registered everything.
void EnsureInstallTemplates() {
    static std::mutex lock;
    static std::set<HINSTANCE> done;
    HINSTANCE module = AfxGetResourceHandle();
    std::lock_guard<std::mutex> g(lock);
    // The null test comes first so that a null handle never enters the set, and a later call can
    // still register once there is a module. A false second from insert means this module has been
    // served.
    if (!module || !done.insert(module).second) return;
    for (const Entry& e : kTemplates) rx::ui::RegisterDialogTemplate(module, static_cast<WORD>(e.id), e.t);
}

// Returns a pointer into the static table, valid for the life of the program and not to be freed,
// or null for an unknown id.
const DialogTemplate* FindInstallTemplate(int id) {
    for (const Entry& e : kTemplates)
        if (e.id == id) return &e.t;
    return nullptr;
}

const int* InstallTemplateIds() { return kIds; }

// Checks the items in table order and reports only the first problem, so a layout with several
// faults needs several runs.
std::u16string CheckInstallTemplate(int id) {
    const DialogTemplate* t = FindInstallTemplate(id);
    if (!t) return u"no template";
    std::set<int> seen;
    for (const DialogItem& i : t->items) {
        // GetDlgItem finds only the first control with a given id, so a second one would be out of
        // its reach.
        if (!seen.insert(i.id).second) return u"duplicate control id";
        // Touching the edge is allowed: Cancel in k139 ends at 173 + 50 = 223 of 230 across and
        // 190 + 14 = 204 of 210 down. A combo box is let off the lower limit because its height
        // includes the list that drops down, but its width still counts.
        if (i.x < 0 || i.y < 0 || i.x + i.cx > t->cx ||
            (i.y + i.cy > t->cy && i.className != std::u16string_view(u"COMBOBOX")))
            return u"control outside the client area";
    }
    return u"";
}
