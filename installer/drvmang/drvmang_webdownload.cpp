// The front door's update from a named source, over the web update's
// session, signature, digest and unpacking checks: everything is fetched
// and checked in a folder of its own before the LatestDriver work folder is
// filled.
#include "drvupdate.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "drvini.h"
#include "fileutil.h"
#include "ltconfig.h"
#include "ltlib.h"
#include "rx/faults.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "updatecheck.h"
#include "wizardtext.h"
#include "wupsession.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Why a DriverDate that does not read as a date stops the update.
std::string NoDate(const std::u16string& date, const std::string& file) {
    return "the DriverDate \"" + rx::ToUtf8(date) + "\" of " + file +
           " is not a date such as 2006-0715, so which driver is newer cannot be told";
}

std::u16string IniValue(const rx::IniFile& ini, const std::u16string& section, const std::u16string& key) {
    const std::u16string* v = ini.Find(section, key);
    return v ? *v : std::u16string();
}

// A folder of the state root as a person knows it: its Windows path.
std::string Shown(const std::string& linuxPath) { return rx::ToUtf8(rx::UnmapPath(linuxPath)); }

// An owner-only folder of its own under the temporary folder, held by an
// owner file while this run lives (the next run removes it when a killed
// run left it: MakeTempWorkDir), and removed with its owner file on every
// road out of the scope that made it. path: its Linux path, empty when
// none can be made (GetLastError says why).
class StagingFolder {
public:
    StagingFolder() {
        int created = 0;
        MakeTempWorkDir(held_, &created);
        if (!created || held_.empty()) return;
        while (!held_.empty() && held_.back() == u'\\') held_.pop_back();
        path = rx::MapPath(std::u16string_view(held_));
    }
    ~StagingFolder() {
        if (!held_.empty()) DelFilesInDir(held_.c_str(), 1);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    std::string path;

private:
    std::u16string held_;
};

// Why a StagingFolder was not made: the temporary folder and the system's
// reason (the last error), as "There is not enough space on the disk".
std::string NoWorkFolder() {
    const DWORD e = GetLastError();
    LTclearFailure();
    LTsetLastError(static_cast<int>(e));
    const std::string cause = e ? LTdescribeFailure() : std::string();
    LTclearFailure();
    return "no work folder can be made under " + Shown(rx::TempDirectory()) +
           (cause.empty() ? std::string() : ": " + cause);
}

// The errno of a failed write as the cause the disk gives, in the
// program's language; a full disk is noted on the request.
std::string Cause(int e) { return WizardSystemCause(e ? e : EIO); }
std::string Cause(const WebDownloadRequest& r, int e) {
    if (e == ENOSPC || e == EDQUOT) r.diskFull = true;
    return Cause(e);
}
std::u16string U16(const std::string& s) { return rx::FromUtf8(s); }

// Copies one file over `to` (replaced); 0, or the system's reason (errno)
// of what failed. The library's copy answers "Input/output error" for a
// write that failed, which would hide a full disk.
int CopyFileOver(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    char buf[1 << 16];
    for (ssize_t n; err == 0 && (n = ::read(in, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        for (ssize_t off = 0; err == 0 && off < n;) {
            const ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) err = w < 0 ? errno : ENOSPC;
            else off += w;
        }
    }
    ::close(in);
    if (::close(out) != 0 && err == 0) err = errno;
    return err;
}

// Copies a folder tree over another (files replaced); false with the cause
// of the first file or folder that cannot be written.
bool CopyTree(const fs::path& from, const fs::path& to, std::string& why, const WebDownloadRequest& r) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) {
        why = Shown(to.string()) + ": " + Cause(r, ec.value());
        return false;
    }
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path target = to / fs::relative(it->path(), from, ec);
        if (ec) break;
        if (it->is_directory(ec)) {
            fs::create_directories(target, ec);
        } else if (it->is_regular_file(ec)) {
            if (const int err = CopyFileOver(it->path(), target)) ec.assign(err, std::generic_category());
        }
        if (ec) {
            why = Shown(target.string()) + ": " + Cause(r, ec.value());
            return false;
        }
    }
    if (ec) {
        why = Shown(from.string()) + ": " + Cause(r, ec.value());
        return false;
    }
    return true;
}

}  // namespace

int DownloadUpdateFrom(const WebDownloadRequest& r, int* newer, std::string& error, DownloadProgressFn progress,
                       void* context, int* netError) {
    if (newer) *newer = 0;
    if (netError) *netError = 0;
    r.diskFull = false;
    auto report = [&](int percent) {
        if (progress) progress(context, percent);
    };
    std::error_code ec;
    SetLastError(0);
    const StagingFolder held;
    const std::string& staging = held.path;
    auto empty = [&] {
        fs::remove_all(r.latest, ec);
        fs::create_directories(r.latest, ec);
    };
    auto fail = [&](const std::string& why) {
        error = why;
        empty();
        return 0;
    };
    if (staging.empty()) return fail(NoWorkFolder());
    empty();
    if (ec) return fail("the LatestDriver folder " + Shown(r.latest) + " cannot be made");
    // 1. The newer Driver.ini and its signature, both checked.
    const std::string iniPath = staging + "/Driver.ini";
    SignedIniFault iniFault = SignedIniFault::None;
    if (!FetchSignedDriverIni(rx::FromUtf8(r.url), rx::UnmapPath(iniPath), &r.keyFile, &error, r.timeoutMs, netError,
                              &iniFault)) {
        if (iniFault == SignedIniFault::DiskFull) r.diskFull = true;
        return fail(error);
    }
    report(20);
    const std::string ini = ReadAll(iniPath);
    const rx::IniFile fresh = rx::IniFile::Parse(ini);
    const rx::IniFile media = rx::IniFile::Parse(ReadAll(r.mediaDrivers + "/Driver.ini"));
    // Both DriverDates read as Setup's check reads them; one that is no
    // date is named, and nothing is taken.
    uint32_t freshFirst = 0, freshSecond = 0, mediaFirst = 0, mediaSecond = 0;
    const std::u16string freshDate = IniValue(fresh, u"Common", u"DriverDate");
    const std::u16string mediaDate = IniValue(media, u"Common", u"DriverDate");
    if (!ReadDriverDate(freshDate, freshFirst, freshSecond))
        return fail(NoDate(freshDate, "the update's Driver.ini (" + r.url + ")"));
    std::vector<std::u16string> offeredPackages;
    std::string undecided;
    const int offered = r.offersUpdate ? r.offersUpdate(rx::UnmapPath(iniPath), offeredPackages, undecided) : 2;
    if (offered == -1) return fail("the update's Driver.ini (" + r.url + ") cannot be read");
    if (offered == -3) return fail(undecided);
    if (offered < 0) return fail("the printer drivers installed on this computer cannot be read");
    if (offered == 0) return 1;
    // The media's date counts only where the dates decide (a caller that
    // brings back a driver it had takes it whatever the date).
    if (offered == 2) {
        if (r.installedDate > 0) {
            // Against the installed driver: its DriverVer date as a
            // DriverDate reads ("2006-0715").
            mediaFirst = static_cast<uint32_t>(r.installedDate / 10000);
            mediaSecond = static_cast<uint32_t>(r.installedDate % 10000);
        } else if (!ReadDriverDate(mediaDate, mediaFirst, mediaSecond)) {
            return fail(NoDate(mediaDate, "the media's Driver.ini (" + Shown(r.mediaDrivers + "/Driver.ini") + ")"));
        }
        if (!IsLaterDriverDate(freshFirst, freshSecond, mediaFirst, mediaSecond)) return 1;
    }
    // 2. Every listed package, by its digest; nothing is unpacked before
    // all of them passed.
    const std::map<std::u16string, std::string> digests = ComponentDigests(ini);
    std::vector<std::string> urls, files;
    // The running system's own package of a component ([Comp.1.NT] on NT
    // 4.0), else the component's; and the own package of each installed
    // client driver's system that the Driver.ini offers with a digest of
    // its own.
    const WCHAR* suffix = OsCodeSuffix(static_cast<int>(LTgetOSCode()));
    // The comparison's own packages when it named them: a component no
    // newer for its system is not fetched (nor installed).
    auto wanted = [&](const std::u16string& compUrl) {
        return offered != 1 || offeredPackages.empty() ||
               std::find(offeredPackages.begin(), offeredPackages.end(), compUrl) != offeredPackages.end();
    };
    int fetched = 0;
    auto fetch = [&](const std::u16string& compUrl, const std::string& file) {
        int storeError = 0;
        const PackageFetch got = FetchPackage(compUrl, file, digests.find(compUrl)->second, r.timeoutMs,
                                              Shown(staging), error, &storeError);
        if (got == PackageFetch::NotStored) {
            if (storeError == ENOSPC || storeError == EDQUOT) r.diskFull = true;
            return false;
        }
        if (got == PackageFetch::NotFetched) {
            // A transfer that failed, not the disk.
            if (netError) *netError = 1;
            return false;
        }
        report(20 + 60 * ++fetched / 20);
        if (got == PackageFetch::Mismatch) {
            error = WizardText(414, u"the package %URL% does not match its digest in the signed Driver.ini",
                               {{u"URL", compUrl}});
            return false;
        }
        urls.push_back(rx::ToUtf8(compUrl));
        files.push_back(file);
        return true;
    };
    for (int n = 1; n <= 20; ++n) {
        const std::u16string section = u"Comp." + rx::FromUtf8(std::to_string(n));
        if (!fresh.HasSection(section)) continue;
        std::u16string compUrl = suffix ? IniValue(fresh, section + u"." + suffix, u"CompURL") : std::u16string();
        if (compUrl.empty()) compUrl = IniValue(fresh, section, u"CompURL");
        if (compUrl.empty()) continue;
        if (digests.find(compUrl) == digests.end())
            return fail("component " + std::to_string(n) + " lists no CompSHA256 digest");
        if (wanted(compUrl) && !fetch(compUrl, staging + "/package" + std::to_string(n))) return fail(error);
        for (const std::u16string& client : r.clientSuffixes) {
            const std::u16string own = section + u"." + client;
            const std::u16string clientUrl = IniValue(fresh, own, u"CompURL");
            if (clientUrl.empty() || clientUrl == compUrl || IniValue(fresh, own, u"CompSHA256").empty() ||
                digests.find(clientUrl) == digests.end() || !wanted(clientUrl))
                continue;
            if (!fetch(clientUrl, staging + "/package" + std::to_string(n) + "-" + rx::ToUtf8(client)))
                return fail(error);
        }
    }
    if (files.empty()) return 1;
    // 3. Each package unpacked into a fresh folder of its own.
    std::vector<std::string> trees;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string tree = files[i] + ".d";
        if (!fs::create_directory(tree, ec))
            return fail(WizardText(394, u"the package folder %FOLDER% cannot be made", {{u"FOLDER", U16(Shown(tree))}}));
        std::string why;
        if (UnpackPackage(files[i], tree, &why) != UNPACK_OK) return fail(urls[i] + ": " + why);
        trees.push_back(tree);
    }
    // 4. The media's driver folder, the packages over it, the Driver.ini.
    std::string why;
    if (rx::FaultWrite(r.latest))
        return fail(WizardText(415, u"the media's driver folder cannot be copied to %FOLDER%: %CAUSE%",
                               {{u"FOLDER", U16(Shown(r.latest))}, {u"CAUSE", U16(Cause(r, ENOSPC))}}));
    if (!CopyTree(r.mediaDrivers, r.latest, why, r))
        return fail(WizardText(416, u"the media's driver folder cannot be copied: %CAUSE%", {{u"CAUSE", U16(why)}}));
    for (const std::string& tree : trees)
        if (!CopyTree(tree, r.latest, why, r))
            return fail(WizardText(417, u"the unpacked package cannot be copied: %CAUSE%", {{u"CAUSE", U16(why)}}));
    for (const char* name : {"/Driver.ini", "/Driver.ini.sig"}) {
        if (const int err = CopyFileOver(staging + name, r.latest + name))
            return fail(WizardText(418, u"the Driver.ini cannot be copied to %FOLDER%: %CAUSE%",
                                   {{u"FOLDER", U16(Shown(r.latest))}, {u"CAUSE", U16(Cause(r, err))}}));
    }
    // 5. The packages as they passed, for a later run to check the
    // download against (RecheckDownload).
    if (!r.packages.empty()) {
        fs::remove_all(r.packages, ec);
        fs::create_directories(r.packages, ec);
        if (ec)
            return fail(WizardText(419, u"the packages cannot be kept in %FOLDER%: %CAUSE%",
                                   {{u"FOLDER", U16(Shown(r.packages))}, {u"CAUSE", U16(Cause(r, ec.value()))}}));
        for (size_t i = 0; i < files.size(); ++i) {
            const auto digest = digests.find(rx::FromUtf8(urls[i]));
            if (digest == digests.end()) continue;
            if (const int err = CopyFileOver(files[i], r.packages + "/" + digest->second))
                return fail(WizardText(420, u"the package %URL% cannot be kept in %FOLDER%: %CAUSE%",
                                       {{u"URL", U16(urls[i])},
                                        {u"FOLDER", U16(Shown(r.packages))},
                                        {u"CAUSE", U16(Cause(r, err))}}));
        }
    }
    if (newer) *newer = static_cast<int>(files.size());
    report(100);
    return 1;
}

namespace {

// Whether two files hold the same bytes; an unreadable file differs.
bool SameBytes(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    std::vector<char> p(1 << 16), q(1 << 16);
    for (;;) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        const std::streamsize n = x.gcount();
        if (n != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<size_t>(n)) != 0) return false;
        if (n == 0) return true;
    }
}

}  // namespace

PackageFetch FetchPackage(const std::u16string& url, const std::string& file, const std::string& digest,
                          DWORD timeoutMs, const std::string& where, std::string& why, int* storeError) {
    if (storeError) *storeError = 0;
    errno = 0;
    std::FILE* f = rx::FaultWrite(file) ? nullptr : std::fopen(file.c_str(), "w+b");
    if (!f) {
        const int e = errno ? errno : ENOSPC;
        if (storeError) *storeError = e;
        why = WizardText(412, u"the package cannot be stored in %FOLDER%: %CAUSE%",
                         {{u"FOLDER", U16(where)}, {u"CAUSE", U16(Cause(e))}});
        return PackageFetch::NotStored;
    }
    int writeError = 0;
    int got = FetchUrlToFile(url, f, &why, timeoutMs, nullptr, 0, &writeError);
    errno = 0;
    if (std::fclose(f) != 0 && got) {
        got = 0;
        writeError = errno ? errno : ENOSPC;
        why = WizardText(413, u"the package %URL% cannot be stored in %FOLDER%: %CAUSE%",
                         {{u"URL", url}, {u"FOLDER", U16(where)}, {u"CAUSE", U16(Cause(writeError))}});
    }
    if (storeError && !got) *storeError = writeError;
    if (!got) return writeError ? PackageFetch::NotStored : PackageFetch::NotFetched;
    return Sha256OfFile(file) == digest ? PackageFetch::Passed : PackageFetch::Mismatch;
}

int RecheckDownload(const WebDownloadRequest& r, std::vector<std::string>& restored, std::string& error) {
    restored.clear();
    r.diskFull = false;
    std::error_code ec;
    // 1. The Driver.ini as signed.
    std::string ini, why;
    if (!ReadSignedDriverIni(rx::UnmapPath(r.latest + "/Driver.ini"), &ini, &r.keyFile, &why)) {
        error = WizardText(390, u"its Driver.ini (%FILE%) is not the signed one: %CAUSE%",
                           {{u"FILE", U16(Shown(r.latest + "/Driver.ini"))}, {u"CAUSE", U16(why)}});
        return 0;
    }
    // 2. Each kept package by the digest the signed Driver.ini gives it.
    const std::map<std::u16string, std::string> digests = ComponentDigests(ini);
    std::vector<std::string> packages;
    for (const auto& [url, digest] : digests) {
        const std::string file = r.packages + "/" + digest;
        if (std::find(packages.begin(), packages.end(), file) != packages.end()) continue;
        if (!fs::is_regular_file(file, ec)) continue;  // a client's package the update did not take
        if (Sha256OfFile(file) != digest) {
            error = WizardText(391,
                               u"its kept package of %URL% (%FILE%) does not match its digest in the signed Driver.ini",
                               {{u"URL", url}, {u"FILE", U16(Shown(file))}});
            return 0;
        }
        packages.push_back(file);
    }
    if (packages.empty()) {
        error = WizardText(392, u"none of its packages is kept (%FOLDER%)", {{u"FOLDER", U16(Shown(r.packages))}});
        return 0;
    }
    // 3. Unpacked again, in a folder of their own.
    SetLastError(0);
    const StagingFolder held;
    const std::string& staging = held.path;
    if (staging.empty()) {
        error = NoWorkFolder();
        return 0;
    }
    // Each file of the download and where it comes from: the media's driver
    // folder, the packages over it in their order.
    std::map<std::string, std::string> sources;
    auto take = [&](const std::string& tree) {
        for (auto it = fs::recursive_directory_iterator(tree, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec)) sources[fs::relative(it->path(), tree, ec).string()] = it->path().string();
        return !ec;
    };
    if (!r.mediaDrivers.empty() && !take(r.mediaDrivers)) {
        error = WizardText(393, u"the media's driver folder %FOLDER% cannot be read: %CAUSE%",
                           {{u"FOLDER", U16(Shown(r.mediaDrivers))}, {u"CAUSE", U16(Cause(ec.value()))}});
        return 0;
    }
    for (size_t i = 0; i < packages.size(); ++i) {
        const std::string tree = staging + "/" + std::to_string(i);
        if (!fs::create_directory(tree, ec)) {
            error = WizardText(394, u"the package folder %FOLDER% cannot be made", {{u"FOLDER", U16(Shown(tree))}});
            return 0;
        }
        if (UnpackPackage(packages[i], tree, &why) != UNPACK_OK) {
            error = Shown(packages[i]) + ": " + why;
            return 0;
        }
        if (!take(tree)) {
            error = WizardText(395, u"the unpacked package %FOLDER% cannot be read: %CAUSE%",
                               {{u"FOLDER", U16(Shown(tree))}, {u"CAUSE", U16(Cause(ec.value()))}});
            return 0;
        }
    }
    // The download's own Driver.ini, checked above.
    sources.erase("Driver.ini");
    sources.erase("Driver.ini.sig");
    // 4. Every file of the download as its source holds it.
    for (const auto& [rel, from] : sources) {
        const fs::path target = fs::path(r.latest) / rel;
        if (SameBytes(from, target.string())) continue;
        fs::create_directories(target.parent_path(), ec);
        if (const int err = CopyFileOver(from, target)) {
            error = WizardText(396, u"its file %FILE% cannot be written again: %CAUSE%",
                               {{u"FILE", U16(Shown(target.string()))}, {u"CAUSE", U16(Cause(r, err))}});
            return 0;
        }
        restored.push_back(rel);
    }
    return 1;
}
