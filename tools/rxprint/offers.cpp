// What the driver offers the print command: resolutions and page layouts,
// read from the option database for the user's country, so that the command
// never passes a code of its own.
//
// The offers are values of the option tables the command is built with; only
// the display names come from the string-resource library, and none are read
// here. So the handle is made without loading that library: the options are
// read before the set-up refreshes the driver files, and a stale library left
// in the state root by another build (one built with other sanitizers, for
// one, which aborts the process it is loaded into) must not be loaded.
#include <utility>
#include <vector>

#include "rxprint.h"
#include "settings/country.h"
#include "settings/optiondb.h"
#include "vqcmn/renderdm.h"

namespace rxprint {

namespace {

constexpr WORD kFeatureLayout = 12;      // lpLayout
constexpr WORD kFeatureResolution = 5;   // lpResolution
constexpr WORD kFeatureZoom = 26;        // Zoom

std::vector<LONG> Values(const OPTIONDB* pdb, WORD feature) {
    LONG n = lQueryOption(pdb, feature, OPTDB_COUNT, nullptr, 0, 0);
    if (n <= 0) return {};
    std::vector<LONG> v(static_cast<size_t>(n));
    lQueryOption(pdb, feature, OPTDB_VALUES, v.data(), 0, 4);
    return v;
}

}  // namespace

bool ReadOffers(Offers& offers, std::string& error) {
    OPTIONDB db{};
    db.hModule = nullptr;  // no names: the library in the driver directory may be stale
    db.dwRegion = dwRegionOfCountry(dwGetUserCountryCode());
    const OPTIONDB* pdb = &db;
    offers = Offers{};
    for (LONG dpi : Values(pdb, kFeatureResolution))
        if (dpi > 0) offers.resolutions.push_back(static_cast<int>(dpi));
    offers.layouts.push_back({1, 0});  // one page a sheet: no layout code
    for (LONG code : Values(pdb, kFeatureLayout)) {
        if (code <= 0 || code > 255) continue;
        int pages = sLayoutPagesPerSheet(static_cast<BYTE>(code));
        if (pages <= 1) continue;
        bool known = false;
        for (const Offers::Layout& l : offers.layouts) known = known || l.pages == pages;
        if (!known) offers.layouts.push_back({pages, static_cast<BYTE>(code)});
    }
    const LONG zmin = lQueryOption(pdb, kFeatureZoom, OPTDB_MIN, nullptr, 0, 0);
    const LONG zmax = lQueryOption(pdb, kFeatureZoom, OPTDB_MAX, nullptr, 0, 0);
    if (zmin > 0 && zmax >= zmin) offers.zoomMin = static_cast<int>(zmin), offers.zoomMax = static_cast<int>(zmax);
    // The default first, so that it is the command's default too.
    const LONG def = lGetOptionDefault(pdb, kFeatureResolution);
    for (size_t i = 1; i < offers.resolutions.size(); ++i)
        if (offers.resolutions[i] == def) std::swap(offers.resolutions[0], offers.resolutions[i]);
    if (offers.resolutions.empty()) {
        error = "the driver's option database offers no resolution";
        return false;
    }
    return true;
}

}  // namespace rxprint
