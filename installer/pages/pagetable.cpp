// The page table: which page and bar each step shows and where its command
// ids lead.
#include "pagetable.h"

#include "addrpages.h"
#include "finishpages.h"
#include "installpages.h"
#include "instsetpages.h"
#include "licensepages.h"
#include "manualpages.h"
#include "progresspages.h"
#include "rebootedpages.h"
#include "searchpages.h"
#include "selectprtpages.h"
#include "setupmenupages.h"
#include "sharepages.h"
#include "uninstallpages.h"
#include "updatepages.h"

namespace {

// Keeps page and bar objects as globals of this file and ties them to a table whose row number is
// the step number. Some rows get their pages where the table is written; the install, update,
// uninstall and restart rows start empty and are filled by an initialiser further down, once their
// objects exist. Callers then take the table, the page manager built on it, or a reference to one
// page. Those references name the same objects the rows point to, so state set through them is
// what the step works with.
PageLicense g_license;
PageLicenseS g_licenseS;
PageReadme g_readme;
PageReadmeS g_readmeS;
PageInstMenu g_instMenu;
PageInstMenuS g_instMenuS;
PageSelectPrt g_selectPrt;
PageSelectPrtS g_selectPrtS;
PageSearching g_searching;
PageSrchSet g_srchSet;
PageSrchManu g_srchManu;
PageSetAddr g_setAddr;
PageFinding g_finding;

// Variadic because the preprocessor splits at the commas inside braces; __VA_ARGS__ joins the
// pieces again into one braced list.
#define T(...) {__VA_ARGS__}
// Row n holds n in its first field and SetRow indexes by it, so rows must stay in order without
// gaps. In row 0 command 1006 leads to step 32, whose 1142 leads back to 0; the targets -1 and -99
// are no rows. Once filled, rows with 0 in the second field have a page and a bar, those with 1 a
// page only, those with 2 or 3 neither. The row starting with -1 closes the table.
PAGEENTRY g_table[kPageEntryCount + 1] = {
    {0, 0, &g_license, &g_licenseS, 2, 0, T({1006, 32}, {1007, 4})},
    {1, 0, &g_selectPrt, &g_selectPrtS, 33, 0,
     T({103, 15}, {1010, 8}, {1014, 9}, {1015, 19}, {1025, 2}, {1026, 22}, {1024, 5}, {1027, 6}, {1042, 14},
       {1062, 16}, {1125, 20}, {104, 21})},
    {2, 0, nullptr, nullptr, 114, 0, T({1028, 7}, {1029, 1}, {1030, 12}, {1031, 5}, {102, 3}, {1077, 18}, {1150, 23})},
    {3, 0, nullptr, nullptr, 191, 0, T({1017, 13}, {1023, 10}, {1024, 11}, {1032, 17}, {1033, -1})},
    {4, 2, nullptr, nullptr, 256, 4, T({6, -1}, {7, -99})},
    {5, 2, nullptr, nullptr, 256, 4, T({6, -1}, {7, -99})},
    {6, 3, nullptr, nullptr, 200, 0, {}},
    {7, 1, nullptr, nullptr, 288, 0, {}},
    {8, 1, &g_srchSet, nullptr, 288, 0, {}},
    {9, 1, &g_srchManu, nullptr, 288, 0, {}},
    {10, 1, nullptr, nullptr, 288, 0, {}},
    {11, 1, nullptr, nullptr, 288, 0, {}},
    {12, 1, nullptr, nullptr, 288, 0, {}},
    {13, 1, nullptr, nullptr, 288, 0, {}},
    {14, 3, nullptr, nullptr, 210, 0, {}},
    {15, 1, &g_searching, nullptr, 288, 0, {}},
    {16, 3, nullptr, nullptr, 220, 0, {}},
    {17, 3, nullptr, nullptr, 400, 0, {}},
    {18, 3, nullptr, nullptr, 310, 0, {}},
    {19, 1, &g_setAddr, nullptr, 288, 0, {}},
    {20, 3, nullptr, nullptr, 230, 0, {}},
    {21, 1, &g_finding, nullptr, 288, 0, {}},
    {22, 0, &g_instMenu, &g_instMenuS, 13, 0, T({1143, 1}, {1142, 32}, {1144, 5}, {1141, 27}, {1170, 1}, {1171, 23}, {1172, 24})},
    {23, 0, nullptr, nullptr, 141, 0,
     T({1171, 26}, {1178, 2}, {1179, 22}, {1174, 5}, {1176, 12}, {102, 3}, {1172, 28}, {1177, -1})},
    {24, 0, nullptr, nullptr, 161, 0, T({1162, 25}, {1180, 26}, {1164, 22}, {1165, 5}, {1163, 29})},
    {25, 0, nullptr, nullptr, 172, 0, T({1168, 26}, {1167, 24}, {1169, 5}, {1181, -1})},
    {26, 1, nullptr, nullptr, 288, 0, {}},
    {27, 3, nullptr, nullptr, 110, 0, {}},
    {28, 3, nullptr, nullptr, 500, 0, {}},
    {29, 3, nullptr, nullptr, 600, 0, {}},
    {30, 1, nullptr, nullptr, 288, 0, {}},
    {31, 1, nullptr, nullptr, 288, 0, {}},
    {32, 0, &g_readme, &g_readmeS, 8, 0, T({1143, 22}, {1142, 0}, {1144, 5})},
    {-1, 0, nullptr, nullptr, 0, 0, {}},
};
#undef T

// The install, progress, review and finish steps.
PageInstall g_install;
PageInstallS g_installS;
PageInstSet g_instSet;
PageReview g_review;
PageDownloading g_downloading;
PageFinish g_finish;
PageFinishS g_finishS;
// Takes g_finish, as g_shareSet does, so both must stay below it: globals of one file are
// constructed in the order they are written.
PageRenPrt g_renPrt{g_finish};
PageShareSet g_shareSet{g_finish};
// The update, the uninstall and the continuation after the restart.
PageUpdable g_updatable;
PageUpdableS g_updatableS;
PageUinsable g_uinsable;
PageUinsableS g_uinsableS;
PageUinsPrtCfm g_uinsPrtCfm;
PageUinsPrtCfmS g_uinsPrtCfmS;
PageUninstalling g_uninstalling;
PageRebooted g_rebooted;
// Replaces both pointers of the row, so a nullptr bar clears one set before. The entry is used as
// an index unchecked and must be a real row.
void SetRow(int entry, PageCore* page, PageCore* bar) {
    g_table[entry].page = page;
    g_table[entry].bar = bar;
}
// The value is not the point: initialising it runs the lambda at startup, after the table and
// pages above are constructed.
const bool g_installRows = [] {
    SetRow(2, &g_install, &g_installS);
    SetRow(3, &g_finish, &g_finishS);
    SetRow(7, &g_instSet, nullptr);
    SetRow(10, &g_renPrt, nullptr);
    SetRow(11, &g_shareSet, nullptr);
    // This page lives in a function's static, built by this call if nothing asked for it sooner,
    // so it does not depend on the order in which files are initialised.
    SetRow(12, &TheInstalling(), nullptr);
    SetRow(13, &g_review, nullptr);
    SetRow(31, &g_downloading, nullptr);
    SetRow(23, &g_updatable, &g_updatableS);
    SetRow(24, &g_uinsable, &g_uinsableS);
    SetRow(25, &g_uinsPrtCfm, &g_uinsPrtCfmS);
    SetRow(26, &g_uninstalling, nullptr);
    SetRow(30, &g_rebooted, nullptr);
    return true;
}();

}  // namespace

PAGEENTRY* WizardPageTable() { return g_table; }

PageInstMenu& TheInstMenu() { return g_instMenu; }
PageSelectPrt& TheSelectPrt() { return g_selectPrt; }
PageSearching& TheSearching() { return g_searching; }
PageSrchSet& TheSrchSet() { return g_srchSet; }
PageSrchManu& TheSrchManu() { return g_srchManu; }
PageSetAddr& TheSetAddr() { return g_setAddr; }
PageFinding& TheFinding() { return g_finding; }
PageInstall& TheInstallPage() { return g_install; }
PageInstSet& TheInstSet() { return g_instSet; }
PageFinish& TheFinishPage() { return g_finish; }
PageRenPrt& TheRenPrt() { return g_renPrt; }
PageShareSet& TheShareSet() { return g_shareSet; }
PageUpdable& TheUpdatable() { return g_updatable; }
PageUinsable& TheUinsable() { return g_uinsable; }
PageUninstalling& TheUninstalling() { return g_uninstalling; }

// Built on the first call and shared from then on. A call from another file's static initialiser
// could come before g_installRows has filled its rows.
PageMang& ThePageMang() {
    static PageMang m(g_table);
    return m;
}
