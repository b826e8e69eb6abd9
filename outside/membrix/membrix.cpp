// Membrix.exe LIBRARY EXPORT PRINTER ARGUMENT
//
// Loads the library (a Windows or Linux path), calls its entry EXPORT with
// the printer's name and the argument (both ANSI texts, int result) and
// exits with the entry's result: 98 when the library does not load or has
// no such entry, 97 for a wrong number of arguments, 96 when the ANSI code
// page cannot hold the printer's name or the argument. Libraries may use
// the host's exported RxMembrixHost, which only this program provides.
//
// The command line is the program's wide one (UTF-8 in argv here); the
// entry, a narrow one, gets its texts in the system's ANSI code page.
#include <cstdio>
#include <string>
#include <string_view>

#include "rx/winbase.h"
#include "rx/wstr.h"

extern "C" __attribute__((visibility("default"))) int RxMembrixHost() { return 1; }

namespace {

// A wide argument in the ANSI code page; false when the code page lacks one
// of its characters.
bool ToAnsi(const char* utf8, std::string& out) {
    out.clear();
    const std::u16string w = rx::FromUtf8(utf8);
    if (w.empty()) return true;
    BOOL lacking = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, &lacking);
    if (n <= 0 || lacking) return false;
    out.resize(static_cast<size_t>(n));
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), out.data(), n,
                               nullptr, &lacking) == n &&
           !lacking;
}

}  // namespace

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
    std::string printer, argument;
    if (!ToAnsi(argv[3], printer) || !ToAnsi(argv[4], argument)) {
        std::fprintf(stderr, "Membrix.exe: the ANSI code page %u cannot hold the printer's name or the argument\n",
                     GetACP());
        FreeLibrary(lib);
        return 96;
    }
    int rc = fn(printer.c_str(), argument.c_str());
    FreeLibrary(lib);
    return rc;
}
