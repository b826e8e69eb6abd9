#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/sqlitedb.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "smalldisk.h"
#include "need.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const BYTE* Bytes(const void* p) { return static_cast<const BYTE*>(p); }

LONG SetSz(HKEY h, const char16_t* name, std::u16string_view text) {
    std::u16string s(text);
    return RegSetValueExW(h, name, 0, REG_SZ, Bytes(s.c_str()), static_cast<DWORD>((s.size() + 1) * 2));
}

LONG SetDword(HKEY h, const char16_t* name, DWORD v) { return RegSetValueExW(h, name, 0, REG_DWORD, Bytes(&v), 4); }

HKEY Create(HKEY parent, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disp = nullptr) {
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, sam, nullptr, &h, disp), ERROR_SUCCESS);
    return h;
}

// Runs the helper process with the given arguments; returns its pid.
pid_t Spawn(const std::vector<std::string>& args, int stdoutFd = -1) {
    std::string exe = rxtest::BinDir() + "/rxreg_child";
    std::vector<char*> argv;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(rc, 0) << exe;
    return rc == 0 ? pid : -1;
}

int Wait(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the helper and collects what it prints.
int RunCapture(const std::vector<std::string>& args, std::string& out) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = Spawn(args, fds[1]);
    close(fds[1]);
    char buf[512];
    ssize_t n;
    out.clear();
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return Wait(pid);
}

}  // namespace

TEST(Registry, ValueWrittenByOneProcessIsReadByAnother) {
    rxtest::TempRoot root;
    HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Shared");
    ASSERT_EQ(SetSz(h, u"Greeting", u"h\u00e9llo w\u00f6rld"), ERROR_SUCCESS);

    std::string out;
    ASSERT_EQ(RunCapture({"read", "software\\SHARED", "greeting"}, out), 0);
    EXPECT_EQ(out, "h\xc3\xa9llo w\xc3\xb6rld");

    ASSERT_EQ(Wait(Spawn({"set", "Software\\Shared", "Reply", "from the child"})), 0);
    WCHAR buf[64];
    DWORD cb = sizeof buf, type = 0;
    ASSERT_EQ(RegQueryValueExW(h, u"Reply", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::u16string(buf), u"from the child");
    RegCloseKey(h);
}

TEST(Registry, TwoProcessesWritingAtOnceLoseNothing) {
    rxtest::TempRoot root;
    const int kCount = 1000;
    HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Race");
    ASSERT_EQ(SetDword(h, u"seed", 1), ERROR_SUCCESS);  // the database exists before both start
    std::string start = root.path() + "/start";
    pid_t a = Spawn({"write", "Software\\Race", "a", std::to_string(kCount), start});
    pid_t b = Spawn({"write", "Software\\Race", "b", std::to_string(kCount), start});
    std::ofstream(start).put('x');
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);

    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * kCount + 1);
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < kCount; ++i) {
            std::u16string name = rx::FromUtf8(prefix + std::to_string(i));
            DWORD v = 0xFFFFFFFF, cb = 4, type = 0;
            ASSERT_EQ(RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb),
                      ERROR_SUCCESS)
                << prefix << i;
            EXPECT_EQ(v, static_cast<DWORD>(i));
        }
    }
    RegCloseKey(h);
}

TEST(Registry, ThreadsOfOneProcessShareTheStore) {
    rxtest::TempRoot root;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            HKEY h = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Threads", 0, nullptr, 0, KEY_ALL_ACCESS,
                                      nullptr, &h, nullptr),
                      ERROR_SUCCESS);
            for (int i = 0; i < 100; ++i) {
                std::u16string name = rx::FromUtf8("t" + std::to_string(t) + "_" + std::to_string(i));
                ASSERT_EQ(SetDword(h, name.c_str(), static_cast<DWORD>(i)), ERROR_SUCCESS);
            }
            RegCloseKey(h);
        });
    }
    for (auto& th : threads) th.join();
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Threads", 0, KEY_READ, &h), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    EXPECT_EQ(values, 400u);
    RegCloseKey(h);
}

// A thread's calls between RxRegBeginTransaction and RxRegEndTransaction
// are one: committed together, or given up together (nothing of them
// stays, not even a deleted key's absence); an inner end that gives up
// gives the whole up; another thread's calls wait for the end and then
// see all of it or nothing.
TEST(Registry, TransactionsCommitWholeOrNotAtAll) {
    rxtest::TempRoot root;
    auto has = [](const char16_t* path, const char16_t* value) {
        HKEY h = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
        const bool there = RegQueryValueExW(h, value, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(h);
        return there;
    };
    HKEY old = Create(HKEY_CURRENT_USER, u"Software\\Lists\\Old");
    ASSERT_EQ(SetDword(old, u"count", 3), ERROR_SUCCESS);
    RegCloseKey(old);
    // The old list goes and a new one comes, in one.
    for (const BOOL commit : {FALSE, TRUE}) {
        SCOPED_TRACE(commit ? "committed" : "given up");
        ASSERT_EQ(RxRegBeginTransaction(), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Lists\\Old"), ERROR_SUCCESS);
        HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Lists\\New");
        EXPECT_EQ(SetDword(h, u"count", 1), ERROR_SUCCESS);
        EXPECT_EQ(SetSz(h, u"0", u"first"), ERROR_SUCCESS);
        RegCloseKey(h);
        // Inside, the thread sees its own calls.
        EXPECT_TRUE(has(u"Software\\Lists\\New", u"0"));
        EXPECT_FALSE(has(u"Software\\Lists\\Old", u"count"));
        // Another thread waits for the end.
        bool seenOld = false, seenNew = false;
        std::thread other([&] {
            seenOld = has(u"Software\\Lists\\Old", u"count");
            seenNew = has(u"Software\\Lists\\New", u"0");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(RxRegEndTransaction(commit), ERROR_SUCCESS);
        other.join();
        EXPECT_EQ(seenOld, !commit);
        EXPECT_EQ(seenNew, commit != FALSE);
        EXPECT_EQ(has(u"Software\\Lists\\Old", u"count"), !commit);
        EXPECT_EQ(has(u"Software\\Lists\\New", u"0"), commit != FALSE);
    }
    // Nested: only the outermost end ends it; an inner end that gives up
    // gives the whole up.
    ASSERT_EQ(RxRegBeginTransaction(), ERROR_SUCCESS);
    ASSERT_EQ(RxRegBeginTransaction(), ERROR_SUCCESS);
    HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Lists\\Nested");
    EXPECT_EQ(SetDword(h, u"count", 2), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_NE(RxRegEndTransaction(FALSE), ERROR_SUCCESS);
    // Later calls of the given-up transaction answer its failure at once.
    HKEY later = nullptr;
    EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Lists\\Later", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &later, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RxRegEndTransaction(TRUE), ERROR_CANCELLED);
    EXPECT_FALSE(has(u"Software\\Lists\\Nested", u"count"));
    // No transaction open: an end is refused; calls are their own again.
    EXPECT_EQ(RxRegEndTransaction(TRUE), ERROR_INVALID_FUNCTION);
    h = Create(HKEY_CURRENT_USER, u"Software\\Lists\\After");
    EXPECT_EQ(SetDword(h, u"count", 4), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_TRUE(has(u"Software\\Lists\\After", u"count"));
}

TEST(Registry, QuerySizeRules) {
    rxtest::TempRoot root;
    HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Rules");
    ASSERT_EQ(SetSz(h, u"Str", u"abc"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(h, u"Dw", 7), ERROR_SUCCESS);
    const BYTE bin[3] = {1, 2, 3};
    ASSERT_EQ(RegSetValueExW(h, u"Bin", 0, REG_BINARY, bin, 3), ERROR_SUCCESS);
    // A string given without its terminator is stored with one.
    ASSERT_EQ(RegSetValueExW(h, u"Bare", 0, REG_SZ, Bytes(u"xy"), 4), ERROR_SUCCESS);
    const char16_t multi[] = u"one\0two";  // "one", "two", no closing empty string
    ASSERT_EQ(RegSetValueExW(h, u"Multi", 0, REG_MULTI_SZ, Bytes(multi), 16), ERROR_SUCCESS);

    struct Case {
        const char16_t* name;
        int buf;  // -1: null data buffer
        LONG rc;
        DWORD cb;  // size reported back
        DWORD type;
    } cases[] = {
        {u"Str", -1, ERROR_SUCCESS, 8, REG_SZ},
        {u"Str", 8, ERROR_SUCCESS, 8, REG_SZ},
        {u"Str", 100, ERROR_SUCCESS, 8, REG_SZ},
        {u"Str", 7, ERROR_MORE_DATA, 8, REG_SZ},
        {u"sTR", 8, ERROR_SUCCESS, 8, REG_SZ},
        {u"Dw", 4, ERROR_SUCCESS, 4, REG_DWORD},
        {u"Dw", 3, ERROR_MORE_DATA, 4, REG_DWORD},
        {u"Bin", 0, ERROR_MORE_DATA, 3, REG_BINARY},
        {u"Bare", -1, ERROR_SUCCESS, 6, REG_SZ},
        {u"Multi", -1, ERROR_SUCCESS, 18, REG_MULTI_SZ},
        {u"Missing", 100, ERROR_FILE_NOT_FOUND, 100, 0xBAD},
        {nullptr, 100, ERROR_FILE_NOT_FOUND, 100, 0xBAD},  // no default value yet
    };
    for (const auto& c : cases) {
        alignas(8) BYTE buf[128];
        std::memset(buf, 0xEE, sizeof buf);
        DWORD cb = c.buf < 0 ? 0 : static_cast<DWORD>(c.buf), type = 0xBAD;
        LONG rc = RegQueryValueExW(h, c.name, nullptr, &type, c.buf < 0 ? nullptr : buf, &cb);
        std::string label = c.name ? rx::ToUtf8(c.name) : "(default)";
        EXPECT_EQ(rc, c.rc) << label << " buf " << c.buf;
        EXPECT_EQ(cb, c.cb) << label << " buf " << c.buf;
        EXPECT_EQ(type, c.type) << label;
        if (rc == ERROR_SUCCESS && c.buf >= 0 && c.type == REG_SZ) {
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buf)), u"abc");
        }
        if (rc == ERROR_MORE_DATA) { EXPECT_EQ(buf[0], 0xEE) << "nothing copied into a short buffer"; }
    }
    BYTE buf[4];
    EXPECT_EQ(RegQueryValueExW(h, u"Dw", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(h, u"x", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);

    // The default value (null or empty name) and a zero-length value.
    ASSERT_EQ(SetSz(h, nullptr, u"dflt"), ERROR_SUCCESS);
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(h, u"", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, 10u);
    ASSERT_EQ(RegSetValueExW(h, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    cb = 55;
    EXPECT_EQ(RegQueryValueExW(h, u"Empty", nullptr, nullptr, buf, &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, 0u);
    RegCloseKey(h);
}

TEST(Registry, KeysAreCaseInsensitiveAndKeepTheirCase) {
    rxtest::TempRoot root;
    DWORD disp = 0;
    HKEY a = Create(HKEY_CURRENT_USER, u"Software\\MiXed\\Leaf\\", KEY_ALL_ACCESS, &disp);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    HKEY b = Create(HKEY_CURRENT_USER, u"SOFTWARE\\mixed\\LEAF", KEY_ALL_ACCESS, &disp);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    ASSERT_EQ(SetDword(a, u"Value", 5), ERROR_SUCCESS);
    DWORD v = 0, cb = 4;
    EXPECT_EQ(RegQueryValueExW(b, u"VALUE", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
    EXPECT_EQ(v, 5u);

    HKEY sw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &sw), ERROR_SUCCESS);
    WCHAR name[32];
    DWORD cch = 32;
    ASSERT_EQ(RegEnumKeyExW(sw, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"MiXed");
    EXPECT_EQ(cch, 5u);

    // HKLM is a tree of its own.
    HKEY lm = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\MiXed", 0, KEY_READ, &lm), ERROR_FILE_NOT_FOUND);
    for (HKEY k : {a, b, sw}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(a), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(a, u"Value", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST(Registry, BadPathsAndAccessRights) {
    rxtest::TempRoot root;
    HKEY h = nullptr;
    struct PathCase {
        const char16_t* path;
        LONG rc;
    } paths[] = {
        {u"\\Leading", ERROR_BAD_PATHNAME},
        {u"a\\\\b", ERROR_BAD_PATHNAME},
        {u"\\", ERROR_BAD_PATHNAME},
        {u"ok\\trailing\\", ERROR_SUCCESS},
    };
    for (const auto& c : paths) {
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  c.rc)
            << rx::ToUtf8(c.path);
        if (c.rc == ERROR_SUCCESS) RegCloseKey(h);
    }
    std::u16string longName(256, u'k');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                              nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), u"x", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);

    HKEY w = Create(HKEY_CURRENT_USER, u"Software\\Acc");
    ASSERT_EQ(SetDword(w, u"v", 1), ERROR_SUCCESS);
    RegCloseKey(w);
    HKEY ro = nullptr, wo = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acc", 0, KEY_READ, &ro), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acc", 0, KEY_WRITE, &wo), ERROR_SUCCESS);
    DWORD cb = 0;
    EXPECT_EQ(SetDword(ro, u"v", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(ro, u"v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExW(wo, u"v", nullptr, nullptr, nullptr, &cb), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(ro, u"NewChild", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetDword(wo, u"v", 3), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(ro, u"v", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
    RegCloseKey(ro);
    RegCloseKey(wo);
}

TEST(Registry, EnumerationIsOrderedByName) {
    rxtest::TempRoot root;
    HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Enum");
    for (const char16_t* k : {u"gamma", u"Alpha", u"beta"}) RegCloseKey(Create(h, k));
    for (const char16_t* v : {u"zed", u"Mid", u"alpha"}) ASSERT_EQ(SetSz(h, v, u"0123456789"), ERROR_SUCCESS);

    std::vector<std::u16string> keys;
    WCHAR name[64];
    DWORD i = 0;
    for (;; ++i) {
        DWORD cch = 64;
        LONG rc = RegEnumKeyExW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        keys.emplace_back(name, cch);
    }
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    DWORD cch = 5;  // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = 6;
    EXPECT_EQ(RegEnumKeyExW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    std::vector<std::u16string> values;
    for (i = 0;; ++i) {
        DWORD cchName = 64, type = 0, cb = 0;
        LONG rc = RegEnumValueW(h, i, name, &cchName, nullptr, &type, nullptr, &cb);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(cb, 22u);
        values.emplace_back(name, cchName);
    }
    EXPECT_EQ(values, (std::vector<std::u16string>{u"alpha", u"Mid", u"zed"}));
    BYTE data[8];
    DWORD cchName = 64, cb = sizeof data;
    EXPECT_EQ(RegEnumValueW(h, 1, name, &cchName, nullptr, nullptr, data, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 22u);
    cchName = 3;
    cb = 0;
    EXPECT_EQ(RegEnumValueW(h, 1, name, &cchName, nullptr, nullptr, nullptr, &cb), ERROR_MORE_DATA);

    DWORD subKeys = 0, maxSub = 0, nValues = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &nValues, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(maxSub, 5u);
    EXPECT_EQ(nValues, 3u);
    EXPECT_EQ(maxName, 5u);
    EXPECT_EQ(maxData, 22u);
    RegCloseKey(h);
}

TEST(Registry, DeleteRules) {
    rxtest::TempRoot root;
    HKEY top = Create(HKEY_CURRENT_USER, u"Software\\Del");
    HKEY child = Create(top, u"Child\\Grand");
    ASSERT_EQ(SetDword(child, u"v", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(top, u"keep", 1), ERROR_SUCCESS);

    struct Case {
        HKEY key;
        const char16_t* sub;
        LONG rc;
    } cases[] = {
        {top, u"Child", ERROR_ACCESS_DENIED},          // has a subkey
        {top, u"Missing", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, u"", ERROR_ACCESS_DENIED},  // a root key stays
        {top, u"child\\GRAND", ERROR_SUCCESS},
        {top, u"Child\\Grand", ERROR_FILE_NOT_FOUND},
        {top, u"Child", ERROR_SUCCESS},
    };
    for (const auto& c : cases) EXPECT_EQ(RegDeleteKeyW(c.key, c.sub), c.rc) << rx::ToUtf8(c.sub);

    // A handle to a deleted key says so.
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(child, u"v", nullptr, nullptr, nullptr, &cb), ERROR_KEY_DELETED);
    EXPECT_EQ(SetDword(child, u"v", 2), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteValueW(top, u"nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(top, u"KEEP"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(top, u"keep", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);

    // Trees: a named subtree goes whole; a null name empties the key.
    RegCloseKey(Create(top, u"T\\a\\b"));
    RegCloseKey(Create(top, u"T\\c"));
    ASSERT_EQ(SetDword(top, u"x", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(top, u"t"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(top, u"t"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(Create(top, u"U\\v"));
    EXPECT_EQ(RegDeleteTreeW(top, nullptr), ERROR_SUCCESS);
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(top, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    RegCloseKey(top);
}

TEST(Registry, EachStateRootHasItsOwnRegistry) {
    HKEY stale = nullptr;
    {
        rxtest::TempRoot first;
        stale = Create(HKEY_CURRENT_USER, u"Software\\First");
        ASSERT_EQ(SetDword(stale, u"v", 1), ERROR_SUCCESS);
    }
    rxtest::TempRoot second;
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\First", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(stale, u"v", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
    RegCloseKey(stale);
}

TEST(Registry, ForkedChildUsesItsOwnConnection) {
    rxtest::TempRoot root;
    HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Fork");
    ASSERT_EQ(SetDword(h, u"parent", 1), ERROR_SUCCESS);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child inherited the parent's open database; it must open its own.
        LONG rc = SetDword(h, u"child", 2);
        DWORD v = 0, cb = 4;
        LONG rc2 = RegQueryValueExW(h, u"parent", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb);
        // The kept process id is the child's own, not the parent's.
        bool ownPid = rx::sql::ProcessId() == static_cast<int>(getpid());
        _exit(rc == ERROR_SUCCESS && rc2 == ERROR_SUCCESS && v == 1 && ownPid ? 0 : 1);
    }
    EXPECT_EQ(Wait(pid), 0);
    DWORD v = 0, cb = 4;
    EXPECT_EQ(RegQueryValueExW(h, u"child", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
    EXPECT_EQ(v, 2u);
    ASSERT_EQ(SetDword(h, u"after", 3), ERROR_SUCCESS);
    RegCloseKey(h);
}

namespace {

// The files beside `store` that a maker of it names "<store>.new-...".
std::vector<std::string> Makings(const std::string& store) {
    const fs::path p(store);
    const std::string prefix = p.filename().string() + ".new-";
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(p.parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path().filename().string());
    return found;
}

}  // namespace

// A process killed by the kernel while it makes the registry's store (at
// the link that puts the made file in place) leaves the file it made under
// its temporary name; the next process's open removes it, and the store
// works.
TEST(Registry, WhatAKilledMakerOfTheStoreLeftGoesAtTheNextOpen) {
    if (access("/usr/bin/strace", X_OK) != 0) RX_CANNOT_RUN() << "strace is not installed";
    rxtest::TempRoot root;
    const std::string store = root.path() + "/registry.db";
    const std::string child = rxtest::BinDir() + "/rxreg_child";
    const int killed = std::system(("(strace -f -qq -o /dev/null -P '" + store +
                                    "' -e trace=link -e inject=link:signal=KILL '" + child +
                                    "' set 'Software\\Made' Text first) 2>/dev/null")
                                       .c_str());
    EXPECT_NE(killed, 0);
    ASSERT_FALSE(Makings(store).empty()) << "the kill left nothing to find";
    ASSERT_FALSE(fs::exists(store));
    EXPECT_EQ(Wait(Spawn({"set", "Software\\Made", "Text", "again"})), 0);
    EXPECT_EQ(Makings(store), std::vector<std::string>{});
    std::string text;
    EXPECT_EQ(RunCapture({"read", "Software\\Made", "Text"}, text), 0);
    EXPECT_EQ(text, "again");
}

// What makers of a store left beside it goes at its next open when the
// maker no longer runs (its process ended, or the process id now names a
// process started later), in the names of this version and of earlier
// ones; a maker still at work keeps its files, and names not given by a
// maker stay.
TEST(SqliteLayer, OnlyTheMakingsOfEndedMakersGoAtTheNextOpen) {
    rxtest::TempRoot root;
    const std::string store = root.path() + "/store.db";
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(Wait(ended), 0);
    const std::string me = std::to_string(getpid()), gone = std::to_string(ended);
    struct Case {
        std::string tail;  // after "store.db.new-"
        bool kept;
    };
    const Case cases[] = {
        {rx::ProcessMark() + "-11", true},          // this process, at work
        {rx::ProcessMark() + "-11-wal", true},
        {me + ".1-12", false},                      // an earlier process of this id
        {gone + ".5-13", false},                    // an ended process
        {gone + ".5-13-shm", false},
        {gone + "-14", false},                      // named by an earlier version
        {gone + "-14-journal", false},
        {"maker-15", true},                         // no maker's name
    };
    for (const Case& c : cases) rxtest::WriteFile(store + ".new-" + c.tail, "half made");
    { rx::sql::Db db(store, "CREATE TABLE IF NOT EXISTS t(k INTEGER);"); }
    for (const Case& c : cases) EXPECT_EQ(fs::exists(store + ".new-" + c.tail), c.kept) << c.tail;
}

// A run killed while it writes one of the records at the top of the root
// (the stores made, the people's folders, what went) leaves its new file
// under its temporary name; the next open of a store takes it away when
// its writer no longer runs. A writer at work keeps its file, and names no
// writer gives stay.
TEST(SqliteLayer, TheRecordsKilledWritersLeftGoAtTheNextOpen) {
    rxtest::TempRoot root;
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(Wait(ended), 0);
    const std::string me = std::to_string(getpid()), gone = std::to_string(ended);
    const struct {
        std::string name;
        bool kept;
    } cases[] = {
        {"stores.new-" + gone, false}, {"people.new-" + gone, false}, {"losses.new-" + gone, false},
        {"people.new-" + me, true},    {"losses.new-" + me, true},    {"people.new-draft", true},
        {"other.new-" + gone, true},
    };
    for (const auto& c : cases) rxtest::WriteFile(root.path() + "/" + c.name, "half written");
    { rx::sql::Db db(root.path() + "/registry.db", "CREATE TABLE IF NOT EXISTS t(k INTEGER);"); }
    for (const auto& c : cases) EXPECT_EQ(fs::exists(root.path() + "/" + c.name), c.kept) << c.name;
}

TEST(Registry, ADamagedStoreIsNamedKeptAsideAndReplacedAtOnce) {
    // Each way a file gets damaged: the damage is named with the file and
    // how to recover, the damaged bytes are kept beside it, and the call
    // that met it goes on with a new, empty store.
    struct Case {
        const char* what;
        void (*damage)(std::string& bytes);
    } cases[] = {
        {"cut short", [](std::string& b) { b.resize(b.size() / 2 + 100); }},
        {"header overwritten", [](std::string& b) { std::memset(b.data(), 'X', 100); }},
        {"random pages", [](std::string& b) {
             for (size_t page = 4096; page + 4096 <= b.size(); page += 2 * 4096)
                 for (size_t i = 0; i < 4096; ++i) b[page + i] = static_cast<char>((i * 131 + page) & 0xff);
         }},
        {"cut to 0 bytes", [](std::string& b) { b.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rxtest::TempRoot root;
        const std::string file = root.path() + "/registry.db";
        HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Many");
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ(SetSz(h, rx::FromUtf8("v" + std::to_string(i)).c_str(), std::u16string(40, u'a' + i % 26)),
                      ERROR_SUCCESS);
        RegCloseKey(h);
        std::string damaged;
        {
            // Another root closes the connection, which folds the log into
            // the file; then the file is damaged.
            rxtest::TempRoot other;
            HKEY x = Create(HKEY_CURRENT_USER, u"Software\\Other");
            RegCloseKey(x);
            damaged = rxtest::ReadFile(file);
            ASSERT_GT(damaged.size(), 8u * 4096);
            c.damage(damaged);
            rxtest::WriteFile(file, damaged);
        }
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                  nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(h);
        const std::string text = rx::sql::LastDamage();
        EXPECT_NE(text.find(file + " is damaged"), std::string::npos) << text;
        EXPECT_NE(text.find("backup"), std::string::npos) << text;
        const size_t at = text.find("moved to ");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string aside = text.substr(at + 9, text.find(' ', at + 9) - (at + 9));
        EXPECT_EQ(rxtest::ReadFile(aside), damaged);

        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                  nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(h);
        HKEY old = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Many", 0, KEY_READ, &old), ERROR_FILE_NOT_FOUND);
    }
}

TEST(SqliteLayer, VersionChangesWithEveryCommitFromAnyConnection) {
    rxtest::TempRoot root;
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Versions"));  // the registry's file, which the helper writes
    const std::string file = root.path() + "/registry.db";
    const char* schema = "CREATE TABLE IF NOT EXISTS t(v INTEGER);";
    rx::sql::Db a(file, schema), b(file, schema);
    const rx::sql::Db::Version start = a.CurrentVersion();
    {
        rx::sql::Stmt read(a, "SELECT COUNT(*) FROM t");
        ASSERT_TRUE(read.Step());
    }
    EXPECT_EQ(a.CurrentVersion(), start) << "reading changes nothing";
    b.Write([&] { b.Exec("INSERT INTO t VALUES(1)"); });
    const rx::sql::Db::Version afterOther = a.CurrentVersion();
    EXPECT_NE(afterOther, start) << "a commit of another connection";
    a.Exec("INSERT INTO t VALUES(2)");  // autocommit
    const rx::sql::Db::Version afterOwn = a.CurrentVersion();
    EXPECT_NE(afterOwn, afterOther) << "a commit of this connection";
    a.Write([&] { a.Exec("UPDATE t SET v = v + 1"); });
    EXPECT_NE(a.CurrentVersion(), afterOwn);
    EXPECT_THROW(a.Write([&] {
        a.Exec("DELETE FROM t");
        throw std::runtime_error("given up");
    }),
                 std::runtime_error);
    const rx::sql::Db::Version kept = a.CurrentVersion();
    EXPECT_EQ(a.CurrentVersion(), kept);
    // Another process.
    ASSERT_EQ(Wait(Spawn({"set", "Software\\Versions", "V", "from the child"})), 0);
    EXPECT_NE(a.CurrentVersion(), kept) << "a commit of another process";
    // A new connection never repeats one of another.
    rx::sql::Db d(file, schema);
    EXPECT_NE(d.CurrentVersion(), a.CurrentVersion());
}

// A connection that writes while one of its own reads is still open is not
// let wait for the write lock: SQLite fails the write at once whenever
// another process holds that lock or has written since the read began. The
// test build refuses every such write, so that the fault shows in every run
// rather than now and then under load; the error names the file and the
// read, and is kept as the last store failure.
TEST(SqliteLayer, AWriteOverAnOpenReadOfTheSameConnectionIsRefused) {
#ifdef NDEBUG
    GTEST_SKIP() << "checked in the test build only";
#endif
    rxtest::TempRoot root;
    const std::string file = root.path() + "/reads.db";
    rx::sql::Db a(file, "CREATE TABLE IF NOT EXISTS t(v INTEGER);");
    a.Write([&] { a.Exec("INSERT INTO t VALUES(1); INSERT INTO t VALUES(2);"); });
    {
        rx::sql::Stmt read(a, "SELECT v FROM t");
        ASSERT_TRUE(read.Step());
        const std::function<void()> writes[] = {
            [&] { rx::sql::Stmt(a, "UPDATE t SET v = 3").Run(); },
            [&] { a.Write([&] { rx::sql::Stmt(a, "UPDATE t SET v = 3").Run(); }); },
        };
        for (const auto& write : writes) {
            try {
                write();
                ADD_FAILURE() << "a write over an open read went through";
            } catch (const rx::sql::Error& e) {
                EXPECT_EQ(e.code(), SQLITE_MISUSE);
                EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("SELECT v FROM t"), std::string::npos) << e.what();
                EXPECT_EQ(rx::sql::LastFailure(), e.what());
            }
        }
    }
    // Once the read is finished, and for a read inside the write's
    // transaction, the writes go through.
    rx::sql::Stmt(a, "UPDATE t SET v = 3").Run();
    a.Write([&] {
        rx::sql::Stmt read(a, "SELECT v FROM t");
        ASSERT_TRUE(read.Step());
        rx::sql::Stmt(a, "UPDATE t SET v = v + 1").Run();
    });
    rx::sql::Stmt sum(a, "SELECT SUM(v) FROM t");
    ASSERT_TRUE(sum.Step());
    EXPECT_EQ(sum.Int(0), 8);
}

namespace {

// The fault switch's full disk at the Nth write of this process, for the
// length of a test.
class DiskFullAt {
public:
    explicit DiskFullAt(int n) {
        setenv("RX_FAULT_DISK_FULL_AT", std::to_string(n).c_str(), 1);
        rx::FaultSwitchReload();
    }
    ~DiskFullAt() {
        unsetenv("RX_FAULT_DISK_FULL_AT");
        rx::FaultSwitchReload();
    }
};

int64_t Count(rx::sql::Db& db, const char* sql) {
    rx::sql::Stmt st(db, sql);
    return st.Step() ? st.Int(0) : -1;
}

}  // namespace

// A disk that fills up in the middle of a transaction (its pages spilled
// into the write-ahead log and more to come) fails that write with
// SQLITE_FULL as SQLite meets it; the store keeps what it had, passes its
// integrity check when opened again, and takes writes once there is room.
// The registry's callers see ERROR_DISK_FULL.
TEST(SqliteLayer, AFullDiskAtAWriteLeavesTheStoreWhole) {
    rxtest::TempRoot root;
    const std::string file = root.path() + "/store.db";
    const char* schema = "CREATE TABLE IF NOT EXISTS t(k INTEGER PRIMARY KEY, v BLOB NOT NULL);";
    const std::string blob(4000, 'b');
    auto fill = [&](rx::sql::Db& db, int from, int count) {
        db.Write([&] {
            rx::sql::Stmt ins(db, "INSERT INTO t(k, v) VALUES(?, ?)");
            for (int k = from; k < from + count; ++k) ins.Bind(1, k).BindBlob(2, blob.data(), blob.size()).Run();
        });
    };
    {
        rx::sql::Db db(file, schema);
        fill(db, 0, 10);
        for (int at : {1, 2}) {
            SCOPED_TRACE(at);
            DiskFullAt full(at);
            if (at == 2) fill(db, 10, 5);  // the first write still finds room
            try {
                fill(db, 100, 3000);  // more than the page cache holds
                ADD_FAILURE() << "the write went through a full disk";
            } catch (const rx::sql::Error& e) {
                EXPECT_TRUE(e.full()) << e.what();
                EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
            }
            // Every later write meets the full disk too, an autocommit one as well.
            EXPECT_THROW(fill(db, 200, 1), rx::sql::Error);
            EXPECT_THROW(db.Exec("DELETE FROM t"), rx::sql::Error);
            EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM t"), at == 1 ? 10 : 15);
        }
    }
    rx::sql::Db again(file, schema);
    {
        rx::sql::Stmt check(again, "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), "ok");
    }
    EXPECT_EQ(Count(again, "SELECT COUNT(*) FROM t WHERE k >= 100"), 0);
    fill(again, 100, 3000);
    EXPECT_EQ(Count(again, "SELECT COUNT(*) FROM t"), 3015);

    // Through the registry.
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Full");
    ASSERT_EQ(SetDword(key, u"Before", 1), ERROR_SUCCESS);
    {
        DiskFullAt full(1);
        EXPECT_EQ(SetDword(key, u"During", 2), ERROR_DISK_FULL);
    }
    DWORD v = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"During", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key, u"Before", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, u"After", 3), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(key, u"Text", u"kept"), ERROR_SUCCESS);
    RegCloseKey(key);
    // Another process opens and reads the registry on a full disk (opening
    // it writes nothing), and cannot write to it.
    DiskFullAt full(1);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t reader = Spawn({"read", "Software\\Full", "Text"}, out[1]);
    close(out[1]);
    char got[64] = {};
    const ssize_t n = read(out[0], got, sizeof got - 1);
    close(out[0]);
    EXPECT_EQ(Wait(reader), 0);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "kept");
    EXPECT_EQ(Wait(Spawn({"set", "Software\\Full", "Text", "lost"})), 4);
}

// A store keeps the room of its write-ahead log and index when it closes:
// once the disk has filled it is still read and written (a removal that
// frees room included), in the room it had. The log it leaves is empty
// (its header zeroed), so that a database copied over the store is read
// as it is, not with the log's pages over it.
TEST(SqliteLayer, AStoreKeepsItsRoomForADiskThatFillsLater) {
    rxtest::TempRoot root;
    rxtest::SmallDisk disk(root.path() + "/small", "4m");
    SKIP_WITHOUT_SMALL_DISK(disk);
    const std::string file = disk.path() + "/store.db";
    const char* schema = "CREATE TABLE IF NOT EXISTS t(k INTEGER PRIMARY KEY, v BLOB NOT NULL);";
    const std::string blob(1000, 'b');
    auto insert = [&](rx::sql::Db& db, int from, int to) {
        for (int k = from; k < to; ++k)
            db.Write([&] { rx::sql::Stmt(db, "INSERT INTO t(k, v) VALUES(?, ?)").Bind(1, k).BindBlob(2, blob.data(), blob.size()).Run(); });
    };
    {
        rx::sql::Db db(file, schema);
        insert(db, 0, 100);
    }
    const std::string log = rxtest::ReadFile(file + "-wal");
    ASSERT_GE(log.size(), 4096u) << "the log keeps its room";
    EXPECT_EQ(log.substr(0, 32), std::string(32, '\0')) << "and is empty";
    ASSERT_TRUE(fs::exists(file + "-shm"));
    ASSERT_TRUE(disk.Fill("filler", 0));
    {
        rx::sql::Db db(file, schema);
        EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM t"), 100);
        db.Write([&] { db.Exec("DELETE FROM t WHERE k < 50"); });
        insert(db, 1000, 1001);
    }
    {
        rx::sql::Db db(file, schema);
        EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM t"), 51);
    }
    disk.Empty("filler");

    // A backup copied over the store.
    const std::string backup = rxtest::ReadFile(file);
    {
        rx::sql::Db db(file, schema);
        insert(db, 2000, 2100);
    }
    rxtest::WriteFile(file, backup);
    rx::sql::Db db(file, schema);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM t"), 51);
    rx::sql::Stmt check(db, "PRAGMA integrity_check");
    ASSERT_TRUE(check.Step());
    EXPECT_EQ(check.Text(0), "ok");
}

namespace {
void UseRoot(const std::string& root) {
    setenv("RX_ROOT", root.c_str(), 1);
    rx::ResetStateRoot();
}
}  // namespace

// No room for a store's log index (a store whose log files are gone, as
// earlier versions left every closed store, or a new store) is a full disk:
// the store fails with SQLITE_FULL and names it, the registry's calls with
// ERROR_DISK_FULL, never as some other I/O error.
TEST(SqliteLayer, NoRoomForTheLogIndexIsAFullDisk) {
    rxtest::TempRoot root;
    rxtest::SmallDisk disk(root.path() + "/small", "4m");
    SKIP_WITHOUT_SMALL_DISK(disk);
    const std::string file = disk.path() + "/store.db";
    const char* schema = "CREATE TABLE IF NOT EXISTS t(k INTEGER PRIMARY KEY);";
    {
        rx::sql::Db db(file, schema);
        db.Write([&] { db.Exec("INSERT INTO t VALUES(1)"); });
    }
    // The registry of a state root on that disk, closed by moving to
    // another root.
    const std::string other = disk.path() + "/root";
    fs::create_directories(other);
    UseRoot(other);
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Small"));
    UseRoot(root.path());
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Elsewhere"));
    for (const std::string& store : {file, other + "/registry.db"})
        for (const char* extra : {"-wal", "-shm"}) fs::remove(store + extra);
    ASSERT_TRUE(disk.Fill("filler", 0));

    for (const std::string& path : {file, disk.path() + "/new.db"}) {
        SCOPED_TRACE(path);
        try {
            rx::sql::Db db(path, schema);
            ADD_FAILURE() << "opened on a full disk";
        } catch (const rx::sql::Error& e) {
            EXPECT_TRUE(e.full()) << e.what();
            EXPECT_NE(std::string(e.what()).find("database or disk is full"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    UseRoot(other);
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Small", 0, KEY_READ, &h), ERROR_DISK_FULL);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\More", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_DISK_FULL);
    disk.Empty("filler");
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Small", 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);
    UseRoot(root.path());
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Elsewhere"));  // the small disk's store is let go
}
