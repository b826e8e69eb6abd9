// The fax cover page's layout: date, title, recipients, sender, page count,
// subject and comment in a column, gray bars around the title and at the
// foot, black rules between the blocks, and the image on top.
#include "cover_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cover_image.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "settings/strcache.h"

namespace rxpi {

namespace {

// Draws a fax cover page on a GDI device context, and fills the state that the drawing works from.
// bFillCoverState reads the job's bytes, the recipients and the date into a COVERSTATE; it takes
// image and style from st->pData, so that pointer must be set first. vDrawFaxCover then scales the
// resolution by the zoom, sets the frame and inner rectangles, and runs the block functions from
// top to bottom. Each block is given a y position and answers the height it used, 0 when it is
// left out, and the next block starts there. The scaling overwrites lResolution, so the state is
// to be filled again before another drawing.
constexpr LONG k2mm = 787, k04mm = 157, k5mm = 1969, k10mm = 3937, k15mm = 5906, k20mm = 7874;
// Counts the finished text, format included: a 640-character field put into "%s " makes 641 and
// comes out empty, not cut.
constexpr int kMaxFieldChars = 640;

struct StyleFont {
    LONG weight;
    BYTE charset, pitch;
    const char16_t* face;
};
// Font 0 serves the title, date, page count and labels, 1 the recipients, 2 the subject and
// comment, 3 the sender. The string ids are, in order: title, recipient label, page format,
// subject label, sender label, telephone, fax and e-mail formats.
struct COVERSTYLE {
    StyleFont fonts[4];
    UINT ids[8];
};
constexpr char16_t kGothic[] = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
constexpr char16_t kMincho[] = u"\uFF2D\uFF33 \uFF30\u660E\u671D";
// Indexed by lStyle. The first two rows differ only in the title string; the last has its own
// strings and a Latin face for font 0, and the drawing code also tests for it as lStyle == 3.
constexpr COVERSTYLE kStyles[4] = {
    {{{700, 128, 0x32, kGothic}, {400, 128, 0x32, kGothic}, {400, 128, 0x32, kGothic}, {400, 128, 0x32, kGothic}},
     {31660, 31661, 31662, 31663, 31664, 31665, 31666, 31667}},
    {{{700, 128, 0x32, kGothic}, {400, 128, 0x32, kGothic}, {400, 128, 0x32, kGothic}, {400, 128, 0x32, kGothic}},
     {31668, 31661, 31662, 31663, 31664, 31665, 31666, 31667}},
    {{{700, 128, 0x12, kMincho}, {400, 128, 0x12, kMincho}, {400, 128, 0x12, kMincho}, {400, 128, 0x12, kMincho}},
     {31670, 31661, 31662, 31663, 31664, 31665, 31666, 31667}},
    {{{700, 0, 0x10, u"Arial"}, {400, 128, 0x32, kGothic}, {400, 128, 0x32, kGothic}, {400, 128, 0x32, kGothic}},
     {31675, 31676, 31677, 31678, 31679, 31680, 31681, 31682}},
};
enum { PT_DATE, PT_TITLE, PT_RECIPIENTS, PT_SENDER, PT_PAGES, PT_SUBJECT, PT_COMMENT };
// Point sizes indexed by the PT_ values above, so both lists must keep the same order.
constexpr LONG kPoints[7] = {12, 48, 18, 18, 16, 18, 16};

// An lStyle outside 0 to 3 falls back to the first style, so the table is not read past its ends.
const COVERSTYLE& Style(const COVERSTATE* st) { return kStyles[st->lStyle >= 0 && st->lStyle < 4 ? st->lStyle : 0]; }

LOGFONTW Font(const COVERSTATE* st, int n, int pointsIndex) {
    const StyleFont& f = Style(st).fonts[n];
    LOGFONTW lf{};
    // Points to pixels, points x dpi / 72 rounded: 12 points at 200 dpi give (240000 + 3600) /
    // 7200 = 33. The value is positive, which GDI takes as the cell height and not the character
    // height.
    lf.lfHeight = static_cast<LONG>((static_cast<int64_t>(st->lResolution) * kPoints[pointsIndex] * 100 + 3600) / 7200);
    lf.lfWeight = f.weight;
    lf.lfCharSet = f.charset;
    lf.lfPitchAndFamily = f.pitch;
    lstrcpynW(lf.lfFaceName, f.face, 32);
    return lf;
}

LPCWSTR Text(UINT id) { return GetResourceString(id); }

LONG Tk(const COVERSTATE* st, LONG tenK) { return CoverPxTenK(tenK, st->lResolution); }

// A height that rounds to 0 at a low resolution is drawn as 1 pixel, so a rule does not vanish.
void vFillBar(HDC hdc, LONG left, LONG right, LONG top, LONG height, COLORREF color) {
    RECT r{left, top, right, top + (height ? height : 1)};
    HBRUSH b = CreateSolidBrush(color);
    FillRect(hdc, &r, b);
    DeleteObject(b);
}

// The rule starts 2 mm below the text and is 0.4 mm thick. At 200 dpi that is 16 pixels down and 3
// thick, inside the 39 pixels (5 mm) that the blocks add after their text.
void Rule(const COVERSTATE* st, LONG left, LONG right, LONG textBottom) {
    vFillBar(st->hdc, left, right, textBottom + Tk(st, k2mm), Tk(st, k04mm), 0);
}

// Draws a text and answers its size (0 for an empty text).
SIZE vDrawCoverText(const COVERSTATE* st, const LOGFONTW& lf, LONG x, LONG y, const std::u16string& text,
                    UINT align) {
    SIZE sz{0, 0};
    if (text.empty()) return sz;
    HDC hdc = st->hdc;
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return sz;
    HGDIOBJ old = SelectObject(hdc, font);
    COLORREF bk = SetBkColor(hdc, RGB(255, 255, 255));
    COLORREF fg = SetTextColor(hdc, RGB(0, 0, 0));
    UINT oldAlign = SetTextAlign(hdc, align);
    // Clipping to rcInner cuts off what runs past the margins; the text is not wrapped here.
    ExtTextOutW(hdc, x, y, ETO_CLIPPED, &st->rcInner, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // Measured while the font is still selected. The size is that of the whole text, including any
    // part that was clipped away.
    GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &sz);
    SetTextAlign(hdc, oldAlign);
    SetTextColor(hdc, fg);
    SetBkColor(hdc, bk);
    // The old font goes back in before the delete, since a GDI object must not be deleted while it
    // is selected in a device context.
    SelectObject(hdc, old);
    DeleteObject(font);
    return sz;
}

// Measures without drawing, so that the recipient list can decide on a line break before it places
// a part.
SIZE vMeasureText(const COVERSTATE* st, const LOGFONTW& lf, const std::u16string& text) {
    SIZE sz{0, 0};
    if (text.empty()) return sz;
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return sz;
    HGDIOBJ old = SelectObject(st->hdc, font);
    GetTextExtentPoint32W(st->hdc, text.c_str(), static_cast<int>(text.size()), &sz);
    SelectObject(st->hdc, old);
    DeleteObject(font);
    return sz;
}

// A text put into a format of one "%s" (the first one; the rest stands as
// it is); empty for an empty text or when the whole exceeds 640 characters.
std::u16string Formatted(LPCWSTR format, LPCWSTR text) {
    if (!text || !*text) return {};
    std::u16string fmt = format ? format : u"%s";
    if (fmt.empty()) fmt = u"%s";
    std::u16string out;
    bool placed = false;
    // Substitutes by hand instead of through a printf call, so percent signs in the user's text
    // and in the rest of the format stay literal. The inserted text is not scanned again: "Fax:
    // %s" with "1%s" gives "Fax: 1%s".
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (!placed && fmt[i] == u'%' && i + 1 < fmt.size() && fmt[i + 1] == u's') {
            out += text;
            placed = true;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    if (out.size() > kMaxFieldChars) return {};
    return out;
}

// Maps the field numbers used by the blocks to the cover data. The formats ending in a blank keep
// parts apart when they follow each other on one line. Without cover data each field is empty and
// so takes no height.
std::u16string Field(const COVERSTATE* st, int field) {
    const FAXCOVERDATA* d = st->pData;
    if (!d) return {};
    const UINT* ids = Style(st).ids;
    switch (field) {
    case 0: return Formatted(u"%s", d->szSubject);
    case 1: return Formatted(u"%s ", d->szReceiptCompany1);
    case 2: return Formatted(u"%s ", d->szReceiptCompany2);
    case 3: return Formatted(u"%s ", d->szReceiptName);
    case 4: return Formatted(Text(ids[6]), d->szReceiptFaxnum);
    case 5: return Formatted(u"%s", d->szSenderCompany1);
    case 6: return Formatted(u"%s", d->szSenderCompany2);
    case 7: return Formatted(u"%s", d->szSenderName);
    case 8: return Formatted(Text(ids[5]), d->szSenderTelnum);
    case 9: return Formatted(Text(ids[6]), d->szSenderFaxnum);
    case 10: return Formatted(Text(ids[7]), d->szSenderEmail);
    case 11: {
        WCHAR n[16];
        RxFormatW(n, 16, u"%d", static_cast<int>(d->dwPagenum));
        return Formatted(Text(ids[2]), n);
    }
    case 12: return Formatted(u"%s", d->szText);
    case 13: return Formatted(u"%s ", d->szFixedform);
    default: return {};
    }
}

LONG vDrawCoverDate(COVERSTATE* st, LONG, LONG y) {
    if (!st->sw[CS_DATE]) return 0;
    WORD year = st->wYear, month = st->wMonth, day = st->wDay;
    // Without a date in the state, the local date at the moment of drawing is used.
    if (!st->bDate) {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        year = t.wYear;
        month = t.wMonth;
        day = t.wDay;
    }
    WCHAR text[128];
    if (st->lStyle == 3)
        RxFormatW(text, 128, u"%02d/%02d/%02d", month, day, year);
    else
        RxFormatW(text, 128, Text(31673), year, month, day);
    SIZE sz = vDrawCoverText(st, Font(st, 0, PT_DATE), st->rcInner.right, y, text, TA_RIGHT | TA_TOP);
    return sz.cy;
}

// Text between two gray bars of 2 mm. The answer adds 10 mm to the text height: 4 mm for the bars
// and 6 mm of space below them.
LONG vDrawCoverTitle(COVERSTATE* st, LONG, LONG y) {
    const RECT& in = st->rcInner;
    vFillBar(st->hdc, in.left, in.right, y, Tk(st, k2mm), kCoverGray);
    SIZE sz = vDrawCoverText(st, Font(st, 0, PT_TITLE), in.left, y + Tk(st, k2mm), Text(Style(st).ids[0]),
                             TA_LEFT | TA_TOP);
    vFillBar(st->hdc, in.left, in.right, y + Tk(st, k2mm) + sz.cy, Tk(st, k2mm), kCoverGray);
    return sz.cy + Tk(st, k10mm);
}

// The variant for CS_RECV_SETUP off: the label and one fixed text instead of the recipients' own
// fields.
LONG vDrawCoverReceiver(COVERSTATE* st, LONG x, LONG y) {
    SIZE label = vDrawCoverText(st, Font(st, 0, PT_RECIPIENTS), x, y, Text(Style(st).ids[1]), TA_LEFT | TA_TOP);
    SIZE text = vDrawCoverText(st, Font(st, 1, PT_RECIPIENTS), x + label.cx, y, Field(st, 13), TA_LEFT | TA_TOP);
    LONG h = std::max(label.cy, text.cy);
    if (h == 0) return 0;  // nothing to show: no rule either
    Rule(st, x + label.cx, st->rcInner.right, y + h);
    return h + Tk(st, k5mm);
}

LONG vDrawCoverRecipients(COVERSTATE* st, LONG x, LONG y) {
    const BYTE* sw = st->sw;
    if (!sw[CS_RECV_COMPANY1] && !sw[CS_RECV_COMPANY2] && !sw[CS_RECV_FAXNUM] && !sw[CS_RECV_NAME]) return 0;
    SIZE label = vDrawCoverText(st, Font(st, 0, PT_RECIPIENTS), x, y, Text(Style(st).ids[1]), TA_LEFT | TA_TOP);
    const LONG start = x + label.cx;
    LOGFONTW lf = Font(st, 1, PT_RECIPIENTS);
    // From 10 recipients on, the font shrinks in proportion to the whole count, not to the range
    // drawn here. At 200 dpi the height of 50 stays 50 for 10 recipients and becomes 25 for 20.
    if (sw[CS_RECV_PERSONAL] == 0 && st->lCount >= 10) lf.lfHeight = lf.lfHeight * 10 / std::max<LONG>(st->lCount, 1);
    LONG lineY = y, lineX = start, lineH = 0, total = 0;
    // Closes the current line and adds its height to the total. On a line with nothing placed it
    // adds 0, so calling it twice leaves no gap.
    auto newLine = [&]() {
        lineY += lineH;
        total += lineH;
        lineX = start;
        lineH = 0;
    };
    auto place = [&](const std::u16string& part) {
        if (part.empty()) return;
        SIZE m = vMeasureText(st, lf, part);
        // Breaks only when something already stands on the line. A part too wide for a whole line
        // is therefore drawn at the start and clipped, with no empty line before it.
        if (lineX > start && lineX + m.cx > st->rcInner.right) newLine();
        SIZE sz = vDrawCoverText(st, lf, lineX, lineY, part, TA_LEFT | TA_TOP);
        lineX += sz.cx;
        lineH = sz.cy;
    };
    // Draws one recipient: names and companies run on along a line, in an order that depends on
    // the style, and the fax number gets a line of its own. The pointers in parts refer to the
    // arguments, which live until the call returns.
    auto entry = [&](const std::u16string& c1, const std::u16string& c2, const std::u16string& name,
                     const std::u16string& fax) {
        const std::pair<int, const std::u16string*> parts[3] = {
            st->lStyle == 3 ? std::make_pair(int{CS_RECV_NAME}, &name) : std::make_pair(int{CS_RECV_COMPANY1}, &c1),
            std::make_pair(int{CS_RECV_COMPANY2}, &c2),
            st->lStyle == 3 ? std::make_pair(int{CS_RECV_COMPANY1}, &c1) : std::make_pair(int{CS_RECV_NAME}, &name)};
        for (const auto& [s, text] : parts)
            if (sw[s]) place(*text);
        if (sw[CS_RECV_FAXNUM]) {
            newLine();
            place(fax);
        }
        newLine();
    };
    // One recipient from the cover data when the switch is 2 or more or there is no list;
    // otherwise the entries from lFirst up to but not including lEnd, held within lCount.
    if (sw[CS_RECV_PERSONAL] >= 2 || !st->pRecipients) {
        entry(Field(st, 1), Field(st, 2), Field(st, 3), Field(st, 4));
    } else {
        for (LONG i = st->lFirst; i < st->lEnd && i < st->lCount; ++i) {
            const FAXRECIPIENT& r = st->pRecipients[i];
            entry(Formatted(u"%s ", r.szCompany1), Formatted(u"%s ", r.szCompany2), Formatted(u"%s ", r.szName),
                  Formatted(Text(31666), r.szFaxNumber));
        }
    }
    // The label can be taller than the list, as only the list's font shrinks.
    LONG h = std::max(total, label.cy);
    Rule(st, start, st->rcInner.right, y + h);
    return h + Tk(st, k5mm);
}

LONG vDrawCoverSender(COVERSTATE* st, LONG x, LONG y) {
    const BYTE* sw = st->sw;
    if (!sw[CS_SEND_NAME] && !sw[CS_SEND_COMPANY1] && !sw[CS_SEND_COMPANY2] && !sw[CS_SEND_TELNUM] &&
        !sw[CS_SEND_FAXNUM] && !sw[CS_SEND_EMAIL])
        return 0;
    SIZE label = vDrawCoverText(st, Font(st, 0, PT_SENDER), x, y, Text(Style(st).ids[4]), TA_LEFT | TA_TOP);
    LOGFONTW lf = Font(st, 3, PT_SENDER);
    LONG lines = 0;
    // Draws a switched-on field below the lines so far. An empty field has height 0, so the next
    // one takes its place without a gap.
    auto line = [&](int s, int field) {
        if (!sw[s]) return;
        SIZE sz = vDrawCoverText(st, lf, x + label.cx, y + lines, Field(st, field), TA_LEFT | TA_TOP);
        lines += sz.cy;
    };
    if (st->lStyle == 3) {
        line(CS_SEND_NAME, 7);
        line(CS_SEND_COMPANY2, 6);
        line(CS_SEND_COMPANY1, 5);
    } else {
        line(CS_SEND_COMPANY1, 5);
        line(CS_SEND_COMPANY2, 6);
        line(CS_SEND_NAME, 7);
    }
    line(CS_SEND_TELNUM, 8);
    line(CS_SEND_FAXNUM, 9);
    line(CS_SEND_EMAIL, 10);
    LONG h = std::max(label.cy, lines);
    Rule(st, st->rcInner.left, st->rcInner.right, y + h);
    return h + Tk(st, k5mm);
}

// Right-aligned at the inner edge, with the rule across the full inner width.
LONG vDrawCoverPageCount(COVERSTATE* st, LONG, LONG y) {
    if (!st->sw[CS_PAGENUM]) return 0;
    SIZE sz = vDrawCoverText(st, Font(st, 0, PT_PAGES), st->rcInner.right, y, Field(st, 11), TA_RIGHT | TA_TOP);
    Rule(st, st->rcInner.left, st->rcInner.right, y + sz.cy);
    return sz.cy + Tk(st, k5mm);
}

// Label and subject share one line; a long subject is clipped at the right margin, and the taller
// of the two sets the block's height.
LONG vDrawCoverSubject(COVERSTATE* st, LONG x, LONG y) {
    if (!st->sw[CS_SUBJECT]) return 0;
    SIZE label = vDrawCoverText(st, Font(st, 0, PT_SUBJECT), x, y, Text(Style(st).ids[3]), TA_LEFT | TA_TOP);
    SIZE text = vDrawCoverText(st, Font(st, 2, PT_SUBJECT), x + label.cx, y, Field(st, 0), TA_LEFT | TA_TOP);
    LONG h = std::max(label.cy, text.cy);
    Rule(st, st->rcInner.left, st->rcInner.right, y + h);
    return h + Tk(st, k5mm);
}

LONG vDrawCoverComment(COVERSTATE* st, LONG x, LONG y) {
    // Six blanks are drawn only for their width, which becomes the left indent of each comment
    // line.
    SIZE indent = vDrawCoverText(st, Font(st, 0, PT_COMMENT), x, y, u"      ", TA_LEFT | TA_TOP);
    std::u16string comment = Field(st, 12);
    LOGFONTW lf = Font(st, 2, PT_COMMENT);
    LONG total = 0;
    size_t begin = 0;
    // Takes one line per round. For "ab\r\ncd" the line feed is at 3, stop is 2, the line is "ab",
    // and the next round begins at 4. An empty comment skips the loop and only the 5 mm of space
    // remain.
    while (begin <= comment.size() && !comment.empty()) {
        size_t lf_at = comment.find(u'\n', begin);
        size_t end = lf_at == std::u16string::npos ? comment.size() : lf_at;
        // The character before the line feed goes with it.
        size_t stop = (lf_at != std::u16string::npos && end > begin) ? end - 1 : end;
        std::u16string line = comment.substr(begin, stop - begin);
        std::replace(line.begin(), line.end(), u'\t', u' ');
        // An empty text would have height 0, so a blank stands in to make an empty line take up
        // its space.
        if (line.empty()) line = u" ";
        SIZE sz = vDrawCoverText(st, lf, x + indent.cx, y + total, line, TA_LEFT | TA_TOP);
        total += sz.cy;
        if (lf_at == std::u16string::npos) break;
        begin = lf_at + 1;
        // A line feed at the very end adds no further empty line.
        if (begin == comment.size()) break;
    }
    return total + Tk(st, k5mm);
}

// Answers false without drawing when the image is switched off, unnamed, unreadable or not
// accepted by the parser; the rest of the page does not depend on it.
bool bDrawCoverImage(COVERSTATE* st) {
    if (!st->sw[CS_IMAGE] || !st->szImage[0]) return false;
    LONG s = st->lZoom;
    // The percentages multiply: image zoom 50 with layout zoom 80 gives 40, and an lResScale of
    // 200 makes that 80 percent of the image's own pixels.
    if (st->sw[CS_ZOOM]) s = st->lImageZoom * st->lZoom / 100;
    s = s * st->lResScale / 100;
    HANDLE h = CreateFileW(st->szImage, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(h, nullptr);
    std::vector<BYTE> file;
    // Checked before the buffer is allocated: an empty file, a failed size query or more than 64
    // MB means no image.
    bool ok = size != 0 && size != INVALID_FILE_SIZE && size <= (64u << 20);
    if (ok) {
        file.resize(size);
        DWORD at = 0;
        // Reads in pieces of up to 32767 bytes. A short read counts as a failure, so the parser
        // sees the file whole or not at all.
        while (ok && at < size) {
            DWORD got = 0;
            DWORD want = std::min<DWORD>(size - at, 32767);
            ok = ReadFile(h, file.data() + at, want, &got, nullptr) && got == want;
            at += got;
        }
    }
    CloseHandle(h);
    COVERIMAGE img;
    if (!ok || !bParseCoverImage(file.data(), file.size(), &img)) return false;
    // The position counts from the frame offset, not from the inner margins. lResolution already
    // contains the layout zoom here, so the position scales along with the text.
    const LONG x = CoverPx(st->lImageX, st->lResolution) + st->alFrame[0];
    const LONG y = CoverPx(st->lImageY, st->lResolution) + st->alFrame[1];
    // A top-down image stores a negative height. The drawing call gets the positive row count,
    // while the header in img.info keeps the sign that tells the row order.
    const LONG rows = img.lHeight < 0 ? -img.lHeight : img.lHeight;
    LONG w = img.lWidth, hgt = rows;
    // A scale of 0 leaves the image at its own pixel size. Otherwise s is a percentage, cut down
    // to whole pixels: 333 wide at 80 gives 266. The 64-bit product keeps large images from
    // overflowing.
    if (s != 0) {
        w = static_cast<LONG>(static_cast<int64_t>(img.lWidth) * s * 100 / 10000);
        hgt = static_cast<LONG>(static_cast<int64_t>(rows) * s * 100 / 10000);
    }
    SetStretchBltMode(st->hdc, COLORONCOLOR);
    StretchDIBits(st->hdc, x, y, w, hgt, 0, 0, img.lWidth, rows, file.data() + img.cbBitsOffset,
                  reinterpret_cast<const BITMAPINFO*>(img.info.data()), DIB_RGB_COLORS, SRCCOPY);
    return true;
}

}  // namespace

// Adding 5000 rounds to the nearest pixel for lengths of 0 or more: 787 at 200 dpi is (157400 +
// 5000) / 10000 = 16.
LONG CoverPxTenK(LONG u, LONG r) { return static_cast<LONG>((static_cast<int64_t>(u) * r + 5000) / 10000); }
// Goes through ten-thousandths of an inch and so rounds twice: 2000 (20 mm) becomes 7874, which at
// 200 dpi is 157 pixels.
LONG CoverPx(LONG v, LONG r) { return CoverPxTenK(static_cast<LONG>((static_cast<int64_t>(v) * 1000 + 127) / 254), r); }

void vDrawFaxCover(COVERSTATE* st) {
    if (!st || !st->hdc) return;
    // Must come before the first conversion: from here on lengths and font heights follow the zoom
    // through this one value. 200 dpi at 80 percent becomes 160.
    st->lResolution = (st->lResolution * st->lZoom + 50) / 100;
    const LONG r = st->lResolution;
    const LONG mv = st->alFrame[2], mh = st->alFrame[3];
    // alFrame[0] and [1] are added as pixels, while [2] and [3] are vertical and horizontal
    // margins in 0.01 mm that still need converting.
    const LONG left = st->alFrame[0] + CoverPx(mh, r), top = st->alFrame[1] + CoverPx(mv, r);
    const LONG width = CoverPx(st->lDesignW - 2 * mh, r), height = CoverPx(st->lDesignH - 2 * mv, r);
    st->rcFrame = RECT{left, top, left + width, top + height};
    st->rcInner = RECT{left + Tk(st, k15mm), top + Tk(st, k20mm), left + width - Tk(st, k15mm),
                       top + height - Tk(st, k20mm)};
    HRGN saved = nullptr;
    int had = -1;
    // Without CS_A4PFIX the drawing is confined to the frame. GetClipRgn needs an existing region
    // to copy into, hence the empty one; it answers 1 only when the context had a clip region.
    if (!st->sw[CS_A4PFIX]) {
        saved = CreateRectRgn(0, 0, 0, 0);
        had = GetClipRgn(st->hdc, saved);
        HRGN frame = CreateRectRgnIndirect(&st->rcFrame);
        SelectClipRgn(st->hdc, frame);
        // SelectClipRgn works with a copy, so the region can be deleted at once.
        DeleteObject(frame);
    }
    const LONG x = st->rcInner.left;
    LONG y = st->rcInner.top;
    y += vDrawCoverDate(st, x, y);
    y += vDrawCoverTitle(st, x, y);
    y += st->sw[CS_RECV_SETUP] ? vDrawCoverRecipients(st, x, y) : vDrawCoverReceiver(st, x, y);
    y += vDrawCoverSender(st, x, y);
    y += vDrawCoverPageCount(st, x, y);
    y += vDrawCoverSubject(st, x, y);
    y += vDrawCoverComment(st, x, y);
    // Placed from the bottom of the inner rectangle whatever y has reached, and drawn after the
    // comment, so it covers comment lines that run down into it.
    vFillBar(st->hdc, st->rcInner.left, st->rcInner.right, st->rcInner.bottom - Tk(st, k2mm), Tk(st, k2mm),
             kCoverGray);
    // Drawn last so that the image lies over text and bars, and before the caller's clip region is
    // put back.
    bDrawCoverImage(st);
    if (!st->sw[CS_A4PFIX]) {
        // Puts back the caller's region, or removes clipping when there was none.
        SelectClipRgn(st->hdc, had == 1 ? saved : nullptr);
        if (saved) DeleteObject(saved);
    }
}

BOOL bFillCoverState(const BYTE* ctx, COVERSTATE* st, HDC hdc, const FAXRECIPIENTS* pRecipients, int first, int end,
                     const FAXSENDDATE* pDate) {
    const BYTE* dm = ctx + JOBCONTEXT_DEVMODE_OFFSET;
    // Copied bytewise because some offsets, such as 1947, are odd and a direct read would be
    // misaligned.
    auto i16 = [&](int off) {
        SHORT v;
        std::memcpy(&v, dm + off, 2);
        return static_cast<LONG>(v);
    };
    auto i32 = [&](int off) {
        LONG v;
        std::memcpy(&v, dm + off, 4);
        return v;
    };
    st->hdc = hdc;
    // DEVMODE 2756..2773 by name.
    const int offs[CS_COUNT] = {2756, 2757, 2758, 2759, 2760, 2761, 2762, 2763, 2764,
                                2765, 2766, 2767, 2768, 2769, 2770, 2771, 2772, 2773};
    for (int i = 0; i < CS_COUNT; ++i) st->sw[i] = dm[offs[i]];
    st->pRecipients = pRecipients ? pRecipients->aEntries : nullptr;
    // Capped at 100 entries; the drawing loop stops at this count whatever range it is given.
    st->lCount = pRecipients ? static_cast<LONG>(std::min<DWORD>(pRecipients->dwCount, 100)) : 0;
    st->lFirst = first;
    st->lEnd = end;
    st->lResolution = i16(316);
    if (st->sw[CS_A4PFIX]) {
        st->lDesignW = 20152;
        st->lDesignH = 28852;
        const LONG W = i16(302), L = i16(300), OW = static_cast<WORD>(i16(1947)), OL = static_cast<WORD>(i16(1949));
        // Paper sides of 0 or less stop the cover page before it is drawn.
        if (W <= 0 || L <= 0 || OW <= 0 || OL <= 0) return FALSE;
        SHORT orient;
        std::memcpy(&orient, ctx + 5928, 2);
        // Fixed-point scale for the ratios below, halved unless the word at 5928 is 1. With W and
        // OW both 2100 and L and OL both 2970, rr is 100000 and the zoom 100; with the halved
        // scale it is 50.
        const int64_t k = orient == 1 ? 100000 : 50000;
        // The smaller of the two side ratios is kept, so that both sides fit.
        const int64_t rr = std::min((W * k + OW / 2) / OW, (L * k + OL / 2) / OL);
        st->lZoom = static_cast<LONG>((std::min((rr * OW + 1050) / 2100, (rr * OL + 1485) / 2970) + 500) / 1000);
    } else {
        const bool portrait = i16(296) == 1;
        st->lDesignW = portrait ? 20152 : 28852;
        st->lDesignH = portrait ? 28852 : 20152;
        LONG pw = i32(799) - i32(791), ph = i32(803) - i32(795);
        // In landscape the design area has its sides exchanged, so the rectangle's extents are
        // exchanged too before they are compared with it.
        if (!portrait) std::swap(pw, ph);
        // The tighter side decides: in portrait, pw 20152 gives 100 and ph 14426 gives 50, so the
        // zoom is 50.
        st->lZoom = std::min((pw * 100 + st->lDesignW / 2) / st->lDesignW, (ph * 100 + st->lDesignH / 2) / st->lDesignH);
    }
    if (st->pData) {
        // The position is in ten-thousandths of the design area: 5000 of a width of 20152 gives
        // 10076.
        st->lImageX = static_cast<LONG>((static_cast<int64_t>(st->lDesignW) * st->pData->dwXPosition + 5000) / 10000);
        st->lImageY = static_cast<LONG>((static_cast<int64_t>(st->lDesignH) * st->pData->dwYPosition + 5000) / 10000);
        st->lImageZoom = static_cast<LONG>(st->pData->dwZoom);
        lstrcpynW(st->szImage, st->pData->szFilename, 260);
        // Styles 1 to 4; anything else is style 1.
        const DWORD style = st->pData->dwStyle;
        st->lStyle = style >= 1 && style <= 4 ? static_cast<LONG>(style) - 1 : 0;
    }
    // Compares the design width in pixels at the job's resolution with that at 200 dpi. A width of
    // 20152 is 7934 thousandths of an inch, or 1587 pixels at 200 dpi and 3174 at 400, which gives
    // 200 percent. This uses the resolution before the layout zoom, which the image code applies
    // separately.
    const int64_t t = (static_cast<int64_t>(st->lDesignW) * 100 + 127) / 254;
    const int64_t h = (t * 200 + 500) / 1000;
    st->lResScale = h > 0 ? static_cast<LONG>((((t * st->lResolution + 500) / 1000) * 100 + h / 2) / h) : 100;
    st->bDate = dm[2622];
    // A date marked as given but with all its parts zero counts as none, and the drawing then
    // takes the current date.
    if (st->bDate == 1 && pDate && !pDate->wYear && !pDate->wMonth && !pDate->wDay && !pDate->wHour &&
        !pDate->wMinute)
        st->bDate = 0;
    if (st->bDate && pDate) {
        st->wYear = pDate->wYear;
        st->wMonth = pDate->wMonth;
        st->wDay = pDate->wDay;
    }
    return TRUE;
}

}  // namespace rxpi
