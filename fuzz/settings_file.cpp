// Fuzz target: the settings file of the driver-interface library's export.
// The parser takes it or refuses it whole; what it takes holds only the
// known values, each within its size, and a DEVMODE only when the settings
// core takes it as this driver's.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzzroot.h"
#include "settingio.h"
#include "settings/devmode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::StateRoot("settings_file");
    std::vector<SettingValue> values;
    std::vector<unsigned char> devmode, own;
    std::vector<PersonDevmode> persons;
    if (!ParseSettingsFile(std::string_view(reinterpret_cast<const char*>(data), size), values, devmode, &own,
                           &persons))
        return 0;
    for (const PersonDevmode& p : persons)
        fuzzsupport::Check(!p.user.empty() && p.devmode.size() == DRVDEVMODE_SIZE &&
                           bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(p.devmode.data())));
    fuzzsupport::Check(persons.empty() || own.empty());
    fuzzsupport::Check(values.size() <= 13);
    for (const SettingValue& v : values) {
        fuzzsupport::Check(v.data.size() <= 64 * 1024);
        fuzzsupport::Check(v.key.empty() || v.key == u"DsDriver");
        if (v.key.empty() && v.name == u"HOLVE NT")
            fuzzsupport::Check(v.data.size() == DRVDEVMODE_SIZE &&
                               bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(v.data.data())));
    }
    if (!devmode.empty())
        fuzzsupport::Check(devmode.size() == DRVDEVMODE_SIZE &&
                           bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(devmode.data())));
    return 0;
}
