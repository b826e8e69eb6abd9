// A store of the state root found damaged (cut short, emptied, written over
// with garbage) as the front doors meet it, and what a person finds after:
// - the run that finds it names the store and goes on with a new, empty one
//   (rxprint on its own printer and on an installed one, rxinstall);
// - a later run that meets what went with it (an installed option a setting
//   needs, the cipher's key table a secure print is enciphered with) says
//   so, every time; a secure print without its key is refused, and nothing
//   of it is written;
// - a person's list that a save left half written is told on every road
//   that opens the sheets, and only an apply stores it whole (shorter).
// The cases share one prepared state root, copied back to the same place
// before each case (the printer's port is a file of that root).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "commandrun.h"
#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/regpath.h"

namespace fs = std::filesystem;

namespace {

using e2e::ShellQuote;

constexpr char kPrinter[] = "RX PCL 5e Printer";

bool Says(const e2e::CommandResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

class DamagedStores : public ::testing::Test {
protected:
    // The prepared root: rxprint's own printer with the finisher installed
    // (an installed option kept in the registry), its job file printed.
    // It is kept aside and copied back to its place for every case.
    static void SetUpTestSuite() {
        suite_ = new rxtest::TempRoot();
        const std::string root = suite_->path() + "/root";
        fs::create_directories(root);
        const e2e::CommandResult r = Run(root, "rxprint", {"--device", "804=Installed", "--output", root + "/out.prn"});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(e2e::RunShell("cp -a " + ShellQuote(root) + " " + ShellQuote(suite_->path() + "/prepared")).status,
                  0);
    }
    static void TearDownTestSuite() {
        delete suite_;
        suite_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(suite_, nullptr);
        root_ = suite_->path() + "/root";
        std::error_code ec;
        fs::remove_all(root_, ec);
        ASSERT_EQ(e2e::RunShell("cp -a " + ShellQuote(suite_->path() + "/prepared") + " " + ShellQuote(root_)).status,
                  0);
    }

    static e2e::CommandResult Run(const std::string& root, const std::string& program,
                                  const std::vector<std::string>& args) {
        std::string cmd = "cd " + ShellQuote(root) + " && env RX_ROOT=" + ShellQuote(root) + " " +
                          ShellQuote(std::string(RX_BIN_DIR) + "/" + program);
        for (const std::string& a : args) cmd += " " + ShellQuote(a);
        return e2e::RunShell(cmd + " < /dev/null");
    }
    e2e::CommandResult Rxprint(const std::vector<std::string>& args) { return Run(root_, "rxprint", args); }

    enum class Harm { Emptied, CutShort, Garbage };
    void Damage(const std::string& store, Harm harm) {
        const std::string file = root_ + "/" + store;
        std::string bytes = rxtest::ReadFile(file);
        ASSERT_GE(bytes.size(), 4096u) << file;
        if (harm == Harm::Emptied) bytes.clear();
        if (harm == Harm::CutShort) bytes.resize(bytes.size() / 2);
        if (harm == Harm::Garbage)
            for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(i * 7 + 1);
        rxtest::WriteFile(file, bytes);
    }

    // The registry of the root, read or changed in this process.
    template <class F>
    auto InRegistry(F&& f) {
        struct Scope {
            std::string kept;
            bool had;
            explicit Scope(const std::string& root) {
                const char* p = std::getenv("RX_ROOT");
                had = p != nullptr;
                kept = had ? p : "";
                setenv("RX_ROOT", root.c_str(), 1);
                rx::ResetStateRoot();
            }
            ~Scope() {
                if (had) setenv("RX_ROOT", kept.c_str(), 1);
                else unsetenv("RX_ROOT");
                rx::ResetStateRoot();
            }
        } scope(root_);
        return f();
    }

    static rxtest::TempRoot* suite_;
    std::string root_;
};

rxtest::TempRoot* DamagedStores::suite_ = nullptr;

// The first run after a store was damaged names it, with what went with it
// and what brings it back, and goes on with a new one: the job is written.
// The next run has nothing to say of it.
TEST_F(DamagedStores, TheFirstRunNamesTheStoreAndGoesOn) {
    struct Case {
        const char* what;
        const char* store;
        Harm harm;
        const char* program;
        std::vector<std::string> args;
        const char* lost;
    } cases[] = {
        {"the registry, garbage, rxprint's own printer", "registry.db", Harm::Garbage, "rxprint", {},
         "the printers' installed options"},
        {"the registry, emptied, an installed printer", "registry.db", Harm::Emptied, "rxprint",
         {"--printer", kPrinter}, "the printers' installed options"},
        {"the spooler's store, cut short, rxprint's own printer", "spooler/spooler.db", Harm::CutShort, "rxprint", {},
         "the printers, their ports and drivers"},
        {"the registry, cut short, rxinstall", "registry.db", Harm::CutShort, "rxinstall", {"list"},
         "the printers' installed options"},
        {"the spooler's store, garbage, rxinstall", "spooler/spooler.db", Harm::Garbage, "rxinstall", {"list"},
         "the printers, their ports and drivers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Damage(c.store, c.harm);
        const std::string job = root_ + "/out.prn";
        std::error_code ec;
        fs::remove(job, ec);
        std::vector<std::string> args = c.args;
        if (std::string(c.program) == "rxprint" && args.empty()) args = {"--output", job};
        const e2e::CommandResult first = Run(root_, c.program, args);
        const std::string db = root_ + "/" + c.store;
        EXPECT_EQ(first.status, 0) << first.output;
        EXPECT_TRUE(Says(first, db + " is damaged")) << first.output;
        EXPECT_TRUE(Says(first, "Lost with it: " + std::string(c.lost))) << first.output;
        EXPECT_TRUE(Says(first, "Run `rxinstall install` again")) << first.output;
        EXPECT_FALSE(Says(first, "set-up failed")) << first.output;
        EXPECT_EQ(rxtest::ReadFile(db + ".replaced").rfind(db + ".damaged-", 0), 0u);
        if (std::string(c.program) == "rxprint") {
            EXPECT_TRUE(Says(first, "written to " + job)) << first.output;
            EXPECT_EQ(rxtest::ReadFile(job).rfind("\x1b%-12345X@PJL", 0), 0u);
        } else {
            EXPECT_FALSE(Says(first, "cannot")) << first.output;
        }
        const e2e::CommandResult next = Run(root_, c.program, args);
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_FALSE(Says(next, "damaged")) << next.output;
    }
}

// After the registry went, the installed printer lost its finisher and the
// cipher's key table: a setting that needs the finisher is refused with the
// word of the store, every time; a secure print is refused with what brings
// the key back, and nothing of it is written; once the key table is back
// (rxprint's own set-up stores it), the secure print goes enciphered. A run
// that meets no loss says nothing of the store.
TEST_F(DamagedStores, RunsThatMeetALossSayItEveryTime) {
    const std::string registry = root_ + "/registry.db";
    Damage("registry.db", Harm::Garbage);
    const e2e::CommandResult first = Rxprint({"--printer", kPrinter});
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_TRUE(Says(first, registry + " is damaged")) << first.output;

    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("refused setting, time " + std::to_string(time));
        const e2e::CommandResult staple = Rxprint({"--printer", kPrinter, "--set", "130=on"});
        EXPECT_EQ(staple.status, 2) << staple.output;
        EXPECT_TRUE(Says(staple, "(an installed option: --device)")) << staple.output;
        EXPECT_TRUE(Says(staple, "The printer's installed options are kept in the registry, which was found damaged "
                                 "and replaced by an empty one"))
            << staple.output;
        EXPECT_TRUE(Says(staple, "the registry " + registry + " was found damaged earlier")) << staple.output;
        EXPECT_TRUE(Says(staple, "Run `rxinstall install` again")) << staple.output;
    }

    const std::vector<std::string> secure = {"--printer", kPrinter, "--set", "172=2", "--set", "szSecurePrintId=4321",
                                             "--set", "szSecurePrintPassword=1234"};
    const std::string job = root_ + "/out.prn";
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("secure print, time " + std::to_string(time));
        std::error_code ec;
        fs::remove(job, ec);
        const e2e::CommandResult refused = Rxprint(secure);
        EXPECT_EQ(refused.status, 1) << refused.output;
        EXPECT_TRUE(Says(refused, "the driver refused the job, and nothing was printed: it is a secure print"))
            << refused.output;
        EXPECT_TRUE(Says(refused, "the cipher's key table (CipherKeyTable)")) << refused.output;
        EXPECT_TRUE(Says(refused, "Run `rxinstall install` again, or rxprint once without --printer")) << refused.output;
        EXPECT_TRUE(Says(refused, "was found damaged earlier")) << refused.output;
        EXPECT_FALSE(Says(refused, "written to")) << refused.output;
        EXPECT_FALSE(fs::exists(job));
    }

    // A run that needs nothing that went says nothing of the store.
    const e2e::CommandResult plain = Rxprint({"--printer", kPrinter});
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_FALSE(Says(plain, "damaged")) << plain.output;

    // rxprint's own set-up stores the key table again: the secure print
    // goes, its password enciphered.
    ASSERT_EQ(Rxprint({"--output", job}).status, 0);
    const e2e::CommandResult again = Rxprint(secure);
    EXPECT_EQ(again.status, 0) << again.output;
    const std::string printed = rxtest::ReadFile(job);
    EXPECT_NE(printed.find("@PJL SET HOLDKEY = \""), std::string::npos);
    EXPECT_EQ(printed.find("@PJL COMMENT \"Error ("), std::string::npos);
}

// A watermark list that a save left half written (its count names twelve
// entries, four of them missing): every road that opens the sheets tells
// it; listing the settings or drawing the sheets leaves it as it is
// stored, and an apply stores it whole with the entries it has, after
// which nothing is told.
TEST_F(DamagedStores, AHalfWrittenListIsToldOnEveryRoad) {
    const std::u16string printer = u"RX PCL 5e Printer";
    auto key = [&](const char16_t* sub) {
        WCHAR path[RV_REGISTRY_PATH_CCH] = {};
        bBuildPrinterUserKey(path, printer.c_str(), u"WaterMark", sub, RV_REGISTRY_PATH_CCH);
        return std::u16string(path);
    };
    // The count as stored, and how many entries the store holds.
    auto stored = [&] {
        return InRegistry([&] {
            DWORD count = 0, cb = sizeof count, type = 0;
            HKEY k = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, key(nullptr).c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
                RegQueryValueExW(k, u"WMarkListNum", nullptr, &type, reinterpret_cast<BYTE*>(&count), &cb);
                RegCloseKey(k);
            }
            int entries = 0;
            for (int i = 0; i < 20; ++i) {
                const std::u16string sub = u"WMarkListData" + rx::FromUtf8(std::to_string(i));
                if (RegOpenKeyExW(HKEY_CURRENT_USER, key(sub.c_str()).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
                    continue;
                RegCloseKey(k);
                ++entries;
            }
            return std::to_string(count) + " counted, " + std::to_string(entries) + " stored";
        });
    };
    ASSERT_EQ(stored(), "12 counted, 12 stored");
    InRegistry([&] {
        for (int i = 8; i < 12; ++i) {
            const std::u16string sub = u"WMarkListData" + rx::FromUtf8(std::to_string(i));
            ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, key(sub.c_str()).c_str()), ERROR_SUCCESS);
        }
    });
    const std::string told = "the document sheet says: Stored Lists: The watermark list stored for this printer was "
                             "not stored whole";
    // The watermarks the sheet offers (502), "(no name)" among them.
    static const std::regex offered(R"(\n  502 [^\[]*\[([^\]]*)\])");
    auto rows = [](const std::string& listing) {
        std::smatch m;
        if (!std::regex_search(listing, m, offered)) return -1;
        int n = 1;
        for (char c : m[1].str()) n += c == ',';
        return n;
    };

    const e2e::CommandResult listed = Rxprint({"--list-settings"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_TRUE(Says(listed, told)) << listed.output;
    EXPECT_EQ(rows(listed.output), 8) << listed.output;
    EXPECT_EQ(stored(), "12 counted, 8 stored");

    // The sheets drawn: the document sheet and the device sheet (as
    // Setup's properties open it) tell it; the device sheet's OK stores no
    // list, and it says who does.
    fs::create_directories(root_ + "/sheets");
    const e2e::CommandResult drawn = Rxprint({"--sheet-png", root_ + "/sheets"});
    EXPECT_EQ(drawn.status, 0) << drawn.output;
    EXPECT_TRUE(Says(drawn, told)) << drawn.output;
    EXPECT_TRUE(Says(drawn, "the device sheet says: Stored Lists: The watermark list stored for this printer was not "
                            "stored whole"))
        << drawn.output;
    EXPECT_TRUE(Says(drawn, "The printing preferences show it as far as it was stored")) << drawn.output;
    EXPECT_EQ(stored(), "12 counted, 8 stored");

    // An apply: told, then stored whole with the entries it has.
    const e2e::CommandResult set = Rxprint({"--set", "107=on", "--output", root_ + "/out.prn"});
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_TRUE(Says(set, told)) << set.output;
    EXPECT_TRUE(Says(set, "it is stored whole again when the settings are applied")) << set.output;
    EXPECT_EQ(stored(), "8 counted, 8 stored");

    const e2e::CommandResult after = Rxprint({"--list-settings"});
    EXPECT_EQ(after.status, 0) << after.output;
    EXPECT_FALSE(Says(after, "Stored Lists")) << after.output;
    EXPECT_EQ(rows(after.output), 8) << after.output;
}

}  // namespace
