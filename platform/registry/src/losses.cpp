// The record of what went (rx/losses.h) and the text records beside the
// stores it is kept in (records.h).
#include "rx/writeerror.h"
#include "rx/losses.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "records.h"
#include "rx/checksum.h"
#include "rx/folderlock.h"
#include "rx/ownprinters.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/sqlitedb.h"
#include "rx/userenv.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace rx::records {

namespace {

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char n = s[++i];
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

// A line's check: "#" and the CRC-32 of the line's text before it, in
// eight hex digits.
std::string CheckOf(const std::string& text) {
    char check[16];
    std::snprintf(check, sizeof check, "#%08x", rx::Crc32(text));
    return check;
}

// Whether the line ends in a check that matches it; `text` is the line
// before its check.
bool Checked(const std::string& line, std::string& text) {
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos || line.size() - tab != 10 || line[tab + 1] != '#') return false;
    text = line.substr(0, tab);
    return line.compare(tab + 1, 9, CheckOf(text)) == 0;
}

// The first words of the lines the records hold; a line of the earlier
// layout (no checks) that begins otherwise is not one a writer wrote.
bool KnownWord(const std::string& w) {
    for (const char* k : {"item", "of", "good", "made", "person", "beside", "unread"})
        if (w == k) return true;
    return false;
}

Line Fields(const std::string& text) {
    Line fields;
    size_t f = 0;
    for (;;) {
        const size_t tab = text.find('\t', f);
        if (tab == std::string::npos) {
            fields.push_back(Unescape(text.substr(f)));
            break;
        }
        fields.push_back(Unescape(text.substr(f, tab - f)));
        f = tab + 1;
    }
    return fields;
}

// The lines of a record's text. Each line a writer writes ends in its
// check, and the record in a seal ("end", the count of the lines before it,
// and its check): a line changed in place fails its check, and a record cut
// short lacks its seal. A record of the earlier layout (no line checked and
// no seal) is read as it stands, lines with a word no writer begins with
// taken for damaged.
std::vector<Line> Parse(const std::string& text, Damage* damage) {
    std::vector<Line> lines;
    struct Raw {
        std::string text;
        bool checked;
    };
    std::vector<Raw> raw;
    size_t at = 0;
    bool sealed = false, anyChecked = false, partial = false;
    size_t sealCount = 0, sealAt = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            partial = true;
            break;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        std::string body;
        const bool ok = Checked(line, body);
        anyChecked = anyChecked || ok;
        if (ok && body.rfind("end\t", 0) == 0) {
            sealed = true;
            sealCount = std::strtoull(body.c_str() + 4, nullptr, 10);
            sealAt = raw.size();
            continue;
        }
        raw.push_back({ok ? body : line, ok});
    }
    Damage d;
    const bool layout = anyChecked || sealed;
    for (const Raw& r : raw) {
        if (r.text.empty()) continue;
        if (layout && !r.checked) {
            ++d.unread;
            d.unreadLines.push_back(r.text);
            continue;
        }
        Line fields = Fields(r.text);
        if (fields.empty() || fields[0].empty()) continue;
        if (!layout && !KnownWord(fields[0])) {
            ++d.unread;
            d.unreadLines.push_back(r.text);
            continue;
        }
        lines.push_back(std::move(fields));
    }
    // A record of this layout ends in its seal, counting the lines before
    // it; one without it, or with lines after it, was cut or changed.
    if (layout) d.cut = !sealed || sealAt != raw.size() || sealCount != raw.size() || partial;
    d.found = d.unread > 0 || d.cut;
    if (damage) *damage = d;
    return lines;
}

std::string ReadAll(int fd) {
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The time now, in UTC, in `format` (strftime's).
std::string UtcNow(const char* format) {
    char stamp[40];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, format, &tm);
    return stamp;
}

std::string Stamp() { return UtcNow("%Y%m%d-%H%M%S"); }

// The records at the top of a state root, which name each other as made.
constexpr const char* kRootRecords[] = {"stores", "people", "losses"};

// The name of `file` among them, or null when it is none of them.
const char* RootRecordOf(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    for (const char* r : kRootRecords)
        if (name == r) return r;
    return nullptr;
}

bool Exists(const std::string& file) { return ::access(file.c_str(), F_OK) == 0; }

bool NamesBeside(const std::vector<Line>& lines, const std::string& other) {
    for (const Line& l : lines)
        if (l[0] == "beside" && l.size() >= 2 && l[1] == other) return true;
    return false;
}

}  // namespace

std::string KeepCopy(const std::string& file) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string was = in >= 0 ? ReadAll(in) : std::string();
    if (in >= 0) ::close(in);
    std::string aside = file + ".damaged-" + Stamp();
    for (int n = 2; Exists(aside); ++n) aside = file + ".damaged-" + Stamp() + "-" + std::to_string(n);
    const int out = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool kept = out >= 0 && WriteAll(out, was) && ::fsync(out) == 0;
    if (out >= 0) ::close(out);
    if (!kept && out >= 0) ::unlink(aside.c_str());
    return kept ? aside : std::string();
}

std::vector<Line> Read(const std::string& file, Damage* damage) {
    if (damage) *damage = {};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const std::string text = ReadAll(fd);
    ::close(fd);
    return Parse(text, damage);
}

bool Update(const std::string& file, const std::function<bool(std::vector<Line>&)>& edit,
            const std::function<void(std::vector<Line>&, const std::string&, const Damage&)>& damaged) {
    const std::string lockName = file + ".lock";
    const int lock = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) return false;
    while (::flock(lock, LOCK_EX) != 0)
        if (errno != EINTR) {
            const int e = errno;
            ::close(lock);
            errno = e;
            return false;
        }
    const bool existed = Exists(file);
    Damage damage;
    std::vector<Line> lines = Read(file, &damage);
    bool ok = true;
    // A damaged record is kept aside as it was found and written again
    // whole with what could be read of it (and what the owner notes of the
    // damage), so that it is found damaged once.
    bool whole = true;
    if (damage.found) {
        whole = false;
        const std::string aside = KeepCopy(file);
        if (damaged)
            damaged(lines, aside, damage);
        else
            for (const std::string& raw : damage.unreadLines) lines.push_back({"unread", raw});
    }
    // A record of the top of the state root names the others there as it
    // is written; one made now is named by them in turn (below).
    const char* self = RootRecordOf(file);
    const std::string folder = rx::FolderOf(file);
    bool changed = edit(lines) || !whole;
    if (self && changed)
        for (const char* other : kRootRecords)
            if (std::string(other) != self && Exists(folder + "/" + other) && !NamesBeside(lines, other)) {
                lines.push_back({"beside", other});
                changed = true;
            }
    if (changed) {
        std::string text;
        for (const Line& l : lines) {
            std::string line;
            for (size_t i = 0; i < l.size(); ++i) line += (i ? "\t" : "") + Escape(l[i]);
            text += line + "\t" + CheckOf(line) + '\n';
        }
        const std::string seal = "end\t" + std::to_string(lines.size());
        text += seal + "\t" + CheckOf(seal) + '\n';
        const std::string tmp = file + ".new-" + std::to_string(::getpid());
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ok = fd >= 0;
        if (ok) {
            ok = WriteAll(fd, text) && ::fsync(fd) == 0;
            const int e = errno;
            ok = ::close(fd) == 0 && ok;
            if (!ok) errno = e;
        }
        if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
        if (!ok) {
            const int e = errno;
            ::unlink(tmp.c_str());
            errno = e;
        }
        // The new name in the folder stays through a crash as well (the
        // change is made whether or not the folder could be synced).
        if (ok) SyncFolderOf(file);
    }
    const int e = errno;
    ::flock(lock, LOCK_UN);
    ::close(lock);
    // Made now: the others there name it, each under its own lock (never
    // two held at once).
    if (ok && changed && self && !existed)
        for (const char* other : kRootRecords) {
            const std::string there = folder + "/" + other;
            if (std::string(other) == self || !Exists(there) || NamesBeside(Read(there), self)) continue;
            Update(there, [&](std::vector<Line>& l) {
                if (NamesBeside(l, self) || !Exists(file)) return false;
                l.push_back({"beside", self});
                return true;
            });
        }
    errno = e;
    return ok;
}

bool SyncFolderOf(const std::string& file) {
    const int fd = ::open(rx::FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    errno = e;
    return ok;
}

}  // namespace rx::records

namespace rx {

namespace {

using records::Line;

// The record's lines:
//   item  id kind topic source aside since what wayBack owner [state...]
// where each state field is "o:<person-key>" (an item of each person: one
// of the people of the time), "g:<person-key>" or "g:*" (made good by that
// person, or for everyone) or "m:<making>" (a store's loss: the making of
// the store it went with, as the record of the stores made named it). An
// item's state is in its own line, so that a record cut short loses whole
// items (told as its damage), never the end of one's notice alone. The
// earlier layout's lines
//   of    id person-key
//   good  id person-key | *
// are read as well, and written into their items at the next change.
constexpr const char* kKinds[] = {"machine", "each", "person"};

std::string KindName(LossScope::Kind k) { return kKinds[k]; }
LossScope::Kind KindOf(const std::string& s) {
    if (s == "each") return LossScope::EachPerson;
    if (s == "person") return LossScope::Person;
    return LossScope::Machine;
}

std::string PersonId(std::u16string_view person) { return sql::Fold(UserKeyName(person)); }

std::string Now() { return records::UtcNow("%Y-%m-%d %H:%M:%S UTC"); }

struct Item {
    Loss loss;
    std::vector<std::string> of;    // each person's item: the people of the time (none: everyone)
    std::vector<std::string> good;  // person keys, or "*"
    std::string owner;              // a person's item: their key
    std::string making;             // a store's loss: the making of the store

    bool Ended() const { return std::count(good.begin(), good.end(), "*") > 0; }
    bool Concerns(const std::string& person) const {
        if (Ended()) return false;
        switch (loss.kind) {
            case LossScope::Machine: return true;
            case LossScope::Person:
                return owner == person && std::count(good.begin(), good.end(), person) == 0;
            case LossScope::EachPerson:
                return (of.empty() || std::count(of.begin(), of.end(), person) > 0) &&
                       std::count(good.begin(), good.end(), person) == 0;
        }
        return false;
    }
    Line ToLine() const {
        Line l = {"item",     loss.id,  KindName(loss.kind), loss.topic,   loss.source,
                  loss.aside, loss.since, loss.what,         loss.wayBack, owner};
        for (const std::string& p : of) l.push_back("o:" + p);
        for (const std::string& p : good) l.push_back("g:" + p);
        if (!making.empty()) l.push_back("m:" + making);
        return l;
    }
};

void ReRoot(Loss& l);

std::vector<Item> Items(const std::vector<Line>& lines) {
    std::vector<Item> items;
    auto find = [&](const std::string& id) -> Item* {
        for (Item& i : items)
            if (i.loss.id == id) return &i;
        return nullptr;
    };
    for (const Line& l : lines) {
        if (l[0] == "item" && l.size() >= 10) {
            Item i;
            i.loss.id = l[1];
            i.loss.kind = KindOf(l[2]);
            i.loss.topic = l[3];
            i.loss.source = l[4];
            i.loss.aside = l[5];
            i.loss.since = l[6];
            i.loss.what = l[7];
            i.loss.wayBack = l[8];
            i.owner = l[9];
            ReRoot(i.loss);
            for (size_t f = 10; f < l.size(); ++f) {
                const std::string& s = l[f];
                if (s.rfind("o:", 0) == 0) i.of.push_back(s.substr(2));
                else if (s.rfind("g:", 0) == 0) i.good.push_back(s.substr(2));
                else if (s.rfind("m:", 0) == 0) i.making = s.substr(2);
            }
            items.push_back(std::move(i));
        } else if (l[0] == "of" && l.size() >= 3) {
            if (Item* i = find(l[1])) i->of.push_back(l[2]);
        } else if (l[0] == "good" && l.size() >= 3) {
            if (Item* i = find(l[1])) i->good.push_back(l[2]);
        }
    }
    return items;
}

// The record's lines with each item's state in its own line (the lines of
// anything else kept as they are).
void Rewrite(std::vector<Line>& lines, const std::vector<Item>& items) {
    std::vector<Line> out;
    for (const Line& l : lines)
        if (l[0] != "item" && l[0] != "of" && l[0] != "good") out.push_back(l);
    for (const Item& i : items) out.push_back(i.ToLine());
    lines = std::move(out);
}

bool Fail(DWORD e) {
    SetLastError(e);
    return false;
}

DWORD ErrorOfErrno(int e) { return WriteErrorFromErrno(e); }

bool NoteInto(std::vector<Line>& lines, const LossScope& scope, std::string_view what, std::string_view wayBack,
              std::string_view topic, std::string_view source, std::string_view aside,
              const std::vector<std::string>& people, const std::string& making = {}) {
    const std::string owner = scope.kind == LossScope::Person ? PersonId(scope.person) : std::string();
    const std::string t = topic.empty() ? std::string(what) : std::string(topic);
    std::vector<Item> items = Items(lines);
    for (const Item& i : items) {
        // A store's making lost once is one loss, whatever marks it
        // (a run stopped after noting it leaves the store named as made,
        // and the next run finds it missing).
        if (!making.empty() && i.making == making && i.loss.topic == t && i.loss.source == source) return false;
        if (!i.Ended() && i.loss.topic == t && i.loss.source == source && i.loss.kind == scope.kind &&
            i.owner == owner && i.loss.aside == aside) {
            // Noted again while not made good: the person who had made
            // theirs good has lost it again.
            if (scope.kind == LossScope::Person && std::count(i.good.begin(), i.good.end(), owner) > 0) break;
            return false;
        }
    }
    Item i;
    i.loss.id = std::to_string(lines.size() + 1) + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(std::time(nullptr));
    i.loss.kind = scope.kind;
    i.loss.topic = t;
    i.loss.source = std::string(source);
    i.loss.aside = std::string(aside);
    i.loss.since = Now();
    i.loss.what = std::string(what);
    i.loss.wayBack = std::string(wayBack);
    i.owner = owner;
    i.making = making;
    if (scope.kind == LossScope::EachPerson) i.of = people;
    items.push_back(std::move(i));
    Rewrite(lines, items);
    return true;
}

// The people of the state root, folded, for an item of each person; none
// (the item is then everyone's) when the record of the people holds a
// person it cannot read.
std::vector<std::string> PeopleKeys();

// What each store held, as its losses are noted and told. The ways back
// are the commands of the front doors: the program (named as a person runs
// it here when told) and its arguments; NAME, VALUE, MEDIA and PORT are the
// person's to fill in.
struct StoreLoss {
    const char* file;  // below the state root
    LossScope::Kind kind;
    const char* topic;
    const char* what;
    const char* program;
    const char* wayBack;  // its arguments
};
constexpr StoreLoss kStoreLosses[] = {
    {"registry.db", LossScope::Machine, "setup",
     "the uninstall registration, the cipher's key table of the secret texts and the settings of the Standard "
     "TCP/IP and LPR ports, which the set-up of the printers rxinstall installed wrote",
     "rxinstall", "install --media MEDIA --printer PORT"},
    {"registry.db", LossScope::Machine, "installed-options",
     "the printers' installed options (such as the finisher) and the settings kept for each printer",
     "rxprint", "--printer NAME --device NAME=VALUE"},
    {"registry.db", LossScope::Machine, "custom-sizes",
     "the custom paper sizes defined for each printer (User Defined Size 1 to 9 and Custom Size; until they are "
     "defined again, a setting or a job on one of them takes the driver's default size)",
     "rxprint", "--printer NAME --sheet-terminal"},
    {"registry.db", LossScope::EachPerson, "lists",
     "the lists kept for each printer (watermark texts, form files, per-page lists such as inserted sheets, font "
     "substitutions)",
     "rxprint", "--printer NAME --sheet-terminal"},
    {"registry.db", LossScope::EachPerson, "default-printer", "the default printer chosen, if any",
     "rxprint", "--printer NAME --make-default"},
    {"registry.db", LossScope::EachPerson, "library",
     "the registrations of setting files in the setting library, if any (the files stay in their folders)",
     "rxprint", "--printer NAME --sheet-terminal"},
    {"spooler/spooler.db", LossScope::Machine, "printers",
     "the printers installed, if any, with their ports, drivers and jobs",
     "rxinstall", "install --media MEDIA --printer PORT"},
    {"spooler/spooler.db", LossScope::Machine, "installed-options",
     "the printers' installed options (such as the finisher) and default settings",
     "rxprint", "--printer NAME --device NAME=VALUE"},
    {"spooler/spooler.db", LossScope::EachPerson, "preferences", "the printing preferences kept for each printer",
     "rxprint", "--printer NAME --sheet-terminal"},
};

// The key of the registry under which the spooler keeps each printer's
// data (and its place: its port and driver).
constexpr char16_t kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

// The topic of a printer whose settings a driver update saved in a file
// found damaged: "update-settings", a tab, the printer's name.
constexpr std::string_view kUpdateSettings = "update-settings\t";

// The topic of a printer a driver update's damaged record lost:
// "update-printer", its port and its name, split by tabs.
constexpr std::string_view kUpdatePrinter = "update-printer\t";

// Whether a text read from a record is one this system could have written
// as a name: not empty, and no control character in it.
bool PlainName(const std::string& s) { return !s.empty() && PrintableText(s) == s && s.find('\t') == std::string::npos; }

// The topic of a printer that went with the spooler's store:
// "spooler-printer", its port, its name and its driver, split by tabs.
constexpr std::string_view kSpoolerPrinter = "spooler-printer\t";

// The parts of such a topic, each a plain name and no longer than a name
// of the spooler's; false otherwise.
bool SplitSpoolerPrinter(const std::string& topic, LostPrinter& out) {
    if (topic.rfind(kSpoolerPrinter, 0) != 0) return false;
    std::vector<std::string> parts;
    for (size_t from = kSpoolerPrinter.size();;) {
        const size_t tab = topic.find('\t', from);
        parts.push_back(topic.substr(from, tab == std::string::npos ? tab : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
    }
    if (parts.size() != 3) return false;
    for (const std::string& p : parts)
        if (!PlainName(p) || p.size() > 1024) return false;
    out = {parts[0], parts[1], parts[2]};
    return true;
}

// A path below the state root, as StatePath names it (no folder made).
std::string Below(std::string_view rel) { return StateRoot() + "/" + std::string(rel); }

// The staging folder of a driver update that `record` (its Restart.dat)
// lies in: one folder of the update's ("Quillet...") in the system's
// temporary folder, named as written; empty for any other path.
std::string UpdateStaging(const std::string& record) {
    namespace fs = std::filesystem;
    const fs::path path(record);
    if (record.empty() || path.lexically_normal() != path || !PlainName(record)) return {};
    const fs::path folder = path.parent_path();
    const std::string name = folder.filename().string();
    if (folder.parent_path() != fs::path(Below("temp")) || name.rfind("Quillet", 0) != 0) return {};
    return folder.string();
}

// How a record at the top of the state root is called.
std::string RecordTitle(const std::string& name) {
    if (name == "people") return "the record of the people's folders";
    if (name == "stores") return "the record of the stores made";
    return "the record of what went";
}

// What each record's loss takes, when it is found missing (the record of
// what went, of the people's folders, of the stores made).
constexpr const char* kMissingRecordWhat[] = {
    "every notice of an earlier loss that was not given back yet, which the record of what went held (the damaged "
    "copies of the stores set aside stay where they were)",
    "which folder is whose, which the record of the people's folders held (each person gets their folder again from "
    "the registry's profile list at their next use)",
    "which stores were made, which the record of the stores made held (a store removed before its next use is not "
    "known to have been there; the stores there now are named again as they are opened)",
};

constexpr KeptKeyLoss kKeptKeyLosses[] = {
    {"driver-file-notes", "the notes (size and content digest) of the installed driver files",
     "; until the driver is installed again, a file whose note went is loaded without being held against what its "
     "installation left"},
    {"update-sources", "where each driver update installed came from (its media and the address of its Driver.ini)",
     "; until the update is run again, a door that names the update run again names it with DIR and URL to fill in"},
};

// How a record's damage is named ("3 lines of it cannot be read", "it was
// cut short or changed at its end", or both), as a pattern.
constexpr char kDamageHow[] =
    "(?:[0-9]+ lines? of it cannot be read(?:, and it was cut short or changed at its end)?|it was cut short or "
    "changed at its end)";

// What a record's item says went, when it is one of the texts this system
// writes of a record (the record of what went, of the people's folders or of
// the stores made): taken as it stands; any other text gives way to the
// record's own title.
std::string RecordLossWhat(const std::string& source, const std::string& what) {
    const std::string name = std::filesystem::path(source).filename().string();
    const std::string title = RecordTitle(name);
    const std::string how(kDamageHow);
    std::vector<std::string> shapes;
    if (name == "losses") {
        shapes = {"what the record of what went said of earlier losses beyond what can still be read of it \\(" + how +
                      "\\); what it still says is told as before",
                  "[0-9]+ entr(?:y|ies) of the record of what went that this system does not write, which are not told "
                  "and were taken out of it \\(nothing was done for them\\)"};
    } else if (name == "stores") {
        shapes = {"what the record of the stores made said of the stores beyond what can still be read of it \\(" + how +
                  "\\); a store it no longer names that was removed before its next use is not known to have been "
                  "there, and the stores there now are named again as they are opened"};
    } else if (name == "people") {
        const std::string line =
            "the line of the person [^;()]* that names the folder [^;()]*, which (?:is not one name under the users' "
            "folder|the record gives the person [^;()]* already), was not taken";
        const std::string part = "(?:" + how + "|" + line + ")";
        shapes = {"what the record of the people's folders said of the people's folders beyond what can be taken of "
                  "it \\(" + part + "(?:; " + part + ")*\\); each person it names is still one of the people, told "
                  "every loss of each person, and a person whose line cannot be read gets their folder again from the "
                  "registry's profile list at their next use"};
    }
    for (const char* missing : kMissingRecordWhat)
        if (what == missing) return what;
    for (const std::string& shape : shapes)
        if (std::regex_match(what, std::regex(shape))) return what;
    return "what " + title + " held, beyond what can still be read of it";
}

// An item written under another state root (the root moved or copied
// whole): its store or record, and the copy set aside beside it, named
// below this root. Only the places this system notes losses of are moved
// over; anything else stays as written (and is not told).
void ReRoot(Loss& l) {
    namespace fs = std::filesystem;
    const std::string root = StateRoot();
    if (l.source.empty() || l.source.rfind(root + "/", 0) == 0) return;
    std::vector<std::string> places = {"losses", "people", "stores", "temp/DamagedUpdateSettings",
                                       "installer/" + l.topic};
    for (const StoreLoss& s : kStoreLosses) places.push_back(s.file);
    // An update's record in its staging folder, below the temporary folder.
    const fs::path src(l.source);
    if (src.filename() == "Restart.dat" && src.parent_path().parent_path().filename() == "temp")
        places.push_back("temp/" + src.parent_path().filename().string() + "/Restart.dat");
    for (const std::string& place : places) {
        const std::string tail = "/" + place;
        if (l.source.size() <= tail.size() || l.source.compare(l.source.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        const std::string earlier = l.source.substr(0, l.source.size() - tail.size());
        l.source = root + tail;
        if (l.aside.rfind(earlier + "/", 0) == 0) l.aside = root + l.aside.substr(earlier.size());
        return;
    }
}

// Whether an item is one this system notes: one of its kinds of loss, of
// the store or record it notes that kind of. Anything else in the record
// (a line made up by hand, which its check cannot tell) is never told.
bool Written(const Loss& l) {
    for (const StoreLoss& s : kStoreLosses)
        if (l.topic == s.topic && l.source == Below(s.file)) return true;
    if (LostPrinter p; SplitSpoolerPrinter(l.topic, p)) return l.source == Below("spooler/spooler.db");
    if (l.topic == "record")
        return l.source == Below("losses") || l.source == Below("people") || l.source == Below("stores");
    if (l.topic.rfind(kUpdatePrinter, 0) == 0) return !UpdateStaging(l.source).empty();
    // A printer whose settings an update saved in a file found damaged:
    // the files are kept in the temporary folder's "DamagedUpdateSettings".
    if (l.topic.rfind(kUpdateSettings, 0) == 0)
        return PlainName(l.topic.substr(kUpdateSettings.size())) && l.source == Below("temp/DamagedUpdateSettings");
    // A registry key kept again outside the registry: its copy lies under
    // installer/, named as its topic.
    return KeptKeyLossOf(l.topic) != nullptr && l.source == Below("installer/" + l.topic);
}

// An item as it is told: what went and its way back are this system's own
// texts for the kind of loss (never a record's text taken as a command);
// what else the record says is told without control characters.
Loss Told(Loss l) {
    const std::string what = l.what;
    l.wayBack.clear();
    l.what = PrintableText(what);
    l.source = PrintableText(l.source);
    l.aside = PrintableText(l.aside);
    l.since = PrintableText(l.since);
    bool known = false;
    for (const StoreLoss& s : kStoreLosses)
        if (l.topic == s.topic && l.source == StatePath(s.file)) {
            l.what = s.what;
            l.wayBack = ProgramAsTyped(s.program) + " " + s.wayBack;
            known = true;
        }
    if (LostPrinter p; !known && SplitSpoolerPrinter(l.topic, p) && l.source == StatePath("spooler/spooler.db")) {
        l.what = "the printer " + p.name + " on the port " + p.port + " (its driver " + p.driver +
                 "), with its jobs";
        l.wayBack = ProgramAsTyped("rxinstall") + " install --media MEDIA --printer " + ShellWord(p.port);
        known = true;
        // Under its own name, which no other printer takes meanwhile.
        l.wayBack += " --name " + ShellWord(p.name);
    }
    if (!known && l.topic == "record") {
        l.what = RecordLossWhat(l.source, l.what);
        known = true;
    }
    if (const KeptKeyLoss* k = known ? nullptr : KeptKeyLossOf(l.topic); k != nullptr) {
        // Its damage and the entries given back, read of the text as written.
        std::smatch m;
        static const std::regex shape(std::string(".*, which the copy kept outside the registry could not give back when the "
                                           "registry was made anew \\((") +
                               kDamageHow + "); ([0-9]{1,9}) entr(?:y was|ies were) read and given back\\).*");
        l.what = std::regex_match(l.what, m, shape) ? KeptKeyLossText(*k, m[1].str(), std::stoul(m[2].str()))
                                                  : KeptKeyLossText(*k, {}, 0);
        known = true;
    }
    if (!known && l.topic.rfind(kUpdatePrinter, 0) == 0) {
        const size_t from = kUpdatePrinter.size(), tab = l.topic.find('\t', from);
        const std::string port = tab == std::string::npos ? std::string() : l.topic.substr(from, tab - from);
        const std::string name = tab == std::string::npos ? std::string() : l.topic.substr(tab + 1);
        const size_t slash = l.source.find_last_of('/');
        const std::string folder = slash == std::string::npos || slash == 0 ? std::string() : l.source.substr(0, slash);
        if (PlainName(port) && PlainName(name) && !folder.empty() && folder == UpdateStaging(l.source)) {
            l.what = "the printer " + name + " on " + port +
                     ", which the printer driver update's record lost (the new driver and its settings are kept in " +
                     folder + ")";
            l.wayBack = ProgramAsTyped("rxinstall") + " install --media " + ShellWord(folder) + " --printer " +
                        ShellWord(port) + " --settings " + ShellWord(folder);
        }
    }
    if (!known && l.topic.rfind(kUpdateSettings, 0) == 0) {
        const std::string name = l.topic.substr(kUpdateSettings.size());
        if (PlainName(name)) {
            l.what = "the installed options and default settings of the printer " + name +
                     ", which the printer driver update saved in a file found damaged";
            l.wayBack = ProgramAsTyped("rxprint") + " --printer " + ShellWord(name) + " --device NAME=VALUE";
        }
    }
    // The topic's parts (an update's printer: its port and name), each
    // without control characters.
    std::string topic;
    for (size_t from = 0;;) {
        const size_t tab = l.topic.find('\t', from);
        topic += PrintableText(l.topic.substr(from, tab == std::string::npos ? tab : tab - from));
        if (tab == std::string::npos) break;
        topic += '\t';
        from = tab + 1;
    }
    l.topic = topic;
    return l;
}


// A record of what went found damaged: what it told beyond what can still
// be read went with it. Each person of the time is told so (once: nothing
// can give it back).
std::function<void(std::vector<Line>&, const std::string&, const records::Damage&)> NoteRecordDamage(
    const std::vector<std::string>& people) {
    return [people](std::vector<Line>& lines, const std::string& aside, const records::Damage& d) {
        std::string how;
        if (d.unread > 0)
            how = std::to_string(d.unread) + (d.unread == 1 ? " line" : " lines") + " of it cannot be read";
        if (d.cut) how += std::string(how.empty() ? "" : ", and ") + "it was cut short or changed at its end";
        NoteInto(lines, LossScope{LossScope::EachPerson, {}},
                 "what the record of what went said of earlier losses beyond what can still be read of it (" + how +
                     "); what it still says is told as before",
                 {}, "record", StatePath("losses"), aside, people);
    };
}

// Whether the record of what went is damaged (checked without its lock).
bool LossesDamaged() {
    records::Damage d;
    records::Read(StatePath("losses"), &d);
    return d.found;
}

// The record's lines; a damaged record is kept aside, written again whole
// with what can be read of it and its damage noted, first. A record of the
// top of the state root found removed is noted first as well.
std::vector<Line> ReadLosses() {
    detail::CheckRecords(rx::FolderOf(StatePath("losses")));
    records::Damage d;
    std::vector<Line> lines = records::Read(StatePath("losses"), &d);
    const std::vector<Item> items = Items(lines);
    const bool foreign =
        std::any_of(items.begin(), items.end(), [](const Item& i) { return !Written(i.loss); });
    if (!d.found && !foreign) return lines;
    const std::vector<std::string> people = PeopleKeys();
    records::Update(
        StatePath("losses"),
        [&](std::vector<Line>& now) {
            // Entries of no kind this system notes: kept aside with the
            // record as it was, taken out, and their finding told once to
            // each person (never their text).
            std::vector<Item> all = Items(now), kept;
            for (Item& i : all)
                if (Written(i.loss)) kept.push_back(std::move(i));
            const size_t dropped = all.size() - kept.size();
            if (dropped == 0) return false;
            const std::string aside = records::KeepCopy(StatePath("losses"));
            Rewrite(now, kept);
            NoteInto(now, LossScope{LossScope::EachPerson, {}},
                     std::to_string(dropped) + (dropped == 1 ? " entry" : " entries") +
                         " of the record of what went that this system does not write, which are not told and were "
                         "taken out of it (nothing was done for them)",
                     {}, "record", StatePath("losses"), aside, people);
            return true;
        },
        NoteRecordDamage(people));
    return records::Read(StatePath("losses"));
}

}  // namespace


std::string LossRecordPath() { return StatePath("losses"); }

const KeptKeyLoss* KeptKeyLossOf(std::string_view topic) {
    for (const KeptKeyLoss& k : kKeptKeyLosses)
        if (topic == k.topic) return &k;
    return nullptr;
}

std::string KeptKeyLossText(const KeptKeyLoss& k, const std::string& how, size_t read) {
    std::string out = std::string(k.what) + ", which the copy kept outside the registry could not give back when the "
                                            "registry was made anew";
    if (!how.empty())
        out += " (" + how + "; " + std::to_string(read) + (read == 1 ? " entry was" : " entries were") +
               " read and given back)";
    return out + k.until;
}

std::string RecordField(const std::string& text) { return records::Escape(text); }
std::string RecordFieldRead(const std::string& field) { return records::Unescape(field); }
std::string RecordLineCheck(const std::string& line) { return records::CheckOf(line); }

bool LostSpoolerPrinterOf(const Loss& l, LostPrinter& out) {
    return l.source == StatePath("spooler/spooler.db") && SplitSpoolerPrinter(l.topic, out);
}

LONG PrinterKeysOfRegistry(std::vector<std::u16string>& names, bool& whole) {
    names.clear();
    whole = true;
    HKEY k = nullptr;
    const LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, &k);
    if (rc != ERROR_SUCCESS) return rc;
    for (DWORD i = 0;; ++i) {
        WCHAR name[260] = {};
        DWORD cch = 260;
        const LONG e = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) break;
        if (e != ERROR_SUCCESS) {
            whole = false;
            break;
        }
        names.emplace_back(name, cch);
    }
    RegCloseKey(k);
    return ERROR_SUCCESS;
}

bool NoteLoss(const LossScope& scope, std::string_view what, std::string_view wayBack, std::string_view topic,
              std::string_view source, std::string_view aside) {
    if (what.empty()) return Fail(ERROR_INVALID_PARAMETER);
    const std::vector<std::string> people =
        scope.kind == LossScope::EachPerson || LossesDamaged() ? PeopleKeys() : std::vector<std::string>();
    const std::vector<std::string> of = scope.kind == LossScope::EachPerson ? people : std::vector<std::string>();
    if (!records::Update(
            LossRecordPath(),
            [&](std::vector<Line>& lines) { return NoteInto(lines, scope, what, wayBack, topic, source, aside, of); },
            NoteRecordDamage(people)))
        return Fail(ErrorOfErrno(errno));
    return true;
}

std::vector<Loss> LossesOf(std::u16string_view person) {
    std::vector<Loss> out;
    const std::string me = PersonId(person);
    for (Item& i : Items(ReadLosses()))
        if (i.Concerns(me)) out.push_back(Told(std::move(i.loss)));
    return out;
}

std::vector<Loss> OpenLosses() {
    std::vector<Loss> out;
    for (Item& i : Items(ReadLosses()))
        if (!i.Ended()) out.push_back(Told(std::move(i.loss)));
    return out;
}

bool MadeGood(std::string_view topic, const LossScope& who, std::string_view source) {
    bool ended = false;
    const std::string me = who.kind == LossScope::Person ? PersonId(who.person) : std::string();
    // Nothing to end: no write (the record is read without its lock).
    bool any = false;
    for (const Item& i : Items(ReadLosses()))
        any = any || (i.loss.topic == topic && (source.empty() || i.loss.source == source) &&
                      (who.kind == LossScope::Machine ? !i.Ended()
                                                      : i.Concerns(me) && i.loss.kind != LossScope::Machine));
    if (!any) return false;
    const std::vector<std::string> people = LossesDamaged() ? PeopleKeys() : std::vector<std::string>();
    records::Update(LossRecordPath(), [&](std::vector<Line>& lines) {
        std::vector<Item> items = Items(lines);
        for (Item& i : items) {
            if (i.loss.topic != topic || (!source.empty() && i.loss.source != source)) continue;
            if (who.kind == LossScope::Machine) {
                if (i.Ended()) continue;
                i.good.push_back("*");
                ended = true;
            } else if (i.loss.kind != LossScope::Machine && i.Concerns(me)) {
                i.good.push_back(me);
                ended = true;
            }
        }
        if (ended) Rewrite(lines, items);
        return ended;
    }, NoteRecordDamage(people));
    return ended;
}

namespace {

// Whether a folder read from the record of the people is one this system
// gives a person: one name under the users' folder, as ProfileFolderName
// makes it, with ".000" to ".999" after it when the name was taken.
bool OnePersonsFolder(const std::u16string& folder) {
    if (folder.empty()) return false;
    for (const char16_t* own : kSystemsProfileFolders)
        if (sql::Fold(folder) == sql::Fold(own)) return false;
    if (ProfileFolderName(folder) == folder) return true;
    if (folder.size() < 5) return false;
    const std::u16string base = folder.substr(0, folder.size() - 4), tail = folder.substr(folder.size() - 4);
    const bool counted = tail[0] == u'.' && std::all_of(tail.begin() + 1, tail.end(), [](char16_t c) {
        return c >= u'0' && c <= u'9';
    });
    return counted && !base.empty() && ProfileFolderName(base) == base;
}

// Whether a person's key read from the record is one UserKeyName gives.
bool OnePersonsKey(const std::u16string& key) {
    if (key.empty() || key.size() > 255) return false;
    for (char16_t c : key)
        if (c < 0x20 || c == 0x7F || c == u'\\') return false;
    return true;
}

// What KnownPeople found of the record of the people.
struct PeopleRead {
    std::vector<PersonFolder> people;
    bool unknown = false;  // a person it names cannot be read
};

thread_local bool t_mendingPeople = false;

PeopleRead ReadPeople() {
    PeopleRead out;
    const std::string file = StatePath("people");
    records::Damage d;
    std::vector<Line> lines = records::Read(file, &d);
    // Two people never share a folder. Of the lines naming one folder, the
    // one of the person whose name the folder is made of (".000" and on
    // after it or not) is taken, else the first; whichever comes first in
    // the record, every other is refused. This returns the person whose
    // line is taken when `l` is refused for that, else nothing.
    auto ownerOf = [](const Line& l) {
        std::u16string folder = FromUtf8(l[2]);
        const size_t dot = folder.size() >= 4 ? folder.size() - 4 : std::u16string::npos;
        const bool counted = dot != std::u16string::npos && folder[dot] == u'.' &&
                             std::all_of(folder.begin() + dot + 1, folder.end(), [](char16_t c) {
                                 return c >= u'0' && c <= u'9';
                             });
        if (counted) folder.resize(dot);
        return sql::Fold(ProfileFolderName(FromUtf8(l[1]))) == sql::Fold(folder);
    };
    auto sharedFolder = [&](const std::vector<Line>& all, const Line& l) -> std::string {
        if (l[0] != "person" || l.size() < 3) return {};
        const Line* taken = nullptr;
        bool sharing = false;
        for (const Line& e : all) {
            if (e[0] != "person" || e.size() < 3 || sql::Fold(FromUtf8(e[2])) != sql::Fold(FromUtf8(l[2])) ||
                !OnePersonsKey(FromUtf8(e[1])))
                continue;
            if (sql::Fold(FromUtf8(e[1])) != sql::Fold(FromUtf8(l[1]))) sharing = true;
            if (taken == nullptr || (!ownerOf(*taken) && ownerOf(e))) taken = &e;
        }
        if (!sharing || taken == nullptr || sql::Fold(FromUtf8((*taken)[1])) == sql::Fold(FromUtf8(l[1]))) return {};
        return (*taken)[1];
    };
    auto malformed = [](const Line& l) {
        return l[0] == "person" && (l.size() < 3 || !OnePersonsKey(FromUtf8(l[1])) || !OnePersonsFolder(FromUtf8(l[2])));
    };
    auto refused = [&](const std::vector<Line>& all, const Line& l) {
        return malformed(l) || !sharedFolder(all, l).empty();
    };
    const bool anyRefused =
        std::any_of(lines.begin(), lines.end(), [&](const Line& l) { return refused(lines, l); });
    // Read while it is being mended: the lines it cannot read are people
    // all the same.
    if (d.found) out.unknown = true;
    if ((d.found || anyRefused) && !t_mendingPeople) {
        // A damaged record, or a line naming a folder that is no person's
        // (outside the users' folder, or no name this system gives): kept
        // aside as it was, written again with what can be taken of it, the
        // lines it cannot take kept as lines not read, so that the person
        // of each is still one of the people (every loss of each person is
        // told to everyone from then on); each person of the time is told
        // what was found.
        t_mendingPeople = true;
        std::string aside, how;
        std::vector<std::string> names;
        records::Update(
            file,
            [&](std::vector<Line>& now) {
                bool changed = false;
                std::vector<Line> kept;
                for (Line& l : now) {
                    if (!refused(now, l)) {
                        kept.push_back(l);
                        continue;
                    }
                    if (aside.empty()) aside = records::KeepCopy(file);
                    const std::string other = malformed(l) ? std::string() : sharedFolder(now, l);
                    names.push_back("the line of the person " + PrintableText(l.size() > 1 ? l[1] : "") +
                                    " that names the folder " + PrintableText(l.size() > 2 ? l[2] : "") +
                                    (other.empty() ? std::string(", which is not one name under the users' folder, was "
                                                                 "not taken")
                                                   : ", which the record gives the person " + PrintableText(other) +
                                                         " already, was not taken"));
                    std::string raw;
                    for (size_t i = 0; i < l.size(); ++i) raw += (i ? "\t" : "") + l[i];
                    kept.push_back({"unread", raw});
                    changed = true;
                }
                now = std::move(kept);
                return changed;
            },
            [&](std::vector<Line>& now, const std::string& copy, const records::Damage& damage) {
                aside = copy;
                for (const std::string& raw : damage.unreadLines) now.push_back({"unread", raw});
                // Cut short: the people of the lines it lost are not known.
                if (damage.cut) now.push_back({"unread", ""});
                if (damage.unread > 0)
                    how = std::to_string(damage.unread) + (damage.unread == 1 ? " line" : " lines") +
                          " of it cannot be read";
                if (damage.cut) how += std::string(how.empty() ? "" : ", and ") + "it was cut short or changed at its end";
            });
        if (!how.empty()) names.insert(names.begin(), how);
        std::string what = "what " + RecordTitle("people") + " said of the people's folders beyond what can be taken of it (";
        for (size_t i = 0; i < names.size(); ++i) what += (i ? "; " : "") + names[i];
        what += "); each person it names is still one of the people, told every loss of each person, and a person "
                "whose line cannot be read gets their folder again from the registry's profile list at their next "
                "use";
        NoteLoss(LossScope::OfEachPerson(), what, {}, "record", file, aside);
        t_mendingPeople = false;
        lines = records::Read(file);
    }
    for (const Line& l : lines) {
        if (l[0] == "unread") out.unknown = true;
        if (l[0] != "person") continue;
        if (refused(lines, l)) {
            out.unknown = true;
            continue;
        }
        out.people.push_back({FromUtf8(l[1]), FromUtf8(l[2])});
    }
    return out;
}

std::vector<std::string> PeopleKeys() {
    const PeopleRead r = ReadPeople();
    std::vector<std::string> keys;
    if (r.unknown) return keys;
    for (const PersonFolder& p : r.people) keys.push_back(sql::Fold(p.key));
    return keys;
}

}  // namespace

std::vector<PersonFolder> KnownPeople() { return ReadPeople().people; }


namespace detail {

namespace {

// The stores of a state root, below it.
constexpr const char* kStoreFiles[] = {"registry.db", "spooler/spooler.db"};

// The record of the stores made that names `store`, and its name there:
// "<root>/stores" of the state root the store lies in (the record lies in
// the root itself, so that the spooler's folder removed whole keeps it).
// Empty for a file that is none of the state root's stores.
struct MadeName {
    std::string record;
    std::string name;
};
MadeName MadeNameOf(const std::string& store) {
    for (const char* file : kStoreFiles) {
        const std::string tail = std::string("/") + file;
        if (store.size() > tail.size() && store.compare(store.size() - tail.size(), tail.size(), tail) == 0)
            return {store.substr(0, store.size() - tail.size()) + "/stores", file};
    }
    return {};
}

// The record's lines: "made <store below the root> <making>", in the order
// of the names (the same stores made give the same record, whatever made
// them first). The making tells one putting in place of the store from the
// next; a line of the earlier layout has none.
const Line* MadeLine(const std::vector<Line>& lines, const std::string& name) {
    for (const Line& l : lines)
        if (l[0] == "made" && l.size() >= 2 && l[1] == name) return &l;
    return nullptr;
}
bool Names(const std::vector<Line>& lines, const std::string& name) { return MadeLine(lines, name) != nullptr; }

thread_local bool t_mendingStores = false;

// The record of the stores made, read; one found damaged is kept aside,
// written again with what can be read of it (the lines it cannot read kept
// as they were), and each person of the time is told what it can no longer
// say: a store it named that is removed is not known to have been there.
std::vector<Line> ReadStores(const std::string& record) {
    records::Damage d;
    std::vector<Line> lines = records::Read(record, &d);
    if (!d.found || t_mendingStores) return lines;
    t_mendingStores = true;
    std::string aside, how;
    records::Update(record, [](std::vector<Line>&) { return false; },
                    [&](std::vector<Line>& now, const std::string& copy, const records::Damage& damage) {
                        aside = copy;
                        for (const std::string& raw : damage.unreadLines) now.push_back({"unread", raw});
                        if (damage.unread > 0)
                            how = std::to_string(damage.unread) + (damage.unread == 1 ? " line" : " lines") +
                                  " of it cannot be read";
                        if (damage.cut)
                            how += std::string(how.empty() ? "" : ", and ") + "it was cut short or changed at its end";
                    });
    if (!how.empty())
        NoteLoss(LossScope::OfEachPerson(),
                 "what the record of the stores made said of the stores beyond what can still be read of it (" + how +
                     "); a store it no longer names that was removed before its next use is not known to have been "
                     "there, and the stores there now are named again as they are opened",
                 {}, "record", record, aside);
    t_mendingStores = false;
    return records::Read(record);
}

// The making of the store the record names, or empty.
std::string MakingOf(const std::string& store) {
    const MadeName m = MadeNameOf(store);
    if (m.record.empty()) return {};
    const std::vector<Line> lines = ReadStores(m.record);
    const Line* l = MadeLine(lines, m.name);
    return l && l->size() >= 3 ? (*l)[2] : std::string();
}

}  // namespace

namespace {

// The printers the spooler's store held, as the spooler keeps their ports
// and drivers beside their data in the registry (RecordPrinterPlace), but
// rxprint's own; false when they cannot all be told (the registry cannot
// be read, or a printer's key has no port and driver of a name this system
// writes, as one kept before they were), so that the loss is noted as a
// whole as well.
bool PrintersKeptBeside(std::vector<LostPrinter>& out) {
    out.clear();
    std::vector<std::u16string> names;
    bool whole = true;
    const LONG rc = PrinterKeysOfRegistry(names, whole);
    // A registry replaced and not set up again since (met before the
    // spooler's store, or by this very reading) no longer holds the places
    // of the store's printers.
    if (!sql::ReplacedCopy(StatePath("registry.db")).empty()) return false;
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (rc != ERROR_SUCCESS) return false;
    for (const std::u16string& printer : names) {
        // rxprint's own printers, which its next run makes again on their
        // file: nothing of them is to install.
        if (IsOwnPrinterName(printer)) continue;
        HKEY pk = nullptr;
        const std::u16string key = std::u16string(kPrintersKey) + u"\\" + printer;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &pk) != ERROR_SUCCESS) {
            whole = false;
            continue;
        }
        auto text = [&](const char16_t* value) {
            WCHAR t[1024] = {};
            DWORD type = 0, size = sizeof t - sizeof(WCHAR);
            const bool read =
                RegQueryValueExW(pk, value, nullptr, &type, reinterpret_cast<BYTE*>(t), &size) == ERROR_SUCCESS &&
                type == REG_SZ;
            return read ? ToUtf8(t) : std::string();
        };
        LostPrinter p{text(u"Port"), ToUtf8(printer), text(u"Printer Driver")};
        RegCloseKey(pk);
        if (!PlainName(p.port) || !PlainName(p.name) || !PlainName(p.driver)) {
            // Data of a printer whose place was never kept, or not as this
            // system writes it.
            whole = false;
            continue;
        }
        out.push_back(std::move(p));
    }
    return whole;
}

// What the registry kept of the printers' places is told by the record of
// what went from now on: it goes from their keys, so that a printer that
// is not installed again is not named as one of a later store's.
void ForgetPrinterPlaces(const std::vector<LostPrinter>& printers) {
    for (const LostPrinter& p : printers) {
        const std::u16string key = std::u16string(kPrintersKey) + u"\\" + FromUtf8(p.name);
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) continue;
        RegDeleteValueW(k, u"Port");
        RegDeleteValueW(k, u"Printer Driver");
        RegCloseKey(k);
    }
}

}  // namespace

bool NoteStoreLoss(const std::string& store, const std::string& aside, const std::string& making) {
    const std::vector<std::string> people = PeopleKeys();
    // The spooler's store: each printer it held (but rxprint's own) is
    // noted by its name, port and driver, when they are known.
    const bool spooler = store == StatePath("spooler/spooler.db");
    std::vector<LostPrinter> printers;
    const bool allKnown = spooler && PrintersKeptBeside(printers);
    const bool noted = records::Update(LossRecordPath(), [&](std::vector<Line>& lines) {
        bool changed = false;
        for (const StoreLoss& s : kStoreLosses) {
            if (store != StatePath(s.file)) continue;
            if (spooler && allKnown && std::string_view(s.topic) == "printers") continue;
            const std::string wayBack = std::string(s.program) + " " + s.wayBack;
            changed = NoteInto(lines, LossScope{s.kind, {}}, s.what, wayBack, s.topic, store, aside,
                               s.kind == LossScope::EachPerson ? people : std::vector<std::string>(), making) ||
                      changed;
        }
        for (const LostPrinter& p : printers) {
            const std::string topic = std::string(kSpoolerPrinter) + p.port + "\t" + p.name + "\t" + p.driver;
            changed = NoteInto(lines, LossScope::OfMachine(), "the printer " + p.name + " on the port " + p.port,
                               "", topic, store, aside, {}, making) ||
                      changed;
        }
        return changed;
    }, NoteRecordDamage(people));
    const int e = errno;
    if (noted) ForgetPrinterPlaces(printers);
    errno = e;
    return noted;
}

bool StoreMade(const std::string& store) {
    const MadeName m = MadeNameOf(store);
    return !m.record.empty() && Names(ReadStores(m.record), m.name);
}

bool NoteStoreMade(const std::string& store) {
    const MadeName m = MadeNameOf(store);
    if (m.record.empty()) return true;
    ReadStores(m.record);
    // Each putting in place is a making of its own.
    static std::atomic<unsigned> serial{0};
    const std::string making = std::to_string(std::time(nullptr)) + "-" + std::to_string(::getpid()) + "-" +
                               std::to_string(++serial);
    return records::Update(m.record, [&](std::vector<Line>& lines) {
        std::erase_if(lines, [&](const Line& l) { return l[0] == "made" && l.size() >= 2 && l[1] == m.name; });
        lines.push_back({"made", m.name, making});
        std::sort(lines.begin(), lines.end());
        return true;
    });
}

void CheckRecords(const std::string& folder) {
    static thread_local bool checking = false;
    if (checking || t_mendingStores) return;
    checking = true;
    constexpr const char* kRecords[] = {"stores", "people", "losses"};
    auto known = [&](const std::string& name) {
        return std::any_of(std::begin(kRecords), std::end(kRecords), [&](const char* r) { return name == r; });
    };
    // The people's and the stores' records read, so that one found damaged
    // is told at this door, not only when a loss needs it.
    if (folder == rx::FolderOf(StatePath("people"))) {
        ReadPeople();
        if (::access((folder + "/stores").c_str(), F_OK) == 0) ReadStores(folder + "/stores");
    }
    std::vector<std::string> missing;
    for (const char* r : kRecords) {
        const std::string path = folder + "/" + r;
        if (::access(path.c_str(), F_OK) != 0) continue;
        for (const Line& l : records::Read(path))
            if (l[0] == "beside" && l.size() >= 2 && known(l[1]) &&
                ::access((folder + "/" + l[1]).c_str(), F_OK) != 0 &&
                std::count(missing.begin(), missing.end(), l[1]) == 0)
                missing.push_back(l[1]);
    }
    for (const std::string& m : missing) {
        const std::string file = folder + "/" + m;
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        const std::string what = kMissingRecordWhat[m == "losses" ? 0 : m == "people" ? 1 : 2];
        if (!NoteLoss(LossScope::OfEachPerson(), what, {}, "record", file, file + ".missing-" + stamp)) continue;
        // Told: the others forget it until it is made again.
        for (const char* r : kRecords) {
            const std::string path = folder + "/" + r;
            if (r == m || ::access(path.c_str(), F_OK) != 0) continue;
            records::Update(path, [&](std::vector<Line>& lines) {
                if (::access(file.c_str(), F_OK) == 0) return false;
                const size_t before = lines.size();
                std::erase_if(lines, [&](const Line& l) { return l[0] == "beside" && l.size() >= 2 && l[1] == m; });
                return lines.size() != before;
            });
        }
    }
    checking = false;
}

void RemoveAbandonedRecordWrites(const std::string& store) {
    const MadeName m = MadeNameOf(store);
    if (m.record.empty()) return;
    const size_t slash = m.record.find_last_of('/');
    const std::string folder = m.record.substr(0, slash);
    // Every record written whole beside the stores at the top of the root:
    // the stores made, the people's folders, what went.
    std::vector<std::string> prefixes;
    for (const char* record : {"stores", "people", "losses"}) prefixes.push_back(std::string(record) + ".new-");
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> gone;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        for (const std::string& prefix : prefixes) {
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string pid = name.substr(prefix.size());
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) gone.push_back(folder + "/" + name);
        }
    }
    ::closedir(d);
    for (const std::string& f : gone) ::unlink(f.c_str());
    // A record of the top of the root that another names and that is gone.
    CheckRecords(folder);
}

bool ForgetStoreMade(const std::string& store) {
    const MadeName m = MadeNameOf(store);
    if (m.record.empty() || !StoreMade(store)) return true;
    return records::Update(m.record, [&](std::vector<Line>& lines) {
        const size_t before = lines.size();
        std::erase_if(lines, [&](const Line& l) { return l[0] == "made" && l.size() >= 2 && l[1] == m.name; });
        return lines.size() != before;
    });
}

}  // namespace detail

std::string StoreMaking(const std::string& store) { return detail::MakingOf(store); }

}  // namespace rx
