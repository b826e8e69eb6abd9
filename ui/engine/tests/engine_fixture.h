// A UI parameter block built from the default DEVMODE of a printer, the way
// the property sheets build it, bound to the calling thread.
#pragma once

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "printer_fixture.h"
#include "settings/uiblock.h"

namespace enginefx {

using printerfx::kPrinter;

class EngineFixture : public printerfx::PrinterFixture {
protected:
    void SetUp() override
    {
        vRegisterConstraintEngine();
        printerfx::PrinterFixture::SetUp();
        pdb = pOpenOptionDB(country);
        ASSERT_NE(pdb, nullptr);
        ASSERT_TRUE(bInitDefaultDevmode(pdb, &dm, kPrinter, hPrinter));
        ASSERT_TRUE(bCreateUiParamBlock(pdb, &pBlock, &dm, 0, hPrinter));
        ASSERT_GT(BindItemsToState(pBlock), 0);
        LoadResourceLibrary();
    }
    void TearDown() override
    {
        FreeResourceLibrary();
        vDestroyUiParamBlock(&pBlock);
        vCloseOptionDB(pdb);
        printerfx::PrinterFixture::TearDown();
    }
    // Current value of a list item, set through the item model.
    void Set(WORD item, SHORT value) { SetItemCurrentValue(item, value); }
    // Raw position of a value in an item's option list; -1 when absent.
    int IndexOf(WORD item, SHORT value)
    {
        for (SHORT i = 0; i < OptionCount(item); ++i)
            if (OptionValue(item, static_cast<WORD>(i)) == value)
                return i;
        return -1;
    }
    // The state an option gets from a fresh evaluation: 1 or 4 (0 when the
    // item does not offer the value).
    SHORT Judge(WORD item, SHORT value)
    {
        const int i = IndexOf(item, value);
        if (i < 0)
            return 0;
        SetOptionState(item, static_cast<WORD>(i), 1);
        EvaluateOption(pBlock, item, static_cast<WORD>(i));
        return OptionState(item, static_cast<WORD>(i));
    }

    DWORD country = 1;
    OPTIONDB* pdb = nullptr;
    DRVDEVMODE dm = {};
    UIPARAMBLOCK* pBlock = nullptr;
};

}  // namespace enginefx
