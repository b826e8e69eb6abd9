// The driver-file query of the NT 4.0 kernel renderers.
#include "nt4/ztquery.h"

#include "nt4/ztini.h"

namespace rx::nt4 {

namespace {

constexpr std::size_t kPathChars = 260;

// Writes nothing unless the text and its terminator fit. "DRIVER.DLL" has 10 characters and needs
// 22 bytes.
DWORD Answer(const std::u16string& text, WCHAR* buffer, DWORD bufferBytes) {
    if ((text.size() + 1) * 2 > bufferBytes) return kZtTooSmall;
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return kZtOk;
}

// Types 6 and 7.
DWORD DriverFile(const ZtDevice& d, DWORD type, std::u16string& out) {
    // The file name comes from the driver's path and the folder from the data file's path.
    // "D:\S\DRIVER.DLL" and "C:\X\Y\DATA.DAT" give "C:\X\Y\DRIVER.DLL" for type 7. Both paths need
    // a backslash, even for type 6, which uses only the name.
    std::size_t slash = d.driverName.rfind(u'\\');
    std::size_t dataSlash = d.dataFileName.rfind(u'\\');
    if (slash == std::u16string::npos || dataSlash == std::u16string::npos) return kZtFailed;
    std::u16string name = d.driverName.substr(slash + 1);
    out = type == 6 ? name : d.dataFileName.substr(0, dataSlash + 1) + name;
    return out.size() < kPathChars ? kZtOk : kZtTooSmall;
}

// Types 4 and 5.
DWORD IniFile(const ZtDevice& d, DWORD type, std::u16string& out) {
    if (DWORD r = DriverFile(d, type == 4 ? 6 : 7, out); r != kZtOk) return r;
    std::size_t dot = out.rfind(u'.');
    if (dot == std::u16string::npos) return kZtFailed;
    // Keeps everything up to and including the last dot, so "DRIVER.DLL" becomes "DRIVER.INI".
    out = out.substr(0, dot + 1) + u"INI";
    return out.size() < kPathChars ? kZtOk : kZtTooSmall;
}

// Types 10 to 13: the module named after the model in the INI file.
DWORD OptionalModule(const ZtDevice& d, DWORD type, std::u16string& out) {
    if (d.printerDriverName.empty()) return kZtFailed;
    // The terminator counts: 31 characters take exactly 64 bytes and pass, 32 do not.
    if ((d.printerDriverName.size() + 1) * 2 > 64) return kZtTooSmall;  // the model name's 64-byte buffer
    std::u16string ini;
    // The full path is needed even when only the module's name is asked for, because the file has
    // to be opened.
    if (DWORD r = IniFile(d, 5, ini); r != kZtOk) return r;
    std::string bytes;
    bool readable = d.readFile && d.readFile(ini, bytes);
    const WCHAR* section = type <= 11 ? u"UMPD Module" : u"FMRC Module";
    WCHAR name[32] = {};  // 32 wide characters, as the 2000/XP query reads
    DWORD n = IniReadString(readable ? &bytes : nullptr, section, d.printerDriverName.c_str(), u"HOLVE", name,
                            sizeof name);
    // The default doubles as a marker: an unreadable file, a missing key and a key set to "HOLVE"
    // all end here. This must come before the zero test, since a copied default also returns 0;
    // after it, 0 means the key is there but empty.
    if (std::u16string(name) == u"HOLVE") return kZtNotFound;
    if (n == 0) return kZtFailed;
    if (type == 10 || type == 12) {
        out = name;
        return kZtOk;
    }
    std::size_t slash = ini.rfind(u'\\');
    if (slash == std::u16string::npos) return kZtFailed;
    // The module is placed in the INI file's folder, which is the data file's folder.
    out = ini.substr(0, slash + 1) + name;
    return kZtOk;
}

}  // namespace

// Each case builds its answer in a local string, and the caller's buffer is written only once that
// has succeeded.
DWORD GetPrinterInfoZt(const ZtDevice& device, WCHAR* buffer, DWORD bufferBytes, DWORD type) {
    if (!buffer || bufferBytes == 0) return kZtBadArgument;
    std::u16string text;
    DWORD r = kZtUnsupported;
    switch (type) {
    case 1:
        if (device.printerDriverName.empty()) return kZtFailed;
        text = device.printerDriverName;
        r = kZtOk;
        break;
    case 3:
        // The folder is cut out of the full driver path. "C:\X\Y\DRIVER.DLL" becomes "C:\X\Y",
        // without a closing backslash.
        r = DriverFile(device, 7, text);
        if (r == kZtOk) {
            std::size_t slash = text.rfind(u'\\');
            if (slash == std::u16string::npos) return kZtFailed;
            text.resize(slash);
        }
        break;
    case 4:
    case 5: r = IniFile(device, type, text); break;
    case 6:
    case 7: r = DriverFile(device, type, text); break;
    case 10:
    case 11:
    case 12:
    case 13: r = OptionalModule(device, type, text); break;
    default: return kZtUnsupported;
    }
    return r == kZtOk ? Answer(text, buffer, bufferBytes) : r;
}

}  // namespace rx::nt4
