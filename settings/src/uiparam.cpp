// The parameter table and its accessors. Every accessor is one instance of
// ParamAccessor<N>, which runs the PARAMPLACE row N: the DEVMODE field it
// reads (with the few fix-ups some rows make) and the member of the UI
// parameter block that holds the value.
#include <cstring>

#include "devmode_util.h"
#include "settings/country.h"
#include "settings/optiondb.h"
#include "settings/uiblock.h"
#include "settings/uiparam.h"

namespace {

// How the accessor reaches the block.
enum : BYTE {
    PV_OPTIONLIST = 1,  // pointer member bound into the option area
    PV_LISTAREA,        // pointer member bound into the list area (a list)
    PV_RECORD,          // SCALARITEM or RANGEITEM member
    PV_COPY,            // text, raw value, PAGELIST or byte block copied from the DEVMODE
    PV_LISTDATA,        // pointer member bound into the list area (data)
};

// What the DEVMODE side does beyond reading the field.
enum : BYTE {
    PFX_NONE = 0,
    PFX_LAYOUT,      // a stored 1 or 2 is rewritten to 8
    PFX_COVERCHECK,  // 1 when the cover mode is not 1
    PFX_COVERMODE,   // a stored 1 is rewritten to 2
    PFX_USERWIDTH,   // dmPaperWidth of a custom or user paper, else the i16 at 1951
    PFX_USERLENGTH,  // dmPaperLength likewise, else the i16 at 1953
    PFX_BPPCHECK,    // 1 when the colour-depth mode is 2
    PFX_DBDEFAULT,   // the option database's region default of the feature
    PFX_ZERO,        // no field: 0
    PFX_NOTHING,     // no field and nothing reported
};

struct PARAMPLACE {
    WORD wParamId;
    BYTE bVariant;
    BYTE bFixup;
    WORD wDmOffset;    // 0: no DEVMODE field
    WORD cbDm;
    SHORT sDmKind;
    DWORD dwMember;    // offset of the member in UIPARAMBLOCK
    DWORD cbPlace;     // copied classes and list data
    SHORT sPlaceKind;
};

extern const PARAMPLACE g_ParamPlaces[];

SHORT sReadDmField(const BYTE* pb, const PARAMPLACE& pl)
{
    const BYTE* p = pb + pl.wDmOffset;
    if (pl.cbDm == 1)
        return static_cast<SHORT>(p[0]);
    return static_cast<SHORT>(static_cast<WORD>(p[0] | (p[1] << 8)));
}

SHORT sReadI16(const BYTE* pb, SIZE_T off)
{
    return static_cast<SHORT>(static_cast<WORD>(pb[off] | (pb[off + 1] << 8)));
}

// The region default of the parameter's feature, for the country of the
// block's printer (the run time's dwRegionCountryCode: the user's locale, or
// the printer's "CountryCode" in the NT 4.0 graphics image).
SHORT sDatabaseDefault(WORD wParamId, HANDLE hPrinter)
{
    const UIPARAM* pRow = pFindUiParam(wParamId);
    if (pRow == nullptr)
        return 0;
    OPTIONDB* pdb = pOpenOptionDB(dwRegionCountryCode(hPrinter));
    if (pdb == nullptr)
        return 0;
    SHORT s = static_cast<SHORT>(lGetOptionDefault(pdb, pRow->wFeatureId));
    vCloseOptionDB(pdb);
    return s;
}

// The DEVMODE side: the value of a class 1, 2, 4 or 8 parameter.
void vReportDmValue(const PARAMPLACE& pl, BYTE* pb, SHORT* psValue, HANDLE hPrinter)
{
    switch (pl.bFixup) {
    case PFX_NOTHING:
        return;
    case PFX_ZERO:
        *psValue = 0;
        return;
    case PFX_DBDEFAULT:
        *psValue = sDatabaseDefault(pl.wParamId, hPrinter);
        return;
    case PFX_LAYOUT:
        if (pb[pl.wDmOffset] == 1 || pb[pl.wDmOffset] == 2)
            pb[pl.wDmOffset] = 8;
        *psValue = pb[pl.wDmOffset];
        return;
    case PFX_COVERCHECK:
        *psValue = pb[pl.wDmOffset] != 1 ? 1 : 0;
        return;
    case PFX_COVERMODE:
        if (pb[pl.wDmOffset] == 1)
            pb[pl.wDmOffset] = 2;
        *psValue = pb[pl.wDmOffset];
        return;
    case PFX_USERWIDTH:
    case PFX_USERLENGTH: {
        const SHORT sPaper = sReadI16(pb, offsetof(DEVMODEW, dmPaperSize));
        const bool bUser = sPaper == 256 || (sPaper >= 513 && sPaper <= 521);
        if (pl.bFixup == PFX_USERWIDTH)
            *psValue = sReadI16(pb, bUser ? offsetof(DEVMODEW, dmPaperWidth) : 1951);
        else
            *psValue = sReadI16(pb, bUser ? offsetof(DEVMODEW, dmPaperLength) : 1953);
        return;
    }
    case PFX_BPPCHECK:
        *psValue = pb[pl.wDmOffset] == 2 ? 1 : 0;
        return;
    default:
        if (pl.wDmOffset != 0)
            *psValue = sReadDmField(pb, pl);
        return;
    }
}

BOOL bRunParamPlace(const PARAMPLACE& pl, PARAMCONTEXT* p)
{
    if (p == nullptr)
        return FALSE;
    DRVDEVMODE* pdm = p->pdm != nullptr ? p->pdm : p->pdm2;
    if (pdm != nullptr) {
        BYTE* pb = pbDrvBytes(pdm);
        if (pl.bVariant == PV_OPTIONLIST || pl.bVariant == PV_RECORD) {
            if (p->psValue != nullptr)
                vReportDmValue(pl, pb, p->psValue, p->pBlock != nullptr ? p->pBlock->hPrinter : nullptr);
        } else if (pl.bVariant == PV_COPY && pl.wDmOffset != 0) {
            if (p->ppField != nullptr)
                *p->ppField = pb + pl.wDmOffset;
            if (p->pcbField != nullptr)
                *p->pcbField = pl.cbDm;
            if (p->psFieldKind != nullptr)
                *p->psFieldKind = pl.sDmKind;
        }
    }
    UIPARAMBLOCK* pBlock = p->pBlock;
    if (pBlock == nullptr)
        return TRUE;
    BYTE* pMember = reinterpret_cast<BYTE*>(pBlock) + pl.dwMember;
    const UIPARAMENTRY* pEntry = nullptr;
    if (pBlock->pParams != nullptr && p->wIndex < static_cast<WORD>(pBlock->cParams) &&
        pBlock->pParams[p->wIndex].wParamId == pl.wParamId)
        pEntry = &pBlock->pParams[p->wIndex];
    switch (pl.bVariant) {
    case PV_OPTIONLIST: {
        void** ppList = reinterpret_cast<void**>(pMember);
        if (p->dwBind != 0 && pEntry != nullptr)
            *ppList = pEntry->dwAreaOffset != 0 && pEntry->dwAreaOffset < pBlock->cbBlock
                          ? reinterpret_cast<BYTE*>(pBlock) + pEntry->dwAreaOffset
                          : nullptr;
        if (p->ppPlace != nullptr)
            *p->ppPlace = *ppList;
        break;
    }
    case PV_LISTAREA:
    case PV_LISTDATA: {
        void** ppData = reinterpret_cast<void**>(pMember);
        if (p->dwBind != 0 && pEntry != nullptr)
            *ppData = pBlock->pListArea != nullptr && pEntry->dwAreaOffset < pBlock->cbListArea
                          ? pBlock->pListArea + pEntry->dwAreaOffset
                          : nullptr;
        if (p->ppPlace != nullptr)
            *p->ppPlace = *ppData;
        if (pl.bVariant == PV_LISTDATA) {
            if (p->pcbPlace != nullptr)
                *p->pcbPlace = static_cast<LONG>(pl.cbPlace);
            if (p->psPlaceKind != nullptr)
                *p->psPlaceKind = pl.sPlaceKind;
        }
        break;
    }
    case PV_RECORD:
        if (p->ppPlace != nullptr)
            *p->ppPlace = pMember;
        break;
    case PV_COPY:
        if (p->ppPlace != nullptr)
            *p->ppPlace = pMember;
        if (p->pcbPlace != nullptr)
            *p->pcbPlace = static_cast<LONG>(pl.cbPlace);
        if (p->psPlaceKind != nullptr)
            *p->psPlaceKind = pl.sPlaceKind;
        break;
    default:
        break;
    }
    return TRUE;
}

template <int N>
BOOL ParamAccessor(PARAMCONTEXT* p)
{
    return bRunParamPlace(g_ParamPlaces[N], p);
}

template <int N>
constexpr PFNPARAMACCESSOR pfnParamAccessor()
{
    return &ParamAccessor<N>;
}

#include "uiparam_places.inc"

}  // namespace

#include "uiparam_rows.inc"

static_assert(sizeof(g_ParamPlaces) / sizeof(g_ParamPlaces[0]) == UIPARAM_ACCESSORS);

INT cCountUiParams()
{
    INT n = 0;
    while (g_UiParams[n].wParamId != 0)
        ++n;
    return n;
}

const UIPARAM* pFindUiParam(WORD wParamId)
{
    if (wParamId == 0)
        return nullptr;
    for (const UIPARAM* p = g_UiParams; p->wParamId != 0; ++p)
        if (p->wParamId == wParamId)
            return p;
    return nullptr;
}

BOOL bIsListParam(const WORD* pwParamId)
{
    if (pwParamId == nullptr)
        return FALSE;
    switch (*pwParamId) {
    case 100:
    case 138:
    case 184:
    case 185:
    case 186:
    case 204:
    case 205:
    case 206:
    case 207:
    case 208:
    case 209:
    case 214:
    case 215:
    case 216:
    case 233:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL bGetParamDevmodeField(WORD wParamId, WORD* pwOffset, WORD* pcbField, SHORT* psKind, BOOL* pbComputed)
{
    for (const PARAMPLACE& pl : g_ParamPlaces) {
        if (pl.wParamId != wParamId)
            continue;
        if (pwOffset != nullptr)
            *pwOffset = pl.wDmOffset;
        if (pcbField != nullptr)
            *pcbField = pl.cbDm;
        if (psKind != nullptr)
            *psKind = pl.sDmKind;
        if (pbComputed != nullptr)
            *pbComputed = pl.bFixup != PFX_NONE && pl.bFixup != PFX_LAYOUT;
        return TRUE;
    }
    return FALSE;
}
