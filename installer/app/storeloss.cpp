// What Setup tells at its start of a store of the state found damaged, and
// of what went with one that is not given back yet.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "rx/losses.h"
#include "rx/ownprinters.h"
#include "rx/persons.h"
#include "rx/sqlitedb.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "storenotes.h"

namespace {

struct TopicText {
    const char* topic;
    int id;
    const char16_t* fallback;
};
constexpr TopicText kTopics[] = {
    {"setup", 321,
     u"the uninstall registration, the cipher's key table and the printer ports' settings (Setup brings them back "
     u"when it installs the printers again)"},
    {"installed-options", 322,
     u"the printers' installed options and the settings kept for each printer (give the options again in each "
     u"printer's properties, Device Settings)"},
    {"lists", 323,
     u"your lists of each printer: watermarks, form files, per-page lists such as inserted sheets, font "
     u"substitutions (make them again in the printer's Printing Preferences)"},
    {"default-printer", 324, u"your default printer (choose it again)"},
    {"library", 325,
     u"your registrations of setting files in the setting library; the files stay in their folders (register them "
     u"again with Organize Library)"},
    {"printers", 326,
     u"the printers Setup installed, with their ports (Setup brings them back when it installs them again)"},
    {"preferences", 327,
     u"your printing preferences of each printer (keep them again in the printer's Printing Preferences)"},
    {"custom-sizes", 332,
     u"the custom paper sizes of each printer, User Defined Size 1 to 9 and Custom Size; until they are defined "
     u"again, a setting or a job on one of them takes the driver's default size (define them again in the "
     u"printer's Printing Preferences)"},
    {"record", 370,
     u"what the record of what went said of earlier losses beyond what can still be read of it; nothing brings that "
     u"back, and what can still be read of it is told as before"},
};

// A printer that a driver update's damaged record lost, as its item in the
// record of what went names it ("update-printer", port and name, split by
// tabs); an empty port for any other item.
struct LostUpdatePrinter {
    std::u16string port, name;
};
LostUpdatePrinter LostUpdatePrinterOf(const rx::Loss& l) {
    constexpr std::string_view kTopic = "update-printer\t";
    if (!l.topic.starts_with(kTopic)) return {};
    const size_t tab = l.topic.find('\t', kTopic.size());
    if (tab == std::string::npos) return {};
    return {rx::FromUtf8(l.topic.substr(kTopic.size(), tab - kTopic.size())), rx::FromUtf8(l.topic.substr(tab + 1))};
}

// The stores' damages of this process already told (DamagesMet, in the
// order met): each store found damaged is told once.
size_t g_damagesTold = 0;

// Opens both stores (the registry and the spooler's store), so that one
// found damaged or removed is met (and set aside) now.
void MeetStores() {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k) == ERROR_SUCCESS) RegCloseKey(k);
    // The spooler's store as well: the printers, their ports and each
    // person's printing preferences live there. The list is only asked for
    // its size.
    DWORD need = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &need, &count);
}

// The stores met damaged (or removed) by this process and not told yet
// (319, 330), and what went with a store, not given back yet (320 or 331
// for each store and time, 328 for each item): of every store, this time
// or earlier, when `allLosses`, else only what went with the stores told
// now.
std::vector<std::u16string> Messages(const SetupMang& setup, bool allLosses) {
    std::vector<std::u16string> parts;
    const std::vector<rx::sql::Replacement> met = rx::sql::DamagesMet();
    std::vector<std::string> toldNow;  // the copies set aside (or marks) of the stores told now
    for (size_t i = std::min(g_damagesTold, met.size()); i < met.size(); ++i) {
        const rx::sql::Replacement& r = met[i];
        if (!r.aside.empty()) toldNow.push_back(r.aside);
        if (rx::sql::FoundMissing(r.aside))
            parts.push_back(LangMessage(setup, 330,
                                        u"Setup found %FILE% missing: it was removed, and an empty one took its place.",
                                        {{u"FILE", rx::FromUtf8(r.store)}}));
        else if (!r.aside.empty())
            parts.push_back(LangMessage(setup, 319,
                                        u"Setup found %FILE% damaged. It was set aside as %ASIDE%, and an empty one "
                                        u"took its place.",
                                        {{u"FILE", rx::FromUtf8(r.store)}, {u"ASIDE", rx::FromUtf8(r.aside)}}));
    }
    g_damagesTold = met.size();
    // One paragraph per store and loss, one line per item.
    std::vector<std::pair<std::string, std::string>> groups;  // (source, the loss)
    std::vector<rx::Loss> losses = rx::LossesOf(rx::UserName());
    // Told already by the door that started Setup (the logon that runs an
    // update's continuation): not told twice.
    const std::vector<std::string> byTheDoor = rxtools::ToldByTheDoor();
    std::erase_if(losses, [&](const rx::Loss& l) {
        return std::find(byTheDoor.begin(), byTheDoor.end(), l.id) != byTheDoor.end();
    });
    // A printer a damaged update record lost is back once a printer prints
    // to its port again (the way back its message named, or an installation).
    std::erase_if(losses, [](const rx::Loss& l) {
        // So is a printer that went with the spooler's store.
        if (rx::LostPrinter lost; rx::LostSpoolerPrinterOf(l, lost)) {
            if (!rxtools::LostPrinterBack(lost)) return false;
            rx::MadeGood(l.topic, rx::LossScope::OfMachine(), l.source);
            return true;
        }
        // (rxprint's own printer is made again on its file by its next run,
        // with the driver's defaults: it is back only when its saved
        // settings are.)
        const LostUpdatePrinter p = LostUpdatePrinterOf(l);
        if (p.port.empty() || rx::IsOwnPrinterName(p.name) || !rxtools::PrinterOnPort(rx::ToUtf8(p.port))) return false;
        rx::MadeGood(l.topic, rx::LossScope::OfMachine(), l.source);
        return true;
    });
    // A store's loss is the copy set aside (or the mark of one found
    // missing): its items are noted in one step, each with the time it was
    // written, and a step that runs over the turn of a second gives them
    // two times; they are still one loss, told in one paragraph under the
    // time of its first item. Items with no copy set aside are told apart
    // by their time.
    auto lossOf = [](const rx::Loss& l) { return l.aside.empty() ? "since\t" + l.since : "aside\t" + l.aside; };
    std::vector<std::string> sinces;  // the time of each group's first item
    for (const rx::Loss& l : losses)
        if ((allLosses || std::find(toldNow.begin(), toldNow.end(), l.aside) != toldNow.end()) &&
            std::find(groups.begin(), groups.end(), std::make_pair(l.source, lossOf(l))) == groups.end()) {
            groups.emplace_back(l.source, lossOf(l));
            sinces.push_back(l.since);
        }
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::string& source = groups[g].first;
        const std::string& loss = groups[g].second;
        const std::string& since = sinces[g];
        bool missing = false;
        for (const rx::Loss& l : losses)
            missing = missing || (l.source == source && lossOf(l) == loss && rx::sql::FoundMissing(l.aside));
        std::u16string lines =
            missing ? LangMessage(setup, 331,
                                  u"What went with %FILE% (found missing, removed, on %SINCE%) and is not given back "
                                  u"yet:",
                                  {{u"FILE", rx::FromUtf8(source)}, {u"SINCE", rx::FromUtf8(since)}})
                    : LangMessage(setup, 320,
                                  u"What went with %FILE% (found damaged on %SINCE%) and is not given back yet:",
                                  {{u"FILE", rx::FromUtf8(source)}, {u"SINCE", rx::FromUtf8(since)}});
        for (const rx::Loss& l : losses) {
            if (l.source != source || lossOf(l) != loss) continue;
            std::u16string what = rx::FromUtf8(rx::PrintableText(l.what));
            // The record of what went has a text of its own; what the other
            // records beside the stores held is told as the record says it.
            const bool otherRecord =
                l.topic == "record" && std::filesystem::path(l.source).filename() != "losses";
            for (const TopicText& t : kTopics)
                if (l.topic == t.topic && !otherRecord) what = LangMessage(setup, t.id, t.fallback);
            if (const LostUpdatePrinter p = LostUpdatePrinterOf(l); !p.port.empty())
                what = LangMessage(setup, 343,
                                   u"the printer %PRINTER% on %PORT%, which the printer driver update's record lost; "
                                   u"the command %COMMAND% brings it back with the new driver and its settings, kept "
                                   u"in %FOLDER%",
                                   {{u"PRINTER", p.name},
                                    {u"PORT", p.port},
                                    {u"FOLDER", rx::FromUtf8(std::filesystem::path(l.source).parent_path().string())},
                                    {u"COMMAND", rx::FromUtf8(l.wayBack)}});
            if (rx::LostPrinter lost; rx::LostSpoolerPrinterOf(l, lost)) {
                const std::string command = rxtools::LostPrinterCommand(lost);
                what = LangMessage(setup, 453,
                                   u"the printer %PRINTER% on the port %PORT% (its driver %DRIVER%), with its jobs; the "
                                   u"command %COMMAND% installs it again",
                                   {{u"PRINTER", rx::FromUtf8(lost.name)},
                                    {u"PORT", rx::FromUtf8(lost.port)},
                                    {u"DRIVER", rx::FromUtf8(lost.driver)},
                                    {u"COMMAND", rx::FromUtf8(command.empty() ? "-" : "`" + command + "`")}});
            }
            lines += u"\n" + LangMessage(setup, 328, u"- %WHAT%", {{u"WHAT", what}});
            // Nothing gives back what a damaged record said: told once to
            // each person it concerns.
            if (l.topic == "record") rx::MadeGood(l.topic, rx::LossScope::OfPerson(rx::UserName()), l.source);
        }
        parts.push_back(lines);
    }
    return parts;
}

}  // namespace

std::vector<std::u16string> StoreLossMessages(const SetupMang& setup) {
    // The stores are opened here, so that one found damaged is met (and set
    // aside) now, and told, rather than by a later page in silence (the
    // search's installed marks, the installation).
    MeetStores();
    return Messages(setup, true);
}

std::vector<std::u16string> StoreLossMessagesAgain(const SetupMang& setup) {
    // Opened again: a store damaged or removed since it was last opened is
    // met now, before the page's action uses it.
    RxRegOpenStoreAgain();
    RxSpoolerOpenStoreAgain();
    MeetStores();
    return Messages(setup, false);
}
