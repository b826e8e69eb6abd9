// Registry keys whose values a guard reads, kept again outside the
// registry (see LTkeptKey in ltlib.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ltlib.h"
#include "rx/losses.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

namespace fs = std::filesystem;

// The record's lines: tab-separated fields (a tab, a line end or a
// backslash in a field escaped), each line ending in its check ("#" and
// the CRC-32 of the line before it, in eight hex digits), as the records
// beside the stores are:
//   registry  MAKING       the making of the registry whose values it holds
//   value     NAME  DATA   one value of the key
// sealed by "end" and the count of the lines before it: a line changed in
// place fails its check, a record cut short lacks its seal.

std::string RecordPath(const LTkeptKey& k) { return (fs::path(rx::StateRoot()) / k.record).string(); }
std::string RegistryStore() { return (fs::path(rx::StateRoot()) / "registry.db").string(); }

struct Copy {
    bool there = false;
    std::string making;
    std::vector<std::pair<std::string, std::string>> values;
    size_t unread = 0;  // lines that fail their check or hold what no writer writes
    bool cut = false;   // no seal, lines after it, or a count not its own
};

Copy ReadCopy(const LTkeptKey& k) {
    Copy c;
    std::FILE* f = std::fopen(RecordPath(k).c_str(), "rb");
    if (!f) return c;
    c.there = true;
    std::string text;
    char buf[8192];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    size_t at = 0, lines = 0;
    bool sealed = false, afterSeal = false;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            c.cut = true;  // its last line cut short
            break;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t tab = line.rfind('\t');
        const std::string body = tab == std::string::npos ? std::string() : line.substr(0, tab);
        afterSeal = afterSeal || sealed;
        if (tab == std::string::npos || line.compare(tab + 1, std::string::npos, rx::RecordLineCheck(body)) != 0) {
            ++c.unread;
            ++lines;
            continue;
        }
        std::vector<std::string> fields;
        for (size_t from = 0;;) {
            const size_t t = body.find('\t', from);
            fields.push_back(rx::RecordFieldRead(body.substr(from, t == std::string::npos ? t : t - from)));
            if (t == std::string::npos) break;
            from = t + 1;
        }
        if (fields[0] == "end" && fields.size() == 2) {
            c.cut = c.cut || sealed || fields[1] != std::to_string(lines);
            sealed = true;
            continue;
        }
        ++lines;
        if (fields[0] == "registry" && fields.size() == 2)
            c.making = fields[1];
        else if (fields[0] == "value" && fields.size() == 3 && k.accept(fields[1], fields[2]))
            c.values.emplace_back(fields[1], fields[2]);
        else
            ++c.unread;
    }
    c.cut = c.cut || !sealed || afterSeal;
    return c;
}

std::vector<std::pair<std::string, std::string>> KeyValues(const LTkeptKey& k, bool* keyThere = nullptr) {
    std::vector<std::pair<std::string, std::string>> values;
    if (keyThere) *keyThere = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, k.key, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    if (keyThere) *keyThere = true;
    for (DWORD i = 0;; ++i) {
        WCHAR name[1024];
        char16_t data[4096] = {};
        DWORD cch = 1024, type = 0, size = sizeof data - sizeof(char16_t);
        const LONG rc = RegEnumValueW(key, i, name, &cch, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        values.emplace_back(rx::ToUtf8(std::u16string(name, cch).c_str()),
                            rx::ToUtf8(std::u16string(data, size / sizeof(char16_t)).c_str()));
    }
    RegCloseKey(key);
    return values;
}

// Written whole under a name of this process's own, synced, then renamed
// over the record; no values: the record goes.
void WriteCopy(const LTkeptKey& k, const std::string& making,
               const std::vector<std::pair<std::string, std::string>>& values) {
    const fs::path target(RecordPath(k));
    std::error_code ec;
    std::vector<std::string> bodies;
    for (const auto& [name, data] : values)
        if (k.accept(name, data)) bodies.push_back("value\t" + rx::RecordField(name) + "\t" + rx::RecordField(data));
    if (bodies.empty()) {
        fs::remove(target, ec);
        return;
    }
    bodies.insert(bodies.begin(), "registry\t" + rx::RecordField(making));
    bodies.push_back("end\t" + std::to_string(bodies.size()));
    std::string text;
    for (const std::string& b : bodies) text += b + "\t" + rx::RecordLineCheck(b) + "\n";
    fs::create_directories(target.parent_path(), ec);
    rx::RemoveAbandonedTemporaries(target.parent_path().string());
    const std::string temp = (target.parent_path() / (rx::OwnedTempPrefix() + target.filename().string())).string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace

void LTkeepKeyCopy(const LTkeptKey& k) { WriteCopy(k, rx::StoreMaking(RegistryStore()), KeyValues(k)); }

void LTkeepMissingKeyCopy(const LTkeptKey& k) {
    // Asked once a process for each record: a run does not write it twice.
    static std::mutex mu;
    static std::set<const LTkeptKey*> asked;
    {
        std::lock_guard<std::mutex> lock(mu);
        if (!asked.insert(&k).second) return;
    }
    struct stat st {};
    if (::stat(RecordPath(k).c_str(), &st) == 0 || errno != ENOENT) return;
    LTkeepKeyCopy(k);
}

bool LTkeyBackFromCopy(const LTkeptKey& k) {
    const Copy c = ReadCopy(k);
    if (!c.there) return false;
    const std::string now = rx::StoreMaking(RegistryStore());
    bool keyThere = false;
    const std::vector<std::pair<std::string, std::string>> held = KeyValues(k, &keyThere);
    // Which registry the copy was kept for: when its line cannot be read,
    // a registry whose key holds nothing is taken for one made anew.
    const bool anew = c.making.empty() ? held.empty() : !now.empty() && c.making != now;
    if (!anew) return false;
    std::map<std::string, std::string> have;
    for (const auto& [n, d] : held) have[n] = d;
    bool back = false;
    HKEY key = nullptr;
    if (!c.values.empty() &&
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, k.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
        for (const auto& [name, data] : c.values) {
            if (have.count(name)) continue;
            const std::u16string n = rx::FromUtf8(name), d = rx::FromUtf8(data);
            back = RegSetValueExW(key, n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(d.c_str()),
                                  static_cast<DWORD>((d.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS ||
                   back;
        }
        RegCloseKey(key);
    }
    if (c.unread > 0 || c.cut) {
        // Kept aside as it was found, before it is written again, and named
        // in the record of what went with what could be read of it.
        const std::string path = RecordPath(k);
        char stamp[40];
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        std::string aside = path + ".damaged-" + stamp;
        std::error_code ec;
        for (int n = 2; fs::exists(aside, ec); ++n) aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
        if (!fs::copy_file(path, aside, ec)) aside.clear();
        std::string how;
        if (c.unread > 0) how = std::to_string(c.unread) + (c.unread == 1 ? " line" : " lines") + " of it cannot be read";
        if (c.cut) how += std::string(how.empty() ? "" : ", and ") + "it was cut short or changed at its end";
        if (const rx::KeptKeyLoss* loss = rx::KeptKeyLossOf(k.topic))
            rx::NoteLoss(rx::LossScope::OfMachine(), rx::KeptKeyLossText(*loss, how, c.values.size()), {}, k.topic,
                         path, aside);
    }
    LTkeepKeyCopy(k);
    return back;
}
