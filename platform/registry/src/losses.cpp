// The record of what went (rx/losses.h) and the text records beside the
// stores it is kept in (records.h).
#include "rx/losses.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "records.h"
#include "rx/checksum.h"
#include "rx/folderlock.h"
#include "rx/paths.h"
#include "rx/sqlitedb.h"
#include "rx/userenv.h"
#include "rx/winbase.h"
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
    for (const char* k : {"item", "of", "good", "made", "person"})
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
            continue;
        }
        Line fields = Fields(r.text);
        if (fields.empty() || fields[0].empty()) continue;
        if (!layout && !KnownWord(fields[0])) {
            ++d.unread;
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

}  // namespace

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
    Damage damage;
    std::vector<Line> lines = Read(file, &damage);
    bool ok = true;
    // A damaged record is kept aside as it was found and written again
    // whole with what could be read of it (and what the owner notes of the
    // damage), so that it is found damaged once.
    bool whole = true;
    if (damage.found) {
        whole = false;
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string was = in >= 0 ? ReadAll(in) : std::string();
        if (in >= 0) ::close(in);
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        const std::string aside = file + ".damaged-" + stamp;
        const int out = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool kept = out >= 0 && WriteAll(out, was) && ::fsync(out) == 0;
        if (out >= 0) ::close(out);
        if (damaged) damaged(lines, kept ? aside : std::string(), damage);
    }
    if (edit(lines) || !whole) {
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
//   item  id kind topic source aside since what wayBack
//   of    id person-key        (an item of each person: one of the people of the time)
//   good  id person-key | *    (made good by that person, or for everyone)
constexpr const char* kKinds[] = {"machine", "each", "person"};

std::string KindName(LossScope::Kind k) { return kKinds[k]; }
LossScope::Kind KindOf(const std::string& s) {
    if (s == "each") return LossScope::EachPerson;
    if (s == "person") return LossScope::Person;
    return LossScope::Machine;
}

std::string PersonId(std::u16string_view person) { return sql::Fold(UserKeyName(person)); }

std::string Now() {
    char stamp[40];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return stamp;
}

struct Item {
    Loss loss;
    std::vector<std::string> of;    // each person's item: the people of the time (none: everyone)
    std::vector<std::string> good;  // person keys, or "*"
    std::string owner;              // a person's item: their key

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
};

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
            items.push_back(std::move(i));
        } else if (l[0] == "of" && l.size() >= 3) {
            if (Item* i = find(l[1])) i->of.push_back(l[2]);
        } else if (l[0] == "good" && l.size() >= 3) {
            if (Item* i = find(l[1])) i->good.push_back(l[2]);
        }
    }
    return items;
}

bool Fail(DWORD e) {
    SetLastError(e);
    return false;
}

DWORD ErrorOfErrno(int e) {
    switch (e) {
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case ENOENT: return ERROR_PATH_NOT_FOUND;
        default: return ERROR_WRITE_FAULT;
    }
}

bool NoteInto(std::vector<Line>& lines, const LossScope& scope, std::string_view what, std::string_view wayBack,
              std::string_view topic, std::string_view source, std::string_view aside,
              const std::vector<std::string>& people) {
    const std::string owner = scope.kind == LossScope::Person ? PersonId(scope.person) : std::string();
    const std::string t = topic.empty() ? std::string(what) : std::string(topic);
    for (const Item& i : Items(lines))
        if (!i.Ended() && i.loss.topic == t && i.loss.source == source && i.loss.kind == scope.kind &&
            i.owner == owner && i.loss.aside == aside) {
            // Noted again while not made good: the person who had made
            // theirs good has lost it again.
            if (scope.kind == LossScope::Person && std::count(i.good.begin(), i.good.end(), owner) > 0) break;
            return false;
        }
    const std::string id = std::to_string(lines.size() + 1) + "-" + std::to_string(::getpid()) + "-" +
                           std::to_string(std::time(nullptr));
    lines.push_back({"item", id, KindName(scope.kind), t, std::string(source), std::string(aside), Now(),
                     std::string(what), std::string(wayBack), owner});
    if (scope.kind == LossScope::EachPerson)
        for (const std::string& p : people) lines.push_back({"of", id, p});
    return true;
}

std::vector<std::string> PeopleKeys() {
    std::vector<std::string> keys;
    for (const PersonFolder& p : KnownPeople()) keys.push_back(sql::Fold(p.key));
    return keys;
}

// A record of what went found damaged: what it told beyond what can still
// be read went with it. Each person of the time is told so (once: nothing
// can give it back).
void NoteRecordDamage(std::vector<Line>& lines, const std::string& aside, const records::Damage& d) {
    std::string how;
    if (d.unread > 0) how = std::to_string(d.unread) + (d.unread == 1 ? " line" : " lines") + " of it cannot be read";
    if (d.cut) how += std::string(how.empty() ? "" : ", and ") + "it was cut short or changed at its end";
    NoteInto(lines, LossScope{LossScope::EachPerson, {}},
             "what the record of what went said of earlier losses beyond what can still be read of it (" + how +
                 "); what it still says is told as before",
             {}, "record", StatePath("losses"), aside, PeopleKeys());
}

// The record's lines; a damaged record is kept aside, written again whole
// with what can be read of it and its damage noted, first.
std::vector<Line> ReadLosses() {
    records::Damage d;
    std::vector<Line> lines = records::Read(StatePath("losses"), &d);
    if (!d.found) return lines;
    records::Update(StatePath("losses"), [](std::vector<Line>&) { return false; }, NoteRecordDamage);
    return records::Read(StatePath("losses"));
}

}  // namespace

std::string LossRecordPath() { return StatePath("losses"); }

bool NoteLoss(const LossScope& scope, std::string_view what, std::string_view wayBack, std::string_view topic,
              std::string_view source, std::string_view aside) {
    if (what.empty()) return Fail(ERROR_INVALID_PARAMETER);
    const std::vector<std::string> people = scope.kind == LossScope::EachPerson ? PeopleKeys()
                                                                                 : std::vector<std::string>();
    if (!records::Update(
            LossRecordPath(),
            [&](std::vector<Line>& lines) { return NoteInto(lines, scope, what, wayBack, topic, source, aside, people); },
            NoteRecordDamage))
        return Fail(ErrorOfErrno(errno));
    return true;
}

std::vector<Loss> LossesOf(std::u16string_view person) {
    std::vector<Loss> out;
    const std::string me = PersonId(person);
    for (Item& i : Items(ReadLosses()))
        if (i.Concerns(me)) out.push_back(std::move(i.loss));
    return out;
}

std::vector<Loss> OpenLosses() {
    std::vector<Loss> out;
    for (Item& i : Items(ReadLosses()))
        if (!i.Ended()) out.push_back(std::move(i.loss));
    return out;
}

bool MadeGood(std::string_view topic, const LossScope& who, std::string_view source) {
    bool ended = false;
    const std::string me = who.kind == LossScope::Person ? PersonId(who.person) : std::string();
    // Nothing to end: no write (the record is read without its lock).
    bool any = false;
    for (const Item& i : Items(ReadLosses()))
        any = any || (i.loss.topic == topic && (source.empty() || i.loss.source == source) && (who.kind == LossScope::Machine ? !i.Ended() : i.Concerns(me) &&
                                                                                                i.loss.kind != LossScope::Machine));
    if (!any) return false;
    records::Update(LossRecordPath(), [&](std::vector<Line>& lines) {
        for (const Item& i : Items(lines)) {
            if (i.loss.topic != topic || (!source.empty() && i.loss.source != source)) continue;
            if (who.kind == LossScope::Machine) {
                if (i.Ended()) continue;
                lines.push_back({"good", i.loss.id, "*"});
                ended = true;
            } else if (i.loss.kind != LossScope::Machine && i.Concerns(me)) {
                lines.push_back({"good", i.loss.id, me});
                ended = true;
            }
        }
        return ended;
    }, NoteRecordDamage);
    return ended;
}

std::vector<PersonFolder> KnownPeople() {
    std::vector<PersonFolder> people;
    // A damaged record of the people is kept aside and written again with
    // what can be read of it: the registry's profile list gives each person
    // met again their folder, as it gave it first.
    records::Damage d;
    records::Read(StatePath("people"), &d);
    if (d.found) records::Update(StatePath("people"), [](std::vector<Line>&) { return false; });
    for (const Line& l : records::Read(StatePath("people")))
        if (l[0] == "person" && l.size() >= 3) people.push_back({FromUtf8(l[1]), FromUtf8(l[2])});
    return people;
}

namespace detail {

namespace {

struct StoreLoss {
    const char* file;  // below the state root
    LossScope::Kind kind;
    const char* topic;
    const char* what;
    const char* wayBack;
};

// What each store held, as its losses are noted. The ways back are the
// commands of the front doors; NAME, VALUE, MEDIA and PORT are the person's
// to fill in.
constexpr StoreLoss kStoreLosses[] = {
    {"registry.db", LossScope::Machine, "setup",
     "the uninstall registration, the cipher's key table of the secret texts and the settings of the Standard "
     "TCP/IP and LPR ports, which the set-up of the printers rxinstall installed wrote",
     "rxinstall install --media MEDIA --printer PORT"},
    {"registry.db", LossScope::Machine, "installed-options",
     "the printers' installed options (such as the finisher) and the settings kept for each printer",
     "rxprint --printer NAME --device NAME=VALUE"},
    {"registry.db", LossScope::Machine, "custom-sizes",
     "the custom paper sizes defined for each printer (User Defined Size 1 to 9 and Custom Size; until they are "
     "defined again, a setting or a job on one of them takes the driver's default size)",
     "rxprint --printer NAME --sheet-terminal"},
    {"registry.db", LossScope::EachPerson, "lists",
     "the lists kept for each printer (watermark texts, form files, per-page lists such as inserted sheets, font "
     "substitutions)",
     "rxprint --printer NAME --sheet-terminal"},
    {"registry.db", LossScope::EachPerson, "default-printer", "the default printer chosen, if any",
     "rxprint --printer NAME --make-default"},
    {"registry.db", LossScope::EachPerson, "library",
     "the registrations of setting files in the setting library, if any (the files stay in their folders)",
     "rxprint --printer NAME --sheet-terminal"},
    {"spooler/spooler.db", LossScope::Machine, "printers",
     "the printers installed, if any, with their ports, drivers and jobs",
     "rxinstall install --media MEDIA --printer PORT"},
    {"spooler/spooler.db", LossScope::Machine, "installed-options",
     "the printers' installed options (such as the finisher) and default settings",
     "rxprint --printer NAME --device NAME=VALUE"},
    {"spooler/spooler.db", LossScope::EachPerson, "preferences", "the printing preferences kept for each printer",
     "rxprint --printer NAME --sheet-terminal"},
};

}  // namespace

void NoteStoreLoss(const std::string& store, const std::string& aside) {
    const std::vector<std::string> people = PeopleKeys();
    records::Update(LossRecordPath(), [&](std::vector<Line>& lines) {
        bool changed = false;
        for (const StoreLoss& s : kStoreLosses) {
            if (store != StatePath(s.file)) continue;
            changed = NoteInto(lines, LossScope{s.kind, {}}, s.what, s.wayBack, s.topic, store, aside, people) ||
                      changed;
        }
        return changed;
    }, NoteRecordDamage);
}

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

// The record's lines: "made <store below the root>", in the order of the
// names (the same stores made give the same record, whatever made them
// first).
bool Names(const std::vector<Line>& lines, const std::string& name) {
    for (const Line& l : lines)
        if (l[0] == "made" && l.size() >= 2 && l[1] == name) return true;
    return false;
}

}  // namespace

bool StoreMade(const std::string& store) {
    const MadeName m = MadeNameOf(store);
    return !m.record.empty() && Names(records::Read(m.record), m.name);
}

bool NoteStoreMade(const std::string& store) {
    const MadeName m = MadeNameOf(store);
    if (m.record.empty()) return true;
    return records::Update(m.record, [&](std::vector<Line>& lines) {
        if (Names(lines, m.name)) return false;
        lines.push_back({"made", m.name});
        std::sort(lines.begin(), lines.end());
        return true;
    });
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

}  // namespace rx
