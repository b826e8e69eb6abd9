// Checks of typed page numbers and the messages that explain a refusal.
#include "pages/inputcheck.h"

#include <string>
#include <vector>

#include "rx/winbase.h"
#include "settings/pagelist.h"
#include "settings/strcache.h"

namespace rxpi {

namespace {

// Checks typed page-number texts and builds the messages for refused ones. cCheckPageNumberSyntax
// gives a syntax code, bPageTextProblem refines it into a message type, and bShowInputErrorMessage
// shows the text that vInputErrorText composes for it. Pages given twice take a path of their own,
// from collecting them to a message with a short sample. The functions share no state; results go
// into buffers the caller owns.
bool Digit(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool Separator(WCHAR c) { return c == u',' || c == u'-'; }

void Append(std::u16string& s, LPCWSTR p)
{
    // Adding a null pointer to a string is undefined, so a missing text is skipped.
    if (p != nullptr)
        s += p;
}

// A format of the resource library filled with one value (text or number)
// or two texts; at most cch characters.
std::u16string Format(LPCWSTR format, LPCWSTR a, LPCWSTR b)
{
    WCHAR out[1024] = {};
    wsprintfW(out, format != nullptr ? format : u"", a != nullptr ? a : u"", b != nullptr ? b : u"");
    return out;
}
std::u16string FormatInt(LPCWSTR format, int v)
{
    WCHAR out[1024] = {};
    wsprintfW(out, format != nullptr ? format : u"", v);
    return out;
}

// Cuts the text to cch - 1 characters and always terminates it: "12345" with cch 4 becomes "123".
void Copy(const std::u16string& s, LPWSTR out, INT cch)
{
    if (out == nullptr || cch < 1)
        return;
    const size_t n = s.size() < static_cast<size_t>(cch - 1) ? s.size() : static_cast<size_t>(cch - 1);
    for (size_t i = 0; i < n; ++i)
        out[i] = s[i];
    out[n] = 0;
}

}  // namespace

// Works in passes over the whole text, so the order of the passes decides, not the position of the
// error: "0,x" is a bad character, not a leading zero. A separator at the very end is accepted
// here; bPageTextProblem deals with the open range "5-".
WORD cCheckPageNumberSyntax(LPCWSTR t, INT n, INT d)
{
    if (t == nullptr || n < 1)
        return PAGESYNTAX_OK;
    for (INT i = 0; i < n; ++i)
        if (!Digit(t[i]) && !Separator(t[i]))
            return PAGESYNTAX_BADCHAR;
    if (t[0] == u',')
        return PAGESYNTAX_COMMA;
    if (t[0] == u'0')
        return PAGESYNTAX_ZERO;
    if (t[0] == u'-')
        return PAGESYNTAX_HYPHEN;
    // Looks at the character after each separator, where a new number has to start: "1,,2" gives
    // the comma code, "1,02" the zero code.
    for (INT i = 0; i + 1 < n; ++i) {
        if (!Separator(t[i]))
            continue;
        if (t[i + 1] == u',')
            return PAGESYNTAX_COMMA;
        if (t[i + 1] == u'0')
            return PAGESYNTAX_ZERO;
        if (t[i + 1] == u'-')
            return PAGESYNTAX_HYPHEN;
    }
    // Counts the digits since the last separator. With d = 4, "123,4567" passes and "12345" fails
    // at its fifth digit.
    INT run = 0;
    for (INT i = 0; i < n; ++i) {
        run = Separator(t[i]) ? 0 : run + 1;
        if (run > d)
            return PAGESYNTAX_BADCHAR;
    }
    // Allows one "-" between commas: "1-3,5-7" passes, "1-3-5" is refused at the second "-".
    bool range = false;
    for (INT i = 0; i < n; ++i) {
        if (t[i] == u',')
            range = false;
        else if (t[i] == u'-') {
            if (range)
                return PAGESYNTAX_HYPHEN;
            range = true;
        }
    }
    return PAGESYNTAX_OK;
}

// Joins the text before the selection, the character and the text after it. "1234" with 1 to 3
// selected and "9" typed gives "194" and the answer 3. No terminator is written, hence the zeroed
// buffer. The result may be one longer than the limit, which lets the caller see that the
// character does not fit.
WORD cchInsertTypedChar(LPCWSTR t, LPWSTR out, INT limit, DWORD sel, WCHAR c)
{
    const INT start = LOWORD(sel), end = HIWORD(sel);
    if (t == nullptr || out == nullptr || limit < 1 || end > limit)
        return 0;
    INT len = 0;
    while (len < limit && t[len] != 0)
        ++len;
    // A selection beyond the text (or reversed) has nothing to keep.
    if (start > len || end > len || start > end)
        return 0;
    INT k = 0;
    for (INT i = 0; i < start; ++i)
        out[k++] = t[i];
    out[k++] = c;
    for (INT i = end; i < len && k < limit + 1; ++i)
        out[k++] = t[i];
    return static_cast<WORD>(k);
}

// Compares each value with all later ones, so the input need not be sorted: 3,5,3,3,5 gives 3,5
// and the answer 2.
WORD cCollectDuplicatePages(const SHORT* v, INT n, SHORT* out, INT max)
{
    if (v == nullptr || out == nullptr || max < 1)
        return 0;
    INT held = 0;
    for (INT i = 0; i < n; ++i)
        for (INT k = i + 1; k < n; ++k) {
            if (v[k] != v[i])
                continue;
            bool have = false;
            for (INT j = 0; j < held; ++j)
                have = have || out[j] == v[i];
            if (!have)
                out[held++] = v[i];
            // Tested right after each addition, so the output never receives more than max values.
            if (held >= max)
                return static_cast<WORD>(max);
        }
    return static_cast<WORD>(held);
}

BOOL bFormatPageSample(const SHORT* v, INT n, LPWSTR out, INT max)
{
    if (v == nullptr || out == nullptr)
        return FALSE;
    std::u16string s;
    // Five values read "1,2,3,4,5"; six or more read "1,2,3,4,5,...", as every number then keeps
    // its comma.
    const INT shown = n < 6 ? n : 5;
    for (INT i = 0; i < shown; ++i) {
        const std::string num = std::to_string(v[i]) + (n >= 6 || i + 1 < n ? "," : "");
        const std::u16string piece(num.begin(), num.end());
        // A number goes in whole or not at all, and max counts without the closing dots.
        if (static_cast<INT>(s.size() + piece.size()) < max)
            s += piece;
    }
    if (n >= 6)
        s += u"...";
    Copy(s, out, max + 4);
    return TRUE;
}

BOOL bShowDuplicatePagesMessage(HWND hWnd, UINT idCaption, SHORT* v, INT n)
{
    if (v == nullptr || n < 1)
        return FALSE;
    // Works on the caller's own array, not on a copy.
    vSortPages(v, n);
    std::vector<WCHAR> sample(16384, 0);
    bFormatPageSample(v, n, sample.data(), 606);
    std::u16string text;
    Append(text, GetResourceString(28502));
    Append(text, GetResourceString(28503));
    Append(text, sample.data());
    MessageBoxW(hWnd, text.c_str(), GetResourceString(idCaption), MB_OK | MB_ICONWARNING);
    return TRUE;
}

void vInputErrorText(BYTE type, BYTE kind, LPWSTR out, INT cch)
{
    std::u16string s;
    switch (type) {
    case 1:
        if (kind == 4)
            s = GetResourceString(28515);
        else
            s = FormatInt(GetResourceString(28514), kind == 1 || kind == 3 || kind == 5 ? 4 : kind == 6 ? 2 : 0);
        break;
    case 2:
    case 3:
    case 4:
        s = Format(GetResourceString(28512), GetResourceString(type == 2 ? 21003 : type == 3 ? 21004 : 21005),
                   nullptr);
        Append(s, GetResourceString(28513));
        break;
    case INPUTTYPE_BADCHARS:
    case INPUTTYPE_EMPTY:
    case INPUTTYPE_OPENRANGE:
        s = GetResourceString(type == INPUTTYPE_BADCHARS ? 21013 : type == INPUTTYPE_EMPTY ? 28516 : 28517);
        Append(s, GetResourceString(28513));
        break;
    case 5:
        if (kind == 1)
            s = Format(GetResourceString(21018), GetResourceString(21002), u"9999");
        else if (kind == 2)
            s = Format(GetResourceString(21018), GetResourceString(21001), u"30");
        else if (kind == 3)
            s = Format(GetResourceString(21018), GetResourceString(21001), u"28");
        else
            s = u"--";
        break;
    default: break;
    }
    Copy(s, out, cch);
}

BYTE bPageTextProblem(LPCWSTR t, INT n, WORD syntax)
{
    if (t == nullptr || n < 1)
        return INPUTTYPE_EMPTY;
    // This code covers two faults, which the loop tells apart: "12a" holds a foreign character,
    // while "12345" holds only digits and so is an item too long.
    if (syntax == PAGESYNTAX_BADCHAR) {
        for (INT i = 0; i < n; ++i)
            if ((t[i] < u'0' || t[i] > u'9') && t[i] != u',' && t[i] != u'-')
                return INPUTTYPE_BADCHARS;
        return PAGESYNTAX_BADCHAR;
    }
    if (syntax != PAGESYNTAX_OK)
        return static_cast<BYTE>(syntax);
    return t[n - 1] == u'-' ? INPUTTYPE_OPENRANGE : 0;
}

BOOL bShowInputErrorMessage(HWND hWnd, UINT idCaption, BYTE type, BYTE kind)
{
    std::vector<WCHAR> text(16384, 0);
    vInputErrorText(type, kind, text.data(), static_cast<INT>(text.size()));
    MessageBoxW(hWnd, text.data(), GetResourceString(idCaption), MB_OK | MB_ICONWARNING);
    return TRUE;
}

void vRefocusInvalidField(HWND hWnd, INT id)
{
    HWND h = GetDlgItem(hWnd, id);
    if (h != nullptr) {
        SetFocus(h);
        SendMessageW(h, EM_SETSEL, 0, 255);
    }
    // Set even when the field does not exist. The dialog manager passes this value on only if the
    // dialog procedure then returns TRUE.
    SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, 1);
}

// Any character other than "0" counts, not just digits: "00" and an empty text give FALSE, "010"
// gives TRUE.
BOOL bHasNonZeroDigit(LPCWSTR t)
{
    if (t == nullptr)
        return FALSE;
    for (; *t != 0; ++t)
        if (*t != u'0')
            return TRUE;
    return FALSE;
}

// Writes exactly n characters and no terminator; the caller provides the room and the closing
// zero.
void vFillWithNines(INT n, LPWSTR buffer)
{
    if (buffer == nullptr)
        return;
    for (INT i = 0; i < n; ++i)
        buffer[i] = u'9';
}

}  // namespace rxpi
