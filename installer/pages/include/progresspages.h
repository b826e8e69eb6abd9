// The progress dialogs: the installation's four steps, and the web
// download.
#pragma once

#include <atomic>

#include "pagecore.h"
#include "rx/wingdi.h"

class PageInstalling : public PageCore {
public:
    ~PageInstalling() override;
    int GetTemplateId() const override { return 142; }
    const PAGETEXT* GetTextTable() const override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    // Escape does nothing: only the worker's last message ends the dialog.
    void OnCancelRequest() override {}

private:
    void ReleaseIcons();
    HICON done_ = nullptr, busy_ = nullptr;
};

// The download progress message: wParam 0 to 100, or 0xFFFFFFFF at the end.
inline constexpr UINT kDownloadProgressMessage = 0x8064;

class PageDownloading : public PageCore {
public:
    // The dialog's owner is the wizard's main window, whatever parent is given.
    explicit PageDownloading(HWND parent = nullptr) { (void)parent; }
    int GetTemplateId() const override { return 157; }
    const PAGETEXT* GetTextTable() const override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void OnCancelRequest() override {}
    // From the download worker: a percentage, or -1 when finished; 0.
    LRESULT SetProgress(DWORD value);
    DWORD LastTick() const { return lastTick_; }

private:
    DWORD lastTick_ = 0;
    // The end came before the window: the dialog ends as soon as it opens.
    std::atomic<bool> endPending_{false};
};

PageInstalling& TheInstalling();
