/*
 * Turns stat results into stamps with nanosecond times, judges whether a stamp is old enough to
 * rely on, and keeps records as lines of tab-separated fields. A record is written to a temporary
 * file and renamed into place, so a reader meets the old record or the new one. Neither reading
 * nor writing reports a failure: a file that can't be opened reads as no lines.
 */
#include "rx/filestamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "rx/process.h"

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

// The later of the two times counts, and it must lie more than 100 ms before the given moment.
// Exactly 100 ms is not enough, and a time after that moment gives a negative difference, so it is
// not settled.
bool Settled(const FileStamp& s, long long before) { return before - std::max(s.mtime, s.ctime) > kSettledNs; }

std::vector<std::vector<std::string>> ReadStampRecord(const std::string& path, size_t fields) {
    std::vector<std::vector<std::string>> lines;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        std::string l(line);
        if (l.empty() || l.back() != '\n') continue;  // cut short
        l.pop_back();
        std::vector<std::string> parts;
        size_t from = 0;
        // Splits at the first fields - 1 tabs only, so the last field keeps further tabs: with
        // fields = 2, "a\tb\tc" gives "a" and "b\tc".
        for (size_t k = 1; k < fields; ++k) {
            const size_t tab = l.find('\t', from);
            if (tab == std::string::npos) break;
            parts.push_back(l.substr(from, tab - from));
            from = tab + 1;
        }
        if (parts.size() + 1 != fields) continue;
        parts.push_back(l.substr(from));
        lines.push_back(std::move(parts));
    }
    std::fclose(f);
    return lines;
}

void WriteStampRecord(const std::string& path, const std::vector<std::string>& lines) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An empty record is stored as no file, which reads back as no lines.
    if (lines.empty()) {
        fs::remove(path, ec);
        return;
    }
    const fs::path target(path);
    fs::create_directories(target.parent_path(), ec);
    RemoveAbandonedTemporaries(target.parent_path().string());
    const std::string temp = (target.parent_path() / (OwnedTempPrefix() + target.filename().string())).string();
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return;
    bool ok = true;
    for (const std::string& l : lines) ok = std::fprintf(f, "%s\n", l.c_str()) > 0 && ok;
    // The close comes before the test of ok, so the file is closed after a failed write too, and
    // buffered data that fails to reach the disk is noticed here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace rx
