// The install progress dialog and the download progress dialog.
#include "progresspages.h"

#include "drvmang.h"
#include "installtemplates.h"
#include "pagemang.h"
#include "rx/afxwin.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"

// The table of the program's icon resources 145 and 146 (stepicons.cpp).
const void* StepIconTable();

namespace {

// The row of zeros ends the list; GetTextTable hands out a bare pointer, with no length beside it.
const PAGETEXT kInstallingTexts[] = {{101, 186, kNoText, 0},  {1088, 187, kNoText, 0}, {1089, 188, kNoText, 0},
                                     {1090, 189, kNoText, 0}, {1091, 190, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kDownloadingTexts[] = {{101, 277, kNoText, 0}, {1110, 278, kNoText, 0}, {0, 0, 0, 0}};

// A null icon, as after a failed load, leaves the control as it was. The control does not take
// ownership, so the page destroys the icons itself.
void ShowIcon(HWND page, int id, HICON icon) {
    if (icon) SendMessageW(GetDlgItem(page, id), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

}  // namespace

// ---- installation ---------------------------------------------------------------

PageInstalling::~PageInstalling() { ReleaseIcons(); }

const PAGETEXT* PageInstalling::GetTextTable() const { return kInstallingTexts; }

INT_PTR PageInstalling::DoModal() {
    EnsureInstallTemplates();
    return PageCore::DoModal();
}

// Runs at WM_DESTROY and again from the destructor; clearing both handles makes the second call
// harmless and lets OnMessage load them anew when the dialog is shown again.
void PageInstalling::ReleaseIcons() {
    if (done_) DestroyIcon(done_);
    if (busy_) DestroyIcon(busy_);
    done_ = busy_ = nullptr;
}

// Hands StartInstall the window and sets the bar to 0..100, so the values OnMessage receives serve
// as positions unscaled.
BOOL PageInstalling::OnInitDialog() {
    PageCore::OnInitDialog();
    const int started = TheDrvMang().StartInstall(hwnd_);
    HWND bar = GetDlgItem(1086);
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    // No worker: nothing would ever end the dialog.
    if (!started) EndDialog(hwnd_, IDCANCEL);
    return TRUE;
}

// Moves the busy icon down controls 1096, 1097 and 1098 as the stages arrive, turning the one
// before to done. Returns FALSE even for messages it has acted on.
BOOL PageInstalling::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR*) {
    if (msg == WM_DESTROY) {
        ReleaseIcons();
        return FALSE;
    }
    const DrvMangMessages& m = GetDrvMangMessages();
    if (msg != m.installing2 && msg != m.installing3 && msg != m.installing4 && msg != m.installingF) return FALSE;
    HINSTANCE module = AfxGetResourceHandle();
    (void)StepIconTable();
    if (!done_) done_ = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(145), IMAGE_ICON, 16, 16, 0));
    if (!busy_) busy_ = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(146), IMAGE_ICON, 16, 16, 0));
    const int value = static_cast<int>(wp);
    if (msg == m.installing2) {
        ShowIcon(hwnd_, 1096, busy_);
    } else if (msg == m.installing3) {
        ShowIcon(hwnd_, 1096, done_);
        ShowIcon(hwnd_, 1097, busy_);
    } else if (msg == m.installing4) {
        // At 40, say, 1097 turns done and 1098 busy; at 100 only 1098 changes, to done.
        if (value == 100) {
            ShowIcon(hwnd_, 1098, done_);
        } else {
            ShowIcon(hwnd_, 1097, done_);
            ShowIcon(hwnd_, 1098, busy_);
        }
    } else {
        // Only 2 counts as cancelled. EndDialog does not destroy the window at once, so the bar
        // below still exists.
        EndDialog(hwnd_, value == 2 ? IDCANCEL : IDOK);
    }
    SendMessageW(GetDlgItem(1086), PBM_SETPOS, static_cast<WPARAM>(value), 0);
    return FALSE;
}

// One object for the whole program, constructed on first use because the page table asks for it
// during startup.
PageInstalling& TheInstalling() {
    static PageInstalling page;
    return page;
}

// ---- download -------------------------------------------------------------------

const PAGETEXT* PageDownloading::GetTextTable() const { return kDownloadingTexts; }

INT_PTR PageDownloading::DoModal() {
    EnsureInstallTemplates();
    return PageCore::DoModal();
}

BOOL PageDownloading::OnInitDialog() {
    PageCore::OnInitDialog();
    SendMessageW(GetDlgItem(1101), PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    // The end came before there was a window. The exchange reads and clears the flag in one step,
    // so it closes one dialog only.
    if (endPending_.exchange(false)) {
        lastTick_ = 0xFFFFFFFFu;
        EndDialog(hwnd_, IDOK);
    }
    return TRUE;
}

// Without a window, ordinary progress is dropped and only the end value 0xFFFFFFFF is remembered
// for OnInitDialog. With one, SendMessageW returns after the dialog has handled the value.
LRESULT PageDownloading::SetProgress(DWORD value) {
    if (!hwnd_) {
        if (value == 0xFFFFFFFFu) endPending_ = true;
        return 0;
    }
    return SendMessageW(hwnd_, kDownloadProgressMessage, value, 0);
}

BOOL PageDownloading::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR* result) {
    if (msg != kDownloadProgressMessage) return FALSE;
    const DWORD value = static_cast<DWORD>(wp);
    *result = 0;
    if (value != 0xFFFFFFFFu) {
        const DWORD now = GetTickCount();
        // Limits redrawing: after a draw at tick 5000, values up to 5009 are dropped and 5010 is
        // drawn.
        if (now < lastTick_ + 10u) return TRUE;
        lastTick_ = now;
        if (hwnd_) SendMessageW(GetDlgItem(1101), PBM_SETPOS, value, 0);
        return TRUE;
    }
    // lastTick_ doubles as the mark that the end was handled, so a repeated end value does not
    // call EndDialog again.
    if (lastTick_ == 0xFFFFFFFFu) return TRUE;
    lastTick_ = 0xFFFFFFFFu;
    if (hwnd_) EndDialog(hwnd_, IDOK);
    return TRUE;
}
