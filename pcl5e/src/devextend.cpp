// The optional-feature query of the host and the PCL 5e renderer's
// DEVEXTEND, which it fills.
#include <cstring>

#include "pcl5e/pcl5api.h"
#include "rx/winbase.h"

namespace {

// The query of the optional-feature context, or the host's own.
DWORD Query(EXTENDINFO* p, PVOID pContext) {
    auto* ctx = static_cast<EXTENDQUERYCTX*>(pContext);
    // A context without a callback falls through to the built-in answers, just as a null context
    // does.
    if (ctx && ctx->pfnQuery) return ctx->pfnQuery(p, ctx->pv);
    return HV5E_QueryExtendInfo(p, pContext);
}

}  // namespace

// Returns the byte count of the answer, or 0 for a refusal. A list request with cbSize 0 only asks
// for the size, 8 for two four-byte ids; a size of 1 to 7 is refused with nothing written.
DWORD HV5E_QueryExtendInfo(EXTENDINFO* p, PVOID) {
    if (!p) return 0;
    switch (p->iType) {
    case EXTINFO_LIST: {
        if (p->cbSize == 0) return 8;
        if (p->cbSize < 8) return 0;
        const DWORD ids[2] = {EXTINFO_HOSTDUPLEX, EXTINFO_HOSTCOPIES};
        std::memcpy(p->abData, ids, sizeof(ids));
        return 8;
    }
    case EXTINFO_HOSTDUPLEX:
    case EXTINFO_HOSTCOPIES:
        if (p->cbSize >= 1) p->abData[0] = 1;
        return 1;
    default:
        return 0;
    }
}

void vSendErrorForExtendInfo(LONG lId, LONG lCode, PVOID pContext) {
    // The error code travels as the request type and the id it concerns as the four data bytes;
    // the answer is ignored.
    EXTENDINFO req = {lCode, 4, {}};
    std::memcpy(req.abData, &lId, sizeof(lId));
    Query(&req, pContext);
}

// ---- DEVEXTEND ---------------------------------------------------------------------------

BOOL bEnableDEVEXTEND(DEVEXTEND* pde, PVOID pContext) {
    if (!pde) return FALSE;
    // Cleared first, so that every later exit leaves unanswered features off; pcl_EnablePDEV goes
    // on whatever this returns.
    std::memset(pde, 0, sizeof(*pde));
    EXTENDINFO ask = {EXTINFO_LIST, 0, {}};
    const DWORD cb = Query(&ask, pContext);
    if (cb == 0) return TRUE;
    // Ids are four bytes each: 8 means two ids, while 6 would cut one in half.
    if (cb % 4 != 0 || cb > 0x10000) {
        vSendErrorForExtendInfo(EXTINFO_LIST, EXTINFO_ERR_FAILED, pContext);
        return FALSE;
    }
    HGLOBAL h = GlobalAlloc(GHND, cb + 12);
    if (!h) return FALSE;
    auto* list = static_cast<EXTENDINFO*>(GlobalLock(h));
    if (!list) {
        GlobalFree(h);
        return FALSE;
    }
    list->iType = EXTINFO_LIST;
    list->cbSize = cb;
    BOOL ok = TRUE;
    // The filled list must have the size announced before, or none of its ids is used.
    if (Query(list, pContext) != cb) {
        vSendErrorForExtendInfo(EXTINFO_LIST, EXTINFO_ERR_FAILED, pContext);
        ok = FALSE;
    } else {
        for (DWORD i = 0; i < cb / 4; ++i) {
            LONG id;
            std::memcpy(&id, list->abData + 4 * i, sizeof(id));
            if (id == EXTINFO_LIST || id == EXTINFO_ERR_UNKNOWN || id == EXTINFO_ERR_FAILED) continue;
            if (id != EXTINFO_HOSTDUPLEX && id != EXTINFO_HOSTCOPIES) {
                vSendErrorForExtendInfo(id, EXTINFO_ERR_UNKNOWN, pContext);
                continue;
            }
            EXTENDINFO one = {id, 1, {0, 0, 0, 0}};
            // A feature that fails here is reported and stays 0, but the remaining ids are still
            // asked and the result stays TRUE.
            if (Query(&one, pContext) == 1) {
                (id == EXTINFO_HOSTDUPLEX ? pde->bHostDuplex : pde->bHostCopies) = one.abData[0];
            } else {
                vSendErrorForExtendInfo(id, EXTINFO_ERR_FAILED, pContext);
            }
        }
    }
    GlobalUnlock(h);
    GlobalFree(h);
    return ok;
}

BOOL bResetDEVEXTEND(DEVEXTEND* pdeNew, DEVEXTEND* pdeOld) {
    if (!pdeNew) return FALSE;
    // Without a predecessor the new record keeps what its own enable found.
    if (pdeOld) {
        pdeNew->bHostDuplex = pdeOld->bHostDuplex;
        pdeNew->bHostCopies = pdeOld->bHostCopies;
        pdeNew->flProgress = pdeOld->flProgress;
    }
    return TRUE;
}

BOOL bDisableDEVEXTEND(DEVEXTEND*) { return TRUE; }
