// The first two screens of the wizard: the licence page with its bar
// (licence choice, interface language, Agree and Disagree) and the readme
// page with its bar (Back, Next, Cancel).
#pragma once

#include <string>
#include <vector>

#include "pagecore.h"
#include "rx/wingdi.h"
#include "textcontrols.h"

// EULA.ini holds at most this many entries; a larger "Num" is cut to it.
inline constexpr int kMaxEulaEntries = 1000;

struct EulaEntry {
    std::u16string name, file, code;
    WORD lang = 0;
};
// The licence list of an EULA.ini: entries with a name, a file and a code,
// of the interface's reading direction. A "Num" below 0 counts as 0.
std::vector<EulaEntry> ReadEulaList(const WCHAR* eulaIni, bool rtlInterface);
// The entry to preselect: the (last) exact match of the chosen language,
// else of its primary language, else of the default language; -1 when none.
int PreselectEula(const std::vector<EulaEntry>& list, WORD chosen, WORD defaultLang);
// A licence code: up to four hexadecimal digits; 0 when none.
WORD ParseEulaCode(const WCHAR* text);
// The licence and readme font of a language: Arial 8.5 points for
// Russian, else MS UI Gothic 9 points (the caller owns the font).
HFONT MakeLicenseFont(WORD language);
// A UTF-16 text file with or without a byte-order mark; false when unreadable.
bool ReadUtf16File(const WCHAR* path, std::u16string& out);

class PageLicense : public PageCore {
public:
    ~PageLicense() override {
        if (font_) DeleteObject(font_);
    }
    int GetTemplateId() const override { return 129; }
    const PAGETEXT* GetTextTable() const override;
    void RefreshExtraTexts() override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    BOOL OnInitDialog() override;
    // Escape on the page: the bar's cancel.
    void OnCancelRequest() override;
    void LoadLicenseFile(const std::u16string& fileName);
    void OnLicenseChange();

private:
    CWhiteEdit text_;
    HFONT font_ = nullptr;
    std::vector<EulaEntry> list_;
    int preselected_ = -1;
};

class PageLicenseS : public PageCore {
public:
    int GetTemplateId() const override { return 130; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { SendCommand(1007); }
};

class PageReadme : public PageCore {
public:
    ~PageReadme() override {
        if (font_) DeleteObject(font_);
    }
    int GetTemplateId() const override { return 174; }
    const PAGETEXT* GetTextTable() const override;
    void RefreshExtraTexts() override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    BOOL OnInitDialog() override;
    void OnCancelRequest() override;

private:
    CWhiteEdit text_;
    HFONT font_ = nullptr;
};

class PageReadmeS : public PageCore {
public:
    int GetTemplateId() const override { return 175; }
    const PAGETEXT* GetTextTable() const override;
    BOOL OnInitDialog() override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { SendCommand(1144); }
};
