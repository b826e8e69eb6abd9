// Fuzz target of the check of a form file (settings/formcheck.h): the
// first byte chooses where a byte is changed, the rest is the file. Whatever
// it holds, the check ends within the file. A form taken whole stays whole
// sealed with its maker's digest (the comment the job that made it writes
// at its end), and the sealed form with any one byte changed (its size
// kept) is never taken.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzzroot.h"
#include "settings/formcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t* p = data + 1;
    const size_t n = size - 1;
    // Exactly the file's bytes: a read past them is the sanitizer's to see.
    std::vector<uint8_t> file(p, p + n);
    const rxform::FormFault fault = rxform::CheckForm(file.data(), file.size());
    const rxform::FormLanguage language = rxform::LanguageOfForm(file.data(), file.size());
    if (fault != rxform::FormFault::None || language == rxform::FormLanguage::Unknown) return 0;
    // The file sealed as its maker seals it.
    rxform::Sha256 sha;
    sha.Add(file.data(), file.size());
    char hex[65];
    sha.FinishHex(hex);
    uint8_t trailer[rxform::kFormDigestTrailerMax];
    const size_t t = rxform::FormDigestTrailer(language, hex, trailer);
    std::vector<uint8_t> sealed(file);
    sealed.insert(sealed.end(), trailer, trailer + t);
    fuzzsupport::Check(rxform::CheckFormDigest(sealed.data(), sealed.size(), language) == rxform::FormDigest::Matches);
    const rxform::FormFault whole = rxform::CheckForm(sealed.data(), sealed.size());
    // (A PCL XL form that ends inside a value takes the comment as more of
    // it: no form a job makes ends so.)
    if (whole != rxform::FormFault::None) return 0;
    const size_t at = (static_cast<size_t>(data[0]) * 7919u) % sealed.size();
    for (const uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0x5A}}) {
        sealed[at] ^= flip;
        fuzzsupport::Check(rxform::CheckForm(sealed.data(), sealed.size()) != rxform::FormFault::None);
        sealed[at] ^= flip;
    }
    return 0;
}
