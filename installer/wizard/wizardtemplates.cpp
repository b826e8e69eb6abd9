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
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
constexpr DWORD kTextEdit = kChild | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kDropList = kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefPush = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr WCHAR kFace[] = u"MS UI Gothic";

// About box.
const DialogItem k100[] = {
    {u"STATIC", nullptr, 1180, kChild | SS_ICON, 10, 10, 20, 20},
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
const DialogItem k129[] = {
    {u"EDIT", nullptr, 1003, kTextEdit, 7, 7, 185, 109},
    {u"COMBOBOX", nullptr, 1184, kDropList, 100, 120, 92, 90},
};
const DialogItem k130[] = {
    {u"COMBOBOX", nullptr, 1005, kDropList, 7, 7, 132, 134},
    {u"BUTTON", u"Agree", 1006, kDefPush, 173, 8, 50, 14},
    {u"BUTTON", u"Disagree", 1007, kPush, 231, 8, 50, 14},
};
const DialogItem k174[] = {
    {u"EDIT", nullptr, 1186, kTextEdit, 7, 7, 290, 125},
};
const DialogItem k175[] = {
    {u"BUTTON", u"Back", 1142, kPush, 123, 7, 50, 14},
    {u"BUTTON", u"Next", 1143, kDefPush, 173, 7, 50, 14},
    {u"BUTTON", u"Cancel", 1144, kPush, 231, 7, 50, 14},
};

// Setup menu and its bar.
constexpr DWORD kRadio = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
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
    {u"BUTTON", u"Latest", 1185, kPush | WS_GROUP, 230, 2, 70, 14},
};
const DialogItem k165[] = {
    {u"BUTTON", u"Help", 1141, kPush, 7, 7, 50, 14},
    {u"BUTTON", u"Back", 1142, kPush, 123, 7, 50, 14},
    {u"BUTTON", u"Next", 1143, kDefPush, 173, 7, 50, 14},
    {u"BUTTON", u"Cancel", 1144, kPush, 231, 7, 50, 14},
};
// Printer selection and its bar.
const DialogItem k131[] = {
    {u"BUTTON", u"Found", 1008, kRadio | WS_GROUP, 7, 7, 280, 10},
    {u"SysListView32", nullptr, 1009, kChild | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, 10, 20, 280, 90},
    {u"BUTTON", u"Clear", 1016, kPush, 10, 114, 60, 14},
    {u"BUTTON", u"Update", 1011, kPush, 230, 114, 60, 14},
};
const DialogItem k134[] = {
    {u"BUTTON", u"Help", 1027, kPush, 7, 7, 50, 14},
    {u"BUTTON", u"Back", 1026, kPush, 123, 7, 50, 14},
    {u"BUTTON", u"Next", 1025, kDefPush, 173, 7, 50, 14},
    {u"BUTTON", u"Cancel", 1024, kPush, 231, 7, 50, 14},
};

struct Entry {
    int id;
    DialogTemplate t;
};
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
    {164, {nullptr, kPageStyle, 0, 0, 305, 140, kFace, 9, k164}},
    {165, {nullptr, kPageStyle, 0, 0, 396, 70, kFace, 9, k165}},
};
const int kIds[] = {100, 102, 129, 130, 131, 134, 164, 165, 174, 175, 0};

}  // namespace

void RegisterWizardTemplates(HINSTANCE module) {
    static std::mutex lock;
    static std::set<HINSTANCE> done;
    std::lock_guard<std::mutex> g(lock);
    RegisterStaticBmpClass();
    if (!done.insert(module).second) return;
    for (const Entry& e : kTemplates) rx::ui::RegisterDialogTemplate(module, static_cast<WORD>(e.id), e.t);
}

const DialogTemplate* FindWizardTemplate(int id) {
    for (const Entry& e : kTemplates)
        if (e.id == id) return &e.t;
    return nullptr;
}

const int* WizardTemplateIds() { return kIds; }

std::u16string CheckWizardTemplate(int id) {
    const DialogTemplate* t = FindWizardTemplate(id);
    if (!t) return u"no template";
    std::set<int> seen;
    for (const DialogItem& i : t->items) {
        if (!seen.insert(i.id).second) return u"duplicate control id";
        if (i.x < 0 || i.y < 0 || i.x + i.cx > t->cx || (i.y + i.cy > t->cy && i.className != std::u16string_view(u"COMBOBOX")))
            return u"control outside the client area";
    }
    return u"";
}
