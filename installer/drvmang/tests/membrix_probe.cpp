// A driver-interface library that loads only in Membrix.exe: it needs the
// host's RxMembrixHost. Its export logs the printer's name and argument to
// the file named by RX_IFLOG, exactly as they came, and hangs for a printer
// named "Hang".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int RxMembrixHost();

extern "C" __attribute__((visibility("default"))) int SPRINST_SettingExport(const char* printer, const char* argument) {
    if (const char* path = std::getenv("RX_IFLOG"))
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "[%s] [%s] %d\n", printer, argument, RxMembrixHost());
            std::fclose(f);
        }
    if (std::strcmp(printer, "Hang") == 0) sleep(3600);
    return 5;
}
