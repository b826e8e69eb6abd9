// The uninstall worker: the chosen drivers' printers (their settings saved
// first when they will be installed again), the drivers and their files, and
// the USB device records they leave; the settings export and import through
// the driver-interface library, in this process or through Membrix.exe.
#include <algorithm>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "drvini.h"
#include "drvuninst.h"
#include "installeddriver.h"
#include "ltlib.h"
#include "rx/cfgmgr32.h"
#include "rx/faults.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/profile.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "storenotes.h"

namespace {

// Texts to and from the install library and the spooler's narrow calls, in
// the ANSI code page; U gives the UTF-8 of the messages (the failure details
// and the trace take theirs from UA, which shows a narrow text).
std::string A(const std::u16string& s) { return LTansiText(s); }
std::u16string W(const char* s) { return LTwideText(s); }
std::string U(const std::u16string& s) { return rx::ToUtf8(s); }
std::string UA(const char* s) { return LTshownText(s); }

void Send(HWND window, UINT msg, int value) {
    if (window) SendMessageW(window, msg, static_cast<WPARAM>(value), 0);
}

// The folder part of an index path, with its closing backslash; empty when
// the path has none.
std::u16string FolderOf(const WCHAR* path) {
    std::u16string p = path ? path : u"";
    size_t slash = p.find_last_of(u'\\');
    return slash == std::u16string::npos ? std::u16string() : p.substr(0, slash + 1);
}

// The printers that use the driver `driver` now, by name: a printer added
// by another door while the uninstall ran holds the driver it would remove.
std::vector<std::u16string> PrintersOfDriver(const std::u16string& driver) {
    std::vector<std::u16string> names;
    DWORD need = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count);
    if (need == 0) return names;
    std::vector<uint64_t> buf(need / sizeof(uint64_t) + 1);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need, &count))
        return names;
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (p[i].pPrinterName && p[i].pDriverName && rx::WIEquals(p[i].pDriverName, driver))
            names.emplace_back(p[i].pPrinterName);
    return names;
}

std::u16string Key(const char16_t* prefix, int n) { return prefix + rx::FromUtf8(std::to_string(n)); }

std::u16string ReadIndex(const std::u16string& index, const std::u16string& key, DWORD size = 256) {
    std::u16string buf(size, u'\0');
    DWORD n = GetPrivateProfileStringW(u"INFO", key.c_str(), u"", buf.data(), size, index.c_str());
    buf.resize(n);
    return buf;
}

// A settings file name of the export's own form: "UPI", eight and two
// hexadecimal digits, ".ini".
bool IsSettingsFileName(const std::u16string& name) {
    if (name.size() != 17 || name.compare(0, 3, u"UPI") != 0 || name.compare(13, 4, u".ini") != 0) return false;
    for (size_t i = 3; i < 13; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i] < 0x80 ? name[i] : 0))) return false;
    return true;
}

// Up to this many index entries are read; the numbering has no gaps.
constexpr int kMaxIndexEntries = 1000;

// Whether the index names the printer (any case) with its settings file: an
// entry cut short between its two keys is no saved printer.
bool IsIndexed(const std::u16string& index, const std::u16string& name) {
    for (int n = 1; n <= kMaxIndexEntries; ++n) {
        const std::u16string stored = ReadIndex(index, Key(u"PRTNAME", n));
        if (stored.empty()) return false;
        if (rx::WIEquals(stored, name)) return IsSettingsFileName(ReadIndex(index, Key(u"PRTINFO", n)));
    }
    return false;
}

// The files that an export of entry n cut short (killed, or stopped by a
// full disk) left in the folder go before the entry is written again: a
// settings file of the export's form for that entry that no index entry
// names (written, but the run ended before the index named it), and every
// settings file still under its temporary name. Nothing else is touched.
void RemoveCutShortExports(const std::u16string& index, const std::u16string& folder, int n) {
    std::vector<std::u16string> named;
    SavedPrinterNames(index, &named);
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%02x", static_cast<unsigned>(n) & 0xFFu);
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(rx::MapPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        const bool temporary = leaf.size() > 4 && leaf.compare(leaf.size() - 4, 4, ".new") == 0;
        const std::u16string name = rx::FromUtf8(temporary ? leaf.substr(0, leaf.size() - 4) : leaf);
        if (!IsSettingsFileName(name)) continue;
        if (!temporary) {
            if (!rx::WIEquals(name.substr(11, 2), rx::FromUtf8(suffix))) continue;
            bool indexed = false;
            for (const std::u16string& f : named) indexed = indexed || rx::WIEquals(f, name);
            if (indexed) continue;
        }
        std::error_code gone;
        fs::remove(it->path(), gone);
    }
}

bool IsControlFree(const std::u16string& s) {
    for (char16_t c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// The key of a file's last line when that line is not whole (no line end
// closes it: the file was cut short in it); empty otherwise.
std::u16string CutLastKey(const std::string& bytes) {
    if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) return {};
    const size_t start = bytes.find_last_of('\n');
    const std::string line = bytes.substr(start == std::string::npos ? 0 : start + 1);
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::u16string() : rx::FromUtf8(line.substr(0, eq));
}

// The highest number any key of the export's form carries in the index
// ("PRTNAME" or "PRTINFO" and one to four digits, no leading zero).
int HighestIndexNumber(const rx::IniFile& ini) {
    int last = 0;
    for (const auto& [key, value] : ini.Entries(u"INFO")) {
        if (key.size() < 8 || !(rx::IniFile::NameEquals(key.substr(0, 7), u"PRTNAME") ||
                                rx::IniFile::NameEquals(key.substr(0, 7), u"PRTINFO")))
            continue;
        const std::string digits = U(key.substr(7));
        if (digits.size() <= 4 && digits.find_first_not_of("0123456789") == std::string::npos && digits[0] != '0')
            last = std::max(last, std::atoi(digits.c_str()));
    }
    return last;
}

}  // namespace

BOOL CALLBACK EnumWindowsProc(HWND window, LPARAM printerName) {
    const auto* name = reinterpret_cast<const WCHAR*>(printerName);
    if (!window || !name || !*name) return TRUE;
    WCHAR title[513] = {};
    GetWindowTextW(window, title, 512);
    std::u16string t = title, n = name;
    if (t.compare(0, n.size(), n) != 0) return TRUE;
    // Only an Explorer window of the printer would be closed; the platform
    // runs no "explorer.exe", so the window's process is never one.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return TRUE;
}

std::u16string MembrixCommandLine(const std::u16string& program, const std::u16string& library,
                                  const std::u16string& exportName, const std::u16string& printer,
                                  const std::u16string& argument) {
    for (const std::u16string* s : {&program, &library, &exportName, &printer, &argument})
        if (!IsControlFree(*s)) return {};
    std::u16string line = program.find(u' ') != std::u16string::npos ? u"\"" + program + u"\"" : program;
    for (const std::u16string* s : {&library, &exportName, &printer, &argument})
        line += u" " + rx::QuoteArgument(*s);
    return line;
}

namespace {

// Runs Membrix.exe and waits for it: the export's result is its exit code.
// A program that does not end in time is ended with code 99; -1 (and why)
// when it does not start or does not answer.
// The failure detail of a settings export or import that the driver-interface
// library refused: its answer in words, with the settings file (library and
// file in UTF-8).
void NoteInterfaceAnswer(const char* exportName, const std::string& library, const std::string& file, int rc) {
    const bool import = std::strcmp(exportName, "SPRINST_SettingImport") == 0;
    const bool exported = std::strcmp(exportName, "SPRINST_SettingExport") == 0;
    // A folder given by its Linux path holds the file by a Windows
    // separator: shown in one form.
    std::string shown = file;
    if (!shown.empty() && shown[0] == '/') std::replace(shown.begin(), shown.end(), '\\', '/');
    const std::string settings = "the settings file " + shown;
    std::string why;
    if (import || exported) {
        if (rc == 1) why = "the printer cannot be opened";
        else if (rc == 2) why = settings + (import ? " cannot be read" : " has no path");
        else if (rc == 3 && exported) why = settings + " cannot be written";
        else if (rc == 4 && exported) why = "the printer's settings cannot be read";
        else if (rc == 96) why = "the ANSI code page cannot hold the printer's name or the settings file's path";
        else if (rc == 4 && import) why = settings + " holds no setting of a printer";
        else if (rc == 5 && import) why = settings + " holds a value that is damaged or not one of this driver's settings";
        else if (rc == 6 && import) why = "the printer's settings cannot be written";
    }
    if (why.empty())
        LTsetFailureDetailUtf8("%s of the driver-interface library %s answered %d", exportName, library.c_str(), rc);
    else
        LTsetFailureDetailUtf8("%s (%s of %s answered %d)", why.c_str(), exportName, library.c_str(), rc);
}

int RunMembrix(const std::u16string& line, const std::string& library, const char* exportName,
               const std::string& argument) {
    if (line.empty()) {
        LTsetFailureDetail("an argument of the call of %s holds a control character: Membrix.exe was not started",
                           exportName);
        return -1;
    }
    std::u16string buf = line;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        const DWORD e = GetLastError();
        LTtrace(2, "CallDriverInterface() Membrix.exe did not start (%u)\n", static_cast<unsigned>(e));
        LTsetFailureDetailUtf8("%s does not load here, and Membrix.exe, which would call %s in a process of its "
                               "own, does not start (error %u)",
                               library.c_str(), exportName, static_cast<unsigned>(e));
        return -1;
    }
    const ULONGLONG deadline = GetTickCount64() + kMembrixTimeout;
    bool ended = false;
    while (RxWaitKernelObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
        if (GetTickCount64() >= deadline) {
            LTtrace(2, "CallDriverInterface() Membrix.exe did not end in time: ended\n");
            TerminateProcess(pi.hProcess, 99);
            RxWaitKernelObject(pi.hProcess, INFINITE);
            ended = true;
            break;
        }
    }
    DWORD code = 0;
    const bool got = GetExitCodeProcess(pi.hProcess, &code) != 0;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (ended || !got) {
        LTsetFailureDetailUtf8("Membrix.exe, calling %s of %s, did not end within %u s", exportName, library.c_str(),
                               static_cast<unsigned>(kMembrixTimeout / 1000));
        return -1;
    }
    const int rc = static_cast<int>(code);
    if (rc == kMembrixNoLibrary)
        LTsetFailureDetailUtf8("the driver-interface library %s does not load, nor has it the entry %s",
                               library.c_str(), exportName);
    else if (rc != 0)
        NoteInterfaceAnswer(exportName, library, argument, rc);
    return rc;
}

// Whether a library path of Driver.ini is relative and stays inside the
// driver folder.
bool StaysInside(const std::u16string& path) {
    if (path.empty() || path[0] == u'\\' || path[0] == u'/' || (path.size() > 1 && path[1] == u':')) return false;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find_first_of(u"\\/", at);
        if (end == std::u16string::npos) end = path.size();
        std::u16string part = path.substr(at, end - at);
        if (part.empty() || part == u"." || part == u"..") return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

int CallDriverInterface(const DrvMang& manager, const char* printer, const char* argument, const char* exportName) {
    if (!printer || !exportName) return -1;
    // The printer's driver.
    std::string driver;
    LTPRINTERINFO* printers = nullptr;
    int ok = 0;
    int count = LTgetPrintersInfo(&printers, &ok);
    for (int i = 0; i < count && printers; ++i)
        if (printers[i].printerName && std::strcmp(printers[i].printerName, printer) == 0) {
            driver = printers[i].driverName ? printers[i].driverName : "";
            break;
        }
    if (printers) LTreleasePrintersInfo(printers);
    // The system and version the printer's driver is installed for: on
    // 2000/XP the NT 4.0 client driver (version 2) has the same name as the
    // running system's driver, in its own folder, with its own library.
    std::u16string driverEnvironment;
    DWORD driverVersion = 0;
    if (HANDLE h = nullptr; OpenPrinterA(const_cast<char*>(printer), &h, nullptr)) {
        DWORD need = 0;
        GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need);
        std::vector<uint64_t> buf(need / 8 + 1);
        if (need && GetPrinterDriverW(h, nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need)) {
            const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
            if (info->pEnvironment) driverEnvironment = info->pEnvironment;
            driverVersion = info->cVersion;
        }
        ClosePrinter(h);
    }
    const OSCODE running = LTgetOSCode();
    const bool nt4Client = LTisNTFamily(running) && !LTisNT4(running) && driverVersion == 2 &&
                           rx::WIEquals(driverEnvironment, u"Windows NT x86");
    // The first driver component of that name: the Driver.ini's NT 4.0
    // components for the NT 4.0 client driver, else the running system's.
    std::shared_ptr<const DRVINI_DATA> ini = manager.SnapshotDriverIni();
    const DRVINI_COMP_INF* comp = nullptr;
    for (int i = 0; ini && !nt4Client && i < ini->componentCount && !comp; ++i) {
        const DRVINI_COMPBASE* c = ini->components[static_cast<size_t>(i)].get();
        if (c && c->kind == COMPKIND_INF && !driver.empty() &&
            A(static_cast<const DRVINI_COMP_INF*>(c)->driverName) == driver)
            comp = static_cast<const DRVINI_COMP_INF*>(c);
    }
    for (int l = 0; ini && nt4Client && l < kOsListCount; ++l) {
        if (kOsListCodes[l] != OSCODE_NT4) continue;
        for (int i = 0; i < ini->osComponentCount[l] && i < kMaxComponents && !comp; ++i) {
            const DRVINI_COMP_INF* c = ini->osComponents[static_cast<size_t>(l)][static_cast<size_t>(i)].get();
            if (c && c->valid && c->kind == COMPKIND_INF && !driver.empty() && A(c->driverName) == driver) comp = c;
        }
    }
    if (!comp) {
        LTsetFailureDetail(driver.empty() ? "the printer %s is not installed"
                                          : "the driver of the printer %s is not one of the media's Driver.ini",
                           printer);  // (narrow texts: the ANSI code page)
        return -1;
    }
    if (comp->driverIFPath.empty()) {
        // Nothing to call: a settings export of such a driver writes no file.
        LTsetFailureDetail("the driver %s names no driver-interface library (Driver.ini DriverIFPath)",
                           driver.c_str());
        return 0;
    }
    if (!StaysInside(comp->driverIFPath)) {
        LTtrace(2, "CallDriverInterface() the library path leaves the driver folder: refused\n");
        LTsetFailureDetailUtf8("the driver-interface library %s of Driver.ini leaves the driver folder: refused",
                               U(comp->driverIFPath).c_str());
        return -1;
    }
    // The folder of the printer's driver: its system's driver folder and,
    // on the NT family, its version's folder ("2" for NT 4.0, "3" after).
    const OSINDEX index = LTgetOSIndex(running);
    const char* environment = index <= 1 ? "Windows 4.0" : (index >= 7 && index <= 9) ? "Windows x64" : "Windows NT x86";
    std::string env = driverEnvironment.empty() ? std::string(environment) : U(driverEnvironment);
    char dir[MAX_PATH] = "";
    DWORD need = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, env.data(), 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &need) ||
        !dir[0]) {
        LTsetFailureDetail("the spooler names no driver folder for %s", env.c_str());
        return -1;
    }
    std::u16string path = W(dir);
    if (LTisNTFamily(running)) {
        if (path.back() != u'\\') path += u'\\';
        path += !driverEnvironment.empty() ? rx::FromUtf8(std::to_string(driverVersion))
                                           : LTisNT4(running) ? u"2" : u"3";
    }
    if (path.back() != u'\\') path += u'\\';
    path += comp->driverIFPath;

    HMODULE lib = LoadLibraryW(path.c_str());
    if (!lib) {
        std::u16string folder = manager.MembrixFolder();
        if (folder.empty()) {
            WCHAR self[MAX_PATH] = {};
            GetModuleFileNameW(nullptr, self, MAX_PATH);
            folder = FolderOf(self);
        }
        if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
        std::u16string line =
            MembrixCommandLine(folder + u"Membrix.exe", path, W(exportName), W(printer), W(argument ? argument : ""));
        if (line.empty())
            LTtrace(2, "CallDriverInterface() a control character in an argument: Membrix.exe not started\n");
        return RunMembrix(line, U(path), exportName, UA(argument));
    }
    using Export = int (*)(const char*, const char*);
    auto fn = reinterpret_cast<Export>(GetProcAddress(lib, exportName));
    SetLastError(0);
    int result = fn ? fn(printer, argument ? argument : "") : -1;
    const DWORD error = GetLastError();  // the system's reason an entry that failed left
    FreeLibrary(lib);
    if (!fn) {
        LTsetFailureDetailUtf8("the driver-interface library %s has no entry %s", U(path).c_str(), exportName);
    } else if (result != 0) {
        NoteInterfaceAnswer(exportName, U(path), UA(argument), result);
        if (error) LTsetLastError(static_cast<int>(error));
    }
    return result;
}

// The index entry of a printer's exported settings: its own entry (its file
// reused when it has the export's form) or the first free one, where a new
// file name is made. Exports an earlier run cut short are removed on the way.
// 0 when the index is full.
static int ExportEntryFor(const std::u16string& index, const std::u16string& folder, const std::u16string& name,
                   std::u16string& file) {
    int n = 1;
    file.clear();
    for (;; ++n) {
        if (n > kMaxIndexEntries) return 0;
        const std::u16string stored = ReadIndex(index, Key(u"PRTNAME", n));
        if (stored.empty()) break;
        if (rx::WIEquals(stored, name)) {
            const std::u16string info = ReadIndex(index, Key(u"PRTINFO", n));
            if (IsSettingsFileName(info)) file = info;
            break;
        }
    }
    RemoveCutShortExports(index, folder, n);
    if (file.empty()) {
        char made[32];
        std::snprintf(made, sizeof made, "UPI%08x%02x.ini", static_cast<unsigned>(std::time(nullptr)) & 0xFFFFFFu,
                      static_cast<unsigned>(n) & 0xFFu);
        file = W(made);
    }
    return n;
}

int exportPrinterInfo(const DrvMang& manager, const WCHAR* indexPath, const WCHAR* printer) {
    std::u16string folder = FolderOf(indexPath);
    if (folder.empty() || !printer || !*printer) return 0;
    const std::u16string index = indexPath, name = printer;
    std::u16string file;
    const int n = ExportEntryFor(index, folder, name, file);
    if (n == 0) return 0;
    LTclearFailure();
    // The library's entries are narrow: the name and the path go in the
    // ANSI code page, whole, or not at all.
    std::string narrowName, target, why;
    if (!LTansiTextChecked(name, narrowName, &why) || !LTansiTextChecked(folder + file, target, &why)) {
        LTsetFailureDetailUtf8("the driver-interface library takes names and paths in the ANSI code page: %s",
                               why.c_str());
        return 0;
    }
    const std::string mapped = rx::MapPath(folder + file);
    int rc = CallDriverInterface(manager, narrowName.c_str(), target.c_str(), "SPRINST_SettingExport");
    if (rc != 0) {
        LTtrace(2, "exportPrinterInfo() the settings of %s were not saved (%d)\n", narrowName.c_str(), rc);
        return 0;
    }
    // Saved means written: an index entry never names a file that is not
    // there (a driver without a library, or one that answers 0 and writes
    // nothing, saves nothing).
    if (mapped.empty() || access(mapped.c_str(), R_OK) != 0) {
        LTtrace(2, "exportPrinterInfo() no settings file %s was written for %s\n", target.c_str(), narrowName.c_str());
        if (LTgetFailureDetail().empty())
            LTsetFailureDetailUtf8("the driver of the printer wrote no settings file %s", U(folder + file).c_str());
        return 0;
    }
    // The file first, the name last: an entry is listed only by its name,
    // so a run cut short between the two leaves no entry without its file.
    if (!WritePrivateProfileStringW(u"INFO", Key(u"PRTINFO", n).c_str(), file.c_str(), index.c_str()) ||
        !WritePrivateProfileStringW(u"INFO", Key(u"PRTNAME", n).c_str(), name.c_str(), index.c_str())) {
        // Not saved: no settings file stays that no index entry names.
        const DWORD e = GetLastError();
        if (!IsIndexed(index, name) || ReadIndex(index, Key(u"PRTINFO", n)) != file) ::unlink(mapped.c_str());
        LTsetFailureDetailUtf8("the settings index %s cannot be written", U(index).c_str());
        LTsetLastError(static_cast<int>(e));
        return 0;
    }
    rx::FaultStep("settings.saved");
    return 1;
}

namespace {

// One indexed printer: its settings imported when its entry is sound.
int ImportEntry(const DrvMang& manager, const std::u16string& index, const std::u16string& folder, int n,
                const std::u16string& name, const std::u16string& into = {}) {
    std::u16string info = ReadIndex(index, Key(u"PRTINFO", n), 1024);
    if (!IsSettingsFileName(info)) {
        LTtrace(2, "importPrinterInfo() entry %d (%s): the settings file name is refused\n", n, A(name).c_str());
        LTsetFailureDetailUtf8("the settings index %s names the settings file \"%s\", which is not a plain file name",
                               U(index).c_str(), LTshownDeviceTextUtf8(info).c_str());
        return -1;
    }
    std::string path = rx::MapPath(folder + info);
    if (path.empty() || access(path.c_str(), R_OK) != 0) {
        LTtrace(2, "importPrinterInfo() entry %d (%s): the settings file is missing\n", n, A(name).c_str());
        LTsetFailureDetailUtf8("the settings file %s cannot be read", U(folder + info).c_str());
        return -1;
    }
    std::string narrowName, file, why;
    if (!LTansiTextChecked(into.empty() ? name : into, narrowName, &why) ||
        !LTansiTextChecked(folder + info, file, &why)) {
        LTsetFailureDetailUtf8("the driver-interface library takes names and paths in the ANSI code page: %s",
                               why.c_str());
        return -1;
    }
    return CallDriverInterface(manager, narrowName.c_str(), file.c_str(), "SPRINST_SettingImport");
}

}  // namespace

std::vector<std::u16string> SavedPrinterNames(const std::u16string& indexPath, std::vector<std::u16string>* files) {
    std::vector<std::u16string> names;
    if (files) files->clear();
    for (int n = 1; n <= kMaxIndexEntries; ++n) {
        std::u16string name = ReadIndex(indexPath, Key(u"PRTNAME", n));
        if (name.empty()) break;
        names.push_back(std::move(name));
        if (files) files->push_back(ReadIndex(indexPath, Key(u"PRTINFO", n), 1024));
    }
    return names;
}

int CarrySavedSettings(const std::u16string& fromIndex, const std::u16string& toIndex, std::string* why) {
    const std::u16string fromFolder = FolderOf(fromIndex.c_str()), toFolder = FolderOf(toIndex.c_str());
    if (fromFolder.empty() || toFolder.empty()) {
        if (why) *why = "no settings folder";
        return -1;
    }
    std::vector<std::u16string> files;
    const std::vector<std::u16string> names = SavedPrinterNames(fromIndex, &files);
    int carried = 0;
    for (size_t k = 0; k < names.size(); ++k) {
        const std::u16string& name = names[k];
        if (!IsSettingsFileName(files[k])) continue;  // nothing was saved of it
        const std::string source = rx::MapPath(fromFolder + files[k]);
        if (source.empty() || access(source.c_str(), R_OK) != 0) continue;
        // The printer's entry in the target (its file reused), else a new one.
        std::u16string file;
        const int n = ExportEntryFor(toIndex, toFolder, name, file);
        if (n == 0) {
            if (why) *why = "the settings index " + U(toIndex) + " is full";
            return -1;
        }
        // Copied under a temporary name and renamed into place, then named
        // in the index: an entry never names a file that is not whole.
        const std::string target = rx::MapPath(toFolder + file), temporary = target + ".new";
        std::error_code ec;
        std::filesystem::copy_file(source, temporary, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) std::filesystem::rename(temporary, target, ec);
        if (ec) {
            std::error_code gone;
            std::filesystem::remove(temporary, gone);
            if (why)
                *why = "the settings of the printer " + U(name) + " cannot be copied to " + target + ": " +
                       ec.message();
            return -1;
        }
        if (!WritePrivateProfileStringW(u"INFO", Key(u"PRTINFO", n).c_str(), file.c_str(), toIndex.c_str()) ||
            !WritePrivateProfileStringW(u"INFO", Key(u"PRTNAME", n).c_str(), name.c_str(), toIndex.c_str())) {
            if (why) *why = "the settings index " + U(toIndex) + " cannot be written";
            return -1;
        }
        ++carried;
    }
    return carried;
}

std::string SettingsIndexDamage(const std::u16string& indexPath, std::vector<std::u16string>* readable) {
    if (readable) readable->clear();
    const std::string path = rx::MapPath(indexPath);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // No index: nothing was saved, unless its folder holds settings files.
        std::string files;
        std::error_code ec;
        const std::string folder = path.substr(0, path.find_last_of('/') + 1);
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (IsSettingsFileName(rx::FromUtf8(it->path().filename().string())))
                files += (files.empty() ? "" : ", ") + it->path().filename().string();
        return files.empty() ? std::string() : "is missing, while its folder holds the settings files " + files;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const rx::IniFile ini = rx::IniFile::Parse(bytes);
    // The names that read as the export writes them, for the message.
    // (Every entry that reads whole, past a gap that a damaged line left.)
    auto shownNames = [&] {
        std::vector<std::u16string> names;
        for (const SavedEntry& e : ReadableSavedEntries(indexPath))
            if (!e.name.empty()) names.push_back(e.name);
        if (readable) *readable = names;
        return names;
    };
    auto damaged = [&](const std::string& what) {
        shownNames();
        return what;
    };
    if (bytes.empty()) return damaged("is empty");
    // The keys the numbering asks for up to its highest number that cannot
    // be read as the export writes them: those a damaged or cut line took.
    {
        const int last = HighestIndexNumber(ini);
        std::string keys;
        int count = 0;
        for (int n = 1; n <= std::min(last, kMaxIndexEntries); ++n) {
            const std::u16string* name = ini.Find(u"INFO", Key(u"PRTNAME", n));
            const std::u16string* file = ini.Find(u"INFO", Key(u"PRTINFO", n));
            const std::u16string cutKey = CutLastKey(bytes);
            if (!name || name->empty() || !IsControlFree(*name) || rx::IniFile::NameEquals(cutKey, Key(u"PRTNAME", n))) {
                keys += std::string(keys.empty() ? "" : ", ") + "\"PRTNAME" + std::to_string(n) + "\"";
                ++count;
            }
            if (!file || !IsSettingsFileName(*file) || rx::IniFile::NameEquals(cutKey, Key(u"PRTINFO", n))) {
                keys += std::string(keys.empty() ? "" : ", ") + "\"PRTINFO" + std::to_string(n) + "\"";
                ++count;
            }
        }
        const bool cut = bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0;
        if (cut)
            return damaged("is cut short: its last line is not whole" +
                           (keys.empty() ? std::string() : std::string("; the key") + (count > 1 ? "s " : " ") + keys +
                                                                " cannot be read whole"));
        if (!keys.empty())
            return damaged(std::string("cannot be read whole: its key") + (count > 1 ? "s " : " ") + keys +
                           (count > 1 ? " are" : " is") + " damaged (a line of it reads as no key the update writes)");
    }
    // Written whole by this system: its bytes are the ones it writes again.
    if (ini.Serialize() != bytes) return damaged("cannot be read whole: it is not as the update wrote it (cut short or changed)");
    for (const std::u16string& section : ini.Sections())
        if (!rx::IniFile::NameEquals(section, u"INFO"))
            return damaged("cannot be read whole: it holds a section [" + LTshownDeviceTextUtf8(section) + "] the update does not write");
    // Only "PRTNAME<n>" and "PRTINFO<n>", numbered from 1 with no gaps,
    // each name without control characters and each file of the export's
    // form (an entry cut short before its file was named has none).
    const std::vector<std::pair<std::u16string, std::u16string>> entries = ini.Entries(u"INFO");
    int count = 0;
    for (int n = 1; n <= kMaxIndexEntries; ++n) {
        const std::u16string* name = ini.Find(u"INFO", Key(u"PRTNAME", n));
        if (!name) break;
        ++count;
        if (name->empty()) return damaged("cannot be read whole: its entry " + std::to_string(n) + " names no printer");
        for (char16_t c : *name)
            if (c < 0x20 || c == 0x7F)
                return damaged("cannot be read whole: the printer's name of its entry " + std::to_string(n) + " holds control characters");
        const std::u16string* file = ini.Find(u"INFO", Key(u"PRTINFO", n));
        if (file && !IsSettingsFileName(*file))
            return damaged("cannot be read whole: its entry " + std::to_string(n) + " names the settings file \"" +
                           LTshownDeviceTextUtf8(*file) + "\", which is not a name the update gives");
    }
    for (const auto& [key, value] : entries) {
        bool known = false;
        for (int n = 1; n <= count && !known; ++n)
            known = rx::IniFile::NameEquals(key, Key(u"PRTNAME", n)) || rx::IniFile::NameEquals(key, Key(u"PRTINFO", n));
        if (!known)
            return damaged("cannot be read whole: it holds the key \"" + LTshownDeviceTextUtf8(key) + "\", which the update does not write");
    }
    return {};
}

std::vector<SavedEntry> ReadableSavedEntries(const std::u16string& indexPath) {
    std::vector<SavedEntry> out;
    std::ifstream in(rx::MapPath(indexPath), std::ios::binary);
    if (!in) return out;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const rx::IniFile ini = rx::IniFile::Parse(bytes);
    const int last = HighestIndexNumber(ini);
    // A line cut short is not taken (what is left of a name is another's).
    const std::u16string cutKey = CutLastKey(bytes);
    for (int n = 1; n <= std::min(last, kMaxIndexEntries); ++n) {
        SavedEntry e;
        e.n = n;
        if (const std::u16string* name = ini.Find(u"INFO", Key(u"PRTNAME", n));
            name && IsControlFree(*name) && !rx::IniFile::NameEquals(cutKey, Key(u"PRTNAME", n)))
            e.name = *name;
        if (const std::u16string* file = ini.Find(u"INFO", Key(u"PRTINFO", n));
            file && IsSettingsFileName(*file) && !rx::IniFile::NameEquals(cutKey, Key(u"PRTINFO", n)))
            e.file = *file;
        if (!e.name.empty() || !e.file.empty()) out.push_back(std::move(e));
    }
    return out;
}

int importSavedSettingsFile(const DrvMang& manager, const std::u16string& indexPath, const std::u16string& file,
                            const std::u16string& printer) {
    const std::u16string folder = FolderOf(indexPath.c_str());
    if (folder.empty() || !IsSettingsFileName(file)) {
        LTsetFailureDetailUtf8("\"%s\" is no settings file name the update gives", LTshownDeviceTextUtf8(file).c_str());
        return -1;
    }
    const std::string path = rx::MapPath(folder + file);
    if (path.empty() || access(path.c_str(), R_OK) != 0) {
        LTsetFailureDetailUtf8("the settings file %s cannot be read", U(folder + file).c_str());
        return -1;
    }
    std::string narrowName, narrowFile, why;
    if (!LTansiTextChecked(printer, narrowName, &why) || !LTansiTextChecked(folder + file, narrowFile, &why)) {
        LTsetFailureDetailUtf8("the driver-interface library takes names and paths in the ANSI code page: %s",
                               why.c_str());
        return -1;
    }
    return CallDriverInterface(manager, narrowName.c_str(), narrowFile.c_str(), "SPRINST_SettingImport");
}

int importPrinterInfo(const DrvMang& manager, const WCHAR* indexPath, const WCHAR* printer) {
    std::u16string folder = FolderOf(indexPath);
    if (folder.empty()) return 0;
    const std::u16string index = indexPath;
    for (int n = 1; n <= kMaxIndexEntries; ++n) {
        std::u16string name = ReadIndex(index, Key(u"PRTNAME", n));
        if (name.empty()) break;
        if (printer) {
            if (rx::WIEquals(name, printer)) return ImportEntry(manager, index, folder, n, name);
            continue;
        }
        if (ReadIndex(index, Key(u"PRTINFO", n)).empty()) continue;
        int rc = ImportEntry(manager, index, folder, n, name);
        if (rc != 0) LTtrace(2, "importPrinterInfo() %s: not imported (%d)\n", A(name).c_str(), rc);
    }
    return 0;
}

int importPrinterInfoInto(const DrvMang& manager, const WCHAR* indexPath, const WCHAR* saved, const WCHAR* into) {
    const std::u16string folder = FolderOf(indexPath);
    if (folder.empty() || !saved || !into) return -1;
    const std::u16string index = indexPath;
    for (int n = 1; n <= kMaxIndexEntries; ++n) {
        const std::u16string name = ReadIndex(index, Key(u"PRTNAME", n));
        if (name.empty()) break;
        if (rx::WIEquals(name, saved)) return ImportEntry(manager, index, folder, n, name, into);
    }
    return -1;
}

// ---- the USB clean-up ----

void DeleteRegKeyTree(const WCHAR* keyName, HKEY parent) {
    if (!keyName) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, keyName, 0, nullptr, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    for (;;) {
        WCHAR sub[256] = {};
        DWORD len = 256;
        if (RegEnumKeyExW(key, 0, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        DeleteRegKeyTree(sub, key);
        // A subkey that cannot be deleted would be found first again.
        if (RegDeleteKeyW(key, sub) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
}

int GrantEveryoneFullAccess(const WCHAR*) { return 1; }

namespace {

void DeleteTree(HKEY root, const std::u16string& path) {
    HKEY probe = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) return;
    RegCloseKey(probe);
    DeleteRegKeyTree(path.c_str(), root);
    RegDeleteKeyW(root, path.c_str());
}

}  // namespace

void deletePnPreg(WORD vendor, WORD product) {
    const OSCODE os = LTgetOSCode();
    if (LTisNT4(os)) return;
    char key[32];
    std::snprintf(key, sizeof key, "Vid_%04x&Pid_%04x", vendor, product);
    const std::u16string k = W(key);
    if (LTis9x(os)) {
        DeleteTree(HKEY_LOCAL_MACHINE, u"Enum\\USB\\" + k);
        return;
    }
    HKEY system = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM", 0, KEY_READ, &system) != ERROR_SUCCESS) return;
    GrantEveryoneFullAccess((u"MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\" + k).c_str());
    DeleteTree(system, u"CurrentControlSet\\Enum\\USB\\" + k);
    std::vector<std::u16string> sets;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256] = {};
        DWORD len = 256;
        if (RegEnumKeyExW(system, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::u16string n = name;
        if (n.size() >= 10 && rx::WIEquals(n.substr(0, 10), u"ControlSet")) sets.push_back(n);
    }
    for (const auto& set : sets) {
        GrantEveryoneFullAccess((u"MACHINE\\SYSTEM\\" + set + u"\\Enum\\USB\\" + k).c_str());
        DeleteTree(system, set + u"\\ENUM\\USB\\" + k);
    }
    RegCloseKey(system);
}

namespace {

constexpr DWORD kMaxDevices = 10000;

// The first ten hardware ids of a device node (1024 bytes at most).
std::vector<std::string> HardwareIdsOf(HDEVINFO set, SP_DEVINFO_DATA& data) {
    char buf[1024] = {};
    DWORD type = 0, need = 0;
    std::vector<std::string> out;
    if (!SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, reinterpret_cast<BYTE*>(buf),
                                           sizeof buf - 2, &need))
        return out;
    for (const char* p = buf; *p && out.size() < 10 && p < buf + sizeof buf; p += std::strlen(p) + 1) out.emplace_back(p);
    return out;
}

bool Begins(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The first hardware id of a device instance, found in a new device list.
std::string FirstIdOf(DEVINST node) {
    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) return {};
    std::string id;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; i < kMaxDevices && SetupDiEnumDeviceInfo(set, i, &data); ++i)
        if (data.DevInst == node) {
            auto ids = HardwareIdsOf(set, data);
            if (!ids.empty()) id = ids[0];
            break;
        }
    SetupDiDestroyDeviceInfoList(set);
    return id;
}

}  // namespace

void RemoveUSBDeviceNodes(const char* hardwareId, WORD vendor, WORD product) {
    if (LTisNT4(LTgetOSCode())) return;
    std::string id;
    if (hardwareId && *hardwareId) {
        id = hardwareId;
    } else {
        char made[32];
        std::snprintf(made, sizeof made, "USB\\VID_%04X&PID_%04X", vendor, product);
        id = made;
    }
    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) return;
    DEVINST parent = 0;
    bool haveParent = false;
    std::vector<std::string> children;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; i < kMaxDevices && SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        for (const std::string& hw : HardwareIdsOf(set, data)) {
            if (!Begins(hw, id)) continue;
            if (!Begins(id, "USB\\")) {
                DEVINST p = 0;
                if (CM_Get_Parent(&p, data.DevInst, 0) == CR_SUCCESS && Begins(FirstIdOf(p), "USB\\")) {
                    parent = p;
                    haveParent = true;
                }
                SetupDiRemoveDevice(set, &data);
            } else {
                DEVINST child = 0;
                if (CM_Get_Child(&child, data.DevInst, 0) == CR_SUCCESS) {
                    std::string childId = FirstIdOf(child);
                    if (Begins(childId, "USBPRINT")) children.push_back(childId);
                }
            }
            break;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    // The printer functions, each with its USB device.
    for (const std::string& child : children) RemoveUSBDeviceNodes(child.c_str(), vendor, product);
    if (!haveParent) return;
    set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) return;
    for (DWORD i = 0; i < kMaxDevices && SetupDiEnumDeviceInfo(set, i, &data); ++i)
        if (data.DevInst == parent) {
            auto ids = HardwareIdsOf(set, data);
            if (!ids.empty() && Begins(ids[0], "USB\\")) SetupDiRemoveDevice(set, &data);
            break;
        }
    SetupDiDestroyDeviceInfoList(set);
}

// ---- the worker ----

namespace {

// The language monitor a driver of the environment names; empty when none.
std::string MonitorOf(const char* environment, const std::string& driver) {
    DWORD need = 0, count = 0;
    EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 3, nullptr, 0, &need, &count);
    std::vector<BYTE> buf(need ? need : 1);
    if (!need || !EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 3, buf.data(), need, &need, &count))
        count = 0;
    const auto* d = reinterpret_cast<const DRIVER_INFO_3A*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (d[i].pName && driver == d[i].pName && d[i].pMonitorName) return d[i].pMonitorName;
    return {};
}

// The driver's language monitor goes with its last driver.
void DeleteUnusedMonitor(const char* environment, const std::string& monitor) {
    if (monitor.empty()) return;
    int users = 0;
    for (const char* env : {"Windows NT x86", "Windows x64", "Windows 4.0"}) {
        DWORD need = 0, count = 0;
        EnumPrinterDriversA(nullptr, const_cast<char*>(env), 3, nullptr, 0, &need, &count);
        std::vector<BYTE> buf(need ? need : 1);
        if (!need || !EnumPrinterDriversA(nullptr, const_cast<char*>(env), 3, buf.data(), need, &need, &count)) continue;
        const auto* d = reinterpret_cast<const DRIVER_INFO_3A*>(buf.data());
        for (DWORD i = 0; i < count; ++i)
            if (d[i].pMonitorName && monitor == d[i].pMonitorName) ++users;
    }
    if (users == 0) {
        std::string name = monitor;
        if (!DeleteMonitorA(nullptr, const_cast<char*>(environment), name.data()))
            LTtrace(2, "threadUninstall() the monitor %s stays (%u)\n", name.c_str(), static_cast<unsigned>(GetLastError()));
    }
}

}  // namespace

int DrvMang::StartUninstall(HWND window) {
    if (uninstalling_.exchange(true)) return 0;
    progressWnd_ = window;
    workers_.Enter();
    try {
        std::thread([this] {
            threadUninstall();
            progressWnd_ = nullptr;
            uninstalling_ = false;
            workers_.Leave();
        }).detach();
    } catch (...) {
        uninstalling_ = false;
        workers_.Leave();
        return 0;
    }
    return 1;
}

DWORD DrvMang::threadUninstall() {
    const HWND window = progressWnd_;
    const DrvMangMessages& msg = Messages();
    const OSCODE running = LTgetOSCode();
    const OSINDEX runningIndex = LTgetOSIndex(running);
    const std::u16string exportFolder = exportFolder_;
    const bool comeBack = printersComeBack_;
    const DWORD pause = uninstallPause_;
    auto takesPart = [](UnfMang* u) { return u && u->IsLoaded() && (u->IsSelected() || u->IsOtherOsSelected(0)); };
    // The printers of a driver go with it: with the running system's
    // driver, or with another system's when the running system's is not
    // installed (its printers, such as the NT 4.0 printer made on the
    // client driver, then run on that one, which cannot go while they are
    // there).
    auto printersGo = [&takesPart](UnfMang* u) {
        return takesPart(u) && (u->IsSelected() || !u->IsDriverInstalled());
    };
    ClearFailures();

    // 1-2: the Explorer windows of the printers.
    if (running != OSCODE_NT4 && !LTis9x(running))
        for (int i = 0; i < kUnfMangCount; ++i) {
            UnfMang* u = GetAt(i);
            if (!u || !u->IsLoaded()) continue;
            for (int k = 0; k < u->GetPrinterCount(); ++k)
                EnumWindows(EnumWindowsProc, reinterpret_cast<LPARAM>(u->GetPrinterName(k)));
        }
    Sleep(pause);

    // 3: totals.
    int printerTotal = 0, driverTotal = 0;
    for (int i = 0; i < kUnfMangCount; ++i) {
        UnfMang* u = GetAt(i);
        if (!takesPart(u)) continue;
        printerTotal += u->GetPrinterCount();
        if (u->IsSelected()) ++driverTotal;
        for (const UNFINFO* o = u->GetOtherUnfs(); o && o->oscode; ++o)
            if (u->IsOtherOsSelected(o->oscode)) ++driverTotal;
    }
    auto end = [&](int code) {
        Send(window, msg.installingF, code);
        return DWORD{0};
    };
    // A step that fails ends the worker, with why.
    auto fail = [&](const std::string& what, int error, bool detail = false) {
        if (!detail) LTclearFailure();  // a detail of the library's belongs to its own step
        LTsetLastError(error);
        const std::string system = LTdescribeFailure();
        NoteFailure(what + (system.empty() ? std::string() : ": " + system));
        return end(2);
    };

    // 4: the printers.
    int printersDone = 0;
    std::u16string index;
    if (!exportFolder.empty())
        index = exportFolder + (exportFolder.back() == u'\\' ? u"" : u"\\") + kSettingsIndexName;
    // The settings of every printer that goes are saved before any goes: a
    // printer whose settings cannot be saved for its return ends the worker
    // with nothing removed.
    for (int i = 0; i < kUnfMangCount && !index.empty(); ++i) {
        UnfMang* u = GetAt(i);
        if (!printersGo(u)) continue;
        for (const std::u16string& name : std::vector<std::u16string>(u->printerNames)) {
            if (keepSavedSettings_ && IsIndexed(index, name)) continue;
            if (!exportPrinterInfo(*this, index.c_str(), name.c_str())) {
                const std::string why = LTdescribeFailure();
                // The folder as its caller knows it (rxinstall shows it as
                // typed), and the index by its name: one form of path.
                NoteFailure("the settings of the printer " + U(name) + " cannot be saved in the folder " +
                            U(exportFolder) + " (its index " + U(kSettingsIndexName) + ")" +
                            (why.empty() ? std::string() : ": " + why) + "; nothing was removed");
                return end(2);
            }
        }
    }
    // What went of the printers an uninstall removed ends with them (of
    // those that go before a step fails too): nothing of them is left to
    // make good. An update's printers come back after it.
    std::vector<std::u16string> removed;
    for (int i = 0; i < kUnfMangCount; ++i) {
        UnfMang* u = GetAt(i);
        if (!printersGo(u)) continue;
        // The list is copied: the UnfMang is not read again while it runs.
        const std::vector<std::u16string> names = u->printerNames;
        for (const std::u16string& name : names) {
            // The printer by its own name, whatever the ANSI code page holds.
            std::u16string port;
            HANDLE h = nullptr;
            PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
            std::u16string n = name;
            if (OpenPrinterW(n.data(), &h, &pd)) {
                DWORD need = 0;
                GetPrinterW(h, 2, nullptr, 0, &need);
                std::vector<BYTE> buf(need ? need : 1);
                if (need && GetPrinterW(h, 2, buf.data(), need, &need)) {
                    const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
                    if (p2->pPortName) port = p2->pPortName;
                }
                ClosePrinter(h);
            }
            if (int e = LTDeletePrinterW(n.c_str()); e != 0) {
                if (!comeBack) rxtools::PrintersUninstalled(removed);
                return fail("the printer " + U(name) + " cannot be removed", e);
            }
            removed.push_back(name);
            ++printersDone;
            Send(window, msg.installing1,
                 printerTotal ? static_cast<int>(static_cast<double>(printersDone) / printerTotal * 80 + 20) : 100);
            Sleep(pause);
            std::string ansiPort;
            if (enableDeletePort_ == 1 && exportFolder.empty() && !port.empty() && LTansiTextChecked(port, ansiPort))
                LTDeletePort(ansiPort.c_str());
        }
    }

    if (!comeBack) rxtools::PrintersUninstalled(removed);

    // 5: the spooler lets go of the printers.
    Send(window, msg.installing1, 0);
    ServiceStop();
    Send(window, msg.installing1, 5);
    ServiceStart();
    Send(window, msg.installing1, 15);
    Send(window, msg.installing2, 0);

    // 6: the drivers.
    int n = 0, restart = 0;
    auto percent = [&](double done) {
        return driverTotal ? static_cast<int>(done / driverTotal * 100) : 100;
    };
    std::shared_ptr<const DRVINI_DATA> ini = SnapshotDriverIni();
    // A descriptor changed in place so that it no longer reads as one names
    // nothing to remove, and would stop every removal after it: it is set
    // aside (NAME.damaged beside it) and named, and the removal goes on;
    // the files it named stay (an installation writes them again). false
    // when it reads, or cannot be set aside.
    auto setAsideDamaged = [this](const UnfMang* u, const char* path) {
        if (LTunfReadable(path)) return false;
        const std::u16string from = W(path), aside = from + u".damaged";
        DeleteFileW(aside.c_str());
        const bool moved = MoveFileW(from.c_str(), aside.c_str());
        NoteNotice("the uninstall descriptor " + U(from) + " of the driver " + U(u->GetDriverName()) +
                   " is damaged (it does not read as a descriptor): the files it names were not removed, and it " +
                   (moved ? "was set aside as " + U(aside) : std::string("could not be set aside")));
        return moved;
    };
    // A descriptor that reads but was changed in place since its
    // installation (its content is not what the installation noted) and
    // whose removal failed, names what cannot be trusted, and would fail
    // every uninstall after it: it is set aside and named as well, and the
    // removal goes on. false when it is as installed, or cannot be set
    // aside.
    auto setAsideChanged = [this](const UnfMang* u, const char* path) {
        std::string detail;
        if (LTinstalledFileState(path, &detail) != LTFILE_CHANGED) return false;
        const std::string failure = LTdescribeFailure();
        const std::u16string from = W(path), aside = from + u".damaged";
        DeleteFileW(aside.c_str());
        const bool moved = MoveFileW(from.c_str(), aside.c_str());
        NoteNotice("the uninstall descriptor " + U(from) + " of the driver " + U(u->GetDriverName()) +
                   " was changed since its installation (" + detail + ")" +
                   (failure.empty() ? std::string() : ": " + failure) +
                   ": the files it names were not removed, and it " +
                   (moved ? "was set aside as " + U(aside) : std::string("could not be set aside")));
        return moved;
    };
    for (int i = 0; i < kUnfMangCount; ++i) {
        UnfMang* u = GetAt(i);
        if (!takesPart(u)) continue;
        const std::string driver = A(u->GetDriverName());
        const UNFINFO* left = u->IsDriverInstalled() ? nullptr : u->GetLeftoverUnf();
        if (u->IsSelected() && left) {
            // A removal cut short after the driver went: its files, as its
            // descriptor says.
            int reboot = 0;
            LTclearFailure();
            if (!setAsideDamaged(u, left->path) && !LTuninstFromUnf(left->path, running, &reboot) &&
                !setAsideChanged(u, left->path))
                return fail("the files of the driver " + U(u->GetDriverName()) + " cannot be removed as " +
                                U(W(left->path)) + " says",
                            LTgetLastError(), true);
            restart |= reboot;
            LTforgetRemovedDriverFiles();
            rx::FaultStep("driver.files-removed");
            Send(window, msg.installing2, percent(n + 1));
            ++n;
        } else if (u->IsSelected()) {
            const UNFINFO* cur = u->GetCurUnf();
            const char* unf = cur && cur->path[0] ? cur->path : nullptr;
            UninstDelUpperFolderHwId(unf ? unf : "", driver.c_str(), running);
            const char* environment = LTgetEnvironment(runningIndex);
            const std::string monitor = environment ? MonitorOf(environment, driver) : std::string();
            if (int e = LTDeletePrinterDriverEx(driver.c_str(), runningIndex); e != 0) {
                // A printer that came while the printers went (installed at
                // the same time through another door) keeps the driver: it is
                // named, and the uninstall run again takes it with the driver.
                const std::vector<std::u16string> holders =
                    e == ERROR_PRINTER_DRIVER_IN_USE ? PrintersOfDriver(u->GetDriverName()) : std::vector<std::u16string>();
                if (!holders.empty()) {
                    addedMeanwhile_ = holders;
                    std::string named;
                    for (size_t k = 0; k < holders.size(); ++k)
                        named += (k == 0 ? "" : k + 1 == holders.size() ? " and " : ", ") + ("\"" + U(holders[k]) + "\"");
                    return fail("the driver " + U(u->GetDriverName()) + " cannot be removed: the printer" +
                                    (holders.size() > 1 ? "s " : " ") + named + (holders.size() > 1 ? " use" : " uses") +
                                    " it, added while the uninstall ran; uninstall again to remove " +
                                    (holders.size() > 1 ? "them" : "it") + " with the driver",
                                e);
                }
                return fail("the driver " + U(u->GetDriverName()) + " cannot be removed", e);
            }
            rx::FaultStep("driver.removed");
            if (environment) DeleteUnusedMonitor(environment, monitor);
            Send(window, msg.installing2, percent(n + 0.5));
            ServiceStop();
            ServiceStart();
            if (unf) {
                int reboot = 0;
                LTclearFailure();
                if (!setAsideDamaged(u, unf) && !LTuninstFromUnf(unf, running, &reboot) && !setAsideChanged(u, unf))
                    return fail("the files of the driver " + U(u->GetDriverName()) + " cannot be removed as " + U(W(unf)) +
                                    " says",
                                LTgetLastError(), true);
                restart |= reboot;
                LTforgetRemovedDriverFiles();
                rx::FaultStep("driver.files-removed");
            } else {
                // No descriptor to say which files are the driver's (it was
                // removed): they stay where they are, and the person is told
                // where; an installation of the driver writes them again.
                char dir[MAX_PATH] = "";
                DWORD need = 0;
                std::string folder;
                if (environment && GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(environment), 1,
                                                              reinterpret_cast<LPBYTE>(dir), sizeof dir, &need) &&
                    dir[0]) {
                    folder = dir;
                    if (LTisNTFamily(running)) folder += LTisNT4(running) ? "\\2" : "\\3";
                }
                NoteNotice("no uninstall descriptor of the driver " + U(u->GetDriverName()) +
                           " was found, so the files of the driver were not removed" +
                           (folder.empty() ? std::string() : " from " + U(W(folder.c_str()))) +
                           " (an installation of the driver writes them again)");
            }
            Send(window, msg.installing2, percent(n + 1));
            ++n;
        }
        // The USB device records of the driver's devices, when no printer
        // will take them again.
        if (exportFolder.empty() && ini && running != OSCODE_NT4) {
            for (int l = 0; l < ini->usbIdCount && l < static_cast<int>(ini->usbVid.size()); ++l) {
                const WORD vid = static_cast<WORD>(ini->usbVid[static_cast<size_t>(l)]);
                const WORD pid = static_cast<WORD>(ini->usbPid[static_cast<size_t>(l)]);
                const bool hasText = ini->usbHasText[static_cast<size_t>(l)];
                const std::string text = A(ini->usbText[static_cast<size_t>(l)]);
                if (hasText || (vid && (LTknownOSCode(running) == OSCODE_VISTA ||
                                          LTknownOSCode(running) == OSCODE_VISTA_X64)))
                    RemoveUSBDeviceNodes(hasText ? text.c_str() : nullptr, vid, pid);
                else if (vid)
                    deletePnPreg(vid, pid);
            }
        }
        for (const UNFINFO* o = u->GetOtherUnfs(); o && o->oscode; ++o) {
            if (!u->IsOtherOsSelected(o->oscode)) continue;
            if (int e = LTDeletePrinterDriverEx(driver.c_str(), LTgetOSIndex(o->oscode)); e != 0)
                return fail("the driver " + U(u->GetDriverName()) + " of another system cannot be removed", e);
            Send(window, msg.installing2, percent(n + 0.5));
            if (o->path[0]) {
                int reboot = 0;
                LTclearFailure();
                if (!LTuninstFromUnf(o->path, o->oscode, &reboot))
                    return fail("the files of the driver " + U(u->GetDriverName()) + " cannot be removed as " +
                                    U(W(o->path)) +
                                    " says",
                                LTgetLastError(), true);
                restart |= reboot;
            }
            Send(window, msg.installing2, percent(n + 1));
            ++n;
        }
    }
    // 7. What was noted of files no longer there (another system's driver
    // goes without a note of its own) goes too, and so does where the
    // removed drivers' updates came from.
    LTforgetRemovedDriverFiles();
    ForgetUpdateSourcesOfRemovedDrivers();
    return end(restart ? 1182 : 0);
}
