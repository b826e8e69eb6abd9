// Whether the media serve this system: the checks Setup's start and every
// rxinstall command ask before anything is written, and their messages.
#include <cstdio>

#include "drvini.h"
#include "ltconfig.h"
#include "ltlib.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "wizardtext.h"

namespace {

// Decides whether the media's Driver.ini can serve this system and words the refusal. Both checks
// walk the component list and return 0 to go on, or a message id to stop; they build the text only
// when the caller passes a message pointer. That text comes from LangMessage, which prefers the
// language file, falls back to English and then fills in the named fields. The installer's
// libraries reach the same function through a lookup registered during static initialisation.
std::u16string Utf16(const std::string& s) { return rx::FromUtf8(s); }

// The installer's libraries build their clauses from the wizard's texts, in
// the language Setup (or its continuation at the logon) runs in.
std::u16string SetupText(int id, const char16_t* english, WizardFields fields) {
    return LangMessage(TheSetupMang(), id, english, fields);
}
// The comma expression exists for its side effect: initialising this constant registers SetupText,
// so no start-up code has to call it.
const bool kSetupTextsUsed = (SetWizardTextLookup(&SetupText), true);

}  // namespace

std::u16string LangMessage(const SetupMang& setup, int id, const WCHAR* fallback, MessageFields fields) {
    WCHAR buf[2048] = {};
    std::u16string text;
    const WCHAR* path = setup.GetLangIniPath();
    // An entry that is found but empty counts as missing and gives the fallback.
    if (path && ReadLangText(path, id, buf, 2048, nullptr) && buf[0]) text = buf;
    else text = fallback ? fallback : u"";
    for (const auto& [name, value] : fields) {
        const std::u16string key = u"%" + std::u16string(name) + u"%";
        // The search resumes behind the inserted value, so a value that contains its own key is
        // not expanded again and the loop ends.
        for (size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

int DriverIniRefusal(const SetupMang& setup, const DRVINI_DATA* data, std::u16string* message) {
    const DRVINI_COMPBASE* outside = nullptr;
    for (int i = 0; data && i < data->componentCount; ++i) {
        const DRVINI_COMPBASE* c = data->components[i].get();
        if (c && c->valid) return 0;
        // Only the first such component is kept, and it matters only if no valid one follows.
        if (c && !outside && !c->outsideKey.empty()) outside = c;
    }
    if (message) {
        *message = outside ? LangMessage(setup, 289,
                                         u"The Driver.ini of this media is damaged: its key %KEY% names the path "
                                         u"%PATH%, which leads out of the media's driver folder, so the driver it "
                                         u"names is not installed.",
                                         {{u"KEY", Utf16(outside->outsideKey)}, {u"PATH", outside->outsideValue}})
                           : LangMessage(setup, 264, u"No available driver exists.");
    }
    return 264;
}

int MediaFolderRefusal(const SetupMang& setup, const DRVINI_DATA* data, std::u16string* message) {
    // Null data passes here, whereas DriverIniRefusal refuses it.
    for (int i = 0; data && i < data->componentCount; ++i) {
        const DRVINI_COMPBASE* c = data->components[i].get();
        // The kind test also makes the static_cast below valid.
        if (!c || !c->valid || c->kind != COMPKIND_INF) continue;
        const auto* inf = static_cast<const DRVINI_COMP_INF*>(c);
        for (const std::u16string* path : {&inf->infPath, &inf->srcDir, &inf->uninstInfo}) {
            const char32_t lacking = LTcharacterLacking(*path);
            if (!lacking) continue;
            if (message) {
                std::string shown;
                rx::AppendUtf8(lacking, shown);
                char code[16];
                std::snprintf(code, sizeof code, "%u", static_cast<unsigned>(GetACP()));
                // The folder that holds the character, as far as its name goes.
                std::u16string folder = *path;
                const size_t at = folder.find(rx::FromUtf8(shown));
                if (at != std::u16string::npos) {
                    // In "D:\Médias\drv" with "é" lacking, at is 4 and end is 9, leaving
                    // "D:\Médias". With no separator after the character, the whole path is shown.
                    const size_t end = folder.find_first_of(u"\\/", at);
                    if (end != std::u16string::npos) folder.resize(end);
                }
                *message = LangMessage(
                    setup, 290,
                    u"Setup cannot use the folder %FOLDER%: its name holds the character %CHAR%, which this "
                    u"computer's language for non-Unicode programs (code page %CODEPAGE%) cannot show. Copy the media "
                    u"into a folder whose name has no such character, and start Setup from there.",
                    {{u"FOLDER", folder}, {u"CHAR", rx::FromUtf8(shown)}, {u"CODEPAGE", rx::FromUtf8(code)}});
            }
            return 290;
        }
    }
    return 0;
}
