// The downloaded-font cache: an array of DLFONTREC in the job buffer's font
// part, the high-water mark in the XLPDEV, eviction of the least-used font
// and the download volume limit.
#include <cstring>

#include "pclxl/xltext.h"
#include "pclxl/xlvector.h"

namespace {

void ResetSetFontCache(XLPDEV* p) { CGS_SetFont(p, "", static_cast<SHORT>(0xFFFF), 0.0, 0xFFFF); }

// Leaves the record reserved but not in use: the zeroing clears lInUse, usage and byte count, and
// SelectBitmapFont sets lInUse once the font header is written. pszFace must not point into
// r->szFace, which is wiped before the copy; XlRemoveFontRecord passes a local copy for that
// reason.
void InitRecord(DLFONTREC* r, USHORT usIndex, ULONG ulKey, const char* pszFace, ULONG ulKind) {
    std::memset(r, 0, sizeof(*r));
    r->usIndex = usIndex;
    r->ulKey = ulKey;
    r->ulKind = ulKind;
    if (pszFace) {
        size_t n = strnlen(pszFace, DLFONT_FACE_SIZE - 1);
        std::memcpy(r->szFace, pszFace, n);
    }
    // 0xFFFF marks a free slot and ends every scan of the codes; left at zero, the slots would
    // read as taken by code 0.
    std::memset(r->ausCodes, 0xFF, sizeof(r->ausCodes));
}

// Writes the removal only. The record still says in use afterwards, so the caller has to reset or
// reuse it.
BOOL WriteRemove(XLPDEV* p, const DLFONTREC* r) {
    char face[DLFONT_FACE_SIZE];
    std::memcpy(face, r->szFace, sizeof(face));
    face[sizeof(face) - 1] = 0;
    const BOOL ok = RemoveFont(p, face, static_cast<SHORT>(r->usIndex));
    ResetSetFontCache(p);
    return ok;
}

}  // namespace

DLFONTREC* XlFontRecords(XLPDEV* p, ULONG* pcCapacity) {
    if (pcCapacity) *pcCapacity = 0;
    if (!p) return nullptr;
    const XLJOBPART& part = p->aJob[XLJB_FONTS];
    if (!part.pb || part.cb < sizeof(DLFONTREC)) return nullptr;
    if (pcCapacity) *pcCapacity = part.cb / sizeof(DLFONTREC);
    return reinterpret_cast<DLFONTREC*>(part.pb);
}

// Slots fill from the front without gaps, so the first 0xFFFF gives the number used.
ULONG QueryGlyphSpace(const DLFONTREC* r) {
    ULONG used = 0;
    while (used < DLFONT_CODES && r->ausCodes[used] != 0xFFFF) ++used;
    return DLFONT_CODES - used;
}

BOOL IsCharacterDownloaded(const DLFONTREC* r, USHORT code) {
    if (!r || code == 0xFFFF) return FALSE;
    for (ULONG i = 0; i < DLFONT_CODES; ++i) {
        if (r->ausCodes[i] == 0xFFFF) return FALSE;
        // Slot i has bit i % 8 of byte i / 8: slot 10 is bit 2 of byte 1.
        if (r->ausCodes[i] == code) return (r->abDownloaded[i / 8] >> (i % 8)) & 1;
    }
    return FALSE;
}

void SetCharacterDownloaded(DLFONTREC* r, USHORT code) {
    if (!r || code == 0xFFFF) return;
    for (ULONG i = 0; i < DLFONT_CODES; ++i) {
        if (r->ausCodes[i] == code) return;
        if (r->ausCodes[i] == 0xFFFF) {
            r->ausCodes[i] = code;
            r->abDownloaded[i / 8] |= static_cast<BYTE>(1u << (i % 8));
            return;
        }
    }
}

ULONG sub_GetDLTTCount(XLPDEV* p) {
    ULONG cap = 0;
    DLFONTREC* recs = XlFontRecords(p, &cap);
    ULONG n = 0;
    for (ULONG i = 0; recs && i < p->usFontRecords && i < cap; ++i) n += recs[i].lInUse ? 1 : 0;
    return n;
}

// On equal usage the lowest index wins. Returns DLFONT_NOINDEX when no record but usExclude is in
// use.
USHORT sub_GetTTRemoveID(XLPDEV* p, USHORT usExclude) {
    ULONG cap = 0;
    DLFONTREC* recs = XlFontRecords(p, &cap);
    USHORT best = DLFONT_NOINDEX;
    for (ULONG i = 0; recs && i < p->usFontRecords && i < cap; ++i) {
        if (!recs[i].lInUse || i == usExclude) continue;
        if (best == DLFONT_NOINDEX || recs[i].ulUsage < recs[best].ulUsage) best = static_cast<USHORT>(i);
    }
    return best;
}

// Summed in 64 bits and capped, so that a large total cannot wrap round to a value below the
// download limit.
ULONG sub_GetTotalDLCmd(XLPDEV* p) {
    ULONG cap = 0;
    DLFONTREC* recs = XlFontRecords(p, &cap);
    ULONGLONG total = 0;
    for (ULONG i = 0; recs && i < p->usFontRecords && i < cap; ++i)
        if (recs[i].lInUse) total += recs[i].ulBytes;
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(total);
}

// The record is reset even when the write fails; index, key, face and kind survive, the downloaded
// codes do not.
BOOL XlRemoveFontRecord(XLPDEV* p, DLFONTREC* r) {
    if (!p || !r) return FALSE;
    const BOOL ok = r->lInUse ? WriteRemove(p, r) : TRUE;
    char face[DLFONT_FACE_SIZE];
    std::memcpy(face, r->szFace, sizeof(face));
    face[sizeof(face) - 1] = 0;
    InitRecord(r, r->usIndex, r->ulKey, face, r->ulKind);
    return ok;
}

USHORT SearchCachedId(XLPDEV* p, ULONG ulKey, const char* pszFace, ULONG cGlyphs, ULONG ulKind) {
    ULONG cap = 0;
    DLFONTREC* recs = XlFontRecords(p, &cap);
    if (!recs) return DLFONT_NOINDEX;
    if (p->usFontRecords > cap) p->usFontRecords = static_cast<USHORT>(cap);
    LONG found = -1;
    for (ULONG i = 0; i < p->usFontRecords; ++i) {
        if (recs[i].lInUse && recs[i].ulKey == ulKey && recs[i].ulKind == ulKind) {
            found = static_cast<LONG>(i);
            break;
        }
    }
    if (found >= 0) {
        DLFONTREC* r = &recs[found];
        // Counts every glyph of the run as new, even those already downloaded: with 10 slots free,
        // a run of 12 drops the font and starts it afresh.
        if (QueryGlyphSpace(r) < cGlyphs) {
            WriteRemove(p, r);
            InitRecord(r, static_cast<USHORT>(found), ulKey, pszFace, ulKind);
        }
    } else {
        // With room for 4 records and 4 in use, 4 + 1 > 4 evicts one. With 3 in use, a free record
        // below the mark is taken, or else the mark grows by one and stays within the capacity.
        if (sub_GetDLTTCount(p) + 1 > cap) {
            const USHORT victim = sub_GetTTRemoveID(p, DLFONT_NOINDEX);
            found = victim == DLFONT_NOINDEX ? 0 : victim;
            if (recs[found].lInUse) WriteRemove(p, &recs[found]);
        } else {
            for (ULONG i = 0; i < p->usFontRecords; ++i) {
                if (!recs[i].lInUse) {
                    found = static_cast<LONG>(i);
                    break;
                }
            }
            if (found < 0) found = p->usFontRecords++;
        }
        InitRecord(&recs[found], static_cast<USHORT>(found), ulKey, pszFace, ulKind);
    }
    DLFONTREC* r = &recs[found];
    // Usage grows by the glyphs requested, downloaded or not, and is what eviction compares.
    r->ulUsage += cGlyphs;
    // The volume limit: the least-used other fonts go until the total is below it.
    const ULONG limit = p->core.ulDownloadLimit;
    // A limit of 0 means no limit. The font just chosen is never a victim, so the loop also ends
    // when it alone is left, even with the total still at the limit.
    while (limit && sub_GetTotalDLCmd(p) >= limit) {
        const USHORT victim = sub_GetTTRemoveID(p, static_cast<USHORT>(found));
        if (victim == DLFONT_NOINDEX) break;
        WriteRemove(p, &recs[victim]);
        // Clearing lInUse takes the victim's bytes out of the total, which moves the loop on.
        std::memset(&recs[victim], 0, sizeof(DLFONTREC));
    }
    return static_cast<USHORT>(found);
}
