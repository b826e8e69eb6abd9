// The web update: the internet session that downloads Driver.ini and
// component packages, the newest-driver check of the setup menu, and the
// run that rebuilds the media's driver folder in the LatestDriver work
// folder with every newer package unpacked over it. Downloads follow the
// update rule of updatecheck.h.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "drvini.h"
#include "rx/afxinet.h"
#include "rx/wintypes.h"

class SetupMang;
class DrvMang;
struct UnfMang;

// Progress callback: the user pointer and a percentage.
using WUPPROGRESS = void (*)(void* user, DWORD percent);

class WUPSession : public CInternetSession {
public:
    WUPSession();
    ~WUPSession() override;
    void OnStatusCallback(DWORD_PTR, DWORD, void*, DWORD) override {}

    // 1 when the body was copied into target. Errors of the internet layer
    // are thrown (CInternetException).
    int DownloadHttp(const WCHAR* url, std::FILE* target);
    int DownloadFtp(const WCHAR* url, std::FILE* target);
    // 4096-byte blocks with a progress report each, while the stop flag is
    // 0 and the expected size is not reached. 1.
    int CopyWithProgress(CInternetFile& source, std::FILE* target);
    // The announced length, refused over limit (0: none); without a length,
    // up to the end within the limit. 0 for an empty or refused body.
    int CopyPlain(CInternetFile& source, std::FILE* target, ULONGLONG limit);

    WUPPROGRESS progress = nullptr;
    void* user = nullptr;
    DWORD expectedSize = 0;
    const volatile LONG* stopFlag = nullptr;
    // The status code of the last http answer (0: none).
    DWORD status = 0;
    // The most a body may have (0: the internet layer's limit alone); a
    // body that announces more is refused before it is read.
    ULONGLONG limit = 0;
    // Set when the last copy failed: the body was larger than limit; the
    // target could not be written (its errno: a full disk is ENOSPC).
    bool overLimit = false;
    int writeError = 0;

private:
    int Copy(CInternetFile& source, std::FILE* target);
};

// Downloads url (http, https or ftp) into target with a session of its own
// (timeoutMs: the whole transfer's limit, 0 for the OS profile's; limit:
// the most the body may have, 0 for the internet layer's); 1 when the whole
// body was copied. Otherwise why (when given) says what failed: "not found
// (404)" (an ftp file: "not found (550)"), "cut short", "no answer within
// the time limit", the server's certificate, a body over the limit, a
// target that cannot be written with its cause (a full disk: "No space left
// on device"), "cannot be fetched".
// *status (when given) gets the server's status code or the error's;
// *writeError (when given) the errno of a target that could not be written;
// *fault (when given) what kind of failure it was.
enum class FetchFault {
    None,
    NotFound,     // the server has no such file (http 404, ftp 550)
    OverLimit,    // the body is larger than the limit
    Refused,      // the server answered with another status than 2xx
    Certificate,  // the server's certificate failed the check
    Write,        // the target could not be written
    Network       // no answer, a transfer cut short, no connection
};
int FetchUrlToFile(const std::u16string& url, std::FILE* target, std::string* why = nullptr, DWORD timeoutMs = 0,
                   DWORD* status = nullptr, ULONGLONG limit = 0, int* writeError = nullptr,
                   FetchFault* fault = nullptr);
// The most a Driver.ini of the web, and its signature, may have.
inline constexpr ULONGLONG kDriverIniLimit = 1 << 20;
inline constexpr ULONGLONG kSignatureLimit = 64 << 10;

// What kept a Driver.ini from the web out of use: its transfer (no answer,
// no connection, a transfer cut short); a server that has no signature for
// it; a signature that does not match the media's key; the media's key
// itself; the local copy; a file that does not load (Damaged); a DriverDate
// that does not read as a date (BadDate); the local copy on a full disk
// (DiskFull); a server that has no such file (NotFound); a file larger than
// its limit (TooLarge); a server that answered with another status
// (Refused); a server whose certificate failed the check (Certificate).
enum class SignedIniFault {
    None,
    Transfer,
    NotSigned,
    Mismatch,
    Key,
    Store,
    Damaged,
    BadDate,
    DiskFull,
    NotFound,
    TooLarge,
    Refused,
    Certificate
};

// Downloads the Driver.ini at url and its signature at url + ".sig" to
// target and target + ".sig" (Windows paths) and checks the signature with
// keyFile (UpdateKeyFile() when null); 1 when it holds. Otherwise 0, why
// (when given) and *netError set when a transfer failed.
// *code (when given) gets the status code of a failed transfer.
int FetchSignedDriverIni(const std::u16string& url, const std::u16string& target, const std::string* keyFile,
                         std::string* why = nullptr, DWORD timeoutMs = 0, int* netError = nullptr,
                         SignedIniFault* fault = nullptr, DWORD* code = nullptr);

// One package of the update list; both texts malloc'ed. digest is the
// SHA-256 the signed Driver.ini gives for the package (empty: none).
struct UPDATEENTRY {
    WCHAR* url;
    WCHAR* subFolder;
    char digest[65];
};

// Why the newest-driver check could not tell: the fault, the URL asked,
// the reason in words (the transfer's failure, the missing key), and for a
// date that does not read the file that gives it and the date.
struct NewestDriverProblem {
    SignedIniFault fault = SignedIniFault::None;
    std::u16string url;
    std::string reason;
    std::u16string file, date;
    DWORD code = 0;  // the server's status code of a failed transfer
};

// The Driver.ini (driverIni 1) or Tool.ini (0) named by data's URL, into
// folder; 1 when it is newer than data. *error is 1 when no usable signed
// file could be fetched and loaded, or either DriverDate does not read as a
// date; *problem (when given) says why.
int GetNewestDriverInfo(const DRVINI_DATA* data, const WCHAR* folder, int* error, int driverIni,
                        NewestDriverProblem* problem = nullptr);
// Empties the LatestDriver and LatestTool folders, keeping them.
void ClearLatestFolders(SetupMang& setup);
// The web download's run; 1 on success. *count: newer components found
// (negative when the check failed); *errorShown: a message was shown.
int DownloadNewestDriver(SetupMang& setup, DrvMang& manager, UnfMang* records, WUPPROGRESS progress, void* user,
                         int* errorShown, int* count);
// The update list of the newer packages (FreeUpdateList); its entry count,
// -1 when the per-OS lists could not be built.
int CheckNewerComponent(UPDATEENTRY** list, SetupMang& setup, DrvMang& manager, UnfMang* records);
// Copies the media's driver folders (and, for a newer driver, the media's
// component folders it keeps) into the LatestDriver work folder; 1 when
// done, else 0 with *error (when given) the system's error of what failed.
int CopyMediaToLatest(SetupMang& setup, DrvMang& manager, UnfMang* records, DWORD* error = nullptr);
// The message of a copy into the work folder that failed, with its cause:
// a full disk in the setup's language, another error as the system says it.
std::u16string CopyWorkFolderFailText(const SetupMang& setup, DWORD error);
int CopyComponentFolder(SetupMang& setup, const DRVINI_DATA& current, const DRVINI_COMP_INF* updated,
                        const DRVINI_COMP_INF* media, int index, std::vector<std::u16string>& copied);
int UpdateComponent(UPDATEENTRY* list, int count, SetupMang& setup, WUPPROGRESS progress, void* user,
                    int* errorShown);
// Where UpdateComponent keeps each package as it passed its digest (named
// by that digest), beside the LatestDriver work folder: the staging of the
// update takes them along, and its continuation checks the staged driver
// files against them again (RecheckDownload).
std::u16string KeptPackagesDir(const SetupMang& setup);
void FreeUpdateList(UPDATEENTRY* list, int count);
// Eight hex digits from the folder and the tick count.
std::u16string MakeDownloadName(const WCHAR* folder);
// Unpacks the package that commandLine names into folder (nothing is
// started): 0 when it was unpacked, negative when it could not be
// (UnpackResult), with why (when given).
struct UnpackProblem;
int RunAndWait(const WCHAR* commandLine, const WCHAR* folder, std::string* why = nullptr,
               UnpackProblem* problem = nullptr);
// The wizard's texts of a package download that failed, in the language
// of the setup and with the package's address: a server's status (404 and
// ftp's 550 as "not on its server"), and an error of the internet layer
// (its code and its own text, which is never shown: a certificate that
// failed the check, else a connection that failed, was cut short or got no
// answer).
std::u16string PackageStatusText(const SetupMang& setup, const std::u16string& url, DWORD status);
std::u16string PackageFetchFailureText(const SetupMang& setup, const std::u16string& url, DWORD error,
                                       const std::u16string& said);
// The text of the last package of UpdateComponent whose server answered
// with another status than 2xx (that run showed no message for it), once;
// empty when there was none.
std::u16string TakePackageFailureText();
// The wizard's text of a package that could not be unpacked, in the
// language of the setup.
std::u16string UnpackProblemText(const SetupMang& setup, const std::u16string& url, const UnpackProblem& problem);
