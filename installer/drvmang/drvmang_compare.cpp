// The one comparison of driver data with the installed drivers
// (drvcompare.h).
#include "drvcompare.h"

#include <algorithm>
#include <cstdint>

#include "drvmang.h"
#include "ltlib.h"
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

// The client families an NT system may have installed beside its own
// driver, by the bits of its OS code: Windows 9x on every NT system, NT 4.0
// on 2000 and later, 32-bit 2000 and later on 64-bit systems.
struct Family {
    unsigned bits;
    int family;
};
constexpr Family kClientFamilies[] = {{0x100, 13}, {0x80F800, 0x500}, {0x800000, 0x900}};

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
        for (const Family& f : kClientFamilies) {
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

bool ReadUpdateLists(const DrvMang& dm, const DRVINI_DATA& media, const DRVINI_DATA& web, DRVINI_DATA& mediaLists,
                     DRVINI_DATA& webLists) {
    mediaLists.CopyFrom(media);
    webLists.CopyFrom(web);
    const DWORD code = web.driverCodeCount > 0 ? web.driverCodes[std::max(0, web.selectedCode)] : 0;
    // The person's choice of driver language holds for every list (force).
    const int force = dm.DriverLangChosen() ? 1 : 0;
    return webLists.LoadOsComponents(code, force) && mediaLists.LoadOsComponents(code, force);
}

int UpdateListOfOsCode(unsigned oscode) {
    const int code = static_cast<int>(LTknownOSCode(static_cast<OSCODE>(oscode)));
    if (code >= 1 && code <= 13) return 0;
    if (code >= 14 && code <= 255) return 1;
    for (int l = 2; l < kOsListCount; ++l)
        if (kOsListCodes[l] == code) return l;
    return -1;
}

bool IsOwnComponentOfSystem(const DRVINI_COMP_INF* mediaComp, const DRVINI_COMP_INF& offered) {
    return !mediaComp || !mediaComp->ownSection || offered.ownSection;
}

const DRVINI_COMP_INF* NewerWebPackage(const DRVINI_DATA& mediaLists, const DRVINI_DATA& webLists, int l, int k) {
    auto at = [&](const DRVINI_DATA& d) -> const DRVINI_COMP_INF* {
        if (l < 0 || l >= kOsListCount || k < 0 || k >= d.osComponentCount[l]) return nullptr;
        return d.osComponents[l][k].get();
    };
    const DRVINI_COMP_INF* updated = at(webLists);
    const DRVINI_COMP_INF* media = at(mediaLists);
    if (!updated || updated->url.empty() || !updated->dateReadable) return nullptr;
    if (!media) return updated;
    if (media->driverCode == updated->driverCode &&
        !IsLaterDriverDate(updated->dateFirst, updated->dateSecond, media->dateFirst, media->dateSecond))
        return nullptr;
    // The package unpacks over the media's driver folder: the web's
    // component of the list is a driver of that system only when it is the
    // web's own for that system and names the media's driver of that
    // system (its INF folder and uninstall descriptor).
    if (!IsOwnComponentOfSystem(media, *updated)) return nullptr;
    auto relative = [](const DRVINI_DATA& d, const std::u16string& path) {
        const size_t slash = d.iniPath.find_last_of(u"\\/");
        const size_t n = slash == std::u16string::npos ? 0 : slash + 1;
        return path.size() >= n && rx::WIEquals(path.substr(0, n), d.iniPath.substr(0, n)) ? path.substr(n) : path;
    };
    if (!rx::WIEquals(relative(webLists, updated->infPath), relative(mediaLists, media->infPath)) ||
        !rx::WIEquals(relative(webLists, updated->uninstInfo), relative(mediaLists, media->uninstInfo)))
        return nullptr;
    return updated;
}

UpdateVerdict DecideUpdate(DrvMang& dm, const DRVINI_DATA& media, const DRVINI_DATA& web, unsigned oscode) {
    UpdateVerdict v;
    const bool dated = web.dateReadable && media.dateReadable;
    v.dateLater = dated && IsLaterDriverDate(web.dateFirst, web.dateSecond, media.dateFirst, media.dateSecond);
    DRVINI_DATA mediaLists, webLists;
    const bool lists = ReadUpdateLists(dm, media, web, mediaLists, webLists);
    auto add = [&](int k, unsigned system, int l) {
        v.replaced = true;
        const DRVINI_COMP_INF* p = lists ? NewerWebPackage(mediaLists, webLists, l, k) : nullptr;
        if (p) v.packages.push_back({k, system, p->url});
    };
    const bool latest = dm.IsLatestDriverMode();
    dm.SetLatestDriverMode(true);
    const int count = std::min<int>(web.componentCount, static_cast<int>(web.components.size()));
    for (int k = 0; k < count && k < kUnfMangCount; ++k) {
        const DRVINI_COMPBASE* comp = web.components[k].get();
        if (!comp || !comp->valid) continue;
        UnfMang* u = dm.GetAt(k);
        if (!u) continue;
        if (!u->IsUpdatable(web)) {
            if (u->GetReadError()) v.unreadable = u->GetReadError();
            continue;
        }
        if (!u->IsDriverInstalled()) continue;
        v.installed = true;
        const UNFINFO* cur = u->GetCurUnf();
        const UNFINFO* pkg = u->GetUnfInfo();
        if (v.name.empty() && cur) {
            v.name = u->GetDriverName();
            v.version = rx::FromUtf8(cur->version);
        }
        // A CompDate that does not read tells nothing of which driver is
        // newer: the component of the running system's list (and the
        // client drivers' own) is named, not taken for an old one.
        auto noteDate = [&](const DRVINI_COMPBASE* c) {
            if (c && !c->dateReadable && !v.compDateUnread) {
                v.compDateText = c->dateText;
                v.compDateSection = c->dateSection;
                v.compDateUnread = true;
            }
        };
        auto listed = [&](int l) -> const DRVINI_COMP_INF* {
            if (!lists || l < 0 || l >= kOsListCount || k >= webLists.osComponentCount[l]) return nullptr;
            return webLists.osComponents[l][k].get();
        };
        noteDate(comp);
        noteDate(listed(UpdateListOfOsCode(oscode)));
        // The running system's driver, as the update choice reads it (one
        // installed without a descriptor is replaced).
        if (!u->IsCurUnfValid() || !cur || !pkg || OffersNewerDriver(*cur, *pkg)) add(k, oscode, UpdateListOfOsCode(oscode));
        // The client drivers of other systems installed beside it.
        for (const Family& f : kClientFamilies) {
            if (!(oscode & f.bits)) continue;
            const UNFINFO* a = FindOsUnf(*u, f.family);
            const UNFINFO* b = FindOtherUnf(*u, f.family);
            if (a && b) noteDate(listed(UpdateListOfOsCode(f.family)));
            if (a && b && OffersNewerDriver(*b, *a)) add(k, static_cast<unsigned>(f.family), UpdateListOfOsCode(f.family));
        }
    }
    dm.SetLatestDriverMode(latest);
    if (v.unreadable) v.offer = UpdateOffer::Unreadable;
    else if (!dated) v.offer = UpdateOffer::BadDate;
    else if (!v.dateLater) v.offer = UpdateOffer::NotLater;
    else if (!v.installed) v.offer = UpdateOffer::NoneInstalled;
    else if (v.compDateUnread) v.offer = UpdateOffer::BadCompDate;
    else if (v.packages.empty()) v.offer = v.replaced ? UpdateOffer::MediaHoldsIt : UpdateOffer::NothingNewer;
    else v.offer = UpdateOffer::Offered;
    return v;
}
