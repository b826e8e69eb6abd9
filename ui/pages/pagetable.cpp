// The pages and dialogs of the library: one row each with its template id,
// procedure, refresh handler and template registration. A page or dialog
// that is built adds its row here; the property-sheet session takes the
// procedure and template of a row over its generic page, the refresh
// dispatch calls the row's handler, and sub-dialogs are opened by their row.
#include "pages/cover_page.h"
#include "pages/devoptions_page.h"
#include "pages/font_page.h"
#include "pages/form_page.h"
#include "pages/pagepattern.h"
#include "pages/podrefresh.h"
#include "pages/quality_page.h"
#include "pages/setup_page.h"
#include "pages/setupdialogs.h"
#include "pages/version_page.h"
#include "pages/watermark_page.h"
#include "setlib/libdialogs.h"

namespace rxpi {

namespace {

// Holds a constant table and three functions that read it: one finds a row by template id, one
// hands out the whole array with its length, one registers the templates. Nothing changes the
// table at run time, so pointers into it stay valid as long as the module is loaded. Rows may be
// partly empty: 300, 3000, 3120, 3500, 2320 and 2355 carry just a refresh handler, so callers must
// test the procedure and template for null before use. Each id stands in one row.
const PAGEDEF kPages[] = {
    {100, SetupPageProc, SetupPageRefreshItem, SetupTemplate},
    {400, FormPageProc, FormPageRefreshItem, FormTemplate},
    {600, ImageQualityPageProc, ImageQualityPageRefreshItem, ImageQualityTemplate},
    {700, FontPageProc, nullptr, FontTemplate},
    {500, WatermarkPageProc, WatermarkPageRefreshItem, WatermarkTemplate},
    {1100, WatermarkEditDialogProc, WatermarkEditDialogRefreshItem, WatermarkEditTemplate},
    {3400, Dlg3400Proc, Dlg3400RefreshItem, Dlg3400Template},
    {300, nullptr, Page300RefreshItem, nullptr},
    {3000, nullptr, Dlg3000RefreshItem, nullptr},
    {3120, nullptr, Dlg3120RefreshItem, nullptr},
    {3500, nullptr, Dlg3500RefreshItem, nullptr},
    {2320, nullptr, Dlg2320RefreshItem, nullptr},
    {2355, nullptr, Dlg2355RefreshItem, nullptr},
    {1000, VersionPageProc, nullptr, VersionTemplate},
    {200, CoverPageProc, CoverPageRefreshItem, CoverTemplate},
    {2440, ListNameDialogProc, ListNameDialogRefreshItem, ListNameTemplate},
    {2400, PageSettingsDialogProc, PageSettingsDialogRefreshItem, PageSettingsTemplate},
    {3354, PunchHoleDialogProc, nullptr, PunchHoleTemplate},
    {3360, StapleDialogProc, nullptr, StapleTemplate},
    {2720, TabSettingDialogProc, nullptr, TabSettingTemplate},
    {2450, TabFontDialogProc, TabFontDialogRefreshItem, TabFontTemplate},
    {1800, SecurePrintDialogProc, nullptr, SecurePrintTemplate},
    {2001, BoxSaveDialogProc, nullptr, BoxSaveTemplate},
    {2020, OhpInterleaveDialogProc, OhpInterleaveDialogRefreshItem, OhpInterleaveTemplate},
    {2200, CustomSizeDialogProc, nullptr, CustomSizeTemplate},
    {2300, BindingMarginDialogProc, BindingMarginDialogRefreshItem, BindingMarginTemplate},
    {2900, NupDetailsDialogProc, NupDetailsDialogRefreshItem, NupDetailsTemplate},
    {2910, PaperTypeDialogProc, PaperTypeDialogRefreshItem, PaperTypeTemplate},
    {2920, PaperTypeEditDialogProc, PaperTypeEditDialogRefreshItem, PaperTypeEditTemplate},
    {2950, AuthenticationDialogProc, AuthenticationDialogRefreshItem, AuthenticationTemplate},
    {3200, Dlg3200Proc, nullptr, Dlg3200Template},
    {3380, Dlg3380Proc, Dlg3380RefreshItem, Dlg3380Template},

    {800, DeviceOptionsPageProc, DeviceOptionsPageRefreshItem, DeviceOptionsTemplate},
    {2500, LibrarySaveDlgProc, LibrarySaveRefreshItem, LibrarySaveTemplate},
    {2520, LibraryRecallDlgProc, LibraryRecallRefreshItem, LibraryRecallTemplate},
    {2540, RecallDetailsDialogProc, RecallDetailsRefreshItem, RecallDetailsTemplate},
    {2560, LibraryOrganizeDlgProc, LibraryOrganizeRefreshItem, LibraryOrganizeTemplate},
};

}  // namespace

// Scans from the top and returns the first match, so a second row with the same id would never be
// found. The result points into the table itself and must not be freed.
const PAGEDEF* pFindPageDef(WORD wTemplate)
{
    for (const PAGEDEF& d : kPages)
        if (d.wTemplate == wTemplate)
            return &d;
    return nullptr;
}

// The count comes from the array's size, so a new row needs no other change here. The pointer pc
// is written without a test and must not be null.
const PAGEDEF* pPageDefs(int* pc)
{
    *pc = static_cast<int>(sizeof(kPages) / sizeof(kPages[0]));
    // The caller gets the table itself, not a copy.
    return kPages;
}

// Calls each template function once per run and hands the result to the dialog registry under the
// row's id. This has to happen before a dialog of the table is opened by that id.
void vRegisterPageDefTemplates(HINSTANCE hModule)
{
    // Rows without a template function are passed over; calling their null pointer would crash.
    for (const PAGEDEF& d : kPages)
        if (d.pfnTemplate != nullptr)
            rx::ui::RegisterDialogTemplate(hModule, d.wTemplate, d.pfnTemplate());
}

}  // namespace rxpi
