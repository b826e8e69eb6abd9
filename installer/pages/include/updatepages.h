// The update list: installed drivers of the package (and their client
// drivers of other Windows families) that the media's drivers replace;
// its button bar runs the update worker.
#pragma once

#include <string>

#include "pagecore.h"
#include "textcontrols.h"

// Item data of a row: the driver index, and in the high half 0xFFFF for the
// running family or the OS code of the client family.
inline constexpr uint32_t UpdateRowData(int driver, int oscode) {
    return static_cast<uint32_t>(driver & 0xFFFF) | (static_cast<uint32_t>(oscode < 0 ? 0xFFFF : oscode) << 16);
}

class PageUpdable : public PageCore {
public:
    int GetTemplateId() const override { return 166; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;
    void RefreshExtraTexts() override;

    void FillList();
    int CheckedRows() const;
    bool UseCurrentDriver() const;
    // The attention heading and its text.
    const stcTextC& AttentionHead() const { return head_; }
    const stcTextC& AttentionBody() const { return body_; }

private:
    void OnItemChanged(int row, UINT newState);
    void OnUseCurrent();
    void EnableInstall(bool on);

    stcTextC head_, body_;
    bool filling_ = false;
};

class PageUpdableS : public PageCore {
public:
    int GetTemplateId() const override { return 167; }
    const PAGETEXT* GetTextTable() const override;
    BOOL CreateChild(HWND parent, const RECT& area) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD id, WORD code, HWND control) override;
    void OnCancelRequest() override { SendCommand(1174); }
    // The update worker (Install).
    void OnInstall();
};

PageUpdable& TheUpdatable();
