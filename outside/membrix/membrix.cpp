// Membrix.exe LIBRARY EXPORT PRINTER ARGUMENT
//
// Loads the library (a Windows or Linux path), calls its entry EXPORT with
// the printer's name and the argument (both ANSI texts, int result) and
// exits with the entry's result: 98 when the library does not load or has
// no such entry, 97 for a wrong number of arguments. Libraries may use the
// host's exported RxMembrixHost, which only this program provides.
#include <cstdio>
#include <string>

#include "rx/winbase.h"
#include "rx/wstr.h"

extern "C" __attribute__((visibility("default"))) int RxMembrixHost() { return 1; }

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: Membrix.exe LIBRARY EXPORT PRINTER ARGUMENT\n");
        return 97;
    }
    std::u16string library = rx::FromUtf8(argv[1]);
    HMODULE lib = LoadLibraryW(library.c_str());
    if (!lib) {
        std::fprintf(stderr, "Membrix.exe: %s does not load\n", argv[1]);
        return 98;
    }
    using Export = int (*)(const char*, const char*);
    auto fn = reinterpret_cast<Export>(GetProcAddress(lib, argv[2]));
    if (!fn) {
        std::fprintf(stderr, "Membrix.exe: %s has no entry %s\n", argv[1], argv[2]);
        FreeLibrary(lib);
        return 98;
    }
    int rc = fn(argv[3], argv[4]);
    FreeLibrary(lib);
    return rc;
}
