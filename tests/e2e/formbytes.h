// A form file's bytes as anyone can change them: the bytes before its
// digest, and those bytes changed and sealed with their digest made again.
#pragma once

#include <cstdint>
#include <string>

#include "settings/formcheck.h"

namespace e2e {

// The form's bytes before its digest, changed, and sealed with its digest
// made again, as anyone can.
inline std::string Resealed(const std::string& body) {
    const auto* p = reinterpret_cast<const uint8_t*>(body.data());
    const rxform::FormLanguage language = rxform::LanguageOfForm(p, body.size());
    rxform::Sha256 sha;
    sha.Add(p, body.size());
    char hex[65];
    sha.FinishHex(hex);
    uint8_t trailer[rxform::kFormDigestTrailerMax];
    return body + std::string(reinterpret_cast<const char*>(trailer), rxform::FormDigestTrailer(language, hex, trailer));
}

inline std::string Unsealed(const std::string& form) {
    const rxform::FormLanguage language =
        rxform::LanguageOfForm(reinterpret_cast<const uint8_t*>(form.data()), form.size());
    return form.substr(0, form.size() - rxform::FormDigestTrailerSize(language));
}

// A PCL 5e form with `insert` in its macro, after the driver information.
inline std::string WithInMacro(const std::string& form, const std::string& insert) {
    std::string body = Unsealed(form);
    const size_t at = body.find("\x1b%0A");
    if (at == std::string::npos) return {};
    body.insert(at + 4, insert);
    return Resealed(body);
}

// A PCL XL form with `insert` (operators and their attributes) at the start
// of its drawing, after its first PushGS, or at its end (`atEnd`), sealed
// again.
inline std::string XlWith(const std::string& form, const std::string& insert, bool atEnd) {
    std::string body = Unsealed(form);
    if (atEnd) return Resealed(body + insert);
    const size_t info = body.find(std::string("\xF8\x81") + "\x47", body.find('\n'));   // the information comment
    const size_t push = info == std::string::npos ? info : body.find('\x61', info + 3);
    if (push == std::string::npos) return {};
    body.insert(push + 1, insert);
    return Resealed(body);
}

// Bytes from hexadecimal digits ("c0 02 f8 03"), spaces between them.
inline std::string FromHex(const std::string& hex) {
    std::string out;
    int high = -1;
    for (char c : hex) {
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high << 4 | v);
            high = -1;
        }
    }
    return out;
}

}  // namespace e2e
