// Replay of the page store (SR_EMIT): the job, document and page sections
// in order, in reverse, in booklet order, odd or even pages, and the
// manual-duplex passes with the prompt between them.
#include <cstring>
#include <initializer_list>

#include "gsrdint.h"
#include "rx/profile.h"
#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "renderfw/renderfw.h"
#include "rx/winuser.h"

namespace {

constexpr DWORD kQueryIniPath = 5;
constexpr DWORD kQueryDataFilePath = 17;
// 4144 is 0x1030. Its button bits are zero, which is MB_OK, so the prompt below adds a Cancel
// button to it.
constexpr INT kDefaultPromptStyle = 4144;   // MB_SYSTEMMODAL | MB_ICONEXCLAMATION

// Rounds n up to a multiple of m: 5 pages in fours give 8, and 0 stays 0.
DWORD RoundUp(DWORD n, DWORD m) { return (n + m - 1) / m * m; }

// Page numbers start at 1. Zero and numbers past the last page give null, which most callers turn
// into FIN_ERR_PAGE.
const PAGEENTRY* pPage(const REPLAY* pr, DWORD n) {
    return n >= 1 && n <= pr->cPages ? pr->ppPage[n - 1] : nullptr;
}

// INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the last error is
// cleared first and decides. Passing the high half as zero keeps offsets of 2 GB and more from
// being taken as negative.
BOOL bSeekTo(HANDLE h, DWORD dwPos) {
    LONG lHigh = 0;
    SetLastError(NO_ERROR);
    DWORD r = SetFilePointer(h, static_cast<LONG>(dwPos), &lHigh, FILE_BEGIN);
    return !(r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

// One side of a booklet sheet in manual duplex: the head of the framing
// page, the bodies (0 = none) and the framing page's tail.
LONG lSendSide(REPLAY* pr, DWORD nFrame, DWORD nFirst, DWORD nSecond) {
    // The framing page has to exist, while a body numbered 0 is left out and the side is still
    // framed. After a failed send the loop only runs out, so the error reaches the caller and the
    // tail is not sent.
    const PAGEENTRY* pFrame = pPage(pr, nFrame);
    if (!pFrame) return FIN_ERR_PAGE;
    LONG r = Fin_Send_Block(pr, &pFrame->secHead);
    for (DWORD n : {nFirst, nSecond}) {
        if (r < 0 || n == 0) continue;
        const PAGEENTRY* pe = pPage(pr, n);
        if (pe) r = Fin_Send_Block(pr, &pe->secBody);
    }
    if (r >= 0) r = Fin_Send_Block(pr, &pFrame->secTail);
    return r;
}

// Loads one of the prompt's default texts from the string library.
void vDefaultText(UINT uId, LPCWSTR pwszBuiltIn, LPWSTR pwszOut, int cch) {
    // The built-in text is used when the library does not load or has no such string. LoadStringW
    // copies into pwszOut, so the text outlives FreeLibrary.
    pwszOut[0] = 0;
    if (HMODULE h = LoadLibraryW(u"RUVA6T2.DLL")) {
        int n = LoadStringW(h, uId, pwszOut, cch);
        FreeLibrary(h);
        if (n > 0) return;
    }
    lstrcpynW(pwszOut, pwszBuiltIn, cch);
}

// The two passes of manual duplex around the prompt. pfnFirst and
// pfnSecond send the passes' pages.
template <class First, class Second>
LONG lManualDuplex(HANDLE hPrinter, REPLAY* pr, BYTE bOptions, DWORD cSheets, First first, Second second) {
    PAGESTORE* ps = pr->pStore;
    BOOL bInstrFirst = (bOptions & SROPT_INSTRUCTION) && !(bOptions & SROPT_INSTRUCTION_MID);
    BOOL bInstrMid = (bOptions & SROPT_INSTRUCTION) && (bOptions & SROPT_INSTRUCTION_MID);
    BOOL bStarted = StartPagePrinter(hPrinter);
    LONG r = 1;
    if (bInstrFirst) r = Despool_Instruction_MDup(hPrinter, pr);
    if (r >= 0) r = FinTool_Send_DocBlock(pr, DOCBLOCK_HEAD);
    if (r >= 0) r = first();
    // The document is closed before the instruction page and opened again after it, so that page
    // stands outside the document and each head still has its tail.
    if (r >= 0 && bInstrMid) {
        r = FinTool_Send_DocBlock(pr, DOCBLOCK_TAIL);
        if (r >= 0) r = Despool_Instruction_MDup(hPrinter, pr);
        if (r >= 0) r = FinTool_Send_DocBlock(pr, DOCBLOCK_HEAD);
    }
    if (r < 0) return r;
    // The first pass ends its spooler page before the prompt, and the second pass starts a new
    // one. The job stays paused while the user turns the sheets.
    if (bStarted) EndPagePrinter(hPrinter);
    SetJobW(hPrinter, ps->dwJobId, 0, nullptr, JOB_CONTROL_PAUSE);
    r = FinTool_MessageBox_MDup(ps, hPrinter, cSheets);
    if (r == FIN_ERR_CANCELLED) {
        // The user does not go on: the job is cancelled, nothing more is sent.
        vSplFailJob(ps->pGsrd, FIN_ERR_CANCELLED);
        return r;
    }
    SetJobW(hPrinter, ps->dwJobId, 0, nullptr, JOB_CONTROL_RESUME);
    bStarted = StartPagePrinter(hPrinter);
    r = second();
    // This closes the document head sent before the first pass, or the one sent again after the
    // instruction page in the middle.
    if (r >= 0) r = FinTool_Send_DocBlock(pr, DOCBLOCK_TAIL);
    if (bStarted) EndPagePrinter(hPrinter);
    return r;
}

}  // namespace

// ---- primitives -------------------------------------------------------------------------

LONG Fin_Send_Block(REPLAY* pr, const SECTIONREF* pSec) {
    // Copies one section from the temporary file to the sink in pieces of at most
    // FIN_REPLAY_BUFFER bytes. An empty section returns 0, so callers test for r < 0 and turn
    // success into 1. When a later piece fails, the earlier ones have already gone out.
    PAGESTORE* ps = pr->pStore;
    DWORD cbLeft = pSec->cb;
    DWORD off = pSec->off;
    LONG r = 0;
    while (cbLeft > 0) {
        DWORD cbPiece = cbLeft < FIN_REPLAY_BUFFER ? cbLeft : FIN_REPLAY_BUFFER;
        DWORD cbRead = 0;
        // The range test subtracts rather than adds, because off + cbPiece could wrap in a DWORD.
        // With dwFilePos 1000 and off 900, a piece of 200 is refused as 200 > 100. Each piece
        // seeks anew, so nothing depends on where the file pointer was left.
        if (off > ps->dwFilePos || cbPiece > ps->dwFilePos - off || !bSeekTo(ps->hTemp, off) ||
            !ReadFile(ps->hTemp, pr->pbBuf, cbPiece, &cbRead, nullptr) || cbRead != cbPiece)
            return FIN_ERR_PAGE;
        r = lSinkWrite(ps, pr->pbBuf, cbPiece);
        if (r < 0) return r;
        off += cbPiece;
        cbLeft -= cbPiece;
    }
    return r;
}

LONG FinTool_Send_JobBlock(PAGESTORE* ps, BYTE* pbBuf, INT iWhich) {
    const SECTIONREF* pSec = iWhich == JOBBLOCK_HEAD ? &ps->secJobHead : &ps->secJobTail;
    if (pSec->cb == 0) return 1;
    BYTE* pbOwn = nullptr;
    // A caller without a buffer passes null and one is allocated for this call. pbOwn stays null
    // when the buffer is borrowed, so the caller's own is not freed here.
    if (!pbBuf) {
        pbBuf = pbOwn = static_cast<BYTE*>(pvSplAlloc(FIN_REPLAY_BUFFER));
        if (!pbBuf) return FIN_ERR_MEMORY;
    }
    // The page table can stay empty, as Fin_Send_Block uses just the store and the buffer.
    REPLAY rp{ps, pbBuf, nullptr, 0};
    LONG r = Fin_Send_Block(&rp, pSec);
    vSplFree(pbOwn);
    return r < 0 ? r : 1;
}

LONG FinTool_Send_DocBlock(REPLAY* pr, INT iWhich) {
    const SECTIONREF* pSec = iWhich == DOCBLOCK_HEAD ? &pr->pStore->secDocHead : &pr->pStore->secDocTail;
    LONG r = Fin_Send_Block(pr, pSec);
    return r < 0 ? r : 1;
}

// Here the flags name what to leave out and the body is always sent; FinTool_Send_1PageBlocks
// takes the parts to send instead.
LONG sub_OutPageBlock(REPLAY* pr, const PAGEENTRY* pe, DWORD fl) {
    LONG r = 1;
    if (!(fl & DSF_NOPAGEHEAD)) r = Fin_Send_Block(pr, &pe->secHead);
    if (r >= 0) r = Fin_Send_Block(pr, &pe->secBody);
    if (r >= 0 && !(fl & DSF_NOPAGETAIL)) r = Fin_Send_Block(pr, &pe->secTail);
    return r < 0 ? r : 1;
}

LONG FinTool_Send_1PageBlocks(REPLAY* pr, DWORD fParts, DWORD nPage) {
    const PAGEENTRY* pe = pPage(pr, nPage);
    if (!pe) return FIN_ERR_PAGE;
    LONG r = 1;
    if (fParts & PGP_HEAD) r = Fin_Send_Block(pr, &pe->secHead);
    if (r >= 0 && (fParts & PGP_BODY)) r = Fin_Send_Block(pr, &pe->secBody);
    if (r >= 0 && (fParts & PGP_TAIL)) r = Fin_Send_Block(pr, &pe->secTail);
    return r < 0 ? r : 1;
}

// Sends every second page downwards: from 6 to 2 gives 6, 4, 2. A start past the last page is cut
// to cPages, which can turn an even start into an odd one, so the callers here work out a start
// that exists. The unsigned counter is held at 0 or left by the break, so it does not wrap below
// 1.
LONG FinTool_SkipDownPages(REPLAY* pr, DWORD nFrom, DWORD nLowest) {
    if (nFrom < nLowest) return FIN_ERR_PAGE;
    LONG r = 1;
    DWORD n = nFrom < pr->cPages ? nFrom : pr->cPages;
    for (; n >= nLowest && n >= 1 && r >= 0; n = n >= 2 ? n - 2 : 0) {
        r = FinTool_Send_1PageBlocks(pr, PGP_WHOLE, n);
        if (n < 2) break;
    }
    return r;
}

// Sends every second page upwards: from 1 to 5 gives 1, 3, 5. Cutting nTo to cPages does not
// disturb the odd or even order, since the count starts from nFrom.
LONG FinTool_SkipUpPages(REPLAY* pr, DWORD nFrom, DWORD nTo) {
    if (nTo < nFrom) return FIN_ERR_PAGE;
    DWORD nLast = nTo < pr->cPages ? nTo : pr->cPages;
    LONG r = 1;
    for (DWORD n = nFrom; n <= nLast && r >= 0; n += 2) r = FinTool_Send_1PageBlocks(pr, PGP_WHOLE, n);
    return r;
}

// ---- replay orders ----------------------------------------------------------------------

LONG Despool_Normal(REPLAY* pr, DWORD nFrom, DWORD nTo, DWORD fl) {
    // The range 0, 0 stands for the whole store. With no pages this becomes 1 to 0, so the loop
    // does not run and only the document blocks go out, unless fl holds them back.
    if (nFrom > pr->cPages || nTo > pr->cPages) return FIN_ERR_PAGE;
    if (nFrom == 0 && nTo == 0) {
        nFrom = 1;
        nTo = pr->cPages;
    }
    LONG r = 1;
    if (!(fl & DSF_NODOCHEAD)) r = FinTool_Send_DocBlock(pr, DOCBLOCK_HEAD);
    for (DWORD n = nFrom; n >= 1 && n <= nTo && r >= 0; ++n) {
        const PAGEENTRY* pe = pPage(pr, n);
        r = pe ? sub_OutPageBlock(pr, pe, fl) : FIN_ERR_PAGE;
    }
    if (r >= 0 && !(fl & DSF_NODOCTAIL)) r = FinTool_Send_DocBlock(pr, DOCBLOCK_TAIL);
    return r;
}

// The mirror of Despool_Normal, with nFrom as the higher page.
LONG Despool_Reverse(REPLAY* pr, DWORD nFrom, DWORD nTo, DWORD fl) {
    if (nFrom > pr->cPages || nTo > pr->cPages) return FIN_ERR_PAGE;
    if (nFrom == 0 && nTo == 0) {
        nFrom = pr->cPages;
        nTo = 1;
    }
    LONG r = 1;
    if (!(fl & DSF_NODOCHEAD)) r = FinTool_Send_DocBlock(pr, DOCBLOCK_HEAD);
    // The test n >= 1 ends the loop before the unsigned counter can wrap, even when nTo is 0.
    for (DWORD n = nFrom; n >= 1 && n >= nTo && r >= 0; --n) {
        const PAGEENTRY* pe = pPage(pr, n);
        r = pe ? sub_OutPageBlock(pr, pe, fl) : FIN_ERR_PAGE;
    }
    if (r >= 0 && !(fl & DSF_NODOCTAIL)) r = FinTool_Send_DocBlock(pr, DOCBLOCK_TAIL);
    return r;
}

// The page count is filled up to a multiple of 4, and page k is paired with P + 1 - k. Six pages
// give P = 8: pages 1 and 2 go alone, because 8 and 7 do not exist, then 3 with 6 and 4 with 5.
// The document blocks are sent once around the loop.
LONG Despool_MagazineSort(REPLAY* pr) {
    DWORD n = pr->cPages;
    DWORD P = RoundUp(n, 4);
    LONG r = FinTool_Send_DocBlock(pr, DOCBLOCK_HEAD);
    for (DWORD k = 1; k <= P / 2 && r >= 0; ++k) {
        DWORD m = P + 1 - k;
        if (m <= n) {
            // pages k and m share one sheet side
            r = Despool_Normal(pr, k, k, 0x70001);
            if (r >= 0) r = Despool_Normal(pr, m, m, 0xB0001);
        } else if (k <= n) {
            // With a single page P is 4 and k reaches 2, which does not exist either, so nothing
            // is sent for it.
            r = Despool_Normal(pr, k, k, 0x30001);
        }
    }
    if (r >= 0) r = FinTool_Send_DocBlock(pr, DOCBLOCK_TAIL);
    return r;
}

// A one-page store has no even page, so only the document blocks go out for it.
LONG Despool_OddEven(REPLAY* pr, BOOL bEven) {
    LONG r = FinTool_Send_DocBlock(pr, DOCBLOCK_HEAD);
    for (DWORD n = bEven ? 2 : 1; n <= pr->cPages && r >= 0; n += 2) r = FinTool_Send_1PageBlocks(pr, PGP_WHOLE, n);
    if (r >= 0) r = FinTool_Send_DocBlock(pr, DOCBLOCK_TAIL);
    return r;
}

// ---- manual duplex ----------------------------------------------------------------------

LONG Despool_Normal_MDup(HANDLE hPrinter, REPLAY* pr, BYTE bOptions) {
    // The first pass prints the even pages downwards, the second the odd ones. Five pages give c =
    // 6 and nTopEven = 4: first the empty side, 4, 2, then 1, 3, 5, or 5, 3, 1 with
    // SROPT_INSTRUCTION_MID. One page needs no second pass and therefore no prompt.
    DWORD n = pr->cPages;
    if (n <= 1) return Despool_Normal(pr, 0, 0, 1);
    DWORD c = RoundUp(n, 2);
    DWORD nTopEven = (n & 1) ? c - 2 : c;
    auto first = [&]() -> LONG {
        LONG r = 1;
        // With an odd count the last sheet has no even page. Page 2 lends its sections for that
        // side, so that both passes have c / 2 sides; it exists because an odd n is at least 3
        // here.
        if (n & 1) r = FinTool_Send_1PageBlocks(pr, PGP_EMPTY, 2);
        return r >= 0 ? FinTool_SkipDownPages(pr, nTopEven, 2) : r;
    };
    auto second = [&]() -> LONG {
        if (bOptions & SROPT_INSTRUCTION_MID) return FinTool_SkipDownPages(pr, c - 1, 1);
        return FinTool_SkipUpPages(pr, 1, c - 1);
    };
    return lManualDuplex(hPrinter, pr, bOptions, c / 2, first, second);
}

// The odd pages go first, upwards. Five pages give 1, 3, 5, then the empty side, 4, 2, or with
// SROPT_INSTRUCTION_MID 2, 4 and the empty side last. The empty side keeps its place next to page
// 4, as it belongs to the sheet of page 5.
LONG Despool_Reverse_MDup(HANDLE hPrinter, REPLAY* pr, BYTE bOptions) {
    DWORD n = pr->cPages;
    if (n <= 1) return Despool_Normal(pr, 0, 0, 1);
    DWORD c = RoundUp(n, 2);
    DWORD nTopEven = (n & 1) ? c - 2 : c;
    auto first = [&]() -> LONG { return FinTool_SkipUpPages(pr, 1, c - 1); };
    auto second = [&]() -> LONG {
        LONG r = 1;
        if (bOptions & SROPT_INSTRUCTION_MID) {
            r = FinTool_SkipUpPages(pr, 2, nTopEven);
            if (r >= 0 && (n & 1)) r = FinTool_Send_1PageBlocks(pr, PGP_EMPTY, 2);
        } else {
            if (n & 1) r = FinTool_Send_1PageBlocks(pr, PGP_EMPTY, 2);
            if (r >= 0) r = FinTool_SkipDownPages(pr, nTopEven, 2);
        }
        return r;
    };
    return lManualDuplex(hPrinter, pr, bOptions, c / 2, first, second);
}

// Each pass prints one side of every booklet sheet, two pages to a side. Six pages give s = 2
// sheets, P = 8 and h = 4. The first pass sends 4 with 5, then 2 with a blank. The second sends a
// blank with 1, then 6 with 3, or those two sides in the opposite order with
// SROPT_INSTRUCTION_MID.
LONG Despool_MagazineSort_MDup(HANDLE hPrinter, REPLAY* pr, BYTE bOptions) {
    DWORD n = pr->cPages;
    if (n <= 1) return Despool_Normal(pr, 0, 0, 1);
    DWORD s = (n + 3) / 4;
    DWORD P = RoundUp(n, 4);
    DWORD h = P / 2;
    // Positions past the last page become 0, which lSendSide leaves blank.
    auto body = [&](DWORD k) -> DWORD { return k >= 1 && k <= n ? k : 0; };
    auto first = [&]() -> LONG {
        LONG r = 1;
        for (DWORD i = h + 1, j = h; i < P && j >= 1 && r >= 0; i += 2, j -= 2) {
            // Page 1 frames the sides of the first pass and page 2 those of the second. Both
            // exist, as a store of one page or none has already returned.
            r = lSendSide(pr, 1, body(j), body(i));
            if (j < 2) break;
        }
        return r;
    };
    auto second = [&]() -> LONG {
        LONG r = 1;
        if (bOptions & SROPT_INSTRUCTION_MID) {
            for (DWORD i = h + 2, j = h - 1; i <= P && j >= 1 && r >= 0; i += 2, j -= 2) {
                r = lSendSide(pr, 2, body(i), body(j));
                // j is odd in this pass and ends at 1; leaving here keeps it from wrapping below
                // zero.
                if (j < 2) break;
            }
        } else {
            for (DWORD j = 1, i = P; j < h && r >= 0; j += 2, i -= 2) r = lSendSide(pr, 2, body(i), body(j));
        }
        return r;
    };
    return lManualDuplex(hPrinter, pr, bOptions, s, first, second);
}

// The instruction page is optional: without a path, an extension or the file, the function reports
// success and sends nothing. A failed read or write of a file that did open is an error.
LONG Despool_Instruction_MDup(HANDLE hPrinter, REPLAY* pr) {
    WCHAR wszPath[260] = {};
    if (HV_GetPrinterInfo(hPrinter, wszPath, sizeof wszPath, kQueryDataFilePath) != 0) return 1;
    wszPath[259] = 0;
    int iDot = -1;
    for (int i = 0; wszPath[i]; ++i)
        if (wszPath[i] == u'.') iDot = i;
    // The dot, three letters and the terminator must fit: a dot at 255 puts the terminator at 259,
    // the last element.
    if (iDot < 0 || iDot + 4 >= 260) return 1;
    lstrcpynW(wszPath + iDot + 1, u"prn", 4);
    HANDLE h = CreateFileW(wszPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    LONG r = 1;
    for (;;) {
        DWORD cbRead = 0;
        if (!ReadFile(h, pr->pbBuf, FIN_REPLAY_BUFFER, &cbRead, nullptr)) {
            r = FIN_ERR_PAGE;
            break;
        }
        // A successful read of zero bytes marks the end of the file.
        if (cbRead == 0) break;
        LONG w = lSinkWrite(pr->pStore, pr->pbBuf, cbRead);
        if (w < 0) {
            r = w;
            break;
        }
    }
    // The file was opened without sharing, so it must be closed before it can be deleted.
    CloseHandle(h);
    // The instruction page is sent once.
    DeleteFileW(wszPath);
    return r;
}

// A backslash followed by n becomes a line break, which a one-line INI value could not hold;
// before any other character the backslash is dropped, so a doubled one gives one. A lone
// backslash at the end is left out. At most 499 characters are written, so pwszOut needs room for
// 500.
void vUnescapePromptText(LPCWSTR pwszIn, LPWSTR pwszOut) {
    int o = 0;
    for (int i = 0; i < 500 && pwszIn[i] && o < 499; ++i) {
        WCHAR c = pwszIn[i];
        if (c == u'\\') {
            if (i >= 499 || pwszIn[i + 1] == 0) break;
            c = pwszIn[++i];
            if (c == u'n') c = u'\n';
        }
        pwszOut[o++] = c;
    }
    pwszOut[o] = 0;
}

LONG FinTool_MessageBox_MDup(PAGESTORE*, HANDLE hPrinter, DWORD) {
    // Without the INI file the prompt shows its default texts: the user
    // must turn the sheets before the second pass either way.
    WCHAR wszIni[260] = {};
    // A nonzero result means failure. The empty path then selects the defaults for the message,
    // the title and the style below.
    if (HV_GetPrinterInfo(hPrinter, wszIni, sizeof wszIni, kQueryIniPath) != 0) wszIni[0] = 0;
    wszIni[259] = 0;

    WCHAR wszDefault[500];
    WCHAR wszRaw[500] = {};
    vDefaultText(IDS_MDUP_MESSAGE, u"Re-insert the sheets into Multi-purpose tray", wszDefault, 500);
    if (wszIni[0])
        HV_GETPRIVATEPROFILESTRING(u"Finisher", u"MDupMsg1", wszDefault, wszRaw, 500, wszIni);
    else
        lstrcpynW(wszRaw, wszDefault, 500);
    wszRaw[499] = 0;
    WCHAR wszText[500];
    vUnescapePromptText(wszRaw, wszText);

    WCHAR wszTitleDefault[50];
    WCHAR wszTitle[50] = {};
    vDefaultText(IDS_MDUP_TITLE, u"Manual Duplex", wszTitleDefault, 50);
    if (wszIni[0])
        HV_GETPRIVATEPROFILESTRING(u"Finisher", u"MDupTtl", wszTitleDefault, wszTitle, 50, wszIni);
    else
        lstrcpynW(wszTitle, wszTitleDefault, 50);
    wszTitle[49] = 0;

    UINT uStyle = static_cast<UINT>(
        wszIni[0] ? HV_GETPRIVATEPROFILEINT(u"Finisher", u"MDupStyle", kDefaultPromptStyle, wszIni)
                  : kDefaultPromptStyle);
    // The prompt always offers a way out: a lone OK button becomes OK and Cancel.
    if ((uStyle & MB_TYPEMASK) == MB_OK) uStyle |= MB_OKCANCEL;
    int iAnswer = MessageBoxW(nullptr, wszText, wszTitle, uStyle);
    if (iAnswer == IDCANCEL || iAnswer == IDABORT || iAnswer == IDNO) return FIN_ERR_CANCELLED;
    return 1;
}

// ---- SR_EMIT ------------------------------------------------------------------------------

LONG fni_Finishing(PAGESTORE* ps, WORD wCount) {
    if (ps->bMode == DESPOOL_PASSTHROUGH) return 1;
    REPLAY rp{ps, nullptr, nullptr, 0};
    rp.pbBuf = static_cast<BYTE*>(pvSplAlloc(FIN_REPLAY_BUFFER));
    // Page n is the n-th entry from the first.
    DWORD cEntries = 0;
    // The walk stops at the end of the list or at cPages, whichever comes first. The loop that
    // fills the table relies on this count and so does not step past the last entry.
    for (PAGEENTRY* pe = ps->pFirst; pe && cEntries < ps->cPages; pe = pe->pNext) ++cEntries;
    rp.ppPage = static_cast<PAGEENTRY**>(pvSplAlloc((cEntries ? cEntries : 1) * sizeof(PAGEENTRY*)));
    if (!rp.pbBuf || !rp.ppPage) {
        vSplFree(rp.pbBuf);
        vSplFree(rp.ppPage);
        return FIN_ERR_MEMORY;
    }
    PAGEENTRY* pe = ps->pFirst;
    for (DWORD i = 0; i < cEntries; ++i, pe = pe->pNext) rp.ppPage[i] = pe;
    rp.cPages = cEntries;
    // Pages counted but missing in the store fail where they are asked for.
    DWORD cCounted = ps->cPages;

    HANDLE hPrinter = ps->pGsrd ? ps->pGsrd->hPrinter : ps->hSink;
    LONG r = FinTool_Send_JobBlock(ps, rp.pbBuf, JOBBLOCK_HEAD);
    // A list shorter than its count is caught here, after the job head but before any document or
    // page section.
    if (r >= 0 && cCounted != cEntries) r = FIN_ERR_PAGE;
    if (r >= 0 && (ps->bOptions & SROPT_MANUALDUPLEX)) {
        switch (ps->bMode) {
        case DESPOOL_NORMAL: r = Despool_Normal_MDup(hPrinter, &rp, ps->bOptions); break;
        case DESPOOL_REVERSE: r = Despool_Reverse_MDup(hPrinter, &rp, ps->bOptions); break;
        case DESPOOL_BOOKLET: r = Despool_MagazineSort_MDup(hPrinter, &rp, ps->bOptions); break;
        default: break;
        }
    } else if (r >= 0) {
        // Each copy repeats the document head and tail, while the job blocks surround all copies
        // once. The manual-duplex branch does not use wCount.
        for (WORD i = 0; i < wCount && r >= 0; ++i) {
            switch (ps->bMode) {
            case DESPOOL_NORMAL: r = Despool_Normal(&rp, 0, 0, 1); break;
            case DESPOOL_REVERSE: r = Despool_Reverse(&rp, 0, 0, 2); break;
            case DESPOOL_BOOKLET: r = Despool_MagazineSort(&rp); break;
            case DESPOOL_ODD: r = Despool_OddEven(&rp, FALSE); break;
            case DESPOOL_EVEN: r = Despool_OddEven(&rp, TRUE); break;
            default: break;
            }
        }
    }
    if (r >= 0) r = FinTool_Send_JobBlock(ps, rp.pbBuf, JOBBLOCK_TAIL);
    vSplFree(rp.pbBuf);
    vSplFree(rp.ppPage);
    // A replay that stopped half-way leaves an incomplete job: it fails.
    if (r < 0) vSplFailJob(ps->pGsrd, r);
    return r < 0 ? r : 1;
}
