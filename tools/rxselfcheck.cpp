// rxselfcheck: checks that the platform stand-in works on this machine:
// the state root, path mapping and wide strings.
#include <cstdio>

#include "rx/paths.h"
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
    std::printf("%s\n", failures ? "self-check FAILED" : "self-check passed");
    return failures ? 1 : 0;
}
