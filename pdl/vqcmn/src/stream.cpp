// The output stream of the front end: a 4,092-byte buffer inside the
// FRONTPDEV that collects the PJL job header, the closing sequence and the
// renderer's bytes and hands them to the output router when full or flushed;
// the front's formatter and the writers built on it.
#include <cstdarg>
#include <cstring>

#include "rx/winbase.h"
#include "settings/driver_info.h"
#include "vqcmn/frontend.h"
#include "vqcmn/pjlheader.h"

namespace {

constexpr INT kPieceSize = 256;   // one formatted piece, terminator included

// Appends one character when room is left; counts it anyway.
struct OUTBUF {
    char* p;
    INT cch;   // room including the terminator
    INT n;     // characters produced
    void put(char c) {
        if (n < cch - 1) p[n] = c;
        ++n;
    }
    void puts(const char* s) {
        for (; s && *s; ++s) put(*s);
    }
};

void vPutUnsigned(OUTBUF& o, ULONG v) {
    char a[12];
    int i = 0;
    do {
        a[i++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (i) o.put(a[--i]);
}

void vPutSigned(OUTBUF& o, LONG v) {
    if (v < 0) {
        o.put('-');
        vPutUnsigned(o, 0u - static_cast<ULONG>(v));
    } else {
        vPutUnsigned(o, static_cast<ULONG>(v));
    }
}

void vPutHex(OUTBUF& o, ULONG v) {
    static const char kDigits[] = "0123456789ABCDEF";
    char a[8];
    int i = 0;
    do {
        a[i++] = kDigits[v & 0xF];
        v >>= 4;
    } while (v);
    if (i < 2) a[i++] = '0';
    while (i) o.put(a[--i]);
}

// Signed 24.8 fixed point: integer part and, for a non-zero fraction, the
// fraction in thousandths (rounded half up) without trailing zeros.
void vPutFixed(OUTBUF& o, LONG v) {
    ULONG m = static_cast<ULONG>(v);
    if (v < 0) {
        o.put('-');
        m = 0u - m;
    }
    vPutUnsigned(o, m >> 8);
    ULONG frac = m & 0xFF;
    if (!frac) return;
    ULONG t = (frac * 1000 + 128) / 256;
    char d[3] = {static_cast<char>('0' + t / 100), static_cast<char>('0' + t / 10 % 10),
                 static_cast<char>('0' + t % 10)};
    int last = 2;
    while (last > 0 && d[last] == '0') --last;
    o.put('.');
    for (int i = 0; i <= last; ++i) o.put(d[i]);
}

}  // namespace

// ---- formatting -------------------------------------------------------------------------

INT cchFormatV(char* pOut, INT cchOut, const char* pszFormat, va_list ap) {
    OUTBUF o{pOut, pOut ? cchOut : 0, 0};
    if (!pszFormat) pszFormat = "";
    for (const char* f = pszFormat; *f; ++f) {
        if (*f != '%') {
            o.put(*f);
            continue;
        }
        ++f;
        switch (*f) {
        case '\0':
            --f;   // a "%" at the end outputs nothing
            break;
        case 's': o.puts(va_arg(ap, const char*)); break;
        case 'c': o.put(static_cast<char>(va_arg(ap, int) & 0xFF)); break;
        case 'd':
        case 'l': vPutSigned(o, static_cast<LONG>(va_arg(ap, int))); break;
        case 'u': vPutUnsigned(o, static_cast<ULONG>(va_arg(ap, unsigned))); break;
        case 'x':
        case 'X': vPutHex(o, static_cast<ULONG>(va_arg(ap, unsigned))); break;
        case 'b': o.puts(va_arg(ap, int) ? "true" : "false"); break;
        case 'f': vPutFixed(o, static_cast<LONG>(va_arg(ap, int))); break;
        default: o.put(*f); break;
        }
    }
    if (o.cch > 0) o.p[o.n < o.cch ? o.n : o.cch - 1] = '\0';
    return o.n;
}

INT cchFormat(char* pOut, INT cchOut, const char* pszFormat, ...) {
    va_list ap;
    va_start(ap, pszFormat);
    INT n = cchFormatV(pOut, cchOut, pszFormat, ap);
    va_end(ap);
    return n;
}

// ---- the stream --------------------------------------------------------------------------

void vStreamFlush(FRONTPDEV* pfp) {
    if (!pfp) return;
    DWORD n = pfp->hd.cbStream;
    if (n > STREAM_CAPACITY) n = STREAM_CAPACITY;
    pfp->hd.cbStream = 0;
    if (n) RouteOutput(pfp, pfp->hd.abStream, n);
}

void StreamWrite(FRONTPDEV* pfp, const void* pv, LONG cb) {
    if (!pfp || !pv || cb <= 0) return;
    const auto* pb = static_cast<const BYTE*>(pv);
    const DWORD C = STREAM_CAPACITY;
    pfp->hd.cbStreamCapacity = STREAM_CAPACITY;
    if (pfp->hd.cbStream > C) vStreamFlush(pfp);
    DWORD left = static_cast<DWORD>(cb);
    if (left > C) {
        if (pfp->hd.cbStream) vStreamFlush(pfp);
        while (left > C) {
            std::memcpy(pfp->hd.abStream, pb, C);
            pfp->hd.cbStream = C;
            vStreamFlush(pfp);
            pb += C;
            left -= C;
        }
        std::memcpy(pfp->hd.abStream, pb, left);
        pfp->hd.cbStream = left;
        return;
    }
    if (pfp->hd.cbStream + left > C) vStreamFlush(pfp);
    std::memcpy(pfp->hd.abStream + pfp->hd.cbStream, pb, left);
    pfp->hd.cbStream += left;
}

BOOL bStreamWriteBytes(FRONTPDEV* pfp, const void* pv, LONG cb) {
    StreamWrite(pfp, pv, cb);
    return TRUE;
}

INT vStreamPrintf(FRONTPDEV* pfp, const char* pszFormat, ...) {
    char ach[kPieceSize];
    va_list ap;
    va_start(ap, pszFormat);
    INT n = cchFormatV(ach, kPieceSize, pszFormat, ap);
    va_end(ap);
    if (n >= kPieceSize) {
        char msg[64];
        cchFormat(msg, sizeof(msg), "Assertion failed: %s (%d)\n", "streamnt", 213);
        OutputDebugStringA(msg);
        n = kPieceSize - 1;   // the piece is cut to what the buffer holds
    }
    if (n > 0) StreamWrite(pfp, ach, n);
    return n;
}

void vWriteUtf8Text(FRONTPDEV* pfp, LPCWSTR pText, INT iFlag) {
    if (!pfp || !pText || !iFlag) return;
    INT cb = cbWideToUtf8(pText, iFlag, nullptr, 0);
    if (cb <= 0) return;
    auto* p = static_cast<char*>(pvFrontAlloc(static_cast<SIZE_T>(cb)));
    if (!p) return;
    cbWideToUtf8(pText, iFlag, p, cb);
    StreamWrite(pfp, p, static_cast<LONG>(strnlen(p, static_cast<size_t>(cb))));
    vFrontFree(p);
}

BOOL bWriteDriverJobId(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    WCHAR szId[33] = {};
    std::memcpy(szId, pfp->job.szJobId, sizeof(pfp->job.szJobId));
    if (szId[0]) {
        // The id comes from the application: filtered like every other
        // outside text so that it cannot end the quoted value.
        char ach[32];
        cbPjlSafeAnsi(szId, ach, static_cast<int>(sizeof(ach)) - 1);
        vStreamPrintf(pfp, "@PJL SET DRIVERJOBID = \"%s\"\n", ach);
    }
    return TRUE;
}

BOOL bWriteUel(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    vStreamPrintf(pfp, "\x1b%%-12345X");
    return TRUE;
}

INT cbDriverInfoComment(const DRIVERINFO* pRows, BOOL bQuoted, BYTE* pOut) {
    if (!pOut) return 0;
    BYTE* text = pOut + 4;
    INT n = 0;
    auto put = [&](const WCHAR* s, size_t cchMax) {
        for (size_t i = 0; i < cchMax && s[i] && n < DRIVERINFO_TEXT_MAX; ++i) {
            BYTE b = static_cast<BYTE>(s[i] & 0xFF);
            if (bQuoted && b == '"') b = '\'';
            text[n++] = b;
        }
    };
    for (const DRIVERINFO* pRow = pRows; pRow && pRow->szKey[0] && n < DRIVERINFO_TEXT_MAX; ++pRow) {
        put(pRow->szKey, 16);
        put(u"=", 1);
        put(pRow->szOwn, 32);
        put(u";", 1);
    }
    // A length whose low byte is '"' gets one ';' more: the reader takes a
    // text after the last pair for no pair.
    if (bQuoted && (n & 0xFF) == '"') text[n++] = ';';
    pOut[0] = 0xC8;   // ubyte array
    pOut[1] = 0xC1;   // uint16 length
    pOut[2] = static_cast<BYTE>(n & 0xFF);
    pOut[3] = static_cast<BYTE>((n >> 8) & 0xFF);
    pOut[4 + n] = 0xF8;   // attribute CommentData
    pOut[5 + n] = 0x81;
    pOut[6 + n] = 0x47;   // operator Comment
    return n + 7;
}

namespace {

// The job's driver information as a PCL XL Comment operator (see
// cbDriverInfoComment); 0 when the job's settings are not at hand.
INT cbJobDriverInfoComment(FRONTPDEV* pfp, BOOL bQuoted, BYTE* pOut) {
    vFillDriverInfoFromJob(pFrontJobContext(pfp));
    return cbDriverInfoComment(pGetDriverInfoTable(), bQuoted, pOut);
}

}  // namespace

void vCbWriteXLInfo(FRONTPDEV* pfp) {
    if (!pfp) return;
    BYTE ab[DRIVERINFO_COMMENT_MAX];
    StreamWrite(pfp, ab, cbJobDriverInfoComment(pfp, FALSE, ab));
}

void vWriteFormInfoPcl5(FRONTPDEV* pfp) {
    if (!pfp) return;
    BYTE ab[DRIVERINFO_COMMENT_MAX];
    const INT cb = cbJobDriverInfoComment(pfp, TRUE, ab);
    static const char kOpen[] = "\x1b%0BCO\"";
    static const char kClose[] = "\";\x1b%0A";
    StreamWrite(pfp, kOpen, sizeof(kOpen) - 1);
    StreamWrite(pfp, ab, cb);
    StreamWrite(pfp, kClose, sizeof(kClose) - 1);
}
