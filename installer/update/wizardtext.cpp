// The installer's clauses in the program's language (wizardtext.h).
#include "wizardtext.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "rx/wstr.h"

namespace {

// Clauses come from this lookup once one is set; while it is null, WizardText fills the caller's
// English instead, and either result leaves as UTF-8.
std::atomic<WizardTextLookup> g_lookup{nullptr};

std::u16string Filled(const char16_t* english, WizardFields fields) {
    std::u16string text = english ? english : u"";
    for (const auto& [name, value] : fields) {
        const std::u16string key = u"%" + std::u16string(name) + u"%";
        // The search resumes behind the inserted value, so a value holding its own key cannot loop
        // forever. Fields are filled in turn, though: with A = "%B%" and B = "x", "%A%" ends as
        // "x".
        for (size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

}  // namespace

void SetWizardTextLookup(WizardTextLookup lookup) { g_lookup.store(lookup); }

std::string WizardText(int id, const char16_t* english, WizardFields fields) {
    // Loaded once, so the null test and the call see the same pointer even if the lookup is
    // replaced in between.
    const WizardTextLookup lookup = g_lookup.load();
    return rx::ToUtf8(lookup ? lookup(id, english, fields) : Filled(english, fields));
}

std::string WizardSystemCause(int error) {
    // 0 is no error and would read as success.
    if (error == 0) error = EIO;
    const std::u16string system = rx::FromUtf8(std::strerror(error));
    const std::u16string code = rx::FromUtf8(std::to_string(error));
    switch (error) {
    case ENOSPC:
    case EDQUOT: return WizardText(379, u"%SYSTEM%", {{u"SYSTEM", system}});
    case EACCES:
    case EPERM:
    case EROFS: return WizardText(380, u"%SYSTEM%", {{u"SYSTEM", system}});
    case ENOENT: return WizardText(381, u"%SYSTEM%", {{u"SYSTEM", system}});
    // Without a lookup the code is dropped, as the English has no %CODE%.
    default: return WizardText(382, u"%SYSTEM%", {{u"SYSTEM", system}, {u"CODE", code}});
    }
}
