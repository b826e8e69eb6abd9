// Fuzz target of the driver-information reader of form files: the input is
// written as a form file and read back. Whatever the file holds, the read
// values stay terminated in their fields and the comparison answers one of
// its three results.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzzroot.h"
#include "rx/paths.h"
#include "settings/driver_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = fuzzsupport::StateRoot("form_driverinfo") + "/form.ztf";
    static const std::u16string winFile = rx::UnmapPath(file);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    vFillDriverInfoValues(2, static_cast<INT>(size % 2) + 1);
    const BOOL found = bReadDriverInfoFromFile(0, winFile.c_str());
    for (const DRIVERINFO* p = pGetDriverInfoTable(); p->szKey[0] != 0; ++p) {
        bool ended = false;
        for (WCHAR c : p->szOther) ended = ended || c == 0;
        fuzzsupport::Check(ended);
        if (!found) fuzzsupport::Check(p->szOther[0] == 0);
    }
    const INT r = iCompareDriverInfo();
    fuzzsupport::Check(r == 0 || r == 1 || r == 2);
    return 0;
}
