// The INF driver record: its string pool and the steps that read a driver's
// model, files, monitor, print processor, version and colour profiles from
// its INF file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ltlib.h"

namespace {

// One field as a pooled string; maxBytes (with the zero) 0 means any size.
// A field longer than maxBytes fails, as SetupAPI answers for a short buffer.
char* PoolField(const INFCONTEXT* c, DWORD index, LTSTRPOOL* pool, DWORD maxBytes) {
    DWORD need = 0;
    // The first call, with no buffer, asks only for the size, which counts the closing zero. A
    // missing field fails here, before anything is allocated.
    if (!SetupGetStringFieldA(c, index, nullptr, 0, &need) || need == 0) return nullptr;
    if (maxBytes && need > maxBytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nullptr;
    }
    std::string buf(need, '\0');
    if (!SetupGetStringFieldA(c, index, buf.data(), need, nullptr)) return nullptr;
    // The pool makes its own copy and adds its own zero, so need - 1 bytes are handed over and buf
    // may go out of scope. The result is null as well when the pool is full.
    return LTpoolAddN(pool, buf.c_str(), need - 1);
}

// One field into a std::string (no pool).
bool GetField(const INFCONTEXT* c, DWORD index, std::string& out, DWORD maxBytes = 0) {
    DWORD need = 0;
    if (!SetupGetStringFieldA(c, index, nullptr, 0, &need) || need == 0) return false;
    if (maxBytes && need > maxBytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    // The string is first made large enough for the text and the zero that SetupAPI writes, then
    // cut by one, so that size() and later joins do not carry an embedded zero. On a failed second
    // call out holds no usable text.
    out.assign(need, '\0');
    if (!SetupGetStringFieldA(c, index, out.data(), need, nullptr)) return false;
    out.resize(need - 1);
    return true;
}

// SetupAPI answers -1 for a section that is not there and 0 for an empty one, so an empty section
// counts as existing.
bool SectionExists(HINF inf, const char* name) { return SetupGetLineCountA(inf, name) >= 0; }

// The two platform suffixes a models section may carry for one target. getModelsSection looks for
// exact in the whole line before it tries generic; a null means there is nothing to look for.
struct Decoration {
    const char* exact;
    const char* generic;
};

// Targets below 4 have no suffix and so use the undecorated models section. Targets 7 and 8 share
// one pair.
Decoration DecorationOf(int targetIndex) {
    switch (targetIndex) {
    case 4: return {"ntx86.5.1", "ntx86"};
    case 5: return {"ntx86.5.2", "ntx86"};
    case 6: return {"ntx86.6.0", "ntx86"};
    case 7:
    case 8: return {"ntamd64.5.2", "ntamd64"};
    case 9: return {"ntamd64.6.0", "ntamd64"};
    default: return {nullptr, nullptr};
    }
}

// The port kind of a model line, judged by selectModelLine from the start of its hardware id. A
// line with no hardware id, or with another prefix, stays kGeneric.
enum LineKind { kGeneric, kUsb, kLpt };

// The sections whose CopyFiles lines the driver copies: the install section
// and the needed ones.
std::vector<const char*> CopySections(const DRIVERFROMINF* r) {
    // The install section comes first, then the needed ones up to the first null. The vector only
    // borrows pointers from the record's pool, so it must not outlive the record, and getNeeds has
    // to run before it is built.
    std::vector<const char*> s{r->installSection};
    for (int i = 0; i < LT_MAX_NEEDS && r->needs[i]; ++i) s.push_back(r->needs[i]);
    return s;
}

// Puts the staging folder before the file when the running system has index 4 or higher and a
// folder is set, as in "D:\stage" and "a.dll" giving "D:\stage\a.dll". Otherwise the bare name
// comes back.
std::string WithStaging(const DRIVERFROMINF* r, const std::string& file) {
    if (r->runningIndex >= 4 && r->stagingPath && *r->stagingPath) return std::string(r->stagingPath) + "\\" + file;
    return file;
}

// Splits "text,after" at the last comma; false when there is none.
bool SplitLastComma(const std::string& v, std::string& before, std::string& after) {
    // Cutting at the last comma lets the name itself hold commas: "Mon, Two, m.dll" gives "Mon,
    // Two" and "m.dll". Without a comma both outputs stay as they were. Neither output may be the
    // same string as v, since v is read again after before is written.
    char* comma = LTmbsRChr(v.c_str(), ',');
    if (!comma) return false;
    size_t at = static_cast<size_t>(comma - v.c_str());
    before = v.substr(0, at);
    after = v.substr(at + 1);
    auto trim = [](std::string& s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
        size_t b = s.find_first_not_of(" \t");
        s = b == std::string::npos ? std::string() : s.substr(b);
    };
    trim(before);
    trim(after);
    return true;
}

// Builds a list of zero-ended strings closed by one more zero: "a.dll" and "b.dll" take 6 + 6 + 1
// = 13 bytes. An empty list is a single zero byte, so null means only that memory ran out. The
// block comes from malloc, not the pool, and FreeDriverFromInfInst frees it. An empty item would
// end the list early for a reader; Unsafe refuses empty names before they get here.
char* MultiString(const std::vector<std::string>& items) {
    size_t total = 1;
    for (const auto& s : items) total += s.size() + 1;
    char* m = static_cast<char*>(std::malloc(total));
    if (!m) return nullptr;
    size_t off = 0;
    for (const auto& s : items) {
        std::memcpy(m + off, s.c_str(), s.size() + 1);
        off += s.size() + 1;
    }
    m[off] = 0;
    return m;
}

// True means the name must be refused and the caller should give up. The last error is set after
// the log and detail calls, so that they cannot change the code GetDriverData reads later.
bool Unsafe(const char* what, const std::string& name) {
    if (LTisPlainName(name.c_str())) return false;
    LTtrace(2, "getDriverData() unsafe %s in inf [%s]\n", what, name.c_str());
    LTsetFailureDetail("its %s %s is not a plain file name", what, name.c_str());
    SetLastError(ERROR_INVALID_DATA);
    return true;
}

}  // namespace

// Returns 1 only for a name that stays inside the folder it is joined to: not null, not empty, not
// "." or "..", and with no separator, colon or control character. "a.dll" passes; "x\a.dll" and
// "c:a.dll" do not.
int LTisPlainName(const char* name) {
    if (!name || !*name) return 0;
    if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        // In some code pages the second byte of a character equals a backslash, and testing it
        // alone would refuse a good name. The check of p[1] keeps the skip from jumping over the
        // closing zero when the text ends in a lead byte.
        if (IsDBCSLeadByte(*p) && p[1]) {
            ++p;  // a trail byte may be any value
            continue;
        }
        if (*p < 0x20 || *p == '\\' || *p == '/' || *p == ':') return 0;
    }
    return 1;
}

// ---- the pool -------------------------------------------------------------------

char* LTpoolAddN(LTSTRPOOL* pool, const char* text, size_t bytes) {
    // Copies the given bytes, which need no closing zero, and keeps the copy in the next slot. A
    // full pool or failed malloc sets overflow, which nothing here clears again. Callers can
    // therefore add several strings unchecked and test the flag once at the end. Null input
    // returns null without setting it.
    if (!pool || !text) return nullptr;
    if (pool->count >= LT_POOL_SLOTS) {
        pool->overflow = 1;
        LTtrace(2, "LTpoolAdd() the record holds %d strings already\n", LT_POOL_SLOTS);
        return nullptr;
    }
    char* p = static_cast<char*>(std::malloc(bytes + 1));
    if (!p) {
        pool->overflow = 1;
        return nullptr;
    }
    std::memcpy(p, text, bytes);
    p[bytes] = 0;
    pool->slot[pool->count++] = p;
    return p;
}

char* LTpoolAdd(LTSTRPOOL* pool, const char* text) { return text ? LTpoolAddN(pool, text, std::strlen(text)) : nullptr; }

// Takes a string out of the pool without freeing it, so from here on the caller owns it. The match
// is by pointer, not by text: an equal string at another address is left alone.
void LTpoolDrop(LTSTRPOOL* pool, const char* text) {
    if (!pool || !text) return;
    for (int i = pool->count - 1; i >= 0; --i) {
        if (pool->slot[i] != text) continue;
        // The later slots move down by one, which keeps the used slots at 0 to count - 1.
        // LTpoolAddN and LTpoolRelease rely on there being no gap.
        for (int j = i; j + 1 < pool->count; ++j) pool->slot[j] = pool->slot[j + 1];
        pool->slot[--pool->count] = nullptr;
        return;
    }
}

// Frees the strings but not the pool structure, and leaves overflow as it is. Every pointer into
// the pool is dead afterwards, including those stored in the record's driver, monitor and printer
// structures.
void LTpoolRelease(LTSTRPOOL* pool) {
    if (!pool) return;
    for (int i = 0; i < pool->count; ++i) std::free(pool->slot[i]);
    std::memset(pool->slot, 0, sizeof pool->slot);
    pool->count = 0;
}

// ---- the record -------------------------------------------------------------------

DRIVERFROMINF* LTallocDriverRecord(int targetIndex, int installType) {
    // The zeroed block makes every pointer null at the start, so FreeDriverFromInfInst can be
    // called after a failure at any later step.
    auto* r = static_cast<DRIVERFROMINF*>(std::calloc(1, sizeof(DRIVERFROMINF)));
    if (!r) return nullptr;
    r->pool = static_cast<LTSTRPOOL*>(std::calloc(1, sizeof(LTSTRPOOL)));
    if (!r->pool) {
        std::free(r);
        return nullptr;
    }
    r->targetIndex = targetIndex;
    r->installType = installType;
    r->runningIndex = LTgetOSIndex(LTgetOSCode());
    return r;
}

// A given source folder wins; otherwise the folder is cut from the INF path, so "D:\drv\x.inf"
// gives "D:\drv". A path with no separator leaves packageFolder null.
void LTsetPackageFolder(DRIVERFROMINF* r, const char* sourceFolder, const char* infPath) {
    std::string folder = sourceFolder ? sourceFolder : "";
    if (folder.empty() && infPath) {
        folder = infPath;
        const size_t sep = folder.find_last_of("\\/");
        folder = sep == std::string::npos ? std::string() : folder.substr(0, sep);
    }
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    r->packageFolder = folder.empty() ? nullptr : LTpoolAdd(r->pool, folder.c_str());
}

// Staging is released first, while the record and its strings are still whole. The two lists come
// from malloc and are freed one by one, while the other strings go with the pool. The pool
// structure can go only after its slots have been released.
void FreeDriverFromInfInst(DRIVERFROMINF* r) {
    if (!r) return;
    LTreleaseStaging(r);
    std::free(r->driverInfo.pDependentFiles);
    std::free(r->colorProfiles);
    LTpoolRelease(r->pool);
    std::free(r->pool);
    std::free(r);
}

// Finds the models section for the target from the first [Manufacturer] line, where field 0 is the
// maker, field 1 the section name and the fields from 2 on are platform suffixes. The result is a
// pool string that GetDriverData takes back out once a model is chosen.
char* getModelsSection(HINF inf, DRIVERFROMINF* r) {
    INFCONTEXT c;
    if (!SetupFindFirstLineA(inf, "Manufacturer", nullptr, &c)) {
        LTtrace(2, "getModelsSection() no [Manufacturer] line (%u)\n", static_cast<unsigned>(GetLastError()));
        LTsetFailureDetail("it has no [Manufacturer] line");
        return nullptr;
    }
    std::string maker, models;
    if (!GetField(&c, 0, maker, 200)) {
        LTtrace(2, "getModelsSection() no manufacturer\n");
        LTsetFailureDetail("its [Manufacturer] line names no manufacturer");
        return nullptr;
    }
    if (!GetField(&c, 1, models, 300) || models.empty()) {
        // A line that gives no section name uses the maker's name as the section name.
        models = maker;
    } else {
        Decoration d = DecorationOf(r->targetIndex);
        DWORD n = SetupGetFieldCount(&c);
        std::string found;
        // The whole line is searched for the exact suffix before the generic one, so their order
        // in the INF does not matter. For target 5 and "Models,NTx86,NTx86.5.2" the result is
        // "Models.NTx86.5.2"; with only "NTx86" listed it is "Models.NTx86". No match leaves the
        // plain name. The suffix keeps the spelling of the INF.
        for (const char* want : {d.exact, d.generic}) {
            if (!want || !found.empty()) continue;
            for (DWORD i = 2; i <= n; ++i) {
                std::string f;
                if (GetField(&c, i, f, 300) && LTmbsICmp(f.c_str(), want) == 0) {
                    found = f;
                    break;
                }
            }
        }
        if (!found.empty()) models += "." + found;
    }
    return LTpoolAdd(r->pool, models.c_str());
}

// Picks one line of the models section by score and stores its model name, install section and
// hardware id in the record. Returns 0 when the section is missing, no line fits or the pool is
// full.
int selectModelLine(HINF inf, const char* modelsSection, const char* filter, DRIVERFROMINF* r) {
    LONG n = SetupGetLineCountA(inf, modelsSection);
    if (n < 0) {
        LTtrace(2, "selectModelLine() no models section [%s]\n", modelsSection);
        LTsetFailureDetail("it lacks the models section [%s]", modelsSection);
        return 0;
    }
    LONG best = -1;
    int bestScore = 0;
    for (LONG i = 0; i < n; ++i) {
        INFCONTEXT c;
        if (!SetupGetLineByIndexA(inf, modelsSection, static_cast<DWORD>(i), &c)) continue;
        std::string section, hw;
        if (!GetField(&c, 1, section, 200)) continue;
        // The filter is compared with the install section name in field 1, before any platform
        // suffix is added, and not with the model name the user sees. A null or empty filter lets
        // every line through.
        if (filter && *filter && LTmbsCmp(filter, section.c_str()) != 0) continue;
        LineKind kind = kGeneric;
        if (GetField(&c, 2, hw, 500)) {
            if (LTmbsNBICmp(hw.c_str(), "USB", 3) == 0)
                kind = kUsb;
            else if (LTmbsNBICmp(hw.c_str(), "LPTENUM", 7) == 0)
                kind = kLpt;
        }
        int score;
        if (r->installType == 0 || r->installType == 1) {
            LineKind mine = r->installType == 0 ? kUsb : kLpt;
            score = kind == mine ? 3 : kind != kGeneric ? 2 : 1;
        } else {
            score = kind == kLpt ? 3 : 1;
        }
        // The strict comparison keeps the first of several lines with equal score. As the lowest
        // score is 1 and bestScore starts at 0, a single usable line is enough.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (best < 0) {
        LTtrace(2, "selectModelLine() no model line in [%s]\n", modelsSection);
        LTsetFailureDetail("its models section [%s] has no model line", modelsSection);
        return 0;
    }
    INFCONTEXT c;
    SetupGetLineByIndexA(inf, modelsSection, static_cast<DWORD>(best), &c);
    std::string section, hw;
    r->modelName = PoolField(&c, 0, r->pool, 0);
    GetField(&c, 1, section, 200);
    // The first suffixed section that exists replaces the plain name; if neither does, the plain
    // name stays. Whether that section exists is checked later, in getDriverData.
    if (r->targetIndex >= 2) {
        if (SectionExists(inf, (section + ".NTx86").c_str()))
            section += ".NTx86";
        else if (SectionExists(inf, (section + ".NT").c_str()))
            section += ".NT";
    }
    r->installSection = LTpoolAdd(r->pool, section.c_str());
    // The hardware id is optional. Lower-casing works in place on the pool's copy, so the folder
    // name that makeStagingName derives from it is in lower case too.
    if (GetField(&c, 2, hw, 500)) {
        r->hardwareId = LTpoolAdd(r->pool, hw.c_str());
        if (r->hardwareId) LTmbsLwr(r->hardwareId);
    }
    r->modelsSection = LTpoolAdd(r->pool, modelsSection);
    return r->modelName && r->installSection && r->modelsSection && !r->pool->overflow;
}

// Opens the INF files named by the install section's Include entry into the same handle, so that
// their sections can be found like the INF's own. It must run before the needed sections and their
// CopyFiles lines are read. No Include entry counts as success.
int appendIncludes(HINF inf, DRIVERFROMINF* r) {
    INFCONTEXT c;
    if (!SetupFindFirstLineA(inf, r->installSection, "Include", &c)) return 1;
    std::string list;
    if (!GetField(&c, 1, list, 1024)) return 1;
    size_t start = 0;
    // After the last piece start becomes size() + 1, which ends the loop. Blank pieces are passed
    // over: "a.inf, ,b.inf" opens two files.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        size_t b = name.find_first_not_of(" \t");
        if (b == std::string::npos) continue;
        name = name.substr(b, name.find_last_not_of(" \t") - b + 1);
        if (!LTisPlainName(name.c_str())) {
            LTtrace(2, "appendIncludes() unsafe include file [%s]\n", name.c_str());
            LTsetFailureDetail("its install section [%s] includes %s, which is not a plain file name",
                               r->installSection, name.c_str());
            SetLastError(ERROR_INVALID_DATA);
            return 0;
        }
        if (!SetupOpenAppendInfFileA(name.c_str(), inf, nullptr)) {
            DWORD e = GetLastError();
            LTtrace(2, "appendIncludes() SetupOpenAppendInfFile(%s) failed with LastError=%u\n", name.c_str(),
                    static_cast<unsigned>(e));
            // Only an included file reported as invalid data stops the reading. Any other failure
            // to open one is logged and the work goes on with the sections at hand.
            if (e == ERROR_INVALID_DATA) return 0;
        }
    }
    return 1;
}

// Gathers the section names from the Needs lines of the install section into r->needs, in the
// order of the INF. CopySections reads the array up to its first null.
int getNeeds(HINF inf, DRIVERFROMINF* r) {
    INFCONTEXT c;
    int count = 0;
    for (BOOL ok = SetupFindFirstLineA(inf, r->installSection, "Needs", &c); ok;
         ok = SetupFindNextMatchLineA(&c, "Needs", &c)) {
        DWORD n = SetupGetFieldCount(&c);
        for (DWORD i = 1; i <= n && i <= LT_MAX_NEEDS; ++i) {
            char* s = PoolField(&c, i, r->pool, 0);
            if (!s) continue;
            if (count >= LT_MAX_NEEDS) {
                LTtrace(2, "getNeeds() more than %d needed sections in [%s]\n", LT_MAX_NEEDS, r->installSection);
                LTsetFailureDetail("its install section [%s] needs more than %d sections", r->installSection,
                                   LT_MAX_NEEDS);
                SetLastError(ERROR_INVALID_DATA);
                return 0;
            }
            // The closing null is written after each entry, so after the last permitted one it
            // lands at index LT_MAX_NEEDS. The array must therefore have LT_MAX_NEEDS + 1 places.
            r->needs[count++] = s;
            r->needs[count] = nullptr;
        }
    }
    return !r->pool->overflow;
}

// Returns the catalog's path below sourceFolder, or null. A null alone does not tell a missing
// entry from a refused one: *failed becomes 1 for a name that is not plain or a path that is too
// long. It is never reset here, so the caller must clear it first.
char* getCatalogPath(HINF inf, const char* sourceFolder, DRIVERFROMINF* r, int* failed) {
    LONG n = SetupGetLineCountA(inf, "Version");
    for (LONG i = 0; i < n; ++i) {
        INFCONTEXT c;
        std::string key, name;
        if (!SetupGetLineByIndexA(inf, "Version", static_cast<DWORD>(i), &c) || !GetField(&c, 0, key)) continue;
        if (LTmbsICmp(key.c_str(), "Catalogfile") != 0) continue;
        if (!GetField(&c, 1, name, MAX_PATH)) return nullptr;
        if (!LTisPlainName(name.c_str())) {
            LTtrace(2, "getCatalogPath() unsafe catalog file [%s]\n", name.c_str());
            SetLastError(ERROR_INVALID_DATA);
            if (failed) *failed = 1;
            return nullptr;
        }
        std::string path = std::string(sourceFolder ? sourceFolder : "") + "\\" + name;
        // The path and its zero must fit into MAX_PATH, which allows 259 bytes of text.
        if (path.size() >= MAX_PATH) {
            LTtrace(2, "getCatalogPath() the catalog path is longer than %d bytes\n", MAX_PATH);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            if (failed) *failed = 1;
            return nullptr;
        }
        return LTpoolAdd(r->pool, path.c_str());
    }
    return nullptr;
}

// Counts the files behind the CopyFiles lines: an "@file" entry is one, a section name adds its
// number of lines. "@a.dll,FILES" with five lines in FILES gives 6. A section that is missing or
// empty adds nothing, and a field that cannot be read makes the whole result 0.
int GetCopyFileCount(HINF inf, DRIVERFROMINF* r) {
    int count = 0;
    for (const char* sec : CopySections(r)) {
        INFCONTEXT c;
        for (BOOL ok = SetupFindFirstLineA(inf, sec, "CopyFiles", &c); ok; ok = SetupFindNextMatchLineA(&c, "CopyFiles", &c)) {
            DWORD n = SetupGetFieldCount(&c);
            for (DWORD i = 1; i <= n; ++i) {
                std::string f;
                if (!GetField(&c, i, f, MAX_PATH)) return 0;
                if (!f.empty() && f[0] == '@') {
                    ++count;
                    continue;
                }
                LONG lines = SetupGetLineCountA(inf, f.c_str());
                if (lines > 0) count += lines;
            }
        }
    }
    return count;
}

// Reads the provider, driver date and driver version, all optional. The result is 1 in every case,
// and a value that is missing or does not parse leaves its field zero or null.
int getVersionInfo(HINF inf, DRIVERFROMINF* r) {
    LONG n = SetupGetLineCountA(inf, "Version");
    for (LONG i = 0; i < n; ++i) {
        INFCONTEXT c;
        std::string key, value;
        if (!SetupGetLineByIndexA(inf, "Version", static_cast<DWORD>(i), &c) || !GetField(&c, 0, key)) continue;
        if (LTmbsICmp(key.c_str(), "Provider") == 0) {
            if (GetField(&c, 1, value)) r->provider = LTpoolAdd(r->pool, value.c_str());
        } else if (LTmbsICmp(key.c_str(), "DriverVer") == 0) {
            if (GetField(&c, 1, value)) {
                unsigned m = 0, d = 0, y = 0;
                SYSTEMTIME st{};
                // The date is written month first. SystemTimeToFileTime refuses an impossible one
                // such as month 13, and driverDate then stays zero.
                if (std::sscanf(value.c_str(), "%u/%u/%u", &m, &d, &y) == 3) {
                    st.wYear = static_cast<WORD>(y);
                    st.wMonth = static_cast<WORD>(m);
                    st.wDay = static_cast<WORD>(d);
                    FILETIME ft{};
                    if (SystemTimeToFileTime(&st, &ft)) r->driverDate = ft;
                }
            }
            if (GetField(&c, 2, value)) {
                unsigned a = 0, b = 0, cc = 0, dd = 0;
                int used = 0;
                // All four parts are needed and each must fit 16 bits, or it would spill into its
                // neighbour. They are packed with the first part highest: 6.1.7600.16385 becomes
                // 0x000600011DB04001.
                if (std::sscanf(value.c_str(), "%u.%u.%u.%u%n", &a, &b, &cc, &dd, &used) == 4 && a <= 0xFFFF &&
                    b <= 0xFFFF && cc <= 0xFFFF && dd <= 0xFFFF)
                    r->driverVersion = (ULONGLONG{a} << 48) | (ULONGLONG{b} << 32) | (ULONGLONG{cc} << 16) | dd;
            }
        }
    }
    return 1;
}

int getOEMUrl(HINF inf, DRIVERFROMINF* r) {
    if (!r->modelsSection) return 1;
    LONG n = SetupGetLineCountA(inf, "OEM URLS");
    for (LONG i = 0; i < n; ++i) {
        INFCONTEXT c;
        std::string key, url;
        if (!SetupGetLineByIndexA(inf, "OEM URLS", static_cast<DWORD>(i), &c) || !GetField(&c, 0, key)) continue;
        // The loop does not stop at a match, so the last matching line wins. A URL it replaces
        // stays in the pool until the record is freed.
        if (LTmbsICmp(key.c_str(), r->modelsSection) == 0 && GetField(&c, 1, url))
            r->oemUrl = LTpoolAdd(r->pool, url.c_str());
    }
    return 1;
}

// Makes a folder name from the part of a hardware id after its last backslash, or after a leading
// "*" when there is no backslash: "usbprint\abc-12" gives "abc_12". On failure it returns 0, and
// name is empty if there was room to write it.
int LTstagingNameOf(const char* hardwareId, char* name, size_t size) {
    if (!name || size < 2) return 0;
    name[0] = 0;
    if (!hardwareId || !*hardwareId) return 0;
    const char* slash = LTmbsRChr(hardwareId, '\\');
    const char* part = slash ? slash + 1 : (hardwareId[0] == '*' ? hardwareId + 1 : hardwareId);
    // The part may have at most size - 2 bytes, so the text and its zero both fit into the size -
    // 1 bytes passed to the copy. A longer part is refused, not shortened.
    if (std::strlen(part) >= size - 1) return 0;
    LTmbsNBCpy(name, part, size - 1);
    for (char* p = name; *p; ++p) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '-' || *p == '/') *p = '_';
    }
    // The folder must be one plain folder below the driver directory.
    if (!LTisPlainName(name)) {
        name[0] = 0;
        return 0;
    }
    return 1;
}

// Uses the name taken from the hardware id only when the target is the running system. In other
// cases, or when the id gives no plain folder, a temporary name with digits from clock() is used.
// selectModelLine must have set hardwareId before.
char* makeStagingName(DRIVERFROMINF* r) {
    char name[MAX_PATH] = "";
    if (r->targetIndex == r->runningIndex && r->hardwareId && *r->hardwareId &&
        !LTstagingNameOf(r->hardwareId, name, sizeof name))
        LTtrace(2, "makeStagingName() hardware id [%s] names no plain folder\n", r->hardwareId);
    if (!name[0]) std::snprintf(name, sizeof name, "__QuilletTemp_%04d", static_cast<int>(clock() % 10000));
    r->stagingName = LTpoolAdd(r->pool, name);
    return r->stagingName;
}

int getDriverData(HINF inf, DRIVERFROMINF* r) {
    INFCONTEXT c;
    // The model's install section, and the data section it names, must be
    // there: the driver's files are read from them, and an INF without them
    // describes no driver (its defaults would pass for one).
    if (!SectionExists(inf, r->installSection)) {
        LTtrace(2, "getDriverData() no install section [%s]\n", r->installSection);
        LTsetFailureDetail("it lacks the install section [%s] of the model %s", r->installSection,
                           r->modelName ? r->modelName : "");
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    // The driver's keys are looked up in the section named by DataSection. Without that entry, or
    // when its value cannot be read, the install section serves as the data section too.
    std::string dataSection = r->installSection;
    if (SetupFindFirstLineA(inf, r->installSection, "DataSection", &c)) {
        std::string v;
        if (GetField(&c, 1, v, 200)) dataSection = v;
        if (!SectionExists(inf, dataSection.c_str())) {
            LTtrace(2, "getDriverData() no data section [%s]\n", dataSection.c_str());
            LTsetFailureDetail("it lacks the data section [%s] that the install section [%s] names",
                               dataSection.c_str(), r->installSection);
            SetLastError(ERROR_INVALID_DATA);
            return 0;
        }
    }
    if (r->targetIndex < 0 || r->targetIndex > 9) return 0;
    DRIVER_INFO_6A& di = r->driverInfo;
    // The spooler's driver version: 0 for targets 0 and 1, 2 for target 2 and 3 for the rest.
    di.cVersion = r->targetIndex <= 1 ? 0 : r->targetIndex == 2 ? 2 : 3;
    di.pName = r->modelName;
    // This text does not come from the pool and is not freed with the record; the cast is there
    // only because the structure wants a non-const pointer.
    di.pEnvironment = const_cast<char*>(LTgetEnvironment(r->targetIndex));

    struct Found {
        std::string value;
        bool present = false;
        std::string section;
    };
    // Looks in the data section first, then in the install section. The first section that has the
    // key decides, even if its value cannot be read. The section is kept so that the monitor and
    // print processor steps can find the same line again and read its second field.
    auto find = [&](const char* key) {
        Found f;
        for (const std::string& sec : {dataSection, std::string(r->installSection)}) {
            INFCONTEXT k;
            if (!SetupFindFirstLineA(inf, sec.c_str(), key, &k)) continue;
            f.section = sec;
            f.present = GetField(&k, 1, f.value);
            return f;
        }
        return f;
    };
    auto fileKey = [&](const char* key, const std::string& fallback, char** into) -> bool {
        Found f = find(key);
        std::string v = f.present ? f.value : fallback;
        // No value at all is not an error here and leaves the pointer null, which is right for an
        // optional help file. The driver, data and config files are tested at the end of the
        // function.
        if (v.empty()) return true;
        if (Unsafe("file name", v)) return false;
        *into = LTpoolAdd(r->pool, WithStaging(r, v).c_str());
        return *into != nullptr;
    };
    Found driverFile = find("DriverFile");
    std::string driverValue = driverFile.present ? driverFile.value : std::string(r->installSection);
    // Without their own keys the driver and data files take the install section's name, while the
    // config file takes the driver file's value. With only "DriverFile=rx.dll" given, driver and
    // config are rx.dll and the data file is named after the section.
    if (!fileKey("DriverFile", r->installSection, &di.pDriverPath)) return 0;
    if (!fileKey("DataFile", r->installSection, &di.pDataFile)) return 0;
    if (!fileKey("ConfigFile", driverValue, &di.pConfigFile)) return 0;
    if (!fileKey("HelpFile", std::string(), &di.pHelpFile)) return 0;
    Found datatype = find("DefaultDataType");
    if (datatype.present) di.pDefaultDataType = LTpoolAdd(r->pool, datatype.value.c_str());
    r->printerTemplate.pDatatype = di.pDefaultDataType;

    // The language monitor: one field "name,dll" or two fields.
    Found monitor = find("LanguageMonitor");
    if (monitor.present) {
        r->monitorInfo.pEnvironment = di.pEnvironment;
        INFCONTEXT k;
        SetupFindFirstLineA(inf, monitor.section.c_str(), "LanguageMonitor", &k);
        std::string dll, name, after;
        if (GetField(&k, 2, dll) && !dll.empty()) {
            if (Unsafe("monitor file", dll)) return 0;
            di.pMonitorName = LTpoolAdd(r->pool, monitor.value.c_str());
            r->monitorInfo.pName = di.pMonitorName;
            r->monitorInfo.pDLLName = LTpoolAdd(r->pool, WithStaging(r, dll).c_str());
        } else if (SplitLastComma(monitor.value, name, after)) {
            if (Unsafe("monitor file", after)) return 0;
            di.pMonitorName = LTpoolAdd(r->pool, name.c_str());
            r->monitorInfo.pName = di.pMonitorName;
            r->monitorInfo.pDLLName = LTpoolAdd(r->pool, after.c_str());
        } else {
            // With no DLL named in either form, the whole value is kept as the monitor name and
            // pDLLName stays null. The driver is still accepted.
            di.pMonitorName = LTpoolAdd(r->pool, monitor.value.c_str());
            LTtrace(2, "getDriverData() invalid language monitor entry in inf [%s]\n", monitor.value.c_str());
        }
    }

    // The print processor, at least "WinPrint".
    Found processor = find("PrintProcessor");
    r->printerTemplate.pPrintProcessor = LTpoolAdd(r->pool, processor.present ? processor.value.c_str() : "WinPrint");
    if (processor.present) {
        INFCONTEXT k;
        SetupFindFirstLineA(inf, processor.section.c_str(), "PrintProcessor", &k);
        std::string dll, name, after;
        if (GetField(&k, 2, dll) && !dll.empty()) {
            if (Unsafe("print processor file", dll)) return 0;
            r->printProcessorDll = LTpoolAdd(r->pool, dll.c_str());
        } else if (SplitLastComma(processor.value, name, after)) {
            if (Unsafe("print processor file", after)) return 0;
            // The pointer first held the whole value, comma included; it is replaced here by the
            // name part alone. The earlier string stays in the pool until the record is freed.
            r->printerTemplate.pPrintProcessor = LTpoolAdd(r->pool, name.c_str());
            r->printProcessorDll = LTpoolAdd(r->pool, after.c_str());
        } else {
            LTtrace(2, "getDriverData() invalid print processor entry in inf [%s]\n", processor.value.c_str());
        }
    }

    // The entries the driver copies.
    std::vector<std::string> entries;
    for (const char* sec : CopySections(r)) {
        for (BOOL ok = SetupFindFirstLineA(inf, sec, "CopyFiles", &c); ok; ok = SetupFindNextMatchLineA(&c, "CopyFiles", &c)) {
            DWORD n = SetupGetFieldCount(&c);
            for (DWORD i = 1; i <= n; ++i) {
                std::string e;
                if (!GetField(&c, i, e) || e.empty()) continue;
                // A name that is neither an "@file" nor an existing section is dropped here, so
                // the loop below deals only with entries it can read.
                if (e[0] == '@' || SectionExists(inf, e.c_str())) entries.push_back(e);
            }
        }
    }
    // The default destination.
    int defaultId = -1;
    std::string defaultText;
    if (SetupFindFirstLineA(inf, "DestinationDirs", "DefaultDestDir", &c)) {
        INT v = 0;
        defaultId = SetupGetIntField(&c, 1, &v) ? v : 66000;
        GetField(&c, 1, defaultText);
    }
    auto toDriverDir = [&](const std::string& text) {
        return text == "66000" || (r->targetIndex <= 1 && (text == "11" || text == "12"));
    };
    const bool defaultToDriver = defaultId != -1 && toDriverDir(defaultText);
    std::vector<std::string> profiles, dependents;
    for (const std::string& e : entries) {
        // A file named directly has no DestinationDirs line of its own, so the default destination
        // alone decides where it belongs. A lone "@" leaves an empty name, which Unsafe refuses.
        if (e[0] == '@') {
            std::string file = e.substr(1);
            if (Unsafe("file name", file)) return 0;
            if (defaultId == 66003 || defaultId == 23) profiles.push_back(file);
            if (defaultToDriver) dependents.push_back(file);
            continue;
        }
        INFCONTEXT own;
        bool hasOwn = SetupFindFirstLineA(inf, "DestinationDirs", e.c_str(), &own);
        INT ownId = 0;
        std::string ownText, sub;
        if (hasOwn) {
            SetupGetIntField(&own, 1, &ownId);
            GetField(&own, 1, ownText);
            // A sub-folder of the driver directory ("66000,RXPCL"): its files
            // are the driver's under that folder.
            GetField(&own, 2, sub);
            while (!sub.empty() && sub.back() == '\\') sub.pop_back();
            if (!sub.empty()) {
                // Each part of the sub-folder is checked by itself, so "..", an empty part or a
                // drive colon stops the reading. "RXPCL\fonts\" loses its last backslash, passes
                // as "RXPCL" and "fonts", and gets one backslash back for joining with the file
                // name.
                for (std::string rest = sub; !rest.empty();) {
                    size_t sep = rest.find('\\');
                    if (Unsafe("destination folder", rest.substr(0, sep))) return 0;
                    rest = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
                }
                sub += '\\';
            }
        }
        LONG lines = SetupGetLineCountA(inf, e.c_str());
        if (lines < 0) return 0;
        bool colour = hasOwn && (ownId == 66003 || ownId == 23);
        bool driverDir = hasOwn ? toDriverDir(ownText) : defaultToDriver;
        for (LONG i = 0; i < lines; ++i) {
            INFCONTEXT l;
            if (!SetupGetLineByIndexA(inf, e.c_str(), static_cast<DWORD>(i), &l)) return 0;
            std::string f0, f1;
            if (colour && GetField(&l, 0, f0)) {
                if (Unsafe("colour profile", f0)) return 0;
                profiles.push_back(f0);
            }
            if (driverDir && GetField(&l, 1, f1)) {
                if (Unsafe("file name", f1)) return 0;
                // Field 1 of a file list line is the destination name, so a file renamed by the
                // copy is listed under its new name. With the sub-folder "RXPCL" and no staging
                // folder, "a.dat" becomes "RXPCL\a.dat".
                dependents.push_back(WithStaging(r, sub + f1));
            }
        }
    }
    r->colorProfiles = MultiString(profiles);
    di.pDependentFiles = MultiString(dependents);
    if (!r->colorProfiles || !di.pDependentFiles) return 0;

    // These values were stored by getVersionInfo, getOEMUrl and selectModelLine, which must have
    // run before. The pointers are shared with the record, not copied.
    di.ftDriverDate = r->driverDate;
    di.dwlDriverVersion = r->driverVersion;
    di.pszMfgName = r->modelsSection;
    di.pszOEMUrl = r->oemUrl;
    di.pszHardwareID = r->hardwareId;
    di.pszProvider = r->provider;
    // The overflow test covers the pool additions above whose results were not checked one by one.
    // The help file, monitor and data type may be missing, but the driver, data and config files
    // may not.
    return !r->pool->overflow && di.pDriverPath && di.pDataFile && di.pConfigFile;
}

// Opens the INF the way both readers do: the "USB" class first for a USB
// printer of Windows 9x, else (or when that fails) the "Printer" class.
HINF LTopenDriverInf(const char* infPath, DRIVERFROMINF* r, int* usbClass) {
    if (usbClass) *usbClass = 0;
    HINF inf = INVALID_HANDLE_VALUE;
    if (r->installType != 0) {
        r->infKind = 0;
    } else if (r->targetIndex > 1) {
        r->infKind = 3;
    } else {
        // The class name makes SetupAPI refuse an INF of another class. That failure is expected,
        // and the handle then stays invalid so that the "Printer" class is tried next.
        inf = SetupOpenInfFileA(infPath, "USB", INF_STYLE_WIN4, nullptr);
        if (inf != INVALID_HANDLE_VALUE) {
            r->infKind = 2;
            if (usbClass) *usbClass = 1;
        }
    }
    UINT line = 0;
    if (inf == INVALID_HANDLE_VALUE) inf = SetupOpenInfFileA(infPath, "Printer", INF_STYLE_WIN4, &line);
    if (inf == INVALID_HANDLE_VALUE) {
        // The error code is saved before the detail text is built and put back afterwards, because
        // the calls in between may change it and the caller reads it with GetLastError.
        const DWORD e = GetLastError();
        // What is wrong with it, as the reader says.
        const std::string problem = rx::InfReadProblem();
        if (line)
            LTsetFailureDetail("the INF file %s cannot be read: line %u %s", infPath ? infPath : "", line,
                               problem.empty() ? "is not of the INF syntax" : problem.c_str());
        else if (!problem.empty())
            LTsetFailureDetail("the INF file %s cannot be read: %s", infPath ? infPath : "", problem.c_str());
        else
            LTsetFailureDetail("the INF file %s cannot be read", infPath ? infPath : "");
        SetLastError(e);
    }
    return inf;
}

void LTnameInfInFailure(const char* infPath) {
    // The detail is copied before it is replaced, because the new text is built from the old. "it
    // has no [Manufacturer] line" becomes "the INF file x.inf cannot be used: it has no
    // [Manufacturer] line", which is why the details set by the steps begin with "it" or "its".
    const std::string detail = LTgetFailureDetail();
    const std::string inf = "the INF file " + LTshownText(infPath);
    if (detail.rfind(inf, 0) == 0) return;  // named already
    if (detail.empty())
        LTsetFailureDetailUtf8("%s cannot be used", inf.c_str());
    else
        LTsetFailureDetailUtf8("%s cannot be used: %s", inf.c_str(), detail.c_str());
}

// Runs the reading steps in order on a new record. On success the caller owns *out and must
// release it with FreeDriverFromInfInst. With a null out the INF is only tried: the record is
// freed and the result still tells whether it could be read.
int GetDriverData(const char* infPath, const char* filter, int targetIndex, int installType, DRIVERFROMINF** out) {
    if (out) *out = nullptr;
    LTtrace(0, "GetDriverData() start [%s]\n", infPath ? infPath : "");
    DRIVERFROMINF* r = LTallocDriverRecord(targetIndex, installType);
    if (!r) return 0;
    LTsetPackageFolder(r, nullptr, infPath);
    if (installType == 0 && targetIndex <= 1) r->infKind = 2;
    int usb = 0;
    HINF inf = LTopenDriverInf(infPath, r, &usb);
    if (installType == 0 && targetIndex <= 1) r->infKind = 2;  // set in every case here
    if (inf == INVALID_HANDLE_VALUE) {
        LTsetLastError(static_cast<int>(GetLastError()));
        LTtrace(2, "GetDriverData() SetupOpenInfFile(%s) failed with LastError=%u\n", infPath ? infPath : "",
                static_cast<unsigned>(GetLastError()));
        FreeDriverFromInfInst(r);
        return 0;
    }
    int ok = 0;
    do {
        // With no file name SetupAPI appends the INF files listed under LayoutFile in [Version].
        // Many INFs list none, so a failure is only logged unless the data is invalid.
        if (!SetupOpenAppendInfFileA(nullptr, inf, nullptr)) {
            DWORD e = GetLastError();
            LTtrace(2, "GetDriverData() SetupOpenAppendInfFile() failed with LastError=%u\n", static_cast<unsigned>(e));
            if (e == ERROR_INVALID_DATA) break;
        }
        char* models = getModelsSection(inf, r);
        if (!models) break;
        int selected = selectModelLine(inf, models, filter, r);
        // selectModelLine has stored its own copy of the name, so this one is no longer needed. It
        // must leave the pool before it is freed, or LTpoolRelease would free it a second time.
        LTpoolDrop(r->pool, models);
        std::free(models);
        if (!selected) break;
        // The order matters: included files must be open before the needed sections are used, and
        // getDriverData comes last because it reads the values the earlier steps stored.
        if (!appendIncludes(inf, r) || !getNeeds(inf, r) || !getVersionInfo(inf, r) || !getOEMUrl(inf, r) ||
            !makeStagingName(r) || !getDriverData(inf, r))
            break;
        ok = !r->pool->overflow;
    } while (false);
    if (!ok) {
        // The error is read before the log call and before the INF is closed, as both may change
        // it. A zero is replaced, so that a failure is never stored as success.
        DWORD e = GetLastError();
        LTsetLastError(static_cast<int>(e ? e : ERROR_INVALID_DATA));
        LTtrace(2, "GetDriverData() failed [%s]\n", infPath ? infPath : "");
        LTnameInfInFailure(infPath);
    }
    SetupCloseInfFile(inf);
    if (!ok || !out) {
        FreeDriverFromInfInst(r);
        return ok;
    }
    *out = r;
    return 1;
}
