// The uninstaller registration after an installation: what an uninstall
// needs is copied into the install folder below Program Files, the system's
// uninstall entry and the start-menu shortcuts are written; and the run-once
// command of the next logon.
#include <cstdio>
#include <string>
#include <vector>

#include "drvuninst.h"
#include "fileutil.h"
#include "ltconfig.h"
#include "ltlib.h"
#include "restartdat.h"
#include "rx/faults.h"
#include "rx/ipc.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "setupmang.h"

namespace {

// The wide form of a narrow text of the install library (its descriptor
// paths), which is in the ANSI code page.
std::u16string W(const char* s) { return LTwideText(s); }

std::u16string Slash(std::u16string s) {
    if (!s.empty() && s.back() != u'\\') s += u'\\';
    return s;
}

std::u16string NoSlash(std::u16string s) {
    while (!s.empty() && s.back() == u'\\') s.pop_back();
    return s;
}

bool IsFolder(const std::u16string& path) {
    DWORD a = GetFileAttributesW(NoSlash(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The part of path below folder (no leading backslash), or false when path
// does not lie in folder.
bool Below(const std::u16string& folder, const std::u16string& path, std::u16string& rest) {
    std::u16string f = Slash(folder);
    if (path.size() < f.size() || !rx::WIEquals(path.substr(0, f.size()), f)) return false;
    rest = path.substr(f.size());
    return true;
}

std::u16string FolderOf(const std::u16string& path) {
    size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// An install folder name: a relative path of plain names.
bool PlainRelativeName(const std::u16string& v) {
    if (v.empty() || v[0] == u'\\' || v[0] == u'/' || (v.size() >= 2 && v[1] == u':')) return false;
    size_t pos = 0;
    while (pos <= v.size()) {
        size_t end = v.find(u'\\', pos);
        if (end == std::u16string::npos) end = v.size();
        std::u16string part = v.substr(pos, end - pos);
        if (part.empty() || part == u"." || part == u".." || part.back() == u' ' || part.back() == u'.') return false;
        pos = end + 1;
    }
    for (char16_t c : v)
        if (c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' || c == u'|' || c == u'?' ||
            c == u'*')
            return false;
    return true;
}

std::u16string LangText(const WCHAR* langIni, int id, const WCHAR* def, bool* found = nullptr) {
    WCHAR buf[1025] = {};
    int r = langIni ? ReadLangText(langIni, id, buf, 1024, def) : 0;
    if (found) *found = r != 0 && buf[0];
    return r || def ? std::u16string(buf[0] ? buf : (def ? def : u"")) : std::u16string();
}

// The InstallLocation of this product's uninstall entry; empty when none.
std::u16string EntryLocation(const std::u16string& keyName) {
    if (keyName.empty()) return {};
    HKEY key = nullptr;
    std::u16string path = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + keyName;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    WCHAR buf[1024] = {};
    DWORD type = 0, size = sizeof buf - sizeof(WCHAR);
    LONG r = RegQueryValueExW(key, u"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_SZ ? std::u16string(buf) : std::u16string();
}

// Copies a file over an existing one, read-only or not; the copy ends
// writable. 0 when an attribute cannot be read or set (the caller stops at
// once), -1 when the copy fails, 1 when copied.
int CopyWithAttributes(const std::u16string& from, const std::u16string& to) {
    CreateDirChain(FolderOf(to).c_str());
    DWORD a = GetFileAttributesW(to.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesW(to.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return 0;
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return -1;
    a = GetFileAttributesW(to.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return 0;
    if ((a & FILE_ATTRIBUTE_READONLY) && !SetFileAttributesW(to.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return 0;
    return 1;
}

}  // namespace

int CopyFileForce(const WCHAR* source, const WCHAR* target) {
    if (!source || !target) return 0;
    DWORD a = GetFileAttributesW(target);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(target, a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return CopyFileW(source, target, FALSE) ? 1 : 0;
}

namespace {

constexpr char16_t kRunOnceKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The command line (ANSI code page) as the value holds it.
std::u16string RunOnceText(const char* commandLine) {
    std::u16string value;
    if (const int n = MultiByteToWideChar(CP_ACP, 0, commandLine, -1, nullptr, 0); n > 0) {
        value.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, commandLine, -1, value.data(), n);
        value.resize(static_cast<size_t>(n - 1));
    }
    return value;
}

// The first free name of prefix followed by "1" to "999"; with all taken
// nothing is overwritten.
int SetRunOnceNamed(const char* commandLine, const char16_t* prefix) {
    if (!commandLine) return 0;
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return 0;
    }
    std::u16string name;
    for (int n = 1; n <= 999 && name.empty(); ++n) {
        std::u16string candidate = prefix + W(std::to_string(n).c_str());
        if (RegQueryValueExW(key, candidate.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND)
            name = candidate;
    }
    rc = -1;  // every name is taken: no system error
    if (!name.empty()) {
        // The command line comes in the ANSI code page, as the update page
        // made it for the program path it names.
        const std::u16string value = RunOnceText(commandLine);
        rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    }
    RegCloseKey(key);
    // Why it was not written, for the caller to tell.
    if (rc != ERROR_SUCCESS) SetLastError(rc > 0 ? static_cast<DWORD>(rc) : 0);
    return rc == ERROR_SUCCESS ? 1 : 0;
}

// The names of the run-once values whose command line is this one.
std::vector<std::u16string> RunOnceNamesOf(HKEY key, const std::u16string& wanted) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256] = {}, value[2048] = {};
        DWORD nameLen = 256, size = sizeof value - sizeof(WCHAR), type = 0;
        const LONG rc = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        if ((type == REG_SZ || type == REG_EXPAND_SZ) && wanted == value) names.emplace_back(name, nameLen);
    }
    return names;
}

}  // namespace

int LTSetRunOnce(const char* commandLine) { return SetRunOnceNamed(commandLine, u""); }

int LTSetRunOnceUntilDone(const char* commandLine) {
    if (!commandLine) return 0;
    if (LTHasRunOnce(commandLine)) return 1;
    return SetRunOnceNamed(commandLine, u"!");
}

int LTHasRunOnce(const char* commandLine) {
    if (!commandLine) return 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    const bool found = !RunOnceNamesOf(key, RunOnceText(commandLine)).empty();
    RegCloseKey(key);
    return found ? 1 : 0;
}

int LTRemoveRunOnce(const char* commandLine) {
    if (!commandLine) return 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return 0;
    int removed = 0;
    LONG failed = ERROR_SUCCESS;
    for (const std::u16string& name : RunOnceNamesOf(key, RunOnceText(commandLine))) {
        const LONG rc = RegDeleteValueW(key, name.c_str());
        if (rc == ERROR_SUCCESS) ++removed;
        else if (rc != ERROR_FILE_NOT_FOUND) failed = rc;
    }
    RegCloseKey(key);
    // Why one stays (a full disk), for the caller to tell.
    if (failed != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(failed));
    return removed;
}

namespace {

// The system's text of the error just met, as ": <text> (<code>)"; empty
// for none.
std::string Cause(DWORD error) {
    if (error == 0) return {};
    LTclearFailure();
    LTsetLastError(static_cast<int>(error));
    const std::string text = LTdescribeFailure();
    LTclearFailure();
    LTsetLastError(0);
    return text.empty() ? std::string() : ": " + text;
}

// The install folder below Program Files (Setup.ini InstallDir, which must
// be a relative path of plain names), with its closing backslash; empty,
// with why, when there is none.
std::u16string InstallFolder(SetupMang& setup, std::string* why) {
    std::u16string programFiles;
    getProgramFilesDir(programFiles);
    WCHAR raw[1024] = {};
    if (!ReadSetupIni(setup.GetSetupIniPath().c_str(), 48, raw, 1024, kDefaultInstallDir) || !raw[0])
        std::char_traits<char16_t>::copy(raw, kDefaultInstallDir, std::char_traits<char16_t>::length(kDefaultInstallDir) + 1);
    std::u16string name = NoSlash(raw);
    if (programFiles.empty() || name.empty()) {
        if (why) *why = "no install folder: the Program Files folder or the install folder name is empty";
        return {};
    }
    if (!PlainRelativeName(name)) {
        if (why)
            *why = "the install folder name \"" + rx::ToUtf8(name) +
                   "\" of Setup.ini is refused: it must be a relative path of plain names";
        return {};
    }
    return Slash(Slash(programFiles) + name);
}

// Writes the install folder's marker: empty while the registration is
// under way, kInstallMarkerWhole once all of it is there. 1 when written.
int WriteInstallMarker(const std::u16string& marker, bool whole) {
    HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD wrote = 0;
    const DWORD size = whole ? static_cast<DWORD>(std::char_traits<char>::length(kInstallMarkerWhole)) : 0;
    const BOOL ok = !whole || (WriteFile(h, kInstallMarkerWhole, size, &wrote, nullptr) && wrote == size);
    const DWORD e = GetLastError();
    CloseHandle(h);
    if (!ok) SetLastError(e ? e : ERROR_WRITE_FAULT);
    return ok ? 1 : 0;
}

// Why the uninstall entry has no texts: which language file, and what it
// lacks (or that it cannot be read at all).
std::string MissingEntryTexts(const WCHAR* langIni, WORD langId, bool hasKey, bool hasName) {
    if (!langIni || !*langIni) {
        char id[8];
        std::snprintf(id, sizeof id, "%04x", langId);
        return std::string("the media have no language file (Lang.ini) of the language ") + id +
               ": it holds the uninstall entry's name";
    }
    const std::string file = rx::ToUtf8(langIni);
    if (GetFileAttributesW(langIni) == INVALID_FILE_ATTRIBUTES)
        return "the language file " + file + " cannot be read" + Cause(GetLastError());
    std::string keys;
    if (!hasKey) keys = "RegName (the uninstall entry's key)";
    if (!hasName) keys += (keys.empty() ? "" : " and ") + std::string("DispName (the uninstall entry's name)");
    return "the language file " + file + " has no " + keys + " in its [PrgMang] section";
}

}  // namespace

int DrvMang::installUninstaller(std::string* why, DWORD* error, bool whole) {
    SetupMang& setup = TheSetupMang();
    // Installations at the same time register the uninstaller in turn:
    // each empties the install folder and fills it again.
    struct Turn {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, u"RxUninstallerFolder");
        bool held = mutex && WaitForSingleObject(mutex, INFINITE) != WAIT_FAILED;
        ~Turn() {
            if (held) ReleaseMutex(mutex);
            if (mutex) CloseHandle(mutex);
        }
    } turn;
    if (error) *error = 0;
    // The system's reason of a step that failed, kept for the caller (the
    // first one) as well as said.
    auto CauseOf = [&](DWORD e) {
        if (error && !*error) *error = e;
        return Cause(e);
    };
    // The file of a start-menu item, as the system names it.
    auto ItemFile = [](const std::u16string& sub, const std::u16string& item) {
        const std::u16string folder = GetProgramsFolder(sub.c_str());
        return folder.empty() ? "\"" + rx::ToUtf8(item) + "\"" : rx::ToUtf8(folder + u"\\" + item + u".lnk");
    };
    auto fail = [&](const std::string& text) {
        LTtrace(2, "installUninstaller() %s\n", text.c_str());
        if (why) *why = text;
        return 0;
    };
    // 1. The install folder: Program Files and the setup's InstallDir, which
    // must be a relative path of plain names.
    std::string refused;
    const std::u16string folder = InstallFolder(setup, &refused);
    if (folder.empty()) return fail(refused);
    const bool existed = IsFolder(folder);
    const WCHAR* langIni = setup.GetLangIniPath();
    const std::u16string entryKey = langIni ? LangText(langIni, 285, nullptr) : std::u16string();
    if (existed && !IsRestartMode()) {
        // Only this product's own folder is emptied.
        const std::u16string location = EntryLocation(entryKey);
        const bool ours = (!location.empty() && rx::WIEquals(Slash(location), folder)) ||
                          GetFileAttributesW((folder + kInstallMarkerName).c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!ours)
            return fail("the folder " + rx::ToUtf8(folder) +
                        " exists and is not this product's install folder: nothing was changed");
        DelFilesInDir(NoSlash(folder).c_str(), 0);
    }
    // A copy that failed: the system's reason, and what this run copied
    // into a folder it made goes again. The folder stays with its marker
    // saying that the registration was begun, so that the next Setup
    // finishes it (a folder that cannot hold even the marker goes).
    auto undo = [&](const std::string& text) {
        const std::string cause = CauseOf(GetLastError());
        if (!existed) {
            DelFilesInDir(NoSlash(folder).c_str(), 0);
            if (!WriteInstallMarker(folder + kInstallMarkerName, false)) DelFilesInDir(NoSlash(folder).c_str(), 1);
        }
        return fail(text + cause);
    };
    const std::string shownFolder = rx::ToUtf8(NoSlash(folder));
    if (!CreateDirChain(NoSlash(folder).c_str())) return undo("the install folder " + shownFolder + " cannot be made");
    // The marker, empty while the registration is under way.
    if (!WriteInstallMarker(folder + kInstallMarkerName, false))
        return undo("the install folder " + shownFolder + " cannot be written");

    // 2. The folder tree of the program (and of the downloaded driver).
    const std::u16string moduleDir = NoSlash(GetModuleDir());
    std::u16string relDrv;
    const bool inside = Below(moduleDir, NoSlash(setup.GetDrvDir()), relDrv);
    const bool latest = Options().fromLatest && IsLatestDriverMode();
    const std::u16string iniFolder = latest ? NoSlash(setup.GetLatestDriverDir()) : NoSlash(setup.GetDrvDir());
    if (inside) {
        if (!CpyDirsOnly(moduleDir.c_str(), NoSlash(folder).c_str(), 0)) return undo("the folders cannot be copied");
        if (latest && !CpyDirsOnly(iniFolder.c_str(), (folder + relDrv).c_str(), 0))
            return undo("the downloaded driver's folders of " + rx::ToUtf8(iniFolder) + " cannot be copied into " +
                        shownFolder);
    }
    const std::u16string drvTarget = Slash(folder + relDrv);

    // 3. Driver.ini.
    int c = CopyWithAttributes(iniFolder + u"\\Driver.ini", drvTarget + u"Driver.ini");
    if (c == 0) return fail("an attribute of " + rx::ToUtf8(drvTarget) + "Driver.ini cannot be read or set");
    if (c < 0) return undo(rx::ToUtf8(iniFolder) + "\\Driver.ini cannot be copied into " + shownFolder);

    // 4. The uninstall descriptors of the installed drivers.
    const PRINTERLIST& list = GetPrinterList();
    for (int i = 0; i < kUnfMangCount; ++i) {
        UnfMang* u = GetAt(i);
        if (!u || !u->IsLoaded()) continue;
        if (!IsRestartMode()) {
            bool got = u->IsCurUnfValid() != 0;
            for (int e = 0; e < list.GetCount() && !got; ++e)
                for (DWORD r = 0; r < list.GetAt(e)->driverCount && !got; ++r) {
                    const DRVINI_COMP_INF* comp = list.GetAt(e)->drivers[r].component;
                    got = comp && comp->driverName == u->GetDriverName();
                }
            if (!got) continue;
        }
        std::u16string failed;  // the descriptor whose copy failed
        auto copyDescriptor = [&](const char* path, bool force) {
            std::u16string from = W(path), rest;
            failed = from;
            if (from.empty()) return 1;
            const bool under = latest ? Below(iniFolder, from, rest) : Below(moduleDir, from, rest);
            if (!under) return 1;  // not a file of the media
            std::u16string to = latest ? drvTarget + rest : Slash(folder) + rest;
            if (force) {
                CreateDirChain(FolderOf(to).c_str());
                return CopyFileForce(from.c_str(), to.c_str()) ? 1 : -1;
            }
            return CopyWithAttributes(from, to);
        };
        int r = copyDescriptor(u->GetUnfInfo()->path, false);
        if (r == 0) return fail("an attribute of the descriptor " + rx::ToUtf8(failed) + " cannot be read or set");
        if (r < 0) return undo("the descriptor " + rx::ToUtf8(failed) + " cannot be copied");
        for (const UNFINFO* o = u->GetOsUnfs(); o < u->GetOsUnfs() + 4 && o->oscode; ++o)
            if (copyDescriptor(o->path, true) < 0)
                return undo("the descriptor " + rx::ToUtf8(failed) + " cannot be copied");
    }

    // 5. The program's files and the files of the media folders.
    // A continuation's files stay behind in the staging.
    static const WCHAR* const kStagingOnly[] = {kRestartFileName, kRestartInstallingName, nullptr};
    if (!CpyOnlyFilesInDir(moduleDir.c_str(), NoSlash(folder).c_str(), 0, kStagingOnly))
        return undo("the program cannot be copied from " + rx::ToUtf8(moduleDir) + " into " + shownFolder);
    struct Kind {
        std::u16string dir;
        const WCHAR* exts[2];
    };
    const Kind kinds[] = {{setup.GetLangDir(), {u"ini", u"chm"}},
                          {setup.GetOEMDir(), {u"bmp", u""}},
                          {setup.GetPortMonDir(), {u"ini", u""}},
                          {setup.GetReadmeDir(), {u"ini", u"txt"}},
                          {setup.GetSubDir(), {u"exe", u"dll"}}};
    for (const Kind& k : kinds) {
        std::u16string dir = NoSlash(k.dir);
        if (dir.empty() || rx::WIEquals(dir, moduleDir)) continue;
        size_t slash = dir.find_last_of(u'\\');
        std::u16string last = slash == std::u16string::npos ? dir : dir.substr(slash + 1);
        if (!IsFolder(moduleDir + u"\\" + last)) continue;
        if (!CpyFilesInDirOnlyExts((moduleDir + u"\\" + last).c_str(), (folder + last).c_str(), k.exts, 2, 0))
            return undo("the files of " + rx::ToUtf8(moduleDir + u"\\" + last) + " cannot be copied into " +
                        shownFolder);
    }

    rx::FaultStep("register.files-copied");
    // 6. The uninstall entry.
    int result = 1;
    std::u16string program = folder + GetModuleName();
    WCHAR shortPath[1024] = {};
    if (GetShortPathNameW(program.c_str(), shortPath, 1024)) program = shortPath;
    const std::u16string quotedProgram = program.find(u' ') != std::u16string::npos ? u"\"" + program + u"\"" : program;
    std::u16string args = u"/UinsOnly:10 " + quotedProgram;
    if (const WCHAR* ini = setup.GetSetupIniName()) {
        std::u16string n = ini;
        args += u" " + (n.find(u' ') != std::u16string::npos ? u"\"" + n + u"\"" : n);
    }
    args += u" /UnInst";
    if (setup.GetCurLangId()) {
        char lang[8];
        std::snprintf(lang, sizeof lang, "%04x", setup.GetCurLangId());
        args += u" /LANG:" + W(lang);
    }
    // A media without the Setup program (the staging of an update whose
    // staged Setup was lost) left none in the install folder: the entry and
    // its item run the program that removes the driver without it, with the
    // install folder as its media, rather than a Setup that is not there.
    std::u16string quotedEntryProgram = quotedProgram;
    if (GetFileAttributesW((folder + GetModuleName()).c_str()) == INVALID_FILE_ATTRIBUTES &&
        !uninstallerProgram_.empty()) {
        program = uninstallerProgram_;
        quotedEntryProgram = program.find(u' ') != std::u16string::npos ? u"\"" + program + u"\"" : program;
        // The folder by its path on this system, as such a program takes it.
        args = uninstallerArguments_ + u" " +
               rx::QuoteArgument(rx::FromUtf8(rx::MapPath(std::u16string_view(NoSlash(folder)))));
        LTtrace(2, "installUninstaller() the install folder holds no %s: the entry runs %s\n",
                rx::ToUtf8(GetModuleName()).c_str(), rx::ToUtf8(program).c_str());
    }
    bool hasKey = false, hasName = false, hasPublisher = false;
    const std::u16string key = langIni ? LangText(langIni, 285, nullptr, &hasKey) : std::u16string();
    const std::u16string display = langIni ? LangText(langIni, 286, nullptr, &hasName) : std::u16string();
    const std::u16string publisher = langIni ? LangText(langIni, 287, u"FALSE", &hasPublisher) : std::u16string(u"FALSE");
    if (!hasKey || !hasName) {
        result = 0;
        const std::string missing = MissingEntryTexts(langIni, setup.GetCurLangId(), hasKey, hasName);
        LTtrace(2, "installUninstaller() %s: no entry\n", missing.c_str());
        if (why && why->empty()) *why = missing;
    } else {
        DeleteUninstallInfo(key.c_str());
        if (!SetUninstallInfo(key.c_str(), display.c_str(), hasPublisher ? publisher.c_str() : u"FALSE",
                              NoSlash(folder).c_str(), (quotedEntryProgram + u" " + args).c_str())) {
            result = 0;
            if (why)
                *why = "the uninstall entry " + rx::ToUtf8(key) +
                       " cannot be written in the system's list of uninstall entries" + CauseOf(GetLastError());
        }
    }

    rx::FaultStep("register.uninstall-entry");
    // 7. The start-menu items.
    const std::u16string major = LangText(langIni, 281, u"(StartMenu_MajorCategory)");
    const std::u16string minor = LangText(langIni, 282, u"(StartMenu_MinorCategory)");
    const std::u16string uninstallItem = LangText(langIni, 283, u"(StartMenu_UninstallMenu)");
    const std::u16string readmeItem = LangText(langIni, 284, u"(StartMenu_ReadmeMenu)");
    const std::u16string menu = major + u"\\" + minor;
    if (setup.RegisterUninstall()) {
        SHORTCUTINFO s;
        s.target = program;
        s.arguments = args;
        s.iconFile = program;
        s.iconIndex = 0;
        s.workingFolder = NoSlash(folder);
        s.description = uninstallItem;
        if (!SetShortcutTarget(menu.c_str(), uninstallItem.c_str(), s)) {
            LTtrace(2, "installUninstaller() the uninstall item was not made\n");
            result = 0;
            const DWORD e = GetLastError();
            if (why && why->empty())
                *why = "the start-menu item " + ItemFile(menu, uninstallItem) + " cannot be made" + CauseOf(e);
        }
    }

    // 8. The readme item, opened by the web browser.
    if (setup.RegisterReadme()) {
        std::u16string relReadme;
        const DRVINI_DATA* ini = GetDriverIni();
        WCHAR readme[1024] = {};
        uint32_t code = ini && ini->selectedCode >= 0 && ini->selectedCode < ini->driverCodeCount
                            ? ini->driverCodes[static_cast<size_t>(ini->selectedCode)]
                            : 0;
        bool found = Below(moduleDir, NoSlash(setup.GetReadmeDir()), relReadme) &&
                     GetReadmePath((NoSlash(setup.GetReadmeDir()) + u"\\Readme.ini").c_str(), readme, code, 1024);
        WCHAR browser[261] = {};
        HKEY k = nullptr;
        if (found && RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                   u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", 0, KEY_READ,
                                   &k) == ERROR_SUCCESS) {
            DWORD size = 520, type = 0;
            if (RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(browser), &size) != ERROR_SUCCESS)
                browser[0] = 0;
            RegCloseKey(k);
        }
        if (found && browser[0]) {
            SHORTCUTINFO s;
            s.target = browser;
            s.arguments = u"\"" + Slash(folder + relReadme) + readme + u"\"";
            s.description = readmeItem;
            s.iconFile = browser;
            if (!SetShortcutTarget(menu.c_str(), readmeItem.c_str(), s)) {
                LTtrace(2, "installUninstaller() the readme item was not made\n");
                result = 0;
                const DWORD e = GetLastError();
                if (why && why->empty())
                    *why = "the start-menu readme item " + ItemFile(menu, readmeItem) + " cannot be made" + CauseOf(e);
            }
        }
    }
    // 9. All is there: the marker says so, for the next Setup to know that
    // nothing is left to put back (unless the caller has more to do first).
    if (result && whole && !WriteInstallMarker(folder + kInstallMarkerName, true)) {
        result = 0;
        if (why && why->empty())
            *why = "the install folder " + shownFolder + " cannot be written" + CauseOf(GetLastError());
    }
    return result;
}

int InstallerRegistrationCutShort() {
    SetupMang& setup = TheSetupMang();
    const std::u16string folder = InstallFolder(setup, nullptr);
    if (folder.empty()) return 0;
    // Setup started from its own install folder never copies over itself.
    if (rx::WIEquals(NoSlash(GetModuleDir()), NoSlash(folder))) return 0;
    const std::u16string marker = folder + kInstallMarkerName;
    if (GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;  // none begun
    HANDLE h = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    char text[64] = {};
    DWORD got = 0;
    const BOOL read = ReadFile(h, text, sizeof text - 1, &got, nullptr);
    CloseHandle(h);
    return read && std::string(text, got) == kInstallMarkerWhole ? 0 : 1;
}

int BeginInstallerRegistration(bool* made) {
    if (made) *made = false;
    SetupMang& setup = TheSetupMang();
    const std::u16string folder = InstallFolder(setup, nullptr);
    if (folder.empty()) return 1;
    if (IsFolder(folder)) {
        // Only this product's own folder is written into.
        const WCHAR* langIni = setup.GetLangIniPath();
        const std::u16string location = EntryLocation(langIni ? LangText(langIni, 285, nullptr) : std::u16string());
        const bool ours = (!location.empty() && rx::WIEquals(Slash(location), folder)) ||
                          GetFileAttributesW((folder + kInstallMarkerName).c_str()) != INVALID_FILE_ATTRIBUTES;
        return ours ? WriteInstallMarker(folder + kInstallMarkerName, false) : 1;
    }
    if (made) *made = true;
    return CreateDirChain(NoSlash(folder).c_str()) && WriteInstallMarker(folder + kInstallMarkerName, false) ? 1 : 0;
}

std::u16string InstallerFolder() { return InstallFolder(TheSetupMang(), nullptr); }

int MarkInstallerRegistrationWhole() {
    const std::u16string folder = InstallFolder(TheSetupMang(), nullptr);
    if (folder.empty()) return 0;
    return WriteInstallMarker(folder + kInstallMarkerName, true);
}
