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

}  // namespace e2e
