// The two private entries that tie the renderer to the front end (89: the
// renderer's copy of the front record, 90: the service exchange) and the
// renderer's services in RENDERSERVICES.
#include <cstdint>
#include <cstring>

#include "pcl5e/pcl5api.h"

namespace {

// Gate for the entries below that touch the device record themselves: they turn the opaque handle
// into a record here, and a handle that fails bValidatePDEV gives null, so they return FALSE or
// null before reading a field.
PCL5PDEV* Valid(DHPDEV d) {
    PCL5PDEV* p = PdevOf(d);
    return bValidatePDEV(p) ? p : nullptr;
}

BOOL SvcWritePrinter(DHPDEV d, const void* pv, USHORT cb) {
    PCL5PDEV* p = Valid(d);
    return p ? ExpWritePrinter(p, pv, cb) : FALSE;
}

BOOL SvcStartDoc(DHPDEV d) { return PCLStartDoc(d); }
BOOL SvcStartPage(DHPDEV d, LONG* pl) { return PCLStartPage(d, pl); }

// Forgets the caches of one kind so that the next request writes again.
void ForgetPenCaches(PCLINFO& g) {
    // The setters skip a command whose value equals the cached one. Widths, codes and types here
    // are not negative, so -1 never matches and the next call writes.
    g.sPW = -1;
    g.lLAJoin = -1;
    g.lLAEndCap = -1;
    g.eLAMiter = -1.0f;
    g.sLTType = -1;
    g.lLTLength = -1;
    g.sFTType = -1;
    g.sFTOption = -1;
    g.sSVType = -1;
    g.sSVOption = -1;
}

}  // namespace

// Hands out the stored pointer itself, not a copy of the front record.
FRONTPDEV* HV_GetPJLDMFromDEVICE(DHPDEV dhpdev) {
    PCL5PDEV* p = Valid(dhpdev);
    return p ? p->pFrontPdev : nullptr;
}

// Zeroes the whole table first, so a field not assigned below reads as zero. The record must
// already be validated, since it is read without a check.
void vFillRenderServices(PCL5PDEV* pdev, RENDERSERVICES* s) {
    std::memset(s, 0, sizeof(*s));
    s->hPrinter = pdev->hPrinter;
    s->pfnWritePrinter = SvcWritePrinter;
    s->pfnStartDoc = SvcStartDoc;
    s->pfnStartPage = SvcStartPage;
    s->pvReserved10 = nullptr;
    s->pvReserved14 = nullptr;
    s->pfnFormFeed = _pcl_FormFeedCmd;
    s->pfnGetSettingsImage = GetCoreEnvFromPDEV;
    s->pfnFillRect = PCLOutputFillRectCommand;
    s->pfnFillRect2 = PCLOutputFillRectCommand2;
    s->pfnInitClip = InitClipCommand;
    s->pfnInitPenBrush = InitPenBrushCommand;
    s->pfnHalftone = HalftoneCommand;
    s->pfnClearCache = ClearCache;
    s->pfnRemoveFont = RemoveFont;
    s->pfnSetScale = SetScale;
    s->pfnOrigin = _pcl_OriginCmd;
    s->pfnSetDensityFlag = SetDensityFlag;
}

// Either pointer may be null, which skips that half of the exchange; a call with both null only
// tests the handle.
BOOL HV_GetInfo(DHPDEV dhpdev, void* pServices, void* pCallbacks) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    if (pServices) vFillRenderServices(p, static_cast<RENDERSERVICES*>(pServices));
    if (pCallbacks) {
        const auto* cb = static_cast<const FRONTCALLBACKS*>(pCallbacks);
        DEVEXTEND& de = p->devext;
        // The pointers are copied one by one rather than as a block, so bHostCopies, bHostDuplex
        // and flProgress in devext keep their values. A null entry in the caller's record replaces
        // an earlier pointer as well.
        de.pfnStartDoc = cb->pfnStartDoc;
        de.pfnStartPage = cb->pfnStartPage;
        de.pfnEndPage = cb->pfnEndPage;
        de.pfnEndDoc = cb->pfnEndDoc;
        de.pfnAfterPage = cb->pfnAfterPage;
        de.pfnWriteJobHeader = cb->pfnWriteJobHeader;
        de.pfnWrite = cb->pfnWrite;
        de.pfnFlush = cb->pfnFlush;
        de.pvReserved = cb->pvReserved;
        de.pfnBeginWatermark = cb->pfnBeginWatermark;
        de.pfnEndWatermark = cb->pfnEndWatermark;
        de.pfnMapColors = cb->pfnMapColors;
        de.pfnCountPage = cb->pfnCountPage;
        de.pfnQueryPage = cb->pfnQueryPage;
    }
    return TRUE;
}

BOOL InitClipCommand(DHPDEV dhpdev) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    PCLINFO& g = p->gl2;
    if (!g.sActive) return TRUE;
    // Remembered because IW_command may switch to HP-GL/2 mode; a caller that was in PCL mode gets
    // it back at the end.
    const LONG wasGL2 = p->lGL2Mode;
    g.sTR = -1;
    g.xAC = -1;
    g.yAC = -1;
    g.sMCMode = -1;
    g.sMCRop = -1;
    g.sSrcTransparency = -1;
    g.sPatTransparency = -1;
    g.sLogicalOp = -1;
    // A window that differs from the all-zero rectangle, which stands for no window. Without it
    // IW_command could find its cache matching and write nothing.
    g.rclIW = RECTL{0, 0, 1, 1};
    IW_command(&g, nullptr);
    if (!wasGL2 && p->lGL2Mode) EnterPclMode(&g);
    return TRUE;
}

BOOL InitPenBrushCommand(DHPDEV dhpdev) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    // Written without looking at lGL2Mode, so that the printer and the flag agree whatever state
    // came before.
    Pcl_EnterPCLModeCmd(p, 1);
    p->lGL2Mode = 0;
    PCLINFO& g = p->gl2;
    if (!g.sActive) return TRUE;
    // Must precede the setters below, or values already cached would suppress their commands.
    ForgetPenCaches(g);
    setsolidcolor(&g, 0x000000, USAGE_TEXT);
    EnterGL2Mode(&g);
    PW_command(&g, 1);
    // Kinds 1, 2 and 3 are end cap, join and miter limit. With the caches cleared these calls
    // write LA1,1 then LA2,1 then LA3,5.
    LA_command(&g, 1, 2.0f);
    LA_command(&g, 2, 2.0f);
    LA_command(&g, 3, 5.0f);
    LT_command(&g, 0, 0);
    FT_command(&g, 1, 0);
    SV_command(&g, 0, 0);
    EnterPclMode(&g);
    return TRUE;
}

BOOL HalftoneCommand(DHPDEV dhpdev) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    const SHORT mode = p->rdm.sHalftoneMode;
    // A mode outside 0 to 3 counts as success and keeps the tables in use.
    if (mode < 0 || mode > 3) return TRUE;
    HTGrayPatterns(mode, p->abGrayPatterns);
    p->pbHTTableA = &p->abGrayPatterns[0][0];
    p->pbHTTableB = HTMatrixForMode(mode);
    // The raster converter and the HP-GL/2 state hold their own copies of the table pointers, so
    // each must follow a mode change.
    if (p->pRasConv) p->pRasConv->pbMatrix = p->pbHTTableB;
    p->gl2.pbHTTableA = p->pbHTTableA;
    p->gl2.pbHTTableB = p->pbHTTableB;
    return TRUE;
}

// Returns the download budget to its full size and empties the font table, keeping the table's
// memory. It sends nothing to the printer.
void vResetDLObjects(PCL5PDEV* p) {
    p->cbDLFree = p->cbDLBudget;
    if (p->pDLFont) {
        // Every record ends zero, that is free (DLF_INUSE clear). Records
        // that are zero already are only read, not written: the table's
        // pages that no download ever used stay untouched and take no memory.
        for (ULONG i = 0; i < p->cDLFontSlots; ++i) {
            const auto* b = reinterpret_cast<const unsigned char*>(&p->pDLFont[i]);
            uint64_t any = 0;
            size_t k = 0;
            // ORs the record together eight bytes at a time, then the rest singly; a 20-byte
            // record would take two words and four bytes. memcpy avoids any alignment demand.
            for (; k + 8 <= sizeof(DLFONT); k += 8) {
                uint64_t w;
                std::memcpy(&w, b + k, 8);
                any |= w;
            }
            for (; k < sizeof(DLFONT); ++k) any |= b[k];
            if (any) std::memset(&p->pDLFont[i], 0, sizeof(DLFONT));
        }
    }
    p->cDLFontsUsed = 0;
    p->cDLObjects = 0;
    p->cDLChars = 0;
}

// Drops downloaded fonts, the device state and the pattern cache together, so later output relies
// on nothing remembered from before.
BOOL ClearCache(DHPDEV dhpdev) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    vResetDLObjects(p);
    p->devstate.lHeight = -1;
    p->devstate.lPitch = -1;
    InitDEVSTATE(p);
    InitPatternCache(&p->gl2);
    return TRUE;
}

// Resets only the download bookkeeping; unlike ClearCache it leaves devstate and the patterns
// alone.
BOOL RemoveFont(DHPDEV dhpdev) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    vResetDLObjects(p);
    return TRUE;
}

// The record must hold at least three LONGs, as the third is exchanged with bNup. With bNup 1 and
// pl[2] 0, a call with fl 1 leaves bNup 0 and pl[2] 1; a later call with fl 0 puts bNup back to 1
// and clears pl[2].
BOOL SetScale(DHPDEV dhpdev, void* pRecord, ULONG_PTR fl) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p || !pRecord) return FALSE;
    auto* pl = static_cast<LONG*>(pRecord);
    // Only the low 16 bits choose the direction, so 0x10000 restores just as 0 does.
    if (fl & 0xFFFF) {
        const LONG v = pl[2];
        pl[2] = p->gl2.bNup;
        p->gl2.bNup = v;
    } else {
        p->gl2.bNup = pl[2];
        pl[2] = 0;
    }
    return TRUE;
}

BOOL SetDensityFlag(DHPDEV dhpdev, ULONG_PTR ulValue) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    p->lDensity = static_cast<LONG>(ulValue);
    return TRUE;
}

// The result points into the device record, so writes through it change the live settings and it
// lasts no longer than the record.
RENDERDEVMODE* GetCoreEnvFromPDEV(DHPDEV dhpdev) {
    PCL5PDEV* p = Valid(dhpdev);
    return p ? reinterpret_cast<RENDERDEVMODE*>(&p->rdm) : nullptr;
}

BOOL _pcl_FormFeedCmd(DHPDEV dhpdev, ULONG_PTR) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    // The form feed is a PCL control code, so HP-GL/2 mode is left first. The flag changes only
    // once that command has been written.
    if (!Pcl_EnterPCLModeCmd(p, 1)) return FALSE;
    p->lGL2Mode = 0;
    return pcl_FormFeedCmd(p);
}

BOOL PCLOutputFillRectCommand(DHPDEV dhpdev, ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    // The table passes integers of pointer size; a, c and d carry addresses and b a mix value, so
    // the caller keeps those objects alive during the call.
    return _PCLOutputFillRectCommand(p, reinterpret_cast<RECTL*>(a), static_cast<MIX>(b),
                                     reinterpret_cast<const BYTE*>(c), reinterpret_cast<RECTL*>(d));
}

// The second and fourth arguments are ignored. The call inside goes to the overload that takes a
// PCL5PDEV.
BOOL PCLOutputFillRectCommand2(DHPDEV dhpdev, ULONG_PTR a, ULONG_PTR, ULONG_PTR b, ULONG_PTR) {
    PCL5PDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    return PCLOutputFillRectCommand2(p, reinterpret_cast<RECTL*>(a), reinterpret_cast<const BYTE*>(b));
}
