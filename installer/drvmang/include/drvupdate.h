// The download step of the wizard's update (DrvMang::WebDownload) and the
// front door's update from a named source (DrvMang::WebDownloadFrom).
//
// Both follow the web update's rule (updatecheck.h): a Driver.ini is taken
// only with its detached Ed25519 signature, a package only when its SHA-256
// is the one the signed Driver.ini gives, packages are unpacked by the
// archive rules there, and no downloaded program is run.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "rx/wintypes.h"

// What DrvMang::WebDownloadFrom fetches; empty fields take the setup
// manager's values (Setup.ini DriverListURL, the web update's key file
// (UpdateKeyFile), the driver folder, the LatestDriver work folder).
struct WebDownloadRequest {
    std::string url, keyFile, mediaDrivers, latest;
    unsigned timeoutMs = 60000;
    std::string error;  // out: why the download failed
    // out: the download or its check failed for a full disk (what the
    // server gives is not at fault); set by DownloadUpdateFrom and
    // RecheckDownload, which take the request as it is.
    mutable bool diskFull = false;
    // The installed driver's date (yyyymmdd, as its descriptor's DriverVer
    // gives it); 0 when none is installed: the media's DriverDate counts.
    int installedDate = 0;
    // out: the source holds nothing newer than the installed driver (or the
    // media) (nothing was downloaded, and the caller goes on with what is
    // installed).
    bool nothingNewer = false;
    // The section suffixes (u"NT") of the client drivers for other systems
    // that are installed beside the running system's driver: a component's
    // package of such a system ([Comp.1.NT] CompURL) is fetched and
    // unpacked too when its section lists a digest of its own.
    std::vector<std::u16string> clientSuffixes;
    // A folder (Linux path) that keeps each package as it passed its digest
    // (named by that digest), for RecheckDownload; none when empty.
    std::string packages;
    // Whether the fetched Driver.ini (its Windows path) offers an update of
    // what is installed, read as the setup menu reads it (drvcompare.h): 1
    // yes, 0 no (nothing is downloaded), -1 it cannot be read, -2 the
    // installed drivers cannot be read (the spooler did not tell), 2 the
    // DriverDates decide (against installedDate). Unset: the DriverDates.
    // -3 the Driver.ini cannot decide it (why: a component's date that
    // does not read). With 1 it may name in packages the packages
    // (CompURL) the comparison offers, the only ones fetched then (none
    // named: every listed package).
    std::function<int(const std::u16string& iniPath, std::vector<std::u16string>& packages, std::string& why)>
        offersUpdate;
};

// The update from a named source: the newer Driver.ini at r.url (signed),
// newer when its [Common] DriverDate is later than the installed driver's
// date (the media's DriverDate when none is given); every
// [Comp.N] CompURL package (and the client packages of r.clientSuffixes)
// checked by its digest before any is unpacked;
// then the media's driver folder, the packages unpacked over it and the
// Driver.ini go into r.latest (emptied first). *newer gets the number of
// packages. 1 when done (or nothing is newer, with *newer 0); 0 with why in
// error, r.latest emptied, and *netError set when a transfer failed.
using DownloadProgressFn = void (*)(void* context, int percent);
int DownloadUpdateFrom(const WebDownloadRequest& r, int* newer, std::string& error,
                       DownloadProgressFn progress = nullptr, void* context = nullptr, int* netError = nullptr);

// The download page of the wizard (installer/pages, progresspages.h).
class PageDownloading;

// The record the download worker shares with DrvMang::WebDownload.
struct DOWNLOADRECORD {
    PageDownloading* page;
    void* arg;  // the UnfMang records of the update flow, or null
    int result;
    int netError;
    int newer;
    class DrvMang* manager;
    WebDownloadRequest* request;  // the front door's named source, or null
};
DWORD threadWebDownload(DOWNLOADRECORD* record);

// How the program restarts itself after an update found nothing newer: the
// application's RestartSelf by default; a front door installs its own.
using RestartHandler = void (*)();
void SetRestartHandler(RestartHandler handler);

// What a download brought (r.latest) held against its sources again
// before it is installed: the Driver.ini's signature checked with
// r.keyFile, each package kept in r.packages checked against the digest the
// signed Driver.ini gives, unpacked again, and every file of r.latest
// compared with the package's (else the media's driver folder's,
// r.mediaDrivers, when one is given): a file that differs or is missing is written again
// from its checked source and named in restored (its path below
// r.latest). 1 when r.latest is as downloaded (again); 0 with why in error
// when a source does not pass (nothing is changed then).
int RecheckDownload(const WebDownloadRequest& r, std::vector<std::string>& restored, std::string& error);

// One package fetched from url into file (made anew) and held against its
// digest. NotStored: the file could not be written (why names `where`, the
// folder as shown); NotFetched: the transfer failed (why from the
// transfer); Mismatch: it came whole but is another file. *storeError gets
// the errno of a file that could not be written.
enum class PackageFetch { Passed, NotStored, NotFetched, Mismatch };
PackageFetch FetchPackage(const std::u16string& url, const std::string& file, const std::string& digest,
                          DWORD timeoutMs, const std::string& where, std::string& why, int* storeError = nullptr);
