// Fuzz target: the installer's configuration files. The input is written as
// a Driver.ini, a Tool.ini and an uninstall descriptor and loaded by their
// loaders, and loaded into the INI cache of ORegManC; none may fault, and
// the records they give stay within their limits.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "drvini.h"
#include "fuzzroot.h"
#include "ltunf.h"
#include "oregman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzzsupport::StateRoot("installer_config");
    std::string folder = root + "/pkg";
    std::filesystem::create_directories(folder);
    std::string file = folder + "/Driver.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::u16string wfile(file.begin(), file.end());

    DRVINI_DATA d;
    d.LoadDriverIni(wfile.c_str(), 0x0409);
    if (d.componentCount < 0 || d.componentCount > kMaxComponents || d.snmpIdCount > kMaxSnmpIds ||
        d.usbIdCount > kMaxUsbIds || d.driverCodeCount > kMaxDriverCodes)
        std::abort();
    for (int n = -1; n <= kMaxComponents; ++n) d.SelectComp(n, n & 1);
    DRVINI_DATA copy;
    copy.CopyFrom(d);
    d.Clear();
    copy.LoadToolIni(wfile.c_str(), 0x0411);

    UNFINFO info;
    if (LTloadUnf("RXA PCL Driver", file.c_str(), &info, 0) && (info.updateType < 0 || info.updateType > 2))
        std::abort();

    ORegManC cache(HKEY_CURRENT_USER, u"APL", nullptr);
    if (!cache.LoadIniFile(wfile.c_str())) std::abort();
    WCHAR out[64];
    cache.GetIniString(u"Common", u"PrinterName", u"", out, 64);
    cache.ReleaseIniCache();
    return 0;
}
