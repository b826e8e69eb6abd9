// The form on pages laid out at a scale (several pages a sheet, the zoom).
//
// A form is a PCL macro that draws a page as the application drew it, at
// full size, in the page's own coordinates; a page of its own runs it
// (ESC&f2X) under the page's drawing. PCL scales no macro, so a page laid
// out at a scale could only run it at full size across the sheet. Here the
// renderer reads the form's page back from the form file instead: the
// raster graphics this renderer writes into a form (forms are made in
// raster output), and solid rectangles, become a one-bit page of the
// logical page's size, which goes into each logical page's cell at the
// page's scale exactly as the page's own raster does (SendScaledRows),
// under the page's drawing.
//
// The form file is read once per job, and only a form as the form writer
// writes it (settings/formcheck.h) is read; a file that cannot be read, or
// another, places nothing.
#include <algorithm>
#include <cstring>

#include "pcl5e/pcl5api.h"
#include "rx/winbase.h"
#include "settings/formcheck.h"
#include "vqcmn/globalblock.h"

namespace {

constexpr DWORD kMaxFormFile = 64u << 20;   // larger files are no form of this renderer
constexpr LONG kMaxRowBytes = 65536;        // widest raster row read (bytes)

// The PDEV's form page (iFormPage): not read yet, read, or none to place.
enum : LONG { kFormUnread = 0, kFormReady = 1, kFormNone = -1 };

using Block = vqcmn::GlobalBlock;  // memory given back however the reading ends

// The reading of the form's raster into a one-bit page (1 white, 0 ink, as
// the renderer's surfaces hold it).
class FormReader {
public:
    FormReader(BYTE* pbBits, LONG cx, LONG cy, LONG lDelta, LONG lDpi, BYTE* pbSeed, BYTE* pbRow)
        : bits_(pbBits), cx_(cx), cy_(cy), delta_(lDelta), dpi_(lDpi), res_(lDpi), seed_(pbSeed), row_(pbRow),
          budget_(16 * cy) {}

    void Read(const BYTE* pb, DWORD cb) {
        p_ = pb;
        end_ = pb + cb;
        while (p_ < end_) {
            const BYTE c = *p_++;
            if (c == 0x1B) {
                Escape();
            } else if (gl2_ && c == '"') {
                // An HP-GL/2 text (the driver's information comment) up to its
                // closing quote.
                while (p_ < end_ && *p_ != '"') ++p_;
                if (p_ < end_) ++p_;
            }
        }
    }

private:
    // ---- the escape sequences ----
    // ESC, then a two-character sequence (ESC E ...) or a parameterised one:
    // a parameter character, a group character, then values each ended by
    // a parameter letter (lower case: another value follows).
    void Escape() {
        if (p_ >= end_) return;
        const BYTE prefix = *p_;
        if (prefix >= 0x30 && prefix <= 0x7E) {
            ++p_;
            if (prefix == 'E') Reset();
            return;
        }
        if (prefix < 0x21 || prefix > 0x2F) return;
        ++p_;
        BYTE group = 0;
        if (p_ < end_ && *p_ >= 0x60 && *p_ <= 0x7E) group = *p_++;
        for (;;) {
            bool neg = false, sign = false, frac = false;
            long long v = 0;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
                sign = true;
                neg = *p_++ == '-';
            }
            while (p_ < end_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '.')) {
                if (*p_ == '.') frac = true;
                else if (!frac && v < 100000000) v = v * 10 + (*p_ - '0');
                ++p_;
            }
            if (p_ >= end_) return;
            const BYTE t = *p_;
            if (t < 0x40 || t > 0x7E) return;   // not a sequence: the byte is data
            ++p_;
            const bool more = t >= 0x60;
            const BYTE upper = static_cast<BYTE>(more ? t - 0x20 : t);
            const LONG value = static_cast<LONG>(neg ? -v : v);
            if (!Command(prefix, group, upper, value, sign)) return;
            if (!more) return;
        }
    }

    // One parameter of a sequence; FALSE ends the sequence (its data read).
    bool Command(BYTE prefix, BYTE group, BYTE t, LONG v, bool relative) {
        if (prefix == '%' && group == 0) {
            if (t == 'A') gl2_ = false;
            else if (t == 'B') gl2_ = true;
            else if (t == 'X') Reset();   // the universal exit
            return true;
        }
        if (t == 'W' || (prefix == '&' && group == 'p' && t == 'X')) {
            // Data of the value's length: raster rows, or bytes passed over.
            const DWORD n = v > 0 ? static_cast<DWORD>(v) : 0u;
            const DWORD left = static_cast<DWORD>(end_ - p_);
            const DWORD cb = n < left ? n : left;
            if (prefix == '*' && group == 'b' && t == 'W' && !gl2_) RasterData(p_, cb);
            p_ += cb;
            return false;
        }
        if (gl2_) return true;
        if (prefix == '*' && group == 'p') {
            if (t == 'X') cx0_ = relative ? cx0_ + v : v;
            else if (t == 'Y') cy0_ = relative ? cy0_ + v : v;
        } else if (prefix == '*' && group == 't' && t == 'R') {
            if (v >= 75 && v <= 2400) res_ = v;
        } else if (prefix == '*' && group == 'r') {
            if (t == 'S') width_ = std::clamp<LONG>(v, 0, kMaxRowBytes * 8);
            else if (t == 'T') height_ = std::max<LONG>(v, 0);
            else if (t == 'A') StartRaster(v == 1);
            else if (t == 'B' || t == 'C') EndRaster();
        } else if (prefix == '*' && group == 'c') {
            // A rectangle of solid black at the cursor (the area fill); its
            // size in units (dots) or decipoints.
            if (t == 'A') rectW_ = std::max<LONG>(v, 0);
            else if (t == 'B') rectH_ = std::max<LONG>(v, 0);
            else if (t == 'H') rectW_ = std::max<LONG>(static_cast<LONG>(static_cast<long long>(v) * dpi_ / 720), 0);
            else if (t == 'V') rectH_ = std::max<LONG>(static_cast<LONG>(static_cast<long long>(v) * dpi_ / 720), 0);
            else if (t == 'P' && v == 0 && budget_ > 0) {
                const LONG w = std::min(rectW_, cx_), h = std::min(rectH_, cy_);
                Ink(cx0_, cy0_, cx0_ + w, cy0_ + h);
                budget_ -= h;
            }
        } else if (prefix == '*' && group == 'b') {
            if (t == 'M') method_ = v;
            else if (t == 'Y' && v > 0) {
                if (!raster_) StartRaster(false);
                Skip(v);
                ClearSeed();
            }
        }
        return true;
    }

    void Reset() {
        gl2_ = false;
        EndRaster();
        cx0_ = cy0_ = 0;
        method_ = 0;
        rectW_ = rectH_ = 0;
        width_ = height_ = 0;
        res_ = dpi_;
    }

    // ---- raster graphics ----
    void StartRaster(bool atCursor) {
        if (raster_) return;
        raster_ = true;
        rasterX_ = atCursor ? cx0_ : 0;
        rasterY_ = cy0_;
        rows_ = 0;
        seedBytes_ = width_ > 0 ? (width_ + 7) / 8 : 0;
        ClearSeed();
    }

    void EndRaster() {
        if (!raster_) return;
        raster_ = false;
        cy0_ = rasterY_ + Scaled(rows_);
        cx0_ = rasterX_;
    }

    void ClearSeed() { std::memset(seed_, 0, static_cast<size_t>(std::max(seedBytes_, lastLength_))); }

    // Raster dots to device dots (the form's raster resolution against the
    // page's).
    LONG Scaled(LONG n) const { return static_cast<LONG>(static_cast<long long>(n) * dpi_ / res_); }

    // The rows of one transfer (ESC*b#W): one row, or, in adaptive
    // compression, a block of rows each with its own coding.
    void RasterData(const BYTE* pb, DWORD cb) {
        if (!raster_) StartRaster(false);
        if (method_ != 5) {
            Row(Decode(method_, pb, cb));
            return;
        }
        for (DWORD i = 0; i + 3 <= cb;) {
            const BYTE code = pb[i];
            const DWORD count = static_cast<DWORD>(pb[i + 1]) << 8 | pb[i + 2];
            i += 3;
            if (code == 4) {   // empty rows
                ClearSeed();
                Skip(static_cast<LONG>(count));
                continue;
            }
            if (code == 5) {   // the last row again
                for (DWORD k = 0; k < count; ++k)
                    if (!Row(lastLength_)) {
                        Skip(static_cast<LONG>(count - k - 1));
                        break;
                    }
                continue;
            }
            const DWORD n = std::min(count, cb - i);
            Row(Decode(code, pb + i, n));
            i += n;
        }
    }

    static constexpr LONG kRowLimit = 1 << 20;

    // Rows passed over.
    void Skip(LONG n) { rows_ = static_cast<LONG>(std::min<long long>(static_cast<long long>(rows_) + n, kRowLimit)); }

    // A row decoded into row_ (with the seed row for delta rows); its
    // length in bytes, which becomes the seed.
    LONG Decode(LONG method, const BYTE* d, DWORD n) {
        LONG out = 0;
        const LONG cap = seedBytes_ > 0 ? seedBytes_ : kMaxRowBytes;
        switch (method) {
        case 0:
            out = static_cast<LONG>(std::min<DWORD>(n, static_cast<DWORD>(cap)));
            std::memcpy(row_, d, static_cast<size_t>(out));
            break;
        case 1:
            for (DWORD i = 0; i + 1 < n && out < cap; i += 2)
                for (LONG k = 0; k <= d[i] && out < cap; ++k) row_[out++] = d[i + 1];
            break;
        case 2:
            for (DWORD i = 0; i < n && out < cap;) {
                const auto c = static_cast<signed char>(d[i++]);
                if (c >= 0) {
                    for (LONG k = 0; k <= c && i < n && out < cap; ++k) row_[out++] = d[i++];
                } else if (c != -128 && i < n) {
                    const BYTE b = d[i++];
                    for (LONG k = 0; k < 1 - c && out < cap; ++k) row_[out++] = b;
                }
            }
            break;
        case 3: {
            out = seedBytes_ > 0 ? seedBytes_ : lastLength_;
            std::memcpy(row_, seed_, static_cast<size_t>(out));
            long long at = 0;
            for (DWORD i = 0; i < n;) {
                const BYTE c = d[i++];
                const LONG count = (c >> 5) + 1;
                long long off = c & 31;
                if (off == 31)
                    while (i < n) {
                        const BYTE b = d[i++];
                        off += b;
                        if (b != 255) break;
                    }
                at += off;
                for (LONG k = 0; k < count && i < n; ++k, ++at) {
                    const BYTE b = d[i++];
                    if (at >= cap) continue;
                    row_[at] = b;
                    if (at >= out) out = static_cast<LONG>(at + 1);
                }
            }
            break;
        }
        default: break;   // a coding this renderer does not write: an empty row
        }
        if (seedBytes_ > 0) {
            if (out < seedBytes_) std::memset(row_ + out, 0, static_cast<size_t>(seedBytes_ - out));
            out = seedBytes_;
        }
        std::memcpy(seed_, row_, static_cast<size_t>(out));
        if (out < lastLength_) std::memset(seed_ + out, 0, static_cast<size_t>(lastLength_ - out));
        lastLength_ = out;
        return out;
    }

    // The decoded row (row_, or the seed for a repeated row) onto the page:
    // each raster dot with ink covers the device dots under it. FALSE when
    // no later row of the transfer can reach the page (below it, past the
    // raster's height, or the reading's budget spent).
    bool Row(LONG bytes) {
        if (rows_ >= kRowLimit) return false;
        const LONG row = rows_++;
        if (height_ > 0 && row >= height_) return false;
        const BYTE* r = seed_;   // the decoded row is the seed now
        const LONG y0 = rasterY_ + Scaled(row), y1 = std::max(y0 + 1, rasterY_ + Scaled(row + 1));
        if (y0 >= cy_ || budget_ <= 0) return false;
        if (y1 <= 0) return true;
        budget_ -= y1 - y0;
        // The raster dots that reach the page.
        LONG dots = bytes * 8;
        if (width_ > 0) dots = std::min(dots, width_);
        const long long reach = (static_cast<long long>(cx_) - rasterX_) * res_ / dpi_ + 1;
        if (reach <= 0) return true;
        if (reach < dots) dots = static_cast<LONG>(reach);
        for (LONG b = 0; 8 * b < dots; ++b) {
            if (r[b] == 0) continue;
            for (LONG k = 0; k < 8; ++k) {
                const LONG i = 8 * b + k;
                if (i >= dots || !(r[b] & (0x80 >> k))) continue;
                const LONG x0 = rasterX_ + Scaled(i), x1 = std::max(x0 + 1, rasterX_ + Scaled(i + 1));
                Ink(x0, y0, x1, y1);
            }
        }
        return true;
    }

    void Ink(LONG x0, LONG y0, LONG x1, LONG y1) {
        x0 = std::max<LONG>(x0, 0), y0 = std::max<LONG>(y0, 0);
        x1 = std::min(x1, cx_), y1 = std::min(y1, cy_);
        for (LONG y = y0; y < y1; ++y) {
            BYTE* line = bits_ + static_cast<ptrdiff_t>(y) * delta_;
            for (LONG x = x0; x < x1; ++x) line[x >> 3] = static_cast<BYTE>(line[x >> 3] & ~(0x80 >> (x & 7)));
        }
    }

    BYTE* bits_;
    LONG cx_, cy_, delta_, dpi_;
    LONG res_;
    BYTE* seed_;
    BYTE* row_;
    const BYTE* p_ = nullptr;
    const BYTE* end_ = nullptr;
    bool gl2_ = false;
    LONG cx0_ = 0, cy0_ = 0;          // the cursor, device dots
    LONG method_ = 0;
    LONG rectW_ = 0, rectH_ = 0;      // the area fill's size, dots
    LONG width_ = 0, height_ = 0;     // raster dots; 0: not given
    bool raster_ = false;
    LONG rasterX_ = 0, rasterY_ = 0;  // where the raster's first row starts
    LONG rows_ = 0;                   // raster rows of the transfer so far
    LONG seedBytes_ = 0;              // row length the width gives (0: each row its own)
    LONG lastLength_ = 0;             // bytes of the last row (the seed)
    LONG budget_;                     // device rows still drawn: a damaged file ends in time
};

// The PDEV's form page: read from the form file on first use.
bool FormPage(PCL5PDEV* pdev) {
    if (pdev->iFormPage == kFormReady) return true;
    if (pdev->iFormPage == kFormNone) return false;
    pdev->iFormPage = kFormNone;
    const LONG cx = pdev->cxDevice, cy = pdev->cyDevice, dpi = pdev->rdm.dmPublic.dmPrintQuality;
    if (cx <= 0 || cy <= 0 || cx > 0x7FFF || cy > 0x7FFF || dpi <= 0 || !pdev->wszOverlayPath[0]) return false;
    HANDLE hf = CreateFileW(pdev->wszOverlayPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hf == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(hf, nullptr);
    Block file(size != INVALID_FILE_SIZE && size <= kMaxFormFile ? size : 0);
    DWORD got = 0;
    bool whole = size != INVALID_FILE_SIZE && size > 0 && size <= kMaxFormFile && file.pb;
    while (whole && got < size) {
        DWORD cb = 0;
        if (!ReadFile(hf, file.pb + got, size - got, &cb, nullptr) || cb == 0) whole = false;
        got += cb;
    }
    CloseHandle(hf);
    // Only a form as the form writer writes it, as the job's own download
    // of it checks (SendOverlayFile): the file may have changed since.
    if (!whole || rxform::CheckPcl5Form(file.pb, size) != rxform::FormFault::None) return false;

    const LONG delta = ((cx + 31) / 32) * 4;
    auto* bits = static_cast<BYTE*>(HEAPALLOC(pdev->pHeap, static_cast<DWORD>(delta) * static_cast<DWORD>(cy)));
    if (!bits) return false;
    std::memset(bits, 0xFF, static_cast<size_t>(delta) * static_cast<size_t>(cy));
    if (!bReadFormRaster(file.pb, size, dpi, bits, cx, cy, delta)) {
        HEAPFREE(pdev->pHeap, bits);
        return false;
    }
    pdev->pbFormPage = bits;
    pdev->lFormDelta = delta;
    pdev->iFormPage = kFormReady;
    return true;
}

}  // namespace

BOOL bFormFollowsLayout(const PCL5PDEV* pdev) {
    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    if (r.sPagesPerSheet != 1) return TRUE;
    return (r.dwNoZoom == 0 && r.sZoom > 0 && r.sZoom != 100) || r.dwNoZoom == 1;
}

BOOL PlaceFormOnPage(PCL5PDEV* pdev) {
    if (!pdev || pdev->rdm.bOverlayMode != OVERLAY_USE || !bFormFollowsLayout(pdev)) return TRUE;
    if (!FormPage(pdev)) return TRUE;   // no form to place: the page prints without it
    SURFOBJ so{};
    so.sizlBitmap = SIZEL{pdev->cxDevice, pdev->cyDevice};
    so.lDelta = pdev->lFormDelta;
    so.cjBits = static_cast<ULONG>(so.lDelta) * static_cast<ULONG>(so.sizlBitmap.cy);
    so.pvBits = so.pvScan0 = pdev->pbFormPage;
    so.iBitmapFormat = BMF_1BPP;
    return SendScaledRows(pdev, &so, 0, so.sizlBitmap.cy);
}

void vFreeFormPage(PCL5PDEV* pdev) {
    if (!pdev) return;
    if (pdev->pbFormPage) HEAPFREE(pdev->pHeap, pdev->pbFormPage);
    pdev->pbFormPage = nullptr;
    pdev->lFormDelta = 0;
    pdev->iFormPage = kFormUnread;
}

BOOL bReadFormRaster(const BYTE* pb, DWORD cb, LONG lDpi, BYTE* pbBits, LONG cx, LONG cy, LONG lDelta) {
    if (!pb || !pbBits || cx <= 0 || cy <= 0 || lDelta < (cx + 7) / 8 || lDpi <= 0) return FALSE;
    Block work(2 * static_cast<SIZE_T>(kMaxRowBytes));
    if (!work.pb) return FALSE;
    FormReader reader(pbBits, cx, cy, lDelta, lDpi, work.pb, work.pb + kMaxRowBytes);
    reader.Read(pb, cb);
    return TRUE;
}
