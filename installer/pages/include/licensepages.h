// The first two screens of the wizard: the licence page with its bar
// (licence choice, interface language, Agree and Disagree) and the readme
// page with its bar (Back, Next, Cancel).
#pragma once

#include <string>
#include <vector>

#include "pagecore.h"

// EULA.ini holds at most this many entries; a larger "Num" is cut to it.
inline constexpr int kMaxEulaEntries = 1000;

struct EulaEntry {
    std::u16string name, file;
    WORD lang = 0;
};
// The licence list of an EULA.ini; entries of a right-to-left language
// only with a right-to-left interface.
std::vector<EulaEntry> ReadEulaList(const WCHAR* eulaIni, bool rtlInterface);
// A UTF-16 text file with or without a byte-order mark; false when unreadable.
bool ReadUtf16File(const WCHAR* path, std::u16string& out);

class PageLicense : public PageCore {
public:
    int GetTemplateId() const override { return 129; }
    const PAGETEXT* GetTextTable() const override;
    void RefreshExtraTexts() override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;

private:
    void ShowLicense(int index);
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
    int GetTemplateId() const override { return 174; }
    const PAGETEXT* GetTextTable() const override;
    void RefreshExtraTexts() override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
};

class PageReadmeS : public PageCore {
public:
    int GetTemplateId() const override { return 175; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { SendCommand(1144); }
};
