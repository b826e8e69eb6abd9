// RXDRVIF.DLL: stand-in for the driver-interface library that the media's
// Driver.ini names (DriverIFPath). The installer calls it after each
// printer it adds:
//   UpdateRequest_DeviceSetting(printer, IPv4 text): asks the device at that
//     address for its installed options (the device option query over
//     RUVAQBD.DLL of the driver directory) and stores them in the printer's
//     stored default "HOLVE NT". A device that does not answer changes
//     nothing.
//   UpdateRequest_PrintSetting(printer, values): values[0] 2 sets two pages
//     per sheet, values[1] 2 long-edge two-sided printing, in the printer's
//     default DEVMODE (SetPrinterW level 8), which documents start from
//     (a person's own printing preferences aside); 1 leaves the setting as
//     it is.
// Both answer 1 when the setting was written, else 0.
// Around an update the installer saves and restores each printer's settings
// through SPRINST_SettingExport and SPRINST_SettingImport
// (outside/drvifsettings, linked in).
#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "rx/winbase.h"
#include "rx/winspool.h"
#include "setlib/devquery.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace {

constexpr char16_t kStoredDefault[] = u"HOLVE NT";

// The printer, its option database and its stored default (or the default
// of the option database when it has none) for one call.
class PrinterSettings {
public:
    explicit PrinterSettings(const char16_t* printer) : name_(printer) {
        // The stored default is written: administrator access.
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!printer || !OpenPrinterW(const_cast<LPWSTR>(printer), &h_, &access)) {
            h_ = nullptr;
            return;
        }
        bInitDriverDirectory(h_);
        pdb_ = pOpenOptionDB(dwGetUserCountryCode());
        pdm_.reset(new (std::nothrow) BYTE[DRVDEVMODE_SIZE]());
        if (!pdb_ || !pdm_) return;
        DWORD type = 0, cb = 0;
        if (GetPrinterDataW(h_, const_cast<LPWSTR>(kStoredDefault), &type, pdm_.get(), DRVDEVMODE_SIZE, &cb) ==
                ERROR_SUCCESS &&
            cb == DRVDEVMODE_SIZE && bIsValidDevmode(Devmode()))
            ok_ = true;
        else
            ok_ = bInitDefaultDevmode(pdb_, Devmode(), printer, h_) != FALSE;
    }
    ~PrinterSettings() {
        if (pdb_) vCloseOptionDB(pdb_);
        if (h_) ClosePrinter(h_);
    }
    PrinterSettings(const PrinterSettings&) = delete;
    PrinterSettings& operator=(const PrinterSettings&) = delete;

    bool ok() const { return ok_; }
    HANDLE printer() const { return h_; }
    OPTIONDB* db() const { return pdb_; }
    DRVDEVMODE* Devmode() const { return reinterpret_cast<DRVDEVMODE*>(pdm_.get()); }

    BOOL Store() {
        bValidateDevmode(pdb_, Devmode(), name_);
        DRVDEVMODE* pdm = Devmode();
        return SetPrinterDataW(h_, const_cast<LPWSTR>(kStoredDefault), REG_BINARY, reinterpret_cast<LPBYTE>(pdm),
                               DWORD{pdm->dm.dmSize} + pdm->dm.dmDriverExtra) == ERROR_SUCCESS;
    }

private:
    const char16_t* name_;
    HANDLE h_ = nullptr;
    OPTIONDB* pdb_ = nullptr;
    std::unique_ptr<BYTE[]> pdm_;
    bool ok_ = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int UpdateRequest_DeviceSetting(const char16_t* printer,
                                                                                   const char16_t* ipv4) {
    if (!ipv4 || !*ipv4) return 0;
    PrinterSettings s(printer);
    if (!s.ok()) return 0;
    UIPARAMBLOCK* block = nullptr;
    if (!bCreateUiParamBlock(s.db(), &block, s.Devmode(), 0, s.printer()) || !block) return 0;
    lstrcpynW(block->szDeviceAddress, ipv4, 64);
    BOOL answered = rxpi::QueryDeviceOptions(block);
    if (answered) {
        // The installed options the query sets are taken as applied, as the
        // installed-options page's OK would take them.
        for (OPTIONLIST* l : {block->lpSourceUnit, block->lpOutputUnit, block->lpMailBinKit, block->lpPunchKit,
                              block->lpSaddleUnit, block->lpAutoDuplexUnit, block->lpFAXUnit, block->lpCopierHardDisk,
                              block->lpEngine})
            if (l) l->sApplied = l->sCurrent;
        answered = bDevmodeFromUiParamBlock(block, s.Devmode(), s.db());
    }
    vDestroyUiParamBlock(&block);
    return answered && s.Store() ? 1 : 0;
}

namespace {

// The printer's default DEVMODE as its driver settles it (DocumentPropertiesW
// on the printer's own, the global default of level 8); empty on failure.
std::vector<BYTE> SettledDevmode(HANDLE h, char16_t* name, const DEVMODEW* in) {
    const LONG size = DocumentPropertiesW(nullptr, h, name, nullptr, nullptr, 0);
    if (size != DRVDEVMODE_SIZE) return {};
    std::vector<BYTE> out(static_cast<size_t>(size));
    const DWORD mode = DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0);
    if (DocumentPropertiesW(nullptr, h, name, reinterpret_cast<DEVMODEW*>(out.data()), const_cast<DEVMODEW*>(in),
                            mode) != 1)
        return {};
    return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int UpdateRequest_PrintSetting(const char16_t* printer,
                                                                                  const int32_t* values) {
    if (!printer || !values || (values[0] != 2 && values[1] != 2)) return 0;
    std::u16string name(printer);
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, &access)) return 0;
    // The printer's default as it stands (level 8: not the installing
    // person's own preferences).
    DWORD need = 0;
    GetPrinterW(h, 8, nullptr, 0, &need);
    std::vector<BYTE> record(need ? need : 1);
    const DEVMODEW* global = nullptr;
    if (need && GetPrinterW(h, 8, record.data(), need, &need))
        global = reinterpret_cast<const PRINTER_INFO_8W*>(record.data())->pDevMode;
    std::vector<BYTE> dm = SettledDevmode(h, name.data(), global);
    int done = 0;
    if (!dm.empty()) {
        auto* pdm = reinterpret_cast<DRVDEVMODE*>(dm.data());
        if (values[0] == 2) {
            // Two pages on one sheet.
            pdm->priv.Layout_Check = 1;
            pdm->priv.lpLayout = 8;
            pdm->priv.env.Layout_Check2 = 1;
            pdm->priv.env.Nup_Check = 1;
        }
        if (values[1] == 2) {
            // Two-sided, bound on the long edge: the public duplex field,
            // which the driver's validation turns into the print type and
            // binding.
            pdm->dm.dmFields |= DM_DUPLEX;
            pdm->dm.dmDuplex = DMDUP_VERTICAL;
        }
        std::vector<BYTE> settled = SettledDevmode(h, name.data(), &pdm->dm);
        PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(settled.data())};
        done = !settled.empty() && SetPrinterW(h, 8, reinterpret_cast<LPBYTE>(&info), 0) ? 1 : 0;
    }
    ClosePrinter(h);
    return done;
}
