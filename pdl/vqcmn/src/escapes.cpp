// The private escape receiver of the front end.
#include "vqcmn/escapes.h"

#include <cstring>

#include "vqcmn/frontend.h"
#include "vqcmn/frontpdev.h"
#include "vqcmn/pageprog.h"
#include "vqcmn/pagesetup.h"

namespace {

// Size rule of an owned code: input and output sizes (ranges for the two
// codes whose input is a variable part of a fixed buffer).
struct ESCRULE {
    ULONG iEsc;
    // Sizes are in bytes and both bounds are inclusive, so equal bounds demand one exact size.
    ULONG cjInMin, cjInMax;
    ULONG cjOutMin, cjOutMax;
};

// Being listed here is what makes a code belong to the front end. Handle copies fixed byte counts
// on the strength of these sizes, so an entry and its case must change together.
const ESCRULE kRules[] = {
    {0x6FFFFF00, 0, 0, JOBCONTEXT_SIZE, JOBCONTEXT_SIZE},
    {0x6FFFFF01, 0, 0, JOBDATA_SIZE, JOBDATA_SIZE},
    {0x6FFFFF02, 510, 510, 0, 0},
    {0x6FFFFF03, 1, 1, 0, 0},
    {0x6FFFFF04, 0, 0, 0, 0},
    {0x6FFFFF05, 120, 120, 0, 0},
    {0x6FFFFF06, 1, 1, 0, 0},
    {0x6FFFFF07, 0, 0, 0, 0},
    {0x6FFFFE00, 1996, 1996, 0, 0},
    {0x6FFFFE02, 0, 0, 4, 4},
    {0x6FFFFE03, 0, 0, 0, 0},
    {0x6FFFFE04, 18004, 18004, 0, 0},
    {0x6FFFFE05, 4, 4, 0, 0},
    {0x6FFFFE06, 4, 4, 0, 0},
    {0x6FFFFE07, 4, 4, 0, 0},
    {0x6FFFFE08, 4, 4, 0, 0},
    {0x6FFFFE09, 4, 4, 0, 0},
    {0x6FFFFE0A, 520, 520, 0, 0},
    {0x6FFFFE0C, 1, 1, 0, 0},
    {0x6FFFFE0D, 0, 0, 0, 0},
    {0x6FFFFE0E, 0, 0, 520, 520},
    {0x6FFFFE0F, 520, 520, 0, 0},
    {0x6FFFFE10, 0, 0, 16, 16},
    {0x6FFFFE11, 10, 10, 0, 0},
    {0x6FFFFE12, 0, 0, 0, 0},
    {0x6FFFFE13, 0, 0, 88, 88},
    {0x6FFFFE14, 0, 0, 10, 10},
    {0x6FFFFE15, 0, 0, 0, 0},
    {0x6FFFFE16, 2, 2, 0, 0},
    {0x6FFFFE17, 0, 0, 0, 0},
    {0x6FFFFE18, 10, 10, 0, 0},
    {0x6FFFFE19, 520, 520, 0, 0},
    {0x6FFFFE1A, 64, 64, 0, 0},
    {0x6FFFFE1B, 60, 60, 0, 0},
    {0x6FFFFE1C, 0, 0, 48, 48},
    {0x6FFFFE1D, 48, 48, 0, 0},
    {0x6FFFFD00, 1, PP_ITEMS_BUFFER, 0, 0},
    {0x6FFFFD01, 4, 4, 0, 0},
    {0x6FFFFD02, 1, 8, 0, 0},
    {0x6FFFFD03, 4, 4, 0, 0},
    {0x6FFFFD04, 2, 2, 2, 2},
    {0x6FFFFD05, 0, 0, 0, 0},
    {0x6FFFFD06, 0, 0, 0, 0},
    {0x6FFFFD08, 4, 4, 0, 0},
    {0x6FFFFD09, 0, 0, 4, 4},
    {0x6FFFFD0A, 0, 0, 4, 4},
    {0x6FFFFD0B, 0, 0, 0, 0},
    {0x6FFFFD0C, 0, 0, 0, 0},
    {0x6FFFFD0D, 0, 0, 0, 0},
    {0x6FFFFD0E, 0, 0, 0, 0},
    {0x6FFFFD0F, 0, 0, 4, 4},
    {0x6FFFFD10, 0, 0, 8, 8},
    {0x6FFFFD11, 4, 4, 0, 0},
    {0x6FFFFD12, 0, 0, 0, 0},
    {0x6FFFFD13, 0, 0, 0, 0},
    {0x6FFFFC00, 0, 0, 0, 0},
    {0x6FFFFC01, 0, 0, 10, 10},
    {0x6FFFFC02, 0, 0, 1, 1},
    {0x6FFFFB00, 0, 0, 0, 0},
    {0x6FFFFB01, 520, 520, 0, 0},
    {0x6FFFFA00, 64, 64, 0, 0},
};

const ESCRULE* FindRule(ULONG iEsc) {
    for (const ESCRULE& r : kRules)
        if (r.iEsc == iEsc) return &r;
    return nullptr;
}

// A null pointer is acceptable only with size 0. A buffer passed where the rule says 0 is refused
// too.
bool SizesFit(ULONG cj, const void* pv, ULONG min, ULONG max) {
    if (cj < min || cj > max) return false;
    return cj == 0 || pv != nullptr;
}

// Handle 0 stands for "not allocated" and gives null without a lookup.
void* Ptr(DWORD h) { return h ? pvFromHandle(h) : nullptr; }

// Copies instead of casting, because the offset may not be aligned for T. There is no bounds
// check: the size rule of the code must cover off + sizeof(T).
template <typename T>
T In(const void* pv, size_t off = 0) {
    T v;
    std::memcpy(&v, static_cast<const BYTE*>(pv) + off, sizeof(T));
    return v;
}

// T decides how many bytes are written, so callers name it explicitly; Out<SHORT> with a BYTE
// field, for example, widens the value to two bytes.
template <typename T>
void Out(void* pv, size_t off, T v) {
    std::memcpy(static_cast<BYTE*>(pv) + off, &v, sizeof(T));
}

// A wide text of cchIn units into a field of cchField units, terminated
// inside the field (the rest of the field cleared).
void StoreText(void* field, size_t cchField, const void* pvIn, size_t cchIn) {
    // The scratch buffer limits cchField to 300, and it must be at least 1 for the subtraction
    // below. The fields passed in this file have 30, 260 or 261 units.
    WCHAR buf[300] = {};
    // One unit is kept back for the terminator: 260 units into a field of 260 keep 259, into a
    // field of 261 all 260.
    size_t n = cchIn < cchField - 1 ? cchIn : cchField - 1;
    std::memcpy(buf, pvIn, n * sizeof(WCHAR));
    size_t len = 0;
    while (len < n && buf[len] != 0) ++len;
    // Clears from the first zero on, so whatever the caller had after its terminator does not
    // reach the stored field.
    std::memset(buf + len, 0, (cchField - len) * sizeof(WCHAR));
    std::memcpy(field, buf, cchField * sizeof(WCHAR));
}

// Fields of the records that hold handles of this process.
const size_t kContextHandleFields[] = {16, 4136, 4144, 4148, 6452};
// Byte offsets of four-byte fields in JOBDATA, which must follow its layout. A handle missing here
// would go out with the copy made for 0x6FFFFF01.
const size_t kJobDataHandleFields[] = {612, 2832, 27432, 27440, 27476, 27484};

// The page-state record (0x6FFFFE00) back into the FRONTPDEV.
void ApplyPageState(FRONTPDEV* pfp, const BYTE* r) {
    FRONTHEAD& hd = pfp->hd;
    DRVDEVMODE& dm = hd.dm;
    PRIVATEDEVMODE& pv = dm.priv;
    ENVEXTRA& e = pv.env;
    hd.flFlags = In<DWORD>(r, 4);
    hd.dwPageCount = In<DWORD>(r, 8);
    hd.sPageState4164 = static_cast<SHORT>(In<LONG>(r, 12));
    hd.dwPageState4180 = In<DWORD>(r, 16);
    hd.dwPageState4184 = In<DWORD>(r, 20);
    hd.bPageState5930 = r[24];
    hd.bPageState4160 = r[25];
    hd.sPageState4162 = In<SHORT>(r, 26);
    hd.sPageState4166 = static_cast<SHORT>(In<LONG>(r, 28));
    hd.dwPageState4176 = In<DWORD>(r, 32);
    // The record holds these values as 32-bit slots while the DEVMODE fields are SHORT, so only
    // the low 16 bits survive.
    auto slot = [&](size_t off) { return static_cast<SHORT>(In<LONG>(r, off)); };
    dm.dm.dmOrientation = slot(36);
    dm.dm.dmPaperSize = slot(40);
    dm.dm.dmPaperLength = slot(44);
    dm.dm.dmPaperWidth = slot(48);
    dm.dm.dmScale = slot(52);
    dm.dm.dmCopies = slot(56);
    dm.dm.dmDefaultSource = slot(60);
    dm.dm.dmColor = slot(64);
    dm.dm.dmDuplex = slot(68);
    dm.dm.dmCollate = slot(72);
    dm.dm.dmYResolution = slot(76);
    hd.bColorMapping = r[80];
    hd.bWatermark = r[81];
    hd.sGeomOrientation = In<SHORT>(r, 82);
    // The second DEVMODE has its own slots, 84 to 120, and may differ from the first. The record
    // carries no dmYResolution for it.
    pv.dmPublic.dmOrientation = slot(84);
    pv.dmPublic.dmPaperSize = slot(88);
    pv.dmPublic.dmPaperLength = slot(92);
    pv.dmPublic.dmPaperWidth = slot(96);
    pv.dmPublic.dmScale = slot(100);
    pv.dmPublic.dmCopies = slot(104);
    pv.dmPublic.dmDefaultSource = slot(108);
    pv.dmPublic.dmColor = slot(112);
    pv.dmPublic.dmDuplex = slot(116);
    pv.dmPublic.dmCollate = slot(120);
    std::memcpy(&pv.rcOutputAreaPx, r + 128, 16);
    std::memcpy(&e.rcOutputAreaMm, r + 144, 16);
    std::memcpy(&pv.rcPaperAreaPx, r + 160, 16);
    std::memcpy(&pv.rcPaperAreaMm, r + 176, 16);
    std::memcpy(&e.rcCustomAreaPx, r + 192, 16);
    pv.lpOutputPaper = In<SHORT>(r, 208);
    e.sPaperSource = In<SHORT>(r, 210);
    // Sixteen bytes go in starting at lPaperWidthPx, so what lies in that span of the struct must
    // keep the order used by the record.
    std::memcpy(&pv.lPaperWidthPx, r + 212, 16);
    e.lpOutputTray = In<SHORT>(r, 228);
    e.sOutputPaperWidth = In<SHORT>(r, 230);
    e.sOutputPaperLength = In<SHORT>(r, 232);
    pv.Layout_Check = r[234];
    pv.lpLayout = r[235];
    pv.lpOrder = r[236];
    pv.bLayoutSheets = r[237];
    e.Booklet_Check = r[238];
    pv.ZoomCheck = r[239];
    pv.Zoom = In<SHORT>(r, 240);
    e.lpLayout_Select = r[242];
    pv.lpOverlay = r[243];
    pv.bOverlayIndex = r[244];
    pv.OverlayPrompt = r[245];
    pv.lpWatermarkOrder = r[246];
    pv.Watermark_Use = r[247];
    pv.bWatermarkIndex = r[248];
    pv.FirstPageOnly = r[249];
    // r[250] is lpPDLType: it names the renderer bound at DrvEnablePDEV and
    // cannot change while that renderer holds the record.
    pv.lpBrushPtPit = r[251];
    pv.lpDLFontFormat = r[252];
    pv.HairLineAd_Check = r[253];
    pv.bColorDepthMode = r[254];
    // From offset 256 the record has 1996 - 256 = 1740 bytes left; geom must not grow beyond that
    // or the copy would read past the input.
    std::memcpy(&hd.geom, r + 256, sizeof(hd.geom));
}

// Relies on ulFrontEscape having checked sizes, pointers and pfp, so the cases use them directly.
// A case returns 1 when done and 0 when it refuses the request.
ULONG Handle(FRONTPDEV* pfp, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    JOBDATA& jd = pfp->job;
    DRVDEVMODE& dm = pfp->hd.dm;
    ENVEXTRA& e = dm.priv.env;
    switch (iEsc) {
        // ---- job context and job data ----
        case 0x6FFFFF00:
            std::memcpy(pvOut, pfp, JOBCONTEXT_SIZE);
            // Handles mean something only inside this process, so they are zeroed in the caller's
            // copy; the live record keeps its own.
            for (size_t off : kContextHandleFields) Out<DWORD>(pvOut, off, 0);
            return 1;
        case 0x6FFFFF01:
            std::memcpy(pvOut, &jd, JOBDATA_SIZE);
            for (size_t off : kJobDataHandleFields) Out<DWORD>(pvOut, off, 0);
            return 1;
        case 0x6FFFFF02: {
            WCHAR name[256] = {};
            // 510 bytes are 255 units, so name[255] stays zero and ends the scan below. The length
            // then fits the BYTE field.
            std::memcpy(name, pvIn, 510);
            int n = 0;
            DWORD sum = 0;
            while (n < 255 && name[n] != 0) sum += name[n++];
            std::memset(name + n, 0, (256 - n) * sizeof(WCHAR));
            std::memcpy(jd.szUserName, name, sizeof(name));
            jd.cchUserName = static_cast<BYTE>(n);
            // The sum adds up the character codes: "AB" gives 65 + 66 = 131 with a length of 2.
            jd.dwUserNameSum = sum;
            return 1;
        }
        case 0x6FFFFF03: jd.bDropOutput = In<BYTE>(pvIn); return 1;
        case 0x6FFFFF04:
            // The current overlay choice and prompt are saved before being overwritten; in the
            // opposite order the forced values 1 and 0 would be saved instead.
            jd.bOverlayOverridden = 1;
            jd.bSavedOverlay = dm.priv.lpOverlay;
            jd.bSavedOverlayPrompt = dm.priv.OverlayPrompt;
            dm.priv.lpOverlay = 1;
            dm.priv.OverlayPrompt = 0;
            return 1;
        case 0x6FFFFF05: std::memcpy(jd.abUserPapers, pvIn, sizeof(jd.abUserPapers)); return 1;
        case 0x6FFFFF06: jd.dwBandObjectsCleared = In<BYTE>(pvIn); return 1;
        case 0x6FFFFF07: jd.bOverlayOverridden = 0; return 1;

        // ---- page state and fax ----
        case 0x6FFFFE00: ApplyPageState(pfp, static_cast<const BYTE*>(pvIn)); return 1;
        case 0x6FFFFE02: Out<DWORD>(pvOut, 0, e.dwPrintListId); return 1;
        case 0x6FFFFE03: e.dwPrintListId = 0; return 1;
        case 0x6FFFFE04:
            // At most the 100 records the block holds.
            if (In<DWORD>(pvIn) > 100) return 0;
            // The copy starts at the count and runs on into the records behind it: 4 + 100 * 180 =
            // 18004 bytes. Count and records must therefore stay adjacent in JOBDATA.
            std::memcpy(&jd.dwRecipientCount, pvIn, 18004);
            return 1;
        case 0x6FFFFE05: jd.dwFax2812 = In<DWORD>(pvIn); return 1;
        case 0x6FFFFE06: jd.dwFax2816 = In<DWORD>(pvIn); return 1;
        case 0x6FFFFE07: jd.dwFax2600 = In<DWORD>(pvIn); return 1;
        case 0x6FFFFE08:
            if (In<DWORD>(pvIn) > 100) return 0;  // the name table holds 100 files
            jd.dwFaxFileCount = In<DWORD>(pvIn);
            return 1;
        case 0x6FFFFE09:
            // This is an index, so its limit is one below that of the count: 99 is the last of 100
            // names. It is not compared with dwFaxFileCount.
            if (In<DWORD>(pvIn) > 99) return 0;
            jd.dwFaxFileIndex = In<DWORD>(pvIn);
            return 1;
        case 0x6FFFFE0A: {
            WCHAR name[261];
            // The extra unit in name lets a path that fills all 260 input units through uncut,
            // with a terminator added.
            StoreText(name, 261, pvIn, 260);
            vJobWriteHeader(pfp, name);
            return 1;
        }
        case 0x6FFFFE0C: {
            BYTE mode = In<BYTE>(pvIn);
            // Pending output is flushed while the old mode and byte count are still in place; only
            // then does the new capture start from 0. A mode other than 1 or 2 is stored as 0.
            vStreamFlush(pfp);
            vFlushFaxCapture(pfp);
            jd.cbFaxFile = 0;
            jd.bFaxCaptureMode = (mode == 1 || mode == 2) ? mode : 0;
            return 1;
        }
        case 0x6FFFFE0D:
            // Fields are reset one by one, since a blanket clear of JOBDATA would also lose the
            // handles of allocated buffers. Note that dwWatermarkOrder starts at 1, not 0.
            jd.dwSelfOffset = JOBDATA_OFFSET;
            jd.dwHeaderWritten = 0;
            jd.dwPageStarted = 0;
            jd.dwBandObjectsCleared = 0;
            pfp->hd.bWatermark = 0;
            jd.dwWatermark = 0;
            jd.dwWatermarkOrder = 1;
            jd.dwOverlayJob = 0;
            vBuildIntensityTable(pfp);
            jd.dw28300 = 0;
            bCallClearCaches(pfp);
            std::memset(jd.abEsc6FFFFE0D, 0, sizeof(jd.abEsc6FFFFE0D));
            return 1;
        case 0x6FFFFE0E: std::memcpy(pvOut, jd.szPath2080, 520); return 1;
        case 0x6FFFFE0F: StoreText(jd.szPath2080, 260, pvIn, 260); return 1;
        case 0x6FFFFE10:
            // The sixteen bytes have gaps: 2, 3 and 11 are not written and keep what the caller
            // had there.
            Out<BYTE>(pvOut, 0, e.lpOutput);
            Out<BYTE>(pvOut, 1, e.CoverSheet);
            Out<DWORD>(pvOut, 4, jd.dwRecipientCount);
            Out<BYTE>(pvOut, 8, e.bTimeH);
            Out<BYTE>(pvOut, 9, e.bTimeM);
            Out<BYTE>(pvOut, 10, e.bParam53);
            Out<DWORD>(pvOut, 12, jd.dwHeaderWritten);
            return 1;
        case 0x6FFFFE11: std::memcpy(jd.asFaxDate, pvIn, 10); return 1;
        case 0x6FFFFE12: jd.dwRecipientCount = 0; return 1;
        case 0x6FFFFE13: {
            char text[45];
            // Takes the 44 bytes at offset 44 of the first recipient and adds a terminator,
            // because the field may be full. The reply is 44 units, 88 bytes, with the last one
            // forced to zero, so at most 43 characters arrive.
            std::memcpy(text, jd.abRecipients[0] + 44, 44);
            text[44] = 0;
            WCHAR wide[44] = {};
            pszAnsiToWide(wide, text, 44);
            wide[43] = 0;
            std::memcpy(pvOut, wide, 88);
            return 1;
        }
        case 0x6FFFFE14: std::memcpy(pvOut, jd.asFaxDate, 10); return 1;
        case 0x6FFFFE15: jd.bEndAnnounced = 1; return 1;
        case 0x6FFFFE16: {
            WORD i = In<WORD>(pvIn);
            if (i >= 100) return 0;
            // Only the first unit is cleared, which is enough to make the name read as empty; the
            // file count is left alone.
            jd.aszFaxFileNames[i][0] = 0;
            return 1;
        }
        case 0x6FFFFE17: jd.szFaxCommonName[0] = 0; return 1;
        case 0x6FFFFE18: std::memcpy(jd.asEsc6FFFFE18, pvIn, 10); return 1;
        case 0x6FFFFE19: StoreText(jd.szFaxTempDir, 260, pvIn, 260); return 1;
        case 0x6FFFFE1A: {
            DWORD i = In<DWORD>(pvIn);
            // The input is a 4-byte index followed by 30 units, 64 bytes in all. An index above 99
            // stores nothing but is still answered with 1, whereas 0x6FFFFE16 answers 0.
            if (i <= 99) StoreText(jd.aszFaxFileNames[i], 30, static_cast<const BYTE*>(pvIn) + 4, 30);
            return 1;
        }
        case 0x6FFFFE1B: StoreText(jd.szFaxCommonName, 30, pvIn, 30); return 1;
        case 0x6FFFFE1C: std::memcpy(pvOut, jd.abLastPageSetup, 48); return 1;
        case 0x6FFFFE1D: std::memcpy(jd.abLastPageSetup, pvIn, 48); return 1;

        // ---- page program and capture groups ----
        case 0x6FFFFD00: {
            BYTE* items = static_cast<BYTE*>(Ptr(jd.hProgramItems));
            // A nonzero item count has to be set first, through 0x6FFFFD01 for instance. The rule
            // caps cjIn at PP_ITEMS_BUFFER, so the block behind hProgramItems must be at least
            // that large.
            if (jd.dwItemCount == 0 || !items) return 0;
            std::memcpy(items, pvIn, cjIn);
            return 1;
        }
        case 0x6FFFFD01: {
            DWORD c = In<DWORD>(pvIn);
            if (c > PP_MAX_ITEMS) return 0;
            jd.dwItemCount = c;
            return 1;
        }
        // One to eight bytes are accepted; a shorter input replaces only the leading bytes and the
        // others keep their earlier values.
        case 0x6FFFFD02: std::memcpy(jd.abTabSettings, pvIn, cjIn); return 1;
        case 0x6FFFFD03: jd.dwInsertFlag = In<DWORD>(pvIn); return 1;
        case 0x6FFFFD04: Out<SHORT>(pvOut, 0, sTabOrdinal(pfp, In<SHORT>(pvIn))); return 1;
        case 0x6FFFFD05:
            jd.dwDivert = 1;
            bCallClearBandObjects(pfp);
            return 1;
        case 0x6FFFFD06:
            // dwDivert is still set during the clear and the flush and drops only afterwards, so
            // anything these calls send out is handled as diverted.
            bCallClearBandObjects(pfp);
            vStreamFlush(pfp);
            jd.dwDivert = 0;
            return 1;
        case 0x6FFFFD08: {
            LONG c = In<LONG>(pvIn);
            // Read as signed so that negative counts are refused as well. The upper limit matches
            // the 30 entries allocated below.
            if (c < 0 || c > 30) return 0;
            jd.dwCaptureGroups = static_cast<DWORD>(c);
            if (!Ptr(jd.hCaptureGroupEntries)) {
                // Room for every count an escape can set.
                void* pv = pvFrontAlloc(30 * sizeof(CAPTUREGROUP));
                if (!pv) return 0;
                jd.hCaptureGroupEntries = dwToHandle(pv);
            }
            // Each block is allocated only if missing, so repeated calls reuse both. If this
            // allocation fails, the entries block stays recorded in jd and the next call has only
            // the buffer to make up for.
            if (!Ptr(jd.hCaptureGroupBuffer)) {
                void* pv = pvFrontAlloc(PP_CAPTURE_SIZE);
                if (!pv) return 0;
                jd.hCaptureGroupBuffer = dwToHandle(pv);
                jd.cbCaptureGroupBuffer = 0;
            }
            return 1;
        }
        case 0x6FFFFD09: Out<DWORD>(pvOut, 0, jd.dwCaptureGroups); return 1;
        case 0x6FFFFD0A: Out<DWORD>(pvOut, 0, Ptr(jd.hCaptureGroupEntries) ? 1u : 0u); return 1;
        case 0x6FFFFD0B: return bFreeCaptureGroups(pfp) ? 1 : 0;
        case 0x6FFFFD0C: bCloseCaptureBlock(pfp, 1); return 1;
        case 0x6FFFFD0D: bCloseCaptureBlock(pfp, 2); return 1;
        case 0x6FFFFD0E: jd.dw27460 = 1; return 1;
        case 0x6FFFFD0F: Out<DWORD>(pvOut, 0, jd.dw27460); return 1;
        case 0x6FFFFD10: {
            POINTL pt = ptPageOrigin(pfp);
            Out<LONG>(pvOut, 0, pt.x);
            Out<LONG>(pvOut, 4, pt.y);
            return 1;
        }
        case 0x6FFFFD11: {
            auto* groups = static_cast<CAPTUREGROUP*>(Ptr(jd.hCaptureGroupEntries));
            DWORD i = jd.dwCaptureGroupIndex;
            // The comparison with 30 keeps the write inside the allocated block whatever
            // dwCaptureGroups says. Only the first four bytes of the current group are replaced.
            if (!groups || i >= jd.dwCaptureGroups || i >= 30) return 0;
            std::memcpy(&groups[i], pvIn, 4);
            return 1;
        }
        case 0x6FFFFD12:
            // Moves on only while another group exists. With 3 groups the index goes 0, 1, 2 and
            // the next call returns 0 without changing it.
            if (jd.dwCaptureGroupIndex + 1 < jd.dwCaptureGroups) {
                jd.dwCaptureGroupIndex += 1;
                return 1;
            }
            return 0;
        case 0x6FFFFD13: bBuildPageProgram(pfp); return 1;

        // ---- identity, box and paths ----
        case 0x6FFFFC00:
            // The fresh state is stored before vApplyIdentityCheck runs, since that call is handed
            // nothing but pfp.
            jd.sIdentityState = sCompareJobIdentity(pfp);
            vApplyIdentityCheck(pfp);
            return 1;
        case 0x6FFFFC01:
            // Only bytes 6 to 9 of the ten are written, each value widened from its field to a
            // SHORT; the first six are left as the caller passed them.
            Out<SHORT>(pvOut, 6, e.bParam148);
            Out<SHORT>(pvOut, 8, e.bParam149);
            return 1;
        case 0x6FFFFC02: Out<BYTE>(pvOut, 0, e.lpOutputMethod); return 1;
        case 0x6FFFFB00: std::memset(jd.szCapturePath, 0, sizeof(jd.szCapturePath)); return 1;
        case 0x6FFFFB01: StoreText(jd.szCapturePath, 260, pvIn, 260); return 1;
        case 0x6FFFFA00: {
            WCHAR id[32];
            std::memcpy(id, pvIn, sizeof(id));
            // An id that starts with zero counts as empty, and all 32 units are cleared so that no
            // leftover text is stored behind it.
            if (id[0] == 0) std::memset(id, 0, sizeof(id));
            std::memcpy(jd.szJobId, id, sizeof(id));
            return 1;
        }
        // Reached if a code is listed in kRules without a case here; FrontDrvEscape then hands it
        // to ulFwdEscape.
        default: return ESC_NOT_MINE;
    }
}

}  // namespace

BOOL bIsFrontEscape(ULONG iEsc) { return FindRule(iEsc) != nullptr; }

// Ownership is tested first, so a foreign code gives ESC_NOT_MINE whatever the sizes or pfp. For
// an owned code, a wrong size or an invalid pfp gives 0 before any field is touched.
ULONG ulFrontEscape(FRONTPDEV* pfp, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    const ESCRULE* rule = FindRule(iEsc);
    if (!rule) return ESC_NOT_MINE;
    if (!SizesFit(cjIn, pvIn, rule->cjInMin, rule->cjInMax) || !SizesFit(cjOut, pvOut, rule->cjOutMin, rule->cjOutMax))
        return 0;
    if (!_bValidatePDEV(pfp)) return 0;
    return Handle(pfp, iEsc, cjIn, pvIn, cjOut, pvOut);
}

// Answers a few queries from the front end's own record and passes the others to the renderer. pfp
// may be null, as FrontDrvEscape passes it on unchecked; validity matters only for the codes that
// read it.
ULONG ulFwdEscape(SURFOBJ* pso, FRONTPDEV* pfp, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    const bool valid = _bValidatePDEV(pfp);
    switch (iEsc) {
        case QUERYESCSUPPORT:
            if (cjIn >= 4 && pvIn) {
                ULONG q = In<ULONG>(pvIn);
                // Only the three codes answered below are confirmed here; a query about another
                // code goes on to the renderer.
                if (q >= 0x7FFF0001 && q <= 0x7FFF0003) return 1;
            }
            break;
        case 0x7FFF0001:
            if (cjIn != 0 || cjOut != 4 || !pvOut || !valid) return 0;
            Out<DWORD>(pvOut, 0, pfp->hd.dm.priv.lpPDLType == 1 ? 1u : 0u);
            return 1;
        case 0x7FFF0002:
            if (cjIn != 0 || cjOut != 4 || !pvOut || !valid) return 0;
            Out<DWORD>(pvOut, 0, DRVDEVMODE_SIZE);
            return 1;
        case 0x7FFF0003:
            // A caller may ask for just the leading part of the record, from 1 byte up to
            // DRVDEVMODE_SIZE, which 0x7FFF0002 reports.
            if (cjIn != 0 || cjOut == 0 || cjOut > DRVDEVMODE_SIZE || !pvOut || !valid) return 0;
            std::memcpy(pvOut, &pfp->hd.dm, cjOut);
            return 1;
        default: break;
    }
    DHPDEV dhpdev = pso ? pso->dhpdev : nullptr;
    if (!dhpdev) return 0;
    const BOOL pcl5 = bIsPcl5RendererPdev(dhpdev);
    // The renderer's settings image travels whole and only whole.
    const ULONG cbImage = pcl5 ? RENDERDEVMODE_PCL5_SIZE : RENDERDEVMODE_PCLXL_SIZE;
    // 0x7FFFFFF7 brings the image out and 0x7FFFFFF6 takes it in. The expected size depends on the
    // bound renderer, so an image made for the other one is refused when the sizes differ.
    if (iEsc == 0x7FFFFFF7 && (cjOut != cbImage || !pvOut)) return 0;
    if (iEsc == 0x7FFFFFF6 && (cjIn != cbImage || !pvIn)) return 0;
    auto pfn = reinterpret_cast<PFN_DrvEscape>(pfnFindRendererEntry(dhpdev, INDEX_DrvEscape, pcl5));
    // A renderer without an escape entry gives 0, the usual reply for an unsupported escape.
    if (!pfn) return 0;
    return pfn(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
}

// Tries the front end first and falls through to ulFwdEscape only on ESC_NOT_MINE, so a refusal
// with 0 is final and the renderer does not see that request.
ULONG FrontDrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    FRONTPDEV* pfp = pso ? pFrontPdevOfSurface(pso) : nullptr;
    if (pfp) {
        ULONG r = ulFrontEscape(pfp, iEsc, cjIn, pvIn, cjOut, pvOut);
        if (r != ESC_NOT_MINE) return r;
    } else if (bIsFrontEscape(iEsc)) {
        // Without a front-end record an owned code cannot be served, and it is stopped here so
        // that the renderer does not receive a private code.
        return 0;
    }
    return ulFwdEscape(pso, pfp, iEsc, cjIn, pvIn, cjOut, pvOut);
}
