// The installer's main window: checks that the system may run the
// installer, lays out the frame (header, page area, separator, button-bar
// area, logo) and hands over to the page manager. Its system menu opens the
// About box.
#pragma once

#include <string>
#include <vector>

#include "pagecore.h"
#include "rx/afxcmn.h"
#include "rx/afxwin.h"
#include "quilletapp.h"
#include "setupmang.h"
#include "staticbmp.h"

class DrvMang;
class SetupMang;

class CQuilletDlg : public CDialog {
public:
    struct _SUBSCRIPTION {
        HWND window;
        DWORD code;
        DWORD controlId;
    };

    // Template 102; loads the program icon 128.
    explicit CQuilletDlg(CQuilletApp& app);
    // Runs the dialog in the message font; its end code, -1 when the
    // template cannot be loaded.
    INT_PTR DoModalWithSystemFont();
    BOOL OnInitDialog() override;
    // OK does nothing (Enter ends no step); Cancel goes to the current bar.
    void OnOK() override {}
    void OnCancel() override;
    int Subscribe(HWND window, DWORD code, DWORD controlId);
    const CStaticBmp& Header() const { return header_; }
    const CStaticBmp& Logo() const { return logo_; }
    HICON GetIcon() const { return icon_; }

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HICON OnQueryDragIcon();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The search notices and the subscription relay, then the message map.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    // The start-up sequence of OnInitDialog; FALSE after a fatal check.
    BOOL StartUp();
    void Fail(int textId, const WCHAR* fallback, UINT icon);
    void FailWith(const std::u16string& text, UINT icon);

    CQuilletApp& app_;
    CStaticBmp logo_{156}, header_{154};
    CStatic barArea_, pageArea_, separator_;
    std::vector<_SUBSCRIPTION> subscriptions_;
    HICON icon_ = nullptr;
    DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public PageCore {
public:
    int GetTemplateId() const override { return 100; }
    const PAGETEXT* GetTextTable() const override;
    void RefreshExtraTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { EndDialog(hwnd_, IDOK); }
};

// The start-up checks' services.
int IsUserInGroup(DWORD aliasRid);
int IsPowerUser();
int IsNT4SP6OrLater();
int IsIEVersionAtLeast(int level);
int HasIE5OrNotNT4();

// Chooses the responder from the environment: RX_UI_RESPONDER=terminal
// answers from standard input (a script piped into the program drives the
// wizard), and RX_UI_PNG_DIR writes the asking window as a PNG each time
// (NNN-dialog.png, NNN-messagebox.png). Nothing happens without them.
void InstallEnvironmentResponder();

// "%d.%d" of the program file's version (the halves of its most significant
// word); empty without version information.
std::u16string ProgramVersionText();

// HandSetupToDrvMang, the hand-over of the setup to the driver manager at
// start-up: setupmang.h.

// The main dialog of the application's start-up (CQuilletApp::SetMainDialog).
void RunMainDialog(CQuilletApp& app);
