// The UI parameter block of the constraint engine's benchmarks: built from
// the default DEVMODE of country 1, its items bound and the control enable
// pass run once.
#pragma once

#include "engine/engine.h"
#include "settings/optiondb.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

struct DefaultBlock {
    OPTIONDB* pdb = nullptr;
    DRVDEVMODE dm = {};
    UIPARAMBLOCK* p = nullptr;
    DefaultBlock()
    {
        vRegisterConstraintEngine();
        LoadResourceLibrary();
        pdb = pOpenOptionDB(1);
        bInitDefaultDevmode(pdb, &dm, u"Bench", nullptr);
        bCreateUiParamBlock(pdb, &p, &dm, 0, nullptr);
        BindItemsToState(p);
        vComputeControlEnableStates(nullptr, p);
    }
    ~DefaultBlock()
    {
        vDestroyUiParamBlock(&p);
        vCloseOptionDB(pdb);
        FreeResourceLibrary();
    }
    DefaultBlock(const DefaultBlock&) = delete;
    DefaultBlock& operator=(const DefaultBlock&) = delete;
};
