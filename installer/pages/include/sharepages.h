// The share settings dialog of the finish page: share name, sharing, and
// the client drivers of other Windows versions.
#pragma once

#include <array>
#include <string>

#include "pagecore.h"

class PageFinish;

// The OS families of the dialog, by index: 98, Me, NT 4.0, 2000, XP, 2003,
// Vista, XP x64, 2003 x64, Vista x64.
inline constexpr int kShareOsCount = 10;
extern const int kShareOsCodes[kShareOsCount];

// A share name for printer that none of taken holds: on Vista and later its
// first 80 characters, before without blanks and cut to 8; then "(n)" for
// n = 1 to 100 over its last characters (appended when the name is shorter
// than the suffix). After 100 the last candidate.
std::u16string ProposeShareName(const std::u16string& printer, bool vista,
                                bool (*taken)(const std::u16string& name, void* context), void* context);

class PageShareSet : public PageCore {
public:
    explicit PageShareSet(PageFinish& finish);
    int GetTemplateId() const override { return 141; }
    const PAGETEXT* GetTextTable() const override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void UpdateControlStates() override;
    void OnCancelRequest() override;
    void OnOKButton();

    int OsState(int index) const { return os_[index]; }
    int ComponentIndex() const { return component_; }

private:
    void FindOsStates(const std::u16string& printer);
    void AddRows();
    void OnItemChanged(int row, UINT newState, UINT oldState);
    int RowState(int row) const;
    void AddClientDrivers();

    PageFinish& finish_;
    std::u16string shareName_, printer_;
    int component_ = -1;
    std::array<int, kShareOsCount> os_{};
    int group98Me_ = 3, group2kXP03_ = 3;
    bool vista_ = false, guard_ = false;
};

PageShareSet& TheShareSet();
