// The pages and dialogs of the library: one row each with its template id,
// procedure, refresh handler and template registration. A page or dialog
// that is built adds its row here; the property-sheet session takes the
// procedure and template of a row over its generic page, the refresh
// dispatch calls the row's handler, and sub-dialogs are opened by their row.
#include "pages/cover_page.h"
#include "pages/pagepattern.h"
#include "pages/setup_page.h"
#include "pages/version_page.h"

namespace rxpi {

namespace {

const PAGEDEF kPages[] = {
    {100, SetupPageProc, SetupPageRefreshItem, SetupTemplate},
    {1000, VersionPageProc, nullptr, VersionTemplate},
    {200, CoverPageProc, CoverPageRefreshItem, CoverTemplate},
    {2440, ListNameDialogProc, ListNameDialogRefreshItem, ListNameTemplate},
    {2400, PageSettingsDialogProc, PageSettingsDialogRefreshItem, PageSettingsTemplate},
    {3354, PunchHoleDialogProc, nullptr, PunchHoleTemplate},
    {3360, StapleDialogProc, nullptr, StapleTemplate},
    {2720, TabSettingDialogProc, nullptr, TabSettingTemplate},
    {2450, TabFontDialogProc, TabFontDialogRefreshItem, TabFontTemplate},
};

}  // namespace

const PAGEDEF* pFindPageDef(WORD wTemplate)
{
    for (const PAGEDEF& d : kPages)
        if (d.wTemplate == wTemplate)
            return &d;
    return nullptr;
}

const PAGEDEF* pPageDefs(int* pc)
{
    *pc = static_cast<int>(sizeof(kPages) / sizeof(kPages[0]));
    return kPages;
}

void vRegisterPageDefTemplates(HINSTANCE hModule)
{
    for (const PAGEDEF& d : kPages)
        if (d.pfnTemplate != nullptr)
            rx::ui::RegisterDialogTemplate(hModule, d.wTemplate, d.pfnTemplate());
}

}  // namespace rxpi
