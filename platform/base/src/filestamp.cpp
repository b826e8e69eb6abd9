#include "rx/filestamp.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace rx {

namespace {
long long Ns(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }
constexpr long long kSettledNs = 100'000'000;
}  // namespace

FileStamp StampOf(const struct stat& st) {
    FileStamp s;
    s.dev = static_cast<unsigned long long>(st.st_dev);
    s.ino = static_cast<unsigned long long>(st.st_ino);
    s.size = static_cast<unsigned long long>(st.st_size);
    s.mtime = Ns(st.st_mtim);
    s.ctime = Ns(st.st_ctim);
    return s;
}

long long StampClockNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Ns(now);
}

bool Settled(const FileStamp& s, long long before) { return before - std::max(s.mtime, s.ctime) > kSettledNs; }

}  // namespace rx
