// The device-font table of a font resource module: string 1 "NTM", font
// names from string 101, symbol sets from 201, alternate names from 301,
// and metrics records of resource type 260. Every offset a record gives is
// checked against the resource's real size; a malformed module gives no
// table.
#include <cstddef>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pclxl/xltext.h"

namespace {

constexpr int kStringType = 6;
constexpr int kMetricsType = 260;
constexpr ULONG kMaxFonts = 100;

struct DevFont {
    std::vector<BYTE> record;        // the metrics record's data, copied whole
    std::vector<ULONGLONG> metrics;  // its IFIMETRICS (cjThis bytes), aligned
    IFIMETRICS* pifi = nullptr;      // in metrics
    std::vector<ULONGLONG> alternate;   // the alternate IFIMETRICS, when made
    IFIMETRICS* pifiAlternate = nullptr;
    ULONG offIfi = 0;
    std::string name;
    LONG lSymbolSet = 0;
    LONG lSymbolSetNtfm = 0;
};

ULONG U32(const BYTE* pb) { return pb[0] | pb[1] << 8 | pb[2] << 16 | static_cast<ULONG>(pb[3]) << 24; }

std::string Narrow(const WCHAR* pw) {
    std::string s;
    for (; *pw; ++pw) s.push_back(*pw < 0x100 ? static_cast<char>(*pw) : '?');
    return s;
}

// The metrics record of resource id, checked: data size within the
// resource, the IFIMETRICS and its cjThis inside the data, a description
// text terminated inside the data.
bool ReadRecord(HANDLE h, ULONG id, DevFont* pf) {
    ULONG cb = 0;
    auto* pb = static_cast<const BYTE*>(EngFindResource(h, static_cast<int>(id), kMetricsType, &cb));
    if (!pb || cb < 36) return false;
    const ULONG cbData = U32(pb + 4), offIfi = U32(pb + 12), offText = U32(pb + 32);
    if (cbData < 36 || cbData > cb) return false;
    if (offIfi > cbData || cbData - offIfi < sizeof(IFIMETRICS)) return false;
    // The metrics may lie at any offset of the record: read unaligned.
    const ULONG cjThis = U32(pb + offIfi + offsetof(IFIMETRICS, cjThis));
    if (cjThis < sizeof(IFIMETRICS) || cjThis > cbData - offIfi) return false;
    if (offText) {
        if (offText >= cbData || !std::memchr(pb + offText, 0, cbData - offText)) return false;
    }
    pf->record.assign(pb, pb + cbData);
    pf->metrics.assign((cjThis + 7) / 8, 0);
    std::memcpy(pf->metrics.data(), pb + offIfi, cjThis);
    pf->pifi = reinterpret_cast<IFIMETRICS*>(pf->metrics.data());
    pf->offIfi = offIfi;
    if (offText) {
        const char* text = reinterpret_cast<const char*>(pf->record.data() + offText);
        const char* paren = std::strchr(text, '(');
        pf->lSymbolSetNtfm = paren ? sub_computePCLSymbolSet(paren + 1) : 0;
    }
    return true;
}

constexpr ULONG kIfiFixed = 184;   // the fixed part of an IFIMETRICS
static_assert(sizeof(IFIMETRICS) == kIfiFixed);

ULONG Round4(ULONG v) { return (v + 3) & ~3u; }

// The alternate metrics of a font: its fixed part with the names made from
// the alternate family name and the weight (and " Italic" for italic
// faces), then the source's extra bytes.
void FillAlternateIFI(DevFont* pf, const std::u16string& family) {
    const IFIMETRICS& src = *pf->pifi;
    const USHORT w = src.usWinWeight;
    std::u16string style, suffix;
    if (w > 400 && w < 700) style = u"Medium ", suffix = u" Medium";
    else if (w == 700) style = u"Bold ", suffix = u" Bold";
    else if (w > 700) style = u"Extra Bold ", suffix = u" Extra Bold";
    if (src.fsSelection & 1) {
        style += u"Italic";
        suffix += u" Italic";
    }
    const std::u16string face = family + suffix;
    const ULONG offFamily = kIfiFixed;
    const ULONG offStyle = offFamily + Round4(static_cast<ULONG>(family.size() + 1) * 2);
    const ULONG room = Round4(static_cast<ULONG>(std::max(style.size(), face.size()) + 1) * 2);
    const ULONG offFace = offStyle + room, offUnique = offFace + room;
    const ULONG cjThis = offUnique + static_cast<ULONG>(face.size() + 1) * 2;
    // The source's extra bytes, when the record holds them.
    ULONG cjExtra = src.cjIfiExtra;
    const ULONG offExtra = pf->offIfi + src.cjThis;
    if (offExtra > pf->record.size() || cjExtra > pf->record.size() - offExtra) cjExtra = 0;
    pf->alternate.assign((cjThis + cjExtra + 7) / 8, 0);
    BYTE* pb = reinterpret_cast<BYTE*>(pf->alternate.data());
    std::memcpy(pb, &src, kIfiFixed);
    auto put = [&](ULONG at, const std::u16string& text) { std::memcpy(pb + at, text.c_str(), (text.size() + 1) * 2); };
    put(offFamily, family);
    put(offStyle, style);
    put(offFace, face);
    put(offUnique, face);
    if (cjExtra) std::memcpy(pb + cjThis, pf->record.data() + offExtra, cjExtra);
    auto* pifi = reinterpret_cast<IFIMETRICS*>(pb);
    pifi->cjThis = cjThis;
    pifi->cjIfiExtra = cjExtra;
    pifi->dpwszFamilyName = static_cast<PTRDIFF>(offFamily);
    pifi->dpwszStyleName = static_cast<PTRDIFF>(offStyle);
    pifi->dpwszFaceName = static_cast<PTRDIFF>(offFace);
    pifi->dpwszUniqueName = static_cast<PTRDIFF>(offUnique);
    pf->pifiAlternate = pifi;
}

}  // namespace

struct HVFMTABLE {
    ULONG flFlags = 0;
    ULONG iDefault = 0, iVariable = 0, iFixed = 0;
    std::vector<std::unique_ptr<DevFont>> fonts;   // fonts 1..n at [0..n-1]
};

INT LOADSTRING(HANDLE h, ULONG id, LPWSTR pwsz, INT cchMax) {
    if (!pwsz || cchMax <= 0) return 0;
    pwsz[0] = 0;
    ULONG cb = 0;
    auto* pb = static_cast<const BYTE*>(EngFindResource(h, static_cast<int>(id / 16 + 1), kStringType, &cb));
    if (!pb) return 0;
    ULONG at = 0;
    for (ULONG k = 0; k <= id % 16; ++k) {
        if (at + 2 > cb) return 0;
        const ULONG len = pb[at] | pb[at + 1] << 8;
        at += 2;
        if (len > (cb - at) / 2) return 0;
        if (k == id % 16) {
            const ULONG n = std::min<ULONG>(len, static_cast<ULONG>(cchMax - 1));
            for (ULONG i = 0; i < n; ++i) pwsz[i] = static_cast<WCHAR>(pb[at + 2 * i] | pb[at + 2 * i + 1] << 8);
            pwsz[n] = 0;
            return static_cast<INT>(n);
        }
        at += 2 * len;
    }
    return 0;
}

HVFMTABLE* HVFM_createHVFM(LPCWSTR pwszModule, ULONG flFlags) {
    if (!pwszModule) return nullptr;
    HANDLE h = EngLoadModule(const_cast<LPWSTR>(pwszModule));
    if (!h) return nullptr;
    WCHAR buf[32];
    std::unique_ptr<HVFMTABLE> t;
    if (LOADSTRING(h, 1, buf, 5) == 3 && Narrow(buf) == "NTM") {
        ULONG n = 0;
        while (n < kMaxFonts && LOADSTRING(h, 101 + n, buf, 32) > 0) ++n;
        if (n > 0 && n < kMaxFonts) {
            t = std::make_unique<HVFMTABLE>();
            t->flFlags = flFlags & 1;
            for (ULONG j = 1; j <= n; ++j) {
                auto f = std::make_unique<DevFont>();
                if (!ReadRecord(h, j, f.get())) continue;
                LOADSTRING(h, 100 + j, buf, 32);
                f->name = Narrow(buf);
                LOADSTRING(h, 200 + j, buf, 5);
                f->lSymbolSet = sub_computePCLSymbolSet(Narrow(buf).c_str());
                // Alternate metrics under the alternate family name; without
                // one the font's own metrics stand.
                if (t->flFlags & 1) {
                    WCHAR alt[32];
                    if (LOADSTRING(h, 300 + j, alt, 32) > 0) FillAlternateIFI(f.get(), std::u16string(alt));
                }
                t->fonts.push_back(std::move(f));
            }
            // The defaults: the first font, the first with the variable-pitch
            // bit and the first with the fixed-pitch bit of its pitch and
            // family byte (the same in every build).
            for (ULONG i = 0; i < t->fonts.size(); ++i) {
                const BYTE pitch = t->fonts[i]->pifi->jWinPitchAndFamily;
                if (!t->iDefault) t->iDefault = i + 1;
                if ((pitch & FIXED_PITCH) && !t->iFixed) t->iFixed = i + 1;
                if ((pitch & VARIABLE_PITCH) && !t->iVariable) t->iVariable = i + 1;
            }
            if (t->fonts.empty()) t.reset();
        }
    }
    EngFreeModule(h);
    return t.release();
}

void HVFM_destroyHVFM(HVFMTABLE* t) { delete t; }

ULONG HVFM_getNumFonts(const HVFMTABLE* t) { return t ? static_cast<ULONG>(t->fonts.size()) : 0; }

IFIMETRICS* HVFM_getIFIMETRICS(const HVFMTABLE* t, ULONG i) {
    if (!t || i == 0 || i > t->fonts.size()) return nullptr;
    const DevFont& f = *t->fonts[i - 1];
    return (t->flFlags & 1) && f.pifiAlternate ? f.pifiAlternate : f.pifi;
}

IFIMETRICS* HVFM_getIFI_Default(const HVFMTABLE* t) { return t ? HVFM_getIFIMETRICS(t, t->iDefault) : nullptr; }
IFIMETRICS* HVFM_getIFI_VarFont(const HVFMTABLE* t) { return t ? HVFM_getIFIMETRICS(t, t->iVariable) : nullptr; }
IFIMETRICS* HVFM_getIFI_FixFont(const HVFMTABLE* t) { return t ? HVFM_getIFIMETRICS(t, t->iFixed) : nullptr; }

const char* HVFM_getInternalName(const HVFMTABLE* t, ULONG i) {
    if (!t || i == 0 || i > t->fonts.size()) return nullptr;
    return t->fonts[i - 1]->name.c_str();
}

LONG HVFM_getPCLSymbolSet(const HVFMTABLE* t, ULONG i) {
    if (!t || i == 0 || i > t->fonts.size()) return 0;
    return t->fonts[i - 1]->lSymbolSet;
}

LONG HVFM_getPCLSymbolSetFromNTFM(const HVFMTABLE* t, ULONG i) {
    if (!t || i == 0 || i > t->fonts.size()) return 0;
    return t->fonts[i - 1]->lSymbolSetNtfm;
}

FD_GLYPHSET* DevFont_CreateGlyphSet() { return EngComputeGlyphSet(0, 0, 256); }

INT DevFont_DestroyGlyphSet(FD_GLYPHSET* pgs) {
    if (pgs) EngFreeMem(pgs);
    return 1;
}
