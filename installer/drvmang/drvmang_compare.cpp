// The one comparison of driver data with the installed drivers
// (drvcompare.h).
#include "drvcompare.h"

#include <algorithm>
#include <cstdint>

#include "drvmang.h"
#include "rx/wstr.h"

namespace {

// The package's record of a family, and the installed one.
const UNFINFO* FindOsUnf(const UnfMang& u, int family) {
    for (const UNFINFO& i : u.perOs)
        if (i.oscode == family && i.path[0]) return &i;
    return nullptr;
}
const UNFINFO* FindOtherUnf(const UnfMang& u, int family) {
    for (const UNFINFO* i = u.GetOtherUnfs(); i && i->oscode; ++i)
        if (i->oscode == family) return i;
    return nullptr;
}

}  // namespace

bool OffersNewerDriver(const UNFINFO& installed, const UNFINFO& offered) {
    return installed.driverCode != offered.driverCode ||
           static_cast<uint32_t>(offered.date) > static_cast<uint32_t>(installed.date);
}

MenuChoices EvaluateMenuChoices(DrvMang& dm, const DRVINI_DATA& data, unsigned oscode) {
    MenuChoices c;
    const int count = std::min<int>(data.componentCount, static_cast<int>(data.components.size()));
    for (int i = 0; i < count; ++i) {
        const DRVINI_COMPBASE* comp = data.components[i].get();
        if (!comp || !comp->valid) continue;
        // Only ten components carry update data.
        if (i >= kUnfMangCount) continue;
        UnfMang* u = dm.GetAt(i);
        if (!u) continue;
        if (!u->IsUpdatable(data)) {
            if (u->GetReadError()) c.unreadable = u->GetReadError();
            continue;
        }
        if (!u->IsDriverInstalled()) {
            c.install = true;
            // The files of a driver whose removal was cut short: the
            // uninstall finishes it.
            if (u->GetLeftoverUnf()) c.uninstall = true;
            continue;
        }
        if (!u->IsCurUnfValid()) {
            c.install = c.update = c.uninstall = true;
            continue;
        }
        // Client drivers of other families installed on this system.
        struct Family {
            unsigned bits;
            int family;
        } const families[] = {{0x100, 13}, {0x80F800, 0x500}, {0x800000, 0x900}};
        for (const Family& f : families) {
            if (!(oscode & f.bits)) continue;
            const UNFINFO* a = FindOsUnf(*u, f.family);
            const UNFINFO* b = FindOtherUnf(*u, f.family);
            if (a && b && OffersNewerDriver(*b, *a)) c.update = true;
        }
        const UNFINFO* cur = u->GetCurUnf();
        const UNFINFO* pkg = u->GetUnfInfo();
        if (cur && pkg && !OffersNewerDriver(*cur, *pkg)) {
            c.install = c.uninstall = true;
        } else {
            c.install = c.update = c.uninstall = true;
        }
    }
    return c;
}

UpdateVerdict CompareUpdateData(DrvMang& dm, const DRVINI_DATA& web, unsigned oscode) {
    UpdateVerdict v;
    const bool latest = dm.IsLatestDriverMode();
    dm.SetLatestDriverMode(true);
    const MenuChoices c = EvaluateMenuChoices(dm, web, oscode);
    v.newer = c.update;
    v.unreadable = c.unreadable;
    const int count = std::min<int>(web.componentCount, static_cast<int>(web.components.size()));
    for (int i = 0; i < count && i < kUnfMangCount; ++i) {
        UnfMang* u = dm.GetAt(i);
        if (!u || !u->IsLoaded() || !u->IsDriverInstalled()) continue;
        v.installed = true;
        const UNFINFO* cur = u->GetCurUnf();
        if (v.name.empty() && cur) {
            v.name = u->GetDriverName();
            v.version = rx::FromUtf8(cur->version);
        }
    }
    dm.SetLatestDriverMode(latest);
    return v;
}
