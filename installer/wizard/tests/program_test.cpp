// Setup.exe run headless from the media on drive D:, driven by a script
// on standard input through the terminal responder, with a picture of
// every screen; the state root is the same afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

#include "rx/winreg.h"
#include "wizard_fixture.h"

namespace fs = std::filesystem;

namespace {

// Every file below the root with its bytes, but the platform's own records
// (windows, locks, the spooler's and the registry's database files, and the
// record of the stores made, which names the spooler's once Setup read it).
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        if (rel.rfind("ui", 0) == 0 || rel.rfind("ipc", 0) == 0 || rel.rfind("spooler", 0) == 0 ||
            rel.rfind("pictures", 0) == 0 || rel == "temp" ||  // the system's temporary folder itself
            rel.rfind("registry.db", 0) == 0 ||  // the registry store, whose pages its journal moves
            rel.rfind("stores", 0) == 0)
            continue;
        files[rel] = e.is_regular_file() ? rxtest::ReadFile(e.path().string()) : "<dir>";
    }
    return files;
}

class ProgramTest : public WizardTest {};

TEST_F(ProgramTest, ScriptedRunThroughTheTerminal) {
    Profile("Profile=xp");
    const std::string pictures = root_.path() + "/pictures";
    fs::create_directories(pictures);
    const std::string script = root_.path() + "/script.txt";
    // Licence, Japanese, Agree, readme, Back, Agree, Next (leads nowhere
    // yet), Cancel, No, Cancel, Yes.
    rxtest::WriteFile(script,
                      "select 1005 1\nclick 1006\nclick 1142\nclick 1006\nclick 1143\nclick 1144\nno\nclick 1144\nyes\n");
    // The system as Windows has it before Setup starts: a registry and the
    // spooler's driver folder (Setup reads both and must change neither).
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
    RegCloseKey(software);
    fs::create_directories(root_.path() + "/drivers/w32x86");
    const auto before = Snapshot(root_.path());
    const std::string drive = Linux(u"D:\\");
    std::string cmd = "cd '" + drive + "' && RX_UI_RESPONDER=terminal RX_UI_PNG_DIR='" + pictures +
                      "' ./Setup.exe < '" + script + "' 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    // The licence's controls are listed, and the question came twice, with
    // the Japanese caption.
    EXPECT_NE(out.find("button 1006 \"" + MediaText(5) + "\""), std::string::npos) << out;
    const std::string caption = "[" + MediaText(255, u"0411") + "]";
    size_t first = out.find(caption);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(caption, first + 1), std::string::npos);
    // A picture of each screen the responder was asked about.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(pictures)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"001-dialog.png", "002-dialog.png", "003-dialog.png", "004-dialog.png",
                                               "005-dialog.png", "006-dialog.png", "007-messagebox.png",
                                               "008-dialog.png", "009-messagebox.png"}));
    // Nothing left behind: no work folder, no changed file.
    const auto after = Snapshot(root_.path());
    for (const auto& [path, bytes] : after) {
        auto it = before.find(path);
        EXPECT_TRUE(it != before.end()) << "new: " << path;
        if (it != before.end()) {
            EXPECT_TRUE(it->second == bytes) << "changed: " << path;
        }
    }
    for (const auto& [path, bytes] : before) EXPECT_TRUE(after.count(path)) << "gone: " << path;
}

}  // namespace
