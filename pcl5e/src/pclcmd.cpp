// PCL 5e escapes and HP-GL/2 instructions: one emitter per command, each
// composing the exact bytes in a small local buffer and handing them to the
// output path. Remembering emitters store their value only after a
// successful write; cached emitters write nothing for a value equal to the
// one last written.
#include <cstring>

#include "pcl5e/pcl5api.h"

namespace {

constexpr size_t kCmd = 64;

// A null pdev comes back as FALSE from WritePrinter, which is why emitters that store nothing in
// pdev do not check it themselves.
BOOL Send(PCL5PDEV* pdev, const char* buf, INT n) {
    return WritePrinter(pdev, buf, static_cast<DWORD>(n));
}

// The command is composed whole in buf and handed over in one write, so a caller learns from a
// single result whether it was taken. The text has to fit in kCmd bytes.
template <typename... A>
BOOL Emit(PCL5PDEV* pdev, const char* fmt, A... a) {
    char buf[kCmd];
    INT n = psprintf(buf, sizeof(buf), fmt, a...);
    return Send(pdev, buf, n);
}

// Narrows to the signed 16-bit range, so 40000 goes out as -25536. The emitters that remember a
// value narrow it the same way, which keeps the stored number equal to the one sent.
inline int I16(INT v) { return static_cast<SHORT>(v); }

// Appends to an HP-GL/2 instruction under construction.
class Gl {
public:
    // The mnemonic goes through "%s" so that it is never read as a format itself.
    explicit Gl(const char* mnemonic) { Add("%s", mnemonic); }
    template <typename... A>
    void Add(const char* fmt, A... a) {
        // n_ is the write position. Once it reaches 255, further pieces are dropped instead of
        // being written past buf_.
        if (n_ < sizeof(buf_) - 1) n_ += static_cast<size_t>(psprintf(buf_ + n_, sizeof(buf_) - n_, fmt, a...));
    }
    // Nothing is written before this call. Without GLF_SEMI the instruction stays open, and the
    // mnemonic of the next one ends it.
    BOOL Finish(PCL5PDEV* pdev, DWORD fl) {
        if (fl & GLF_SEMI) Add(";");
        return Send(pdev, buf_, static_cast<INT>(n_));
    }

private:
    char buf_[256] = {};
    size_t n_ = 0;
};

}  // namespace

// ---- PCL 5e escapes ---------------------------------------------------------------------

BOOL Pcl_ResetCmd(PCL5PDEV* pdev) { return Emit(pdev, "\033E"); }

// There is no comparison with the stored value: asking twice for duplex 1 writes ESC&l1S twice.
// pdev is checked first because the field is stored through it.
#define RX_REMEMBERING(name, fmt, field)                 \
    BOOL name(PCL5PDEV* pdev, INT v) {                   \
        if (!pdev) return FALSE;                         \
        if (!Emit(pdev, fmt, I16(v))) return FALSE;      \
        pdev->cmd.field = static_cast<SHORT>(v);         \
        return TRUE;                                     \
    }

RX_REMEMBERING(Pcl_Copies, "\033&l%dX", sCopies)
RX_REMEMBERING(Pcl_DuplexModeCmd, "\033&l%dS", sDuplex)
RX_REMEMBERING(Pcl_UnitMeasureCmd, "\033&u%dD", sUnitMeasure)
RX_REMEMBERING(Pcl_PaperSourceCmd, "\033&l%dH", sPaperSource)
RX_REMEMBERING(Pcl_TextParsingCmd, "\033&t%dP", sTextParsing)
RX_REMEMBERING(Pcl_CompressionMethodCmd, "\033*b%dM", sCompression)
#undef RX_REMEMBERING

BOOL Pcl_LOffsetRegistCmd(PCL5PDEV* pdev, INT v) {
    if (!pdev || !Emit(pdev, "\033&l%dU", I16(v))) return FALSE;
    pdev->cmd.lLeftOffset = static_cast<SHORT>(v);
    return TRUE;
}

BOOL Pcl_TOffsetRegistCmd(PCL5PDEV* pdev, INT v) {
    if (!pdev || !Emit(pdev, "\033&l%dZ", I16(v))) return FALSE;
    pdev->cmd.lTopOffset = static_cast<SHORT>(v);
    return TRUE;
}

// The mode is sent unnarrowed and not remembered.
BOOL Pcl_SetPatternRefPointCmd(PCL5PDEV* pdev, LONG lMode) { return Emit(pdev, "\033*p%dR", static_cast<int>(lMode)); }

BOOL Pcl_RasterResolutionCmd(PCL5PDEV* pdev, INT iDpi) {
    if (!pdev) return FALSE;
    // The comparison uses the narrowed value, as that is what was sent. After a failed write the
    // old value stands, so the next call tries again.
    if (pdev->cmd.sRasterRes == static_cast<SHORT>(iDpi)) return TRUE;
    if (!Emit(pdev, "\033*t%dR", I16(iDpi))) return FALSE;
    pdev->cmd.sRasterRes = static_cast<SHORT>(iDpi);
    return TRUE;
}

BOOL Pcl_RasterPresentationModeCmd(PCL5PDEV* pdev, INT iMode) {
    if (!pdev) return FALSE;
    if (pdev->cmd.sRasterPres == static_cast<SHORT>(iMode)) return TRUE;
    if (!Emit(pdev, "\033*r%dF", I16(iMode))) return FALSE;
    pdev->cmd.sRasterPres = static_cast<SHORT>(iMode);
    return TRUE;
}

BOOL Pcl_StartRasterGraphicsCmds(PCL5PDEV* pdev, INT cx, INT cy, INT iMode) {
    if (!pdev) return FALSE;
    // The width and the start go out each time, the height only when it changes. With 2400 x 3300
    // and mode 1 the first call writes ESC*r2400s3300t1A, and a second one at the same height
    // ESC*r2400s1A. Lower-case letters keep the sequence open and the capital ends it.
    if (pdev->cmd.sRasterHeight == static_cast<SHORT>(cy)) {
        if (!Emit(pdev, "\033*r%ds%dA", I16(cx), I16(iMode))) return FALSE;
        pdev->cmd.sRasterWidth = static_cast<SHORT>(cx);
        return TRUE;
    }
    if (!Emit(pdev, "\033*r%ds%dt%dA", I16(cx), I16(cy), I16(iMode))) return FALSE;
    pdev->cmd.sRasterWidth = static_cast<SHORT>(cx);
    pdev->cmd.sRasterHeight = static_cast<SHORT>(cy);
    return TRUE;
}

// The printer takes the next cBytes bytes as raster data, so the caller must write exactly that
// many straight after, as SendMonoRows does. A count above 32767 would turn negative in I16.
BOOL Pcl_TransferByRowCmd(PCL5PDEV* pdev, INT cBytes) { return Emit(pdev, "\033*b%dW", I16(cBytes)); }
BOOL Pcl_EndRasterCmd(PCL5PDEV* pdev) { return Emit(pdev, "\033*rB"); }
BOOL Pcl_SetAnchorCmd(PCL5PDEV* pdev) { return Emit(pdev, "\033*c0T"); }
// "%%" yields the percent sign of the escape, so i = 0 gives ESC%0B. Neither mode switch updates
// pdev->lGL2Mode; that is left to the caller, as at the end of a page.
BOOL Pcl_EnterGL2ModeCmd(PCL5PDEV* pdev, INT i) { return Emit(pdev, "\033%%%dB", I16(i)); }
BOOL Pcl_EnterPCLModeCmd(PCL5PDEV* pdev, LONG l) { return Emit(pdev, "\033%%%dA", static_cast<int>(l)); }

BOOL pcl_PictureFrameSizeCmd(PCL5PDEV* pdev, INT cx, INT cy) { return Emit(pdev, "\033*c%dx%dY", I16(cx), I16(cy)); }

BOOL pcl_CursorPosUniCmd(PCL5PDEV* pdev, LONG x, LONG y, BOOL bAbsolute) {
    char buf[kCmd];
    // An unsigned number is an absolute position in PCL, so a positive relative distance needs its
    // plus, while a negative one brings its own sign: 30 and -5 give ESC*p+30x-5Y.
    INT n = psprintf(buf, sizeof(buf), "\033*p%s%dx%s%dY", (!bAbsolute && x > 0) ? "+" : "", static_cast<int>(x),
                     (!bAbsolute && y > 0) ? "+" : "", static_cast<int>(y));
    return Send(pdev, buf, n);
}

BOOL pcl_PaperFormatCmd(PCL5PDEV* pdev, const SHORT* ps, BOOL bPageSize) {
    if (!pdev || !ps) return FALSE;
    // ps must hold at least six entries; ps[4] is not used.
    const int orient = ps[0], size = ps[1], spacing = ps[2], top = ps[3];
    const int v = ps[5];
    // v counts hundredths and is split into digits to print a decimal without floating point: 564
    // becomes 5.64. Only 0 to 999 fits, since digits above the hundreds are lost.
    const int h = v / 100 % 10, t = v / 10 % 10, u = v % 10;
    // Even orientations are portrait. The others leave out the line spacing (the d field) in both
    // forms below.
    const bool portrait = (orient & 1) == 0;
    if (bPageSize) {
        if (portrait) return Emit(pdev, "\033&l%do%da%dd%d.%d%dc%dE", orient, size, spacing, h, t, u, top);
        return Emit(pdev, "\033&l%do%da%d.%d%dc%dE", orient, size, h, t, u, top);
    }
    if (portrait) return Emit(pdev, "\033&l%do%dd%d.%d%dc%dE", orient, spacing, h, t, u, top);
    return Emit(pdev, "\033&l%do%d.%d%dc%dE", orient, h, t, u, top);
}

// Only the o field gets a number; n and T follow bare, which PCL reads as zero.
BOOL pcl_SetRasterPatternCmd(PCL5PDEV* pdev, INT i) { return Emit(pdev, "\033*v%donT", i); }

BOOL pcl_FormFeedCmd(PCL5PDEV* pdev) { return Emit(pdev, "\014"); }

// ---- HP-GL/2 instructions ------------------------------------------------------------------

BOOL gl_PenWidthUnitSelCmd(PCL5PDEV* pdev, DWORD fl, LONG lUnit) {
    Gl g("WU");
    if (fl & GLF_P1) g.Add("%d", static_cast<int>(lUnit));
    return g.Finish(pdev, fl);
}

BOOL gl_PenWidthCmd(PCL5PDEV* pdev, DWORD fl, LONG lWidth, INT iPen) {
    Gl g("PW");
    // Parameters are positional, so the second is looked at only when the first is present.
    if (fl & GLF_P1) {
        g.Add("%ld", static_cast<int>(lWidth));
        if (fl & GLF_P2) g.Add(",%d", iPen);
    }
    return g.Finish(pdev, fl);
}

BOOL gl_LineTypeCmd(PCL5PDEV* pdev, DWORD fl, INT iType, INT iLength, LONG lMode) {
    Gl g("LT");
    if (fl & GLF_P1) {
        g.Add("%d", I16(iType));
        if (fl & GLF_P2) g.Add(",%d", I16(iLength));
        // The mode counts as third only if GLF_P2 is set too: all three flags with 2, 4 and 1 give
        // LT2,4,1.
        if (fl & GLF_P3) g.Add(",%d", static_cast<int>(lMode));
    }
    return g.Finish(pdev, fl);
}

BOOL gl_LineAttCmd(PCL5PDEV* pdev, DWORD fl, const SHORT* ps) {
    Gl g("LA");
    // Each flag adds a pair from ps, so the array needs two, four or six entries to match. A null
    // ps sends LA alone.
    if ((fl & GLF_P1) && ps) {
        g.Add("%d,%d", ps[0], ps[1]);
        if (fl & GLF_P2) g.Add(",%d,%d", ps[2], ps[3]);
        if (fl & GLF_P3) g.Add(",%d,%d", ps[4], ps[5]);
    }
    return g.Finish(pdev, fl);
}

BOOL gl_SelectPenCmd(PCL5PDEV* pdev, DWORD fl, INT iPen) {
    Gl g("SP");
    if (fl & GLF_P1) g.Add("%d", iPen);
    return g.Finish(pdev, fl);
}

BOOL gl_TransparencyModeCmd(PCL5PDEV* pdev, DWORD fl, INT iMode) {
    Gl g("TR");
    if (fl & GLF_P1) g.Add("%d", iMode);
    return g.Finish(pdev, fl);
}

BOOL gl_InitCmd(PCL5PDEV* pdev, DWORD fl) {
    Gl g("IN");
    return g.Finish(pdev, fl);
}

BOOL gl_PixelPlaceCmd(PCL5PDEV* pdev, DWORD fl, INT iMode) {
    Gl g("PP");
    if (fl & GLF_P1) g.Add("%d", iMode);
    return g.Finish(pdev, fl);
}

BOOL gl_InputP1P2Cmd(PCL5PDEV* pdev, DWORD fl, const LONG* pl) {
    Gl g("IP");
    // pl holds two points of two numbers each; the second point is read only with GLF_P2.
    if ((fl & GLF_P1) && pl) {
        g.Add("%ld,%ld", static_cast<int>(pl[0]), static_cast<int>(pl[1]));
        if (fl & GLF_P2) g.Add(",%ld,%ld", static_cast<int>(pl[2]), static_cast<int>(pl[3]));
    }
    return g.Finish(pdev, fl);
}

BOOL gl_GL2ScaleCmd(PCL5PDEV* pdev, DWORD fl, const LONG* pl, INT iType, INT iLeft, INT iBottom) {
    Gl g("SC");
    if ((fl & GLF_P1) && pl) {
        // GLF_P1 stands for all four range values at once, so pl must hold four. The last two
        // numbers follow the type and need GLF_P2 to land in their places.
        g.Add("%ld,%ld,%ld,%ld", static_cast<int>(pl[0]), static_cast<int>(pl[1]), static_cast<int>(pl[2]),
              static_cast<int>(pl[3]));
        if (fl & GLF_P2) g.Add(",%d", I16(iType));
        if (fl & GLF_P3) g.Add(",%d,%d", I16(iLeft), I16(iBottom));
    }
    return g.Finish(pdev, fl);
}

BOOL gl_CharFillModeCmd(PCL5PDEV* pdev, DWORD fl, INT iMode, LONG lEdgePen) {
    Gl g("CF");
    if (fl & GLF_P1) {
        g.Add("%d", I16(iMode));
        if (fl & GLF_P2) g.Add(",%ld", static_cast<int>(lEdgePen));
    }
    return g.Finish(pdev, fl);
}

BOOL gl_UeserDefLineTypeCmd(PCL5PDEV* pdev, DWORD fl, INT iIndex, const char* pszPattern) {
    Gl g("UL");
    // The index is written whatever the flags. The pattern is ready-made text with its own commas:
    // index 1 and "10,5" give UL1,10,5.
    g.Add("%d", I16(iIndex));
    if ((fl & GLF_P1) && pszPattern) g.Add(",%s", pszPattern);
    return g.Finish(pdev, fl);
}
