// The calls that reach a printer's configuration file (its
// printer-interface library): document properties, device capabilities and
// the printer events.
#include <atomic>
#include <cstddef>

#include "rx/keptlibrary.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "spooler.h"

using namespace rx::spool;

namespace {

// The configuration file of an open printer, loaded by file name from the
// driver directory; null when it has none or it cannot be loaded. It stays
// loaded between calls while its file stays the same (rx::KeptLibrary), as
// the graphics engine keeps it between DCs.
class ConfigLibrary {
public:
    explicit ConfigLibrary(std::u16string_view configFile) {
        if (configFile.empty()) return;
        // A full path (the driver's own version folder) as it stands; a bare
        // name from the version-3 folder.
        std::u16string path(configFile);
        if (path.find_first_of(u"\\/") == std::u16string::npos) path = rx::DriverDirectoryW() + u"\\" + path;
        lib_ = rx::KeptLibrary(path.c_str());
    }
    template <class F>
    F Proc(const char* name) const {
        return lib_ ? reinterpret_cast<F>(GetProcAddress(lib_.get(), name)) : nullptr;
    }

private:
    rx::KeptLibrary lib_;
};

std::u16string ConfigFileOf(HANDLE hPrinter) {
    DWORD need = 0;
    GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &need);
    if (!need) return {};
    std::vector<uint64_t> buf(need / 8 + 1);
    if (!GetPrinterDriverW(hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need)) return {};
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
    return info->pConfigFile ? std::u16string(info->pConfigFile) : std::u16string();
}

std::atomic<PFN_RxPropertySheetHost> g_sheetHost{nullptr};

}  // namespace

void RxSetPropertySheetHost(PFN_RxPropertySheetHost pfn) { g_sheetHost.store(pfn); }

namespace rx::spool {

BOOL SendPrinterEvent(std::u16string_view printerName, std::u16string_view configFile, int event) {
    ConfigLibrary lib(configFile);
    auto fn = lib.Proc<PFN_DrvPrinterEvent>("DrvPrinterEvent");
    if (!fn) return TRUE;
    std::u16string name(printerName);
    return fn(name.data(), event, PRINTER_EVENT_FLAG_NO_UI, 0);
}

std::optional<std::vector<BYTE>> DriverDevmode(std::u16string_view printerName, std::u16string_view configFile,
                                               const DEVMODEW* in) {
    ConfigLibrary lib(configFile);
    auto convert = lib.Proc<PFN_DrvConvertDevMode>("DrvConvertDevMode");
    if (!convert) return std::nullopt;
    std::u16string name(printerName);
    // The size of the driver's DEVMODE, then its default.
    LONG need = 0;
    convert(name.data(), nullptr, nullptr, &need, CDM_DRIVER_DEFAULT);
    constexpr LONG kLargest = 65536;
    if (need < static_cast<LONG>(offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) || need > kLargest) return std::nullopt;
    std::vector<uint64_t> buf((static_cast<size_t>(need) + 7) / 8);
    auto* out = reinterpret_cast<DEVMODEW*>(buf.data());
    LONG size = need;
    if (!convert(name.data(), nullptr, out, &size, CDM_DRIVER_DEFAULT)) return std::nullopt;
    const LONG own = LONG{out->dmSize} + out->dmDriverExtra;
    if (own <= 0 || own > need) return std::nullopt;
    if (in) {
        const LONG given = LONG{in->dmSize} + in->dmDriverExtra;
        const bool same = in->dmDriverVersion == out->dmDriverVersion && in->dmSize == out->dmSize &&
                          in->dmDriverExtra == out->dmDriverExtra;
        if (same) {
            const auto* p = reinterpret_cast<const BYTE*>(in);
            return std::vector<BYTE>(p, p + given);
        }
        size = need;
        if (!convert(name.data(), const_cast<DEVMODEW*>(in), out, &size, CDM_CONVERT)) return std::nullopt;
    }
    const auto* p = reinterpret_cast<const BYTE*>(out);
    return std::vector<BYTE>(p, p + own);
}

}  // namespace rx::spool

LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pDevModeOutput,
                         DEVMODEW* pDevModeInput, DWORD fMode) {
    ConfigLibrary lib(ConfigFileOf(hPrinter));
    auto sheets = lib.Proc<PFN_DrvDocumentPropertySheets>("DrvDocumentPropertySheets");
    if (!sheets) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // The caller allocated what the fMode 0 call answered (Windows' rule).
    DOCUMENTPROPERTYHEADER size{sizeof(DOCUMENTPROPERTYHEADER), 0, hPrinter, pDeviceName, nullptr, nullptr, 0, 0};
    LONG need = sheets(nullptr, reinterpret_cast<LPARAM>(&size));
    if (fMode == 0 || need <= 0) return need;
    // DM_PROMPT opens the library's document sheet through the common
    // property-sheet host.
    PFN_RxPropertySheetHost host = (fMode & DM_PROMPT) ? g_sheetHost.load() : nullptr;
    DOCUMENTPROPERTYHEADER h{sizeof(DOCUMENTPROPERTYHEADER), 0, hPrinter, pDeviceName, pDevModeInput,
                             pDevModeOutput,  static_cast<DWORD>(need),
                             host ? fMode : fMode & ~static_cast<DWORD>(DM_PROMPT)};
    if (host) {
        DWORD result = 0;
        LONG r = host(hWnd, reinterpret_cast<void*>(sheets), reinterpret_cast<LPARAM>(&h), &result);
        if (r < 0) return -1;
        // IDOK only when the sheet was closed with OK (or applied) and the
        // driver reported CPSUI_OK; IDCANCEL otherwise.
        constexpr LONG kCancelled = 0;  // CPSUI_CANCEL of the host
        return r != kCancelled && result == 1 ? 1 : 2;
    }
    return sheets(nullptr, reinterpret_cast<LPARAM>(&h));
}

LONG RxEditPrintingPreferencesW(HWND hWnd, HANDLE hPrinter, const DEVMODEW* pStart) {
    // The printer's name and its level-2 DEVMODE (the user's own, else the
    // printer's default).
    DWORD need = 0;
    GetPrinterW(hPrinter, 2, nullptr, 0, &need);
    std::vector<uint64_t> record(need / 8 + 1);
    if (!need || !GetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(record.data()), need, &need)) return -1;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(record.data());
    std::u16string name = info->pPrinterName ? info->pPrinterName : u"";
    const DEVMODEW* start = pStart ? pStart : info->pDevMode;
    const LONG size = DocumentPropertiesW(hWnd, hPrinter, name.data(), nullptr, nullptr, 0);
    if (size <= 0) return -1;
    std::vector<uint64_t> out((static_cast<size_t>(size) + 7) / 8 + 1);
    auto* pOut = reinterpret_cast<DEVMODEW*>(out.data());
    const LONG r = DocumentPropertiesW(hWnd, hPrinter, name.data(), pOut, const_cast<DEVMODEW*>(start),
                                       DM_IN_PROMPT | DM_OUT_BUFFER | (start ? DM_IN_BUFFER : 0) | DM_USER_DEFAULT);
    constexpr LONG kOk = 1, kCancel = 2;  // IDOK, IDCANCEL
    if (r != kOk) return r;
    // A sheet that stayed open at OK gave nothing back: nothing is kept.
    if (pOut->dmSize == 0) return kCancel;
    PRINTER_INFO_9W mine{pOut};
    if (!SetPrinterW(hPrinter, 9, reinterpret_cast<LPBYTE>(&mine), 0)) return -1;
    return kOk;
}

BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter) {
    ConfigLibrary lib(ConfigFileOf(hPrinter));
    auto sheets = lib.Proc<PFN_DrvDocumentPropertySheets>("DrvDevicePropertySheets");
    PFN_RxPropertySheetHost host = g_sheetHost.load();
    if (!sheets || !host) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The printer's name as the spooler knows it.
    DWORD need = 0;
    GetPrinterW(hPrinter, 2, nullptr, 0, &need);
    std::vector<uint64_t> buf(need / 8 + 1);
    if (!need || !GetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need)) return FALSE;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    DEVICEPROPERTYHEADER h{sizeof(DEVICEPROPERTYHEADER), 0, hPrinter, info->pPrinterName};
    DWORD result = 0;
    return host(hWnd, reinterpret_cast<void*>(sheets), reinterpret_cast<LPARAM>(&h), &result) >= 0 ? TRUE : FALSE;
}

LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pDevModeOutput,
                                 DEVMODEW* pDevModeInput) {
    ConfigLibrary lib(ConfigFileOf(hPrinter));
    auto fn = lib.Proc<PFN_DrvAdvancedDocumentProperties>("DrvAdvancedDocumentProperties");
    if (!fn) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return fn(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput);
}

int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                        const DEVMODEW* pDevMode) {
    (void)pPort;
    if (!pDevice) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::u16string name(pDevice);
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(name.data(), &hPrinter, nullptr)) return -1;
    int r = -1;
    {
        ConfigLibrary lib(ConfigFileOf(hPrinter));
        if (auto fn = lib.Proc<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities"))
            r = static_cast<int>(fn(hPrinter, name.data(), fwCapability, pOutput, const_cast<DEVMODEW*>(pDevMode)));
        else
            SetLastError(ERROR_INVALID_HANDLE);
    }
    ClosePrinter(hPrinter);
    return r;
}

LONG DocumentPropertiesA(HWND hWnd, HANDLE hPrinter, LPSTR pDeviceName, void* pDevModeOutput, void* pDevModeInput,
                         DWORD fMode) {
    std::u16string device = FromAnsi(pDeviceName);
    return DocumentPropertiesW(hWnd, hPrinter, device.empty() ? nullptr : device.data(),
                               static_cast<DEVMODEW*>(pDevModeOutput), static_cast<DEVMODEW*>(pDevModeInput), fMode);
}
