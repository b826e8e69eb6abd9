// Every person has their own HKEY_CURRENT_USER (their key under HKEY_USERS)
// and their own profile folder; a registry of the earlier layout (one
// HKEY_CURRENT_USER for everybody) becomes the login's person's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "rx/losses.h"
#include "rx/paths.h"
#include "rx/persons.h"
#include "rx/sqlitedb.h"
#include "rx/userenv.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

extern char** environ;

namespace personstest {

using rxtest::AsPerson;

LONG SetText(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& text) {
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(h);
    return rc;
}

// A REG_SZ value, or "(none: <code>)".
std::u16string Text(HKEY root, const std::u16string& path, const char16_t* name) {
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &h);
    if (rc != ERROR_SUCCESS) return u"(none: " + rx::FromUtf8(std::to_string(rc)) + u")";
    WCHAR buf[512] = {};
    DWORD cb = sizeof buf, type = 0;
    rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return u"(none: " + rx::FromUtf8(std::to_string(rc)) + u")";
    return buf;
}

std::set<std::u16string> SubKeys(HKEY root, const char16_t* path) {
    std::set<std::u16string> out;
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &h) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        WCHAR name[300];
        DWORD n = 300;
        if (RegEnumKeyExW(h, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.insert(name);
    }
    RegCloseKey(h);
    return out;
}

std::u16string Profile() {
    WCHAR buf[MAX_PATH] = {};
    DWORD n = MAX_PATH;
    return GetUserProfileDirectoryW(nullptr, buf, &n) ? std::u16string(buf) : u"(failed)";
}

const char* const kPeople[] = {"ada", "bob", "cyr", "J\xc3\xbcrgen", "\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f",
                               "\xe6\x9d\x8e\xe9\x9b\xb7"};

}  // namespace personstest

using namespace personstest;

// Each person writes the same key and value under HKEY_CURRENT_USER and
// reads back only their own, by their name (outside ASCII too) under
// HKEY_USERS; a name in another case is the same person; HKEY_LOCAL_MACHINE
// is everybody's.
TEST(Persons, EachPersonHasTheirOwnCurrentUserKey) {
    rxtest::TempRoot root;
    for (const char* who : kPeople) {
        AsPerson as(who);
        ASSERT_EQ(SetText(HKEY_CURRENT_USER, u"Software\\Lists", u"Owner", rx::FromUtf8(who)), ERROR_SUCCESS) << who;
        ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", u"Last", rx::FromUtf8(who)), ERROR_SUCCESS);
    }
    for (const char* who : kPeople) {
        SCOPED_TRACE(who);
        AsPerson as(who);
        EXPECT_EQ(rx::ToUtf8(Text(HKEY_CURRENT_USER, u"Software\\Lists", u"Owner")), who);
        EXPECT_EQ(rx::ToUtf8(Text(HKEY_USERS, rx::FromUtf8(who) + u"\\Software\\Lists", u"Owner")), who);
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", u"Last"), u"\u674e\u96f7");
    }
    {
        AsPerson as("ADA");
        EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Lists", u"Owner"), u"ada");
    }
    {
        AsPerson as("J\xc3\x9cRGEN");  // "JÜRGEN"
        EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Lists", u"Owner"), u"J\u00fcrgen");
    }
    // A person who has written nothing finds nothing, and reading makes no
    // key for them.
    AsPerson someone("someone");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Lists", u"Owner"), u"(none: 2)");
    EXPECT_EQ(SubKeys(HKEY_USERS, nullptr).count(u"someone"), 0u);
    EXPECT_EQ(SubKeys(HKEY_USERS, nullptr).size(), std::size(kPeople));
}

// Names that are no key name of their own ("\", "%", none at all, a name
// too long for a key) name keys that no other person's name names.
TEST(Persons, EveryNameNamesAKeyOfItsOwn) {
    const std::u16string longName(300, u'x');
    struct Case {
        std::u16string name, key;
    } cases[] = {
        {u"ada", u"ada"},
        {u"\u674e\u96f7", u"\u674e\u96f7"},
        {u"", u"%"},
        {u"%", u"%25"},
        {u"a\\b", u"a%5Cb"},
        {u"a%5Cb", u"a%255Cb"},
        {u"tab\there", u"tab%09here"},
    };
    for (const Case& c : cases) EXPECT_EQ(rx::UserKeyName(c.name), c.key) << rx::ToUtf8(c.name);
    const std::u16string cut = rx::UserKeyName(longName);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ(cut.substr(0, 200), longName.substr(0, 200));
    EXPECT_NE(cut, rx::UserKeyName(longName + u"y"));
    EXPECT_TRUE(rx::sql::Fold(cut) == rx::sql::Fold(rx::UserKeyName(std::u16string(300, u'X'))))
        << "names that differ only in case are one person";

    rxtest::TempRoot root;
    std::vector<std::string> names = {"a\\b", "a%5Cb", "", "%", std::string(300, 'x'), std::string(299, 'x')};
    for (const std::string& who : names) {
        AsPerson as(who.c_str());
        ASSERT_EQ(SetText(HKEY_CURRENT_USER, u"Software", u"Owner", rx::FromUtf8(who)), ERROR_SUCCESS) << who;
    }
    for (const std::string& who : names) {
        AsPerson as(who.c_str());
        EXPECT_EQ(rx::ToUtf8(Text(HKEY_CURRENT_USER, u"Software", u"Owner")), who);
    }
    EXPECT_EQ(SubKeys(HKEY_USERS, nullptr).size(), names.size());
}

// HKEY_CURRENT_USER itself is not deleted; emptied, it stays the person's.
TEST(Persons, TheCurrentUserKeyItselfStays) {
    rxtest::TempRoot root;
    AsPerson as("ada");
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, u"Software\\X", u"v", u"1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\X", u"v"), u"(none: 2)");
    EXPECT_EQ(SubKeys(HKEY_USERS, nullptr), std::set<std::u16string>{u"ada"});
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, u"Software\\X", u"v", u"2"), ERROR_SUCCESS);
    EXPECT_EQ(Text(HKEY_USERS, u"ada\\Software\\X", u"v"), u"2");
}

// Each person gets a profile folder of their own, named after them where
// the name is a folder name, kept from the first call on; names that make
// the same folder name, or the system's own folders' names, get the next
// free one.
TEST(Persons, EachPersonHasAProfileFolderOfTheirOwn) {
    rxtest::TempRoot root;
    struct Case {
        const char* person;
        const char16_t* folder;
    } cases[] = {
        {"ada", u"ada"},
        {"\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f", u"\u0414\u0430\u0440\u044c\u044f"},
        {"\xe6\x9d\x8e\xe9\x9b\xb7", u"\u674e\u96f7"},
        {"a/b", u"a_b"},
        {"a:b", u"a_b.000"},
        {"a?b", u"a_b.001"},
        {"A_B", u"A_B.002"},  // folder names, as Windows has them, are one in any case
        {"All Users", u"All Users.000"},
        {"con", u"con_"},
        {"bob.", u"bob_"},
        {"..", u"__"},
        {"", u"user"},
    };
    for (const Case& c : cases) {
        AsPerson as(c.person);
        EXPECT_EQ(Profile(), u"C:\\Documents and Settings\\" + std::u16string(c.folder)) << c.person;
    }
    for (const Case& c : cases) {
        AsPerson as(c.person);
        EXPECT_EQ(Profile(), u"C:\\Documents and Settings\\" + std::u16string(c.folder)) << "again: " << c.person;
    }
    AsPerson ada("ADA");
    EXPECT_EQ(Profile(), u"C:\\Documents and Settings\\ada");
    // The buffer rules.
    DWORD n = 3;
    WCHAR small[3];
    EXPECT_FALSE(GetUserProfileDirectoryW(nullptr, small, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(n, 30u);
    EXPECT_FALSE(GetUserProfileDirectoryW(nullptr, nullptr, nullptr));
}

namespace personstest {

// A registry of the earlier layout, as its programs made it: the root keys
// with one HKEY_CURRENT_USER, and below it the given REG_SZ values
// ("path\name" = text).
void MakeEarlierRegistry(const std::string& file, const std::vector<std::pair<std::u16string, std::u16string>>& values) {
    rx::sql::Db db(file, R"sql(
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
  ('HKEY_CURRENT_USER', 'hkey_current_user'),
  ('HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
  ('HKEY_USERS', 'hkey_users'),
  ('HKEY_CURRENT_CONFIG', 'hkey_current_config'))
  WHERE column2 NOT IN (SELECT folded FROM keys WHERE parent = 0);
)sql");
    db.Write([&] {
        for (const auto& [where, text] : values) {
            rx::sql::Stmt root(db, "SELECT id FROM keys WHERE parent = 0 AND folded = 'hkey_current_user'");
            ASSERT_TRUE(root.Step());
            int64_t id = root.Int(0);
            const size_t last = where.rfind(u'\\');
            std::u16string path = where.substr(0, last), name = where.substr(last + 1);
            size_t at = 0;
            while (at <= path.size()) {
                size_t end = path.find(u'\\', at);
                if (end == std::u16string::npos) end = path.size();
                const std::u16string part = path.substr(at, end - at);
                at = end + 1;
                rx::sql::Stmt find(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
                find.Bind(1, id).Bind(2, rx::sql::Fold(part));
                if (find.Step()) {
                    id = find.Int(0);
                    continue;
                }
                rx::sql::Stmt ins(db, "INSERT INTO keys(parent, name, folded) VALUES(?, ?, ?)");
                ins.Bind(1, id).Bind(2, rx::ToUtf8(part)).Bind(3, rx::sql::Fold(part)).Run();
                id = db.LastInsertId();
            }
            std::vector<BYTE> data;
            for (char16_t c : text) data.insert(data.end(), {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>(c >> 8)});
            data.insert(data.end(), {0, 0});
            rx::sql::Stmt v(db, "INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?)");
            v.Bind(1, id).Bind(2, rx::ToUtf8(name)).Bind(3, rx::sql::Fold(name)).Bind(4, int64_t{REG_SZ});
            v.BindBlob(5, data.data(), data.size()).Run();
        }
    });
}

pid_t SpawnChild(const std::vector<std::string>& args, int outFd, int errFd, const std::vector<std::string>& env) {
    std::string exe = rxtest::BinDir() + "/rxreg_child";
    std::vector<char*> argv{exe.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("RX_USER_NAME=", 0) != 0) envCopy.emplace_back(*e);
    for (const std::string& e : env) envCopy.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    posix_spawn_file_actions_adddup2(&fa, errFd, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

struct ChildRun {
    int status = -1;
    std::string out, err;
};

ChildRun Finish(pid_t pid, const std::string& outFile, const std::string& errFile) {
    ChildRun r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = rxtest::ReadFile(outFile);
    r.err = rxtest::ReadFile(errFile);
    return r;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace personstest

// A registry of the earlier layout opened by two programs at once: its one
// HKEY_CURRENT_USER becomes the login's person's (system.ini's UserName),
// whole, said once by one of them; the login's account's My Documents
// becomes that person's profile folder; another person starts with nothing
// and a folder of their own.
TEST(Persons, AnEarlierRegistryBecomesTheLoginsPersonsOnceAndWhole) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nUserName=Taro\r\n");
    const std::string account = rx::ToUtf8(rx::AccountFolderName());
    fs::create_directories(root.path() + "/users/" + account + "/My Documents");
    std::vector<std::pair<std::u16string, std::u16string>> values;
    for (int i = 0; i < 50; ++i)
        values.emplace_back(u"Software\\Lists\\List" + rx::FromUtf8(std::to_string(i)) + u"\\Name",
                            u"entry " + rx::FromUtf8(std::to_string(i)));
    values.emplace_back(u"Software\\Lists\\Owner", u"everybody");
    MakeEarlierRegistry(root.path() + "/registry.db", values);

    const std::string start = root.path() + "/start";
    std::vector<pid_t> pids;
    for (int i = 0; i < 3; ++i) {
        const std::string out = root.path() + "/out" + std::to_string(i), err = root.path() + "/err" + std::to_string(i);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Two as the login's person, one as somebody else.
        pids.push_back(SpawnChild({"readat", "Software\\Lists", "Owner", start}, o, e,
                                  i == 2 ? std::vector<std::string>{"RX_USER_NAME=bob"} : std::vector<std::string>{}));
        ::close(o);
        ::close(e);
    }
    std::ofstream(start).put('x');
    std::string said;
    for (int i = 0; i < 3; ++i) {
        const ChildRun r =
            Finish(pids[i], root.path() + "/out" + std::to_string(i), root.path() + "/err" + std::to_string(i));
        said += r.err;
        if (i < 2) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "everybody");
        } else {
            EXPECT_EQ(r.status, 3) << "another person has none of it: " << r.out << r.err;
        }
    }
    EXPECT_EQ(Count(said, "are now Taro's, the person of the login (HKEY_USERS\\Taro)"), 1u) << said;

    // Everything is the login's person's, nothing is left of the earlier key.
    AsPerson login(nullptr);
    for (const auto& [where, text] : values) {
        const size_t last = where.rfind(u'\\');
        EXPECT_EQ(Text(HKEY_CURRENT_USER, where.substr(0, last), where.c_str() + last + 1), text);
    }
    EXPECT_EQ(SubKeys(HKEY_USERS, nullptr), std::set<std::u16string>{u"Taro"});
    EXPECT_EQ(Profile(), u"C:\\Documents and Settings\\" + rx::FromUtf8(account));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((root.path() + "/registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM keys WHERE parent = 0 AND folded = 'hkey_current_user'",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 0) << "the earlier key is gone";
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    AsPerson bob("bob");
    EXPECT_EQ(Profile(), u"C:\\Documents and Settings\\bob");
}

// A person who has a key already when the earlier key comes back (a program
// of the earlier layout made it again): what the person's key lacks is
// taken from it, what it has stays.
TEST(Persons, AnEarlierKeyMetAgainFillsInWhatThePersonLacks) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nUserName=Taro\r\n");
    MakeEarlierRegistry(root.path() + "/registry.db",
                        {{u"Software\\A\\Kept", u"earlier"}, {u"Software\\A\\Added", u"earlier"}});
    AsPerson login(nullptr);
    ASSERT_EQ(Text(HKEY_CURRENT_USER, u"Software\\A", u"Kept"), u"earlier");
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, u"Software\\A", u"Kept", u"since"), ERROR_SUCCESS);
    rx::ResetStateRoot();
    const std::string other = root.path() + "/other";
    fs::create_directories(other);
    {
        // Another root in between, so that the registry is opened again.
        setenv("RX_ROOT", other.c_str(), 1);
        rx::ResetStateRoot();
        EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\A", u"Kept"), u"(none: 2)");
        setenv("RX_ROOT", root.path().c_str(), 1);
        rx::ResetStateRoot();
    }
    MakeEarlierRegistry(root.path() + "/registry.db",
                        {{u"Software\\A\\Kept", u"again"}, {u"Software\\B\\New", u"again"}});
    EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\A", u"Kept"), u"since");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\A", u"Added"), u"earlier");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\B", u"New"), u"again");
}

// An earlier registry whose opening meets a full disk stays as it is and is
// still the login's person's to read; one whose opening is killed while it
// gives the key away (inside the transaction) loses nothing: the next
// opening gives it whole, and says so.
TEST(Persons, AnEarlierRegistryMetByAFullDiskOrAKillKeepsItsKey) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nUserName=Taro\r\n");
    MakeEarlierRegistry(root.path() + "/registry.db",
                        {{u"Software\\Lists\\Owner", u"everybody"}, {u"Software\\Lists\\A\\B\\Deep", u"kept"}});
    const std::string start = root.path() + "/start";
    std::ofstream(start).put('x');
    auto run = [&](const std::vector<std::string>& env) {
        const std::string out = root.path() + "/out", err = root.path() + "/err";
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = SpawnChild({"readat", "Software\\Lists", "Owner", start}, o, e, env);
        ::close(o);
        ::close(e);
        return Finish(pid, out, err);
    };
    const ChildRun full = run({"RX_FAULT_DISK_FULL_AT=1"});
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.out, "everybody");
    EXPECT_EQ(full.err.find("are now Taro's"), std::string::npos) << full.err;

    const ChildRun killed = run({"RX_FAULT_STOP_AT=1"});
    EXPECT_EQ(killed.status, -1) << "killed at the step inside the transaction: " << killed.out << killed.err;

    const ChildRun given = run({});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out, "everybody");
    EXPECT_EQ(Count(given.err, "are now Taro's"), 1u) << given.err;
    AsPerson login(nullptr);
    EXPECT_EQ(Text(HKEY_USERS, u"Taro\\Software\\Lists\\A\\B", u"Deep"), u"kept");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Lists", u"Owner"), u"everybody");
}

namespace personstest {

// The registry of this process is left (another root opened meanwhile),
// so that the next call opens the file again, as a later process does.
void LeaveRegistry() {
    const std::string root = std::getenv("RX_ROOT");
    {
        rxtest::TempRoot other;
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k) == ERROR_SUCCESS) RegCloseKey(k);
    }
    setenv("RX_ROOT", root.c_str(), 1);
    rx::ResetStateRoot();
}

// The registry of the state root written over with garbage, as a damaged
// one is met: the next call sets it aside and goes on with an empty one.
void LoseRegistry() {
    LeaveRegistry();
    const std::string file = rx::StatePath("registry.db");
    std::string bytes = rxtest::ReadFile(file);
    ASSERT_GE(bytes.size(), 4096u);
    for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(i * 7 + 1);
    rxtest::WriteFile(file, bytes);
    for (const char* extra : {"-wal", "-shm"}) fs::remove(file + extra);
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k) == ERROR_SUCCESS) RegCloseKey(k);
    ASSERT_FALSE(rx::sql::ReplacedCopy(file).empty()) << rx::sql::LastDamage();
}

}  // namespace personstest

// A person's folder is theirs for good: the registry lost, each person gets
// back their own folder (the people file beside the stores keeps who owns
// which), "a_b" does not get the folder of "a/b" that holds a/b's files,
// and no folder that holds someone's files is given to a person the people
// file does not name for it; an empty one is.
TEST(Persons, AFolderStaysThePersonsThroughARegistryLost) {
    rxtest::TempRoot root;
    const std::u16string base = u"C:\\Documents and Settings\\";
    for (const char* who : {"a/b", "ada", "\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f"}) {
        AsPerson as(who);
        const std::u16string p = Profile();
        ASSERT_EQ(p.rfind(base, 0), 0u) << who;
        // Their files, as a save to My Documents leaves them.
        const std::string docs = rx::MapPath(p + u"\\My Documents");
        fs::create_directories(docs);
        rxtest::WriteFile(docs + "/own.qsf", who);
    }
    LoseRegistry();
    struct Case {
        const char* person;
        const char16_t* folder;
    } cases[] = {
        {"a_b", u"a_b.000"},  // a/b's folder, which the empty registry does not name, holds a/b's files
        {"a/b", u"a_b"},
        {"ada", u"ada"},
        {"\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f", u"\u0414\u0430\u0440\u044c\u044f"},
    };
    for (const Case& c : cases) {
        AsPerson as(c.person);
        EXPECT_EQ(Profile(), base + c.folder) << c.person;
    }
    EXPECT_EQ(rxtest::ReadFile(rx::MapPath(base + u"a_b\\My Documents\\own.qsf")), "a/b");
    // Folders the people file names nobody for: one holding files is
    // someone's, an empty one is free.
    fs::create_directories(root.path() + "/users/eve/My Documents");
    rxtest::WriteFile(root.path() + "/users/eve/My Documents/x.qsf", "not eve's");
    fs::create_directories(root.path() + "/users/fay");
    {
        AsPerson eve("eve");
        EXPECT_EQ(Profile(), base + u"eve.000");
    }
    {
        AsPerson fay("fay");
        EXPECT_EQ(Profile(), base + u"fay");
    }
    // Lost once more: the same folders again.
    LoseRegistry();
    for (const Case& c : cases) {
        AsPerson as(c.person);
        EXPECT_EQ(Profile(), base + c.folder) << "again: " << c.person;
    }
    AsPerson eve("EVE");
    EXPECT_EQ(Profile(), base + u"eve.000");
}

// A line of the people's record names a person's folder: taken only when
// it is one name under the users' folder as this system gives it (the
// person's name made a folder name, ".000" to ".999" after it when taken),
// whatever the record's layout, and no other person's; any other line is refused, told to each
// person as what the record could not say, and the person gets a folder of
// their own under the users' folder.
TEST(Persons, APeopleLineNamingNoFolderOfTheUsersFolderIsRefusedAndNamed) {
    const std::u16string base = u"C:\\Documents and Settings\\";
    const struct {
        const char* folder;
        bool taken;
    } cases[] = {
        {"../../../x", false}, {"..", false},       {"a/b", false},       {"C:\\WINDOWS", false},
        {"con", false},        {"x\x1b[2J", false}, {"x ", false},       {"", false},
        {"zed", true},         {"zed.004", true},   {"All Users.000", true}, {"con_", true},
        // The system's own folders are no person's.
        {"All Users", false},  {"default user", false}, {"NetworkService", false},
        // Two people never share a folder: ada's, named for zed, is refused,
        // whether zed's line comes before ada's or after it.
        {"ada", false},        {"ADA", false},
    };
    enum Layout { Earlier, EarlierZedFirst, Unsealed };
    for (const auto& c : cases) {
        for (const Layout layout : {Earlier, EarlierZedFirst, Unsealed}) {
            const bool earlier = layout != Unsealed;
            SCOPED_TRACE(std::string(c.folder) + (layout == Earlier           ? " (the earlier layout)"
                                                  : layout == EarlierZedFirst ? " (the earlier layout, zed first)"
                                                                              : " (an unsealed line)"));
            rxtest::TempRoot root;
            {
                AsPerson ada("ada");
                ASSERT_EQ(Profile(), base + u"ada");
            }
            const std::string people = rx::StatePath("people");
            std::string bytes = rxtest::ReadFile(people);
            const std::string line = std::string("person\tzed\t") + c.folder + "\n";
            if (layout == Earlier) bytes = "person\tada\tada\n" + line;  // no checks, no seal
            else if (layout == EarlierZedFirst) bytes = line + "person\tada\tada\n";
            else bytes.insert(bytes.rfind('\n', bytes.size() - 2) + 1, line);
            rxtest::WriteFile(people, bytes);
            // With the registry lost, ada's folder is the one her line names.
            if (layout == EarlierZedFirst) LoseRegistry();
            // An unsealed line is not one its writer wrote, whatever it says.
            const std::u16string wanted = earlier && c.taken ? rx::FromUtf8(c.folder) : u"zed";
            {
                AsPerson zed("zed");
                const std::u16string p = Profile();
                EXPECT_EQ(p, base + wanted);
                EXPECT_EQ(p.rfind(base, 0), 0u) << rx::ToUtf8(p);
                EXPECT_EQ(p.find(u"..", base.size()), std::u16string::npos) << rx::ToUtf8(p);
            }
            {
                AsPerson ada("ada");
                EXPECT_EQ(Profile(), base + u"ada");
            }
            EXPECT_FALSE(fs::exists(root.path() + "/windows/My Documents"));
            int named = 0;
            for (const rx::Loss& l : rx::LossesOf(u"ada"))
                if (l.topic == "record" && l.source == people) {
                    ++named;
                    EXPECT_TRUE(fs::exists(l.aside)) << l.aside;
                    if (earlier) EXPECT_NE(l.what.find("was not taken"), std::string::npos) << l.what;
                    for (char ch : l.what) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << l.what;
                }
            EXPECT_EQ(named, c.taken && earlier ? 0 : 1);
        }
    }
}
