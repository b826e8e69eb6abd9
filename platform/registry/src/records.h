// Small text records kept beside the stores (the record of what went, the
// people's folders): lines of tab-separated fields, read without a lock and
// changed whole under one.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rx::records {

using Line = std::vector<std::string>;

// What of a record could not be read: lines that fail their check (or,
// in a record of the earlier layout, begin with no word a writer writes),
// and a record cut short or changed after its seal.
struct Damage {
    bool found = false;
    size_t unread = 0;
    bool cut = false;
    std::vector<std::string> unreadLines;  // the text of each line that cannot be read, as found
};

// The lines of the file that can be read; none when it is missing or
// unreadable. `damage`, when given, says what could not be read.
std::vector<Line> Read(const std::string& file, Damage* damage = nullptr);

// Changes the file under its lock: `edit` gets its lines and returns
// whether it changed them; a change is written to a new file, synced to
// the disk, that then takes the old one's place (its folder synced after).
// Every line is written with its check and the record with its seal. A
// record found damaged is first kept aside as it was ("<file>.damaged-
// <time>"), `damaged` is given what could be read of it, the copy's path
// (empty when none could be kept) and the damage, and the record is
// written again whole. Without `damaged`, each line that cannot be read is
// kept in it as it was found ("unread" and its text), so that nothing it
// held is dropped without a trace. False, with errno set, when it cannot
// be written (the file stays as it was).
//
// The records at the top of a state root (the stores made, the people's
// folders, what went: "stores", "people", "losses") name each other as
// they are made ("beside" and the other's name), so that one of them
// removed is known to have been there (CheckRecords).
bool Update(const std::string& file, const std::function<bool(std::vector<Line>&)>& edit,
            const std::function<void(std::vector<Line>&, const std::string&, const Damage&)>& damaged = {});

// A copy of the file as it is now, beside it ("<file>.damaged-<time>");
// its path, or empty when none could be kept.
std::string KeepCopy(const std::string& file);

// Makes what was last put in the folder of `file` (a name linked or renamed
// into it) stay through a crash: false, with errno set, when it cannot.
bool SyncFolderOf(const std::string& file);

}  // namespace rx::records

namespace rx::detail {

// The losses a store found damaged took with it, noted in the step that set
// it aside as `aside`; `making` is the making of the store set aside, as
// the record of the stores made named it (empty when unknown). False, with
// errno set, when the record of what went cannot be written.
bool NoteStoreLoss(const std::string& store, const std::string& aside, const std::string& making);

// The record of the stores made ("stores" in the state root the store
// lies in, beside the record of what went): a store it names that is not
// there was removed, with whatever it left or with its whole folder, not
// never made. Only the state root's stores ("registry.db",
// "spooler/spooler.db") are recorded; of any other file these say nothing
// and note nothing.
// Whether the record names the store as made.
bool StoreMade(const std::string& store);
// Notes the store as made, written whole and synced to the disk before it
// returns (a store put in place, or one found there that the record does
// not name yet); false, with errno set, when it cannot be written.
bool NoteStoreMade(const std::string& store);
// The store is no longer there on purpose (set aside as damaged, or taken
// away by the road that means it to go): a new one made in its place is
// not told as one found missing.
bool ForgetStoreMade(const std::string& store);
// Takes away what writers of the records at the top of the store's state
// root (the stores made, the people's folders, what went) left half done
// (killed before their new file took the record's place:
// "people.new-<process id>", the process no longer running); called at
// every open of the store.
void RemoveAbandonedRecordWrites(const std::string& store);
// The records at the top of the state root that another of them names as
// made there and that are not there now: each is noted in the record of
// what went, as found missing (removed), for each person of the time, and
// forgotten by the others until it is made again. Every store's open
// (RemoveAbandonedRecordWrites) and every reading of what went checks.
void CheckRecords(const std::string& folder);

}  // namespace rx::detail
