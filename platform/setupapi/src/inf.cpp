// INF files: the handles, appended files, and the line and field calls.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "rx/paths.h"
#include "rx/wstr.h"
#include "setupint.h"

namespace rx::setup {
namespace {

// Opens INF files as handles and serves sections, lines and fields from the merged model behind
// them. A handle is the address of an Inf that this registry owns from a successful open until
// SetupCloseInfFile, and InfOf checks it before use. The find calls fill an INFCONTEXT with the
// handle, a section index and a line index; the field calls turn that back into a line through
// LineAt. Appending a file merges more lines into the same Inf. Failures go out through the last
// error, and the reason a file could not be read is kept for each thread.
struct Handles {
    std::mutex mu;
    std::set<Inf*> infs;
};
Handles& TheHandles() {
    static Handles* h = new Handles;  // lives until exit, past static destructors
    return *h;
}

std::string InfFolder() { return rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\inf")); }

// Resolves an INF name that an INF or a caller names for appending: a plain
// name in the first INF's folder, then in C:\WINDOWS\inf.
std::string ResolveAppend(const Inf& inf, const std::string& name, DWORD& err) {
    // Folders are not allowed here, so "..\x.inf" and "sub\x.inf" are refused before any folder is
    // searched.
    if (!StaysInside(name, false)) {
        err = ERROR_INVALID_DATA;
        return std::string();
    }
    std::string utf8 = AnsiToUtf8(name);
    // The folder of the first file wins over the Windows one when both hold the name.
    for (const std::string& dir : {inf.files.front()->folder, InfFolder()}) {
        std::string p = FindInFolder(dir, utf8);
        if (!p.empty()) return p;
    }
    err = ERROR_FILE_NOT_FOUND;
    return std::string();
}

// Reads a file and merges it into an open INF; a file whose path is already in the list counts as
// success and is not merged twice.
DWORD Append(Inf& inf, const std::string& path, UINT* errorLine) {
    for (const auto& f : inf.files)
        if (f->path == path) return ERROR_SUCCESS;  // appended already
    auto file = std::make_unique<InfFile>();
    DWORD rc = ReadInfFile(path, *file, errorLine);
    if (rc != ERROR_SUCCESS) return rc;
    // Merge stores pointers to the lines of the file, so the file must live as long as the Inf.
    // Moving the unique_ptr into the list leaves the file itself at its address.
    inf.Merge(*file);
    inf.files.push_back(std::move(file));
    return ERROR_SUCCESS;
}

template <class T>
T Failed(DWORD err, T value) {
    SetLastError(err);
    return value;
}

// Turns a context back into a line, or null. A context is plain data of the caller, so the handle
// and both indexes are checked before they are used.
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

// Each thread remembers the handle it checked last and the close count it
// saw: while no handle was closed since, the check needs no lock.
std::atomic<uint64_t> g_closes{0};
// The initial-exec model reads the variable without a call to the dynamic linker's lookup; it
// takes space from the static TLS block of the process.
__attribute__((tls_model("initial-exec"))) thread_local const void* t_lastInf = nullptr;
// Starts at a count that the closes will not reach, so the first check of a thread goes through
// the lock.
__attribute__((tls_model("initial-exec"))) thread_local uint64_t t_lastCloses = ~0ull;

// Gives the Inf of a handle, or null when it is not open. The pointer is looked up in the registry
// and not followed, so any value may be passed.
Inf* InfOf(HINF h) {
    // The count matters as well as the address: after a close, a new Inf may get the same address,
    // and the changed count sends the thread back to the registry.
    if (h && h == t_lastInf && t_lastCloses == g_closes.load(std::memory_order_acquire)) return static_cast<Inf*>(h);
    Handles& hs = TheHandles();
    std::lock_guard<std::mutex> lock(hs.mu);
    auto* p = static_cast<Inf*>(h);
    if (!hs.infs.count(p)) return nullptr;
    t_lastInf = p;
    // Read under the lock that SetupCloseInfFile holds while it counts, so the remembered count
    // belongs to the lookup just made.
    t_lastCloses = g_closes.load(std::memory_order_acquire);
    return p;
}

}  // namespace rx::setup

using namespace rx::setup;

namespace {
// Why the last open of this thread found its file unreadable.
thread_local std::string t_readProblem;
}  // namespace

// Returns a copy for the calling thread. It is empty when the last open or append did not fail in
// reading a file.
std::string rx::InfReadProblem() { return t_readProblem; }

// Reads and merges the file, checks style and class against what the caller asked for, and
// registers the handle last. Until then a unique_ptr owns the model, so the early returns free it.
HINF SetupOpenInfFileA(LPCSTR FileName, LPCSTR InfClass, DWORD InfStyle, PUINT ErrorLine) {
    if (ErrorLine) *ErrorLine = 0;
    t_readProblem.clear();
    if (!FileName || !*FileName) return Failed(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    std::string name(FileName);
    std::string path;
    // A bare name is looked for in the Windows inf folder and not in the current directory; a name
    // with a separator or colon is mapped as a path.
    if (name.find_first_of("\\/:") == std::string::npos)
        path = FindInFolder(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\inf")), AnsiToUtf8(name));
    else
        path = ToLinux(name);
    if (path.empty()) return Failed(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    auto inf = std::make_unique<Inf>();
    // Must be set before Merge, which picks the [Strings.<language>] section by it.
    inf->language = GetUserDefaultLangID();
    auto file = std::make_unique<InfFile>();
    if (DWORD rc = ReadInfFile(path, *file, ErrorLine); rc != ERROR_SUCCESS) {
        // Copied now because the next INF read on this thread clears the parser's text.
        t_readProblem = ParseProblem();
        return Failed(rc, INVALID_HANDLE_VALUE);
    }
    inf->Merge(*file);
    inf->files.push_back(std::move(file));

    const Section* version = inf->Find("Version");
    // The first field of the first matching key in [Version], with %strkey% replaced in both key
    // and value; empty when there is none.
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
    // The signature is examined only when the caller asks for this style.
    if (InfStyle & INF_STYLE_WIN4) {
        std::string sig = value("Signature");
        if (!version || !(EqualNoCase(sig, "$Windows NT$") || EqualNoCase(sig, "$Chicago$") ||
                          EqualNoCase(sig, "$Windows 95$")))
            return Failed(ERROR_WRONG_INF_STYLE, INVALID_HANDLE_VALUE);
    }
    // An INF without a Class entry has an empty value here and so fails against any class the
    // caller names.
    if (InfClass && *InfClass && !EqualNoCase(value("Class"), InfClass))
        return Failed(ERROR_CLASS_MISMATCH, INVALID_HANDLE_VALUE);
    Inf* raw = inf.release();
    Handles& hs = TheHandles();
    std::lock_guard<std::mutex> lock(hs.mu);
    hs.infs.insert(raw);
    return raw;
}

// Appends the named file, or with a null FileName those of the LayoutFile entry in [Version].
// Without such an entry there is nothing to append and the call succeeds.
BOOL SetupOpenAppendInfFileA(LPCSTR FileName, HINF InfHandle, PUINT ErrorLine) {
    if (ErrorLine) *ErrorLine = 0;
    t_readProblem.clear();
    Inf* inf = InfOf(InfHandle);
    if (!inf) return Failed(ERROR_INVALID_HANDLE, FALSE);
    std::vector<std::string> names;
    if (FileName) {
        names.emplace_back(FileName);
    } else if (const Section* v = inf->Find("Version")) {
        for (const Line* l : v->lines)
            if (l->hasKey && EqualNoCase(inf->Expand(l->key), "LayoutFile")) {
                // Field 0 would be the key, so the names start at 1. The first LayoutFile line
                // ends the search.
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
        if (DWORD rc = Append(*inf, p, ErrorLine); rc != ERROR_SUCCESS) {
            t_readProblem = ParseProblem();
            return Failed(rc, FALSE);
        }
    return TRUE;
}

// Ignores a handle that is not open, such as one closed before.
void SetupCloseInfFile(HINF InfHandle) {
    Handles& hs = TheHandles();
    // Declared outside the locked block, so the model is destroyed after the mutex is released and
    // other threads do not wait for it.
    std::unique_ptr<Inf> owned;
    {
        std::lock_guard<std::mutex> lock(hs.mu);
        auto* p = static_cast<Inf*>(InfHandle);
        if (!hs.infs.erase(p)) return;
        // Makes the remembered handle of every thread invalid. It has to happen under the lock,
        // together with the erase.
        g_closes.fetch_add(1, std::memory_order_acq_rel);
        owned.reset(p);
    }
}

// A null Key takes the first line of the section; otherwise the key is compared after %strkey%
// replacement, ignoring ASCII case.
BOOL SetupFindFirstLineA(HINF InfHandle, LPCSTR Section, LPCSTR Key, PINFCONTEXT Context) {
    Inf* inf = InfOf(InfHandle);
    if (!inf || !Section || !Context) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    const rx::setup::Section* s = inf->Find(Section);
    if (!s) return Failed(ERROR_SECTION_NOT_FOUND, FALSE);
    // The context gets the section as an index, not a pointer, so it stays usable when an appended
    // file makes the section list grow.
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
    // Works on a copy: both contexts may be the same object, and the output is left alone when
    // there is no further line.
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
    // Starts after the current line, so repeated calls with the same context for input and output
    // go through the matches in order.
    for (UINT i = ContextIn->Line + 1; i < s.lines.size(); ++i) {
        const Line* l = s.lines[i];
        if (Key && !(l->hasKey && EqualNoCase(inf->Expand(l->key), Key))) continue;
        *ContextOut = *ContextIn;
        ContextOut->Line = i;
        return TRUE;
    }
    return Failed(ERROR_LINE_NOT_FOUND, FALSE);
}

// Index counts from 0, over lines with and without a key.
BOOL SetupGetLineByIndexA(HINF InfHandle, LPCSTR Section, DWORD Index, PINFCONTEXT Context) {
    Inf* inf = InfOf(InfHandle);
    if (!inf || !Section || !Context) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    const rx::setup::Section* s = inf->Find(Section);
    if (!s) return Failed(ERROR_SECTION_NOT_FOUND, FALSE);
    if (Index >= s->lines.size()) return Failed(ERROR_LINE_NOT_FOUND, FALSE);
    *Context = INFCONTEXT{inf, inf, static_cast<UINT>(s - inf->sections.data()), static_cast<UINT>(Index)};
    return TRUE;
}

// Returns -1 on failure, which keeps it apart from the 0 of an empty section.
LONG SetupGetLineCountA(HINF InfHandle, LPCSTR Section) {
    Inf* inf = InfOf(InfHandle);
    if (!inf || !Section) return Failed(ERROR_INVALID_PARAMETER, -1L);
    const rx::setup::Section* s = inf->Find(Section);
    if (!s) return Failed(ERROR_SECTION_NOT_FOUND, -1L);
    return static_cast<LONG>(s->lines.size());
}

// The key is not counted. The parser drops a line with neither key nor field and gives "key =" one
// empty field, so 0 means failure.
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
    // Backs the view when a %strkey% was replaced, so it must stay alive until the copy below.
    std::string scratch;
    std::string_view v;
    if (!inf->FieldText(*l, FieldIndex, scratch, v)) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    // Set before the buffer is checked, and counts the final zero: "abc" needs 4.
    if (RequiredSize) *RequiredSize = static_cast<DWORD>(v.size() + 1);
    // No buffer and size 0 is a query for the size; no buffer with a size is a mistake of the
    // caller.
    if (!ReturnBuffer) return ReturnBufferSize ? Failed(ERROR_INVALID_PARAMETER, FALSE) : TRUE;
    if (ReturnBufferSize < v.size() + 1) return Failed(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(ReturnBuffer, v.data(), v.size());
    ReturnBuffer[v.size()] = 0;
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
    // Refuses a sign or "0x" with no digit after it.
    if (!*p) return Failed(ERROR_INVALID_DATA, FALSE);
    unsigned long long n = 0;
    for (; *p; ++p) {
        // Characters that are no digit become 99, and a hex letter in a decimal number is at least
        // 10, so one comparison with the base refuses both.
        int d = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10 : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10 : 99;
        if (d >= base) return Failed(ERROR_INVALID_DATA, FALSE);
        n = n * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Tested after each digit, so the 64-bit value cannot overflow. The full unsigned range
        // passes: "0xFFFFFFFF" is stored as -1.
        if (n > 0xFFFFFFFFull) return Failed(ERROR_INVALID_DATA, FALSE);
    }
    uint32_t u = static_cast<uint32_t>(n);
    *IntegerValue = static_cast<INT>(neg ? 0u - u : u);
    return TRUE;
}

// Parses each INF file in a folder and returns the names that fit the requested styles, as a list
// of zero-ended strings.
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
        // At least one character must stand before ".inf".
        if (n.size() < 5 || !EqualNoCase(n.substr(n.size() - 4), ".inf") || !IsFileAt(dir + "/" + n)) continue;
        InfFile f;
        UINT line = 0;
        // A file that cannot be read or parsed is left out and does not fail the call.
        if (ReadInfFile(dir + "/" + n, f, &line) != ERROR_SUCCESS) continue;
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
    // readdir has no defined order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    std::string multi;
    for (const auto& n : names) multi += n + '\0';
    // A further zero ends the list: "a.inf" and "b.inf" take 6 + 6 + 1 = 13 bytes, an empty list
    // 1.
    multi += '\0';
    if (RequiredSize) *RequiredSize = static_cast<DWORD>(multi.size());
    if (!ReturnBuffer) return TRUE;
    if (ReturnBufferSize < multi.size()) return Failed(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(ReturnBuffer, multi.data(), multi.size());
    return TRUE;
}

// Sets or clears a directory id of this open INF. A null Directory removes the id and succeeds
// even when it was not set.
BOOL SetupSetDirectoryIdA(HINF InfHandle, DWORD Id, LPCSTR Directory) {
    Inf* inf = InfOf(InfHandle);
    if (!inf) return Failed(ERROR_INVALID_HANDLE, FALSE);
    if (Id < 0x8000) return Failed(ERROR_INVALID_PARAMETER, FALSE);  // the standard ids are fixed
    if (!Directory) {
        inf->dirIds.erase(Id);
        return TRUE;
    }
    // The mapping is a check only; the path is stored as the caller spelled it.
    if (ToLinux(Directory).empty()) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    inf->dirIds[Id] = Directory;
    return TRUE;
}
