// The names of a person's key and profile folder (rx/userenv.h).
#include <cstdint>
#include <cstdio>
#include <string>

#include "rx/paths.h"
#include "rx/sqlitedb.h"
#include "rx/userenv.h"
#include "rx/wstr.h"

namespace rx {
namespace {

constexpr size_t kMaxKeyChars = 255;
constexpr size_t kKeptKeyChars = 200;
constexpr size_t kMaxFolderChars = 64;

void AppendEscape(std::u16string& out, char16_t c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned>(c));
    for (const char* p = hex; *p; ++p) out += static_cast<char16_t>(*p);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Cuts a text to at most n characters without splitting a surrogate pair.
std::u16string Cut(std::u16string s, size_t n) {
    if (s.size() <= n) return s;
    s.resize(n);
    if (!s.empty() && IsHighSurrogate(s.back())) s.pop_back();
    return s;
}

}  // namespace

std::u16string UserKeyName(std::u16string_view user) {
    if (user.empty()) return u"%";
    std::u16string out;
    size_t keptUpTo = 0;  // the length of the encoding of whole characters within kKeptKeyChars
    for (size_t i = 0; i < user.size(); ++i) {
        const char16_t c = user[i];
        if (c == u'%' || c == u'\\' || c < 0x20 || c == 0x7F)
            AppendEscape(out, c);
        else
            out += c;
        if (out.size() <= kKeptKeyChars && !(IsHighSurrogate(c) && i + 1 < user.size())) keptUpTo = out.size();
    }
    if (out.size() <= kMaxKeyChars) return out;
    // Too long for a key: the first characters and a digest (FNV-1a) of
    // the whole name as the registry compares it.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : sql::Fold(user)) h = (h ^ b) * 1099511628211ull;
    char digest[24];
    std::snprintf(digest, sizeof digest, "%%~%016llx", static_cast<unsigned long long>(h));
    out.resize(keptUpTo);
    for (const char* p = digest; *p; ++p) out += static_cast<char16_t>(*p);
    return out;
}

std::u16string ProfileFolderName(std::u16string_view user) {
    std::u16string out;
    for (char16_t c : user) {
        const bool bad = c < 0x20 || c == 0x7F || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' ||
                         c == u'"' || c == u'<' || c == u'>' || c == u'|';
        out += bad ? u'_' : c;
    }
    out = Cut(std::move(out), kMaxFolderChars);
    if (out.empty()) return u"user";
    // Windows drops a final dot or blank of a file name: "bob." would be
    // "bob"'s folder, and "." or ".." no folder of its own.
    for (size_t i = out.size(); i > 0 && (out[i - 1] == u'.' || out[i - 1] == u' '); --i) out[i - 1] = u'_';
    // A device name, alone or before an extension, names the device.
    if (NamesWindowsDevice(out)) out = Cut(std::move(out), kMaxFolderChars - 1) + u"_";
    return out;
}

}  // namespace rx
