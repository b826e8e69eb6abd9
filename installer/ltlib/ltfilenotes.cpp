// What a driver's installation left: each file of the installed driver
// with its size and the SHA-256 of its content, noted once the spooler took
// the driver. A door holds the installed files against these notes before
// it loads any of them, so that a library cut short or written over in
// place (its size and time put back) is found, whichever version is
// installed.
//
// The notes are registry values (key kNotesKey, value name the file's
// Windows path in upper case, data "SIZE DIGEST"): they change with an
// installation alone. What a run found of a file (its stamp: size, times,
// inode) is kept apart, in the state root's installer/driver-files-checked:
// a file whose stamp is still the one found with the noted content is not
// read again, so a plain print reads no driver file; a file whose stamp
// changed is read once and, when it still holds the noted content, its new
// stamp is kept.
//
// The notes are kept again outside the registry, in the state root's
// installer/driver-file-notes, written whenever the registry's are, so that
// a registry lost (set aside as damaged, or found missing, and made anew)
// does not take them: a note the registry lacks because it was made anew
// since the copy was written is taken from the copy, and every note of the
// copy comes back into the registry. A copy found damaged then gives back
// what can be read of it, is kept aside as it was and named in the record
// of what went, with the way back.
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "ltlib.h"
#include "rx/filestamp.h"
#include "rx/losses.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kNotesKey[] = u"SOFTWARE\\VARSEL TORDANE\\PCL\\Installed driver files";

std::string Folded(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A file the installation does not vouch for: the renderer's INI file,
// which a person may edit.
bool PersonsFile(const std::string& path) {
    return path.size() > 4 && Folded(path.substr(path.size() - 4)) == ".INI";
}

std::string Linux(const char* path) { return rx::MapPath(std::u16string_view(LTwideText(path))); }

// Whether a file of a Windows path is there, its names matched without
// regard to case (the notes keep the paths folded).
bool ThereInAnyCase(const std::string& linux) {
    if (linux.empty()) return false;
    struct stat st {};
    if (::stat(linux.c_str(), &st) == 0) return true;
    const std::string root = rx::StateRoot();
    if (linux.compare(0, root.size(), root) != 0) return false;
    fs::path at(root);
    const fs::path rest = fs::path(linux.substr(root.size())).relative_path();
    for (const fs::path& part : rest) {
        std::error_code ec;
        if (fs::exists(at / part, ec)) {
            at /= part;
            continue;
        }
        bool found = false;
        for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec))
            if (strcasecmp(it->path().filename().c_str(), part.c_str()) == 0) {
                at = it->path();
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

std::string StampText(const struct stat& st) {
    const rx::FileStamp s = rx::StampOf(st);
    return std::to_string(s.size) + " " + std::to_string(s.mtime) + " " + std::to_string(s.ctime) + " " +
           std::to_string(s.ino) + " " + std::to_string(s.dev);
}

// The digest library is bound when a file is first read, not when the
// program starts: a plain print reads no driver file, and so maps none of
// it (its loading alone costs a print more than a megabyte).
#define RX_STR2(x) #x
#define RX_STR(x) RX_STR2(x)
constexpr char kCryptoLibrary[] = "libcrypto.so." RX_STR(OPENSSL_SHLIB_VERSION);

struct DigestCalls {
    decltype(&EVP_MD_CTX_new) ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) ctx_free = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    std::string problem;  // why the library could not be bound
};

const DigestCalls& Digests() {
    static const DigestCalls calls = [] {
        DigestCalls c;
        void* lib = ::dlopen(kCryptoLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            c.problem = std::string(kCryptoLibrary) + " cannot be loaded" + (why ? std::string(": ") + why : "");
            return c;
        }
        const char* missing = nullptr;
        auto bind = [&](auto& fn, const char* symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, symbol));
            if (!fn && !missing) missing = symbol;
        };
        bind(c.ctx_new, "EVP_MD_CTX_new");
        bind(c.ctx_free, "EVP_MD_CTX_free");
        bind(c.sha256, "EVP_sha256");
        bind(c.init, "EVP_DigestInit_ex");
        bind(c.update, "EVP_DigestUpdate");
        bind(c.final, "EVP_DigestFinal_ex");
        if (missing) {
            c = DigestCalls{};
            c.problem = std::string(kCryptoLibrary) + " has no " + missing;
        }
        return c;
    }();
    return calls;
}

// The SHA-256 of an open file in hex; empty on a read error, or when the
// digest library cannot be bound (its reason in Digests().problem).
std::string DigestOf(int fd) {
    const DigestCalls& evp = Digests();
    if (!evp.problem.empty()) return {};
    EVP_MD_CTX* ctx = evp.ctx_new();
    bool ok = ctx && evp.init(ctx, evp.sha256(), nullptr) == 1;
    std::vector<unsigned char> buf(1 << 16);
    while (ok) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = evp.update(ctx, buf.data(), static_cast<size_t>(n)) == 1;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ok = ok && evp.final(ctx, md, &len) == 1;
    if (ctx) evp.ctx_free(ctx);
    if (!ok) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 15];
    }
    return hex;
}

// "SIZE DIGEST" of a file of this system and its stamp; false when it
// cannot be read.
bool Measure(const std::string& linux, std::string& note, std::string* stamp) {
    const int fd = ::open(linux.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat before {}, after {};
    bool ok = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    const std::string digest = ok ? DigestOf(fd) : std::string();
    ok = ok && !digest.empty() && ::fstat(fd, &after) == 0 && StampText(before) == StampText(after);
    ::close(fd);
    if (!ok) return false;
    note = std::to_string(before.st_size) + " " + digest;
    if (stamp) *stamp = StampText(after);
    return true;
}

// ---- the notes ----

// A note as this system writes it: the size in decimal, a blank, the
// SHA-256 in lower-case hex.
bool NoteWritten(const std::string& note) {
    const size_t blank = note.find(' ');
    if (blank == 0 || blank == std::string::npos || blank > 19 || note.size() != blank + 1 + 64) return false;
    for (size_t i = 0; i < blank; ++i)
        if (note[i] < '0' || note[i] > '9') return false;
    for (size_t i = blank + 1; i < note.size(); ++i)
        if (!((note[i] >= '0' && note[i] <= '9') || (note[i] >= 'a' && note[i] <= 'f'))) return false;
    return true;
}

// A value's name as the notes keep one: a Windows path of a drive, folded,
// in printable ASCII, no part of it empty, "." or "..".
bool PathWritten(const std::string& path) {
    if (path.size() < 4 || path.size() > 1000 || path[0] < 'A' || path[0] > 'Z' || path[1] != ':' || path[2] != '\\')
        return false;
    for (char c : path)
        if (c < 0x20 || c > 0x7E || c == '/' || (c >= 'a' && c <= 'z')) return false;
    for (size_t from = 3; from <= path.size();) {
        size_t end = path.find('\\', from);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(from, end - from);
        if (part.empty() || part == "." || part == "..") return false;
        from = end + 1;
    }
    return true;
}

bool NoteLine(const std::string& path, const std::string& note) { return PathWritten(path) && NoteWritten(note); }

constexpr char kCopyTopic[] = "driver-file-notes";

// The notes kept again beside the record of what runs found of the files.
const LTkeptKey kNotesCopy = {
    kNotesKey, "installer/driver-file-notes", NoteLine, kCopyTopic};

// Not in the registry: the registry may have been made anew since the
// notes were written.
bool NotesBackFromCopy() { return LTkeyBackFromCopy(kNotesCopy); }

void MirrorNotes() { LTkeepKeyCopy(kNotesCopy); }

std::string ReadNote(const std::string& path) {
    auto read = [&path]() -> std::string {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kNotesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
        const std::u16string name = LTwideText(Folded(path).c_str());
        char16_t data[160] = {};
        DWORD type = 0, size = sizeof data - sizeof(char16_t);
        const LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
        return rx::ToUtf8(std::u16string(data, size / sizeof(char16_t)).c_str());
    };
    std::string note = read();
    // Not in the registry: the registry may have been made anew since the
    // notes were written.
    if (note.empty() && NotesBackFromCopy()) note = read();
    // In the registry but with no copy beside it (a run stopped, or a disk
    // that filled, between the two writes): the copy is made now.
    if (!note.empty()) LTkeepMissingKeyCopy(kNotesCopy);
    return note;
}

void WriteNotes(const std::vector<std::pair<std::string, std::string>>& notes) {
    // What a registry made anew lacks comes back first, so that the copy
    // written after keeps the notes of the other files too.
    NotesBackFromCopy();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kNotesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    for (const auto& [path, note] : notes) {
        const std::u16string name = LTwideText(Folded(path).c_str()), data = rx::FromUtf8(note);
        if (note.empty()) {
            RegDeleteValueW(key, name.c_str());
            continue;
        }
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
    }
    RegCloseKey(key);
    MirrorNotes();
}

// ---- what runs found ----

// Lines "PATH\tNOTE\tSTAMP": the file of PATH had the stamp STAMP when it
// was found to hold NOTE. A record that is missing or damaged only costs
// the next run a reading.
class Checked {
public:
    Checked() : path_(fs::path(rx::StateRoot()) / "installer" / "driver-files-checked") {
        for (const auto& l : rx::ReadStampRecord(path_.string(), 3)) lines_[l[0]] = {l[1], l[2]};
    }
    bool Found(const std::string& path, const std::string& note, const std::string& stamp) const {
        const auto it = lines_.find(Folded(path));
        return it != lines_.end() && it->second.first == note && it->second.second == stamp;
    }
    void Note(const std::string& path, const std::string& note, const std::string& stamp) {
        if (path.find_first_of("\t\n") != std::string::npos) return;
        auto& kept = lines_[Folded(path)];
        if (kept.first == note && kept.second == stamp) return;
        kept = {note, stamp};
        changed_ = true;
    }
    // Drops what was found of files that are no longer there.
    void ForgetGone() {
        for (auto it = lines_.begin(); it != lines_.end();) {
            if (!ThereInAnyCase(Linux(it->first.c_str()))) {
                it = lines_.erase(it);
                changed_ = true;
            } else {
                ++it;
            }
        }
    }
    void Save() const {
        if (!changed_) return;
        std::vector<std::string> lines;
        for (const auto& [p, v] : lines_) lines.push_back(p + "\t" + v.first + "\t" + v.second);
        rx::WriteStampRecord(path_.string(), lines);
    }

private:
    fs::path path_;
    std::map<std::string, std::pair<std::string, std::string>> lines_;
    bool changed_ = false;
};

// "12345 bytes" of a note.
std::string SizeOfNote(const std::string& note) { return note.substr(0, note.find(' ')); }

}  // namespace

std::string LTfileDigest(const char* path) {
    std::string note;
    if (!path || !Measure(Linux(path), note, nullptr)) return {};
    return note.substr(note.find(' ') + 1);
}

namespace {

// The spooler's record of one driver (name, environment, version), kept in
// buf; null when it has none.
const DRIVER_INFO_3A* InstalledDriver(const char* name, const char* environment, DWORD cVersion,
                                      std::vector<uint64_t>& buf) {
    if (!name || !environment) return nullptr;
    LPSTR env = const_cast<LPSTR>(environment);
    DWORD need = 0, count = 0;
    EnumPrinterDriversA(nullptr, env, 3, nullptr, 0, &need, &count);
    if (!need) return nullptr;
    buf.assign(need / sizeof(uint64_t) + 1, 0);
    if (!EnumPrinterDriversA(nullptr, env, 3, reinterpret_cast<LPBYTE>(buf.data()), need, &need, &count)) return nullptr;
    const auto* d = reinterpret_cast<const DRIVER_INFO_3A*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (d[i].pName && std::strcmp(d[i].pName, name) == 0 && d[i].cVersion == cVersion) return &d[i];
    return nullptr;
}

// The files the spooler lists for a driver (some may be null or empty).
std::vector<const char*> ListedFiles(const DRIVER_INFO_3A& d) {
    std::vector<const char*> files{d.pDriverPath, d.pDataFile, d.pConfigFile, d.pHelpFile};
    for (const char* p = d.pDependentFiles; p && *p; p += std::strlen(p) + 1) files.push_back(p);
    return files;
}

// The uninstall descriptor, which the installation writes itself (its
// DriverVer): no package holds it as installed, so only an installation
// notes it anew.
bool WrittenByInstallation(const std::string& path) {
    return path.size() > 4 && Folded(path.substr(path.size() - 4)) == ".UNF";
}

// Every file the spooler lists for the driver (but a person's own, and the
// uninstall descriptor) noted: what a damaged copy of the notes lost of it
// is given back.
void NotedWhole(const DRIVER_INFO_3A& d) {
    for (const char* f : ListedFiles(d))
        if (f && *f && !PersonsFile(f) && !WrittenByInstallation(f) && ReadNote(f).empty()) return;
    for (const rx::Loss& l : rx::OpenLosses())
        if (l.topic == kCopyTopic) {
            rx::MadeGood(kCopyTopic, rx::LossScope::OfMachine());
            break;
        }
}

}  // namespace

void LTnoteInstalledDriverFiles(const char* driverName, const char* environment, DWORD cVersion) {
    std::vector<uint64_t> buf;
    const DRIVER_INFO_3A* d = InstalledDriver(driverName, environment, cVersion, buf);
    if (!d) return;
    std::vector<std::pair<std::string, std::string>> notes;
    Checked checked;
    for (const char* f : ListedFiles(*d)) {
        if (!f || !*f || PersonsFile(f)) continue;
        std::string note, stamp;
        // A file that cannot be read has no note: nothing is vouched for.
        if (!Measure(Linux(f), note, &stamp)) {
            notes.emplace_back(f, std::string());
            continue;
        }
        notes.emplace_back(f, note);
        checked.Note(f, note, stamp);
    }
    WriteNotes(notes);
    checked.Save();
    NotedWhole(*d);
}

void LTnoteUnnotedDriverFiles(const char* driverName, const char* environment, DWORD cVersion) {
    std::vector<uint64_t> buf;
    const DRIVER_INFO_3A* d = InstalledDriver(driverName, environment, cVersion, buf);
    if (!d) return;
    for (const char* f : ListedFiles(*d))
        if (f && *f && !PersonsFile(f) && !ReadNote(f).empty()) return;
    LTnoteInstalledDriverFiles(driverName, environment, cVersion);
}

namespace {

// LTinstalledFileState with what runs found read once for several files.
int StateOf(const char* path, std::string* detail, Checked& checked) {
    if (detail) detail->clear();
    if (!path || !*path) return LTFILE_UNNOTED;
    const std::string linux = Linux(path);
    struct stat st {};
    if (linux.empty() || ::stat(linux.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return LTFILE_MISSING;
    if (PersonsFile(path)) return LTFILE_UNNOTED;
    const std::string noted = ReadNote(path);
    if (noted.empty()) return LTFILE_UNNOTED;
    if (checked.Found(path, noted, StampText(st))) return LTFILE_WHOLE;
    // A size that is not the noted one needs no reading.
    if (std::to_string(st.st_size) != SizeOfNote(noted)) {
        if (detail)
            *detail = std::to_string(st.st_size) + " bytes where its installation left " + SizeOfNote(noted);
        return LTFILE_CHANGED;
    }
    std::string now, stamp;
    if (!Measure(linux, now, &stamp)) {
        if (detail)
            *detail = Digests().problem.empty() ? "it cannot be read"
                                                : "its content cannot be checked (" + Digests().problem + ")";
        return LTFILE_CHANGED;
    }
    if (now != noted) {
        if (detail) *detail = "its content is not what its installation left";
        return LTFILE_CHANGED;
    }
    checked.Note(path, noted, stamp);
    return LTFILE_WHOLE;
}

}  // namespace

int LTinstalledFileState(const char* path, std::string* detail) {
    Checked checked;
    const int state = StateOf(path, detail, checked);
    checked.Save();
    return state;
}

int LTholdsInstalledFile(const char* installedPath, const char* candidatePath) {
    if (!installedPath || !candidatePath) return 0;
    const std::string noted = ReadNote(installedPath);
    if (noted.empty()) return -1;
    std::string note;
    if (!Measure(Linux(candidatePath), note, nullptr)) return 0;
    return note == noted ? 1 : 0;
}

std::string LTdamagedDriverFile(const DRIVER_INFO_3A& installed) {
    const std::vector<const char*> listed = ListedFiles(installed);
    Checked checked;
    std::string damaged;
    for (const char* f : listed) {
        if (!f || !*f) continue;
        std::string detail;
        const int state = StateOf(f, &detail, checked);
        if (state == LTFILE_MISSING) damaged = "its file " + LTshownText(f) + " is missing";
        if (state == LTFILE_CHANGED)
            damaged = "its file " + LTshownText(f) + " was changed since its installation (" + detail + ")";
        if (!damaged.empty()) break;
    }
    checked.Save();
    return damaged;
}

LONG LTforgetRemovedDriverFiles() {
    // What a registry made anew lacks comes back first, so that the copy
    // written after is the registry's notes.
    NotesBackFromCopy();
    // The notes of files no longer there: a removed driver's.
    LONG failed = ERROR_SUCCESS;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kNotesKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        std::vector<std::u16string> gone;
        bool any = false;
        for (DWORD i = 0;; ++i) {
            WCHAR name[1024];
            DWORD cch = 1024;
            if (RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            any = true;
            if (!ThereInAnyCase(rx::MapPath(std::u16string_view(name, cch)))) gone.emplace_back(name, cch);
        }
        for (const std::u16string& n : gone)
            if (const LONG e = RegDeleteValueW(key, n.c_str()); e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
                failed = failed ? failed : e;
        DWORD left = 0;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &left, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(key);
        if (any && left == 0 && !failed)
            if (const LONG e = RegDeleteKeyW(HKEY_LOCAL_MACHINE, kNotesKey); e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
                failed = e;
    }
    MirrorNotes();
    Checked checked;
    checked.ForgetGone();
    checked.Save();
    return failed;
}

void LTnoteUnnotedDriverFiles(const DRIVERFROMINF* r) {
    if (!r || !r->driverInfo.pName || !r->packageFolder) return;
    std::vector<uint64_t> buf;
    const DRIVER_INFO_3A* installed =
        InstalledDriver(r->driverInfo.pName, LTgetEnvironment(r->targetIndex), r->driverInfo.cVersion, buf);
    if (!installed || !installed->pDriverPath) return;
    const std::string driver = installed->pDriverPath;
    const size_t slash = driver.rfind('\\');
    if (slash == std::string::npos) return;
    const std::string folder = driver.substr(0, slash + 1), package = r->packageFolder;
    const std::vector<const char*> listed = ListedFiles(*installed);
    std::vector<std::pair<std::string, std::string>> notes;
    Checked checked;
    for (const char* listedFile : listed) {
        if (!listedFile || !*listedFile || PersonsFile(listedFile) || !ReadNote(listedFile).empty()) continue;
        const std::string f = listedFile;
        if (f.size() <= folder.size() || strncasecmp(f.c_str(), folder.c_str(), folder.size()) != 0) continue;
        const std::string rel = f.substr(folder.size());
        const size_t last = rel.rfind('\\');
        std::string note, stamp, offered;
        if (!Measure(Linux(f.c_str()), note, &stamp)) continue;
        // The package's file of the same place, or of the same name.
        if (!Measure(Linux((package + "\\" + rel).c_str()), offered, nullptr) &&
            (last == std::string::npos ||
             !Measure(Linux((package + "\\" + rel.substr(last + 1)).c_str()), offered, nullptr)))
            continue;
        if (offered != note) continue;
        notes.emplace_back(f, note);
        checked.Note(f, note, stamp);
    }
    if (!notes.empty()) {
        WriteNotes(notes);
        checked.Save();
    }
    NotedWhole(*installed);
}

std::string LTfileUnlikePackage(const DRIVERFROMINF* r) {
    if (!r || !r->driverInfo.pName || !r->packageFolder) return {};
    std::vector<uint64_t> buf;
    const DRIVER_INFO_3A* installed =
        InstalledDriver(r->driverInfo.pName, LTgetEnvironment(r->targetIndex), r->driverInfo.cVersion, buf);
    if (!installed || !installed->pDriverPath) return {};
    const std::string driver = installed->pDriverPath;
    const size_t slash = driver.rfind('\\');
    if (slash == std::string::npos) return {};
    const std::string folder = driver.substr(0, slash + 1), package = r->packageFolder;
    Checked checked;
    std::string unlike;
    for (const char* listedFile : ListedFiles(*installed)) {
        if (!listedFile || !*listedFile || PersonsFile(listedFile)) continue;
        const std::string f = listedFile;
        if (f.size() <= folder.size() || strncasecmp(f.c_str(), folder.c_str(), folder.size()) != 0) continue;
        const std::string rel = f.substr(folder.size());
        const size_t last = rel.rfind('\\');
        // The package's file of the same place, or of the same name.
        std::string source = package + "\\" + rel, offered;
        if (!Measure(Linux(source.c_str()), offered, nullptr)) {
            if (last == std::string::npos) continue;
            source = package + "\\" + rel.substr(last + 1);
            if (!Measure(Linux(source.c_str()), offered, nullptr)) continue;
        }
        // What the installed file holds: its note when it is as noted
        // (read only when its stamp changed), else what it holds now.
        std::string holds;
        if (StateOf(f.c_str(), nullptr, checked) == LTFILE_WHOLE)
            holds = ReadNote(f);
        else if (!Measure(Linux(f.c_str()), holds, nullptr))
            continue;  // missing or unreadable: the installed driver is not whole, which is told apart
        if (holds == offered) continue;
        unlike = "its file " + LTshownText(f.c_str()) + " is not the driver package's " + LTshownText(source.c_str()) +
                 (SizeOfNote(holds) != SizeOfNote(offered)
                      ? " (" + SizeOfNote(holds) + " bytes where the package holds " + SizeOfNote(offered) + ")"
                      : std::string(" (its content differs)"));
        break;
    }
    checked.Save();
    return unlike;
}
