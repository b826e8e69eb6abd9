// INF files: the parser, the merged sections of a handle and the line and
// field calls.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "rx/paths.h"
#include "rx/wstr.h"
#include "setupint.h"

namespace rx::setup {
namespace {

constexpr size_t kMaxPhysicalLine = 64 * 1024;
constexpr size_t kMaxFileSize = 64u * 1024 * 1024;

struct Handles {
    std::mutex mu;
    std::set<Inf*> infs;
};
Handles& TheHandles() {
    static Handles* h = new Handles;  // lives until exit, past static destructors
    return *h;
}

std::string Decode(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string w;
        w.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            w.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
        return Utf8ToAnsi(ToUtf8(w));
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToAnsi(bytes.substr(3));
    return std::string(bytes);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A; }

// Splits one logical line into key and fields.
DWORD Tokenize(std::string_view text, Line& line) {
    std::string cur;
    size_t lastQuoted = 0;  // length of cur up to and including the last quoted char
    bool started = false, inQuote = false;
    auto finish = [&](std::vector<std::string>& into) {
        size_t end = cur.size();
        while (end > lastQuoted && IsBlank(cur[end - 1])) --end;
        cur.resize(end);
        if (cur.size() > MAX_INF_STRING_LENGTH) return false;
        into.push_back(cur);
        cur.clear();
        lastQuoted = 0;
        started = false;
        return true;
    };
    std::vector<std::string> parts;
    bool sawEquals = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuote) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cur += '"';
                    ++i;
                } else {
                    inQuote = false;
                }
                lastQuoted = cur.size();
                continue;
            }
            cur += c;
            lastQuoted = cur.size();
            continue;
        }
        if (c == '"') {
            inQuote = true;
            started = true;
            lastQuoted = cur.size();
            continue;
        }
        if (c == '=' && !sawEquals && parts.empty()) {
            sawEquals = true;
            if (!finish(parts)) return ERROR_GENERAL_SYNTAX;
            continue;
        }
        if (c == ',') {
            if (!finish(parts)) return ERROR_GENERAL_SYNTAX;
            continue;
        }
        if (!started && IsBlank(c)) continue;
        started = true;
        cur += c;
    }
    if (inQuote) return ERROR_GENERAL_SYNTAX;
    if (!finish(parts)) return ERROR_GENERAL_SYNTAX;
    if (sawEquals) {
        line.hasKey = true;
        line.key = parts.front();
        line.fields.assign(parts.begin() + 1, parts.end());
    } else {
        line.fields = std::move(parts);
    }
    // "key =" has one empty field; a line of nothing but blanks has none.
    if (!line.hasKey && line.fields.size() == 1 && line.fields[0].empty()) line.fields.clear();
    return ERROR_SUCCESS;
}

}  // namespace

bool IsFileAt(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindInFolder(const std::string& folder, const std::string& name) {
    std::string exact = folder + "/" + name;
    if (IsFileAt(exact)) return exact;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return std::string();
    std::string found;
    while (dirent* e = ::readdir(d))
        if (EqualNoCase(e->d_name, name) && IsFileAt(folder + "/" + e->d_name)) {
            found = folder + "/" + e->d_name;
            break;
        }
    ::closedir(d);
    return found;
}

namespace {

DWORD ReadInf(const std::string& path, InfFile& out, UINT* errorLine) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ERROR_FILE_NOT_FOUND;
    std::string bytes;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxFileSize) return ERROR_NOT_ENOUGH_MEMORY;
    }
    DWORD rc = ParseInf(bytes, out, errorLine);
    if (rc != ERROR_SUCCESS) return rc;
    out.path = path;
    size_t slash = path.rfind('/');
    out.folder = slash == std::string::npos ? "." : path.substr(0, slash);
    return ERROR_SUCCESS;
}

std::string InfFolder() { return rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\inf")); }

// Resolves an INF name that an INF or a caller names for appending: a plain
// name in the first INF's folder, then in C:\WINDOWS\inf.
std::string ResolveAppend(const Inf& inf, const std::string& name, DWORD& err) {
    if (!StaysInside(name, false)) {
        err = ERROR_INVALID_DATA;
        return std::string();
    }
    std::string utf8 = AnsiToUtf8(name);
    for (const std::string& dir : {inf.files.front()->folder, InfFolder()}) {
        std::string p = FindInFolder(dir, utf8);
        if (!p.empty()) return p;
    }
    err = ERROR_FILE_NOT_FOUND;
    return std::string();
}

DWORD Append(Inf& inf, const std::string& path, UINT* errorLine) {
    for (const auto& f : inf.files)
        if (f->path == path) return ERROR_SUCCESS;  // appended already
    auto file = std::make_unique<InfFile>();
    DWORD rc = ReadInf(path, *file, errorLine);
    if (rc != ERROR_SUCCESS) return rc;
    inf.Merge(*file);
    inf.files.push_back(std::move(file));
    return ERROR_SUCCESS;
}

template <class T>
T Failed(DWORD err, T value) {
    SetLastError(err);
    return value;
}

const Line* LineAt(const INFCONTEXT* c, const Inf** infOut) {
    if (!c) return nullptr;
    const Inf* inf = InfOf(c->Inf);
    if (!inf || c->Section >= inf->sections.size()) return nullptr;
    const Section& s = inf->sections[c->Section];
    if (c->Line >= s.lines.size()) return nullptr;
    if (infOut) *infOut = inf;
    return s.lines[c->Line];
}

}  // namespace

std::string FoldAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string AnsiToUtf8(std::string_view ansi) {
    if (ansi.empty()) return {};
    std::string z(ansi);
    int n = MultiByteToWideChar(CP_ACP, 0, z.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, z.c_str(), -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return ToUtf8(w);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    if (utf8.empty()) return {};
    std::u16string w = FromUtf8(utf8);
    int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return s;
}

std::string ToLinux(std::string_view ansiPath) { return rx::MapPath(std::string_view(AnsiToUtf8(ansiPath))); }

bool StaysInside(std::string_view name, bool allowFolders) {
    if (name.empty()) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    if (name.find(':') != std::string_view::npos) return false;
    size_t start = 0;
    for (;;) {
        size_t sep = name.find_first_of("\\/", start);
        std::string_view part = name.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20) return false;
        if (sep == std::string_view::npos) return true;
        if (!allowFolders) return false;
        start = sep + 1;
    }
}

std::string JoinWin(const std::string& base, const std::string& rest) {
    if (base.empty()) return rest;
    if (rest.empty()) return base;
    if (base.back() == '\\' || base.back() == '/') return base + rest;
    return base + "\\" + rest;
}

DWORD ParseInf(std::string_view bytes, InfFile& out, UINT* errorLine) {
    std::string text = Decode(bytes);
    std::vector<Line>* section = nullptr;
    std::string logical;
    UINT lineNo = 0, startLine = 0;
    size_t pos = 0;
    auto fail = [&](DWORD err) {
        if (errorLine) *errorLine = startLine ? startLine : lineNo;
        return err;
    };
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        bool last = nl == std::string::npos;
        std::string_view phys(text.data() + pos, (last ? text.size() : nl) - pos);
        pos = last ? text.size() + 1 : nl + 1;
        ++lineNo;
        if (phys.size() > kMaxPhysicalLine) return fail(ERROR_GENERAL_SYNTAX);
        if (!phys.empty() && phys.back() == '\r') phys.remove_suffix(1);
        // Cut the comment, outside quotes.
        bool inQuote = false;
        size_t end = phys.size();
        for (size_t i = 0; i < phys.size(); ++i) {
            if (phys[i] == '"') inQuote = !inQuote;
            else if (phys[i] == ';' && !inQuote) {
                end = i;
                break;
            }
        }
        if (inQuote) {
            startLine = 0;
            return fail(ERROR_GENERAL_SYNTAX);  // a quote is never closed
        }
        std::string_view body = phys.substr(0, end);
        while (!body.empty() && (IsBlank(body.back()) || body.back() == '\r')) body.remove_suffix(1);
        if (logical.empty()) startLine = lineNo;
        bool continues = !body.empty() && body.back() == '\\';
        if (continues) body.remove_suffix(1);
        logical.append(body);
        if (logical.size() > kMaxPhysicalLine) return fail(ERROR_GENERAL_SYNTAX);
        if (continues && !last) continue;
        std::string_view l = logical;
        while (!l.empty() && IsBlank(l.front())) l.remove_prefix(1);
        if (l.empty()) {
            logical.clear();
            continue;
        }
        if (l.front() == '[') {
            size_t close = l.find(']');
            if (close == std::string_view::npos) return fail(ERROR_BAD_SECTION_NAME_LINE);
            std::string_view name = l.substr(1, close - 1);
            while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
            while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
            if (name.size() > 255) return fail(ERROR_SECTION_NAME_TOO_LONG);
            out.sections.emplace_back(std::string(name), std::vector<Line>());
            section = &out.sections.back().second;
        } else {
            if (!section) return fail(ERROR_EXPECTED_SECTION_NAME);
            Line line;
            if (DWORD rc = Tokenize(l, line); rc != ERROR_SUCCESS) return fail(rc);
            if (line.hasKey || !line.fields.empty()) section->push_back(std::move(line));
        }
        logical.clear();
    }
    return ERROR_SUCCESS;
}

const Section* Inf::Find(std::string_view name) const {
    auto it = byName.find(FoldAscii(name));
    return it == byName.end() ? nullptr : &sections[it->second];
}

void Inf::Merge(const InfFile& f) {
    for (const auto& [name, lines] : f.sections) {
        std::string folded = FoldAscii(name);
        auto it = byName.find(folded);
        size_t index;
        if (it == byName.end()) {
            index = sections.size();
            sections.push_back(Section{name, {}});
            byName.emplace(folded, index);
        } else {
            index = it->second;
        }
        for (const Line& l : lines) sections[index].lines.push_back(&l);
    }
}

std::string Inf::Expand(const std::string& raw) const {
    if (raw.find('%') == std::string::npos) return raw;
    char lang[16];
    std::snprintf(lang, sizeof lang, "strings.%04x", static_cast<unsigned>(language));
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        if (raw[i] != '%') {
            out += raw[i++];
            continue;
        }
        size_t close = raw.find('%', i + 1);
        if (close == std::string::npos) {
            out.append(raw, i, std::string::npos);
            break;
        }
        std::string key = raw.substr(i + 1, close - i - 1);
        if (key.empty()) {
            out += '%';
        } else {
            const std::string* value = nullptr;
            for (const char* sec : {static_cast<const char*>(lang), "strings"}) {
                if (const Section* s = Find(sec))
                    for (const Line* l : s->lines)
                        if (l->hasKey && EqualNoCase(l->key, key) && !l->fields.empty()) {
                            value = &l->fields[0];
                            break;
                        }
                if (value) break;
            }
            if (value)
                out += *value;  // a string's value is not expanded again
            else
                out += "%" + key + "%";
        }
        i = close + 1;
    }
    return out;
}

bool Inf::Field(const Line& l, DWORD index, std::string& out) const {
    if (index == 0) {
        if (l.hasKey) {
            out = Expand(l.key);
            return true;
        }
        if (l.fields.empty()) return false;
        out = Expand(l.fields[0]);
        return true;
    }
    if (index > l.fields.size()) return false;
    out = Expand(l.fields[index - 1]);
    return true;
}

Inf* InfOf(HINF h) {
    Handles& hs = TheHandles();
    std::lock_guard<std::mutex> lock(hs.mu);
    auto* p = static_cast<Inf*>(h);
    return hs.infs.count(p) ? p : nullptr;
}

}  // namespace rx::setup

using namespace rx::setup;

HINF SetupOpenInfFileA(LPCSTR FileName, LPCSTR InfClass, DWORD InfStyle, PUINT ErrorLine) {
    if (ErrorLine) *ErrorLine = 0;
    if (!FileName || !*FileName) return Failed(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    std::string name(FileName);
    std::string path;
    if (name.find_first_of("\\/:") == std::string::npos)
        path = FindInFolder(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\inf")), AnsiToUtf8(name));
    else
        path = ToLinux(name);
    if (path.empty()) return Failed(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    auto inf = std::make_unique<Inf>();
    inf->language = GetUserDefaultLangID();
    auto file = std::make_unique<InfFile>();
    if (DWORD rc = ReadInf(path, *file, ErrorLine); rc != ERROR_SUCCESS) return Failed(rc, INVALID_HANDLE_VALUE);
    inf->Merge(*file);
    inf->files.push_back(std::move(file));

    const Section* version = inf->Find("Version");
    auto value = [&](const char* key) -> std::string {
        if (!version) return std::string();
        for (const Line* l : version->lines)
            if (l->hasKey && EqualNoCase(inf->Expand(l->key), key)) {
                std::string v;
                inf->Field(*l, 1, v);
                return v;
            }
        return std::string();
    };
    if (InfStyle & INF_STYLE_WIN4) {
        std::string sig = value("Signature");
        if (!version || !(EqualNoCase(sig, "$Windows NT$") || EqualNoCase(sig, "$Chicago$") ||
                          EqualNoCase(sig, "$Windows 95$")))
            return Failed(ERROR_WRONG_INF_STYLE, INVALID_HANDLE_VALUE);
    }
    if (InfClass && *InfClass && !EqualNoCase(value("Class"), InfClass))
        return Failed(ERROR_CLASS_MISMATCH, INVALID_HANDLE_VALUE);
    Inf* raw = inf.release();
    Handles& hs = TheHandles();
    std::lock_guard<std::mutex> lock(hs.mu);
    hs.infs.insert(raw);
    return raw;
}

BOOL SetupOpenAppendInfFileA(LPCSTR FileName, HINF InfHandle, PUINT ErrorLine) {
    if (ErrorLine) *ErrorLine = 0;
    Inf* inf = InfOf(InfHandle);
    if (!inf) return Failed(ERROR_INVALID_HANDLE, FALSE);
    std::vector<std::string> names;
    if (FileName) {
        names.emplace_back(FileName);
    } else if (const Section* v = inf->Find("Version")) {
        for (const Line* l : v->lines)
            if (l->hasKey && EqualNoCase(inf->Expand(l->key), "LayoutFile")) {
                for (DWORD i = 1; i <= l->fields.size(); ++i) {
                    std::string f;
                    if (inf->Field(*l, i, f) && !f.empty()) names.push_back(f);
                }
                break;
            }
    }
    // Every name is checked before anything is appended.
    std::vector<std::string> paths;
    for (const auto& n : names) {
        DWORD err = ERROR_SUCCESS;
        std::string p = ResolveAppend(*inf, n, err);
        if (p.empty()) return Failed(err, FALSE);
        paths.push_back(p);
    }
    for (const auto& p : paths)
        if (DWORD rc = Append(*inf, p, ErrorLine); rc != ERROR_SUCCESS) return Failed(rc, FALSE);
    return TRUE;
}

void SetupCloseInfFile(HINF InfHandle) {
    Handles& hs = TheHandles();
    std::unique_ptr<Inf> owned;
    {
        std::lock_guard<std::mutex> lock(hs.mu);
        auto* p = static_cast<Inf*>(InfHandle);
        if (!hs.infs.erase(p)) return;
        owned.reset(p);
    }
}

BOOL SetupFindFirstLineA(HINF InfHandle, LPCSTR Section, LPCSTR Key, PINFCONTEXT Context) {
    Inf* inf = InfOf(InfHandle);
    if (!inf || !Section || !Context) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    const rx::setup::Section* s = inf->Find(Section);
    if (!s) return Failed(ERROR_SECTION_NOT_FOUND, FALSE);
    for (UINT i = 0; i < s->lines.size(); ++i) {
        const Line* l = s->lines[i];
        if (Key && !(l->hasKey && EqualNoCase(inf->Expand(l->key), Key))) continue;
        *Context = INFCONTEXT{inf, inf, static_cast<UINT>(s - inf->sections.data()), i};
        return TRUE;
    }
    return Failed(ERROR_LINE_NOT_FOUND, FALSE);
}

BOOL SetupFindNextLine(const INFCONTEXT* ContextIn, PINFCONTEXT ContextOut) {
    const Inf* inf = nullptr;
    if (!LineAt(ContextIn, &inf) || !ContextOut) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    INFCONTEXT next = *ContextIn;
    ++next.Line;
    if (next.Line >= inf->sections[next.Section].lines.size()) return Failed(ERROR_LINE_NOT_FOUND, FALSE);
    *ContextOut = next;
    return TRUE;
}

BOOL SetupFindNextMatchLineA(const INFCONTEXT* ContextIn, LPCSTR Key, PINFCONTEXT ContextOut) {
    const Inf* inf = nullptr;
    if (!LineAt(ContextIn, &inf) || !ContextOut) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    const rx::setup::Section& s = inf->sections[ContextIn->Section];
    for (UINT i = ContextIn->Line + 1; i < s.lines.size(); ++i) {
        const Line* l = s.lines[i];
        if (Key && !(l->hasKey && EqualNoCase(inf->Expand(l->key), Key))) continue;
        *ContextOut = *ContextIn;
        ContextOut->Line = i;
        return TRUE;
    }
    return Failed(ERROR_LINE_NOT_FOUND, FALSE);
}

BOOL SetupGetLineByIndexA(HINF InfHandle, LPCSTR Section, DWORD Index, PINFCONTEXT Context) {
    Inf* inf = InfOf(InfHandle);
    if (!inf || !Section || !Context) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    const rx::setup::Section* s = inf->Find(Section);
    if (!s) return Failed(ERROR_SECTION_NOT_FOUND, FALSE);
    if (Index >= s->lines.size()) return Failed(ERROR_LINE_NOT_FOUND, FALSE);
    *Context = INFCONTEXT{inf, inf, static_cast<UINT>(s - inf->sections.data()), static_cast<UINT>(Index)};
    return TRUE;
}

LONG SetupGetLineCountA(HINF InfHandle, LPCSTR Section) {
    Inf* inf = InfOf(InfHandle);
    if (!inf || !Section) return Failed(ERROR_INVALID_PARAMETER, -1L);
    const rx::setup::Section* s = inf->Find(Section);
    if (!s) return Failed(ERROR_SECTION_NOT_FOUND, -1L);
    return static_cast<LONG>(s->lines.size());
}

DWORD SetupGetFieldCount(const INFCONTEXT* Context) {
    const Line* l = LineAt(Context, nullptr);
    if (!l) return Failed(ERROR_INVALID_PARAMETER, DWORD{0});
    return static_cast<DWORD>(l->fields.size());
}

BOOL SetupGetStringFieldA(const INFCONTEXT* Context, DWORD FieldIndex, PSTR ReturnBuffer, DWORD ReturnBufferSize,
                          LPDWORD RequiredSize) {
    const Inf* inf = nullptr;
    const Line* l = LineAt(Context, &inf);
    if (!l) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    std::string v;
    if (!inf->Field(*l, FieldIndex, v)) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    if (RequiredSize) *RequiredSize = static_cast<DWORD>(v.size() + 1);
    if (!ReturnBuffer) return ReturnBufferSize ? Failed(ERROR_INVALID_PARAMETER, FALSE) : TRUE;
    if (ReturnBufferSize < v.size() + 1) return Failed(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(ReturnBuffer, v.c_str(), v.size() + 1);
    return TRUE;
}

BOOL SetupGetIntField(const INFCONTEXT* Context, DWORD FieldIndex, PINT IntegerValue) {
    const Inf* inf = nullptr;
    const Line* l = LineAt(Context, &inf);
    if (!l || !IntegerValue) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    std::string v;
    if (!inf->Field(*l, FieldIndex, v) || v.empty()) return Failed(ERROR_INVALID_DATA, FALSE);
    // Decimal, or hexadecimal with "0x"; an optional sign.
    const char* p = v.c_str();
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (!*p) return Failed(ERROR_INVALID_DATA, FALSE);
    unsigned long long n = 0;
    for (; *p; ++p) {
        int d = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10 : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10 : 99;
        if (d >= base) return Failed(ERROR_INVALID_DATA, FALSE);
        n = n * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (n > 0xFFFFFFFFull) return Failed(ERROR_INVALID_DATA, FALSE);
    }
    uint32_t u = static_cast<uint32_t>(n);
    *IntegerValue = static_cast<INT>(neg ? 0u - u : u);
    return TRUE;
}

BOOL SetupGetInfFileListA(LPCSTR DirectoryPath, DWORD InfStyle, PSTR ReturnBuffer, DWORD ReturnBufferSize,
                          LPDWORD RequiredSize) {
    std::string dir = DirectoryPath && *DirectoryPath ? ToLinux(DirectoryPath)
                                                      : rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\inf"));
    if (dir.empty()) return Failed(ERROR_PATH_NOT_FOUND, FALSE);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return Failed(ERROR_PATH_NOT_FOUND, FALSE);
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n.size() < 5 || !EqualNoCase(n.substr(n.size() - 4), ".inf") || !IsFileAt(dir + "/" + n)) continue;
        InfFile f;
        UINT line = 0;
        if (ReadInf(dir + "/" + n, f, &line) != ERROR_SUCCESS) continue;
        bool win4 = false;
        for (const auto& [sec, lines] : f.sections)
            if (EqualNoCase(sec, "Version"))
                for (const Line& l : lines)
                    if (l.hasKey && EqualNoCase(l.key, "Signature") && !l.fields.empty() &&
                        (EqualNoCase(l.fields[0], "$Windows NT$") || EqualNoCase(l.fields[0], "$Chicago$")))
                        win4 = true;
        if ((win4 && (InfStyle & INF_STYLE_WIN4)) || (!win4 && (InfStyle & INF_STYLE_OLDNT)))
            names.push_back(Utf8ToAnsi(n));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    std::string multi;
    for (const auto& n : names) multi += n + '\0';
    multi += '\0';
    if (RequiredSize) *RequiredSize = static_cast<DWORD>(multi.size());
    if (!ReturnBuffer) return TRUE;
    if (ReturnBufferSize < multi.size()) return Failed(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(ReturnBuffer, multi.data(), multi.size());
    return TRUE;
}

BOOL SetupSetDirectoryIdA(HINF InfHandle, DWORD Id, LPCSTR Directory) {
    Inf* inf = InfOf(InfHandle);
    if (!inf) return Failed(ERROR_INVALID_HANDLE, FALSE);
    if (Id < 0x8000) return Failed(ERROR_INVALID_PARAMETER, FALSE);  // the standard ids are fixed
    if (!Directory) {
        inf->dirIds.erase(Id);
        return TRUE;
    }
    if (ToLinux(Directory).empty()) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    inf->dirIds[Id] = Directory;
    return TRUE;
}
