// The INI reader of the NT 4.0 kernel renderers.
#include "nt4/ztini.h"

#include <cstring>

#include "nt4/krt.h"
#include "rx/winddi.h"

namespace rx::nt4 {

namespace {

// The next line of the text from pos: its bytes, and pos moved past its end
// (CR, LF, CR LF or LF CR).
std::string_view NextLine(std::string_view text, std::size_t& pos) {
    std::size_t start = pos;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    std::string_view line = text.substr(start, pos - start);
    if (pos < text.size()) {
        char first = text[pos++];
        // Only a different second character belongs to the same line end. CR LF is one end, but LF
        // LF is two, so the empty line between them is still returned as a line.
        if (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n') && text[pos] != first) ++pos;
    }
    return line;
}

// A wide name in code page 1252; false when it does not fit 255 bytes.
bool NarrowName(const WCHAR* name, std::string& out) {
    if (!name) return false;
    std::size_t length = krt::wcslen(name);
    if (length == 0) {
        out.clear();
        return true;
    }
    // Checked before converting so that the name and a terminator fit the local buffer.
    // FindIniValue applies the same limit to its arguments.
    if (length >= kIniNameBytes) return false;
    char bytes[kIniNameBytes] = {};
    INT n = EngWideCharToMultiByte(1252, const_cast<LPWSTR>(name), static_cast<INT>(length * 2), bytes,
                                   static_cast<INT>(sizeof bytes - 1));
    if (n < 0 || static_cast<std::size_t>(n) >= kIniNameBytes) return false;
    out.assign(bytes, static_cast<std::size_t>(n));
    return true;
}

// Cuts the default to the buffer and terminates it; a null default gives an empty string. With 6
// bytes there is room for 3 characters, so "HOLVE" becomes "HO".
void CopyDefault(const WCHAR* defaultText, WCHAR* buffer, DWORD bufferBytes) {
    DWORD room = bufferBytes / 2;
    if (room == 0) return;
    DWORD i = 0;
    for (; defaultText && defaultText[i] != 0 && i + 1 < room; ++i) buffer[i] = defaultText[i];
    buffer[i] = 0;
}

}  // namespace

// One pass over the lines, where the first match wins. Names are compared byte for byte, without
// trimming blanks or folding case, and a section that appears twice is searched in both places.
bool FindIniValue(std::string_view file, std::string_view section, std::string_view key, std::string& value) {
    if (section.size() >= kIniNameBytes || key.size() >= kIniNameBytes) return false;
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < file.size()) {
        std::string_view line = NextLine(file, pos);
        if (line.empty()) continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            // A header that is never closed ends the whole search, even if the wanted section
            // follows later.
            if (close == std::string_view::npos) return false;
            inSection = line.substr(1, close - 1) == section;
            continue;
        }
        if (!inSection) continue;
        std::size_t equals = line.find('=');
        // The key ends at the first "=", so "K=1=2" gives "1=2" for K. Lines without "=" are
        // skipped.
        if (equals == std::string_view::npos || line.substr(0, equals) != key) continue;
        value.assign(line.substr(equals + 1, kIniNameBytes - 1));
        return true;
    }
    return false;
}

// Returns the characters stored, without the terminator. It also returns 0 when the default was
// copied, so a caller can tell that from an empty value only by looking at the buffer.
DWORD IniReadString(const std::string* file, const WCHAR* section, const WCHAR* key, const WCHAR* defaultText,
                    WCHAR* buffer, DWORD bufferBytes) {
    if (!buffer || bufferBytes < 2) return 0;
    std::string wantedSection, wantedKey, value;
    if (!file || !NarrowName(section, wantedSection) || !NarrowName(key, wantedKey) ||
        !FindIniValue(*file, wantedSection, wantedKey, value)) {
        CopyDefault(defaultText, buffer, bufferBytes);
        return 0;
    }
    // Two bytes of the buffer are held back for the terminator. With 6 bytes, "ABC.DLL" is first
    // cut to 5 bytes, the conversion may then write 4, and "AB" is stored with a count of 2.
    if (value.size() > bufferBytes - 1) value.resize(bufferBytes - 1);
    ULONG converted = 0;
    if (!value.empty())
        EngMultiByteToUnicodeN(buffer, bufferBytes - 2, &converted, value.data(), static_cast<ULONG>(value.size()));
    DWORD count = converted / 2;
    buffer[count] = 0;
    return count;
}

// The default travels through the string reader as decimal text. If that text comes back, the key
// was missing or holds the same number, and the default is right either way. An empty value
// differs from it and so reads as 0.
INT IniReadInt(const std::string* file, const WCHAR* section, const WCHAR* key, INT defaultValue) {
    char narrowDefault[16];
    krt::_itoa(defaultValue, narrowDefault, 10);
    WCHAR wideDefault[20] = {};
    for (std::size_t i = 0; narrowDefault[i] != 0; ++i) wideDefault[i] = static_cast<WCHAR>(narrowDefault[i]);
    WCHAR text[20] = {};
    IniReadString(file, section, key, wideDefault, text, sizeof text);
    if (krt::wcscmp(text, wideDefault) == 0) return defaultValue;
    char narrow[24] = {};
    ULONG bytes = 0;
    std::size_t length = krt::wcslen(text);
    if (length != 0) EngUnicodeToMultiByteN(narrow, sizeof narrow - 1, &bytes, text, static_cast<ULONG>(length * 2));
    // The conversion is limited to one byte less than the array, so this index stays inside it.
    narrow[bytes] = 0;
    return krt::atoi(narrow);
}

}  // namespace rx::nt4
