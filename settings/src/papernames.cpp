// Display names of the paper catalogue from the string-resource library.
#include "settings/papercat.h"
#include "settings/strcache.h"

void vLoadPaperNames() {
    PAPERENTRY* t = pGetPaperCatalogue();
    for (int r = 0; r < PAPERCAT_ROWS; ++r) {
        PAPERENTRY& e = t[r];
        const WCHAR* s = GetResourceString(static_cast<UINT>(e.lNameId));
        int i = 0;
        for (; i < PAPERCAT_NAME_CCH - 1 && s[i]; ++i) e.szName[i] = s[i];
        for (; i < PAPERCAT_NAME_CCH; ++i) e.szName[i] = 0;
    }
}
