// Device capabilities: paper lists, bins, resolutions, extents and the
// constant answers, from the option database, the stored default DEVMODE
// (with the caller's merged in) and the user papers.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "entry.h"
#include "rx/winbase.h"
#include "settings/country.h"
#include "settings/driver_info.h"
#include "settings/optiondb.h"
#include "settings/papercat.h"
#include "settings/strcache.h"

namespace rxpi {

namespace {

constexpr WORD kFeaturePaper = 0;
constexpr WORD kFeatureResolution = 5;
constexpr WORD kFeatureSource = 27;
// DatabasePapers treats a larger count as no papers at all rather than cutting the list short.
constexpr LONG kMaxPapers = 256;
// The slot widths Windows prescribes for DC_PAPERNAMES and DC_BINNAMES; callers size their buffers
// by them, so they cannot be changed freely.
constexpr int kPaperNameChars = 64;
constexpr int kBinNameChars = 24;
// This is -1 as a DWORD, the answer DeviceCapabilities gives for a failed or unsupported query.
constexpr DWORD kUnsupported = 0xFFFFFFFFu;

// Opens the database for the user's country and closes it when the scope ends, early returns
// included. Opening can fail and leave pdb null.
struct DbHolder {
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    ~DbHolder() {
        if (pdb) vCloseOptionDB(pdb);
    }
};

// The database's paper codes (empty when there are none or too many).
std::vector<SHORT> DatabasePapers(OPTIONDB* pdb) {
    LONG n = lQueryOption(pdb, kFeaturePaper, OPTDB_COUNT, nullptr, 0, 0);
    if (n <= 0 || n > kMaxPapers) return {};
    std::vector<SHORT> codes(static_cast<size_t>(n));
    lQueryOption(pdb, kFeaturePaper, OPTDB_VALUES, codes.data(), 0, 2);
    return codes;
}

// Decides which database papers are reported to callers. Rotated codes, aliases, 511, 512 and
// codes with bit 0x400 set are left out.
bool IsListed(SHORT code) {
    if (bIsRotatedPaperCode(code)) return false;
    if (code == 511 || code == 512) return false;
    if (code & 0x400) return false;
    return !bIsPaperAlias(code);
}

struct ListedPaper {
    LONG position;  // in the database list
    INT userNumber; // 1 to 10, 0 for a standard paper
    SHORT code;
};

// Filters the papers but remembers where each stood: if the second of three codes is dropped, the
// result has positions 0 and 2. The size and name queries return the unfiltered list, so they must
// be indexed by position, not by the index in this result.
std::vector<ListedPaper> ListPaperPositions(OPTIONDB* pdb) {
    std::vector<ListedPaper> out;
    std::vector<SHORT> codes = DatabasePapers(pdb);
    for (size_t i = 0; i < codes.size(); ++i)
        if (IsListed(codes[i]))
            out.push_back({static_cast<LONG>(i), iUserPaperIndex(codes[i]), codes[i]});
    return out;
}

// The stored default of the printer with the caller's DEVMODE merged in.
bool QueryDevmode(OPTIONDB* pdb, HANDLE hPrinter, LPWSTR pName, const DEVMODEW* pIn, DRVDEVMODE* pdm) {
    // The result of the read below is not tested, so zeroing first makes the fields it leaves
    // unset read as 0.
    std::memset(static_cast<void*>(pdm), 0, sizeof *pdm);
    bReadStoredDevmode(hPrinter, pdm, 0, pName, 0, pdb);
    if (pIn) {
        // The private part is merged only when both sizes match exactly and the kind is the same;
        // otherwise just the public fields are used. The sizes are tested first, so the cast to
        // DRVDEVMODE is made only for a structure that declares the full length.
        if (pIn->dmSize == DRVDEVMODE_PUBLIC_SIZE && pIn->dmDriverExtra == DRVDEVMODE_EXTRA_SIZE &&
            bIsSameDevmodeKind(reinterpret_cast<const DRVDEVMODE*>(pIn), pdm)) {
            // The device options stay the printer's.
            DRVDEVMODE stored = *pdm;
            // The copy has to be taken before this merge and its options put back after it, or the
            // caller's device options would replace the printer's.
            bMergeDevmode(pdb, pIn, pdm);
            bCopyDeviceOptionSettings(&stored, pdm);
        } else {
            vMergePublicDevmode(pdb, pIn, pdm);
        }
    }
    return true;
}

// All three paper queries build the same filtered list, so entry i describes the same paper in the
// codes, sizes and names. Without an output buffer only the count is returned, which the caller
// uses to size one.
DWORD PaperCapabilities(HANDLE hPrinter, LPWSTR pName, WORD iDevCap, void* pvOutput) {
    bInitDriverDirectory(hPrinter);
    DbHolder db;
    if (!db.pdb) return 0;
    std::vector<ListedPaper> listed = ListPaperPositions(db.pdb);
    if (!pvOutput) return static_cast<DWORD>(listed.size());
    switch (iDevCap) {
    case DC_PAPERS: {
        auto* out = static_cast<WORD*>(pvOutput);
        for (size_t i = 0; i < listed.size(); ++i) out[i] = static_cast<WORD>(listed[i].code);
        break;
    }
    case DC_PAPERSIZE: {
        std::vector<SHORT> codes = DatabasePapers(db.pdb);
        // The extra element keeps the buffer from being empty when the database has no papers.
        std::vector<OPTDBPAPERSIZE> sizes(codes.size() + 1);
        lQueryOption(db.pdb, kFeaturePaper, OPTDB_PAPERSIZES, sizes.data(), 0, 0);
        auto* out = static_cast<POINT*>(pvOutput);
        for (size_t i = 0; i < listed.size(); ++i) {
            if (listed[i].userNumber >= 1 && listed[i].userNumber <= 10) {
                LONG w = 0, l = 0;
                bGetUserPaperEntry(pName, 0, listed[i].userNumber, &w, &l, nullptr, 0);
                // Converts thousandths of an inch to tenths of a millimetre; adding 500 rounds to
                // nearest. A width of 8500 gives (2159000 + 500) / 1000 = 2159, or 215.9 mm.
                out[i].x = static_cast<LONG>((static_cast<DWORD>(w) * 254u + 500u) / 1000u);
                out[i].y = static_cast<LONG>((static_cast<DWORD>(l) * 254u + 500u) / 1000u);
            } else {
                // Database sizes are ten times finer than the answer, and the division drops the
                // last digit: 29704 becomes 2970.
                out[i].x = sizes[static_cast<size_t>(listed[i].position)].lWidth / 10;
                out[i].y = sizes[static_cast<size_t>(listed[i].position)].lLength / 10;
            }
        }
        break;
    }
    case DC_PAPERNAMES: {
        std::vector<SHORT> codes = DatabasePapers(db.pdb);
        std::vector<WCHAR> names((codes.size() + 1) * kPaperNameChars, 0);
        lQueryOption(db.pdb, kFeaturePaper, OPTDB_NAMES, names.data(), 0, kPaperNameChars);
        auto* out = static_cast<WCHAR*>(pvOutput);
        for (size_t i = 0; i < listed.size(); ++i) {
            WCHAR* slot = out + i * kPaperNameChars;
            // The caller's buffer may hold anything, so the slot is cleared before a user paper's
            // name is written into it.
            std::memset(slot, 0, kPaperNameChars * sizeof(WCHAR));
            if (listed[i].userNumber >= 1 && listed[i].userNumber <= 10) {
                LONG w = 0, l = 0;
                bGetUserPaperEntry(pName, 0, listed[i].userNumber, &w, &l, slot, kPaperNameChars * sizeof(WCHAR));
            } else {
                // Copies the whole slot, so a name that fills all 64 characters has no terminating
                // zero.
                std::memcpy(slot, &names[static_cast<size_t>(listed[i].position) * kPaperNameChars],
                            kPaperNameChars * sizeof(WCHAR));
            }
        }
        break;
    }
    default: break;
    }
    return static_cast<DWORD>(listed.size());
}

DWORD ExtraCapabilities(HANDLE hPrinter, LPWSTR pName, WORD iDevCap, void* pvOutput) {
    switch (iDevCap) {
    case DC_PERSONALITY:
        // The copy is cut to 31 characters plus the terminating zero.
        if (pvOutput) lstrcpynW(static_cast<LPWSTR>(pvOutput), pGetPdlKeyName(), 32);
        return 1;
    case DC_PRINTRATEUNIT: return 1;
    case DC_STAPLE: {
        // The printer's stored device options only.
        bInitDriverDirectory(hPrinter);
        DbHolder db;
        // Raw storage that is zeroed instead of constructed, so it is released with the matching
        // operator delete and no destructor runs.
        auto* pdm = static_cast<DRVDEVMODE*>(::operator new(sizeof(DRVDEVMODE), std::nothrow));
        if (!pdm) return 0;
        std::memset(static_cast<void*>(pdm), 0, sizeof *pdm);
        bReadStoredDevmode(hPrinter, pdm, 0, pName, 0, db.pdb);
        DWORD r = pdm->priv.env.lpOutputUnit == 1 ? 0 : 1;
        ::operator delete(pdm);
        return r;
    }
    case DC_COLORDEVICE: return 0;
    case DC_NUP:
        // The buffer must hold six DWORDs; the count is the same with or without one.
        if (pvOutput) {
            static const DWORD kNup[6] = {1, 2, 4, 6, 9, 16};
            std::memcpy(pvOutput, kNup, sizeof kNup);
        }
        return 6;
    default: return kUnsupported;
    }
}

// The first switch answers the constants without opening the database, and also decides which
// other queries go on. A new capability that needs the DEVMODE must be added to both switches, or
// it ends as kUnsupported.
DWORD GeneralCapabilities(HANDLE hPrinter, LPWSTR pName, WORD iDevCap, void* pvOutput, DEVMODEW* pDevMode) {
    bInitDriverDirectory(hPrinter);
    switch (iDevCap) {
    case DC_SIZE: return DRVDEVMODE_PUBLIC_SIZE;
    case DC_EXTRA: return GetDriverExtraSize();
    case DC_VERSION: return DRV_SPEC_VERSION;
    case DC_DRIVER: return DRV_DRIVER_VERSION;
    case DC_FILEDEPENDENCIES: return 0;
    case DC_ORIENTATION: return 90;
    case DC_EMF_COMPLIANT: return 1;
    case DC_FIELDS: case DC_MINEXTENT: case DC_MAXEXTENT: case DC_BINS: case DC_DUPLEX: case DC_BINNAMES:
    case DC_ENUMRESOLUTIONS: case DC_TRUETYPE: case DC_COPIES:
        break;
    default: return kUnsupported;
    }
    DbHolder db;
    if (!db.pdb) return kUnsupported;
    auto* pdm = static_cast<DRVDEVMODE*>(::operator new(sizeof(DRVDEVMODE), std::nothrow));
    if (!pdm) return kUnsupported;
    QueryDevmode(db.pdb, hPrinter, pName, pDevMode, pdm);
    DWORD r = kUnsupported;
    switch (iDevCap) {
    case DC_FIELDS: r = pdm->dm.dmFields; break;
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
        std::vector<SHORT> codes = DatabasePapers(db.pdb);
        std::vector<OPTDBPAPERSIZE> sizes(codes.size() + 1);
        lQueryOption(db.pdb, kFeaturePaper, OPTDB_PAPERSIZES, sizes.data(), 0, 0);
        bool min = iDevCap == DC_MINEXTENT;
        // The minimum search starts from the largest LONG and the maximum from 0, so the first
        // paper replaces either. The loop runs over all database papers, including those IsListed
        // leaves out.
        LONG w = min ? 0x7FFFFFFF : 0, l = min ? 0x7FFFFFFF : 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            LONG sw = sizes[i].lWidth / 10, sl = sizes[i].lLength / 10;
            w = min ? std::min(w, sw) : std::max(w, sw);
            l = min ? std::min(l, sl) : std::max(l, sl);
        }
        if (codes.empty()) w = l = 0;
        // The POINT carries full LONG values, while the packed return value keeps only 16 bits of
        // each. For 2100 by 2970 it is 2970 * 65536 + 2100 = 194644020.
        if (pvOutput) *static_cast<POINT*>(pvOutput) = POINT{w, l};
        // Windows reads the answer as the extent: width low, length high.
        r = (static_cast<DWORD>(static_cast<WORD>(l)) << 16) | static_cast<WORD>(w);
        break;
    }
    case DC_BINS:
    case DC_BINNAMES: {
        // The installed source unit, from the merged DEVMODE, determines which bins are left out.
        // The count and the fill must pass the same unit, or the count would not match what is
        // written.
        const SHORT unit = pdm->priv.env.lpSourceUnit;
        LONG n = lQueryOptionExcluding(db.pdb, kFeatureSource, OPTDB_COUNT, nullptr, 0, 0, unit);
        if (pvOutput && n > 0) {
            if (iDevCap == DC_BINS)
                lQueryOptionExcluding(db.pdb, kFeatureSource, OPTDB_VALUES, pvOutput, 0, 2, unit);
            else
                lQueryOptionExcluding(db.pdb, kFeatureSource, OPTDB_NAMES, pvOutput, 0, kBinNameChars, unit);
        }
        r = static_cast<DWORD>(n);
        break;
    }
    case DC_DUPLEX: r = pdm->priv.env.lpAutoDuplexUnit == 2 ? 1 : 0; break;
    case DC_ENUMRESOLUTIONS: {
        // Each resolution takes two LONGs, horizontal and vertical, both set to the same value:
        // 600 is written as 600, 600. The buffer must therefore hold 2 * n LONGs.
        LONG n = lQueryOption(db.pdb, kFeatureResolution, OPTDB_COUNT, nullptr, 0, 0);
        if (pvOutput)
            for (LONG i = 0; i < n; ++i) {
                LONG v = 0;
                lQueryOption(db.pdb, kFeatureResolution, OPTDB_VALUE, &v, i, 0);
                static_cast<LONG*>(pvOutput)[2 * i] = v;
                static_cast<LONG*>(pvOutput)[2 * i + 1] = v;
            }
        r = static_cast<DWORD>(n);
        break;
    }
    case DC_TRUETYPE: r = static_cast<DWORD>(static_cast<LONG>(pdm->dm.dmTTOption)); break;
    // The casts sign-extend the SHORT, so a stored -1 comes out as 0xFFFFFFFF, the same as
    // kUnsupported.
    case DC_COPIES: r = static_cast<DWORD>(static_cast<LONG>(static_cast<SHORT>(pdm->priv.sMaxCopies))); break;
    default: break;
    }
    ::operator delete(pdm);
    return r;
}

}  // namespace

DWORD DeviceCapabilitiesDispatch(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, void* pvOutput,
                                 DEVMODEW* pDevMode) {
    // Holds the name taken from the handle when the caller gives none. The handlers receive a
    // pointer into this array, so they may use it only until this function returns.
    WCHAR szName[32] = {};
    if (!pDeviceName) {
        bGetPrinterNameOfHandle(hPrinter, szName, 32);
        pDeviceName = szName;
    }
    if (iDevCap == DC_PAPERS || iDevCap == DC_PAPERSIZE || iDevCap == DC_PAPERNAMES)
        return PaperCapabilities(hPrinter, pDeviceName, iDevCap, pvOutput);
    // The range also takes in queries that ExtraCapabilities does not answer, such as
    // DC_PRINTRATE; its default case returns kUnsupported for them.
    if (iDevCap >= DC_PERSONALITY && iDevCap <= DC_NUP) return ExtraCapabilities(hPrinter, pDeviceName, iDevCap, pvOutput);
    return GeneralCapabilities(hPrinter, pDeviceName, iDevCap, pvOutput, pDevMode);
}

}  // namespace rxpi
