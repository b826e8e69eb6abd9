// Weak stand-ins of functions that other pieces of the renderer define for
// real (drawing operations, HP-GL/2 graphics state, layout and N-up, text
// stamp, brushes, the spool-record writer). Each does the least that keeps
// a job valid; the ones on the path of every page (graphics-state set-up,
// raster operation, monochrome image framing and row encoders) write the
// same bytes as the full implementation, so that a job's output does not
// depend on which of them is linked. A real definition anywhere in rxpcl5
// replaces the stand-in (the library is linked whole).
#include <cstring>

#include "pcl5e/pcl5api.h"
#include "rx/winbase.h"
#include "rx/winspool.h"

// A GCC and Clang attribute: the linker lets a strong definition win over a weak one without a
// duplicate-symbol error. With C++ linkage the parameter types belong to the symbol, so a
// replacement must match the signature exactly or both functions remain.
#define RX_WEAK __attribute__((weak))

namespace {

// ---- HP-GL/2 formatter of the graphics state --------------------------------------------------

// "%d", "%l?", "%m" (dots as millimetres, four decimals), "%w", "%n"
// (plotter units), "%s", "%c", "%%"; digits between "%" and the letter are
// ignored; any other letter ends the format.
INT Gl2Format(const PCLINFO* pi, char* out, size_t cb, const char* fmt, va_list ap) {
    size_t n = 0;
    auto put = [&](char c) {
        // Keeps one byte back for the terminator and silently drops what does not fit, so the
        // returned count is what was stored, not what the format asked for.
        if (n + 1 < cb) out[n++] = c;
    };
    auto puts = [&](const char* s) {
        while (*s) put(*s++);
    };
    // Also the divisor below, so a missing record or a resolution of zero or less falls back to
    // 600.
    const long long res = pi && pi->sResolution > 0 ? pi->sResolution : 600;
    char num[32];
    // Prints ten-thousandths as a decimal and leaves out a zero integer part: 423 gives .0423 and
    // 42333 gives 4.2333.
    auto four = [&](long long v) {
        const long long ip = v / 10000, fp = v % 10000;
        if (ip) {
            psprintf(num, sizeof(num), "%d", static_cast<int>(ip));
            puts(num);
        }
        psprintf(num, sizeof(num), ".%04d", static_cast<int>(fp));
        puts(num);
    };
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
        switch (*p) {
        case 'l':
            // The letter after l is consumed whatever it is and the argument is read as an int, so
            // callers cast to int.
            if (!p[1]) goto done;
            ++p;
            [[fallthrough]];
        case 'd':
            psprintf(num, sizeof(num), "%d", va_arg(ap, int));
            puts(num);
            break;
        // At 600 dpi one dot is 254000 / 600 = 423, printed as .0423. The product is formed in 64
        // bits because it passes the 32-bit range from 8455 dots on.
        case 'm': four(static_cast<long long>(va_arg(ap, int)) * 254000 / res); break;
        // Scaled and then shifted by a constant: at 600 dpi 0 prints 8.5000 and 1 prints 8.8810.
        case 'w': four(static_cast<long long>(va_arg(ap, int)) * 2286000 / res + 85000); break;
        case 'n':
            // HP-GL/2 has 1016 plotter units to the inch, so 300 dots at 600 dpi print as 508.
            psprintf(num, sizeof(num), "%d", static_cast<int>(static_cast<long long>(va_arg(ap, int)) * 1016 / res));
            puts(num);
            break;
        case 's': {
            const char* s = va_arg(ap, const char*);
            if (s) puts(s);
            break;
        }
        case 'c': put(static_cast<char>(va_arg(ap, int) & 0xFF)); break;
        case '%': put('%'); break;
        // A lone percent sign at the end of the format lands here on the terminator, and leaving
        // the loop keeps p from stepping past it.
        default: goto done;
        }
    }
done:
    if (cb) out[n] = 0;
    return static_cast<INT>(n);
}

// Sends at most 255 characters, as longer text is cut by the buffer. The count goes with the data,
// so the terminator is not sent.
BOOL Gl2Write(PCLINFO* pi, const char* fmt, va_list ap) {
    char buf[256];
    INT n = Gl2Format(pi, buf, sizeof(buf), fmt, ap);
    return WritePrinter(pi->pdev, buf, static_cast<DWORD>(n));
}

BOOL Ok(const PCLINFO* pi) { return pi && bValidatePDEV(pi->pdev); }

// Switches to PCL mode before formatting, and writes nothing if the switch fails. The result is
// held in b so that va_end runs on either path.
BOOL Esc(PCLINFO* pi, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    BOOL b = EnterPclMode(pi) && Gl2Write(pi, fmt, ap);
    va_end(ap);
    return b;
}

// Counterpart of Esc for HP-GL/2 mode. The cached setters reach it only when a value changes, so a
// cache hit causes no mode switch either.
BOOL Gl(PCLINFO* pi, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    BOOL b = EnterGL2Mode(pi) && Gl2Write(pi, fmt, ap);
    va_end(ap);
    return b;
}

BOOL TRCmd(PCLINFO* pi, LONG mode) {
    // Every nonzero mode, -1 included, becomes 1 and is written as a bare TR; only 0 gives TR0.
    const SHORT v = (mode == -1 || mode != 0) ? 1 : 0;
    if (pi->sTR == v) return TRUE;
    if (!Gl(pi, v ? "TR" : "TR0")) return FALSE;
    pi->sTR = v;
    return TRUE;
}

// A bare AC puts the pattern anchor back to its default, which the cache records as (0, 0).
BOOL ACCmd(PCLINFO* pi) {
    if (pi->xAC == 0 && pi->yAC == 0) return TRUE;
    if (!Gl(pi, "AC")) return FALSE;
    pi->xAC = 0;
    pi->yAC = 0;
    return TRUE;
}

// Mode 0 ignores rop when it compares, while mode 1 needs both to match: after MC1,240 a request
// for 240 writes nothing and one for 90 writes MC1,90. Any other mode fails without output.
BOOL MCCmd(PCLINFO* pi, LONG mode, LONG rop) {
    if (mode == 0) {
        if (pi->sMCMode == 0) return TRUE;
        if (!Gl(pi, "MC;")) return FALSE;
    } else if (mode == 1) {
        if (pi->sMCMode == 1 && pi->sMCRop == rop) return TRUE;
        if (!Gl(pi, "MC%d,%d", 1, static_cast<int>(rop))) return FALSE;
    } else {
        return FALSE;
    }
    pi->sMCMode = static_cast<SHORT>(mode);
    pi->sMCRop = static_cast<SHORT>(rop);
    return TRUE;
}

// The format must take exactly one int. The cache changes only after a successful write, so a
// failed command is tried again at the next request.
BOOL EscCached(PCLINFO* pi, SHORT& cache, SHORT v, const char* fmt) {
    if (cache == v) return TRUE;
    if (!Esc(pi, fmt, static_cast<int>(v))) return FALSE;
    cache = v;
    return TRUE;
}

BOOL SrcTransparency(PCLINFO* pi, LONG v) {
    return EscCached(pi, pi->sSrcTransparency, v == 1 ? 1 : 0, "\033*v%dN");
}
BOOL PatTransparency(PCLINFO* pi, LONG v) {
    return EscCached(pi, pi->sPatTransparency, v == 1 ? 1 : 0, "\033*v%dO");
}
BOOL LogicalOp(PCLINFO* pi, LONG rop) { return EscCached(pi, pi->sLogicalOp, static_cast<SHORT>(rop), "\033*l%dO"); }

// ---- spool stand-in ---------------------------------------------------------------------

struct WEAKSTREAM {
    HANDLE hPrinter;
};

// Tells a surface with bitmap memory from one without. The drawing entries below hand the first to
// the GDI engine and report success for the second without drawing, so the job goes on.
BOOL DrawsOnBits(SURFOBJ* pso) { return pso && pso->pvBits; }

}  // namespace

// ---- spool-record writer ------------------------------------------------------------------

RX_WEAK INT Finisher_Control(INT iType, PVOID pArg) {
    if (iType < SR_OPEN || iType > SR_STAMPPARAMS || !pArg) return 0;
    switch (iType) {
    case SR_OPEN: {
        auto* a = static_cast<FINCTRL_OPEN*>(pArg);
        // Cleared first, so a failed allocation leaves the caller with a null handle, which the
        // other calls reject.
        a->hStream = nullptr;
        HGLOBAL h = GlobalAlloc(GPTR, sizeof(WEAKSTREAM));
        if (!h) return 0;
        // GPTR memory is fixed, so the locked pointer equals the handle. SR_CLOSE relies on this
        // when it passes the pointer to GlobalFree.
        auto* s = static_cast<WEAKSTREAM*>(GlobalLock(h));
        s->hPrinter = a->hPrinter;
        a->hStream = s;
        return 1;
    }
    case SR_CLOSE: {
        auto* a = static_cast<FINCTRL_HANDLE*>(pArg);
        if (!a->hStream) return 0;
        GlobalFree(static_cast<HGLOBAL>(a->hStream));
        return 1;
    }
    case SR_DATA: {
        auto* a = static_cast<FINCTRL_DATA*>(pArg);
        if (!a->hStream || !a->pv || a->cb == 0) return 0;
        DWORD cbWritten = 0;
        const BOOL ok = ::WritePrinter(static_cast<WEAKSTREAM*>(a->hStream)->hPrinter, const_cast<void*>(a->pv),
                                       a->cb, &cbWritten);
        // A short write counts as failure, and cbAccepted is then left alone.
        if (!ok || cbWritten != a->cb) return 0;
        // The accepted count is four more than the data: 100 bytes report 104.
        a->cbAccepted = a->cb + 4;
        return 1;
    }
    // The other record types in range are accepted without writing anything.
    default:
        return 1;
    }
}

// ---- drawing entries ------------------------------------------------------------------------

RX_WEAK BOOL pcl_CopyBits(SURFOBJ* d, SURFOBJ* s, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, POINTL* pptl) {
    return DrawsOnBits(d) ? EngCopyBits(d, s, pco, pxlo, prcl, pptl) : TRUE;
}
RX_WEAK BOOL pcl_BitBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, POINTL* pptlSrc,
                        POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    return DrawsOnBits(t) ? EngBitBlt(t, s, m, pco, pxlo, prcl, pptlSrc, pptlMask, pbo, pptlBrush, rop4) : TRUE;
}
RX_WEAK BOOL pcl_StretchBlt(SURFOBJ* d, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                            POINTL* pptlHT, RECTL* prclD, RECTL* prclS, POINTL* pptlMask, ULONG iMode) {
    return DrawsOnBits(d) ? EngStretchBlt(d, s, m, pco, pxlo, pca, pptlHT, prclD, prclS, pptlMask, iMode) : TRUE;
}
RX_WEAK BOOL pcl_StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptl,
                            LINEATTRS* pla, MIX mix) {
    return DrawsOnBits(pso) ? EngStrokePath(pso, ppo, pco, pxo, pbo, pptl, pla, mix) : TRUE;
}
RX_WEAK BOOL pcl_FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptl, MIX mix, FLONG fl) {
    return DrawsOnBits(pso) ? EngFillPath(pso, ppo, pco, pbo, pptl, mix, fl) : TRUE;
}
RX_WEAK BOOL pcl_StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboS,
                                   LINEATTRS* pla, BRUSHOBJ* pboF, POINTL* pptl, MIX mix, FLONG fl) {
    return DrawsOnBits(pso) ? EngStrokeAndFillPath(pso, ppo, pco, pxo, pboS, pla, pboF, pptl, mix, fl) : TRUE;
}
RX_WEAK BOOL pcl_TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                         BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    return DrawsOnBits(pso) ? EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix)
                            : TRUE;
}
// Asks GDI for glyph bitmaps rather than outlines.
RX_WEAK ULONG pcl_GetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }
RX_WEAK BOOL pcl_RealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) { return FALSE; }
// Tells GDI to use a solid colour; the pattern buffer is not filled.
RX_WEAK ULONG pcl_DitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_SOLID; }

RX_WEAK BOOL _PCLOutputFillRectCommand(PCL5PDEV*, RECTL*, MIX, const BYTE*, RECTL*) { return TRUE; }
RX_WEAK BOOL PCLOutputFillRectCommand2(PCL5PDEV*, RECTL*, const BYTE*) { return TRUE; }

// Selects the raster operation for the next drawing, through PCL escapes or through HP-GL/2,
// depending on the code. The two low bytes of rop4 are the foreground and background operations,
// and a code not listed succeeds without output.
RX_WEAK BOOL set_rop_command(PCL5PDEV* pdev, ULONG rop4) {
    if (!bValidatePDEV(pdev)) return FALSE;
    PCLINFO* pi = &pdev->gl2;
    // The helpers reach the device through pi, so the link is set before any of them runs.
    pi->pdev = pdev;
    auto pcl = [&](LONG rop, bool refPoint) {
        BOOL b = SrcTransparency(pi, 1) && PatTransparency(pi, 1) && LogicalOp(pi, rop);
        // The pattern reference point has no cache, so this goes out on every call for 102 and
        // 136, even when the three settings before it are all cached.
        if (b && refPoint) b = Esc(pi, "\033*p0R");
        return b;
    };
    auto gl = [&](LONG rop) { return TRCmd(pi, 0) && MCCmd(pi, 1, rop); };
    switch (rop4 & 0xFFFF) {
    case 0x0000: return gl(0);
    // Mixed pairs with a zero byte count as a plain source copy. 204 is 0xCC in decimal, and the
    // other numbers below likewise repeat a byte of their case.
    case 0x00CC:
    case 0xCC00:
    case 0xCCCC: return pcl(204, false);
    case 0x3333: return pcl(51, false);
    case 0x5555: return gl(85);
    case 0x5A5A: return gl(90);
    case 0x6666: return pcl(102, true);
    case 0x8888: return pcl(136, true);
    case 0xA0A0: return gl(160);
    case 0xAAF0:
    case 0xF0AA:
    case 0xF0F0: return gl(240);
    case 0xB8B8: return pcl(184, false);
    case 0xE2E2: return pcl(226, false);
    // The one case here that sets both transparency modes to 0 instead of 1.
    case 0xEEEE: return SrcTransparency(pi, 0) && PatTransparency(pi, 0) && LogicalOp(pi, 238);
    case 0xFAFA: return gl(250);
    case 0xFFFF: return gl(255);
    default: return TRUE;
    }
}

// Opens a raster block at the rectangle's top-left corner. Resolution and presentation must be
// settled before raster graphics start, because the printer does not take them inside a block; the
// first failing step ends the sequence.
RX_WEAK BOOL init_comp_command(PCL5PDEV* pdev, RECTL* prcl) {
    if (!bValidatePDEV(pdev) || !prcl) return FALSE;
    PCLINFO* pi = &pdev->gl2;
    pi->pdev = pdev;
    const INT dpi = pdev->rdm.dmPublic.dmPrintQuality;
    if (!EnterPclMode(pi)) return FALSE;
    if (!pcl_CursorPosUniCmd(pdev, prcl->left, prcl->top, TRUE)) return FALSE;
    if (pdev->cmd.sRasterRes != dpi && !Pcl_RasterResolutionCmd(pdev, dpi)) return FALSE;
    if (pdev->cmd.sRasterPres != 0) {
        if (!Pcl_RasterPresentationModeCmd(pdev, 0)) return FALSE;
        pdev->cmd.sRasterPres = 0;
    }
    // Right and bottom are exclusive, so left 16 and right 48 give a width of 32 dots.
    if (!Pcl_StartRasterGraphicsCmds(pdev, prcl->right - prcl->left, prcl->bottom - prcl->top, 1)) return FALSE;
    // Method 5 is adaptive compression, in which each row carries its own code and length, as the
    // row encoders at the end write them.
    return Pcl_CompressionMethodCmd(pdev, 5);
}

RX_WEAK BOOL finish_comp_command(PCL5PDEV* pdev) {
    if (!bValidatePDEV(pdev)) return FALSE;
    pdev->gl2.pdev = pdev;
    return EnterPclMode(&pdev->gl2) && Pcl_EndRasterCmd(pdev);
}

// ---- HP-GL/2 state --------------------------------------------------------------------------

RX_WEAK void InitPatternCache(PCLINFO* pi) {
    if (!pi) return;
    for (DLPATTERN& p : pi->aPattern) {
        if (p.pbBits) GlobalFree(static_cast<HGLOBAL>(p.pbBits));
        p = DLPATTERN{};
    }
    pi->sNextPatternId = 1;
    pi->sMaxPatternId = PCL5_DLPATTERN_MAX;
}

// Sets up the record without output and leaves sActive 0; SetPclinfo later fills in the rest and
// raises it.
RX_WEAK BOOL InitPclinfo(PCLINFO* pi, PCL5PDEV* pdev) {
    if (!pi || !pdev) return FALSE;
    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    pi->bRasterOutput = r.sGraphicsMode == OUTPUT_RASTER ? 1 : 0;
    pi->sActive = 0;
    pi->bNup = r.sPagesPerSheet != 1 ? 1 : 0;
    pi->bOption = r.sWatermark != 0 ? 1 : 0;
    pi->pdev = pdev;
    pi->prdm = &pdev->rdm;
    pi->plGL2Mode = &pdev->lGL2Mode;
    std::memset(pi->abCache, 0, sizeof(pi->abCache));
    InitPatternCache(pi);
    pi->sPaperSize = r.dmPublic.dmPaperSize;
    pi->sOrientation = r.dmPublic.dmOrientation;
    return TRUE;
}

RX_WEAK BOOL EnterGL2Mode(PCLINFO* pi) {
    if (!Ok(pi)) return FALSE;
    PCL5PDEV* pdev = pi->pdev;
    // Compares with exactly 1, so any other value of the flag makes the switch go out. The flag
    // follows only after a successful write, which keeps it in step with the printer.
    if (pdev->lGL2Mode == 1) return TRUE;
    if (!Pcl_EnterGL2ModeCmd(pdev, 1)) return FALSE;
    pdev->lGL2Mode = 1;
    return TRUE;
}

RX_WEAK BOOL EnterPclMode(PCLINFO* pi) {
    if (!Ok(pi)) return FALSE;
    PCL5PDEV* pdev = pi->pdev;
    if (pdev->lGL2Mode == 0) return TRUE;
    if (!Pcl_EnterPCLModeCmd(pdev, 1)) return FALSE;
    pdev->lGL2Mode = 0;
    return TRUE;
}

// Despite its name it writes in HP-GL/2 mode; ESC_command is the one for PCL mode. Neither uses a
// cache, so each call reaches the printer.
RX_WEAK BOOL PCL_command(PCLINFO* pi, const char* fmt, ...) {
    if (!Ok(pi) || !EnterGL2Mode(pi)) return FALSE;
    va_list ap;
    va_start(ap, fmt);
    BOOL b = Gl2Write(pi, fmt, ap);
    va_end(ap);
    return b;
}

RX_WEAK BOOL ESC_command(PCLINFO* pi, const char* fmt, ...) {
    if (!Ok(pi) || !EnterPclMode(pi)) return FALSE;
    va_list ap;
    va_start(ap, fmt);
    BOOL b = Gl2Write(pi, fmt, ap);
    va_end(ap);
    return b;
}

RX_WEAK BOOL PW_command(PCLINFO* pi, LONG lWidth) {
    if (!Ok(pi)) return FALSE;
    // Zero is drawn as one dot, which at 600 dpi is written PW.0423,1.
    if (lWidth == 0) lWidth = 1;
    if (pi->sPW == lWidth) return TRUE;
    if (!Gl(pi, "PW%m,1", static_cast<int>(lWidth))) return FALSE;
    pi->sPW = static_cast<SHORT>(lWidth);
    return TRUE;
}

RX_WEAK BOOL LA_command(PCLINFO* pi, LONG lKind, FLOATL eValue) {
    if (!Ok(pi)) return FALSE;
    const LONG v = static_cast<LONG>(eValue);
    switch (lKind) {
    case 1: {
        // Maps GDI end caps to HP-GL/2 codes: round 0 to 4, square 1 to 2, and flat or anything
        // else to 1. The cache holds the code, so arguments 2 and 3 count as equal.
        const LONG code = v == 0 ? 4 : v == 1 ? 2 : 1;
        if (pi->lLAEndCap == code) return TRUE;
        if (!Gl(pi, "LA1,%d", static_cast<int>(code))) return FALSE;
        pi->lLAEndCap = code;
        return TRUE;
    }
    case 2: {
        // Joins map round 0 to 4, bevel 1 to 5, and miter or anything else to 1.
        const LONG code = v == 0 ? 4 : v == 1 ? 5 : 1;
        if (pi->lLAJoin == code) return TRUE;
        if (!Gl(pi, "LA2,%d", static_cast<int>(code))) return FALSE;
        pi->lLAJoin = code;
        return TRUE;
    }
    case 3:
        // The comparison uses the full value but the command only its integer part, so going from
        // 5.0 to 5.5 writes LA3,5 again.
        if (pi->eLAMiter == eValue) return TRUE;
        if (!Gl(pi, "LA3,%d", static_cast<int>(v))) return FALSE;
        pi->eLAMiter = eValue;
        return TRUE;
    default:
        return FALSE;
    }
}

RX_WEAK BOOL LT_command(PCLINFO* pi, LONG lType, LONG lLength) {
    if (!Ok(pi)) return FALSE;
    switch (lType) {
    case 0:
        if (pi->sLTType == 0) return TRUE;
        if (!Gl(pi, "LT")) return FALSE;
        break;
    case 2:
        if (pi->sLTType == 2) return TRUE;
        if (!Gl(pi, "LT2,.25")) return FALSE;
        break;
    case 8:
        // Only type 8 depends on the length, which is in dots: 60 at 600 dpi is written
        // LT8,2.5400,1.
        if (pi->sLTType == 8 && pi->lLTLength == lLength) return TRUE;
        if (!Gl(pi, "LT8,%m,1", static_cast<int>(lLength))) return FALSE;
        pi->lLTLength = lLength;
        break;
    default:
        return FALSE;
    }
    pi->sLTType = static_cast<SHORT>(lType);
    return TRUE;
}

RX_WEAK BOOL FT_command(PCLINFO* pi, LONG lType, LONG lOption) {
    if (!Ok(pi)) return FALSE;
    if (lType == 1) {
        // A solid fill has no option, so only the type is compared.
        if (pi->sFTType == 1) return TRUE;
        if (!Gl(pi, "FT")) return FALSE;
    } else if (lType == 10 || lType == 11 || lType == 22 || lType == 21) {
        if (pi->sFTType == lType && pi->sFTOption == lOption) return TRUE;
        if (lType == 21) {
            // Reorders the GDI hatch styles into HP-GL/2 pattern numbers: option 2 is written as
            // FT21,4, option 3 as FT21,3, and options outside 0 to 4 as 6. The cache keeps the
            // caller's option, not the mapped number.
            static const int kOpt[5] = {1, 2, 4, 3, 5};
            if (!Gl(pi, "FT21,%d", (lOption >= 0 && lOption < 5) ? kOpt[lOption] : 6)) return FALSE;
        } else if (!Gl(pi, "FT%d,%d", static_cast<int>(lType), static_cast<int>(lOption))) {
            return FALSE;
        }
    } else {
        return FALSE;
    }
    pi->sFTType = static_cast<SHORT>(lType);
    pi->sFTOption = static_cast<SHORT>(lOption);
    return TRUE;
}

RX_WEAK BOOL SV_command(PCLINFO* pi, LONG lType, LONG lOption) {
    if (!Ok(pi)) return FALSE;
    if (lType == 0) {
        if (pi->sSVType == 0) return TRUE;
        if (!Gl(pi, "SV")) return FALSE;
    } else if (lType == 1 || lType == 2 || lType == 21 || lType == 22) {
        if (pi->sSVType == lType && pi->sSVOption == lOption) return TRUE;
        // Unlike FT_command, type 21 is written here with its option unmapped.
        if (!Gl(pi, "SV%d,%d", static_cast<int>(lType), static_cast<int>(lOption))) return FALSE;
    } else {
        return FALSE;
    }
    pi->sSVType = static_cast<SHORT>(lType);
    pi->sSVOption = static_cast<SHORT>(lOption);
    return TRUE;
}

RX_WEAK BOOL IW_command(PCLINFO* pi, RECTL* prcl) {
    if (!Ok(pi)) return FALSE;
    RECTL& c = pi->rclIW;
    if (!prcl) {
        // An all-zero rectangle stands for no window, so a null request after one writes nothing.
        if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) return TRUE;
        if (!Gl(pi, "IW")) return FALSE;
        c = RECTL{0, 0, 0, 0};
        return TRUE;
    }
    if (c.left == prcl->left && c.top == prcl->top && c.right == prcl->right && c.bottom == prcl->bottom) return TRUE;
    const int h = pi->cyRender;
    // HP-GL/2 counts y upwards, so top and bottom are mirrored in the render height and change
    // places: with cyRender 6400 the rectangle (100, 200, 300, 500) gives IW100,5900,300,6200.
    if (!Gl(pi, "IW%d,%d,%d,%d", static_cast<int>(prcl->left), h - static_cast<int>(prcl->bottom),
            static_cast<int>(prcl->right), h - static_cast<int>(prcl->top)))
        return FALSE;
    c = *prcl;
    return TRUE;
}

RX_WEAK BOOL setsolidcolor(PCLINFO*, ULONG, INT) { return TRUE; }

// Links the record to its device, clears every cached setting and then writes the starting
// graphics state. The links and the resolution must be in place first, because the commands find
// their device and scale their dots through them.
RX_WEAK BOOL SetPclinfo(PCLINFO* pi, PCL5PDEV* pdev) {
    if (!pi || !bValidatePDEV(pdev)) return FALSE;
    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    pi->pdev = pdev;
    pi->prdm = &pdev->rdm;
    pi->pPageCtx = &pdev->pagectx;
    pi->plGL2Mode = &pdev->lGL2Mode;
    pi->pPool = &pdev->pool;
    pi->cxRender = r.s500;
    pi->cyRender = r.s502;
    pi->awReserved[0] = pi->awReserved[1] = 0;
    pi->bRasterOutput = r.sGraphicsMode == OUTPUT_RASTER ? 1 : 0;
    pi->bNup = r.sPagesPerSheet != 1 ? 1 : 0;
    pi->bOption = r.sWatermark != 0 ? 1 : 0;
    pi->sResolution = r.dmPublic.dmPrintQuality;
    pi->pbHTTableA = pdev->pbHTTableA;
    pi->pbHTTableB = pdev->pbHTTableB;
    // With either field set, downloaded fonts and patterns are forgotten, so they will be sent
    // again.
    if (r.dwLayoutSheets4 || r.dw248) {
        vResetDLObjects(pdev);
        InitPatternCache(pi);
    }
    // The record's size, 24 bytes, comes first; gammas of 10000 and a full reference white leave
    // colours unchanged.
    pi->caDefault = COLORADJUSTMENT{24, 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
    pi->xPen = 0;
    pi->yPen = 0;
    // Values that no request matches, so each command below is really written. When the block
    // below is skipped they stay, and the first use of each setting writes it.
    pi->sTR = pi->sPW = -1;
    pi->lLAJoin = pi->lLAEndCap = -1;
    pi->sLTType = -1;
    pi->lLTLength = -1;
    pi->sFTType = pi->sFTOption = -1;
    pi->sSVType = pi->sSVOption = -1;
    pi->xAC = pi->yAC = -1;
    pi->sMCMode = pi->sMCRop = -1;
    pi->sSrcTransparency = pi->sPatTransparency = pi->sLogicalOp = -1;
    pi->eLAMiter = -1.0f;
    pi->flLine = 1;
    pi->rclIW = RECTL{0, 0, 1, 1};
    if (r.bOverlayMode != OVERLAY_CREATE) {
        if (r.dwLayoutSheets4) {
            // Written whatever the flag says, so the commands that follow start from a known mode.
            Pcl_EnterGL2ModeCmd(pdev, 1);
            pdev->lGL2Mode = 1;
        }
        PCL_command(pi, "PU;");
        TRCmd(pi, 0);
        PW_command(pi, 1);
        LA_command(pi, 1, 2.0f);
        LA_command(pi, 2, 2.0f);
        LA_command(pi, 3, 5.0f);
        LT_command(pi, 0, 0);
        FT_command(pi, 1, 0);
        SV_command(pi, 0, 0);
        ACCmd(pi);
        MCCmd(pi, 0, 0);
        // Works because rclIW was set to (0, 0, 1, 1) above; an all-zero cache would suppress the
        // command.
        IW_command(pi, nullptr);
        PCL_command(pi, "LO21");
        // In PCL 0 means transparent and 1 opaque, so raster output gets transparent source and
        // pattern. These escapes come last, so the block leaves HP-GL/2 mode only once.
        const LONG v = pi->bRasterOutput ? 0 : 1;
        SrcTransparency(pi, v);
        PatTransparency(pi, v);
        LogicalOp(pi, 252);
    }
    // From here on InitClipCommand and InitPenBrushCommand act on this state; while it is 0 they
    // leave it alone.
    pi->sActive = 1;
    pi->sFontSel0 = 0;
    pi->sFontSel1 = -1;
    std::memset(pi->adwBookkeeping, 0, sizeof(pi->adwBookkeeping));
    return TRUE;
}

// Only marks the state inactive; memory stays until FreePclinfo.
RX_WEAK void EndPclinfo(PCLINFO* pi) {
    if (pi) pi->sActive = 0;
}

RX_WEAK void FreePclinfo(PCLINFO* pi) {
    if (!pi) return;
    InitPatternCache(pi);
    if (pi->pbWork) GlobalFree(static_cast<HGLOBAL>(pi->pbWork));
    // Cleared along with the size, so a second call frees nothing twice.
    pi->pbWork = nullptr;
    pi->cbWork = 0;
}

RX_WEAK BOOL RegisterHatchPattern(PCL5PDEV*, ULONG, HSURF*) { return TRUE; }

// ---- layout and N-up --------------------------------------------------------------------------

RX_WEAK void InitDEVSTATE(PCL5PDEV* pdev) {
    if (!pdev) return;
    pdev->devstate.lFontId = 0;
    pdev->devstate.lHeight = -1;
    pdev->devstate.lPitch = -1;
}

RX_WEAK BOOL bValidateLayoutSettings(PCL5PDEV*) { return TRUE; }

RX_WEAK DWORD GetScaling(PCL5PDEV* pdev) {
    if (!pdev) return 10000;
    if (!pdev->nup.bValid) {
        pdev->nup.dwScale = 10000;
        // The scale is marked valid only once a page has started. Before that each call sets it to
        // 10000 again; afterwards the stored value is returned unchanged.
        if (pdev->cPages != 0) pdev->nup.bValid = 1;
    }
    return pdev->nup.dwScale;
}

RX_WEAK BOOL tmn_BorderLines(PCL5PDEV*) { return TRUE; }
RX_WEAK BOOL ResetThumbnail(PCL5PDEV* pNew, PCL5PDEV* pOld) {
    // Copies the valid mark with the scale, so the new device goes on with the old one's value.
    if (pNew && pOld) pNew->nup = pOld->nup;
    return TRUE;
}

// ---- text stamp and row encoders ----------------------------------------------------------------

RX_WEAK BOOL init_watermark(PCL5PDEV*) { return TRUE; }

RX_WEAK DWORD wtm_mode2out2(const BYTE* pbRow, DWORD cb, const BYTE*, BYTE* pbOut, BOOL bInvert) {
    // The data goes in behind a three-byte header that is filled in afterwards, because the length
    // is known only then. The buffer needs room for the header plus the worst PackBits result.
    const DWORD n = Tiff_PackBits(pbOut + 3, pbRow, cb, bInvert ? 1 : 0);
    pbOut[0] = 2;
    // The length is stored high byte first: 300 gives the bytes 1 and 44, and the function returns
    // 303.
    pbOut[1] = static_cast<BYTE>(n >> 8);
    pbOut[2] = static_cast<BYTE>(n);
    return n + 3;
}

RX_WEAK DWORD wtm_compressadaptive2(const BYTE* pbRow, DWORD cb, const BYTE* pbSeed, BYTE* pbOut, BOOL bInvert) {
    // Picks the coding from the row and the one before it; the seed is otherwise used only by the
    // delta row coding.
    const INT mode = choosemode(pbRow, cb, pbSeed);
    DWORD n;
    switch (mode) {
    case RASTER_CODE_PACKBITS: n = Tiff_PackBits(pbOut + 3, pbRow, cb, bInvert ? 1 : 0); break;
    case RASTER_CODE_DELTA: n = DeltaRowCompress(pbOut + 3, pbRow, pbSeed, cb, bInvert ? 1 : 0); break;
    case RASTER_CODE_NONE:
        // An unencoded row is inverted byte by byte on request, so 0xF0 becomes 0x0F.
        for (DWORD i = 0; i < cb; ++i) pbOut[3 + i] = bInvert ? static_cast<BYTE>(~pbRow[i]) : pbRow[i];
        n = cb;
        break;
    // Any other mode returns 0 and leaves pbOut untouched, so the caller must deal with such a row
    // itself.
    default: return 0;
    }
    pbOut[0] = static_cast<BYTE>(mode);
    pbOut[1] = static_cast<BYTE>(n >> 8);
    pbOut[2] = static_cast<BYTE>(n);
    return n + 3;
}
