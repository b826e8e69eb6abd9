// rxselfcheck: checks that the platform stand-in works on this machine:
// the state root, path mapping, wide strings, temporary file names, code
// pages and the INI calls.
#include <cstdio>
#include <string>

#include "rx/paths.h"
#include "rx/profile.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

int main() {
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        std::printf("%-40s %s\n", what, ok ? "ok" : "FAILED");
        if (!ok) ++failures;
    };
    std::string root = rx::StateRoot();
    std::printf("state root: %s\n", root.c_str());
    check(!root.empty(), "state root");
    check(rx::MapPath(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RUVA6G2.DLL") ==
              rx::DriverDirectory() + "/RUVA6G2.DLL",
          "driver directory mapping");
    check(rx::ToUtf8(rx::FromUtf8("A\xe2\x82\xac")) == "A\xe2\x82\xac", "UTF-8 round trip");

    // Temporary file names: a given number only names, 0 creates the file.
    WCHAR dir[MAX_PATH], name[MAX_PATH];
    bool tempOk = GetTempPathW(MAX_PATH, dir) > 0 && GetTempFileNameW(dir, u"spl", 0x2A, name) == 0x2A &&
                  std::u16string(name) == std::u16string(dir) + u"spl2A.TMP";
    UINT unique = tempOk ? GetTempFileNameW(dir, u"kpb", 0, name) : 0;
    tempOk = tempOk && unique != 0 && GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES && DeleteFileW(name);
    check(tempOk, "temporary file names");

    // Code pages 932 and 1252 through iconv.
    const char sjis[] = "\x93\xfa\x96\x7b";  // two kanji
    WCHAR wide[8] = {};
    char back[8] = {};
    bool cpOk = MultiByteToWideChar(932, 0, sjis, -1, wide, 8) == 3 && wide[0] == 0x65E5 &&
                WideCharToMultiByte(932, 0, wide, -1, back, 8, nullptr, nullptr) == 5 && std::string(back) == sjis;
    cpOk = cpOk && MultiByteToWideChar(1252, 0, "\x80", 1, wide, 8) == 1 && wide[0] == 0x20AC;
    check(cpOk, "code pages 932 and 1252");

    // INI write and read back.
    std::u16string ini = std::u16string(dir) + u"rxselfcheck.ini";
    WCHAR value[32] = {};
    bool iniOk = WritePrivateProfileStringW(u"Check", u"Value", u" \"ok\" ", ini.c_str()) &&
                 GetPrivateProfileStringW(u"CHECK", u"value", u"", value, 32, ini.c_str()) == 2 &&
                 std::u16string(value) == u"ok" && DeleteFileW(ini.c_str());
    check(iniOk, "INI write and read");

    std::printf("%s\n", failures ? "self-check FAILED" : "self-check passed");
    return failures ? 1 : 0;
}
