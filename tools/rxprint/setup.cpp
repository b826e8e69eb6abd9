// The set-up of the state root for the print command: driver files, the
// renderer INI file, the key table of the secret-text cipher, the temporary
// folder and the printer with a file port.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxprint.h"

namespace rxprint {

namespace fs = std::filesystem;

namespace {

// The key table as the package ships it (pdl/vqcmn/data/cipherkeys.txt).
constexpr char kCipherKeys[] =
#include "cipherkeys.inc"
    ;

constexpr const char* kDriverFiles[] = {"RUVA6G2.DLL", "RUVA5G2.DLL", "RUVA6T2.DLL", "VEDIZOZ.DLL"};

// The renderer INI file beside the graphics library. The module sections are
// keyed by driver name; the print command's driver has no model id and no
// companion modules, so they stay empty. The prompts carry their defaults so
// that they can be edited in place.
constexpr char kRendererIni[] =
    "[Model ID]\r\n"
    "[UMPD Module]\r\n"
    "[FMRC Module]\r\n"
    "[Win9x 32bit Module]\r\n"
    "[Finisher]\r\n"
    "MDupMsg1=Re-insert the sheets into Multi-purpose tray\r\n"
    "MDupTtl=Manual Duplex\r\n"
    "MDupStyle=4144\r\n"
    "[Overlays]\r\n"
    "Style1=4132\r\n"
    "Message1=Create Page Overlay ?\r\n"
    "Style2=4132\r\n"
    "Message2=Download new page overlay ?\r\n";

// One row of the REG_BINARY value: two little-endian 32-bit ids, 8 key bytes.
constexpr size_t kRowSize = 16;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void PutLong(std::vector<uint8_t>& out, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Rows "first second hex16", '#' comments; the table ends with first id -1.
bool ParseKeyTable(const std::string& text, std::vector<uint8_t>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool ended = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        std::istringstream ls(line);
        long first = 0, second = 0;
        std::string key, extra;
        if (!(ls >> first >> second >> key) || (ls >> extra) || key.size() != 16 || first < INT32_MIN ||
            first > INT32_MAX || second < INT32_MIN || second > INT32_MAX) {
            error = "key table line " + std::to_string(lineNo) + " is malformed";
            return false;
        }
        PutLong(out, static_cast<int32_t>(first));
        PutLong(out, static_cast<int32_t>(second));
        for (size_t i = 0; i < 16; i += 2) {
            int hi = HexDigit(key[i]), lo = HexDigit(key[i + 1]);
            if (hi < 0 || lo < 0) {
                error = "key table line " + std::to_string(lineNo) + " has a bad key";
                return false;
            }
            out.push_back(static_cast<uint8_t>(hi << 4 | lo));
        }
        if (first == -1) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        error = "the key table has no closing row (first id -1)";
        return false;
    }
    return true;
}

bool StoreKeyTable(std::string& error) {
    std::vector<uint8_t> rows;
    if (!ParseKeyTable(kCipherKeys, rows, error)) return false;
    static_assert(kRowSize == 16);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        error = "cannot create the registry key of the key table (error " + std::to_string(rc) + ")";
        return false;
    }
    rc = RegSetValueExW(key, u"CipherKeyTable", 0, REG_BINARY, rows.data(), static_cast<DWORD>(rows.size()));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        error = "cannot store the key table (error " + std::to_string(rc) + ")";
        return false;
    }
    return true;
}

bool WriteIfMissing(const fs::path& path, const char* text, std::string& error) {
    std::error_code ec;
    if (fs::exists(path, ec)) return true;
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool SetUp(const Options& opts, const std::string& binDir, std::string& error) {
    std::error_code ec;
    const fs::path drivers = rx::DriverDirectory();
    fs::create_directories(drivers, ec);
    if (ec) {
        error = "cannot create the driver directory " + drivers.string() + ": " + ec.message();
        return false;
    }
    if (opts.driver.empty()) {
        for (const char* name : kDriverFiles) {
            fs::path from = fs::path(binDir) / name;
            if (!fs::exists(from, ec)) {
                error = std::string("driver file ") + name + " is not built (looked in " + binDir + ")";
                return false;
            }
            // Copy to a new name and rename, so a process that has the old file
            // mapped keeps its image.
            fs::path tmp = drivers / (std::string(name) + ".new");
            fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
            if (!ec) fs::rename(tmp, drivers / name, ec);
            if (ec) {
                error = std::string("cannot install ") + name + " into " + drivers.string() + ": " + ec.message();
                return false;
            }
        }
    }
    if (!WriteIfMissing(drivers / "RUVA6G2.INI", kRendererIni, error)) return false;
    if (!StoreKeyTable(error)) return false;

    fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")), ec);
    if (ec) {
        error = "cannot create C:\\WINDOWS\\Temp: " + ec.message();
        return false;
    }
    fs::path outDir = fs::path(opts.output).parent_path();
    fs::create_directories(outDir, ec);
    if (ec || !fs::is_directory(outDir)) {
        error = "cannot create the output folder " + outDir.string() + (ec ? ": " + ec.message() : "");
        return false;
    }

    const std::u16string driverName = opts.driver.empty() ? std::u16string(kDriverName) : rx::FromUtf8(opts.driver);
    if (opts.driver.empty() && !RxAddPrinterDriver(kDriverName, u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL")) {
        error = "cannot add the printer driver (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // The port is the job file; the printer keeps its stored settings.
    std::u16string port = rx::FromUtf8(opts.output);
    if (!RxAddPrinter(kPrinterName, driverName.c_str(), port.c_str(), nullptr)) {
        error = "cannot add the printer (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

}  // namespace rxprint
