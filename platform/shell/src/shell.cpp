// COM, the shell link object and the special folders.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "rx/writeerror.h"
#include "rx/faults.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/shlobj.h"
#include "rx/userenv.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

// Provides the part of COM and the shell that making shortcuts needs: a count of initialisations
// per thread, one class that can be created, the allocator and the special folders. A caller
// initialises COM, creates the link, fills it through IShellLinkA and asks the same object for
// IPersistFile to save it. Strings pass through IShellLinkA in the ANSI code page, are held as
// UTF-16 and are written as UTF-8. Save and ReadShellLink must agree on the text format, since
// Load relies on the latter. Item lists and file names handed out come from CoTaskMemAlloc, and
// the caller frees them.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// CoInitialize calls of this thread not yet undone; only CoCreateInstance looks at it, so existing
// objects go on working at 0.
thread_local int t_comInits = 0;

std::u16string Wide(LPCSTR s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    // With the length -1 the count includes the terminator, which must not stay in the string:
    // "abc" gives n = 4 and a size of 3.
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

std::string Narrow(const std::u16string& w) {
    int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return s;
}

HRESULT CopyOutA(const std::u16string& value, LPSTR buf, int cch) {
    if (!buf || cch <= 0) return E_INVALIDARG;
    std::string s = Narrow(value);
    // A value too long for the buffer is cut and terminated, and the call still succeeds:
    // "notepad" with cch 5 gives "note".
    std::snprintf(buf, static_cast<size_t>(cch), "%s", s.c_str());
    return S_OK;
}

bool HasLineBreak(const std::u16string& s) { return s.find_first_of(u"\r\n") != std::u16string::npos; }

// One object behind two interfaces, with one reference count and one set of fields. The setters
// change memory only; nothing reaches the disk before Save.
class ShellLink final : public IShellLinkA, public IPersistFile {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The object holds IUnknown twice, once in each base. IUnknown is answered with the
        // IShellLinkA one through either interface, so that callers can compare identities. The
        // casts matter as well: each base has its own address inside the object.
        if (riid == IID_IUnknown || riid == IID_IShellLinkA) *ppv = static_cast<IShellLinkA*>(this);
        else if (riid == IID_IPersistFile) *ppv = static_cast<IPersistFile*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is kept in a local, as refs_ is gone after the delete.
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetPath(LPSTR f, int cch, void*, DWORD) override { return CopyOutA(d_.target, f, cch); }
    HRESULT GetDescription(LPSTR s, int cch) override { return CopyOutA(d_.description, s, cch); }
    HRESULT SetDescription(LPCSTR s) override { return Set(d_.description, s); }
    HRESULT GetWorkingDirectory(LPSTR s, int cch) override { return CopyOutA(d_.workingDirectory, s, cch); }
    HRESULT SetWorkingDirectory(LPCSTR s) override { return Set(d_.workingDirectory, s); }
    HRESULT GetArguments(LPSTR s, int cch) override { return CopyOutA(d_.arguments, s, cch); }
    HRESULT SetArguments(LPCSTR s) override { return Set(d_.arguments, s); }
    HRESULT GetIconLocation(LPSTR s, int cch, int* index) override {
        if (index) *index = d_.iconIndex;
        return CopyOutA(d_.iconLocation, s, cch);
    }
    HRESULT SetIconLocation(LPCSTR s, int index) override {
        d_.iconIndex = index;
        return Set(d_.iconLocation, s);
    }
    HRESULT SetPath(LPCSTR s) override { return Set(d_.target, s); }

    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    // The fields are replaced only after the file was read, so a failed load leaves the object as
    // it was. Afterwards a Save with a null name goes back to this file.
    HRESULT Load(LPCWSTR file, DWORD) override {
        if (!file) return E_INVALIDARG;
        auto d = rx::ReadShellLink(file);
        if (!d) return E_FAIL;
        d_ = *d;
        cur_ = file;
        dirty_ = false;
        return S_OK;
    }
    // The system's reason of a call of the save that failed, as the last
    // error tells it.
    static DWORD SaveError(int err) { return rx::WriteErrorFromErrno(err); }
    // Writes the whole link to a temporary file and renames it over the target, so a failure
    // leaves the old link in place. A null name means the file of the last load or remembered
    // save; without one the call fails.
    HRESULT Save(LPCWSTR file, BOOL remember) override {
        std::u16string name = file ? std::u16string(file) : cur_;
        if (name.empty()) return E_INVALIDARG;
        std::string path = rx::MapPath(name);
        if (path.empty()) return E_INVALIDARG;
        std::string text = "[Shell Link]\r\n";
        // ReadShellLink looks these keys up by name, so a key changed here must change there too.
        auto line = [&](const char* key, const std::u16string& v) { text += std::string(key) + "=" + rx::ToUtf8(v) + "\r\n"; };
        line("Target", d_.target);
        line("Arguments", d_.arguments);
        line("Description", d_.description);
        line("WorkingDirectory", d_.workingDirectory);
        line("IconLocation", d_.iconLocation);
        text += "IconIndex=" + std::to_string(d_.iconIndex) + "\r\n";
        // The new link is written beside the old under a name of this
        // process's own; those of killed processes go first.
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        rx::RemoveAbandonedTemporaries(dir);
        // For "/a/b.lnk" this is "/a/", the prefix and "b.lnk". The same directory means the same
        // file system, without which the rename could not replace the target in one step.
        std::string tmp = dir + "/" + rx::OwnedTempPrefix() + path.substr(slash == std::string::npos ? 0 : slash + 1);
        {
            // Written with the system's calls, so that the reason of a write
            // that fails (a full disk) is the one told.
            const bool full = rx::FaultWrite(path);
            // An injected fault behaves as a full disk: nothing is opened, and the error takes the
            // ordinary way out below.
            int err = full ? ENOSPC : 0;
            const int fd = err ? -1 : ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (!err && fd < 0) err = errno;
            // A call may write only part of the text, so the loop goes on from done. An
            // interrupted call is repeated, and one that writes nothing counts as a full disk
            // instead of being tried forever.
            for (size_t done = 0; !err && done < text.size();) {
                const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) err = n < 0 ? errno : ENOSPC;
                else done += static_cast<size_t>(n);
            }
            // Closing may report a write that failed late; an earlier error is kept, being the
            // first cause.
            if (fd >= 0 && ::close(fd) != 0 && !err) err = errno;
            if (err) {
                // The system's reason stays the last error.
                std::remove(tmp.c_str());
                SetLastError(SaveError(err));
                return E_FAIL;
            }
        }
        if (std::rename(tmp.c_str(), path.c_str()) != 0) {
            // Saved first, because the remove may change errno.
            const int err = errno;
            std::remove(tmp.c_str());
            SetLastError(SaveError(err));
            return E_FAIL;
        }
        // Without remember the object keeps its own file name, as for a copy, yet it counts as
        // saved either way.
        if (remember) cur_ = name;
        dirty_ = false;
        return S_OK;
    }
    HRESULT SaveCompleted(LPCWSTR) override { return S_OK; }
    HRESULT GetCurFile(LPWSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // S_FALSE is a success code, so a caller must also look at the pointer, which is null
        // here.
        if (cur_.empty()) return S_FALSE;
        auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((cur_.size() + 1) * sizeof(WCHAR)));
        if (!p) return E_FAIL;
        rx::WCopy(p, cur_.size() + 1, cur_);
        *out = p;
        return S_OK;
    }

private:
    // A line break would end the value early in the file: refused.
    HRESULT Set(std::u16string& field, LPCSTR value) {
        // The checks come before the assignment, so a refused value changes nothing. An empty
        // string is accepted and clears the field.
        if (!value) return E_INVALIDARG;
        std::u16string w = Wide(value);
        if (HasLineBreak(w)) return E_INVALIDARG;
        field = w;
        dirty_ = true;
        return S_OK;
    }

    // Starts at 1 for the creator, which CoCreateInstance gives up again.
    std::atomic<ULONG> refs_{1};
    rx::ShellLinkData d_;
    // The link's file in Windows form, used by Save and GetCurFile; empty until a load or a
    // remembered save.
    std::u16string cur_;
    bool dirty_ = false;
};

// The one instance is static, so the reference count is fixed and Release destroys nothing. Its
// memory may also be freed with CoTaskMemFree.
class ShellMalloc final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = riid == IID_IUnknown ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void* Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
    void Free(void* pv) override { CoTaskMemFree(pv); }
};

// The person's profile folder (Windows form), or empty.
std::u16string ProfileFolder() {
    WCHAR folder[MAX_PATH];
    DWORD n = MAX_PATH;
    return GetUserProfileDirectoryW(nullptr, folder, &n) ? std::u16string(folder) : std::u16string();
}

// The Windows form of a special folder, or empty for an unknown CSIDL.
std::u16string FolderOf(int csidl) {
    // Only the low byte selects the folder: 0x8026 is taken as 0x0026. Creating it depends on
    // fCreate alone.
    switch (csidl & 0xFF) {
    case CSIDL_COMMON_PROGRAMS: return u"C:\\Documents and Settings\\All Users\\Start Menu\\Programs";
    case CSIDL_PROGRAMS: {
        const std::u16string profile = ProfileFolder();
        return profile.empty() ? std::u16string() : profile + u"\\Start Menu\\Programs";
    }
    case CSIDL_PROGRAM_FILES: return u"C:\\Program Files";
    case 0x0012: return u"\\\\";  // CSIDL_NETWORK: the network neighbourhood's root
    default: return std::u16string();
    }
}

bool MakeFolder(const std::u16string& win) {
    std::string p = rx::MapPath(win);
    std::error_code ec;
    // create_directories returns false without an error when the folder exists already, which
    // counts as success here.
    return !p.empty() && (std::filesystem::create_directories(p, ec) || !ec);
}

}  // namespace

// Nested calls give S_FALSE, still a success, and each needs its own CoUninitialize.
HRESULT CoInitialize(LPVOID) { return t_comInits++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    // A surplus call is ignored: a count below 0 would pass for initialised in CoCreateInstance,
    // which tests for 0.
    if (t_comInits > 0) --t_comInits;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (t_comInits == 0) return CO_E_NOTINITIALIZED;
    // Aggregation is not offered, so an outer object is refused like an unknown class.
    if (outer || !(rclsid == CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
    auto* link = new ShellLink();
    HRESULT hr = static_cast<IShellLinkA*>(link)->QueryInterface(riid, ppv);
    // Drops the creator's reference. After a successful query the caller holds the only one; after
    // a failed one the count reaches 0 and the object deletes itself.
    static_cast<IShellLinkA*>(link)->Release();
    return hr;
}

// A request for 0 bytes still gets a block, so null means only that memory ran out.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR pszPath, int csidl, BOOL fCreate) {
    if (!pszPath) return FALSE;
    // From here on a failure leaves an empty string in the buffer, which must hold MAX_PATH
    // characters.
    pszPath[0] = 0;
    std::u16string f = FolderOf(csidl);
    if (f.empty() || f.size() >= MAX_PATH) return FALSE;
    if (fCreate && !MakeFolder(f)) return FALSE;
    rx::WCopy(pszPath, MAX_PATH, f);
    return TRUE;
}

// Gives the folder's path as an item list that the caller frees with CoTaskMemFree. The folder
// itself is not created.
HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* ppidl) {
    if (!ppidl) return E_INVALIDARG;
    *ppidl = nullptr;
    std::u16string f = FolderOf(csidl);
    if (f.empty()) return E_INVALIDARG;
    auto* p = static_cast<WCHAR*>(CoTaskMemAlloc((f.size() + 1) * sizeof(WCHAR)));
    if (!p) return E_FAIL;
    rx::WCopy(p, f.size() + 1, f);
    *ppidl = reinterpret_cast<LPITEMIDLIST>(p);
    return S_OK;
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR pszPath) {
    if (!pidl || !pszPath) return FALSE;
    std::u16string f = reinterpret_cast<const WCHAR*>(pidl);
    // The caller's buffer is taken to hold MAX_PATH characters, so at most 259 and the terminator
    // fit.
    if (f.size() >= MAX_PATH) return FALSE;
    rx::WCopy(pszPath, MAX_PATH, f);
    return TRUE;
}

HRESULT SHGetMalloc(IMalloc** ppMalloc) {
    if (!ppMalloc) return E_INVALIDARG;
    static ShellMalloc m;
    *ppMalloc = &m;
    return S_OK;
}

namespace rx {

std::optional<ShellLinkData> ReadShellLink(const std::u16string& windowsPath) {
    std::ifstream in(MapPath(windowsPath), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The mark must be the very first bytes, so a binary link, or a text with a byte-order mark,
    // is not accepted.
    if (bytes.rfind("[Shell Link]", 0) != 0) return std::nullopt;
    IniFile ini = IniFile::Parse(bytes);
    ShellLinkData d;
    auto get = [&](const char16_t* key, std::u16string& out) {
        // A missing key leaves its field empty and does not make the read fail.
        if (const auto* v = ini.Find(u"Shell Link", key)) out = *v;
    };
    get(u"Target", d.target);
    get(u"Arguments", d.arguments);
    get(u"Description", d.description);
    get(u"WorkingDirectory", d.workingDirectory);
    get(u"IconLocation", d.iconLocation);
    std::u16string index;
    get(u"IconIndex", index);
    // A missing index or one that is not a number gives 0.
    d.iconIndex = std::atoi(ToUtf8(index).c_str());
    return d;
}

}  // namespace rx
