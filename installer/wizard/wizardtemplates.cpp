// The installer's dialog templates. Sizes are dialog units (1.5 pixels
// each way with the fixed base units).
#include "wizardtemplates.h"

#include <mutex>
#include <set>
#include <string>

#include "rx/commctrl.h"
#include "staticbmp.h"

namespace {

using rx::ui::DialogItem;
using rx::ui::DialogTemplate;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Without WS_VISIBLE a page stays hidden until it is shown. DS_CONTROL lets the Tab key move
// between its controls and those of the parent dialog.
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
constexpr DWORD kTextEdit = kChild | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
// Sorted by text, so an item's index needn't match the order of adding; use kOrderedDropList where
// it must.
constexpr DWORD kDropList = kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefPush = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr WCHAR kFace[] = u"MS UI Gothic";

// About box.
const DialogItem k100[] = {
    {u"STATIC", nullptr, 1180, kChild | SS_ICON, 10, 10, 22, 22},
    {u"STATIC", u"Version", 1181, kChild | SS_LEFT, 40, 10, 180, 10},
    {u"STATIC", u"Info2", 1182, kChild | SS_LEFT, 40, 24, 180, 10},
    {u"STATIC", u"Info3", 1183, kChild | SS_LEFT, 40, 38, 180, 10},
    {u"BUTTON", u"OK", 1133, kDefPush, 178, 54, 50, 14},
};
// Main dialog: header, page area, separator, bar area, logo.
const DialogItem k102[] = {
    {kStaticBmpClass, nullptr, 1000, kChild, 0, 0, 396, 37},
    {u"STATIC", nullptr, 1001, WS_CHILD, 28, 37, 345, 204},
    {u"STATIC", nullptr, 1100, kChild | SS_ETCHEDHORZ, 9, 242, 373, 1},
    {u"STATIC", nullptr, 1002, WS_CHILD, 0, 243, 396, 33},
    {kStaticBmpClass, nullptr, 1003, kChild, 0, 37, 130, 195},
};
// The height of a drop-down list includes its opened list: 120 + 90 = 210 passes the page's 140,
// which CheckWizardTemplate allows for combo boxes only.
const DialogItem k129[] = {
    {u"EDIT", nullptr, 1003, kTextEdit, 7, 7, 185, 109},
    {u"COMBOBOX", nullptr, 1184, kDropList, 100, 120, 92, 90},
};
// The first button is the default one, the one Enter presses.
const DialogItem k130[] = {
    {u"COMBOBOX", nullptr, 1005, kDropList, 7, 7, 132, 134},
    {u"BUTTON", u"Agree", 1006, kDefPush, 173, 8, 50, 14},
    {u"BUTTON", u"Disagree", 1007, kPush, 231, 8, 50, 14},
};
// Control ids need to be unique only within one template; several of them come back in other
// templates with another role.
const DialogItem k174[] = {
    {u"EDIT", nullptr, 1186, kTextEdit, 7, 7, 290, 125},
};
// The three buttons have the ids and places they have in k165, which adds Help.
const DialogItem k175[] = {
    {u"BUTTON", u"Back", 1142, kPush, 123, 7, 50, 14},
    {u"BUTTON", u"Next", 1143, kDefPush, 173, 7, 50, 14},
    {u"BUTTON", u"Cancel", 1144, kPush, 231, 7, 50, 14},
};

// Setup menu and its bar.
constexpr DWORD kRadio = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
// WS_GROUP starts a new radio group, which runs to the next control with that style. Install is
// thus in one group, IPv4 and IPv6 in a second, and Update and Uninstall in a third. Automatic
// radio buttons clear each other only within their group, so choosing Update doesn't by itself
// clear Install. The style on the last button ends the third group.
const DialogItem k164[] = {
    {u"STATIC", u"Desc", 1135, kChild | SS_LEFT, 7, 7, 280, 10},
    {u"BUTTON", u"Install", 1134, kRadio | WS_GROUP, 10, 20, 280, 10},
    {u"STATIC", u"InstallDesc", 1140, kChild | SS_LEFT, 30, 32, 250, 20},
    {u"BUTTON", u"IP", 1192, kChild | BS_GROUPBOX, 90, 52, 190, 18},
    {u"BUTTON", u"IPv4", 1190, kRadio | WS_GROUP, 100, 58, 70, 10},
    {u"BUTTON", u"IPv6", 1189, kRadio, 180, 58, 70, 10},
    {u"BUTTON", u"Update", 1136, kRadio | WS_GROUP, 10, 72, 280, 10},
    {u"STATIC", u"UpdateDesc", 1139, kChild | SS_LEFT, 30, 84, 250, 20},
    {u"BUTTON", u"Uninstall", 1137, kRadio, 10, 106, 280, 10},
    {u"STATIC", u"UninstDesc", 1138, kChild | SS_LEFT, 30, 118, 250, 12},
    {u"BUTTON", u"Latest", 1185, kPush | WS_GROUP, 220, 2, 80, 14},
};
// The buttons sit where those of k134 do, but have other ids, so a handler for one bar doesn't fit
// the other.
const DialogItem k165[] = {
    {u"BUTTON", u"Help", 1141, kPush, 7, 7, 50, 14},
    {u"BUTTON", u"Back", 1142, kPush, 123, 7, 50, 14},
    {u"BUTTON", u"Next", 1143, kDefPush, 173, 7, 50, 14},
    {u"BUTTON", u"Cancel", 1144, kPush, 231, 7, 50, 14},
};
// Printer selection and its bar.
constexpr DWORD kListView = WS_CHILD | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
// Like kDropList but without CBS_SORT, so items stay in the order they were added.
constexpr DWORD kOrderedDropList = kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// ES_AUTOHSCROLL lets the text grow past the visible width; without it typing would stop at the
// edge.
constexpr DWORD kLineEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// The three lists share one rectangle and only 1009 starts visible, so whoever shows another has
// to hide the one before. The radio buttons 1008 and 1012 form one group although other controls
// stand between them, because no control after 1008 has WS_GROUP; adding it to one of those up to
// 1012 would stop them clearing each other.
const DialogItem k131[] = {
    {u"BUTTON", u"Found", 1008, kRadio | WS_GROUP, 7, 7, 280, 10},
    {u"SysListView32", nullptr, 1009, kListView | WS_VISIBLE, 10, 20, 280, 70},
    {u"SysListView32", nullptr, 1017, kListView, 10, 20, 280, 70},
    {u"SysListView32", nullptr, 1018, kListView, 10, 20, 280, 70},
    {u"BUTTON", u"Clear", 1016, kPush, 10, 93, 60, 14},
    {u"COMBOBOX", nullptr, 1187, kOrderedDropList, 75, 93, 70, 60},
    {u"BUTTON", u"Settings", 1010, kPush, 150, 93, 60, 14},
    {u"BUTTON", u"Update", 1011, kPush, 230, 93, 60, 14},
    {u"BUTTON", u"Set IP", 1015, kPush, 230, 109, 60, 14},
    {u"BUTTON", u"Manual", 1012, kRadio, 7, 112, 200, 10},
    {u"EDIT", nullptr, 1013, kLineEdit | ES_READONLY, 20, 124, 180, 12},
    {u"BUTTON", u"Browse", 1014, kPush, 210, 123, 60, 14},
};
// The ids run from right to left here: Cancel is 1024, Next 1025, Back 1026 and Help 1027.
const DialogItem k134[] = {
    {u"BUTTON", u"Help", 1027, kPush, 7, 7, 50, 14},
    {u"BUTTON", u"Back", 1026, kPush, 123, 7, 50, 14},
    {u"BUTTON", u"Next", 1025, kDefPush, 173, 7, 50, 14},
    {u"BUTTON", u"Cancel", 1024, kPush, 231, 7, 50, 14},
};
// The selection page's sub-dialogs: search wait, search settings, manual printer.
const DialogItem k146[] = {
    {u"STATIC", u"Searching", 1093, kChild | SS_CENTER, 10, 15, 180, 10},
};
// An address is typed into four edits, one for each part. Their ids are consecutive from left to
// right, 1034 to 1037 for the address and 1038 to 1041 for the mask, and the order in this array
// is also the Tab order.
const DialogItem k137[] = {
    {u"STATIC", u"Comment", 1045, kChild | SS_LEFT, 7, 7, 226, 20},
    {u"STATIC", u"Address", 1046, kChild | SS_LEFT, 7, 32, 70, 10},
    {u"EDIT", nullptr, 1034, kLineEdit, 80, 30, 25, 12},
    {u"EDIT", nullptr, 1035, kLineEdit, 110, 30, 25, 12},
    {u"EDIT", nullptr, 1036, kLineEdit, 140, 30, 25, 12},
    {u"EDIT", nullptr, 1037, kLineEdit, 170, 30, 25, 12},
    {u"STATIC", u"Mask", 1047, kChild | SS_LEFT, 7, 50, 70, 10},
    {u"EDIT", nullptr, 1038, kLineEdit, 80, 48, 25, 12},
    {u"EDIT", nullptr, 1039, kLineEdit, 110, 48, 25, 12},
    {u"EDIT", nullptr, 1040, kLineEdit, 140, 48, 25, 12},
    {u"EDIT", nullptr, 1041, kLineEdit, 170, 48, 25, 12},
    {u"STATIC", nullptr, 1099, kChild | SS_ETCHEDHORZ, 7, 80, 226, 1},
    {u"BUTTON", u"Help", 1042, kPush, 7, 88, 50, 14},
    {u"BUTTON", u"Search", 1043, kDefPush, 130, 88, 50, 14},
    {u"BUTTON", u"Cancel", 1044, kPush, 183, 88, 50, 14},
};
// All five radio buttons form one group across both group boxes, since only 1060 has WS_GROUP. The
// host name button and its edit are created without WS_VISIBLE, so they exist and can be reached
// by id but aren't seen. Ids 1038 to 1040 and 1045 also occur in k137 for other controls, so an id
// means something only together with its dialog.
const DialogItem k138[] = {
    {u"STATIC", u"Comment", 1048, kChild | SS_LEFT, 7, 7, 246, 18},
    {u"BUTTON", u"Local", 1059, kChild | BS_GROUPBOX, 7, 28, 246, 32},
    {u"BUTTON", u"Port", 1060, kRadio | WS_GROUP, 14, 40, 80, 10},
    {u"COMBOBOX", nullptr, 1061, kOrderedDropList, 100, 39, 145, 80},
    {u"BUTTON", u"Network", 1053, kChild | BS_GROUPBOX, 7, 64, 246, 96},
    {u"BUTTON", u"Shared", 1054, kRadio, 14, 76, 80, 10},
    {u"EDIT", nullptr, 1038, kLineEdit, 20, 88, 170, 12},
    {u"BUTTON", u"Browse", 1045, kPush, 195, 87, 50, 14},
    {u"BUTTON", u"IP address", 1050, kRadio, 14, 104, 80, 10},
    {u"EDIT", nullptr, 1055, kLineEdit, 100, 103, 145, 12},
    {u"BUTTON", u"Host name", 1051, kRadio & ~WS_VISIBLE, 14, 120, 80, 10},
    {u"EDIT", nullptr, 1039, kLineEdit & ~WS_VISIBLE, 100, 119, 145, 12},
    {u"BUTTON", u"IPP URL", 1052, kRadio, 14, 136, 80, 10},
    {u"EDIT", nullptr, 1040, kLineEdit, 100, 135, 145, 12},
    {u"STATIC", nullptr, 1099, kChild | SS_ETCHEDHORZ, 7, 164, 246, 1},
    {u"BUTTON", u"Help", 1062, kPush, 7, 170, 50, 14},
    {u"BUTTON", u"Search", 1063, kDefPush, 140, 170, 50, 14},
    {u"BUTTON", u"Cancel", 1064, kPush, 196, 170, 50, 14},
};

// The address setting of an Auto-IP printer and its wait.
const DialogItem k159[] = {
    {u"STATIC", u"Comment", 1128, kChild | SS_LEFT, 7, 7, 226, 20},
    {u"STATIC", u"Address", 1111, kChild | SS_LEFT, 7, 32, 70, 10},
    {u"EDIT", nullptr, 1113, kLineEdit, 80, 30, 25, 12},
    {u"EDIT", nullptr, 1114, kLineEdit, 110, 30, 25, 12},
    {u"EDIT", nullptr, 1115, kLineEdit, 140, 30, 25, 12},
    {u"EDIT", nullptr, 1116, kLineEdit, 170, 30, 25, 12},
    {u"STATIC", u"Mask", 1112, kChild | SS_LEFT, 7, 50, 70, 10},
    {u"EDIT", nullptr, 1117, kLineEdit, 80, 48, 25, 12},
    {u"EDIT", nullptr, 1118, kLineEdit, 110, 48, 25, 12},
    {u"EDIT", nullptr, 1119, kLineEdit, 140, 48, 25, 12},
    {u"EDIT", nullptr, 1120, kLineEdit, 170, 48, 25, 12},
    {u"STATIC", u"Gateway", 1048, kChild | SS_LEFT, 7, 68, 70, 10},
    {u"EDIT", nullptr, 1121, kLineEdit, 80, 66, 25, 12},
    {u"EDIT", nullptr, 1122, kLineEdit, 110, 66, 25, 12},
    {u"EDIT", nullptr, 1123, kLineEdit, 140, 66, 25, 12},
    {u"EDIT", nullptr, 1124, kLineEdit, 170, 66, 25, 12},
    {u"STATIC", nullptr, 1099, kChild | SS_ETCHEDHORZ, 7, 86, 226, 1},
    {u"BUTTON", u"Help", 1125, kPush, 7, 94, 50, 14},
    {u"BUTTON", u"OK", 1126, kDefPush, 130, 94, 50, 14},
    {u"BUTTON", u"Cancel", 1127, kPush, 183, 94, 50, 14},
};
// The text may change while the dialog is open; the button is a plain one, not the default.
const DialogItem k161[] = {
    {u"STATIC", u"Finding", 1129, kChild | SS_CENTER, 10, 10, 180, 20},
    {u"BUTTON", u"Close", 1130, kPush, 75, 36, 50, 14},
};

// Ties a template to the id it is registered and looked up under.
struct Entry {
    int id;
    DialogTemplate t;
};
// Each template gives title, style, position, size, font face, point size and controls. A null
// title goes with the dialogs that have no caption. Lookup goes through the table from the start,
// so the order doesn't matter, but an id must occur once: FindWizardTemplate would return the
// first of two. A new dialog needs an entry here and its id in kIds.
const Entry kTemplates[] = {
    {100, {u"Version Information", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 235, 75,
           kFace, 9, k100}},
    {102, {u"Setup", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT, 0, 0, 396, 276,
           kFace, 9, k102}},
    {129, {nullptr, kPageStyle, 0, 0, 200, 140, kFace, 9, k129}},
    {130, {nullptr, kPageStyle, 0, 0, 396, 70, kFace, 9, k130}},
    {174, {nullptr, kPageStyle, 0, 0, 305, 140, kFace, 9, k174}},
    {175, {nullptr, kPageStyle, 0, 0, 396, 70, kFace, 9, k175}},
    {131, {nullptr, kPageStyle, 0, 0, 305, 140, kFace, 9, k131}},
    {134, {nullptr, kPageStyle, 0, 0, 396, 70, kFace, 9, k134}},
    {146, {nullptr, DS_MODALFRAME | WS_POPUP | DS_CENTER | DS_SETFONT, 0, 0, 200, 40, kFace, 9, k146}},
    {137, {u"Search Settings", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 240, 110, kFace,
           9, k137}},
    {138, {u"Specify Printer", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 260, 190, kFace,
           9, k138}},
    {159, {u"Set Address", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 240, 115, kFace, 9,
           k159}},
    {161, {u"Finding", DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_CENTER | DS_SETFONT, 0, 0, 200, 56, kFace, 9, k161}},
    {164, {nullptr, kPageStyle, 0, 0, 305, 140, kFace, 9, k164}},
    {165, {nullptr, kPageStyle, 0, 0, 396, 70, kFace, 9, k165}},
};
// Zero ends the list, so no template can have the id 0. It holds the same fifteen ids as
// kTemplates, kept in step by hand.
const int kIds[] = {100, 102, 129, 130, 131, 134, 164, 165, 174, 175,
                    137, 138, 146, 159, 161, 0};

}  // namespace

// May be called repeatedly and from several threads; each module gets its templates once.
void RegisterWizardTemplates(HINSTANCE module) {
    static std::mutex lock;
    static std::set<HINSTANCE> done;
    // Held until the return, so a second caller for the same module can't come back before the
    // templates are registered.
    std::lock_guard<std::mutex> g(lock);
    // Runs on each call, ahead of the early return. The main dialog has two controls of this class
    // and can't be created without it.
    RegisterStaticBmpClass();
    // The insert both tests and marks: second is false if the module was already there.
    if (!done.insert(module).second) return;
    for (const Entry& e : kTemplates) rx::ui::RegisterDialogTemplate(module, static_cast<WORD>(e.id), e.t);
}

// The result points into the static table, so it stays valid while the program runs and must not
// be freed. An unknown id gives null.
const DialogTemplate* FindWizardTemplate(int id) {
    for (const Entry& e : kTemplates)
        if (e.id == id) return &e.t;
    return nullptr;
}

// Callers read up to the closing 0; no count is given.
const int* WizardTemplateIds() { return kIds; }

// Returns an empty string for a sound layout, otherwise the first fault found in the order of the
// controls.
std::u16string CheckWizardTemplate(int id) {
    const DialogTemplate* t = FindWizardTemplate(id);
    if (!t) return u"no template";
    std::set<int> seen;
    for (const DialogItem& i : t->items) {
        // Looking up a control by id finds just one, so a second with the same id couldn't be
        // reached that way.
        if (!seen.insert(i.id).second) return u"duplicate control id";
        // A control may touch the edge: the bar area of the main dialog ends at 243 + 33 = 276,
        // exactly its height, and passes. Combo boxes are excused only at the bottom; their left,
        // top and right edges are still checked.
        if (i.x < 0 || i.y < 0 || i.x + i.cx > t->cx || (i.y + i.cy > t->cy && i.className != std::u16string_view(u"COMBOBOX")))
            return u"control outside the client area";
    }
    return u"";
}
