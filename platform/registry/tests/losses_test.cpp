// The record of what went: written in the step that sets a damaged store
// aside, beside the stores (a store lost again does not take it), told to
// each person until they make their own good, the machine's part until it
// is given back once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rx/losses.h"
#include "rx/paths.h"
#include "rx/sqlitedb.h"
#include "rx/userenv.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace lossestest {

class As {
public:
    explicit As(const char* who) {
        if (const char* now = std::getenv("RX_USER_NAME")) before_ = now, had_ = true;
        setenv("RX_USER_NAME", who, 1);
    }
    ~As() {
        if (had_) setenv("RX_USER_NAME", before_.c_str(), 1);
        else unsetenv("RX_USER_NAME");
    }

private:
    std::string before_;
    bool had_ = false;
};

// The person's profile folder asked, as every first use does: the person is
// one of the state root's people from then on.
void Arrive(const char* who) {
    As as(who);
    WCHAR buf[MAX_PATH] = {};
    DWORD n = MAX_PATH;
    ASSERT_TRUE(GetUserProfileDirectoryW(nullptr, buf, &n)) << who;
}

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

void Damage(const std::string& file) {
    std::string bytes = rxtest::ReadFile(file);
    ASSERT_GE(bytes.size(), 4096u);
    for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(i * 7 + 1);
    rxtest::WriteFile(file, bytes);
    for (const char* extra : {"-wal", "-shm"}) fs::remove(file + extra);
}

// The registry met again after it was written over: set aside, replaced.
void LoseRegistry() {
    LeaveRegistry();
    Damage(rx::StatePath("registry.db"));
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_FALSE(rx::sql::ReplacedCopy(rx::StatePath("registry.db")).empty()) << rx::sql::LastDamage();
}

std::vector<std::string> Topics(const char* who) {
    std::vector<std::string> t;
    for (const rx::Loss& l : rx::LossesOf(rx::FromUtf8(who))) t.push_back(l.topic);
    std::sort(t.begin(), t.end());
    return t;
}

using Strings = std::vector<std::string>;

const char* const kThree[] = {"ada", "bob", "J\xc3\xbcrgen"};

}  // namespace lossestest

using namespace lossestest;

// The registry lost: the open that found it damaged noted, before it went
// on, what went with it: the machine's part (for everyone) and each
// person's of the three people there were (a person who came after has
// only the machine's); the damaged copy it names is where it was set aside.
TEST(Losses, AStoreSetAsideNotesWhatWentWithItForEachPerson) {
    rxtest::TempRoot root;
    for (const char* who : kThree) Arrive(who);
    lossestest::LoseRegistry();
    const Strings all = {"custom-sizes", "default-printer", "installed-options", "library", "lists", "setup"};
    for (const char* who : kThree) EXPECT_EQ(Topics(who), all) << who;
    EXPECT_EQ(Topics("zoe"), (Strings{"custom-sizes", "installed-options", "setup"}));
    const std::vector<rx::Loss> ada = rx::LossesOf(u"ADA");  // one person in any case
    ASSERT_EQ(ada.size(), all.size());
    for (const rx::Loss& l : ada) {
        EXPECT_EQ(l.source, rx::StatePath("registry.db"));
        EXPECT_EQ(l.aside, rx::sql::ReplacedCopy(rx::StatePath("registry.db")));
        EXPECT_TRUE(fs::exists(l.aside)) << l.aside;
        EXPECT_EQ(l.since.size(), 23u) << l.since;
        EXPECT_FALSE(l.what.empty());
        EXPECT_FALSE(l.wayBack.empty()) << l.topic;
    }
    // The record is no part of the stores.
    EXPECT_EQ(fs::path(rx::LossRecordPath()).parent_path(), fs::path(rx::StatePath("registry.db")).parent_path());
}

// A store removed, alone (its write-ahead log and index, kept after its
// last close, left beside it), with its log and index, or with its whole
// folder: the open that finds it gone notes what went with it as for a
// damaged store, for each person of the time, under a mark that names no
// file, says it once, and goes on with a new, empty one. The state root's
// record of the stores made, kept beside the record of what went, knows it
// was there; a store made before the record was kept is named in it at its
// next open. A state root where no store was yet notes nothing; nor does a
// damaged store set aside (told as damaged only). Whatever was met, the new
// store is in the record: removed with its log and index in turn, it is
// told as found missing.
TEST(Losses, AStoreRemovedIsNotedAsWhatWentWithIt) {
    const Strings registry = {"custom-sizes", "default-printer", "installed-options", "library", "lists", "setup"};
    const Strings spooler = {"installed-options", "preferences", "printers"};
    struct Case {
        const char* what;
        const char* store;
        std::vector<const char*> removed;  // below the state root, after the store was made and closed
        bool made;                         // the store was made before (false: a fresh root)
        bool damaged;                      // written over instead
        bool unrecorded;                   // made before the record of the stores made was kept
        Strings topics;                    // what each person is told went
    } cases[] = {
        {"the registry removed", "registry.db", {"registry.db"}, true, false, false, registry},
        {"the spooler's store removed", "spooler/spooler.db", {"spooler/spooler.db"}, true, false, false, spooler},
        {"the registry removed with its log and index", "registry.db",
         {"registry.db", "registry.db-wal", "registry.db-shm"}, true, false, false, registry},
        {"the registry removed, its index left", "registry.db", {"registry.db", "registry.db-wal"}, true, false,
         false, registry},
        {"the spooler's folder removed", "spooler/spooler.db", {"spooler"}, true, false, false, spooler},
        {"the registry made before the record, opened since, removed with its log and index", "registry.db",
         {"registry.db", "registry.db-wal", "registry.db-shm"}, true, false, true, registry},
        {"a fresh state root", "spooler/spooler.db", {}, false, false, false, {}},
        {"the spooler's store damaged", "spooler/spooler.db", {}, true, true, false, spooler},
    };
    const char* schema = "CREATE TABLE IF NOT EXISTS t(k INTEGER);";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rxtest::TempRoot root;
        for (const char* who : {"ada", "bob"}) lossestest::Arrive(who);
        lossestest::LeaveRegistry();
        const std::string file = rx::StatePath(c.store);
        if (c.made) {
            {
                rx::sql::Db db(file, schema);
                db.Write([&] { db.Exec("INSERT INTO t VALUES(1)"); });
            }
            ASSERT_TRUE(fs::exists(file + "-wal") && fs::exists(file + "-shm")) << file;
            if (c.unrecorded) {
                // As an earlier version left it: no record; its next open
                // names it.
                ASSERT_TRUE(fs::remove(root.path() + "/stores"));
                rx::sql::Db db(file, schema);
            }
            for (const char* gone : c.removed) ASSERT_GT(fs::remove_all(root.path() + "/" + gone), 0u) << gone;
            if (c.damaged) lossestest::Damage(file);
        }
        const size_t met = rx::sql::DamagesMet().size();
        {
            rx::sql::Db db(file, schema);
            rx::sql::Stmt q(db, "SELECT COUNT(*) FROM t");
            ASSERT_TRUE(q.Step());
            EXPECT_EQ(q.Int(0), 0) << "a new, empty store";
        }
        for (const char* who : {"ada", "bob"}) EXPECT_EQ(lossestest::Topics(who), c.topics) << who;
        std::vector<rx::sql::Replacement> now = rx::sql::DamagesMet();
        ASSERT_EQ(now.size(), met + (c.topics.empty() ? 0 : 1));
        if (c.topics.empty()) {
            EXPECT_EQ(rx::sql::ReplacedCopy(file), "");
        } else {
            const std::string mark = rx::sql::ReplacedCopy(file);
            EXPECT_EQ(now.back().store, file);
            EXPECT_EQ(now.back().aside, mark);
            EXPECT_EQ(rx::sql::FoundMissing(mark), !c.damaged) << mark;
            EXPECT_EQ(fs::exists(mark), c.damaged) << mark;
            EXPECT_EQ(now.back().text.find(file + (c.damaged ? " is damaged" : " is missing: it was removed")), 0u)
                << now.back().text;
            for (const rx::Loss& l : rx::LossesOf(u"ada")) {
                EXPECT_EQ(l.source, file);
                EXPECT_EQ(l.aside, mark);
            }
        }
        // Opened again: nothing new is noted.
        { rx::sql::Db db(file, schema); }
        EXPECT_EQ(rx::sql::DamagesMet().size(), now.size());
        EXPECT_EQ(rx::LossesOf(u"bob").size(), c.topics.size());
        // The new store removed with its log and index: found missing.
        for (const char* extra : {"", "-wal", "-shm"}) ASSERT_TRUE(fs::remove(file + extra)) << extra;
        { rx::sql::Db db(file, schema); }
        now = rx::sql::DamagesMet();
        ASSERT_GT(now.size(), 0u);
        EXPECT_EQ(now.back().store, file);
        EXPECT_TRUE(rx::sql::FoundMissing(now.back().aside)) << now.back().text;
    }
}

// Processes that open a removed registry at once: one of them finds it
// missing and notes what went, once; the others go on with the new one it
// put in place.
TEST(Losses, AStoreRemovedIsNotedOnceByProcessesOpeningItAtOnce) {
    rxtest::TempRoot root;
    for (const char* who : {"ada", "bob"}) lossestest::Arrive(who);
    lossestest::LeaveRegistry();
    const std::string file = rx::StatePath("registry.db");
    for (const char* extra : {"", "-wal", "-shm"}) ASSERT_TRUE(fs::remove(file + extra)) << extra;
    const std::string start = root.path() + "/../start-" + std::to_string(::getpid());
    const std::string child = rxtest::BinDir() + "/rxreg_child";
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execl(child.c_str(), child.c_str(), "readat", "Software\\Probe", "v", start.c_str(), nullptr);
            ::_exit(127);
        }
        children.push_back(pid);
    }
    rxtest::WriteFile(start, "");
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The key is not in the new, empty registry (3); 127: not started.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    }
    fs::remove(start);
    const Strings all = {"custom-sizes", "default-printer", "installed-options", "library", "lists", "setup"};
    for (const char* who : {"ada", "bob"}) EXPECT_EQ(lossestest::Topics(who), all) << who;
    EXPECT_TRUE(rx::sql::FoundMissing(rx::sql::ReplacedCopy(file))) << rx::sql::ReplacedCopy(file);
}

// Made good per person: ada giving back her lists ends her notice only;
// the machine's installed options given back end for everyone. A loss met
// again (the registry lost a second time) is told anew, also to ada; what
// was noted stays through it.
TEST(Losses, EachPersonsNoticeEndsWithTheirOwnGivingBack) {
    rxtest::TempRoot root;
    for (const char* who : kThree) Arrive(who);
    lossestest::LoseRegistry();
    EXPECT_TRUE(rx::MadeGood("lists", rx::LossScope::OfPerson(u"ada")));
    EXPECT_FALSE(rx::MadeGood("lists", rx::LossScope::OfPerson(u"ada")));  // nothing more to end
    EXPECT_EQ(Topics("ada"), (Strings{"custom-sizes", "default-printer", "installed-options", "library", "setup"}));
    EXPECT_EQ(Topics("bob"),
              (Strings{"custom-sizes", "default-printer", "installed-options", "library", "lists", "setup"}));
    // A person cannot end the machine's part.
    EXPECT_FALSE(rx::MadeGood("installed-options", rx::LossScope::OfPerson(u"bob")));
    EXPECT_TRUE(rx::MadeGood("installed-options", rx::LossScope::OfMachine()));
    for (const char* who : kThree) {
        const Strings t = Topics(who);
        EXPECT_EQ(std::count(t.begin(), t.end(), "installed-options"), 0) << who;
    }
    // The second loss: told again to everyone, the first's open items kept.
    lossestest::LoseRegistry();
    const Strings ada = Topics("ada");
    EXPECT_EQ(std::count(ada.begin(), ada.end(), "lists"), 1);
    EXPECT_EQ(std::count(ada.begin(), ada.end(), "installed-options"), 1);
    EXPECT_EQ(std::count(ada.begin(), ada.end(), "setup"), 2);
}

// What another part of the system notes (a driver file found changed in
// place): told to its person only, or to everyone for the machine; the
// same loss noted twice is one item; a note without words is refused.
TEST(Losses, APartOfTheSystemNotesItsOwnLoss) {
    rxtest::TempRoot root;
    ASSERT_TRUE(rx::NoteLoss(rx::LossScope::OfPerson(u"J\u00fcrgen"), "the form file Invoice.frm",
                             "rxprint --set 879=3", "form:invoice", "/forms/Invoice.frm"));
    ASSERT_TRUE(rx::NoteLoss(rx::LossScope::OfPerson(u"J\u00fcrgen"), "the form file Invoice.frm",
                             "rxprint --set 879=3", "form:invoice", "/forms/Invoice.frm"));
    ASSERT_TRUE(rx::NoteLoss(rx::LossScope::OfMachine(), "the renderer RUVA6G2.DLL, changed in place", "",
                             "driver-file"));
    EXPECT_EQ(Topics("J\xc3\xbcrgen"), (Strings{"driver-file", "form:invoice"}));
    EXPECT_EQ(Topics("ada"), (Strings{"driver-file"}));
    EXPECT_FALSE(rx::NoteLoss(rx::LossScope::OfMachine(), "", ""));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(rx::MadeGood("form:invoice", rx::LossScope::OfPerson(u"j\u00fcrgen")));
    EXPECT_EQ(Topics("J\xc3\xbcrgen"), (Strings{"driver-file"}));
    // A record that cannot be written says so.
    fs::remove(rx::LossRecordPath());
    fs::create_directories(rx::LossRecordPath());
    EXPECT_FALSE(rx::NoteLoss(rx::LossScope::OfMachine(), "the port settings", ""));
    fs::remove(rx::LossRecordPath());
}

// The record of what went changed in place (its size kept) or cut short:
// what can still be read of it is told as before, the damaged copy is kept
// aside, and each person of the time is told once that what the record said
// beyond that went with it. A record of the earlier layout (no checks, no
// seal) is read as it stands.
TEST(Losses, ARecordChangedInPlaceOrCutIsToldToEachPersonOnce) {
    struct Case {
        const char* name;
        bool cut;
        std::function<void(const std::string&)> damage;
    };
    const Case cases[] = {
        {"a line changed in place", false,
         [](const std::string& f) {
             std::string b = rxtest::ReadFile(f);
             const size_t at = b.find("\tlists\t");  // inside the each-person item of the lists
             ASSERT_NE(at, std::string::npos);
             for (size_t i = at + 1; i < at + 6; ++i) b[i] = static_cast<char>(b[i] ^ 0x5A);
             rxtest::WriteFile(f, b);
         }},
        {"cut short at the end of a line", true,
         [](const std::string& f) {
             std::string b = rxtest::ReadFile(f);
             b.resize(b.rfind('\n', b.size() - 2) + 1);  // the seal goes
             b.resize(b.rfind('\n', b.size() - 2) + 1);  // and the last line before it
             rxtest::WriteFile(f, b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rxtest::TempRoot root;
        for (const char* who : kThree) Arrive(who);
        lossestest::LoseRegistry();
        ASSERT_TRUE(rx::MadeGood("installed-options", rx::LossScope::OfMachine()));  // a write of the record
        c.damage(rx::LossRecordPath());
        const std::vector<rx::Loss> bob = rx::LossesOf(u"bob");
        const rx::Loss* told = nullptr;
        for (const rx::Loss& l : bob)
            if (l.topic == "record") told = &l;
        ASSERT_NE(told, nullptr);
        EXPECT_EQ(told->source, rx::LossRecordPath());
        EXPECT_TRUE(fs::exists(told->aside)) << told->aside;
        EXPECT_NE(told->what.find(c.cut ? "cut short" : "cannot be read"), std::string::npos) << told->what;
        // What it still tells is told as before (the machine's setup part).
        EXPECT_EQ(std::count_if(bob.begin(), bob.end(), [](const rx::Loss& l) { return l.topic == "setup"; }), 1);
        // Found once: the record is whole again; told to each person until
        // they have been told.
        for (const char* who : kThree) {
            const Strings t = Topics(who);
            EXPECT_EQ(std::count(t.begin(), t.end(), "record"), 1) << who;
        }
        EXPECT_TRUE(rx::MadeGood("record", rx::LossScope::OfPerson(u"bob")));
        const Strings bobNow = Topics("bob");
        EXPECT_EQ(std::count(bobNow.begin(), bobNow.end(), "record"), 0);
        const Strings ada = Topics("ada");
        EXPECT_EQ(std::count(ada.begin(), ada.end(), "record"), 1);
    }
    // The earlier layout: lines without checks, no seal.
    rxtest::TempRoot root;
    rxtest::WriteFile(rx::LossRecordPath(),
                      "item\t1-1-1\tmachine\tsetup\t/s\t/s.damaged\t2026-01-01 00:00:00 UTC\tthe set-up\tback\t\n");
    EXPECT_EQ(Topics("ada"), (Strings{"setup"}));
}
