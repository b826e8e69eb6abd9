// What went: one record, per machine and per person, of what a damaged
// store set aside (or a file found changed) took with it, since when, and
// what brings it back, kept until it is made good. Not a Windows interface.
//
// The record is a file of the state root beside the stores ("losses"), not
// inside them, so that a store lost again cannot take it; every change is
// written whole (a new file put in its place) under a lock, so that two
// processes never lose each other's notes and a run stopped halfway leaves
// the record as it was. It is written in the same step that sets a damaged
// store aside (rx/sqlitedb.h), and every front door reads it at its start
// to tell the person it runs for what went of theirs. Beside it the state
// root keeps the record of the stores made ("stores"), by which a store
// removed with all it leaves is known to have been there.
//
// Who a loss is of:
// - the machine's: one item for everyone (a printer's installed options,
//   the uninstall registration); made good once for all;
// - each person's: what every person of the time kept (their lists, their
//   printing preferences); told to each of them, and made good per person:
//   one person giving back their own ends only their notice;
// - one person's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rx/wintypes.h"
#include "rx/printable.h"

namespace rx {

struct LossScope {
    enum Kind { Machine, EachPerson, Person };
    Kind kind = Machine;
    std::u16string person;  // Person: the person's name, as GetUserNameW gives it

    static LossScope OfMachine() { return {Machine, {}}; }
    // Every person known to the state root when it is noted (the people
    // whose profile folders it keeps), each told until they make theirs good.
    static LossScope OfEachPerson() { return {EachPerson, {}}; }
    static LossScope OfPerson(std::u16string_view name) { return {Person, std::u16string(name)}; }
};

// One item of the record, as a person is told it.
struct Loss {
    std::string id;       // unique in the record
    LossScope::Kind kind = LossScope::Machine;
    std::string topic;    // what kind of thing went; MadeGood names it ("lists", "setup", ...)
    std::string source;   // the store or file it went with
    std::string aside;    // where the damaged copy was set aside (may be empty)
    std::string since;    // when, "YYYY-MM-DD HH:MM:SS UTC"
    std::string what;     // what it held, as a sentence part ("the person's lists of the printers ...")
    std::string wayBack;  // the command that brings it back, as this system's shell runs it; empty: none
};
// Read back (LossesOf, OpenLosses), an item's `what` and `wayBack` are this
// system's own texts for its kind of loss (its topic and the store it went
// with), never a record's text; every other field is told without control
// characters (PrintableText). A kind of loss this system has no way back
// for has none.

// A registry key kept again outside the registry (below the state root's
// "installer" folder, named as its topic) whose copy was found damaged when
// the registry was made anew: what its loss takes, and what holds until it
// is given back. Null for a topic no key is kept again under.
struct KeptKeyLoss {
    const char* topic;
    const char* what;
    const char* until;
};
RXAPI const KeptKeyLoss* KeptKeyLossOf(std::string_view topic);
// How such a loss is told: `how` the copy was damaged (as records name it)
// and how many of its entries were read and given back.
RXAPI std::string KeptKeyLossText(const KeptKeyLoss& k, const std::string& how, size_t read);

// A printer that went with the spooler's store, as the store's loss notes
// it (its item's topic: "spooler-printer", its port, its name and its
// driver, split by tabs), from the port and driver the spooler keeps of
// each printer beside its data in the registry. The item's way back
// installs it again on its port from the media (MEDIA the person's to fill
// in, or the front door's own); it is back once a printer prints to its
// port again. False for any other item, or one whose parts are no names
// this system writes (empty, or with a control character).
struct LostPrinter {
    std::string port, name, driver;
};
RXAPI bool LostSpoolerPrinterOf(const Loss& l, LostPrinter& out);

// The names of the printers' keys the registry holds (HKEY_LOCAL_MACHINE\
// SYSTEM\CurrentControlSet\Control\Print\Printers, where the spooler
// keeps each printer's data and place), in the registry's order. Answers
// the opening of that key: ERROR_SUCCESS with the names (`whole` false when
// one could not be read: those before it are given), ERROR_FILE_NOT_FOUND
// with none, or the failure.
RXAPI LONG PrinterKeysOfRegistry(std::vector<std::u16string>& names, bool& whole);

// Notes that something went: `what` it held, the command that brings it
// back (`wayBack`, empty when none does), a `topic` that MadeGood names (a
// new one is made from `what` when empty) and the store or file it went
// with. False, with the cause in GetLastError(), when the record cannot be
// written. The same topic, source and scope noted again while not made good
// is one item.
RXAPI bool NoteLoss(const LossScope& scope, std::string_view what, std::string_view wayBack,
                    std::string_view topic = {}, std::string_view source = {}, std::string_view aside = {});

// What went of the person's that is not made good yet: the machine's items,
// the items of each person (when the person was one of them) and their own,
// in the order noted.
RXAPI std::vector<Loss> LossesOf(std::u16string_view person);

// What went of the topic was given back: by the machine (OfMachine: every
// item of the topic ends, for everyone) or by a person (OfPerson: that
// person's part of each person's items, and their own items, end; the
// machine's stay). True when an item ended.
// With `source`, only the items that went with that store or file.
RXAPI bool MadeGood(std::string_view topic, const LossScope& who, std::string_view source = {});

// Every item not made good for everyone, whoever it concerns, in the order
// noted (an uninstall ending what went of the printers it removed).
RXAPI std::vector<Loss> OpenLosses();

// The path of the record (tests, reports).
RXAPI std::string LossRecordPath();

// The form of the records beside the stores, for another record kept in
// it: a field with its backslash, tab and line ends escaped, and read back;
// a line's check ("#" and the CRC-32 of the line before it, eight hex
// digits).
RXAPI std::string RecordField(const std::string& text);
RXAPI std::string RecordFieldRead(const std::string& field);
RXAPI std::string RecordLineCheck(const std::string& line);

// The making of a store of the state root ("registry.db",
// "spooler/spooler.db", by its full path) as the record of the stores made
// names it: each putting in place of the store (a new one made where a
// damaged one was set aside, or where one was found missing) is a making
// of its own, so that what was kept of a store's content outside it can
// tell whether the store it was kept for is still the one there. Empty
// when the record does not name the store.
RXAPI std::string StoreMaking(const std::string& store);

// The people the state root keeps a profile folder for: their key names
// (rx::UserKeyName) with the folder below "C:\Documents and Settings" that
// is theirs for good. Kept in a file beside the stores ("people"), so that
// a registry lost does not give one person's folder to another. A line
// whose folder is not one name under the users' folder (as
// ProfileFolderName makes it, with ".000" to ".999" after it) or whose key
// is none UserKeyName gives is refused, and a line that cannot be read is
// kept as it was: each is told to each person as what the record could not
// say, and every later loss of each person is told to everyone.
struct PersonFolder {
    std::u16string key;
    std::u16string folder;
};
RXAPI std::vector<PersonFolder> KnownPeople();

}  // namespace rx
