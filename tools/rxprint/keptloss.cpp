// What a job meets of a store replaced earlier: the person's printing
// preferences that went with the spooler's store, and settings kept with
// installed options that went with the registry.
#include <vector>

#include "rx/winspool.h"
#include "rxprint.h"
#include "settings/devmode.h"
#include "storenotes.h"

namespace rxprint {

namespace {

// Whether the settings a job of the printer starts from (the person's
// printing preferences, else the printer's default settings) were kept
// with other installed units than the printer has now.
bool KeptWithOtherUnits(const std::u16string& printer) {
    std::u16string name = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return false;
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need);
    DRVDEVMODE stored{};
    DWORD type = 0, cb = 0;
    const bool asked = need > 0 && GetPrinterW(h, 2, info.data(), need, &need) &&
                       GetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), &type, reinterpret_cast<LPBYTE>(&stored),
                                       sizeof stored, &cb) == ERROR_SUCCESS &&
                       cb == sizeof stored && bIsValidDevmode(&stored);
    ClosePrinter(h);
    if (!asked) return false;
    const DEVMODEW* kept = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
    return kept != nullptr && kept->dmSize == DRVDEVMODE_PUBLIC_SIZE && kept->dmDriverExtra == DRVDEVMODE_EXTRA_SIZE &&
           bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(kept)) &&
           !bSameInstalledUnits(reinterpret_cast<const DRVDEVMODE*>(kept), &stored);
}

}  // namespace

std::vector<std::string> StoreLossesOfJob(const std::u16string& printer, const std::string& door) {
    std::vector<std::string> notes;
    if (std::string lost = rxtools::LostPreferences(printer, door); !lost.empty()) notes.push_back(std::move(lost));
    if (KeptWithOtherUnits(printer))
        if (std::string lost = rxtools::LostUnitsOfKeptSettings(printer, door); !lost.empty())
            notes.push_back(std::move(lost));
    return notes;
}

}  // namespace rxprint
