// The downloaded-pattern cache, pattern selection and the halftoning of
// brush images into 1-bit device patterns.
#include <cstdlib>
#include <cstring>

#include "brush.h"
#include "rx/winbase.h"

namespace {

// Bytes of a 1-bit pattern, 0 for sizes that cannot be downloaded.
DWORD PatternBytes(LONG cx, LONG cy) {
    // Both sizes must fit the 16-bit height and width fields of the download header, so zero,
    // negative and larger values give 0.
    if (cx <= 0 || cy <= 0 || cx > 0xFFFF || cy > 0xFFFF) return 0;
    // Rows are padded to whole bytes: 12 x 10 pixels take 2 x 10 = 20 bytes.
    const unsigned long long n = static_cast<unsigned long long>((cx + 7) / 8) * static_cast<unsigned long long>(cy);
    return n > 0x7FFFFFF0ull ? 0 : static_cast<DWORD>(n);
}

// Turns the usage codes of ChooseBrush into PATUSE kinds. An unknown code passes through
// unchanged, and SelectPattern ignores it unless it happens to equal a PATUSE value.
INT UsageKind(INT iUsage) {
    switch (iUsage) {
    case USAGE_FILL: return PATUSE_FT;
    case USAGE_TEXT: return PATUSE_PCL;
    case USAGE_STROKE: return PATUSE_SV;
    default: return iUsage;
    }
}

// High byte first, whatever the host's byte order: 300 (0x012C) is stored as 01 2C.
void PutBE16(BYTE* p, LONG v) {
    p[0] = static_cast<BYTE>((v >> 8) & 0xFF);
    p[1] = static_cast<BYTE>(v & 0xFF);
}

}  // namespace

// A table held by the device wins over the matrix of the halftone mode. InitRasCvt takes its
// matrix from here too, so brushes and 1:1 bitmaps share the same thresholds.
const BYTE* BrushMatrix(PCL5PDEV* pdev) {
    if (pdev->pbHTTableB) return pdev->pbHTTableB;
    return HTMatrixForMode(pdev->rdm.sHalftoneMode);
}

// Nothing is sent to the printer here; this clears the host's copies and restarts the ids at 1.
// Each slot must hold null or a GlobalAlloc block on entry, so a new PCLINFO has to be zeroed
// first.
void InitPatternCache(PCLINFO* pinfo) {
    if (!pinfo) return;
    for (DLPATTERN& p : pinfo->aPattern) {
        if (p.pbBits) GlobalFree(static_cast<HGLOBAL>(p.pbBits));
        p = DLPATTERN{};
    }
    pinfo->sNextPatternId = 1;
    pinfo->sMaxPatternId = PCL5_DLPATTERN_MAX;
}

// The result doubles as the printer's pattern id, because DownloadPattern keeps the copy of id n
// in slot n - 1.
ULONG SearchDLPattern(PCLINFO* pinfo, const BYTE* pbBits, const SIZEL* psizl, ULONG ulKind) {
    if (!pinfo || !pbBits || !psizl) return DLPATTERN_NONE;
    const DWORD cb = PatternBytes(psizl->cx, psizl->cy);
    if (!cb) return DLPATTERN_NONE;
    // The tag keeps gray and brush patterns apart even when their bits are equal.
    const BYTE tag = ulKind == PATLEVEL_BRUSH ? DLPAT_BRUSH : DLPAT_GRAY;
    for (ULONG i = 0; i < PCL5_DLPATTERN_MAX; ++i) {
        const DLPATTERN& p = pinfo->aPattern[i];
        // Slots fill in ascending order, so the first one with width 0 ends the used part. A slot
        // whose copy failed has width -1 and does not stop the search.
        if (p.cx == 0) break;
        if (p.cx == psizl->cx && p.cy == psizl->cy && p.bTag == tag && p.pbBits &&
            std::memcmp(p.pbBits, pbBits, cb) == 0)
            return i + 1;
    }
    return DLPATTERN_NONE;
}

// Sends the pattern as a PCL escape sequence, so SelectPattern leaves HP-GL/2 mode before calling
// it.
INT DownloadPattern(PCL5PDEV* pdev, const BYTE* pbBits, const SIZEL* psizl, INT iLevel) {
    PCLINFO* pinfo = &pdev->gl2;
    const DWORD cb = PatternBytes(psizl->cx, psizl->cy);
    if (!cb || !pbBits) return 0;
    if (pinfo->sMaxPatternId < 1 || pinfo->sMaxPatternId > PCL5_DLPATTERN_MAX) pinfo->sMaxPatternId = PCL5_DLPATTERN_MAX;
    if (pinfo->sNextPatternId < 1 || pinfo->sNextPatternId > pinfo->sMaxPatternId) pinfo->sNextPatternId = 1;
    const INT id = pinfo->sNextPatternId;
    const BYTE tag = iLevel == PATLEVEL_BRUSH ? DLPAT_BRUSH : DLPAT_GRAY;

    // Height comes before width, then the two resolutions, each high byte first. The byte count in
    // the command covers header and bits: an 8 x 8 pattern announces 8 + 12 = 20.
    BYTE head[12] = {20, 0, 1, 0};
    PutBE16(head + 4, psizl->cy);
    PutBE16(head + 6, psizl->cx);
    PutBE16(head + 8, pdev->rdm.dmPublic.dmPrintQuality);
    PutBE16(head + 10, pdev->rdm.dmPublic.dmYResolution);
    ESC_command(pinfo, "\x1b*c%dg%dW", id, static_cast<INT>(cb + 12));
    WritePrinter(pdev, head, sizeof head);
    WritePrinter(pdev, pbBits, cb);

    // Keep a copy under the id; a buffer that is large enough is reused.
    DLPATTERN& slot = pinfo->aPattern[id - 1];
    // The capacity is derived from the last pattern stored, as no field records it. It may come
    // out too small but not too large: a 32-byte buffer reused for 8 bytes counts as 8 afterwards.
    const DWORD cbOld = slot.pbBits ? PatternBytes(slot.cx, slot.cy) : 0;
    if (cbOld < cb) {
        if (slot.pbBits) GlobalFree(static_cast<HGLOBAL>(slot.pbBits));
        // Fixed global memory: the handle is the pointer (FreePclinfo frees it so).
        slot.pbBits = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, cb));
    }
    if (slot.pbBits) {
        // A reused id replaces the printer's pattern and this slot together, which keeps the cache
        // in step with the printer.
        std::memcpy(slot.pbBits, pbBits, cb);
        slot.cx = psizl->cx;
        slot.cy = psizl->cy;
        slot.bTag = tag;
    } else {
        // No copy: the id stays in use (searches pass over it) but never matches.
        slot.cx = -1;
        slot.cy = -1;
        slot.bTag = 0;
    }

    // Id 1 is not reused before the cache is reset.
    pinfo->sNextPatternId = static_cast<SHORT>(id + 1 > pinfo->sMaxPatternId ? 2 : id + 1);
    return id;
}

INT SelectPattern(PCL5PDEV* pdev, INT iKind, INT iLevel, SIZEL* psizl, const BYTE* pbBits) {
    PCLINFO* pinfo = &pdev->gl2;
    if (iKind != PATUSE_FT && iKind != PATUSE_PCL && iKind != PATUSE_SV) return 0;
    // A gray whose 8 x 8 cell came out uniform is sent as plain white or black, which saves a
    // download. Zero bits are white because a set bit is a black dot. PATLEVEL_BRUSH lies outside
    // the range, so brush images skip this test.
    if (iLevel > 0 && iLevel < 255 && psizl && psizl->cx == 8 && psizl->cy == 8 && pbBits) {
        bool all0 = true, all1 = true;
        for (int i = 0; i < 8; ++i) {
            all0 = all0 && pbBits[i] == 0;
            all1 = all1 && pbBits[i] == 0xFF;
        }
        if (all0) iLevel = 255;
        else if (all1) iLevel = 0;
    }
    // Black needs no pattern: each kind selects its solid fill.
    if (iLevel == 0) {
        if (iKind == PATUSE_FT) {
            EnterGL2Mode(pinfo);
            FT_command(pinfo, 1, 0);
        } else if (iKind == PATUSE_PCL) {
            ESC_command(pinfo, "\x1b*v%dT", 0);
        } else {
            EnterGL2Mode(pinfo);
            SV_command(pinfo, 0, 0);
        }
        return 0;
    }
    // White likewise uses a built-in fill and takes no pattern id.
    if (iLevel == 255) {
        if (iKind == PATUSE_FT) {
            EnterGL2Mode(pinfo);
            FT_command(pinfo, 10, 0);
        } else if (iKind == PATUSE_PCL) {
            ESC_command(pinfo, "\x1b*v%dT", 1);
        } else {
            EnterGL2Mode(pinfo);
            SV_command(pinfo, 1, 0);
        }
        return 0;
    }
    if (!psizl || !pbBits) return 0;
    // Grays are looked up by their bits and not by their level, so two levels with the same cell
    // share one download.
    ULONG id = SearchDLPattern(pinfo, pbBits, psizl, iLevel == PATLEVEL_BRUSH ? PATLEVEL_BRUSH : 0);
    if (id == DLPATTERN_NONE) {
        // The download is a PCL sequence; the FT and SV branches below switch back to HP-GL/2
        // themselves.
        EnterPclMode(pinfo);
        INT n = DownloadPattern(pdev, pbBits, psizl, iLevel);
        if (n <= 0) return 0;   // a size no pattern can have: nothing selected
        id = static_cast<ULONG>(n);
    }
    if (iKind == PATUSE_FT) {
        EnterGL2Mode(pinfo);
        FT_command(pinfo, 22, static_cast<LONG>(id));
    } else if (iKind == PATUSE_PCL) {
        // The id goes out first because type 4 selects the user pattern of the current id.
        ESC_command(pinfo, "\x1b*c%dG", static_cast<INT>(id));
        ESC_command(pinfo, "\x1b*v%dT", 4);
    } else {
        EnterGL2Mode(pinfo);
        SV_command(pinfo, 22, static_cast<LONG>(id));
    }
    return 0;
}

// A pixel becomes a dot when its gray is at or below the threshold: against 100, gray 100 prints
// and 101 does not. Gray 255 stays white even against a threshold of 255.
void MakePattern_x1_halftone(PCL5PDEV* pdev, BYTE* pbOut, const BYTE* pbGray, const SIZEL* psizl) {
    const BYTE* t = BrushMatrix(pdev);
    const LONG cx = psizl->cx, cy = psizl->cy;
    if (cx <= 0 || cy <= 0) return;
    const LONG cbRow = (cx + 7) / 8;
    for (LONG r = 0; r < cy; ++r) {
        BYTE* out = pbOut + static_cast<size_t>(r) * cbRow;
        const BYTE* in = pbGray + static_cast<size_t>(r) * cx;
        std::memset(out, 0, cbRow);
        for (LONG c = 0; c < cx; ++c) {
            const BYTE v = in[c];
            const bool white = v == 255 || v > t[(r % 8) * 8 + (c % 8)];
            if (!white) out[c / 8] |= static_cast<BYTE>(0x80 >> (c % 8));
        }
        // Sets the padding after the last pixel: for cx = 12 the mask 0xFF >> 4 = 0x0F fills the
        // low four bits of the second byte.
        if (cx % 8) out[cbRow - 1] |= static_cast<BYTE>(0xFF >> (cx % 8));
    }
}

// Repeats every image pixel 4 x 4 times and thresholds afterwards, so the matrix keeps device
// resolution and is not magnified with the image. On a refused size or lack of memory pbOut is
// left untouched.
void MakePattern_xN_halftone(PCL5PDEV* pdev, BYTE* pbOut, const SIZEL* psizlOut, const BYTE* pbGray,
                             const SIZEL* psizlImage) {
    if (psizlImage->cx <= 0 || psizlImage->cy <= 0 || psizlOut->cx <= 0 || psizlOut->cy <= 0) return;
    // This is a whole-number division: an output 35 wide passes for an image 8 wide, and the 3
    // columns left over keep the white of the fill below.
    if (psizlOut->cx / psizlImage->cx != 4) return;
    const LONG cxo = psizlOut->cx, cyo = psizlOut->cy;
    BYTE* tmp = static_cast<BYTE*>(std::malloc(static_cast<size_t>(cxo) * cyo));
    if (!tmp) return;
    std::memset(tmp, 255, static_cast<size_t>(cxo) * cyo);
    for (LONG y = 0; y < psizlImage->cy; ++y)
        for (LONG x = 0; x < psizlImage->cx; ++x)
            for (LONG dy = 0; dy < 4; ++dy)
                for (LONG dx = 0; dx < 4; ++dx) {
                    const LONG ox = x * 4 + dx, oy = y * 4 + dy;
                    if (ox < cxo && oy < cyo)
                        tmp[static_cast<size_t>(oy) * cxo + ox] = pbGray[static_cast<size_t>(y) * psizlImage->cx + x];
                }
    MakePattern_x1_halftone(pdev, pbOut, tmp, psizlOut);
    std::free(tmp);
}

void MakeDevicePattern(PCL5PDEV* pdev, const BYTE* pbGray, const SIZEL* psizlImage, BYTE* pbOut,
                       const SIZEL* psizlOut) {
    if (psizlImage->cx == psizlOut->cx && psizlImage->cy == psizlOut->cy)
        MakePattern_x1_halftone(pdev, pbOut, pbGray, psizlImage);
    else
        MakePattern_xN_halftone(pdev, pbOut, psizlOut, pbGray, psizlImage);
}

void ChooseBrush(PCL5PDEV* pdev, ULONG iSolidColor, const REALBRUSH* prb, INT iUsage) {
    PCLINFO* pinfo = &pdev->gl2;
    // 0xFFFFFFFF is the engine's mark for a brush that is not a solid colour; any other value is
    // the colour itself.
    if (iSolidColor != 0xFFFFFFFFu) {
        setsolidcolor(pinfo, iSolidColor, iUsage);
        return;
    }
    if (!prb) return;
    if (prb->iKind == REALBRUSH_KIND_SOLID) {
        // Kind 6 draws in colour-table entry 1; without one, black.
        const ULONG rgb = prb->cColors >= 2 ? RealBrushColors(prb)[1] : 0;
        setsolidcolor(pinfo, rgb, iUsage);
        return;
    }
    // The record holds the size after the fourfold enlargement, which is the size of its 1-bit
    // image.
    SIZEL sz{prb->cx, prb->cy};
    SelectPattern(pdev, UsageKind(iUsage), PATLEVEL_BRUSH, &sz, RealBrushImage(prb));
}

