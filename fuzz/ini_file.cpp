// Fuzz target: the INI file model and the code page conversions behind it.
// Any bytes must parse; writing back an unchanged file gives the same bytes;
// edits give a file that parses again and holds the edit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rx/ini.h"
#include "rx/winbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The ANSI code page of a non-UTF-8 file: 932 or 1252 by the input's length.
    {
        UINT cp = (size & 1) ? 932u : 1252u;
        rx::IniFile ini = rx::IniFile::Parse(bytes, cp);
        if (ini.Serialize() != bytes) std::abort();
        for (const auto& s : ini.Sections()) {
            for (const auto& k : ini.Keys(s))
                if (!ini.Find(s, k)) std::abort();
            ini.Entries(s);
        }
        if (ini.Set(u"Fuzz Section", u"Key", u"value \u00E9")) {
            rx::IniFile again = rx::IniFile::Parse(ini.Serialize(), cp);
            const std::u16string* v = again.Find(u"fuzz section", u"KEY");
            if (!v || *v != u"value \u00E9") std::abort();
        }
        ini.DeleteKey(u"Fuzz Section", u"Key");
        ini.DeleteSection(u"Fuzz Section");
        rx::IniFile::Parse(ini.Serialize(), cp);

        // The conversions: sizes agree with what is written.
        if (size > 0 && size < 4096) {
            int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(size), nullptr, 0);
            if (n <= 0) std::abort();
            std::u16string w(static_cast<size_t>(n), u'\0');
            if (MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(size), w.data(), n) != n) std::abort();
            int m = WideCharToMultiByte(cp, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
            std::string back(static_cast<size_t>(m > 0 ? m : 1), '\0');
            if (m <= 0 || WideCharToMultiByte(cp, 0, w.data(), n, back.data(), m, nullptr, nullptr) != m) std::abort();
            char small[3];
            WideCharToMultiByte(cp, 0, w.data(), n, small, sizeof small, nullptr, nullptr);
        }
    }
    return 0;
}
