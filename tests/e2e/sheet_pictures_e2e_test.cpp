// The document and device sheets as a person meets them, through the print
// command: every page and every dialog a person can open from a page is
// drawn and looked at (nothing cut, nothing outside its window), the dialogs
// open with the settings that enable them (--set and --device made first),
// and the sheet for a person at the terminal says how it was closed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "commandrun.h"
#include "rxtest.h"

namespace {

namespace fs = std::filesystem;

class SheetPictures : public ::testing::Test {
protected:
    // The dialogs a run drew ("dialog T (..." lines), with every misfit it reported.
    static std::set<int> DialogsDrawn(const std::string& out) {
        std::set<int> ids;
        const std::regex line(R"(\ndialog (\d+) \()");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
            ids.insert(std::stoi((*it)[1].str()));
        return ids;
    }
    std::string Folder(const std::string& name) {
        const std::string dir = root_.path() + "/" + name;
        fs::create_directories(dir);
        return dir;
    }

    rxtest::TempRoot root_;
};

// Two runs: the printer with its hard disk (box storage) and its finisher
// with the punch kit, and with the settings that enable the rest (binding
// margin, N-up, per-page settings, watermark). Together they open every
// dialog of the sheets that this printer family offers; each page and
// dialog fits.
TEST_F(SheetPictures, EveryPageAndDialogOpensAndFits) {
    const std::string plain = Folder("plain");
    e2e::CommandResult first = e2e::RunPrint({"--device", "838=Installed", "--device", "804=Installed", "--device",
                                              "828=Installed", "--sheet-png", plain, "--sheet-dialogs"});
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.output.find("does not fit"), std::string::npos) << first.output;
    for (const char* page : {"page1", "page2", "page3", "page4", "page5", "page6", "page7", "device1"})
        EXPECT_TRUE(fs::is_regular_file(plain + "/" + page + ".png")) << page;

    const std::string set = Folder("set");
    e2e::CommandResult second = e2e::RunPrint(
        {"--set", "155=on", "--set", "124=on", "--set", "215=on", "--set", "501=on", "--sheet-png", set, "--sheet-dialogs"});
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.output.find("does not fit"), std::string::npos) << second.output;

    std::set<int> drawn = DialogsDrawn(first.output);
    for (int id : DialogsDrawn(second.output)) drawn.insert(id);
    // Setup page: custom size (111), paper types and their edit, secure
    // print and box storage (172), N-up details (125), binding margin,
    // authentication, the machine picture; the library's four dialogs; per-
    // page list name and entry, the punch holes and the staple position; the
    // watermark edit dialog; the OHP interleave settings of the paper types
    // dialog, once a tray holds transparencies.
    const std::set<int> expected{1100, 1800, 2001, 2020, 2200, 2300, 2400, 2440, 2500,  2520,
                                 2540, 2560, 2900, 2910, 2920, 2950, 3200, 3354, 3360};
    for (int id : expected) {
        EXPECT_EQ(drawn.count(id), 1u) << "dialog " << id << " was not opened\n" << first.output << second.output;
        const std::string png = (fs::exists(plain + "/dialog" + std::to_string(id) + ".png") ? plain : set) +
                                "/dialog" + std::to_string(id) + ".png";
        EXPECT_TRUE(fs::is_regular_file(png)) << png;
    }
}

// --set is made before the settings are listed; the sheet a person works at
// the terminal tells whether it was closed with OK or cancelled.
TEST_F(SheetPictures, SettingsAreMadeBeforeTheListAndTheTerminalSaysHowTheSheetClosed) {
    e2e::CommandResult listed = e2e::RunPrint({"--set", "111=A4", "--set", "124=on", "--list-settings"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find("  111 lpMediaSize \"原稿ｻｲｽﾞ(G)\" = A4  ["), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("  124 Nup_Check \"ﾍﾟｰｼﾞ割付(T)\" = on  ["), std::string::npos) << listed.output;

    const auto terminal = [](const std::string& commands) {
        const std::string cmd = "printf '" + commands + "' | " +
                                e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint") + " --sheet-terminal 2>&1";
        e2e::CommandResult r;
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return r;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
        const int st = pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    };
    e2e::CommandResult cancelled = terminal("cancel\\n");
    EXPECT_EQ(cancelled.status, 0) << cancelled.output;
    EXPECT_NE(cancelled.output.find("the sheet was cancelled"), std::string::npos) << cancelled.output;
    EXPECT_EQ(cancelled.output.find("closed with OK"), std::string::npos) << cancelled.output;
    e2e::CommandResult ok = terminal("ok\\n");
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_NE(ok.output.find("the sheet was closed with OK"), std::string::npos) << ok.output;

    // A custom size defined at the terminal: the custom-size entry of the
    // original size opens dialog 2200 with its sizes ready to edit; the
    // printer keeps the size named there, and a later job prints on it.
    const std::string sizes = listed.output.substr(listed.output.find("  111 lpMediaSize"));
    const std::string offered = sizes.substr(sizes.find('['), sizes.find(']') - sizes.find('['));
    const size_t custom = offered.find("(512)");
    ASSERT_NE(custom, std::string::npos) << offered;
    int entry = 0;
    for (size_t at = offered.find("), "); at < custom; at = offered.find("), ", at + 1)) ++entry;
    e2e::CommandResult defined = terminal("select 111 " + std::to_string(entry) +
                                          "\\nset 2215 Poster\\nset 2204 250\\nok\\nyes\\nok\\n");
    EXPECT_EQ(defined.status, 0) << defined.output;
    EXPECT_NE(defined.output.find("  edit 2204 \"210.0mm\"\n"), std::string::npos) << defined.output;
    EXPECT_NE(defined.output.find("the sheet was closed with OK"), std::string::npos) << defined.output;
    const std::string job = root_.path() + "/poster.prn";
    e2e::CommandResult kept = e2e::RunPrint({"--set", "111=Poster", "--output", job});
    EXPECT_EQ(kept.status, 0) << kept.output;
    const std::string bytes = rxtest::ReadFile(job);
    EXPECT_NE(bytes.find("@PJL SET PAPER = CUSTOMPAPER0"), std::string::npos) << kept.output;
    EXPECT_NE(bytes.find("@PJL SET CUSTOMPAPER0 = \"M,2500,2100\""), std::string::npos) << kept.output;
}

// The library menu at the terminal names each entry by the text it draws;
// recalling the shipped preset "Standard" on the sheet of a printer's
// defaults (with the original size A4) leaves every control of the page as
// it was.
TEST_F(SheetPictures, TheLibraryMenuNamesItsEntriesAndThePresetChangesNothing) {
    const std::string cmd = "printf 'show\\nclick 170\\n2600\\nshow\\ncancel\\n' | " +
                            e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint") +
                            " --set 111=A4 --sheet-terminal 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    const size_t menu = out.find("[menu]\n");
    ASSERT_NE(menu, std::string::npos) << out;
    EXPECT_EQ(out.find("owner-drawn item"), std::string::npos) << out.substr(menu, 400);
    EXPECT_NE(out.find("  2600: Standard\n", menu), std::string::npos) << out.substr(menu, 400);
    EXPECT_NE(out.find("  2581: ", menu), std::string::npos) << out.substr(menu, 400);
    EXPECT_NE(out.find("[1/25] (disabled)\n", menu), std::string::npos) << out.substr(menu, 400);
    // The Setup page's controls as the terminal printed them first and last:
    // from the page's line to the tab control.
    const auto page = [&](size_t start) {
        const size_t end = start == std::string::npos ? start : out.find("\n  tab ", start);
        std::string controls = end == std::string::npos ? std::string() : out.substr(start, end - start);
        // The menu's button keeps the focus after its click.
        for (size_t f; (f = controls.find(" focus\n")) != std::string::npos;) controls.erase(f, 6);
        return controls;
    };
    const std::string before = page(out.find("\n  dialog 0 "));
    const std::string after = page(out.rfind("\n  dialog 0 "));
    ASSERT_GT(out.rfind("\n  dialog 0 "), menu) << out;
    ASSERT_FALSE(before.empty()) << out;
    EXPECT_NE(before.find("combo 114 \"Same as Original Size\""), std::string::npos) << before;
    EXPECT_NE(before.find("combo 111 \"A4\""), std::string::npos) << before;
    EXPECT_EQ(after, before);
}

}  // namespace
