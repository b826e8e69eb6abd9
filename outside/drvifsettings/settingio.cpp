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

struct Printer {
    HANDLE h = nullptr;
    explicit Printer(const char* name) {
        std::u16string w = rx::FromUtf8(name ? name : "");
        PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (w.empty() || !OpenPrinterW(w.data(), &h, &pd)) h = nullptr;
    }
    ~Printer() {
        if (h) ClosePrinter(h);
    }
};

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

}  // namespace

extern "C" int SPRINST_SettingExport(const char* printer, const char* file) {
    Printer p(printer);
    if (!p.h || !file || !*file) return 1;
    const std::string path = rx::MapPath(std::string_view(file));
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
    // Written whole under a temporary name, then put in place; a file that
    // cannot be written leaves nothing behind and the system's reason as
    // the last error (a full disk as ERROR_DISK_FULL).
    const std::string tmp = path + ".new";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = fd < 0 ? errno : 0;
    for (size_t done = 0; fd >= 0 && err == 0 && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) err = n < 0 ? errno : EIO;
        else done += static_cast<size_t>(n);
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
                       std::vector<unsigned char>* userDevmode) {
    out.clear();
    devmode.clear();
    if (userDevmode) userDevmode->clear();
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
    for (auto [key, target] : {std::pair<const char16_t*, std::vector<unsigned char>*>{u"DevMode", &devmode},
                               {u"UserDevMode", userDevmode}}) {
        const std::u16string* text = ini.Find(u"Settings", key);
        if (!text) continue;
        std::string t = rx::ToUtf8(*text);
        std::vector<BYTE> data;
        if (t.compare(0, 2, "0,") != 0 || !Unhex(t.substr(2), data) || data.size() != DRVDEVMODE_SIZE ||
            !bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(data.data())))
            return false;
        if (target) target->assign(data.begin(), data.end());
    }
    return true;
}

extern "C" int SPRINST_SettingImport(const char* printer, const char* file) {
    if (!printer || !file || !*file) return 1;
    const std::string path = rx::MapPath(std::string_view(file));
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) return 2;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Every value is checked before any is written.
    std::vector<SettingValue> pending;
    std::vector<unsigned char> devmode, userDevmode;
    if (!ParseSettingsFile(bytes.str(), pending, devmode, &userDevmode)) return 5;
    // A file without a single setting restores nothing: no saved settings.
    if (pending.empty() && devmode.empty() && userDevmode.empty()) return 4;
    Printer p(printer);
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
    if (devmode.empty() && userDevmode.empty()) return 0;
    DWORD need = 0;
    GetPrinterW(p.h, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need ? need : 1);
    if (!need || !GetPrinterW(p.h, 2, buf.data(), need, &need)) return 6;
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    const std::u16string name = pi->pPrinterName ? pi->pPrinterName : u"";
    for (auto [level, bytes] : {std::pair<DWORD, std::vector<unsigned char>*>{8, &devmode}, {9, &userDevmode}}) {
        if (bytes->empty()) continue;
        // The printer's name in the DEVMODE is its own, whatever the file says.
        auto* dm = reinterpret_cast<DEVMODEW*>(bytes->data());
        std::fill(std::begin(dm->dmDeviceName), std::end(dm->dmDeviceName), u'\0');
        for (size_t i = 0; i < name.size() && i + 1 < std::size(dm->dmDeviceName); ++i) dm->dmDeviceName[i] = name[i];
        PRINTER_INFO_8W info{dm};  // the same record as PRINTER_INFO_9W
        if (!SetPrinterW(p.h, level, reinterpret_cast<LPBYTE>(&info), 0)) return 6;
    }
    return 0;
}
