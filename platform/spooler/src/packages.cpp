// The driver store of Vista: packages uploaded from their INF, drivers
// installed from a stored package.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "setupint.h"
#include "spooler.h"

namespace fs = std::filesystem;
using namespace rx::setup;

namespace {

// A file copy of the store, failing as on a full disk when the fault
// switch says so; the copies of one package count as one write (`first`
// tells the first of them and is cleared).
void CopyInto(const fs::path& from, const fs::path& to, std::error_code& ec, bool& first) {
    // Callers pass one flag through all the copies of an operation, so FaultWrite is asked once,
    // with the path of the first file, and the later copies ask FaultDiskFull alone. A fresh flag
    // for each file would count every file as a write of its own.
    const bool full = first ? rx::FaultWrite(to.string()) : rx::FaultDiskFull();
    first = false;
    if (full) {
        ec = std::make_error_code(std::errc::no_space_on_device);
        return;
    }
    // copy_file clears ec when it succeeds, so callers may test ec right after CopyInto even if an
    // earlier create_directories left an error in it.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

// Keeps the low 16 bits of the code under the failure bits of the Win32 facility:
// ERROR_FILE_NOT_FOUND (2) becomes 0x80070002. Zero stays 0, which is success.
HRESULT FromWin32(DWORD e) { return e ? static_cast<HRESULT>(0x80070000u | (e & 0xFFFFu)) : 0; }

std::string StoreRoot() {
    std::string marker = rx::StatePath("driverstore/.");  // creates the folder
    // Cuts the trailing "/." again, so the result ends in "driverstore" without a separator.
    // InStore relies on that when it looks for the '/' after the root.
    return marker.substr(0, marker.size() - 2);
}

std::string Lower(std::string s) { return FoldAscii(s); }

// Loads a printer INF with its layout files.
DWORD Load(const std::string& path, Inf& inf) {
    // Gives a Win32 code, 0 for success. The main INF is pushed into inf.files before the layouts,
    // and files.front() below counts on it being first.
    auto file = std::make_unique<InfFile>();
    UINT line = 0;
    if (DWORD rc = ReadInfFile(path, *file, &line)) return rc;
    inf.language = GetUserDefaultLangID();
    inf.Merge(*file);
    inf.files.push_back(std::move(file));
    const Section* v = inf.Find("Version");
    bool win4 = false;
    // The layout names are gathered first and merged after the loop, so inf does not change while
    // the lines of its Version section are being walked.
    std::vector<std::string> layouts;
    if (v)
        for (const Line* l : v->lines) {
            std::string key, value;
            if (!inf.Field(*l, 0, key) || !inf.Field(*l, 1, value)) continue;
            // Either signature will do, in any case of letters. With no Version section or no
            // Signature line win4 stays false and the INF is refused as the wrong style.
            if (EqualNoCase(key, "Signature")) win4 = EqualNoCase(value, "$Windows NT$") || EqualNoCase(value, "$Chicago$");
            if (EqualNoCase(key, "LayoutFile"))
                for (DWORD i = 1; i <= l->fields.size(); ++i)
                    if (inf.Field(*l, i, value) && !value.empty()) layouts.push_back(value);
        }
    if (!win4) return ERROR_WRONG_INF_STYLE;
    for (const auto& name : layouts) {
        // A layout name that fails this test ends the whole load, whereas a layout that is not
        // found or cannot be read is just passed over.
        if (!StaysInside(name, false)) return ERROR_INVALID_DATA;
        std::string p = FindInFolder(inf.files.front()->folder, AnsiToUtf8(name));
        if (p.empty()) continue;
        auto lf = std::make_unique<InfFile>();
        if (ReadInfFile(p, *lf, &line) == ERROR_SUCCESS) {
            inf.Merge(*lf);
            inf.files.push_back(std::move(lf));
        }
    }
    return ERROR_SUCCESS;
}

// The first line with the key wins when there are several. A missing section and a missing key
// both give null, which Value accepts.
const Line* KeyLine(const Inf& inf, std::string_view section, std::string_view key) {
    const Section* s = inf.Find(section);
    if (!s) return nullptr;
    for (const Line* l : s->lines) {
        std::string k;
        if (l->hasKey && inf.Field(*l, 0, k) && EqualNoCase(k, key)) return l;
    }
    return nullptr;
}

std::string Value(const Inf& inf, const Line* l, DWORD i) {
    std::string v;
    // A null line gives "", so a KeyLine lookup can be passed straight in. The caller cannot tell
    // a missing line from an empty field.
    if (l) inf.Field(*l, i, v);
    return v;
}

// Where the INF places a source file below its folder (disk path and
// sub-folder of [SourceDisksFiles]), with its name; "" when a name leaves
// the folder.
bool SourceRel(const Inf& inf, const std::string& file, std::string& rel) {
    // The first section that lists the file decides, the decorated ones before the plain one. The
    // file name itself is not checked here: callers pass a source that Entries has already
    // accepted.
    for (const char* dec : {".x86", ".amd64", ""}) {
        const Line* fl = KeyLine(inf, std::string("SourceDisksFiles") + dec, file);
        if (!fl) continue;
        std::string disk = Value(inf, fl, 1), sub = Value(inf, fl, 2), path;
        const Line* dl = KeyLine(inf, std::string("SourceDisksNames") + dec, disk);
        // The disk is looked up under the decoration that listed the file, then in the plain
        // section. If neither knows it, dl is null and path comes out empty, leaving just the
        // sub-folder.
        if (!dl) dl = KeyLine(inf, "SourceDisksNames", disk);
        path = Value(inf, dl, 4);
        while (!path.empty() && (path.front() == '\\' || path.front() == '/')) path.erase(0, 1);
        // Leading separators are gone by now ("\i386" has become "i386"), and "." stands for the
        // INF's own folder, so both forms end up relative to it.
        if (path == ".") path.clear();
        if ((!path.empty() && !StaysInside(path, true)) || (!sub.empty() && !StaysInside(sub, true))) return false;
        rel = JoinWin(JoinWin(path, sub), file);
        return true;
    }
    // No section lists the file, so it is taken to lie beside the INF.
    rel = file;
    return true;
}

// Every (target, source) file a CopyFiles entry names, with the entry's
// destination id.
struct CopyItem {
    // The target is the name the file gets, the source the name it has in the package. They are
    // equal unless the CopyFiles line renames the file.
    std::string target, source;
    int dirId = -1;
    std::string sub;  // a sub-folder of the destination ("66000,RXPCL"), or empty
};

bool Entries(const Inf& inf, const std::string& section, std::vector<CopyItem>& out) {
    // Appends to out, so a caller can gather several sections in one list. A section that does not
    // exist adds nothing and is no error. After a false return out may be partly filled and must
    // not be used.
    const Section* s = inf.Find(section);
    if (!s) return true;
    const Line* def = KeyLine(inf, "DestinationDirs", "DefaultDestDir");
    // Without a DefaultDestDir line the id falls back to 11. atoi reads just the leading number,
    // and text that is no number gives 0.
    int defId = def ? std::atoi(Value(inf, def, 1).c_str()) : 11;
    for (const Line* l : s->lines) {
        std::string key;
        if (!l->hasKey || !inf.Field(*l, 0, key) || !EqualNoCase(key, "CopyFiles")) continue;
        for (DWORD i = 1; i <= l->fields.size(); ++i) {
            std::string e = Value(inf, l, i);
            if (e.empty()) continue;
            // "@RX.DLL" names one file directly: target and source are both RX.DLL, with the
            // default destination and no sub-folder.
            if (e[0] == '@') {
                out.push_back({e.substr(1), e.substr(1), defId, {}});
                continue;
            }
            const Section* list = inf.Find(e);
            if (!list) continue;
            const Line* own = KeyLine(inf, "DestinationDirs", e);
            // A list's own line in DestinationDirs goes before the default: "66000,RXPCL" gives id
            // 66000 and sub-folder RXPCL.
            int id = own ? std::atoi(Value(inf, own, 1).c_str()) : defId;
            std::string sub = own ? Value(inf, own, 2) : std::string();
            if (!sub.empty() && !StaysInside(sub, true)) return false;
            for (const Line* f : list->lines) {
                // Field 1 is the target and field 2 the source. An empty field 1 falls back to
                // field 0, and an empty source means the file is not renamed, so it takes the
                // target's name.
                std::string t = Value(inf, f, 1);
                if (t.empty()) inf.Field(*f, 0, t);
                std::string src = Value(inf, f, 2);
                out.push_back({t, src.empty() ? t : src, id, sub});
            }
        }
    }
    // One name that fails the check rejects the whole list. Callers build paths from both names
    // afterwards, so the check has to come before any of them is used.
    for (const auto& c : out)
        if (!StaysInside(c.target, false) || !StaysInside(c.source, false)) return false;
    return true;
}

uint64_t Digest(const std::string& bytes) {
    // The multiplication wraps modulo 2^64, which is well defined for unsigned values. The result
    // becomes part of a package's folder name, so changing a constant or the order of the two
    // steps would give an INF already stored a second folder.
    uint64_t h = 1469598103934665603ull;
    // Reading through unsigned char keeps bytes above 0x7F from being sign-extended into the high
    // bits.
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

bool InStore(const std::string& path) {
    std::error_code ec;
    // Both paths are resolved first, so ".." and links are judged by where they lead. The path
    // need not exist: true tells where it lies, not that there is a file.
    fs::path p = fs::weakly_canonical(path, ec), root = fs::weakly_canonical(StoreRoot(), ec);
    auto r = root.string();
    // The '/' after the root keeps a neighbour such as "driverstore2" out, and the length test
    // excludes the root itself.
    return !ec && p.string().size() > r.size() && p.string().compare(0, r.size(), r) == 0 && p.string()[r.size()] == '/';
}

// The system's INF folder, where a package's INF is published.
std::string InfFolder() { return rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\inf")); }

// The published "oem<n>.inf" files of the INF folder with the given bytes.
std::vector<fs::path> PublishedCopies(const std::string& bytes) {
    std::vector<fs::path> out;
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields an empty walk, hence an empty list,
    // instead of an exception.
    for (const auto& f : fs::directory_iterator(InfFolder(), ec)) {
        std::string n = Lower(f.path().filename().string());
        // Just digits may stand between "oem" and ".inf". For "oem12.inf" the first non-digit from
        // index 3 is at 5, which is 9 - 4; "oem1a.inf" stops at 4 and is refused. The shortest
        // name that fits, "oem0.inf", has 8 characters.
        if (n.size() < 8 || n.compare(0, 3, "oem") != 0 || n.compare(n.size() - 4, 4, ".inf") != 0 ||
            n.find_first_not_of("0123456789", 3) != n.size() - 4 || !f.is_regular_file(ec) || f.is_symlink(ec))
            continue;
        std::ifstream in(f.path(), std::ios::binary);
        std::string other((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (other == bytes) out.push_back(f.path());
    }
    return out;
}

// A package's INF is published in the INF folder as "oem<n>.inf" (the first
// free number; an identical INF keeps the name it has), as the driver store
// publishes what it holds.
void Publish(const std::string& bytes) {
    if (!PublishedCopies(bytes).empty()) return;
    const std::string folder = InfFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Numbers run from 0 to 9999. If all are taken nothing is published, and the caller is not
    // told, just as with a failed write below.
    for (int n = 0; n < 10000; ++n) {
        fs::path target = fs::path(folder) / ("oem" + std::to_string(n) + ".inf");
        if (!FindInFolder(folder, target.filename().string()).empty()) continue;
        fs::path tmp = target;
        // The bytes go to "oem<n>.inf.new" first, so the published name never holds a half-written
        // INF. A leftover of that name does not end in ".inf", so PublishedCopies ignores it.
        tmp += ".new";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            // With failbit set the output below writes nothing and the flush test fails, so a
            // simulated fault takes the same clean-up path as a real one.
            if (rx::FaultWrite(target.string())) out.setstate(std::ios::failbit);
            out << bytes;
            // The flush brings out errors of bytes still in the buffer, which the output operator
            // alone would not show.
            if (!out.flush()) {
                out.close();
                fs::remove(tmp, ec);
                return;
            }
        }
        // Runs after the block above has closed the stream, so the file is complete when it gets
        // its final name.
        fs::rename(tmp, target, ec);
        return;
    }
}

}  // namespace

// Builds the package in a ".new" folder, moves it into place, publishes the INF and hands back the
// stored INF's path, which is what InstallPrinterDriverFromPackageA and
// DeletePrinterDriverPackageA expect. The environment may be null or empty; it is checked here but
// does not narrow which files are taken.
HRESULT UploadPrinterDriverPackageA(LPCSTR, LPCSTR pszInfPath, LPCSTR pszEnvironment, DWORD dwFlags, HWND,
                                    LPSTR pszDestInfPath, PULONG pcchDestInfPath) {
    try {
        if (!pszInfPath || !pcchDestInfPath) return FromWin32(ERROR_INVALID_PARAMETER);
        if (pszEnvironment && *pszEnvironment && !rx::spool::FindEnvironment(rx::FromUtf8(AnsiToUtf8(pszEnvironment))))
            return FromWin32(ERROR_INVALID_ENVIRONMENT);
        std::string infPath = ToLinux(pszInfPath);
        if (infPath.empty() || !IsFileAt(infPath)) return FromWin32(ERROR_FILE_NOT_FOUND);
        Inf inf;
        if (DWORD rc = Load(infPath, inf)) return FromWin32(rc);
        // The package: the INF and every file it copies, where it places them.
        std::set<std::string> rels;
        // No driver has been named yet, so the CopyFiles entries of every section are gathered.
        // The set keeps a file that several sections name from being copied more than once.
        for (const auto& sec : inf.sections) {
            std::vector<CopyItem> items;
            if (!Entries(inf, sec.name, items)) return FromWin32(ERROR_INVALID_DATA);
            for (const auto& c : items) {
                std::string rel;
                if (!SourceRel(inf, c.source, rel)) return FromWin32(ERROR_INVALID_DATA);
                rels.insert(rel);
            }
        }
        std::string bytes;
        {
            std::ifstream in(infPath, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string infName = fs::path(infPath).filename().string();
        // Sixteen hex digits and the terminating null.
        char digest[17];
        std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Digest(bytes)));
        // "Rx.inf" is stored in "rx.inf_" followed by the 16 digits. The digest covers the INF
        // alone, so the same INF finds its existing folder again, and its files are copied anew
        // just with UPDP_UPLOAD_ALWAYS.
        const fs::path dir = fs::path(StoreRoot()) / (Lower(infName) + "_" + digest);
        std::error_code ec;
        const bool existed = fs::is_directory(dir, ec);
        if (!existed || (dwFlags & UPDP_UPLOAD_ALWAYS)) {
            const fs::path from = fs::path(infPath).parent_path();
            fs::path tmp = dir;
            tmp += ".new";
            // Clears what an interrupted upload may have left. Working beside the final folder
            // also means that a missing source file or a failed copy leaves a package already
            // stored untouched.
            fs::remove_all(tmp, ec);
            fs::create_directories(tmp, ec);
            bool firstCopy = true;
            for (const auto& rel : rels) {
                std::string r = rel;
                for (auto& ch : r)
                    if (ch == '\\') ch = '/';
                fs::path relPath(AnsiToUtf8(r));
                // The file is looked up on disk here but stored under the INF's spelling of the
                // path, sub-folders included, so SourceRel leads to it again at installation.
                std::string src = FindInFolder((from / relPath.parent_path()).string(), relPath.filename().string());
                if (src.empty()) {
                    fs::remove_all(tmp, ec);
                    return FromWin32(ERROR_FILE_NOT_FOUND);
                }
                fs::create_directories(tmp / relPath.parent_path(), ec);
                CopyInto(src, tmp / relPath, ec, firstCopy);
                if (ec) {
                    fs::remove_all(tmp, ec);
                    return FromWin32(ERROR_DISK_FULL);
                }
            }
            // The INF keeps its own name and goes to the top of the package. The installation
            // takes the INF's folder as the base of all source paths, so it has to lie there.
            CopyInto(infPath, tmp / infName, ec, firstCopy);
            if (ec) {
                fs::remove_all(tmp, ec);
                return FromWin32(ERROR_DISK_FULL);
            }
            // A folder cannot be renamed onto one that is not empty, so the old package has to go
            // first.
            fs::remove_all(dir, ec);
            fs::rename(tmp, dir, ec);
            if (ec) return FromWin32(ERROR_CANTWRITE);
        }
        // Also reached when the package was already stored, so a published copy that has gone
        // missing is made again.
        Publish(bytes);
        std::string out = Utf8ToAnsi((dir / infName).string());
        // The size counts the terminating null and is written back before the test: a path of 40
        // characters asks for 41. A call with a null buffer therefore does the whole upload and
        // returns ERROR_INSUFFICIENT_BUFFER; the second call finds the package and, without
        // UPDP_UPLOAD_ALWAYS, copies nothing.
        ULONG size = *pcchDestInfPath;
        *pcchDestInfPath = static_cast<ULONG>(out.size() + 1);
        if (!pszDestInfPath || size < out.size() + 1) return FromWin32(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(pszDestInfPath, out.c_str(), out.size() + 1);
        return 0;
    } catch (const std::exception&) {
        // No standard exception crosses the API boundary; each is reported as this one code.
        return FromWin32(ERROR_NOT_ENOUGH_MEMORY);
    }
}

HRESULT InstallPrinterDriverFromPackageA(LPCSTR, LPCSTR pszInfPath, LPCSTR pszDriverName, LPCSTR pszEnvironment,
                                         DWORD) {
    try {
        if (!pszInfPath || !pszDriverName || !*pszDriverName) return FromWin32(ERROR_INVALID_PARAMETER);
        std::string infPath = ToLinux(pszInfPath);
        // Just an INF inside the driver store is accepted, so the package has to be uploaded first
        // and the path from that call passed here.
        if (infPath.empty() || !InStore(infPath)) return FromWin32(ERROR_INVALID_PARAMETER);
        const rx::spool::Environment* env =
            rx::spool::FindEnvironment(rx::FromUtf8(AnsiToUtf8(pszEnvironment ? pszEnvironment : "")));
        if (!env) return FromWin32(ERROR_INVALID_ENVIRONMENT);
        Inf inf;
        if (DWORD rc = Load(infPath, inf)) return FromWin32(rc);
        const std::string folder = std::string(env->folder);
        // For other environments prefix is null: no decorated models section is tried and the
        // install section keeps its plain name.
        const char* prefix = folder == "w32x86" ? "ntx86" : folder == "x64" ? "ntamd64" : nullptr;

        // The model line: in the manufacturer's models section for this
        // environment (decorated), else the plain one.
        const Line* model = nullptr;
        std::string modelsSection;
        if (const Section* m = inf.Find("Manufacturer"))
            for (const Line* l : m->lines) {
                // On x64, "RX = RXModels,NTamd64" gives the candidates "RXModels.NTamd64" and then
                // "RXModels". Comparing the prefix alone lets a longer decoration such as
                // "NTamd64.6.0" through too. A line without a value uses its key as the section
                // name.
                std::string base = Value(inf, l, 1);
                if (base.empty()) inf.Field(*l, 0, base);
                std::vector<std::string> candidates;
                for (DWORD i = 2; prefix && i <= l->fields.size(); ++i) {
                    std::string d = Lower(Value(inf, l, i));
                    if (d.compare(0, std::strlen(prefix), prefix) == 0) candidates.push_back(base + "." + Value(inf, l, i));
                }
                candidates.push_back(base);
                for (const auto& c : candidates)
                    if ((model = KeyLine(inf, c, pszDriverName))) {
                        // Kept because the OEM URL is looked up under this name later, and it is
                        // also passed on as the manufacturer.
                        modelsSection = c;
                        break;
                    }
                if (model) break;
            }
        if (!model) return FromWin32(ERROR_UNKNOWN_PRINTER_DRIVER);
        // Field 1 of the model line names the install section, field 2 is the hardware id.
        std::string section = Value(inf, model, 1), hwid = Lower(Value(inf, model, 2));
        if (prefix) {
            // "RXINST" becomes "RXINST.NTamd64" on x64 if that section exists, else "RXINST.NT",
            // else it stays. The loop must end once section has changed, or the next suffix would
            // be added to the decorated name.
            for (const char* dec : {folder == "x64" ? ".NTamd64" : ".NTx86", ".NT"})
                if (inf.Find(section + dec)) {
                    section += dec;
                    break;
                }
        }
        std::string dataSection = Value(inf, KeyLine(inf, section, "DataSection"), 1);
        if (dataSection.empty()) dataSection = section;
        // Looks in the data section first, then in the install section. The fallback applies when
        // neither has the key; a key with an empty value returns "".
        auto key = [&](const char* k, const std::string& fallback) {
            for (const std::string& s : {dataSection, section})
                if (const Line* l = KeyLine(inf, s, k)) return Value(inf, l, 1);
            return fallback;
        };
        std::string driverFile = key("DriverFile", section), dataFile = key("DataFile", section);
        std::string configFile = key("ConfigFile", driverFile), helpFile = key("HelpFile", "");
        std::string datatype = key("DefaultDataType", ""), monitor = key("LanguageMonitor", "");
        // Cuts the library off the monitor: "RX Monitor,rxmon.dll" leaves "RX Monitor". Searching
        // from the end keeps a comma inside the name.
        if (size_t comma = monitor.rfind(','); comma != std::string::npos) monitor.resize(comma);

        // The files: the install section's and the needed sections' copies.
        std::vector<std::string> sections{section};
        if (const Section* s = inf.Find(section))
            for (const Line* l : s->lines) {
                std::string k;
                // Just the install section's own Needs lines are followed, not those of the
                // sections they name. The limit stops the list at 11: the install section and ten
                // more.
                if (l->hasKey && inf.Field(*l, 0, k) && EqualNoCase(k, "Needs"))
                    for (DWORD i = 1; i <= l->fields.size() && sections.size() <= 10; ++i) sections.push_back(Value(inf, l, i));
            }
        std::vector<CopyItem> items;
        for (const auto& s : sections)
            if (!Entries(inf, s, items)) return FromWin32(ERROR_INVALID_DATA);
        const std::string store = fs::path(infPath).parent_path().string();
        bool firstCopy = true;
        std::map<std::string, std::string> byTarget;  // folded target name -> Linux path in the store
        std::vector<std::string> deps;
        // The colour profiles go into the colour folder once the driver is
        // sure to be added; one that was not there goes again when it is not.
        std::vector<std::pair<std::string, std::string>> colours;  // from, to
        for (const auto& c : items) {
            std::string rel;
            if (!SourceRel(inf, c.source, rel)) return FromWin32(ERROR_INVALID_DATA);
            for (auto& ch : rel)
                if (ch == '\\') ch = '/';
            fs::path relPath(AnsiToUtf8(rel));
            std::string src = FindInFolder((fs::path(store) / relPath.parent_path()).string(), relPath.filename().string());
            // Comes before the destination is looked at, so a file with an id not handled below is
            // not installed but still has to be in the package.
            if (src.empty()) return FromWin32(ERROR_FILE_NOT_FOUND);
            if (c.dirId == 66003 || c.dirId == 23) {
                std::string colour = rx::MapPath(std::string_view("C:\\WINDOWS\\system32\\spool\\drivers\\color"));
                colours.emplace_back(src, (fs::path(colour) / AnsiToUtf8(c.target)).string());
            } else if (c.dirId == 66000) {
                // A file of a sub-folder of the driver directory lies in that
                // sub-folder of the package too, so that it keeps it.
                if (!c.sub.empty()) {
                    std::string sub = c.sub;
                    for (auto& ch : sub)
                        if (ch == '\\') ch = '/';
                    const fs::path dir = fs::path(store) / AnsiToUtf8(sub);
                    std::error_code ec;
                    fs::create_directories(dir, ec);
                    CopyInto(src, dir / AnsiToUtf8(c.target), ec, firstCopy);
                    if (ec) return FromWin32(ERROR_DISK_FULL);
                    // From here on the driver's file list names the copy in the sub-folder instead
                    // of the original.
                    src = (dir / AnsiToUtf8(c.target)).string();
                }
                // Keyed by the target name, so a DriverFile that CopyFiles renames is still found
                // under its source. When two entries share a target the later one wins.
                byTarget[Lower(c.target)] = src;
                deps.push_back(Utf8ToAnsi(src));
            }
        }
        // An empty result covers an empty name, a refused name and a file not found. Driver, data
        // and config file must therefore all give a path, while an empty help path is an error
        // just when the INF names a help file.
        auto pathOf = [&](const std::string& name) -> std::string {
            if (name.empty()) return name;
            if (!StaysInside(name, false)) return std::string();
            auto it = byTarget.find(Lower(name));
            if (it != byTarget.end()) return Utf8ToAnsi(it->second);
            std::string p = FindInFolder(store, AnsiToUtf8(name));
            return p.empty() ? std::string() : Utf8ToAnsi(p);
        };
        std::string d = pathOf(driverFile), da = pathOf(dataFile), cf = pathOf(configFile), hf = pathOf(helpFile);
        if (d.empty() || da.empty() || cf.empty() || (!helpFile.empty() && hf.empty())) return FromWin32(ERROR_FILE_NOT_FOUND);
        std::string multi;
        // Builds the double-null-terminated list the API takes: two files give "a\0b\0\0".
        for (const auto& p : deps) multi += p + '\0';
        multi += '\0';

        // The version data of [Version] and the OEM URL.
        std::string provider, url = Value(inf, KeyLine(inf, "OEM URLS", modelsSection), 1);
        FILETIME date{};
        DWORDLONG version = 0;
        if (const Section* v = inf.Find("Version"))
            for (const Line* l : v->lines) {
                std::string k;
                if (!inf.Field(*l, 0, k)) continue;
                if (EqualNoCase(k, "Provider")) provider = Value(inf, l, 1);
                if (!EqualNoCase(k, "DriverVer")) continue;
                unsigned m = 0, dd = 0, y = 0, a = 0, b = 0, c = 0, e = 0;
                SYSTEMTIME st{};
                // The date is month/day/year; "06/21/2006" sets month 6 and day 21. Unless all
                // three numbers are read, the date stays zero.
                if (std::sscanf(Value(inf, l, 1).c_str(), "%u/%u/%u", &m, &dd, &y) == 3) {
                    st.wYear = static_cast<WORD>(y);
                    st.wMonth = static_cast<WORD>(m);
                    st.wDay = static_cast<WORD>(dd);
                    SystemTimeToFileTime(&st, &date);
                }
                if (std::sscanf(Value(inf, l, 2).c_str(), "%u.%u.%u.%u", &a, &b, &c, &e) == 4)
                    version = (DWORDLONG{a & 0xFFFF} << 48) | (DWORDLONG{b & 0xFFFF} << 32) | (DWORDLONG{c & 0xFFFF} << 16) |
                              (e & 0xFFFF);
            }
        std::string name = pszDriverName, envName = Utf8ToAnsi(rx::ToUtf8(env->name));
        // The structure just points into the local strings, so none of them may be changed or go
        // out of scope before AddPrinterDriverExA returns.
        DRIVER_INFO_6A di{};
        di.cVersion = env->versions[0];
        di.pName = name.data();
        di.pEnvironment = envName.data();
        di.pDriverPath = d.data();
        di.pDataFile = da.data();
        di.pConfigFile = cf.data();
        di.pHelpFile = hf.empty() ? nullptr : hf.data();
        di.pDependentFiles = multi.data();
        di.pMonitorName = monitor.empty() ? nullptr : monitor.data();
        di.pDefaultDataType = datatype.empty() ? nullptr : datatype.data();
        di.ftDriverDate = date;
        di.dwlDriverVersion = version;
        di.pszMfgName = modelsSection.data();
        di.pszOEMUrl = url.data();
        di.pszHardwareID = hwid.data();
        di.pszProvider = provider.data();
        std::vector<std::string> newColours;
        for (const auto& [from, to] : colours) {
            std::error_code ec;
            // Noted before the copy, so a profile left half-written by a failed copy is removed as
            // well. One that existed before is not noted and stays.
            if (!fs::exists(to, ec)) newColours.push_back(to);
            fs::create_directories(fs::path(to).parent_path(), ec);
            CopyInto(from, to, ec, firstCopy);
            if (ec) {
                for (const std::string& made : newColours) fs::remove(made, ec);
                return FromWin32(ERROR_DISK_FULL);
            }
        }
        // APD_COPY_FROM_DIRECTORY lets the files be given by full path, so they are taken straight
        // from the package folder.
        if (!AddPrinterDriverExA(nullptr, 6, reinterpret_cast<LPBYTE>(&di), APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY)) {
            // Read before the removals below, which could otherwise replace the error that is to
            // be returned.
            const DWORD e = GetLastError();
            std::error_code ec;
            for (const std::string& made : newColours) fs::remove(made, ec);
            return FromWin32(e);
        }
        return 0;
    } catch (const std::exception&) {
        return FromWin32(ERROR_NOT_ENOUGH_MEMORY);
    }
}

HRESULT DeletePrinterDriverPackageA(LPCSTR, LPCSTR pszInfPath, LPCSTR) {
    if (!pszInfPath) return FromWin32(ERROR_INVALID_PARAMETER);
    std::string infPath = ToLinux(pszInfPath);
    if (infPath.empty() || !InStore(infPath)) return FromWin32(ERROR_INVALID_PARAMETER);
    fs::path dir = fs::path(infPath).parent_path();
    std::error_code ec;
    // The INF has to lie directly in a package folder, and that folder directly under the store
    // root. Without this, a path deeper down would remove just a part of a package.
    if (!fs::is_directory(dir, ec) || fs::weakly_canonical(dir, ec).parent_path() != fs::weakly_canonical(StoreRoot(), ec))
        return FromWin32(ERROR_FILE_NOT_FOUND);
    // The published copies of the package's INF go with it.
    std::string bytes;
    {
        // The bytes have to be read before the folder goes, since the published copies are found
        // by content, not by name.
        std::ifstream in(infPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // An INF that is missing or empty gives no bytes, and without this test every empty
    // "oem<n>.inf" would count as its copy.
    if (!bytes.empty())
        for (const fs::path& copy : PublishedCopies(bytes)) {
            fs::remove(copy, ec);
            fs::path pnf = copy;
            // "oem3.inf" leads to "oem3.PNF", the precompiled form that belongs to the published
            // INF.
            pnf.replace_extension(".PNF");
            std::string companion = FindInFolder(InfFolder(), pnf.filename().string());
            if (!companion.empty()) fs::remove(companion, ec);
        }
    fs::remove_all(dir, ec);  // links are removed, never followed
    // remove_all sets ec anew, so the result tells of the package folder alone; a published copy
    // that could not be removed does not make the call fail.
    return ec ? FromWin32(ERROR_ACCESS_DENIED) : 0;
}
