// Why the driver refused a job that carries a secret: the settings of the
// secret-text cipher that the secret is enciphered with are not there (a
// registry found damaged and replaced by an empty one takes them along).
#include <string>
#include <vector>

#include "rx/process.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxprint.h"
#include "settings/devmode.h"
#include "storenotes.h"
#include "vqcmn/cipher.h"

namespace rxprint {

namespace {

// Whether the setting of the cipher is there: for a 2000/XP printer the
// machine's value, for an NT 4.0 printer its own copy in its printer data
// (which its kernel-mode library reads).
bool CipherSettingThere(const std::u16string& printer, bool nt4Printer, const char16_t* value) {
    if (!nt4Printer) {
        if (value == std::u16string_view(CIPHER_KEY_VALUE)) {
            CIPHERKEYROW rows[CIPHER_KEY_ROWS_MAX + 1];
            int n = 0;
            return bLoadCipherKeyTable(rows, CIPHER_KEY_ROWS_MAX + 1, &n) != FALSE;
        }
        WCHAR text[PUBLIC_BOX_KEY_MAX + 1] = {};
        return bLoadPublicBoxKey(text, PUBLIC_BOX_KEY_MAX + 1) != FALSE;
    }
    std::u16string name = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return true;  // not to be asked: nothing to say
    DWORD type = 0, need = 0;
    const DWORD rc = GetPrinterDataW(h, const_cast<LPWSTR>(value), &type, nullptr, 0, &need);
    ClosePrinter(h);
    return (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) && need > 0;
}

}  // namespace

std::string RefusedSecret(const std::u16string& printer, const DRVDEVMODE& dm, unsigned long error) {
    // The driver refuses such a job with this error (vqcmn/frontend.h).
    if (error != ERROR_CANTREAD) return {};
    const ENVEXTRA& e = dm.priv.env;
    if (e.Secur_Check == 1) return {};  // no secret is sent
    const bool box = (e.lpOutputMethod == 3 || e.lpOutputMethod == 4) && e.UserAuth_Check == 1;
    const bool publicBox = box && e.lpAuthUserMode == 1;
    std::string job;
    if (e.lpOutputMethod == 2) job = "a secure print, whose password";
    else if (box) job = "a job stored in a box, whose box key";
    else if (e.SecMana_Check == 1) job = "a job with a section key, which";
    else return {};
    const bool nt4Printer = dm.dm.dmDriverVersion == kNt4DriverVersion;
    std::vector<std::string> missing;
    if (!CipherSettingThere(printer, nt4Printer, CIPHER_KEY_VALUE))
        missing.emplace_back("the cipher's key table (CipherKeyTable)");
    if (publicBox && !CipherSettingThere(printer, nt4Printer, PUBLIC_BOX_KEY_VALUE))
        missing.emplace_back("the public box user's key text (PublicBoxKey)");
    if (missing.empty()) return {};
    const bool both = missing.size() > 1;
    const std::string what = missing[0] + (both ? " and " + missing[1] : "");
    const std::string where =
        nt4Printer ? "the printer's data" : "HKEY_LOCAL_MACHINE\\SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics";
    std::string text = "the driver refused the job, and nothing was printed: it is " + job +
                       " is sent to the printer enciphered, and " + what + " of " + where + " " +
                       (both ? "are" : "is") + " not set";
    if (rxtools::RegistryReplaced()) {
        text += "; the registry, which held " + std::string(both ? "them" : "it") +
                ", was " + rxtools::HowReplaced("registry.db");
        rxtools::MetLoss();
    }
    const std::string them = both ? "them" : "it";
    // The installation of the printer again, from the media on its port,
    // stores them as its set-up did.
    WCHAR port[1024] = {};
    const std::string install =
        RxGetPrinterPortW(printer.c_str(), port, 1024) && port[0] != 0
            ? rxtools::PortSetUpCommand(rx::ToUtf8(std::u16string(port)))
            : rx::ProgramAsTyped("rxinstall") + " install --media MEDIA --printer PORT";
    text += nt4Printer ? ". Run `" + install + "` to bring " + them + " back"
                       : ". Run `" + install + "`, or `" + rx::ProgramAsTyped("rxprint") +
                             "` once without --printer (its own printer's set-up stores " + them + "), to bring " +
                             them + " back";
    return text;
}

}  // namespace rxprint
