#include "storenotes.h"

#include <cstdio>

#include "rx/paths.h"
#include "rx/sqlitedb.h"

namespace rxtools {

namespace {

struct Store {
    const char* file;  // below the state root
    const char* what;  // how it is called
    const char* lost;  // what an empty one lacks
    const char* back;  // what else brings some of it back ("" when nothing)
};
constexpr Store kStores[] = {
    {"registry.db", "the registry",
     "the printers' installed options (such as the finisher) and kept settings, each person's lists of a printer "
     "(watermark texts, form files, per-page lists, font substitutions), the settings of the Standard TCP/IP and "
     "LPR ports, the setting library's registrations and the uninstall registration",
     " The setting files saved with the library stay in their folders: register them again in the library "
     "(Organize Library) and recall them to bring back the settings and lists they hold."},
    {"spooler/spooler.db", "the spooler's store", "the printers, their ports and drivers, and their jobs", ""},
};

const Store* StoreOf(const std::string& path) {
    for (const Store& s : kStores)
        if (path == rx::StatePath(s.file)) return &s;
    return nullptr;
}

// What went with a replaced store and what brings it back; `said` is the
// platform's own text of the damage when it was met in this run.
std::string Paragraph(const std::string& path, const std::string& aside, const std::string& said) {
    const Store* s = StoreOf(path);
    std::string t = said.empty() ? std::string(s != nullptr ? s->what : "the store") + " " + path +
                                       " was found damaged earlier and replaced by an empty one" +
                                       (aside.empty() ? std::string(".") : " (the damaged copy is " + aside + ").")
                                 : said;
    return t + " Lost with it: " + (s != nullptr ? s->lost : "everything it held") +
           ". Run `rxinstall install` again for the printers it installed to bring them back (rxprint makes its own "
           "printer again; give its --device options again)." +
           (s != nullptr ? s->back : "");
}

bool Replaced(const char* file) { return !rx::sql::ReplacedCopy(rx::StatePath(file)).empty(); }

bool g_metLoss = false;

// A sentence on what a refused setting may have rested on, when the
// registry went: the registry's note and what brings it back.
std::string RegistryLoss(const std::string& what, const std::string& back) {
    if (!RegistryReplaced()) return {};
    MetLoss();
    return what + " are kept in the registry, which was found damaged and replaced by an empty one (" +
           rx::StatePath("registry.db") + "): those set before then are gone. " + back;
}

}  // namespace

std::vector<std::string> ReplacedThisRun() {
    std::vector<std::string> notes;
    // A store that could not be moved aside was not replaced: what the
    // platform said of it is all.
    for (const rx::sql::Replacement& r : rx::sql::DamagesMet())
        notes.push_back(r.aside.empty() ? r.text
                                        : Paragraph(r.store, r.aside, r.text.empty() ? r.store + " is damaged." : r.text));
    return notes;
}

std::vector<std::string> ReplacedEarlier() {
    std::vector<std::string> notes;
    const std::vector<rx::sql::Replacement> now = rx::sql::DamagesMet();
    for (const Store& s : kStores) {
        const std::string path = rx::StatePath(s.file), aside = rx::sql::ReplacedCopy(path);
        bool thisRun = false;
        for (const rx::sql::Replacement& r : now) thisRun = thisRun || r.store == path;
        if (!aside.empty() && !thisRun) notes.push_back(Paragraph(path, aside, {}));
    }
    return notes;
}

bool SpoolerStoreReplaced() { return Replaced("spooler/spooler.db"); }
bool RegistryReplaced() { return Replaced("registry.db"); }

void ForgetReplacedStores() {
    for (const Store& s : kStores) rx::sql::ForgetReplacement(rx::StatePath(s.file));
}

void MetLoss() { g_metLoss = true; }

std::string LostInstalledOptions() {
    return RegistryLoss("The printer's installed options",
                        "Give them again with --device (rxprint's own printer), or run `rxinstall install` again for "
                        "a printer it installed.");
}

std::string LostUserLists() {
    return RegistryLoss("The person's lists of the printer (watermarks, form files, per-page lists, font substitutions)",
                        "Recall a setting file of the library that holds them, or make the entries again.");
}

StoreReport::~StoreReport() {
    std::vector<std::string> notes = ReplacedThisRun();
    // A run that failed (not one refused for its arguments, code 2) may
    // miss what went with a store replaced earlier; one that met such a
    // loss is told of it, whatever its code.
    if (code_ == 1 || g_metLoss)
        for (std::string& n : ReplacedEarlier()) notes.push_back(std::move(n));
    std::fflush(stdout);
    for (const std::string& n : notes) std::fprintf(stderr, "%s: %s\n", program_, n.c_str());
    std::fflush(stderr);
}

}  // namespace rxtools
