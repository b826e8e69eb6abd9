// Helper process of the registry tests.
//   rxreg_child write <key> <prefix> <count> [<start file>]
//     waits until <start file> exists (when given), then writes the REG_DWORD
//     values <prefix><i> = i for i in 0..count-1 under HKCU\<key>, each in
//     its own call.
//   rxreg_child read <key> <value>
//     prints the REG_SZ value; exit code 0 when read.
//   rxreg_child set <key> <value> <text>
//     writes a REG_SZ value.
//   rxreg_child readat <key> <value> <start file>
//     waits until <start file> exists, then reads as "read" does.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rx/winreg.h"
#include "rx/wstr.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string mode = argv[1];
    std::u16string key = rx::FromUtf8(argv[2]);
    HKEY h = nullptr;
    if (mode == "write" && argc >= 5) {
        if (argc >= 6)
            for (int i = 0; i < 20000 && access(argv[5], F_OK) != 0; ++i) usleep(500);
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr))
            return 3;
        int n = std::atoi(argv[4]);
        for (int i = 0; i < n; ++i) {
            std::u16string name = rx::FromUtf8(std::string(argv[3]) + std::to_string(i));
            DWORD v = static_cast<DWORD>(i);
            LONG rc = RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
            if (rc != ERROR_SUCCESS) {
                std::fprintf(stderr, "set %d failed: %ld\n", i, static_cast<long>(rc));
                return 4;
            }
        }
        RegCloseKey(h);
        return 0;
    }
    if (mode == "readat" && argc >= 5) {
        for (int i = 0; i < 20000 && access(argv[4], F_OK) != 0; ++i) usleep(500);
        mode = "read";
    }
    if (mode == "read") {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h)) return 3;
        std::u16string name = rx::FromUtf8(argv[3]);
        WCHAR buf[256];
        DWORD cb = sizeof(buf), type = 0;
        LONG rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
        RegCloseKey(h);
        if (rc != ERROR_SUCCESS || type != REG_SZ) return 4;
        std::printf("%s", rx::ToUtf8(buf).c_str());
        return 0;
    }
    if (mode == "set" && argc >= 5) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr))
            return 3;
        std::u16string name = rx::FromUtf8(argv[3]);
        std::u16string text = rx::FromUtf8(argv[4]);
        LONG rc = RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * 2));
        RegCloseKey(h);
        return rc == ERROR_SUCCESS ? 0 : 4;
    }
    return 2;
}
