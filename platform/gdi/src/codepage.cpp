// Code-page services of the engine over the platform's code pages, and the
// glyph set of a code page (EngComputeGlyphSet).
#include <algorithm>
#include <cstring>

#include "objects.h"
#include "rx/winbase.h"

namespace {
// Code page 0 stands for the current ANSI code page.
UINT Cp(UINT cp) { return cp == 0 ? GetACP() : cp; }
}  // namespace

INT EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString,
                           INT BytesInMultiByteString) {
    // Both sizes are in bytes. A null output is accepted only with a size of 0.
    if (!MultiByteString || BytesInMultiByteString < 0 || BytesInWideCharString < 0 ||
        (BytesInWideCharString && !WideCharString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // MultiByteToWideChar fails on a length of 0, which would turn empty input into -1.
    if (BytesInMultiByteString == 0) return 0;
    int n = MultiByteToWideChar(Cp(CodePage), 0, MultiByteString, BytesInMultiByteString, WideCharString,
                                BytesInWideCharString / 2);
    // Characters go back to bytes: three ASCII letters give 6. A failed conversion, such as an
    // output that is too short, gives -1.
    return n > 0 ? n * 2 : -1;
}

INT EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString,
                           INT BytesInMultiByteString) {
    if (!WideCharString || BytesInWideCharString < 0 || BytesInMultiByteString < 0 ||
        (BytesInMultiByteString && !MultiByteString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Less than one whole UTF-16 unit counts as empty input; a trailing odd byte is dropped by the
    // division below.
    if (BytesInWideCharString < 2) return 0;
    // With null for the last two arguments, a character the code page lacks becomes its default
    // character and the caller is not told.
    int n = WideCharToMultiByte(Cp(CodePage), 0, WideCharString, BytesInWideCharString / 2, MultiByteString,
                                BytesInMultiByteString, nullptr, nullptr);
    return n > 0 ? n : -1;
}

void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString, ULONG* BytesInUnicodeString,
                            PCHAR MultiByteString, ULONG BytesInMultiByteString) {
    // The function returns nothing, so the count is the only sign of the outcome; clearing it
    // first makes each early return report zero bytes.
    if (BytesInUnicodeString) *BytesInUnicodeString = 0;
    if (!UnicodeString || !MultiByteString || !BytesInMultiByteString || MaxBytesInUnicodeString < 2) return;
    // The API takes int lengths, so the unsigned sizes are capped before the casts; 0x3FFFFFFF
    // characters still fit in an int once doubled to bytes.
    ULONG in = std::min<ULONG>(BytesInMultiByteString, 0x7FFFFFFF);
    int n = MultiByteToWideChar(GetACP(), 0, MultiByteString, static_cast<int>(in), UnicodeString,
                                static_cast<int>(std::min<ULONG>(MaxBytesInUnicodeString / 2, 0x3FFFFFFF)));
    if (n <= 0) {
        // The output is short: convert as much as fits.
        std::vector<WCHAR> all(static_cast<size_t>(in) + 1);
        // Converts everything into a temporary buffer, because a call that runs out of room gives
        // no usable count. If this fails too, the input itself cannot be converted and the count
        // stays 0.
        n = MultiByteToWideChar(GetACP(), 0, MultiByteString, static_cast<int>(in), all.data(), static_cast<int>(all.size()));
        if (n <= 0) return;
        // Ten ASCII bytes into an 8-byte output: the first call fails, this one gives 10
        // characters, 4 are kept and the count becomes 8.
        n = std::min<int>(n, static_cast<int>(MaxBytesInUnicodeString / 2));
        std::memcpy(UnicodeString, all.data(), static_cast<size_t>(n) * 2);
    }
    if (BytesInUnicodeString) *BytesInUnicodeString = static_cast<ULONG>(n) * 2;
}

void EngUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString, ULONG* BytesInMultiByteString,
                            PWSTR UnicodeString, ULONG BytesInUnicodeString) {
    // Works as EngMultiByteToUnicodeN does, in the other direction: zero count first, direct
    // conversion next, then a full conversion cut to the room there is.
    if (BytesInMultiByteString) *BytesInMultiByteString = 0;
    if (!MultiByteString || !UnicodeString || BytesInUnicodeString < 2 || !MaxBytesInMultiByteString) return;
    int chars = static_cast<int>(std::min<ULONG>(BytesInUnicodeString / 2, 0x3FFFFFFF));
    int n = WideCharToMultiByte(GetACP(), 0, UnicodeString, chars, MultiByteString,
                                static_cast<int>(std::min<ULONG>(MaxBytesInMultiByteString, 0x7FFFFFFF)), nullptr, nullptr);
    if (n <= 0) {
        // Room for two bytes per UTF-16 unit, plus four spare.
        std::vector<char> all(static_cast<size_t>(chars) * 2 + 4);
        n = WideCharToMultiByte(GetACP(), 0, UnicodeString, chars, all.data(), static_cast<int>(all.size()), nullptr,
                                nullptr);
        if (n <= 0) return;
        n = std::min<int>(n, static_cast<int>(MaxBytesInMultiByteString));
        std::memcpy(MultiByteString, all.data(), static_cast<size_t>(n));
    }
    if (BytesInMultiByteString) *BytesInMultiByteString = static_cast<ULONG>(n);
}

void EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage) {
    // Either pointer may be null when the caller wants only one of the two.
    if (OemCodePage) *OemCodePage = static_cast<USHORT>(GetOEMCP());
    if (AnsiCodePage) *AnsiCodePage = static_cast<USHORT>(GetACP());
}

FD_GLYPHSET* EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars) {
    if (cChars <= 0 || cChars > 65536 || nFirstChar < 0 || nFirstChar + cChars > 65536) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    UINT cp = nCodePage == 0 ? GetACP() : static_cast<UINT>(nCodePage);
    // Each code becomes its Unicode character; codes without one are left out.
    std::vector<std::pair<WCHAR, HGLYPH>> map;
    for (INT c = nFirstChar; c < nFirstChar + cChars; ++c) {
        char bytes[2];
        int len = 1;
        // Codes above 0xFF are a lead byte and a trail byte: 0x8140 becomes 0x81, 0x40.
        if (c > 0xFF) {
            bytes[0] = static_cast<char>(c >> 8);
            bytes[1] = static_cast<char>(c & 0xFF);
            len = 2;
        } else {
            bytes[0] = static_cast<char>(c);
            // A lead byte on its own is half a character, so it gets no glyph.
            if (IsDBCSLeadByteEx(cp, static_cast<BYTE>(c))) continue;
        }
        WCHAR w[2];
        int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes, len, w, 2);
        // Drops codes that fail to convert, and also pairs that are really two characters: in a
        // single-byte code page 0x4142 converts to "AB", which gives 2.
        if (n != 1) continue;
        map.emplace_back(w[0], static_cast<HGLYPH>(c));
    }
    // Runs need ascending Unicode order. The sort is stable, so when several codes give the same
    // character the lowest code comes first and is the one std::unique keeps.
    std::stable_sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    map.erase(std::unique(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              map.end());
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < map.size(); ++i) {
        // A run is a start index and a length, and grows while the next character follows on.
        // Characters 0x41, 0x42, 0x43 and 0x61 give the runs (0, 3) and (3, 1).
        if (!runs.empty() && map[runs.back().first].first + runs.back().second == map[i].first) ++runs.back().second;
        else runs.emplace_back(i, 1);
    }
    size_t head = offsetof(FD_GLYPHSET, awcrun) + sizeof(WCRUN) * std::max<size_t>(runs.size(), 1);
    // Rounds up to a multiple of 8 so that the handle array behind the runs is aligned: 52 becomes
    // 56.
    head = (head + 7) & ~size_t{7};
    size_t total = head + sizeof(HGLYPH) * map.size();
    // Header, runs and handles share one block, so a single EngFreeMem releases the whole set.
    auto* gs = static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(total), 0));
    if (!gs) return nullptr;
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<unsigned char*>(gs) + head);
    gs->cjThis = static_cast<ULONG>(total);
    // 8-bit handles are claimed only when the whole requested range lies below 256, since the
    // handles are the character codes themselves.
    gs->flAccel = cChars <= 256 && nFirstChar + cChars <= 256 ? GS_8BIT_HANDLES : GS_16BIT_HANDLES;
    gs->cGlyphsSupported = static_cast<ULONG>(map.size());
    gs->cRuns = static_cast<ULONG>(runs.size());
    WCRUN* runArray = gs->awcrun;
    for (size_t r = 0; r < runs.size(); ++r) {
        runArray[r].wcLow = map[runs[r].first].first;
        runArray[r].cGlyphs = static_cast<USHORT>(runs[r].second);
        // Points into the same block, so a byte copy of the set would still refer to the
        // original's handles.
        runArray[r].phg = handles + runs[r].first;
        for (size_t k = 0; k < runs[r].second; ++k) handles[runs[r].first + k] = map[runs[r].first + k].second;
    }
    return gs;
}

NTSTATUS RtlUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString, ULONG* BytesInMultiByteString,
                                const WCHAR* UnicodeString, ULONG BytesInUnicodeString) {
    if (BytesInMultiByteString) *BytesInMultiByteString = 0;
    if (!MultiByteString || (!UnicodeString && BytesInUnicodeString)) return STATUS_INVALID_PARAMETER;
    ULONG out = 0;
    const UINT cp = GetACP();
    for (ULONG i = 0; i < BytesInUnicodeString / 2; ++i) {
        char bytes[4];
        BOOL usedDefault = FALSE;
        int n = WideCharToMultiByte(cp, 0, UnicodeString + i, 1, bytes, sizeof bytes, nullptr, &usedDefault);
        // Unlike EngUnicodeToMultiByteN, an unmappable character is an error here and not
        // replaced. What was converted before it stays in the output.
        if (n <= 0 || usedDefault) return STATUS_UNMAPPABLE_CHARACTER;
        // Tested before the copy, so a two-byte character with one byte of room left is not split.
        if (out + static_cast<ULONG>(n) > MaxBytesInMultiByteString) return STATUS_BUFFER_OVERFLOW;
        std::memcpy(MultiByteString + out, bytes, static_cast<size_t>(n));
        out += static_cast<ULONG>(n);
        // Updated after each character, so the count is right for the part written when a later
        // one returns an error.
        if (BytesInMultiByteString) *BytesInMultiByteString = out;
    }
    return STATUS_SUCCESS;
}

NTSTATUS RtlMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString, ULONG* BytesInUnicodeString,
                                const CHAR* MultiByteString, ULONG BytesInMultiByteString) {
    if (BytesInUnicodeString) *BytesInUnicodeString = 0;
    if (!UnicodeString || (!MultiByteString && BytesInMultiByteString)) return STATUS_INVALID_PARAMETER;
    ULONG out = 0;
    const UINT cp = GetACP();
    for (ULONG i = 0; i < BytesInMultiByteString;) {
        // A lead byte at the very end has no trail byte to take, so it is passed alone instead of
        // reading past the input.
        int len = IsDBCSLeadByteEx(cp, static_cast<BYTE>(MultiByteString[i])) && i + 1 < BytesInMultiByteString ? 2 : 1;
        WCHAR w = 0;
        if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, MultiByteString + i, len, &w, 1) != 1)
            return STATUS_UNMAPPABLE_CHARACTER;
        if (out + 2 > MaxBytesInUnicodeString) return STATUS_BUFFER_OVERFLOW;
        UnicodeString[out / 2] = w;
        out += 2;
        if (BytesInUnicodeString) *BytesInUnicodeString = out;
        i += static_cast<ULONG>(len);
    }
    return STATUS_SUCCESS;
}

WCHAR RtlAnsiCharToUnicodeChar(UCHAR** SourceCharacter) {
    if (!SourceCharacter || !*SourceCharacter) return 0;
    const UCHAR* p = *SourceCharacter;
    const UINT cp = GetACP();
    // A lead byte just before the terminator counts as one byte, so the caller's pointer cannot
    // skip over the terminator.
    int len = IsDBCSLeadByteEx(cp, p[0]) && p[1] != 0 ? 2 : 1;
    WCHAR w = 0;
    // The fallback is a question mark, and the pointer advances all the same, so a loop over a
    // string cannot get stuck on a bad byte.
    if (MultiByteToWideChar(cp, 0, reinterpret_cast<const char*>(p), len, &w, 1) != 1) w = u'?';
    *SourceCharacter += len;
    return w;
}
