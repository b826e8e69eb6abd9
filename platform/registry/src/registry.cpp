// The registry on SQLite: keys form a tree of rows (parent id, name as
// created, folded name for lookups); values are typed blobs of a key. Key
// ids are never reused, so a handle to a deleted key stays recognisable.
// HKEY_CURRENT_USER is no key of its own: it is the key of the person the
// program runs for under HKEY_USERS (rx/userenv.h).
#include "rx/winreg.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "records.h"
#include "rx/faults.h"
#include "rx/losses.h"
#include "rx/filestamp.h"
#include "rx/paths.h"
#include "rx/persons.h"
#include "rx/sqlitedb.h"
#include "rx/userenv.h"
#include "rx/wstr.h"

namespace {

using rx::sql::Db;
using rx::sql::Stmt;

constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  written INTEGER NOT NULL DEFAULT 0,
  UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded)) WITHOUT ROWID;
INSERT INTO keys(parent, name, folded) SELECT 0, column1, column2 FROM (VALUES
  ('HKEY_CLASSES_ROOT', 'hkey_classes_root'),
  ('HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
  ('HKEY_USERS', 'hkey_users'),
  ('HKEY_CURRENT_CONFIG', 'hkey_current_config'))
  WHERE column2 NOT IN (SELECT folded FROM keys WHERE parent = 0);
)sql";
// (The root keys are added only where missing: opening a registry that has
// them writes nothing, so that a full disk still lets it be read.)
// A registry made before every person had their own HKEY_CURRENT_USER holds
// a root key of that name, which its first opening gives to the person of
// the login (GiveEarlierUsersKey).

struct PredefinedKey {
    ULONG_PTR value;
    const char* folded;  // the root key's row; null for HKEY_CURRENT_USER, the person's key
};
constexpr ULONG_PTR kCurrentUser = 0x80000001u;
constexpr PredefinedKey kPredefined[] = {
    {0x80000000u, "hkey_classes_root"}, {kCurrentUser, nullptr},
    {0x80000002u, "hkey_local_machine"}, {0x80000003u, "hkey_users"},
    {0x80000005u, "hkey_current_config"},
};
// The key HKEY_CURRENT_USER stands for while the person has none yet: no
// row has it, so that reading finds nothing; writing makes the key first.
constexpr int64_t kNoKey = -1;

constexpr REGSAM kAllAccess = KEY_ALL_ACCESS;
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
constexpr ULONG_PTR kFirstHandle = 0x40000000u;

int64_t NowFiletime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (static_cast<int64_t>(ts.tv_sec) + 11644473600LL) * 10000000LL + ts.tv_nsec / 100;
}

REGSAM EffectiveAccess(REGSAM sam) {
    REGSAM a = sam & 0x00FFFFFFu & ~static_cast<REGSAM>(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (sam & 0x10000000u) a |= kAllAccess;   // GENERIC_ALL
    if (sam & 0x02000000u) a |= kAllAccess;   // MAXIMUM_ALLOWED
    if (sam & 0x80000000u) a |= KEY_READ;     // GENERIC_READ
    if (sam & 0x40000000u) a |= KEY_WRITE;    // GENERIC_WRITE
    if (sam & 0x20000000u) a |= KEY_EXECUTE;  // GENERIC_EXECUTE
    return a;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::u16string_view View(LPCWSTR s) { return s ? std::u16string_view(s, rx::WLen(s)) : std::u16string_view(); }

// Splits "a\b\c" into its parts. One trailing backslash is allowed; a
// leading one or an empty part is a bad path.
LONG SplitPath(LPCWSTR sub, std::vector<std::u16string_view>& parts) {
    std::u16string_view p = View(sub);
    if (p.empty()) return ERROR_SUCCESS;
    if (p.back() == u'\\') p.remove_suffix(1);
    if (p.empty() || p.front() == u'\\') return ERROR_BAD_PATHNAME;
    size_t start = 0;
    for (;;) {
        size_t end = p.find(u'\\', start);
        std::u16string_view part = p.substr(start, end == std::u16string_view::npos ? p.npos : end - start);
        if (part.empty()) return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
        parts.push_back(part);
        if (end == std::u16string_view::npos) break;
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// A REG_SZ value's text: its UTF-16LE bytes up to the first NUL.
std::u16string TextOf(const std::vector<BYTE>& data) {
    std::u16string v;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (!c) break;
        v += c;
    }
    return v;
}

// The system's web browser: the platform's rxbrowse beside this library
// (a Linux path), or empty when it is not there.
std::string BrowserProgram() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&BrowserProgram), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/rxbrowse";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// What a Windows installation has in its registry and programs look up:
// the App Paths entry "IEXPLORE.EXE" of the web browser, here the
// platform's own. Given to a registry without it, and again when the
// browser it names (an earlier build of the platform's) is gone.
void GiveSystemEntries(Db& db) {
    const std::string browser = BrowserProgram();
    if (browser.empty()) return;
    static const char16_t* const kPath[] = {u"HKEY_LOCAL_MACHINE", u"SOFTWARE", u"Microsoft", u"Windows",
                                            u"CurrentVersion", u"App Paths", u"IEXPLORE.EXE"};
    auto child = [&](int64_t parent, std::u16string_view name) -> int64_t {
        Stmt st(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
        st.Bind(1, parent).Bind(2, rx::sql::Fold(name));
        return st.Step() ? st.Int(0) : 0;
    };
    auto current = [&]() -> std::u16string {
        int64_t id = 0;
        for (const char16_t* part : kPath)
            if ((id = child(id, part)) == 0) return {};
        Stmt st(db, "SELECT data FROM vals WHERE key = ? AND folded = ''");
        st.Bind(1, id);
        return st.Step() ? TextOf(st.Blob(0)) : std::u16string();
    };
    const std::u16string there = current();
    if (!there.empty()) {
        const std::string mapped = rx::MapPath(there);
        const bool ours = there.size() >= 8 && there.compare(there.size() - 8, 8, u"rxbrowse") == 0;
        if (!ours || (!mapped.empty() && access(mapped.c_str(), X_OK) == 0)) return;
    }
    const std::u16string value = rx::UnmapPath(browser);
    std::vector<BYTE> data;
    for (char16_t c : value) data.insert(data.end(), {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>(c >> 8)});
    data.insert(data.end(), {0, 0});
    db.Write([&] {
        int64_t id = 0;
        for (const char16_t* part : kPath) {
            int64_t next = child(id, part);
            if (!next) {
                Stmt ins(db, "INSERT INTO keys(parent, name, folded, written) VALUES(?, ?, ?, ?)");
                ins.Bind(1, id).Bind(2, rx::ToUtf8(part)).Bind(3, rx::sql::Fold(part)).Bind(4, NowFiletime()).Run();
                next = db.LastInsertId();
            }
            id = next;
        }
        Stmt st(db, "INSERT OR REPLACE INTO vals(key, name, folded, type, data) VALUES(?, '', '', ?, ?)");
        st.Bind(1, id).Bind(2, static_cast<int64_t>(REG_SZ)).BindBlob(3, data.data(), data.size()).Run();
    });
}

// ---- what the registry keeps of the people (rx/userenv.h) ----

// A root key's row, or 0.
int64_t RootRow(Db& db, const char* folded) {
    Stmt st(db, "SELECT id FROM keys WHERE parent = 0 AND folded = ?");
    st.Bind(1, std::string_view(folded));
    return st.Step() ? st.Int(0) : 0;
}

int64_t ChildRow(Db& db, int64_t parent, std::u16string_view name) {
    Stmt st(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
    st.Bind(1, parent).Bind(2, rx::sql::Fold(name));
    return st.Step() ? st.Int(0) : 0;
}

// The key of a path below a key, made where missing (inside a write).
int64_t MakeKeyPath(Db& db, int64_t id, std::u16string_view path) {
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find(u'\\', at);
        if (end == std::u16string_view::npos) end = path.size();
        const std::u16string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        int64_t next = ChildRow(db, id, part);
        if (!next) {
            Stmt ins(db, "INSERT INTO keys(parent, name, folded, written) VALUES(?, ?, ?, ?)");
            ins.Bind(1, id).Bind(2, rx::ToUtf8(part)).Bind(3, rx::sql::Fold(part)).Bind(4, NowFiletime()).Run();
            next = db.LastInsertId();
        }
        id = next;
    }
    return id;
}

// The key of a path below a key, or 0.
int64_t FindKeyPath(Db& db, int64_t id, std::u16string_view path) {
    size_t at = 0;
    while (id && at <= path.size()) {
        size_t end = path.find(u'\\', at);
        if (end == std::u16string_view::npos) end = path.size();
        const std::u16string_view part = path.substr(at, end - at);
        at = end + 1;
        if (!part.empty()) id = ChildRow(db, id, part);
    }
    return id;
}

std::u16string StringValue(Db& db, int64_t key, std::u16string_view name) {
    Stmt st(db, "SELECT type, data FROM vals WHERE key = ? AND folded = ?");
    st.Bind(1, key).Bind(2, rx::sql::Fold(name));
    if (!st.Step() || !IsStringType(static_cast<DWORD>(st.Int(0)))) return {};
    return TextOf(st.Blob(1));
}

void SetStringValue(Db& db, int64_t key, std::u16string_view name, std::u16string_view text) {
    std::vector<BYTE> data;
    for (char16_t c : text) data.insert(data.end(), {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>(c >> 8)});
    data.insert(data.end(), {0, 0});
    Stmt st(db, "INSERT OR REPLACE INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?)");
    st.Bind(1, key).Bind(2, rx::ToUtf8(name)).Bind(3, rx::sql::Fold(name)).Bind(4, static_cast<int64_t>(REG_SZ));
    st.BindBlob(5, data.data(), data.size()).Run();
}

constexpr char16_t kProfilesFolder[] = u"C:\\Documents and Settings\\";
constexpr char16_t kProfileValue[] = u"ProfileImagePath";

// The profile folder the profile list keeps for a person's key; empty
// when it keeps none.
std::u16string StoredProfile(Db& db, std::u16string_view key) {
    const int64_t list = FindKeyPath(db, RootRow(db, "hkey_local_machine"), rx::kProfileListKey);
    const int64_t entry = list ? ChildRow(db, list, key) : 0;
    return entry ? StringValue(db, entry, kProfileValue) : std::u16string();
}

// The profile folders (their last part, folded) that the profile list
// gives people other than the one of `key`, and those the system keeps
// for itself.
std::vector<std::string> TakenProfileFolders(Db& db, std::u16string_view key) {
    std::vector<std::string> taken;
    for (const char16_t* own : rx::kSystemsProfileFolders)
        taken.push_back(rx::sql::Fold(own));
    const int64_t list = FindKeyPath(db, RootRow(db, "hkey_local_machine"), rx::kProfileListKey);
    if (!list) return taken;
    std::vector<std::pair<int64_t, std::string>> entries;
    {
        Stmt st(db, "SELECT id, folded FROM keys WHERE parent = ?");
        st.Bind(1, list);
        while (st.Step()) entries.emplace_back(st.Int(0), st.Text(1));
    }
    const std::string mine = rx::sql::Fold(key);
    for (const auto& [id, folded] : entries) {
        if (folded == mine) continue;
        const std::u16string path = StringValue(db, id, kProfileValue);
        const size_t slash = path.find_last_of(u'\\');
        if (!path.empty()) taken.push_back(rx::sql::Fold(slash == std::u16string::npos ? path : path.substr(slash + 1)));
    }
    return taken;
}

// The last part of a profile path ("C:\\Documents and Settings\\<leaf>").
std::u16string LeafOf(std::u16string_view path) {
    const size_t slash = path.find_last_of(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// The people's folders are kept beside the stores as well ("people", one
// line "person<TAB>key<TAB>folder" each), so that a registry lost does not
// take who owns which folder with it: a person's folder is theirs for good.
std::string PeopleFile() { return rx::StatePath("people"); }

// The folder the people file gives the person of `key`; empty when none.
std::u16string MappedFolder(std::u16string_view key) {
    const std::string mine = rx::sql::Fold(key);
    for (const rx::PersonFolder& p : rx::KnownPeople())
        if (rx::sql::Fold(p.key) == mine) return p.folder;
    return {};
}

// Notes the person's folder in the people file (the one the registry
// gives them now, where that differs).
void MapFolder(std::u16string_view key, std::u16string_view leaf) {
    const std::string mine = rx::sql::Fold(key), folder = rx::ToUtf8(leaf);
    rx::records::Update(PeopleFile(), [&](std::vector<rx::records::Line>& lines) {
        for (rx::records::Line& l : lines)
            if (l[0] == "person" && l.size() >= 3 && rx::sql::Fold(rx::FromUtf8(l[1])) == mine) {
                if (l[2] == folder) return false;
                l[2] = folder;
                return true;
            }
        lines.push_back({"person", rx::ToUtf8(key), folder});
        return true;
    });
}

void StoreProfile(Db& db, std::u16string_view key, std::u16string_view path) {
    const int64_t entry = MakeKeyPath(db, RootRow(db, "hkey_local_machine"),
                                      std::u16string(rx::kProfileListKey) + u"\\" + std::u16string(key));
    SetStringValue(db, entry, kProfileValue, path);
    MapFolder(key, LeafOf(path));
}

// Whether users/<leaf> of the state root is a folder that holds anything:
// someone's files, whoever the registry says they are.
bool FolderHoldsFiles(const std::string& root, std::u16string_view leaf) {
    const std::string dir = root + "/users/" + rx::ToUtf8(leaf);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return errno != ENOENT && errno != ENOTDIR;
    bool holds = false;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            holds = true;
            break;
        }
    ::closedir(d);
    return holds;
}

// Program name for the notices the registry says itself.
const char* ProgramName() {
    return program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name
                                                                            : "registry";
}

// Moves every key and value of `from` that `to` lacks into `to`, keys with
// a name `to` has already merged in turn; what `to` has stays as it is.
void MergeKeyInto(Db& db, int64_t from, int64_t to) {
    {
        Stmt st(db, "INSERT OR IGNORE INTO vals(key, name, folded, type, data) "
                    "SELECT ?, name, folded, type, data FROM vals WHERE key = ?");
        st.Bind(1, to).Bind(2, from).Run();
    }
    std::vector<std::pair<int64_t, std::string>> children;
    {
        Stmt st(db, "SELECT id, folded FROM keys WHERE parent = ?");
        st.Bind(1, from);
        while (st.Step()) children.emplace_back(st.Int(0), st.Text(1));
    }
    for (const auto& [id, folded] : children) {
        int64_t there = 0;
        {
            Stmt same(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
            same.Bind(1, to).Bind(2, std::string_view(folded));
            there = same.Step() ? same.Int(0) : 0;
        }
        if (there) {
            MergeKeyInto(db, id, there);
        } else {
            Stmt move(db, "UPDATE keys SET parent = ? WHERE id = ?");
            move.Bind(1, to).Bind(2, id).Run();
        }
    }
}

// A registry made before every person had their own HKEY_CURRENT_USER
// holds one root key of that name for everybody: it becomes the key of the
// person of the login (HKEY_USERS\<person>), whole, in one transaction (the
// key itself moves, so that nothing below it is copied or lost), together
// with the profile folder the login's account had (users/<account>/, which
// its My Documents was). A second process that opened the same registry
// meanwhile finds the key moved and does nothing. Where the person has a
// key already (a program of the earlier layout wrote one again), what that
// key lacks is taken from the earlier one. Said once, by the program that
// moved it.
void GiveEarlierUsersKey(Db& db, const std::string& root) {
    if (!RootRow(db, "hkey_current_user")) return;
    const std::u16string person = rx::LoginUserName();
    const std::u16string key = rx::UserKeyName(person);
    const bool moved = db.Write([&] {
        const int64_t earlier = RootRow(db, "hkey_current_user");
        const int64_t users = RootRow(db, "hkey_users");
        if (!earlier || !users) return false;
        const int64_t mine = ChildRow(db, users, key);
        if (!mine) {
            Stmt st(db, "UPDATE keys SET parent = ?, name = ?, folded = ?, written = ? WHERE id = ?");
            st.Bind(1, users).Bind(2, rx::ToUtf8(key)).Bind(3, rx::sql::Fold(key)).Bind(4, NowFiletime());
            st.Bind(5, earlier).Run();
        } else {
            MergeKeyInto(db, earlier, mine);
            Stmt st(db,
                    "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
                    "DELETE FROM keys WHERE id IN (SELECT id FROM t)");
            st.Bind(1, earlier).Run();
        }
        rx::FaultStep("registry.earlier-user-key-given");
        const std::u16string folder = rx::AccountFolderName();
        struct stat info {};
        if (StoredProfile(db, key).empty() && ::stat((root + "/users/" + rx::ToUtf8(folder)).c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            bool free = true;
            for (const std::string& f : TakenProfileFolders(db, key)) free = free && f != rx::sql::Fold(folder);
            for (const rx::PersonFolder& p : rx::KnownPeople())
                free = free && (rx::sql::Fold(p.folder) != rx::sql::Fold(folder) ||
                                rx::sql::Fold(p.key) == rx::sql::Fold(key));
            if (free) StoreProfile(db, key, kProfilesFolder + folder);
        }
        return true;
    });
    if (moved)
        std::fprintf(stderr,
                     "%s: the settings this state root kept for every person alike (one HKEY_CURRENT_USER, from "
                     "before each person had their own) are now %s's, the person of the login "
                     "(HKEY_USERS\\%s); every other person starts with their own\n",
                     ProgramName(), rx::ToUtf8(person).c_str(), rx::ToUtf8(key).c_str());
}

// The key a handle stands for, once resolved against the current database.
struct KeyRef {
    int64_t id = 0;
    REGSAM access = 0;
    bool predefined = false;
};

class Registry {
public:
    // Recursive: a thread's transaction holds it from its beginning to its
    // end, across the calls it makes.
    std::recursive_mutex mu;

    // The database of the current state root (reopened when RX_ROOT moved).
    Db& Database() {
        std::string root = rx::StateRoot();
        if (db_ && pid_ != rx::sql::ProcessId()) rx::sql::Abandon(std::move(db_));  // inherited over fork()
        if (!db_ || root != root_) {
            db_.reset();
            pid_ = rx::sql::ProcessId();
            rootIds_.clear();
            root_ = root;
            db_ = std::make_unique<Db>(rx::StatePath("registry.db"), kSchema);
            try {
                GiveSystemEntries(*db_);
            } catch (const std::exception& e) {  // a registry that cannot be written still reads
                OutputDebugStringA(("registry: the system's entries were not given: " + std::string(e.what()) + "\n").c_str());
            }
            try {
                GiveEarlierUsersKey(*db_, root_);
            } catch (const std::exception& e) {  // tried again at the next opening
                OutputDebugStringA(("registry: the earlier HKEY_CURRENT_USER was not given to the login's person: " +
                                    std::string(e.what()) + "\n").c_str());
            }
        }
        return *db_;
    }

    // The database is opened again at its next use (RxRegOpenStoreAgain),
    // unless a transaction is open on it.
    void OpenAgain() {
        if (db_ && sqlite3_get_autocommit(db_->get())) db_.reset();
    }

    // The person the program runs for (GetUserNameW) and the name of their
    // key under HKEY_USERS. The login's person is read again only when the
    // state root's system.ini changed.
    const std::u16string& PersonKey(std::u16string* name = nullptr) {
        if (const char* env = std::getenv("RX_USER_NAME"); env != nullptr) {
            envPerson_ = rx::FromUtf8(env);
            envKey_ = rx::UserKeyName(envPerson_);
            if (name) *name = envPerson_;
            return envKey_;
        }
        const long long before = rx::StampClockNow();
        struct stat info {};
        rx::FileStamp stamp{};
        const bool there = ::stat((root_ + "/system.ini").c_str(), &info) == 0;
        if (there) stamp = rx::StampOf(info);
        if (!login_.known || login_.root != root_ || login_.there != there || login_.stamp != stamp) {
            login_.person = rx::LoginUserName();
            login_.key = rx::UserKeyName(login_.person);
            // Kept only when the file had settled: a change within the same
            // tick of a coarse clock would leave its stamp as it was.
            login_.known = !there || rx::Settled(stamp, before);
            login_.root = root_;
            login_.there = there;
            login_.stamp = stamp;
        }
        if (name) *name = login_.person;
        return login_.key;
    }

    // The key HKEY_CURRENT_USER stands for: the person's key, made first
    // when `create` (a write); kNoKey while they have none.
    int64_t CurrentUserKey(bool create) {
        Db& db = Database();
        const std::u16string key = PersonKey();
        const int64_t users = RootId(0x80000003u, "hkey_users");
        if (!users) return kNoKey;
        if (int64_t id = ChildRow(db, users, key)) return id;
        // An earlier HKEY_CURRENT_USER that could not be given to the
        // login's person yet (the disk full at the opening) is still theirs:
        // read and written where it is, it is given at a later opening.
        if (const int64_t earlier = RootRow(db, "hkey_current_user"))
            if (rx::sql::Fold(key) == rx::sql::Fold(rx::UserKeyName(rx::LoginUserName()))) return earlier;
        if (!create) return kNoKey;
        return db.Write([&] {
            if (int64_t id = ChildRow(db, users, key)) return id;
            Stmt ins(db, "INSERT INTO keys(parent, name, folded, written) VALUES(?, ?, ?, ?)");
            ins.Bind(1, users).Bind(2, rx::ToUtf8(key)).Bind(3, rx::sql::Fold(key)).Bind(4, NowFiletime()).Run();
            const int64_t id = db.LastInsertId();
            Touch(users);
            return id;
        });
    }

    // The person's profile folder, chosen and kept at the first call: the
    // folder their name suggests, else the first of ".000", ".001", ...
    // after it that no other person has.
    std::u16string ProfileFolder() {
        Db& db = Database();
        std::u16string person;
        const std::u16string key = PersonKey(&person);
        if (std::u16string kept = StoredProfile(db, key); !kept.empty()) {
            // A folder kept before the people file was: noted there now.
            if (MappedFolder(key).empty()) MapFolder(key, LeafOf(kept));
            return kept;
        }
        return db.Write([&] {
            if (std::u16string kept = StoredProfile(db, key); !kept.empty()) return kept;
            // The folder the person had before the registry was lost.
            if (const std::u16string mapped = MappedFolder(key); !mapped.empty()) {
                const std::u16string path = kProfilesFolder + mapped;
                StoreProfile(db, key, path);
                return path;
            }
            std::vector<std::string> taken = TakenProfileFolders(db, key);
            for (const rx::PersonFolder& p : rx::KnownPeople()) taken.push_back(rx::sql::Fold(p.folder));
            const std::u16string wanted = rx::ProfileFolderName(person);
            std::u16string leaf = wanted;
            for (int n = 0; n <= 1000; ++n) {
                bool free = !FolderHoldsFiles(root_, leaf);
                for (const std::string& t : taken) free = free && t != rx::sql::Fold(leaf);
                if (free) break;
                char suffix[8];
                std::snprintf(suffix, sizeof suffix, ".%03d", n);
                leaf = wanted + rx::FromUtf8(suffix);
            }
            const std::u16string path = kProfilesFolder + leaf;
            StoreProfile(db, key, path);
            return path;
        });
    }

    // A root key's row, kept per state root.
    int64_t RootId(ULONG_PTR value, const char* folded) {
        auto it = rootIds_.find(value);
        if (it != rootIds_.end()) return it->second;
        const int64_t id = RootRow(Database(), folded);
        if (id) rootIds_.emplace(value, id);
        return id;
    }

    // `create`: the call writes below the key, so that HKEY_CURRENT_USER
    // needs the person's key made.
    LONG Resolve(HKEY h, KeyRef& out, bool create = false) {
        Database();
        auto v = reinterpret_cast<ULONG_PTR>(h);
        for (const auto& p : kPredefined) {
            if (p.value != v) continue;
            const int64_t id = p.folded ? RootId(v, p.folded) : CurrentUserKey(create);
            if (!id) return ERROR_INVALID_HANDLE;
            out = KeyRef{id, kAllAccess, true};
            return ERROR_SUCCESS;
        }
        auto it = handles_.find(v);
        if (it == handles_.end() || it->second.root != root_) return ERROR_INVALID_HANDLE;
        out = KeyRef{it->second.id, it->second.access, false};
        return ERROR_SUCCESS;
    }

    HKEY AddHandle(int64_t id, REGSAM access) {
        ULONG_PTR v = kFirstHandle + 4 * next_++;
        handles_[v] = Handle{root_, id, access};
        return reinterpret_cast<HKEY>(v);
    }

    LONG Close(HKEY h) {
        auto v = reinterpret_cast<ULONG_PTR>(h);
        for (const auto& p : kPredefined)
            if (p.value == v) return ERROR_SUCCESS;
        if (handles_.erase(v) == 0) return ERROR_INVALID_HANDLE;
        return ERROR_SUCCESS;
    }

    bool KeyExists(int64_t id) {
        Stmt st(Database(), "SELECT 1 FROM keys WHERE id = ?");
        st.Bind(1, id);
        return st.Step();
    }

    // Child key id by name, or 0.
    int64_t Child(int64_t parent, std::u16string_view name) {
        Stmt st(Database(), "SELECT id FROM keys WHERE parent = ? AND folded = ?");
        st.Bind(1, parent).Bind(2, rx::sql::Fold(name));
        return st.Step() ? st.Int(0) : 0;
    }

    void Touch(int64_t id) {
        Stmt st(Database(), "UPDATE keys SET written = ? WHERE id = ?");
        st.Bind(1, NowFiletime()).Bind(2, id).Run();
    }

private:
    struct Handle {
        std::string root;
        int64_t id;
        REGSAM access;
    };
    std::unique_ptr<Db> db_;
    pid_t pid_ = 0;
    std::string root_;
    std::unordered_map<ULONG_PTR, int64_t> rootIds_;
    std::u16string envPerson_, envKey_;
    struct {
        bool known = false, there = false;
        std::string root;
        rx::FileStamp stamp;
        std::u16string person, key;
    } login_;
    std::unordered_map<ULONG_PTR, Handle> handles_;
    ULONG_PTR next_ = 0;
};

Registry& Reg() {
    static Registry r;
    return r;
}

// The transaction of this thread (RxRegBeginTransaction): its depth, and
// the failure of the first call inside it that the store refused.
struct Transaction {
    int depth = 0;
    LONG failure = ERROR_SUCCESS;
};
thread_local Transaction tTransaction;

// Runs one registry call under the lock and maps store failures to the
// Windows codes of a registry that cannot be read or written. Inside a
// transaction, a store failure fails the transaction: SQLite may have
// rolled it back already, and no later call may be stored on its own.
template <class F>
LONG Call(LONG failure, F&& body) {
    Transaction& t = tTransaction;
    if (t.depth > 0 && t.failure != ERROR_SUCCESS) return t.failure;
    LONG rc = failure;
    try {
        std::lock_guard<std::recursive_mutex> lock(Reg().mu);
        return body(Reg());
    } catch (const std::bad_alloc&) {
        rc = ERROR_NOT_ENOUGH_MEMORY;
    } catch (const rx::sql::Error& e) {
        OutputDebugStringA(("registry: " + std::string(e.what()) + "\n").c_str());
        rc = e.full() ? ERROR_DISK_FULL : failure;
    } catch (const std::exception& e) {
        OutputDebugStringA(("registry: " + std::string(e.what()) + "\n").c_str());
    }
    if (t.depth > 0) t.failure = rc;
    return rc;
}

// Resolves a handle and checks that its key still exists and was opened
// with the access the call needs.
LONG Open(Registry& r, HKEY h, REGSAM need, KeyRef& k, bool create = false) {
    if (LONG rc = r.Resolve(h, k, create); rc != ERROR_SUCCESS) return rc;
    if ((k.access & need) != need) return ERROR_ACCESS_DENIED;
    if (!k.predefined && !r.KeyExists(k.id)) return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
}

// A string value ends with a zero character, a string list with two.
void AddMissingTerminator(DWORD type, std::vector<BYTE>& d) {
    if (d.size() < 2 || d.size() % 2 != 0) return;
    auto zeroAt = [&](size_t fromEnd) {
        return d.size() >= 2 * fromEnd && d[d.size() - 2 * fromEnd] == 0 && d[d.size() - 2 * fromEnd + 1] == 0;
    };
    if (!zeroAt(1)) d.insert(d.end(), {0, 0});
    if (type == REG_MULTI_SZ && d.size() > 2 && !zeroAt(2)) d.insert(d.end(), {0, 0});
}

// Copies a value out with the Windows size rules.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE out, LPDWORD cb) {
    if (!cb) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(data.size());
    if (!out) {
        *cb = need;
        return ERROR_SUCCESS;
    }
    if (*cb < need) {
        *cb = need;
        return ERROR_MORE_DATA;
    }
    if (need) std::copy(data.begin(), data.end(), out);
    *cb = need;
    return ERROR_SUCCESS;
}

// Copies a name into a character buffer: *cch counts the terminator on
// entry and not on return.
LONG CopyName(const std::u16string& name, LPWSTR out, LPDWORD cch) {
    if (!out || !cch) return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
    rx::WCopy(out, *cch, name);
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

void SetFiletime(FILETIME* ft, int64_t v) {
    if (!ft) return;
    ft->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
}

}  // namespace

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    return Call(ERROR_CANTWRITE, [&](Registry& r) -> LONG {
        std::vector<std::u16string_view> parts;
        if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
        KeyRef k;
        if (LONG rc = Open(r, hKey, 0, k, true); rc != ERROR_SUCCESS) return rc;
        bool created = false;
        LONG rc = r.Database().Write([&]() -> LONG {
            int64_t cur = k.id;
            for (size_t i = 0; i < parts.size(); ++i) {
                int64_t child = created ? 0 : r.Child(cur, parts[i]);
                if (!child) {
                    if (i == 0 && !(k.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
                    Stmt ins(r.Database(), "INSERT INTO keys(parent, name, folded, written) VALUES(?, ?, ?, ?)");
                    ins.Bind(1, cur).Bind(2, rx::ToUtf8(parts[i])).Bind(3, rx::sql::Fold(parts[i]));
                    ins.Bind(4, NowFiletime()).Run();
                    r.Touch(cur);
                    child = r.Database().LastInsertId();
                    created = true;
                }
                cur = child;
            }
            *phkResult = r.AddHandle(cur, EffectiveAccess(samDesired));
            return ERROR_SUCCESS;
        });
        if (rc == ERROR_SUCCESS && lpdwDisposition)
            *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return rc;
    });
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    return Call(ERROR_CANTREAD, [&](Registry& r) -> LONG {
        std::vector<std::u16string_view> parts;
        if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
        KeyRef k;
        if (LONG rc = Open(r, hKey, 0, k, parts.empty()); rc != ERROR_SUCCESS) return rc;
        int64_t cur = k.id;
        for (auto part : parts) {
            cur = r.Child(cur, part);
            if (!cur) return ERROR_FILE_NOT_FOUND;
        }
        *phkResult = r.AddHandle(cur, EffectiveAccess(samDesired));
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY hKey) {
    return Call(ERROR_INVALID_HANDLE, [&](Registry& r) { return r.Close(hKey); });
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    return Call(ERROR_CANTREAD, [&](Registry& r) -> LONG {
        KeyRef k;
        if (LONG rc = Open(r, hKey, KEY_QUERY_VALUE, k); rc != ERROR_SUCCESS) return rc;
        Stmt st(r.Database(), "SELECT type, data FROM vals WHERE key = ? AND folded = ?");
        st.Bind(1, k.id).Bind(2, rx::sql::Fold(View(lpValueName)));
        if (!st.Step()) return ERROR_FILE_NOT_FOUND;
        if (lpType) *lpType = static_cast<DWORD>(st.Int(0));
        return CopyData(st.Blob(1), lpData, lpcbData);
    });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    std::u16string_view name = View(lpValueName);
    if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
    return Call(ERROR_CANTWRITE, [&](Registry& r) -> LONG {
        std::vector<BYTE> data(lpData, lpData + cbData);
        if (IsStringType(dwType)) AddMissingTerminator(dwType, data);
        return r.Database().Write([&]() -> LONG {
            KeyRef k;
            if (LONG rc = Open(r, hKey, KEY_SET_VALUE, k, true); rc != ERROR_SUCCESS) return rc;
            Stmt st(r.Database(), "INSERT OR REPLACE INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?)");
            st.Bind(1, k.id).Bind(2, rx::ToUtf8(name)).Bind(3, rx::sql::Fold(name)).Bind(4, dwType);
            st.BindBlob(5, data.data(), data.size()).Run();
            r.Touch(k.id);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
    if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
    return Call(ERROR_CANTREAD, [&](Registry& r) -> LONG {
        KeyRef k;
        if (LONG rc = Open(r, hKey, KEY_ENUMERATE_SUB_KEYS, k); rc != ERROR_SUCCESS) return rc;
        Stmt st(r.Database(), "SELECT name, written FROM keys WHERE parent = ? ORDER BY folded LIMIT 1 OFFSET ?");
        st.Bind(1, k.id).Bind(2, dwIndex);
        if (!st.Step()) return ERROR_NO_MORE_ITEMS;
        if (LONG rc = CopyName(rx::FromUtf8(st.Text(0)), lpName, lpcchName); rc != ERROR_SUCCESS) return rc;
        if (lpClass && lpcchClass) {
            if (*lpcchClass) lpClass[0] = 0;
            *lpcchClass = 0;
        }
        SetFiletime(lpftLastWriteTime, st.Int(1));
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    return Call(ERROR_CANTREAD, [&](Registry& r) -> LONG {
        KeyRef k;
        if (LONG rc = Open(r, hKey, KEY_QUERY_VALUE, k); rc != ERROR_SUCCESS) return rc;
        Stmt st(r.Database(), "SELECT name, type, data FROM vals WHERE key = ? ORDER BY folded LIMIT 1 OFFSET ?");
        st.Bind(1, k.id).Bind(2, dwIndex);
        if (!st.Step()) return ERROR_NO_MORE_ITEMS;
        if (LONG rc = CopyName(rx::FromUtf8(st.Text(0)), lpValueName, lpcchValueName); rc != ERROR_SUCCESS)
            return rc;
        if (lpType) *lpType = static_cast<DWORD>(st.Int(1));
        return CopyData(st.Blob(2), lpData, lpcbData);
    });
}

namespace {

// Deletes a key row with its values and every key below it.
void DeleteTree(Registry& r, int64_t id) {
    Stmt st(r.Database(),
            "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
            "DELETE FROM keys WHERE id IN (SELECT id FROM t)");
    st.Bind(1, id).Run();
}

// The key named by hKey and lpSubKey (empty: hKey itself), or an error.
LONG Locate(Registry& r, HKEY hKey, LPCWSTR lpSubKey, KeyRef& base, int64_t& id) {
    std::vector<std::u16string_view> parts;
    if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    if (LONG rc = Open(r, hKey, 0, base); rc != ERROR_SUCCESS) return rc;
    id = base.id;
    for (auto part : parts) {
        id = r.Child(id, part);
        if (!id) return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_SUCCESS;
}

// A root key, or (given as a predefined handle with no subkey) the key
// HKEY_CURRENT_USER stands for: neither is deleted.
bool IsRootKey(Registry& r, int64_t id) {
    Stmt st(r.Database(), "SELECT parent FROM keys WHERE id = ?");
    st.Bind(1, id);
    return st.Step() && st.Int(0) == 0;
}

}  // namespace

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return Call(ERROR_CANTWRITE, [&](Registry& r) -> LONG {
        return r.Database().Write([&]() -> LONG {
            KeyRef base;
            int64_t id = 0;
            if (LONG rc = Locate(r, hKey, lpSubKey, base, id); rc != ERROR_SUCCESS) return rc;
            if (IsRootKey(r, id) || (base.predefined && id == base.id)) return ERROR_ACCESS_DENIED;
            Stmt sub(r.Database(), "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
            sub.Bind(1, id);
            if (sub.Step()) return ERROR_ACCESS_DENIED;  // Windows: a key with subkeys stays
            Stmt parent(r.Database(), "SELECT parent FROM keys WHERE id = ?");
            parent.Bind(1, id);
            int64_t p = parent.Step() ? parent.Int(0) : 0;
            Stmt del(r.Database(), "DELETE FROM keys WHERE id = ?");
            del.Bind(1, id).Run();
            if (p) r.Touch(p);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    return Call(ERROR_CANTWRITE, [&](Registry& r) -> LONG {
        return r.Database().Write([&]() -> LONG {
            KeyRef base;
            int64_t id = 0;
            if (LONG rc = Locate(r, hKey, lpSubKey, base, id); rc != ERROR_SUCCESS) return rc;
            if (!lpSubKey || IsRootKey(r, id) || (base.predefined && id == base.id)) {
                // Windows rule for a null subkey: empty the key, keep it.
                Stmt kids(r.Database(), "SELECT id FROM keys WHERE parent = ?");
                kids.Bind(1, id);
                std::vector<int64_t> ids;
                while (kids.Step()) ids.push_back(kids.Int(0));
                for (int64_t c : ids) DeleteTree(r, c);
                Stmt vals(r.Database(), "DELETE FROM vals WHERE key = ?");
                vals.Bind(1, id).Run();
                r.Touch(id);
                return ERROR_SUCCESS;
            }
            Stmt parent(r.Database(), "SELECT parent FROM keys WHERE id = ?");
            parent.Bind(1, id);
            int64_t p = parent.Step() ? parent.Int(0) : 0;
            DeleteTree(r, id);
            if (p) r.Touch(p);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    return Call(ERROR_CANTWRITE, [&](Registry& r) -> LONG {
        return r.Database().Write([&]() -> LONG {
            KeyRef k;
            if (LONG rc = Open(r, hKey, KEY_SET_VALUE, k); rc != ERROR_SUCCESS) return rc;
            Stmt st(r.Database(), "DELETE FROM vals WHERE key = ? AND folded = ?");
            st.Bind(1, k.id).Bind(2, rx::sql::Fold(View(lpValueName))).Run();
            if (r.Database().Changes() == 0) return ERROR_FILE_NOT_FOUND;
            r.Touch(k.id);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime) {
    if (lpReserved) return ERROR_INVALID_PARAMETER;
    return Call(ERROR_CANTREAD, [&](Registry& r) -> LONG {
        KeyRef k;
        if (LONG rc = Open(r, hKey, KEY_QUERY_VALUE, k); rc != ERROR_SUCCESS) return rc;
        DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
        {
            Stmt st(r.Database(), "SELECT name FROM keys WHERE parent = ?");
            st.Bind(1, k.id);
            while (st.Step()) {
                ++subKeys;
                maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(rx::FromUtf8(st.Text(0)).size()));
            }
        }
        {
            Stmt st(r.Database(), "SELECT name, length(data) FROM vals WHERE key = ?");
            st.Bind(1, k.id);
            while (st.Step()) {
                ++values;
                maxName = std::max<DWORD>(maxName, static_cast<DWORD>(rx::FromUtf8(st.Text(0)).size()));
                maxData = std::max<DWORD>(maxData, static_cast<DWORD>(st.Int(1)));
            }
        }
        Stmt w(r.Database(), "SELECT written FROM keys WHERE id = ?");
        w.Bind(1, k.id);
        SetFiletime(lpftLastWriteTime, w.Step() ? w.Int(0) : 0);
        if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
        if (lpcchClass) *lpcchClass = 0;
        if (lpcSubKeys) *lpcSubKeys = subKeys;
        if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
        if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
        if (lpcValues) *lpcValues = values;
        if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
        if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
        if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
        return ERROR_SUCCESS;
    });
}

void RxRegOpenStoreAgain() {
    try {
        Registry& r = Reg();
        std::lock_guard<std::recursive_mutex> lock(r.mu);
        if (tTransaction.depth == 0) r.OpenAgain();
    } catch (const std::exception& e) {
        OutputDebugStringA(("registry: " + std::string(e.what()) + "\n").c_str());
    }
}

LONG RxRegBeginTransaction() {
    Transaction& t = tTransaction;
    if (t.depth > 0) {
        ++t.depth;
        return ERROR_SUCCESS;
    }
    Registry& r = Reg();
    r.mu.lock();
    try {
        r.Database().BeginHeld();
    } catch (const rx::sql::Error& e) {
        r.mu.unlock();
        OutputDebugStringA(("registry: " + std::string(e.what()) + "\n").c_str());
        return e.full() ? ERROR_DISK_FULL : ERROR_CANTWRITE;
    } catch (const std::bad_alloc&) {
        r.mu.unlock();
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::exception& e) {
        r.mu.unlock();
        OutputDebugStringA(("registry: " + std::string(e.what()) + "\n").c_str());
        return ERROR_CANTWRITE;
    }
    t.depth = 1;
    t.failure = ERROR_SUCCESS;
    return ERROR_SUCCESS;
}

LONG RxRegEndTransaction(BOOL bCommit) {
    Transaction& t = tTransaction;
    if (t.depth == 0) return ERROR_INVALID_FUNCTION;
    if (--t.depth > 0) {
        // An inner end that gives up gives the whole transaction up.
        if (!bCommit && t.failure == ERROR_SUCCESS) t.failure = ERROR_CANCELLED;
        return t.failure;
    }
    LONG rc = bCommit ? t.failure : ERROR_SUCCESS;
    Registry& r = Reg();
    try {
        r.Database().EndHeld(bCommit && t.failure == ERROR_SUCCESS);
    } catch (const rx::sql::Error& e) {
        OutputDebugStringA(("registry: " + std::string(e.what()) + "\n").c_str());
        rc = e.full() ? ERROR_DISK_FULL : ERROR_CANTWRITE;
    } catch (const std::exception& e) {
        OutputDebugStringA(("registry: " + std::string(e.what()) + "\n").c_str());
        rc = ERROR_CANTWRITE;
    }
    t.failure = ERROR_SUCCESS;
    r.mu.unlock();
    return rc;
}

BOOL GetUserProfileDirectoryW(HANDLE, LPWSTR lpProfileDir, LPDWORD lpcchSize) {
    if (!lpcchSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string folder;
    const LONG rc = Call(ERROR_CANTWRITE, [&](Registry& r) -> LONG {
        folder = r.ProfileFolder();
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    const DWORD need = static_cast<DWORD>(folder.size() + 1);
    if (!lpProfileDir || *lpcchSize < need) {
        *lpcchSize = need;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    rx::WCopy(lpProfileDir, *lpcchSize, folder);
    *lpcchSize = need;
    return TRUE;
}
