// The string-resource library of the driver (RUVA6T2.DLL, and RUVA6T1.DLL
// for NT 4.0): the texts of the printer-interface library by id, from one
// UTF-8 data file compiled into the library.
//
// Data file format: one text a line, "<id><TAB><text>". Empty lines and
// lines starting with "#" are skipped. In the text, "\n" stands for a line
// break, "\t" for a tab and "\\" for a backslash. A later line with the same
// id replaces an earlier one; lines that do not parse are skipped (the
// project's tests check the shipped file line by line).
//
// Exports RxResourceString and RxResourceStringRef (see rx/userres.h), the
// entries through which LoadStringW reads every resource library.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "rx/wintypes.h"
#include "rx/wstr.h"

extern const unsigned char kRxTextData[];
extern const std::size_t kRxTextDataSize;

namespace {

std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[i + 1];
            if (c == 'n') { out += '\n'; ++i; continue; }
            if (c == 't') { out += '\t'; ++i; continue; }
            if (c == '\\') { out += '\\'; ++i; continue; }
        }
        out += s[i];
    }
    return out;
}

using TextTable = std::map<UINT, std::u16string>;

const TextTable& Texts() {
    static TextTable table;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string_view all(reinterpret_cast<const char*>(kRxTextData), kRxTextDataSize);
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            if (end == std::string_view::npos) end = all.size();
            std::string_view line = all.substr(pos, end - pos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty() || line.front() == '#') continue;
            size_t tab = line.find('\t');
            if (tab == 0 || tab == std::string_view::npos || tab > 10) continue;
            unsigned long id = 0;
            bool digits = true;
            for (char c : line.substr(0, tab)) {
                if (c < '0' || c > '9') { digits = false; break; }
                id = id * 10 + static_cast<unsigned long>(c - '0');
            }
            if (!digits || id > 0xFFFFFFFFul) continue;
            table[static_cast<UINT>(id)] = rx::FromUtf8(Unescape(line.substr(tab + 1)));
        }
    });
    return table;
}

const std::u16string* Find(UINT id) {
    const TextTable& t = Texts();
    auto it = t.find(id);
    if (it == t.end() || it->second.empty()) return nullptr;
    return &it->second;
}

}  // namespace

RX_EXPORT int RxResourceString(UINT id, WCHAR* buf, int cch) {
    const std::u16string* text = Find(id);
    if (buf && cch > 0) buf[0] = 0;
    if (!text) return 0;
    int len = static_cast<int>(text->size());
    if (!buf || cch <= 0) return len;
    int n = len < cch - 1 ? len : cch - 1;
    std::memcpy(buf, text->data(), static_cast<size_t>(n) * sizeof(WCHAR));
    buf[n] = 0;
    return n;
}

RX_EXPORT int RxResourceStringRef(UINT id, const WCHAR** text) {
    if (!text) return 0;
    const std::u16string* t = Find(id);
    *text = t ? t->c_str() : nullptr;
    return t ? static_cast<int>(t->size()) : 0;
}
