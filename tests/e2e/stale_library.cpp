// A driver library left in the state root by another build: loading it ends
// the process at once, as a library built with other sanitizers does in a
// process whose runtime does not match it.
#include <unistd.h>

#include <cstdio>

namespace {

__attribute__((constructor)) void RefuseToLoad() {
    std::fputs("stale driver library loaded\n", stderr);
    _exit(86);
}

}  // namespace
