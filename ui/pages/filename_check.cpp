// The check of a file's name or path as Windows takes it (filename_check.h).
#include "pages/filename_check.h"

#include <string_view>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "settings/strcache.h"

namespace rxpi {

namespace {

// A path reaches this test already split at its backslashes, so a backslash can be reported for a
// single name only. A forward slash is a fault in both, since iCheckWindowsPath does not split at
// it.
bool IsReserved(WCHAR c)
{
    for (char16_t r : std::u16string_view(u"\\/:*?\"<>|"))
        if (c == r)
            return true;
    return false;
}

bool IsLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Writes the record and hands the kind back, so that each test can leave in one statement. The
// offset counts from the start of the whole text, not of the name; a null pFault loses the record
// but not the answer.
int Fault(WINNAMEFAULT* pFault, int kind, int at, int cch)
{
    if (pFault != nullptr)
        *pFault = WINNAMEFAULT{kind, at, cch};
    return kind;
}

// One name of cch characters, at offset `at` of the whole text.
int CheckName(std::u16string_view name, int at, WINNAMEFAULT* pFault)
{
    const int cch = static_cast<int>(name.size());
    // An empty name also ends here, because nothing is found in it. The calls of back() further
    // down rely on that: they need at least one character.
    if (name.find_first_not_of(u' ') == std::u16string_view::npos)
        return Fault(pFault, WINNAME_BLANK, at, cch);
    for (int i = 0; i < cch; ++i) {
        if (name[i] < 32)
            return Fault(pFault, WINNAME_CONTROL_CHAR, at + i, 1);
        if (IsReserved(name[i]))
            return Fault(pFault, WINNAME_RESERVED_CHAR, at + i, 1);
    }
    // Reached once every character has passed, so "a?." is reported for its '?' at offset 1 and
    // not for its dot. From here on the faulty part is the whole name.
    if (name.back() == u' ' || name.back() == u'.')
        return Fault(pFault, WINNAME_TRAILING, at, cch);
    if (rx::NamesWindowsDevice(name))
        return Fault(pFault, WINNAME_DEVICE, at, cch);
    // Success is recorded too, so a WINNAMEFAULT used for an earlier text does not keep its old
    // fault.
    return Fault(pFault, WINNAME_OK, 0, 0);
}

std::u16string Text(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

// The text of id with its "%s" replaced by the arguments in turn (an id
// without a text gives the first argument, so that the fault is still
// named).
std::u16string Format(UINT id, std::initializer_list<std::u16string_view> args)
{
    const std::u16string fmt = Text(id);
    if (fmt.empty())
        return args.size() > 0 ? std::u16string(*args.begin()) : std::u16string();
    // A "%s" with no argument left is dropped, an argument with no "%s" left is ignored, and any
    // other '%' is copied as it stands. With the one argument "x", "%s is 5% of %s" gives "x is 5%
    // of ".
    std::u16string out;
    auto next = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == u'%' && i + 1 < fmt.size() && fmt[i + 1] == u's') {
            if (next != args.end())
                out += *next++;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

}  // namespace

int iCheckWindowsName(LPCWSTR pszName, WINNAMEFAULT* pFault)
{
    return CheckName(pszName != nullptr ? std::u16string_view(pszName) : std::u16string_view(), 0, pFault);
}

int iCheckWindowsPath(LPCWSTR pszPath, WINNAMEFAULT* pFault)
{
    // A null path counts as an empty one and comes out as WINNAME_BLANK at offset 0.
    const std::u16string_view path = pszPath != nullptr ? std::u16string_view(pszPath) : std::u16string_view();
    size_t start = 0;
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        // The server and the share are then checked like any folder of the path.
        start = 2;  // a server and its share
    } else if (path.size() >= 2 && IsLetter(path[0]) && path[1] == u':') {
        // "D:f.ztf" and a bare "D:" both end here, with the two characters of the drive as the
        // faulty part.
        if (path.size() < 3 || path[2] != u'\\')
            return Fault(pFault, WINNAME_DRIVE_RELATIVE, 0, 2);
        // In "C:\Forms\f.ztf" the first name runs from 3 to the backslash at 8, and the next one
        // starts at 9.
        start = 3;
    } else if (!path.empty() && path[0] == u'\\') {
        start = 1;
    }
    while (true) {
        size_t end = path.find(u'\\', start);
        const bool last = end == std::u16string_view::npos;
        if (last)
            end = path.size();
        const std::u16string_view name = path.substr(start, end - start);
        // The last piece is checked even when it is empty or made of dots: "C:\Forms\" gives
        // WINNAME_BLANK at offset 9, and a final ".." gives WINNAME_TRAILING, although both pass
        // as folders.
        if (last)
            return CheckName(name, static_cast<int>(start), pFault);
        // A folder: "." and ".." move as Windows moves, and a doubled
        // backslash counts once.
        if (!name.empty() && name != u"." && name != u"..") {
            const int kind = CheckName(name, static_cast<int>(start), pFault);
            if (kind != WINNAME_OK)
                return kind;
        }
        start = end + 1;
    }
}

std::u16string WindowsNameFaultText(LPCWSTR pszText, const WINNAMEFAULT& fault)
{
    const std::u16string_view text = pszText != nullptr ? std::u16string_view(pszText) : std::u16string_view();
    std::u16string_view part;
    // The text must be the one that was checked, as the offsets are applied to it again. An offset
    // outside it leaves the part empty instead of making substr throw.
    if (fault.iAt >= 0 && static_cast<size_t>(fault.iAt) <= text.size())
        part = text.substr(static_cast<size_t>(fault.iAt), static_cast<size_t>(fault.cchPart > 0 ? fault.cchPart : 0));
    switch (fault.iKind) {
    case WINNAME_BLANK: return Format(29549, {u"\"" + std::u16string(text) + u"\""});
    case WINNAME_RESERVED_CHAR: return Format(29550, {part});
    case WINNAME_CONTROL_CHAR: {
        WCHAR code[16] = {};
        // The character cannot be shown itself, so its code stands for it: a tab gives "U+0009".
        RxFormatW(code, 16, u"U+%04X", part.empty() ? 0u : static_cast<unsigned>(part[0]));
        return Format(29551, {code});
    }
    case WINNAME_TRAILING: return Format(29552, {part});
    case WINNAME_DEVICE: return Format(29553, {part});
    case WINNAME_DRIVE_RELATIVE: return Format(29554, {part, part});
    default: return {};
    }
}

}  // namespace rxpi
