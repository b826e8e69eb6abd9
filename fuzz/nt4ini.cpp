// Fuzz target: the INI reader of the NT 4.0 kernel renderers. Any bytes must
// be read without a fault; a value found fits its buffer and is terminated.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nt4/ztini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    static const WCHAR* const kSections[] = {u"UMPD Module", u"FMRC Module", u"Overlays", u""};
    static const WCHAR* const kKeys[] = {u"M", u"OverlayMode", u"1", u""};
    for (const WCHAR* section : kSections) {
        for (const WCHAR* key : kKeys) {
            WCHAR buffer[16];
            DWORD n = rx::nt4::IniReadString(&file, section, key, u"HOLVE", buffer, sizeof buffer);
            if (n >= 16 || (n > 0 && buffer[n] != 0)) std::abort();
            if (std::char_traits<char16_t>::find(buffer, 16, u'\0') == nullptr) std::abort();
            rx::nt4::IniReadInt(&file, section, key, 7);
        }
    }
    // The first line's text as section and key names.
    std::size_t end = file.find_first_of("\r\n=");
    std::string name = file.substr(0, end == std::string::npos ? 300 : end);
    std::string value;
    if (rx::nt4::FindIniValue(file, name, name, value) && value.size() > 255) std::abort();
    return 0;
}
