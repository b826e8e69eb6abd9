// Stand-in of the renderer's output path for the text tests.
#include "texthost.h"

#include <cstring>

#include "../../vector/pcl5vec.h"
#include "pcl5e/gsrd.h"

namespace texthost {

namespace {
// The output routines below append to this one buffer, so their bytes stay in call order. Clear
// empties it but leaves the scaling and the finisher records as they were.
std::string g_out;
DWORD g_scaling = 10000;
std::vector<Record> g_records;
}  // namespace

std::string& Out() { return g_out; }
void Clear() { g_out.clear(); }
void SetScaling(DWORD s) { g_scaling = s; }
std::vector<Record>& Records() { return g_records; }

void PdevDeleter::operator()(PCL5PDEV* p) const {
    if (!p) return;
    // The download table has its own new[] allocation and is freed before the record that points
    // to it. Tables a test hangs on the device, such as pFontSubst, are not freed here and stay
    // the test's own.
    delete[] p->pDLFont;
    delete p;
}

PdevPtr MakePdev(SHORT dpi, SHORT softFontForm) {
    PdevPtr p(new PCL5PDEV{});
    p->dwTag = PCL5PDEV_TAG;
    p->dwTag2 = PCL5PDEV_TAG;
    p->rdm.dmPublic.dmPrintQuality = dpi;
    p->rdm.dmPublic.dmYResolution = dpi;
    p->rdm.sSoftFontForm = softFontForm;
    p->rdm.sGraphicsMode = OUTPUT_VECTOR;
    p->rdm.sPagesPerSheet = 1;
    p->rdm.sZoom = 100;
    p->gl2.cyRender = 6600;
    p->gl2.pdev = p.get();
    // One zeroed entry more than cDLFontSlots reports. The table, its slot count and its budget
    // are in place before ResetDLFontTable is called on the device.
    p->pDLFont = new DLFONT[PCL5_DL_SLOTS + 1]{};
    p->cDLFontSlots = PCL5_DL_SLOTS;
    p->cbDLBudget = PCL5_DL_BUDGET;
    ResetDLFontTable(p.get());
    p->devstate = DEVSTATE{0, -1, -1};
    return p;
}

}  // namespace texthost

// ---- the renderer functions the text code calls ----------------------------------------

BOOL bValidatePDEV(const PCL5PDEV* pdev) {
    // Null fails as well, and one wrong tag is enough to refuse the device.
    return pdev && pdev->dwTag == PCL5PDEV_TAG && pdev->dwTag2 == PCL5PDEV_TAG;
}

BOOL WritePrinter(PCL5PDEV*, const void* pv, DWORD cb) {
    texthost::Out().append(static_cast<const char*>(pv), cb);
    return TRUE;
}

BOOL FlushSpoolBuf(PCL5PDEV*) { return TRUE; }

BOOL Pcl_TextParsingCmd(PCL5PDEV* pdev, INT v) {
    texthost::Out() += "\033&t" + std::to_string(v) + "P";
    // The device record keeps the method just written, so its state agrees with the bytes in the
    // buffer.
    pdev->cmd.sTextParsing = static_cast<SHORT>(v);
    return TRUE;
}

DWORD GetScaling(PCL5PDEV*) { return texthost::g_scaling; }

BOOL EnterPclMode(PCLINFO* pinfo) {
    // The switch is written only when the mode really changes, so repeated calls add no bytes.
    // Without a device nothing is written and the call still succeeds.
    if (pinfo->pdev && pinfo->pdev->lGL2Mode) {
        texthost::Out() += "\033%1A";
        pinfo->pdev->lGL2Mode = 0;
    }
    return TRUE;
}

BOOL EnterGL2Mode(PCLINFO* pinfo) {
    if (pinfo->pdev && !pinfo->pdev->lGL2Mode) {
        texthost::Out() += "\033%1B";
        pinfo->pdev->lGL2Mode = 1;
    }
    return TRUE;
}

BOOL IW_command(PCLINFO*, RECTL* prcl) {
    if (!prcl) texthost::Out() += "IW;";
    else
        texthost::Out() += "IW" + std::to_string(prcl->left) + "," + std::to_string(prcl->top) + "," +
                           std::to_string(prcl->right) + "," + std::to_string(prcl->bottom) + ";";
    return TRUE;
}

BOOL setsolidcolor(PCLINFO*, ULONG, INT) { return TRUE; }

INT Finisher_Control(INT iType, PVOID pArg) {
    texthost::Record r{iType, {}};
    // The type decides how pArg is read: settings and parameters are copied from the bytes behind
    // pv, a stamp is copied as the structure itself, and other types are recorded with an empty
    // payload.
    if (iType == SR_STAMPSETTINGS || iType == SR_STAMPPARAMS) {
        auto* pa = static_cast<FINCTRL_DATA*>(pArg);
        r.payload.assign(static_cast<const BYTE*>(pa->pv), static_cast<const BYTE*>(pa->pv) + pa->cb);
        pa->cbAccepted = pa->cb;
    } else if (iType == SR_STAMP) {
        auto* pa = static_cast<FINCTRL_STAMP*>(pArg);
        r.payload.assign(reinterpret_cast<const BYTE*>(pa), reinterpret_cast<const BYTE*>(pa) + sizeof *pa);
    }
    texthost::Records().push_back(std::move(r));
    return 1;
}

LONG fni_WriteSpool(GSRD*, const BYTE* pb, DWORD cb) {
    texthost::Out().append(reinterpret_cast<const char*>(pb), cb);
    return LONG(cb);
}

// ---- the vector half's routines the text output uses --------------------------------------

namespace {
// HP-GL/2 encoded number (PE, base 64, 8-bit terminators).
void AppendPE(std::string* s, LONG v) {
    // The sign goes into the lowest bit with the magnitude above it: 100 becomes 200 and -5
    // becomes 11. Widening before the negation keeps the most negative LONG in range.
    unsigned long long u = v < 0 ? ((unsigned long long)(-(long long)v) << 1) | 1 : (unsigned long long)v << 1;
    for (;;) {
        // Six bits at a time, lowest first. A digit with more to follow starts at 63, the last one
        // at 191: 200 splits into 8 and 3, giving bytes 71 and 194. Zero still gives one byte,
        // 191.
        unsigned d = unsigned(u & 63);
        u >>= 6;
        if (u == 0) {
            s->push_back(char(191 + d));
            break;
        }
        s->push_back(char(63 + d));
    }
}
}  // namespace

BOOL setmixmode(PCLINFO*, MIX mix, ULONG) {
    static const BYTE r[17] = {0xF0, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                               0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    // Only the low byte of the mix, the foreground part, is used. R2_COPYPEN (13) gives 0xF0,
    // written as 240, and values above 16 take the same entry.
    ULONG r2 = mix & 0xFF;
    texthost::Out() += "TR0;MC1," + std::to_string(r[r2 <= 16 ? r2 : 13]) + ";";
    return TRUE;
}

BOOL TR_command(PCLINFO*, LONG lMode) {
    texthost::Out() += "TR" + std::to_string(lMode) + ";";
    return TRUE;
}

BOOL pattern_copy(PCL5PDEV*, BRUSHOBJ*, CLIPOBJ*, RECTL* prcl, ROP4) {
    texthost::Out() += "<opaque " + std::to_string(prcl->left) + "," + std::to_string(prcl->top) + ">";
    return TRUE;
}

BOOL draw_rectangle(PCL5PDEV*, PCLINFO*, RECTL* prcl, INT iKind) {
    texthost::Out() += "<rect" + std::to_string(iKind) + " " + std::to_string(prcl->left) + "," +
                       std::to_string(prcl->top) + "," + std::to_string(prcl->right) + "," +
                       std::to_string(prcl->bottom) + ">";
    return TRUE;
}

BOOL setpclcap(PCL5PDEV* pdev, POINTL* ppt, ULONG, BOOL bGL2) {
    if (bGL2) {
        std::string s = "PE=<";
        AppendPE(&s, ppt->x);
        // HP-GL/2 counts y upward, so y is measured from the page height: with cyRender 6600, y
        // 1200 is sent as 5400.
        AppendPE(&s, pdev->gl2.cyRender - ppt->y);
        s += ";";
        texthost::Out() += s;
    } else {
        texthost::Out() += "\033*p" + std::to_string(ppt->x) + "x" + std::to_string(ppt->y) + "Y";
    }
    return TRUE;
}

BOOL ScalingPoint(PCL5PDEV*, POINTL* ppt) {
    // The product is formed in 64 bits so that large coordinates do not overflow. At 20000, 150
    // becomes 300; fractions are cut toward zero.
    ppt->x = LONG((long long)ppt->x * texthost::g_scaling / 10000);
    ppt->y = LONG((long long)ppt->y * texthost::g_scaling / 10000);
    return TRUE;
}

BOOL ScalingRect(PCL5PDEV* pdev, RECTL* prcl) {
    // The corners are scaled, not width and height, so rectangles that share an edge still share
    // it after rounding.
    POINTL a{prcl->left, prcl->top}, b{prcl->right, prcl->bottom};
    ScalingPoint(pdev, &a);
    ScalingPoint(pdev, &b);
    *prcl = {a.x, a.y, b.x, b.y};
    return TRUE;
}

// The stand-in has no page layout: nothing is dropped for enlargement
// (the real check runs in the end-to-end tests).
BOOL EnlargementReject(PCL5PDEV*, SURFOBJ*, CLIPOBJ*) { return FALSE; }

// No colour mapping on the raster page of the text tests.
PAGEMAP RasterPageMap(PCL5PDEV*, SURFOBJ* pso) {
    PAGEMAP m{};
    m.iFormat = pso ? pso->iBitmapFormat : 0;
    return m;
}
