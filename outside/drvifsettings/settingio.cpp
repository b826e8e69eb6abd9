// The settings export and import entries of the driver-interface library.
#include "settingio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "settings/devmode.h"

namespace {

constexpr DWORD kMaxValue = 64 * 1024;

struct ValueName {
    const char16_t* key;   // printer-data key, or null for the printer's own values
    const char16_t* name;
};

std::vector<ValueName> Names() {
    static const char16_t* const kPapers[10] = {u"UDPaper1", u"UDPaper2", u"UDPaper3", u"UDPaper4", u"UDPaper5",
                                                u"UDPaper6", u"UDPaper7", u"UDPaper8", u"UDPaper9", u"UDPaper10"};
    std::vector<ValueName> out{{nullptr, u"HOLVE NT"}};
    for (const char16_t* p : kPapers) out.push_back({nullptr, p});
    out.push_back({u"DsDriver", u"printStaplingSupported"});
    out.push_back({u"DsDriver", u"printDuplexSupported"});
    return out;
}

std::u16string FileKey(const ValueName& v) {
    return v.key ? std::u16string(v.key) + u"\\" + v.name : std::u16string(v.name);
}

std::string Hex(const BYTE* data, DWORD size) {
    std::string out;
    char two[3];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", data[i]);
        out += two;
    }
    return out;
}

bool Unhex(const std::string& text, std::vector<BYTE>& out) {
    if (text.size() % 2 || text.size() / 2 > kMaxValue) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[i + static_cast<size_t>(k)];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        out.push_back(static_cast<BYTE>(v));
    }
    return true;
}

// A text of the narrow entries, in the system's ANSI code page, widened;
// false for bytes that are no text of the code page.
bool FromAnsi(const char* text, std::u16string& out) {
    out.clear();
    if (!text || !*text) return true;
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0) return false;
    out.assign(static_cast<size_t>(n), u'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, out.data(), n) != n) return false;
    out.resize(static_cast<size_t>(n - 1));
    return true;
}

// The Linux path of a settings file named in the ANSI code page; empty when
// it names none.
std::string FilePath(const char* file) {
    std::u16string w;
    if (!FromAnsi(file, w) || w.empty()) return {};
    return rx::MapPath(std::u16string_view(w));
}

struct Printer {
    HANDLE h = nullptr;
    explicit Printer(const std::u16string& name) {
        std::u16string w = name;
        PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (w.empty() || !OpenPrinterW(w.data(), &h, &pd)) h = nullptr;
    }
    ~Printer() {
        if (h) ClosePrinter(h);
    }
};

// The section of every person's printing preferences: "Person<n>" names
// the person (as the spooler keeps the name), "DevMode<n>" holds the
// person's DEVMODE as "0,<hex>"; n counts from 1 without gaps. A file
// written before the section came holds only "UserDevMode" in [Settings],
// the preferences of the person who exported, which an import gives the
// person who imports; a file with the section keeps "UserDevMode" as well,
// for that earlier import, and the section alone is read.
constexpr char16_t kPersons[] = u"PrintingPreferences";
// The section of what the printer was: "Port", the port it printed to.
constexpr char16_t kPrinter[] = u"Printer";

std::u16string Numbered(const char16_t* key, size_t n) { return key + rx::FromUtf8(std::to_string(n)); }

// A DEVMODE of the file ("0,<hex>"): this driver's whole DEVMODE, or false.
bool ParseDevmode(const std::u16string& text, std::vector<unsigned char>& out) {
    std::string t = rx::ToUtf8(text);
    std::vector<BYTE> data;
    if (t.compare(0, 2, "0,") != 0 || !Unhex(t.substr(2), data) || data.size() != DRVDEVMODE_SIZE ||
        !bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(data.data())))
        return false;
    out.assign(data.begin(), data.end());
    return true;
}

}  // namespace

extern "C" int SPRINST_SettingExport(const char* printer, const char* file) {
    std::u16string name;
    if (!FromAnsi(printer, name) || name.empty()) return 1;
    Printer p(name);
    if (!p.h || !file || !*file) return 1;
    const std::string path = FilePath(file);
    if (path.empty()) return 2;
    std::string text = "[Settings]\r\n";
    for (const ValueName& v : Names()) {
        std::vector<BYTE> data(kMaxValue);
        DWORD type = 0, need = 0;
        DWORD rc = v.key ? GetPrinterDataExW(p.h, v.key, v.name, &type, data.data(), kMaxValue, &need)
                         : GetPrinterDataW(p.h, const_cast<LPWSTR>(v.name), &type, data.data(), kMaxValue, &need);
        if (rc != ERROR_SUCCESS) continue;  // not set: nothing to carry
        text += rx::ToUtf8(FileKey(v)) + "=" + std::to_string(type) + "," + Hex(data.data(), need) + "\r\n";
    }
    // The printer's own default DEVMODE (level 8), the defaults documents
    // start from, and the printing preferences of the user who exports
    // (level 9), which that user's documents start from.
    for (const auto& [level, key] : {std::pair<DWORD, const char*>{8, "DevMode"}, {9, "UserDevMode"}}) {
        DWORD need = 0;
        GetPrinterW(p.h, level, nullptr, 0, &need);
        std::vector<BYTE> buf(need ? need : 1);
        if (need && GetPrinterW(p.h, level, buf.data(), need, &need)) {
            const auto* pi = reinterpret_cast<const PRINTER_INFO_8W*>(buf.data());
            if (pi->pDevMode) {
                const DWORD size = pi->pDevMode->dmSize + pi->pDevMode->dmDriverExtra;
                text += std::string(key) + "=0," + Hex(reinterpret_cast<const BYTE*>(pi->pDevMode), size) + "\r\n";
            }
        }
    }
    // Every person's printing preferences: the spooler removes them all
    // with the printer.
    DWORD need = 0, count = 0;
    std::vector<BYTE> persons;
    if (!RxEnumUserDevmodesW(p.h, nullptr, 0, &need, &count)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 4;
        persons.resize(need);
        if (need && !RxEnumUserDevmodesW(p.h, persons.data(), need, &need, &count)) return 4;
        if (!need) count = 0;
    }
    const auto* records = reinterpret_cast<const RXUSERDEVMODEW*>(persons.data());
    std::string section;
    size_t n = 0;
    for (DWORD i = 0; i < count; ++i) {
        const DEVMODEW* dm = records[i].pDevMode;
        // (A Windows user name holds no control character and does not
        // begin or end with a blank, so it stands in the file as it is.)
        if (!dm || !records[i].pUserName || !*records[i].pUserName) continue;
        ++n;
        section += "Person" + std::to_string(n) + "=" + rx::ToUtf8(records[i].pUserName) + "\r\n";
        section += "DevMode" + std::to_string(n) + "=0," +
                   Hex(reinterpret_cast<const BYTE*>(dm), DWORD{dm->dmSize} + dm->dmDriverExtra) + "\r\n";
    }
    if (n) text += "[" + rx::ToUtf8(kPersons) + "]\r\n" + section;
    // The port the printer prints to: an installation that makes the
    // device's printer again under another name (it was renamed) takes its
    // settings by it. The import reads none of it.
    need = 0;
    GetPrinterW(p.h, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need ? need : 1);
    if (need && GetPrinterW(p.h, 2, info.data(), need, &need)) {
        const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        const std::string port = pi->pPortName ? rx::ToUtf8(pi->pPortName) : std::string();
        if (!port.empty() && port.find_first_of("\r\n") == std::string::npos)
            text += "[" + rx::ToUtf8(kPrinter) + "]\r\nPort=" + port + "\r\n";
    }
    // Written whole under a temporary name of this process's own, then put
    // in place; a file that cannot be written leaves nothing behind and the
    // system's reason as the last error (a full disk as ERROR_DISK_FULL).
    // What a killed writer left in the folder goes first, and with the next
    // writer or reader of the folder.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    rx::RemoveAbandonedTemporaries(dir);
    const std::string tmp = dir + "/" + rx::OwnedTempPrefix() + path.substr(slash == std::string::npos ? 0 : slash + 1);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = fd < 0 ? errno : 0;
    for (size_t done = 0; fd >= 0 && err == 0 && done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) err = wrote < 0 ? errno : EIO;
        else done += static_cast<size_t>(wrote);
    }
    if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err == 0) return 0;
    ::unlink(tmp.c_str());
    SetLastError(err == ENOSPC || err == EDQUOT ? ERROR_DISK_FULL
                 : err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED
                 : err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                   : ERROR_WRITE_FAULT);
    return 3;
}

bool ParseSettingsFile(std::string_view bytes, std::vector<SettingValue>& out, std::vector<unsigned char>& devmode,
                       std::vector<unsigned char>* userDevmode, std::vector<PersonDevmode>* persons) {
    out.clear();
    devmode.clear();
    if (userDevmode) userDevmode->clear();
    if (persons) persons->clear();
    const rx::IniFile ini = rx::IniFile::Parse(bytes);
    for (const ValueName& v : Names()) {
        const std::u16string* text = ini.Find(u"Settings", FileKey(v));
        if (!text) continue;
        std::string t = rx::ToUtf8(*text);
        size_t comma = t.find(',');
        if (comma == std::string::npos || comma == 0 || comma > 2 || t.find_first_not_of("0123456789") < comma)
            return false;
        SettingValue e{v.key ? v.key : u"", v.name, static_cast<DWORD>(std::strtoul(t.substr(0, comma).c_str(), nullptr, 10)),
                       {}};
        std::vector<BYTE> data;
        if (!Unhex(t.substr(comma + 1), data)) return false;
        if (!v.key && std::u16string(v.name) == u"HOLVE NT" &&
            (data.size() != DRVDEVMODE_SIZE || !bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(data.data()))))
            return false;  // not a DEVMODE of this driver
        e.data.assign(data.begin(), data.end());
        out.push_back(std::move(e));
    }
    std::vector<unsigned char> own;
    for (auto [key, target] : {std::pair<const char16_t*, std::vector<unsigned char>*>{u"DevMode", &devmode},
                               {u"UserDevMode", &own}}) {
        const std::u16string* text = ini.Find(u"Settings", key);
        if (text && !ParseDevmode(*text, *target)) return false;
    }
    // Every person's, when the file has them: then "UserDevMode" is one of
    // them and stands for no one else.
    std::vector<PersonDevmode> all;
    for (size_t n = 1;; ++n) {
        const std::u16string* person = ini.Find(kPersons, Numbered(u"Person", n));
        const std::u16string* text = ini.Find(kPersons, Numbered(u"DevMode", n));
        if (!person && !text) break;
        PersonDevmode e;
        if (!person || person->empty() || !text || !ParseDevmode(*text, e.devmode)) return false;
        e.user = *person;
        all.push_back(std::move(e));
    }
    if (ini.HasSection(kPersons)) own.clear();
    if (userDevmode) *userDevmode = std::move(own);
    if (persons) *persons = std::move(all);
    return true;
}

extern "C" int SPRINST_SettingImport(const char* printer, const char* file) {
    std::u16string name;
    if (!printer || !file || !*file) return 1;
    if (!FromAnsi(printer, name) || name.empty()) return 1;
    const std::string path = FilePath(file);
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) return 2;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Every value is checked before any is written.
    std::vector<SettingValue> pending;
    std::vector<unsigned char> devmode, userDevmode;
    std::vector<PersonDevmode> persons;
    if (!ParseSettingsFile(bytes.str(), pending, devmode, &userDevmode, &persons)) return 5;
    // A file without a single setting restores nothing: no saved settings.
    if (pending.empty() && devmode.empty() && userDevmode.empty() && persons.empty()) return 4;
    Printer p(name);
    if (!p.h) return 1;
    for (const SettingValue& e : pending) {
        DWORD rc = !e.key.empty()
                       ? SetPrinterDataExW(p.h, e.key.c_str(), e.name.c_str(), e.type, const_cast<BYTE*>(e.data.data()),
                                           static_cast<DWORD>(e.data.size()))
                       : SetPrinterDataW(p.h, const_cast<LPWSTR>(e.name.c_str()), e.type, const_cast<BYTE*>(e.data.data()),
                                         static_cast<DWORD>(e.data.size()));
        if (rc != ERROR_SUCCESS) {
            SetLastError(rc);  // why, for the caller
            return 6;
        }
    }
    if (devmode.empty() && userDevmode.empty() && persons.empty()) return 0;
    DWORD need = 0;
    GetPrinterW(p.h, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need ? need : 1);
    if (!need || !GetPrinterW(p.h, 2, buf.data(), need, &need)) return 6;
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    const std::u16string own = pi->pPrinterName ? pi->pPrinterName : u"";
    // The printer's name in a DEVMODE is its own, whatever the file says.
    auto named = [&](std::vector<unsigned char>& bytes) {
        auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
        std::fill(std::begin(dm->dmDeviceName), std::end(dm->dmDeviceName), u'\0');
        for (size_t i = 0; i < own.size() && i + 1 < std::size(dm->dmDeviceName); ++i) dm->dmDeviceName[i] = own[i];
        return dm;
    };
    for (auto [level, bytes] : {std::pair<DWORD, std::vector<unsigned char>*>{8, &devmode}, {9, &userDevmode}}) {
        if (bytes->empty()) continue;
        PRINTER_INFO_8W info{named(*bytes)};  // the same record as PRINTER_INFO_9W
        if (!SetPrinterW(p.h, level, reinterpret_cast<LPBYTE>(&info), 0)) return 6;
    }
    for (PersonDevmode& e : persons)
        if (!RxSetUserDevmodeW(p.h, e.user.c_str(), named(e.devmode))) return 6;
    return 0;
}
