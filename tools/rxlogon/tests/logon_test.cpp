// The logon: the restart request cleared, the run-once values run in name
// order, each deleted before it starts and waited for.
#include <gtest/gtest.h>

#include <filesystem>

#include "logon.h"
#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace {

constexpr char16_t kRunOnce[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

void SetValue(HKEY key, const char16_t* name, const std::u16string& command) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(char16_t)));
}

TEST(Logon, RunsTheRunOnceCommandsInNameOrder) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/shutdown.log", "2 0\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string log = root.path() + "/order.txt";
    // Each command appends its name to the log.
    auto cmd = [&](const char* name) {
        return rx::FromUtf8("/bin/sh -c \"echo " + std::string(name) + " >> " + log + "\"");
    };
    SetValue(key, u"b", cmd("b"));
    SetValue(key, u"A", cmd("A"));
    SetValue(key, u"c", u"/bin/sh -c \"exit 3\"");
    SetValue(key, u"d", u"D:\\missing.exe");
    RegCloseKey(key);
    std::vector<LogonRun> runs = RunLogon();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].name, u"A");
    EXPECT_EQ(runs[1].name, u"b");
    EXPECT_EQ(runs[2].exitCode, 3);
    EXPECT_EQ(runs[3].exitCode, -1);
    EXPECT_EQ(rxtest::ReadFile(log), "A\nb\n");
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/shutdown.log"));
    // Every value is gone: a second logon runs nothing.
    EXPECT_TRUE(RunLogon().empty());
}

}  // namespace
