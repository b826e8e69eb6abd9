// Installing an INF section's registry entries and files, removing an OEM
// INF copy, and finding an INF's copy in the driver store.
#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "setupint.h"

namespace fs = std::filesystem;
using namespace rx::setup;

namespace {

// Applies an INF section to the system, with its file copies run through a setup file queue and
// its registry lines applied after them. The registry helpers return a Win32 code, zero for
// success, and the first nonzero code stops the run; the entry points turn it into FALSE plus the
// last error through one small template. Two further entry points work on INF files themselves:
// one deletes a numbered INF and its precompiled companion, the other searches the driver store
// for a file with the same bytes.
template <class T>
T Failed(DWORD err, T value) {
    SetLastError(err);
    return value;
}

// Goes through UTF-8 because the INF text is ANSI while the registry calls used here take UTF-16.
std::u16string Wide(const std::string& ansi) { return rx::FromUtf8(AnsiToUtf8(ansi)); }

// A null result covers both an unknown root name and HKR without a relative key, so callers need
// one test for the two.
HKEY RootOf(const std::string& name, HKEY relative) {
    if (EqualNoCase(name, "HKLM")) return HKEY_LOCAL_MACHINE;
    if (EqualNoCase(name, "HKCU")) return HKEY_CURRENT_USER;
    if (EqualNoCase(name, "HKCR")) return HKEY_CLASSES_ROOT;
    if (EqualNoCase(name, "HKU")) return HKEY_USERS;
    if (EqualNoCase(name, "HKR")) return relative;
    return nullptr;
}

// The result has one slot more than the line has fields, so indexes match the INF's numbering from
// 1 and f[0] stays empty. A line with three fields gives size 4, hence "f.size() > 3" asks whether
// field 3 exists.
std::vector<std::string> Fields(const Inf& inf, const Line& l) {
    std::vector<std::string> f(l.fields.size() + 1);
    for (DWORD i = 1; i <= l.fields.size(); ++i) inf.Field(l, i, f[i]);
    return f;
}

// Fields are root, subkey, value name, flags and then data. The subkey is opened or created before
// the flags decide what happens to the value.
DWORD AddRegLine(const Inf& inf, const Line& l, HKEY relative) {
    std::vector<std::string> f = Fields(inf, l);
    if (f.size() < 3) return ERROR_INVALID_DATA;
    HKEY root = RootOf(f[1], relative);
    if (!root) return ERROR_INVALID_DATA;
    DWORD flags = 0;
    // Base 0 lets the prefix choose the radix: "0x10" gives 16 and "10" gives 10. An absent or
    // empty field leaves the flags at 0.
    if (f.size() > 4 && !f[4].empty()) flags = static_cast<DWORD>(std::strtoul(f[4].c_str(), nullptr, 0));
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(root, Wide(f[2]).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    std::u16string name = f.size() > 3 ? Wide(f[3]) : std::u16string();
    // Once the key is open, every return has to pass through here or the handle leaks.
    auto done = [&](LONG r) {
        RegCloseKey(key);
        return static_cast<DWORD>(r);
    };
    if (flags & FLG_ADDREG_KEYONLY) return done(ERROR_SUCCESS);
    if (flags & FLG_ADDREG_DELVAL) {
        // An empty name goes in as null, which addresses the key's default value. A value that is
        // already absent counts as deleted.
        rc = RegDeleteValueW(key, name.empty() ? nullptr : name.c_str());
        return done(rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc);
    }
    if (flags & FLG_ADDREG_NOCLOBBER) {
        DWORD type = 0, size = 0;
        // The null data pointer makes this a pure existence test; a value that is there keeps its
        // type and data.
        if (RegQueryValueExW(key, name.empty() ? nullptr : name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
            return done(ERROR_SUCCESS);
    }
    // Masking drops the action bits handled above, so the rest can be compared with the type
    // constants.
    const DWORD kind = flags & FLG_ADDREG_TYPE_MASK;
    std::vector<BYTE> data;
    DWORD type = REG_SZ;
    // Appends the string with its two-byte terminator, since registry string sizes include it:
    // "ab" adds 6 bytes.
    auto putWide = [&](const std::u16string& w) {
        const BYTE* p = reinterpret_cast<const BYTE*>(w.c_str());
        data.insert(data.end(), p, p + (w.size() + 1) * 2);
    };
    if (kind == FLG_ADDREG_TYPE_DWORD) {
        type = REG_DWORD;
        DWORD v = f.size() > 5 ? static_cast<DWORD>(std::strtoul(f[5].c_str(), nullptr, 0)) : 0;
        data.resize(4);
        std::memcpy(data.data(), &v, 4);
    } else if (kind == FLG_ADDREG_TYPE_BINARY) {
        type = REG_BINARY;
        // Each field from 5 on is one hexadecimal byte: "1F" stores 31, while "100" is 256 and is
        // refused. Empty fields need their own test, because strtoul turns them into 0 and stops
        // at the terminator just as after a good number.
        for (size_t i = 5; i < f.size(); ++i) {
            char* end = nullptr;
            unsigned long b = std::strtoul(f[i].c_str(), &end, 16);
            if (f[i].empty() || *end || b > 0xFF) return done(ERROR_INVALID_DATA);
            data.push_back(static_cast<BYTE>(b));
        }
    } else if (kind == FLG_ADDREG_TYPE_MULTI_SZ) {
        type = REG_MULTI_SZ;
        // Each string brings its own terminator and the two zero bytes after the loop end the
        // list, so "a" and "b" make 4 + 4 + 2 = 10 bytes.
        for (size_t i = 5; i < f.size(); ++i) putWide(Wide(f[i]));
        data.push_back(0);
        data.push_back(0);
    } else if (kind == FLG_ADDREG_TYPE_SZ || kind == FLG_ADDREG_TYPE_EXPAND_SZ) {
        type = kind == FLG_ADDREG_TYPE_SZ ? REG_SZ : REG_EXPAND_SZ;
        putWide(f.size() > 5 ? Wide(f[5]) : std::u16string());
    } else {
        return done(ERROR_INVALID_DATA);
    }
    rc = RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    return done(rc);
}

// Deletes one value when the line has a third field, and otherwise the subkey with everything
// below it.
DWORD DelRegLine(const Inf& inf, const Line& l, HKEY relative) {
    std::vector<std::string> f = Fields(inf, l);
    if (f.size() < 3) return ERROR_INVALID_DATA;
    HKEY root = RootOf(f[1], relative);
    // Refusing an empty subkey keeps a line that names only a root from deleting in the root
    // itself.
    if (!root || f[2].empty()) return ERROR_INVALID_DATA;
    LONG rc;
    if (f.size() > 3) {
        HKEY key = nullptr;
        rc = RegOpenKeyExW(root, Wide(f[2]).c_str(), 0, KEY_ALL_ACCESS, &key);
        if (rc == ERROR_SUCCESS) {
            rc = RegDeleteValueW(key, Wide(f[3]).c_str());
            RegCloseKey(key);
        }
    } else {
        rc = RegDeleteTreeW(root, Wide(f[2]).c_str());
    }
    // Something already missing is the wanted end state, so the same section can be run twice.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(rc);
}

// Runs every line of the sections that the section's lines of this key name.
DWORD RegistryLines(const Inf& inf, const Section& sec, const char* key, HKEY relative,
                    DWORD (*run)(const Inf&, const Line&, HKEY)) {
    for (const Line* l : sec.lines) {
        std::string k;
        if (!l->hasKey || !inf.Field(*l, 0, k) || !EqualNoCase(k, key)) continue;
        // One line may name several sections, as in "AddReg = a, b"; they run in that order. A
        // failure leaves the lines before it applied, as nothing is rolled back.
        for (DWORD i = 1; i <= l->fields.size(); ++i) {
            std::string name;
            inf.Field(*l, i, name);
            const Section* target = inf.Find(name);
            if (!target) return ERROR_SECTION_NOT_FOUND;
            for (const Line* r : target->lines)
                if (DWORD rc = run(inf, *r, relative)) return rc;
        }
    }
    return ERROR_SUCCESS;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

BOOL SetupInstallFromInfSectionA(HWND Owner, HINF InfHandle, PCSTR SectionName, UINT Flags, HKEY RelativeKeyRoot,
                                 PCSTR SourceRootPath, UINT CopyFlags, PSP_FILE_CALLBACK_A MsgHandler, PVOID Context,
                                 PVOID, PVOID) {
    Inf* inf = InfOf(InfHandle);
    if (!inf || !SectionName) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    // Unsupported flags are refused before anything has been changed.
    if (Flags & ~static_cast<UINT>(SPINST_REGISTRY | SPINST_FILES)) return Failed(ERROR_NOT_SUPPORTED, FALSE);
    const Section* sec = inf->Find(SectionName);
    if (!sec) return Failed(ERROR_SECTION_NOT_FOUND, FALSE);
    if (Flags & SPINST_FILES) {
        if (!MsgHandler) return Failed(ERROR_INVALID_PARAMETER, FALSE);
        HSPFILEQ q = SetupOpenFileQueue();
        // The commit runs only if queueing the section's files succeeded.
        BOOL ok = SetupInstallFilesFromInfSectionA(InfHandle, nullptr, q, SectionName, SourceRootPath, CopyFlags) &&
                  SetupCommitFileQueueA(Owner, q, MsgHandler, Context);
        // Closing the queue may change the last error, so it is saved first.
        DWORD e = GetLastError();
        SetupCloseFileQueue(q);
        if (!ok) return Failed(e, FALSE);
    }
    if (Flags & SPINST_REGISTRY) {
        // Deletions come before additions, so a section that clears a key and fills it again ends
        // with the new values.
        if (DWORD rc = RegistryLines(*inf, *sec, "DelReg", RelativeKeyRoot, DelRegLine)) return Failed(rc, FALSE);
        if (DWORD rc = RegistryLines(*inf, *sec, "AddReg", RelativeKeyRoot, AddRegLine)) return Failed(rc, FALSE);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupUninstallOEMInfA(PCSTR InfFileName, DWORD, PVOID) {
    // Only a bare name of the system's INF folder, "oem<n>.inf".
    if (!InfFileName) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    std::string name = InfFileName;
    // The shortest match, "oem1.inf", has 8 characters. The first non-digit from position 3 must
    // be the extension's dot: in "oem12.inf" that is 5, equal to 9 - 4, while "oem1a.inf" stops at
    // 4 instead of 5.
    if (!StaysInside(name, false) || name.size() < 8 || !EqualNoCase(name.substr(0, 3), "oem") ||
        !EqualNoCase(name.substr(name.size() - 4), ".inf") ||
        name.find_first_not_of("0123456789", 3) != name.size() - 4)
        return Failed(ERROR_INVALID_PARAMETER, FALSE);
    const std::string dir = rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\inf"));
    std::string path = FindInFolder(dir, AnsiToUtf8(name));
    if (path.empty()) return Failed(ERROR_FILE_NOT_FOUND, FALSE);
    // Its precompiled form first: a removal stopped between the two leaves
    // the INF, which names the driver, for the next removal to find.
    std::string pnf = FindInFolder(dir, AnsiToUtf8(name.substr(0, name.size() - 4) + ".PNF"));
    // The result is ignored; only removing the INF itself decides success.
    if (!pnf.empty()) ::unlink(pnf.c_str());
    if (::unlink(path.c_str()) != 0) return Failed(ERROR_ACCESS_DENIED, FALSE);
    return TRUE;
}

// The match is by content, so the INF's name in the store may differ from the one passed in. The
// first equal file wins.
BOOL SetupGetInfDriverStoreLocationA(PCSTR FileName, SP_ALTPLATFORM_INFO_V2*, PCSTR, PSTR ReturnBuffer,
                                     DWORD ReturnBufferSize, PDWORD RequiredSize) {
    if (!FileName) return Failed(ERROR_INVALID_PARAMETER, FALSE);
    // A bare name is an INF of the system's INF folder.
    std::string path = StaysInside(FileName, false) && std::string_view(FileName).find('\\') == std::string_view::npos
                           ? FindInFolder(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\inf")), AnsiToUtf8(FileName))
                           : ToLinux(FileName);
    if (path.empty() || !IsFileAt(path)) return Failed(ERROR_FILE_NOT_FOUND, FALSE);
    const std::string bytes = ReadAll(path);
    const std::string store = rx::StateRoot() + "/driverstore";
    std::string found;
    if (DIR* d = ::opendir(store.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string pkg = store + "/" + e->d_name;
            std::error_code ec;
            // Skips "." and ".." along with other dot names; only the top level of each package
            // folder is searched.
            if (e->d_name[0] == '.' || !fs::is_directory(pkg, ec)) continue;
            for (const auto& f : fs::directory_iterator(pkg, ec)) {
                std::string n = f.path().filename().string();
                if (n.size() > 4 && EqualNoCase(n.substr(n.size() - 4), ".inf") && f.is_regular_file(ec) &&
                    ReadAll(f.path().string()) == bytes) {
                    found = f.path().string();
                    break;
                }
            }
            if (!found.empty()) break;
        }
        ::closedir(d);
    }
    if (found.empty()) return Failed(ERROR_NOT_FOUND, FALSE);
    std::string out = Utf8ToAnsi(found);
    // The size counts the terminator and is set before the buffer check, so a call with a null
    // buffer fails but still learns how much to allocate.
    if (RequiredSize) *RequiredSize = static_cast<DWORD>(out.size() + 1);
    if (!ReturnBuffer || ReturnBufferSize < out.size() + 1) return Failed(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(ReturnBuffer, out.c_str(), out.size() + 1);
    return TRUE;
}
