// The readers of the installer's INI files over the platform's profile calls.
#include <algorithm>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ltconfig.h"
#include "ltlib.h"
#include "oregman.h"
#include "rx/filestamp.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/profile.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {

constexpr DWORD kReadChunk = 32768;

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

void SetEmpty(WCHAR* out, DWORD size) {
    if (out && size) out[0] = 0;
}

std::u16string Trimmed(std::u16string_view v) {
    size_t b = 0, e = v.size();
    while (b < e && IsBlank(v[b])) ++b;
    while (e > b && IsBlank(v[e - 1])) --e;
    return std::u16string(v.substr(b, e - b));
}

IniReadMode g_readMode = IniReadMode::Auto;

bool UseIniCache() {
    if (g_readMode != IniReadMode::Auto) return g_readMode == IniReadMode::Cache;
    return LTgetOSCode() == OSCODE_NT4;
}

// NT 4.0 reads INI files through a cache of loaded files, one per path,
// released when the application is idle. A file whose size or modification
// time changed since it was parsed is parsed again (the web update rewrites
// Driver.ini while the wizard runs).
struct CachedIni {
    std::u16string path;
    std::string linuxPath;  // mapped once, so a read costs one stat
    std::unique_ptr<ORegManC> file;
    long long size = -1, mtime = -1;
};
std::mutex g_cacheLock;
std::vector<CachedIni> g_cache;

void FileStamp(const std::string& linuxPath, long long& size, long long& mtime) {
    struct stat st {};
    if (linuxPath.empty() || ::stat(linuxPath.c_str(), &st) != 0) {
        size = mtime = -1;
        return;
    }
    size = static_cast<long long>(st.st_size);
    mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

void CachedIniString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD size,
                     const WCHAR* path) {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    ORegManC* file = nullptr;
    for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
        if (!rx::WIEquals(it->path, path)) continue;
        long long fsize = -1, mtime = -1;
        FileStamp(it->linuxPath, fsize, mtime);
        if (it->size == fsize && it->mtime == mtime) {
            file = it->file.get();
        } else {
            it->file->ReleaseIniCache();
            g_cache.erase(it);
        }
        break;
    }
    if (!file) {
        CachedIni entry{path, rx::MapExistingPath(path), nullptr, -1, -1};
        FileStamp(entry.linuxPath, entry.size, entry.mtime);
        entry.file = std::make_unique<ORegManC>(HKEY_CURRENT_USER, u"APL", nullptr);
        if (!entry.file->LoadIniFile(path)) {
            entry.file->ReleaseIniCache();
            rx::WCopy(out, size, def);
            return;
        }
        file = entry.file.get();
        g_cache.push_back(std::move(entry));
    }
    file->GetIniString(section, key, def, out, size);
}

// Elsewhere every file read through these readers is parsed once and kept
// while it stays as it was: a lookup costs one stat of the file, and a file
// replaced or changed on disk (another inode, size, modification or change
// time) is parsed again. Lookups answer exactly as GetPrivateProfileStringW
// does on the same bytes (the same parser, quotes and default rules); what
// that call resolves differently (bare names in the Windows folder, a name
// whose case differs from the file's, a missing file) is left to it.
struct ParsedIni {
    std::u16string winPath;  // as the caller spelled it
    std::string root;        // the state root it was mapped under
    std::string linuxPath;
    rx::FileStamp stamp;
    UINT acp = 0;  // the code page an ANSI file was decoded with
    rx::IniFile ini;
};
constexpr size_t kParsedIniMax = 32;
std::mutex g_parsedLock;
std::vector<std::shared_ptr<const ParsedIni>> g_parsed;  // most recently parsed last

bool SameStamp(const ParsedIni& e, const struct stat& st) {
    return e.stamp == rx::StampOf(st) && (e.ini.encoding() != rx::IniFile::Encoding::Ansi || e.acp == GetACP());
}

// Reads and parses the file at linuxPath; null when it cannot be read.
std::shared_ptr<ParsedIni> ParseFile(const std::string& linuxPath) {
    int fd = ::open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The stamp is taken before reading: a change while the file is read
    // gives a newer stamp, so the next lookup parses it again.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return nullptr;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    auto e = std::make_shared<ParsedIni>();
    e->linuxPath = linuxPath;
    e->stamp = rx::StampOf(st);
    e->ini = rx::IniFile::Parse(bytes);
    if (e->ini.encoding() == rx::IniFile::Encoding::Ansi) e->acp = GetACP();
    return e;
}

bool UseParsedFiles() { return g_readMode == IniReadMode::Auto && !UseIniCache(); }

// The answer for a file that is not there: no sections, every read gives
// its default, as the profile call answers for a missing file.
std::shared_ptr<const ParsedIni> NoFile() {
    static const std::shared_ptr<const ParsedIni> none = std::make_shared<const ParsedIni>();
    return none;
}

// Whether the profile call would find no file at linuxPath either, whose
// exact name stat did not find (errno): it takes the last component in any
// case, so the folder must hold no name equal to it without regard to case.
// folderMissing tells that the folder itself was not there.
bool SurelyMissing(const std::string& linuxPath, int error, bool& folderMissing) {
    folderMissing = false;
    if (error != ENOENT && error != ENOTDIR) return false;
    size_t slash = linuxPath.rfind('/');
    if (slash == std::string::npos || slash + 1 >= linuxPath.size()) return false;
    switch (rx::FindOtherCase(linuxPath)) {
    case rx::OtherCase::None: return true;
    case rx::OtherCase::NoFolder: return folderMissing = true;
    default: return false;
    }
}

// Files last found missing with their folder (the media's optional files,
// EULA.ini in a folder the media may leave out): the next look stats the
// folder alone, and while that is still missing so is the file, as
// SurelyMissing would answer after a stat of the file. A folder that is
// there again sends the look the whole way.
struct MissingFolder {
    std::u16string winPath;
    std::string root;
    std::string linuxPath;
    std::string dir;
};
constexpr size_t kMissingFolderMax = 8;
std::vector<MissingFolder> g_missingFolders;  // under g_parsedLock

// The parsed file at path as it is on disk now (NoFile when neither the
// name nor another case of it is there), or null where the profile call is
// to answer (another read mode, a bare name, a file found only under
// another case of its name, one that cannot be read).
std::shared_ptr<const ParsedIni> ParsedFile(const WCHAR* path) {
    if (!path || !*path || !UseParsedFiles()) return nullptr;
    std::u16string_view name(path);
    if (name.find_first_of(u"\\/:") == std::u16string_view::npos) return nullptr;
    const std::string root = rx::StateRoot();
    std::lock_guard<std::mutex> lock(g_parsedLock);
    auto it = std::find_if(g_parsed.begin(), g_parsed.end(),
                           [&](const auto& e) { return e->winPath == name && e->root == root; });
    struct stat st {};
    std::string linuxPath;
    if (it != g_parsed.end()) {
        linuxPath = (*it)->linuxPath;
    } else {
        auto m = std::find_if(g_missingFolders.begin(), g_missingFolders.end(),
                              [&](const MissingFolder& e) { return e.winPath == name && e.root == root; });
        if (m != g_missingFolders.end()) {
            if (rx::NoticedStat(m->dir, st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return NoFile();
            linuxPath = std::move(m->linuxPath);
            g_missingFolders.erase(m);
        } else {
            linuxPath = rx::MapPath(name);
        }
    }
    if (linuxPath.empty()) {
        if (it != g_parsed.end()) g_parsed.erase(it);
        return nullptr;
    }
    if (rx::NoticedStat(linuxPath, st) != 0) {
        bool folderMissing = false;
        const bool missing = SurelyMissing(linuxPath, errno, folderMissing);
        if (it != g_parsed.end()) g_parsed.erase(it);
        if (folderMissing) {
            const size_t slash = linuxPath.rfind('/');
            if (g_missingFolders.size() >= kMissingFolderMax) g_missingFolders.erase(g_missingFolders.begin());
            g_missingFolders.push_back(MissingFolder{std::u16string(name), root, linuxPath,
                                                     slash == 0 ? std::string("/") : linuxPath.substr(0, slash)});
        }
        return missing ? NoFile() : nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        if (it != g_parsed.end()) g_parsed.erase(it);
        return nullptr;
    }
    if (it != g_parsed.end()) {
        if (SameStamp(**it, st)) return *it;
        g_parsed.erase(it);
    }
    std::shared_ptr<ParsedIni> parsed = ParseFile(linuxPath);
    if (!parsed) return nullptr;
    parsed->winPath = name;
    parsed->root = root;
    if (g_parsed.size() >= kParsedIniMax) g_parsed.erase(g_parsed.begin());
    g_parsed.push_back(parsed);
    return parsed;
}

// What GetPrivateProfileStringW gives for the key of a parsed file, cut to
// a buffer of size characters.
void ParsedIniString(const ParsedIni& file, const WCHAR* section, const WCHAR* key, const WCHAR* def,
                     std::u16string& out, DWORD size) {
    const std::u16string* v = file.ini.Find(section, key);
    std::u16string_view text;
    if (v) {
        // One pair of matching quotes is removed.
        text = *v;
        if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
            text = text.substr(1, text.size() - 2);
    } else {
        // The default loses its trailing blanks.
        text = def ? std::u16string_view(def) : std::u16string_view();
        while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    }
    out.assign(text.substr(0, std::min<size_t>(text.size(), size - 1)));
}

// The raw profile read with the sentinel rule; false when missing. file,
// when given, is the parsed file at path to answer from.
bool ReadTrimmed(const WCHAR* section, const WCHAR* key, const WCHAR* def, const WCHAR* path,
                 std::u16string& value, const ParsedIni* file = nullptr) {
    value.clear();
    if (!path || !*path) return false;
    static const std::u16string sentinel = rx::FromUtf8(kMissingKeySentinel);
    const WCHAR* d = def ? def : sentinel.c_str();
    std::u16string buf;
    std::shared_ptr<const ParsedIni> parsed;
    if (!file && section && key) {
        parsed = ParsedFile(path);
        file = parsed.get();
    }
    if (file && section && key) {
        ParsedIniString(*file, section, key, d, buf, kReadChunk);
    } else {
        // Not cleared first: the readers terminate what they write.
        std::unique_ptr<WCHAR[]> chunk(new WCHAR[kReadChunk]);
        chunk[0] = 0;
        if (UseIniCache()) {
            CachedIniString(section, key, d, chunk.get(), kReadChunk, path);
            buf.assign(chunk.get());
        } else {
            DWORD n = GetPrivateProfileStringW(section, key, d, chunk.get(), kReadChunk, path);
            buf.assign(chunk.get(), std::min<DWORD>(n, kReadChunk - 1));
        }
    }
    if (!def && buf == sentinel) return false;
    value = Trimmed(buf);
    return true;
}

int Deliver(bool found, const std::u16string& value, WCHAR* out, DWORD size, DWORD* length) {
    if (!found) {
        SetEmpty(out, size);
        if (length) *length = 0;
        return 0;
    }
    if (out && size) rx::WCopy(out, size, value);
    if (length) *length = out && size ? static_cast<DWORD>(std::min<size_t>(value.size(), size - 1)) : 0;
    return 1;
}

// The row of a key table, or null for an id outside it (read as a missing key).
template <size_t N>
const INIKEYDEF* TableRow(const INIKEYDEF (&table)[N], int id) {
    return id >= 0 && static_cast<size_t>(id) + 1 < N ? &table[id] : nullptr;
}

template <size_t N>
int ReadTable(const INIKEYDEF (&table)[N], const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def) {
    const INIKEYDEF* row = TableRow(table, id);
    if (!row) {
        SetEmpty(out, size);
        return 0;
    }
    return ReadIniString(row->section, row->key, def, out, size, path);
}

std::u16string Hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04x", v & 0xFFFF);
    return rx::FromUtf8(b);
}

// Reads key from the variant sections, highest candidate first.
int ReadVariants(const std::u16string& base, const WCHAR* key, const WCHAR* path, WCHAR* out, DWORD size,
                 const WCHAR* def, int oscode, DWORD code, const ParsedIni* file = nullptr,
                 std::u16string* answered = nullptr) {
    std::shared_ptr<const ParsedIni> parsed;
    if (!file) {
        parsed = ParsedFile(path);  // every candidate answered from one parse
        file = parsed.get();
    }
    std::vector<std::u16string> candidates{base};
    const WCHAR* suffix = oscode ? OsCodeSuffix(oscode) : nullptr;
    if (suffix) {
        candidates.push_back(base + u"." + suffix);
        if (code) {
            WCHAR c[16];
            FormatCodeSuffix(code, c, 16);
            candidates.push_back(base + u".ALL." + c);
            candidates.push_back(base + u"." + suffix + u"." + c);
        }
    }
    for (size_t i = candidates.size(); i-- > 0;) {
        std::u16string v;
        if (ReadTrimmed(candidates[i].c_str(), key, nullptr, path, v, file)) {
            if (answered) *answered = candidates[i];
            return Deliver(true, v, out, size, nullptr);
        }
    }
    if (def) return Deliver(true, Trimmed(def), out, size, nullptr);
    return Deliver(false, {}, out, size, nullptr);
}

bool IsHex(WCHAR c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
unsigned HexVal(WCHAR c) {
    return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
}

// A relative path of plain names: no root, no drive, no "." or "..".
bool IsPlainRelativePath(std::u16string_view p) {
    if (p.empty()) return false;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = p.size();
        std::u16string_view part = p.substr(start, end - start);
        if (part.empty() || part == u"." || part == u".." || part.find(u':') != std::u16string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

const WCHAR* OsCodeSuffix(int oscode) {
    switch (LTknownOSCode(oscode)) {  // a later NT version reads Vista's
    case OSCODE_WIN98:
    case OSCODE_WIN98SE: return u"98";
    case OSCODE_WINME: return u"ME";
    case OSCODE_NT4: return u"NT";
    case OSCODE_WIN2000: return u"2K";
    case OSCODE_WINXP: return u"XP";
    case OSCODE_WIN2003: return u"03";
    case OSCODE_VISTA: return u"VS";
    case OSCODE_WINXP_X64: return u"XP64";
    case OSCODE_WIN2003_X64: return u"0364";
    case OSCODE_VISTA_X64: return u"VS64";
    default: return nullptr;
    }
}

void SetIniReadMode(IniReadMode mode) { g_readMode = mode; }

size_t ReleaseIdleIniCache() {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    size_t n = g_cache.size();
    for (auto& e : g_cache) e.file->ReleaseIniCache();
    g_cache.clear();
    return n;
}

size_t CachedIniFileCount() {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    return g_cache.size();
}

int ReadIniString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD size,
                  const WCHAR* iniPath, DWORD* length) {
    std::u16string v;
    bool found = ReadTrimmed(section, key, def, iniPath, v);
    return Deliver(found, v, out, size, length);
}

IniFileView::IniFileView(const WCHAR* iniPath) : path_(iniPath ? iniPath : u"") {
    if (!path_.empty()) file_ = ParsedFile(path_.c_str());
}

int IniFileView::Read(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD size,
                      DWORD* length) const {
    std::u16string v;
    bool found = ReadTrimmed(section, key, def, path_.c_str(), v, static_cast<const ParsedIni*>(file_.get()));
    return Deliver(found, v, out, size, length);
}

int LTgetProfileString(const char* section, const char* key, const char* def, char* out, DWORD* size,
                       const char* iniPath) {
    DWORD cap = size ? *size : 0;
    auto fail = [&] {
        if (out && cap) out[0] = 0;
        if (size) *size = 0;
        return 0;
    };
    if (!iniPath || !*iniPath) return fail();
    // Narrow texts in the ANSI code page, as every narrow LT call reads them.
    std::u16string wdef = def ? LTwideText(def) : std::u16string();
    std::u16string v;
    if (!ReadTrimmed(LTwideText(section).c_str(), LTwideText(key).c_str(), def ? wdef.c_str() : nullptr,
                     LTwideText(iniPath).c_str(), v))
        return fail();
    std::string s = LTansiText(v);
    if (cap == 0 || !out) {
        if (size) *size = 0;
        return 1;
    }
    size_t n = std::min<size_t>(s.size(), cap - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
    *size = static_cast<DWORD>(n);
    return 1;
}

int ReadSetupIni(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def) {
    return ReadTable(g_SetupIniKeys, path, id, out, size, def);
}

int ReadSetupIniSuffixed(const WCHAR* path, int id, const WCHAR* suffix, WCHAR* out, DWORD size,
                         const WCHAR* def) {
    const INIKEYDEF* row = TableRow(g_SetupIniKeys, id);
    if (!row) {
        SetEmpty(out, size);
        return 0;
    }
    std::u16string key = std::u16string(row->key) + u"." + (suffix ? suffix : u"");
    return ReadIniString(row->section, key.c_str(), def, out, size, path);
}

int ReadLangText(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def) {
    if (id == LANGID_NOTEXT) {
        SetEmpty(out, size);
        return 0;
    }
    int r = ReadTable(g_LangIniKeys, path, id, out, size, def);
    if (r && out && size) {
        WCHAR* w = out;
        for (const WCHAR* s = out; *s; ++s) {
            if (s[0] == u'\\' && s[1] == u'n') {
                *w++ = u'\n';
                ++s;
            } else {
                *w++ = *s;
            }
        }
        *w = 0;
    }
    return r;
}

int ReadDriverIni(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def) {
    return ReadTable(g_DriverIniKeys, path, id, out, size, def);
}

int ReadDriverIniEx(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def, int component,
                    int oscode, DWORD drivercode) {
    const INIKEYDEF* row = TableRow(g_DriverIniKeys, id);
    if (!row) {
        SetEmpty(out, size);
        return 0;
    }
    if (component <= 0) return ReadIniString(row->section, row->key, def, out, size, path);
    std::u16string base = std::u16string(row->section) + u"." + rx::FromUtf8(std::to_string(component));
    return ReadVariants(base, row->key, path, out, size, def, oscode, drivercode);
}

std::u16string DriverIniAnsweringSection(const WCHAR* path, int id, int component, int oscode, DWORD drivercode) {
    const INIKEYDEF* row = TableRow(g_DriverIniKeys, id);
    if (!row) return {};
    std::u16string base = std::u16string(row->section), answered;
    if (component <= 0) {
        std::u16string v;
        return ReadTrimmed(row->section, row->key, nullptr, path, v) ? base : std::u16string();
    }
    base += u"." + rx::FromUtf8(std::to_string(component));
    std::u16string buffer(64, u'\0');
    ReadVariants(base, row->key, path, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, oscode, drivercode,
                 nullptr, &answered);
    return answered;
}

int ReadReadmeIni(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def) {
    return ReadTable(g_ReadmeIniKeys, path, id, out, size, def);
}

int ReadReadmeIniEx(const WCHAR* path, int id, WCHAR* out, DWORD size, const WCHAR* def, int oscode,
                    DWORD code) {
    const INIKEYDEF* row = TableRow(g_ReadmeIniKeys, id);
    if (!row) {
        SetEmpty(out, size);
        return 0;
    }
    return ReadVariants(row->section, row->key, path, out, size, def, oscode, code);
}

void FormatCodeSuffix(DWORD code, WCHAR* out, size_t cch) {
    std::u16string s = Hex4(code & 0xFFFF);
    if (code >> 16) s += u"-" + Hex4(code >> 16);
    rx::WCopy(out, cch, s);
}

bool ParseCodeText(const WCHAR* text, DWORD* code) {
    if (!text) return false;
    auto hex = [&](const WCHAR*& p, DWORD& v) {
        int n = 0;
        v = 0;
        while (n < 4 && IsHex(*p)) v = v * 16 + HexVal(*p++), ++n;
        return n > 0;
    };
    const WCHAR* p = text;
    DWORD lang = 0, dest = 0;
    if (!hex(p, lang)) return false;
    if (*p == u'-') {
        ++p;
        if (!hex(p, dest)) return false;
    }
    if (*p) return false;
    if (code) *code = (dest << 16) | lang;
    return true;
}

int GetReadmePath(const WCHAR* readmeIniPath, WCHAR* out, DWORD code, DWORD maxLength) {
    // Readme.ini is read once for the date, the codes and every variant of the path.
    return GetReadmePath(IniFileView(readmeIniPath), out, code, maxLength);
}

namespace {

// GetReadmePath's answers by parsed Readme.ini (held, so that a file parsed
// again is another object), code, size and OS code.
struct ReadmeAnswer {
    std::shared_ptr<const void> file;
    DWORD code = 0, maxLength = 0;
    int oscode = 0;
    int result = 0;
    std::u16string path;
};
constexpr size_t kReadmeAnswersMax = 16;
std::mutex g_readmeLock;
std::vector<ReadmeAnswer> g_readmeAnswers;  // the most recent last

int FindReadmePath(const IniFileView& readmeIni, WCHAR* out, DWORD code, DWORD maxLength);

}  // namespace

int GetReadmePath(const IniFileView& readmeIni, WCHAR* out, DWORD code, DWORD maxLength) {
    const std::shared_ptr<const void>& file = readmeIni.Parsed();
    if (!file || file == NoFile()) return FindReadmePath(readmeIni, out, code, maxLength);
    const int oscode = LTgetOSCode();
    {
        std::lock_guard<std::mutex> lock(g_readmeLock);
        for (const ReadmeAnswer& a : g_readmeAnswers)
            if (a.file == file && a.code == code && a.maxLength == maxLength && a.oscode == oscode) {
                SetEmpty(out, maxLength + 1);
                if (a.result) rx::WCopy(out, maxLength + 1, a.path);
                return a.result;
            }
    }
    ReadmeAnswer a{file, code, maxLength, oscode, FindReadmePath(readmeIni, out, code, maxLength), {}};
    if (a.result) a.path = out;
    std::lock_guard<std::mutex> lock(g_readmeLock);
    // Answers for a file that is no longer the one on disk go first.
    std::erase_if(g_readmeAnswers, [&](const ReadmeAnswer& k) { return k.file.use_count() == 1; });
    if (g_readmeAnswers.size() >= kReadmeAnswersMax) g_readmeAnswers.erase(g_readmeAnswers.begin());
    g_readmeAnswers.push_back(std::move(a));
    return g_readmeAnswers.back().result;
}

namespace {

int FindReadmePath(const IniFileView& readmeIni, WCHAR* out, DWORD code, DWORD maxLength) {
    SetEmpty(out, maxLength + 1);
    std::u16string v;
    const WCHAR* readmeIniPath = readmeIni.Path();
    const ParsedIni* file = static_cast<const ParsedIni*>(readmeIni.Parsed().get());
    if (!*readmeIniPath) return 0;
    if (!ReadTrimmed(g_ReadmeIniKeys[READMEINI_DATE].section, g_ReadmeIniKeys[READMEINI_DATE].key, nullptr,
                     readmeIniPath, v, file))
        return 0;
    if (!ReadTrimmed(g_ReadmeIniKeys[READMEINI_CODES].section, g_ReadmeIniKeys[READMEINI_CODES].key, nullptr,
                     readmeIniPath, v, file))
        return 0;
    std::vector<DWORD> kept;
    size_t pos = 0;
    while (pos < v.size() && kept.size() < 100) {
        size_t end = v.find_first_of(u" ,", pos);
        if (end == std::u16string::npos) end = v.size();
        std::u16string token = v.substr(pos, end - pos);
        pos = end + 1;
        if (token.empty()) continue;
        DWORD c = 0;
        if (!ParseCodeText(token.c_str(), &c)) return 0;
        if ((c >> 16) == 0 || (c >> 16) == (code >> 16)) kept.push_back(c);
    }
    if (kept.empty()) return 0;
    DWORD chosen = kept.front();
    if (code) {
        auto same = std::find(kept.begin(), kept.end(), code);
        if (same != kept.end()) {
            chosen = *same;
        } else {
            auto lang = std::find_if(kept.begin(), kept.end(), [&](DWORD c) { return (c & 0xFFFF) == (code & 0xFFFF); });
            if (lang != kept.end()) chosen = *lang;
        }
    }
    // One character more than allowed shows a path that is too long.
    const DWORD room = maxLength < kReadChunk - 1 ? maxLength + 2 : kReadChunk;
    std::u16string path(room, u'\0');
    const INIKEYDEF& row = g_ReadmeIniKeys[READMEINI_PATH];
    if (!ReadVariants(row.section, row.key, readmeIniPath, path.data(), room, nullptr, LTgetOSCode(), chosen,
                      file))
        return 0;
    path.resize(rx::WLen(path.c_str()));
    if (path.size() > maxLength || !IsPlainRelativePath(path)) return 0;
    rx::WCopy(out, maxLength + 1, path);
    return 1;
}

}  // namespace

int IsRTLLangId(WORD langid) { return (langid & 0x3FF) == (0x0401 & 0x3FF) ? 1 : 0; }

WORD ParseLangId(const WCHAR* text) {
    if (!text) return 0;
    unsigned v = 0;
    int n = 0;
    while (n < 4 && IsHex(text[n])) v = v * 16 + HexVal(text[n]), ++n;
    return n ? static_cast<WORD>(v) : 0;
}

WCHAR* FormatLangId(WORD langid, WCHAR* out) {
    rx::WCopy(out, 5, Hex4(langid));
    return out;
}

int EnumLanguages(const WCHAR* langFolder, LANGINFO** list) {
    namespace fs = std::filesystem;
    if (list) *list = nullptr;
    if (!langFolder || !list) return 0;
    std::string folder = rx::MapPath(std::u16string_view(langFolder));
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !it->is_directory(ec)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::u16string base(langFolder);
    if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base += u'\\';
    LANGINFO** tail = list;
    int count = 0;
    for (const std::string& name : names) {
        std::u16string ini = base + rx::FromUtf8(name) + u"\\Lang.ini";
        if (!fs::is_regular_file(rx::MapPath(std::u16string_view(ini)), ec)) continue;
        WCHAR code[100], lname[200];
        if (!ReadLangText(ini.c_str(), LANGINI_LANGCODE, code, 100, nullptr) ||
            !ReadLangText(ini.c_str(), LANGINI_LANGNAME, lname, 200, nullptr))
            continue;
        size_t nameLen = rx::WLen(lname), pathLen = ini.size();
        size_t bytes = sizeof(LANGINFO) + (nameLen + 1 + pathLen + 1) * sizeof(WCHAR);
        auto* block = static_cast<unsigned char*>(::operator new(bytes));
        auto* node = reinterpret_cast<LANGINFO*>(block);
        auto* texts = reinterpret_cast<WCHAR*>(block + sizeof(LANGINFO));
        rx::WCopy(texts, nameLen + 1, lname);
        rx::WCopy(texts + nameLen + 1, pathLen + 1, ini);
        *node = LANGINFO{ParseLangId(code), texts, texts + nameLen + 1, nullptr};
        *tail = node;
        tail = &node->next;
        ++count;
    }
    return count;
}

void FreeLanguageList(LANGINFO* list) {
    while (list) {
        LANGINFO* next = list->next;
        ::operator delete(list);
        list = next;
    }
}

std::u16string FillLangFields(std::u16string_view form,
                              std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> values) {
    std::u16string text;
    for (size_t at = 0; at < form.size();) {
        bool filled = false;
        for (const auto& [name, value] : values) {
            if (form.substr(at, name.size()) != name) continue;
            text += value;
            at += name.size();
            filled = true;
            break;
        }
        if (!filled) text += form[at++];
    }
    return text;
}
