// DrawTextW and DrawFocusRect over the GDI stand-in's text and blits.
#include <algorithm>
#include <string>
#include <vector>

#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"

namespace {

// An empty text or a failed measurement counts as width 0, so Lines treats it as fitting and stops
// breaking it.
int Width(HDC dc, const std::u16string& s) {
    SIZE sz{};
    if (s.empty() || !GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz)) return 0;
    return sz.cx;
}

// The text without its "&" prefixes ("&&" stands for one "&").
std::u16string WithoutPrefixes(const std::u16string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            // The character after a "&" is copied without being looked at, so the second "&" of a
            // pair is not taken for a new prefix: "&a&&b" gives "aa&b" only if the letter stands
            // twice; as written it gives "a&b". A "&" at the very end is dropped.
            if (i + 1 < s.size()) out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

// Lines at line breaks; with a width, long lines also break at blanks.
std::vector<std::u16string> Lines(HDC dc, const std::u16string& text, bool single, int wrapWidth) {
    std::vector<std::u16string> out;
    if (single) {
        std::u16string s;
        // Breaks vanish without a blank in their place: "a\nb" becomes "ab".
        for (char16_t c : text)
            if (c != u'\r' && c != u'\n') s += c;
        out.push_back(s);
        return out;
    }
    size_t start = 0;
    // The test includes text.size() so that an empty text still gives one empty line, and "a\n"
    // gives "a" and an empty line, which counts in the height.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        if (wrapWidth > 0) {
            while (Width(dc, line) > wrapWidth) {
                // The last blank that lets the head fit; without one the word stays whole.
                size_t cut = std::u16string::npos;
                // Measures the head before each blank and stops at the first that is too wide.
                // When five characters fit, "aa bb cc" is cut at index 5 into "aa bb" and "cc".
                for (size_t i = line.find(u' '); i != std::u16string::npos; i = line.find(u' ', i + 1)) {
                    if (Width(dc, line.substr(0, i)) > wrapWidth) break;
                    cut = i;
                }
                // A cut at 0 would only put out an empty line, so a leading blank is no place to
                // break.
                if (cut == std::u16string::npos || cut == 0) break;
                out.push_back(line.substr(0, cut));
                // The blank at the cut belongs to neither line. Each pass shortens the rest, so
                // the loop ends.
                line = line.substr(cut + 1);
            }
        }
        out.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

RXAPI int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, RECT* lprc, UINT format) {
    if (!hdc || !lprc || (!lpchText && cchText != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string text = cchText < 0 ? std::u16string(lpchText) : std::u16string(lpchText, static_cast<size_t>(cchText));
    if (!(format & DT_NOPREFIX)) text = WithoutPrefixes(text);
    TEXTMETRICW tm{};
    if (!GetTextMetricsW(hdc, &tm)) return 0;
    int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    bool single = (format & DT_SINGLELINE) != 0;
    RECT r = *lprc;
    int boxWidth = static_cast<int>(r.right - r.left);
    // A wrap width of 0 turns wrapping off.
    std::vector<std::u16string> lines = Lines(hdc, text, single, (format & DT_WORDBREAK) ? boxWidth : 0);
    int height = lineHeight * static_cast<int>(lines.size());
    // Only right and bottom change, and nothing is drawn. With DT_WORDBREAK the incoming width has
    // already set the line breaks.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& l : lines) widest = std::max(widest, Width(hdc, l));
        lprc->right = lprc->left + widest;
        lprc->bottom = lprc->top + height;
        return height;
    }
    int y = r.top;
    if (single && (format & DT_VCENTER)) y = r.top + (static_cast<int>(r.bottom - r.top) - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM)) y = r.bottom - lineHeight;
    // x and y below are the top left corner of each line, so the caller's alignment is set aside
    // until all are drawn.
    UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    for (const auto& l : lines) {
        int w = Width(hdc, l);
        int x = r.left;
        if (format & DT_CENTER) x = r.left + (boxWidth - w) / 2;
        else if (format & DT_RIGHT) x = r.right - w;
        // An empty line draws nothing but still moves y down.
        if (!l.empty()) {
            if (format & DT_NOCLIP) ExtTextOutW(hdc, x, y, 0, nullptr, l.c_str(), static_cast<UINT>(l.size()), nullptr);
            else ExtTextOutW(hdc, x, y, ETO_CLIPPED, &r, l.c_str(), static_cast<UINT>(l.size()), nullptr);
        }
        y += lineHeight;
    }
    SetTextAlign(hdc, oldAlign);
    return height;
}

RXAPI BOOL DrawFocusRect(HDC hDC, const RECT* lprc) {
    if (!hDC || !lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT r = *lprc;
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    // A checkerboard pattern inverted along the four edges: every second
    // pixel of the frame changes, and a second call restores it.
    static const WORD kDots[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, kDots);
    HBRUSH brush = pattern ? CreatePatternBrush(pattern) : nullptr;
    if (!brush) {
        if (pattern) DeleteObject(pattern);
        return FALSE;
    }
    // A monochrome pattern brush paints its 0 bits in the text colour and its 1 bits in the
    // background colour. Under XOR, black leaves a pixel alone and white inverts it.
    COLORREF oldText = SetTextColor(hDC, RGB(0, 0, 0)), oldBk = SetBkColor(hDC, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(hDC, brush);
    int w = static_cast<int>(r.right - r.left), h = static_cast<int>(r.bottom - r.top);
    PatBlt(hDC, r.left, r.top, w, 1, PATINVERT);
    if (h > 1) PatBlt(hDC, r.left, r.bottom - 1, w, 1, PATINVERT);
    // The sides leave out the top and bottom rows, since a pixel inverted twice would be back to
    // its old value. At height 5 they cover the 3 rows between.
    if (h > 2) {
        PatBlt(hDC, r.left, r.top + 1, 1, h - 2, PATINVERT);
        if (w > 1) PatBlt(hDC, r.right - 1, r.top + 1, 1, h - 2, PATINVERT);
    }
    // The brush must be out of the DC before it is deleted.
    SelectObject(hDC, old);
    SetTextColor(hDC, oldText);
    SetBkColor(hDC, oldBk);
    DeleteObject(brush);
    DeleteObject(pattern);
    return TRUE;
}
