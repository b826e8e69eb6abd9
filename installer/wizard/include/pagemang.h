// The page manager: the wizard as a table of entries (a wizard page with its
// button bar, a modal sub-dialog, a yes/no question or a help topic), each
// listing the command ids that lead to other entries. Pages never switch
// pages themselves: they send command ids, which the manager looks up in
// the current entry.
#pragma once

#include <cstdint>
#include <string>

#include "rx/winuser.h"

class PageCore;

enum : int32_t { PAGEKIND_PAGE = 0, PAGEKIND_MODAL = 1, PAGEKIND_QUESTION = 2, PAGEKIND_HELP = 3 };
inline constexpr int32_t kTargetEnd = -1;
inline constexpr int32_t kTargetStay = -99;

struct PAGEENTRY {
    int32_t id;    // its index; -1 ends the table
    int32_t kind;
    PageCore* page;
    PageCore* bar;
    int32_t text;   // step title, question text or help context id; 288 none
    int32_t style;  // question: message-box style
    int32_t transitions[16][2];  // (command id, target), ended by command id 0
};
static_assert(sizeof(PAGEENTRY) == 160);
static_assert(offsetof(PAGEENTRY, page) == 8 && offsetof(PAGEENTRY, text) == 24 &&
              offsetof(PAGEENTRY, transitions) == 32);

inline constexpr int kPageEntryCount = 33;
inline constexpr int kUninstallStartEntry = 24;
inline constexpr int kRebootedEntry = 30;

// The flags of the running application the manager needs.
struct WizardRunFlags {
    int uninstallMode = 0;
    int rebooted = 0;
};

class PageMang {
public:
    explicit PageMang(PAGEENTRY* table) : table_(table) {}
    virtual ~PageMang() = default;

    int Start(HWND mainWindow, HWND pageArea, HWND barArea, const WizardRunFlags& flags);
    int GoTo(int fromEntry, int transitionIndex);
    int OnCommand(int commandId);
    void OnMainCancel();
    int ChangeLanguage(WORD language);

    int GetCurrent() const { return current_; }
    PAGEENTRY* GetTable() const { return table_; }
    HWND GetMainWindow() const { return main_; }
    // The help file of the current language (made when first asked for
    // after a start or a language change).
    const std::u16string& GetHelpPath() const;

private:
    int ShowHelp(const PAGEENTRY& e);
    void BuildHelpPath() const;
    void SetCaption(const PAGEENTRY& e);

    PAGEENTRY* table_;
    int closeHelp_ = 0;
    HWND helpWindow_ = nullptr;
    mutable std::u16string helpPath_;
    mutable bool helpPathStale_ = false;  // a start or a language change since it was made
    int current_ = 0;
    int uninstallStart_ = kUninstallStartEntry;
    HWND main_ = nullptr, pageArea_ = nullptr, barArea_ = nullptr;
};

class DrvMang;
// The program's driver manager.
DrvMang& TheDrvMang();

// The default button that a wizard page's bar gets when the page is shown.
int DefaultButtonOf(int entry);
// The four 16-bit parts of a file's version, most significant first; 0 when
// the file has no version information.
int GetFileVersionWords(WORD words[4], const WCHAR* path);
