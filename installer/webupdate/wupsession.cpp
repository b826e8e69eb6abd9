// The web update session and the newest-driver run.
#include "wupsession.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "drvcompare.h"
#include "drvmang.h"
#include "fileutil.h"
#include "ltlib.h"
#include "quilletapp.h"
#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "updatecheck.h"
#include "wizardtext.h"

namespace {

// Both copy loops read into a stack buffer of this size, so a transfer's memory use does not grow
// with the size of its body.
constexpr UINT kBlock = 4096;

bool StartsWith(const std::u16string& s, const char16_t* prefix) {
    size_t n = rx::WLen(prefix);
    return s.size() >= n && s.compare(0, n, prefix) == 0;
}

// The copy is made with malloc, terminator included, because FreeUpdateList releases it with free.
// Null comes back when there is no memory.
WCHAR* Dup(const std::u16string& s) {
    auto* p = static_cast<WCHAR*>(std::malloc((s.size() + 1) * sizeof(WCHAR)));
    if (!p) return nullptr;
    std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    return p;
}

// A new file for a download (an existing one is emptied); null when it
// cannot be made.
std::FILE* CreateTarget(const std::u16string& winPath) {
    std::string p = rx::MapPath(winPath);
    if (p.empty() || rx::FaultWrite(p)) return nullptr;
    return std::fopen(p.c_str(), "w+b");
}

// Downloads url by its scheme into target; 0 on any failure, internet
// errors included, unless rethrow is set.
int Download(WUPSession& session, const std::u16string& url, std::FILE* target, bool rethrow) {
    // A url with neither scheme drops through to the final 0 without opening anything. With
    // rethrow set the exception passes on, so a caller can read m_dwError and Text() to word the
    // failure.
    try {
        // https is an http transfer with its certificate checked.
        if (StartsWith(url, u"http://") || StartsWith(url, u"https://")) return session.DownloadHttp(url.c_str(), target);
        if (StartsWith(url, u"ftp://")) return session.DownloadFtp(url.c_str(), target);
    } catch (const CInternetException&) {
        if (rethrow) throw;
    }
    return 0;
}

// An empty or null folder stays empty rather than becoming a lone backslash, which would point a
// file name at the root.
std::u16string WithSlash(const WCHAR* folder) {
    std::u16string f = folder ? folder : u"";
    if (!f.empty() && f.back() != u'\\') f += u'\\';
    return f;
}

bool Newer(uint32_t date, uint32_t rev, uint32_t thanDate, uint32_t thanRev) {
    return IsLaterDriverDate(date, rev, thanDate, thanRev);
}

// Null covers a list or component out of range as well as an empty slot. CopyComponentFolder takes
// a null record as nothing to copy, so callers need no check of their own. The pointer is borrowed
// from d, which must outlive it.
const DRVINI_COMP_INF* OsComp(const DRVINI_DATA& d, int list, int k) {
    if (list < 0 || list >= kOsListCount || k < 0 || k >= d.osComponentCount[list]) return nullptr;
    return d.osComponents[list][k].get();
}

// The list of an OS index of LTgetOSIndex (Vista's copy nothing).
int ListOfOsIndex(int index) {
    // The position is the OS index and the value the list number: index 5 gives list 6, index 8
    // gives list 9, while 6 and 9 give -1. An index outside the table gives -1 too, and callers
    // skip a negative list without failing.
    static const int kLists[] = {0, 1, 2, 3, 4, 6, -1, 7, 9, -1};
    return index >= 0 && index < 10 ? kLists[index] : -1;
}

// Whether the media has a descriptor of the family oscode for the record.
bool MediaHasOs(const UnfMang& u, int oscode) {
    // GetOsUnfs may give null, in which case the loop does not run and the answer is no. An entry
    // counts only when its path is filled in; a matching code alone is not enough.
    const UNFINFO* os = u.GetOsUnfs();
    for (int i = 0; os && i < 4; ++i)
        if (os[i].oscode == oscode && os[i].path[0]) return true;
    return false;
}

// The two records with their per-OS lists built for the selected code.
struct Pair {
    // OsComp hands out pointers held by these records, so the pair must stay alive for as long as
    // its component records are used.
    DRVINI_DATA media, current;
};

// Read as the update's decision reads them (ReadUpdateLists, drvcompare.h).
std::unique_ptr<Pair> BuildLists(DrvMang& manager) {
    // Null means that one of the two records is missing or the lists could not be read.
    // CheckNewerComponent turns it into -1 and CopyMediaFolders into 0.
    const DRVINI_DATA* local = manager.GetLocalDriverIni();
    const DRVINI_DATA* cur = manager.GetDriverIni();
    if (!local || !cur) return nullptr;
    auto p = std::make_unique<Pair>();
    if (!ReadUpdateLists(manager, *local, *cur, p->media, p->current)) return nullptr;
    return p;
}

}  // namespace

// ---- the session -------------------------------------------------------------

WUPSession::WUPSession() : CInternetSession(nullptr, 1, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0) {}
WUPSession::~WUPSession() { Close(); }

// The two fault fields are cleared for each transfer, so afterwards they describe the last one. A
// stopFlag picks the loop that reports progress and is bounded by expectedSize; without one the
// plain loop applies limit.
int WUPSession::Copy(CInternetFile& source, std::FILE* target) {
    overLimit = false;
    writeError = 0;
    if (stopFlag) return CopyWithProgress(source, target);
    return CopyPlain(source, target, limit);
}

namespace {

// The errno of a write that failed (a short write without one: the disk
// is full).
int WriteErrno() { return errno ? errno : ENOSPC; }

}  // namespace

int WUPSession::DownloadHttp(const WCHAR* url, std::FILE* target) {
    // The unique_ptr frees the file on each way out, a thrown CInternetException included. The
    // cast gives null both for no file and for one that is not HTTP, so the single test below
    // covers both.
    std::unique_ptr<CInternetFile> f(OpenURL(url, 1, INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_RELOAD));
    auto* http = dynamic_cast<CHttpFile*>(f.get());
    if (!http) return 0;
    // The announced length is asked for only when somebody wants progress and the caller set no
    // size. Text that is not a number gives 0, which the copy loop takes as unknown. The value
    // stays in the session, so a second download through it would be measured against the first
    // one's size.
    if (expectedSize == 0 && progress) {
        std::u16string length;
        if (http->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, length))
            expectedSize = static_cast<DWORD>(std::strtoul(rx::ToUtf8(length).c_str(), nullptr, 10));
    }
    // Status is cleared first, so 0 afterwards means that no HTTP status was read. Outside 200 to
    // 299 the body is not copied, and the caller finds the refusal in status, for example 503 with
    // a result of 0.
    status = 0;
    int result = 0;
    if (http->QueryInfoStatusCode(status) && status >= 200 && status < 300) result = Copy(*http, target);
    http->Close();
    return result;
}

// No status is set on this path. A refusal by an FTP server reaches the callers as an exception
// whose text starts with the reply code, such as "550 ", and they test for that.
int WUPSession::DownloadFtp(const WCHAR* url, std::FILE* target) {
    std::unique_ptr<CInternetFile> f(OpenURL(url, 1, INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_RELOAD));
    if (!f) return 0;
    if (expectedSize == 0 && progress) expectedSize = static_cast<DWORD>(f->GetLength());
    int result = Copy(*f, target);
    f->Close();
    return result;
}

// The loop ends on a set stop flag, on reaching expectedSize or on an empty read. With 10000 bytes
// expected and full reads, the totals 4096, 8192 and 10000 report 40, 81 and 100 percent, as the
// cast drops the fraction. With an unknown size, progress is not called.
int WUPSession::CopyWithProgress(CInternetFile& source, std::FILE* target) {
    char buf[kBlock];
    unsigned long long total = 0;
    while (*stopFlag == 0 && (expectedSize == 0 || total < expectedSize)) {
        UINT n = source.Read(buf, kBlock);
        if (n == 0) break;
        // Cleared because fwrite may fall short without setting errno. WriteErrno would then
        // report an older, unrelated error instead of taking the disk as full.
        errno = 0;
        if (std::fwrite(buf, 1, n, target) != n) {
            writeError = WriteErrno();
            return 0;
        }
        total += n;
        if (expectedSize && progress)
            progress(user, static_cast<DWORD>(static_cast<double>(total) * 100.0 / expectedSize));
    }
    // A requested stop is not counted as a failure: 1 comes back with whatever was written by
    // then, ahead of the size checks and the flush.
    if (*stopFlag != 0) return 1;
    // A body that stops short of its announced size, or goes on past it,
    // is no download; the last read also reports a transfer cut short.
    if (total == 0 || (expectedSize && total < expectedSize)) return 0;
    if (source.Read(buf, kBlock) != 0) return 0;
    // The last bytes may still sit in the stdio buffer. Flushing here makes a full disk show up as
    // this transfer's writeError instead of later, when the caller closes the file.
    errno = 0;
    if (std::fflush(target) != 0) {
        writeError = WriteErrno();
        return 0;
    }
    return 1;
}

// A limit of 0 means unbounded. A body with an announced length must deliver exactly that length;
// one without is read to its end. In both cases an empty body is a failure, and the target stays
// open for the caller, with partial data in it after a failure.
int WUPSession::CopyPlain(CInternetFile& source, std::FILE* target, ULONGLONG limit) {
    char buf[kBlock];
    // The success value of both branches comes from here, so 1 is returned only after the buffered
    // bytes were handed to the system.
    auto flushed = [&] {
        errno = 0;
        if (std::fflush(target) == 0) return 1;
        writeError = WriteErrno();
        return 0;
    };
    auto write = [&](UINT n) {
        errno = 0;
        if (std::fwrite(buf, 1, n, target) == n) return true;
        writeError = WriteErrno();
        return false;
    };
    if (source.HasLength()) {
        ULONGLONG length = source.GetLength();
        // A body announced over the limit is not read at all.
        if (limit && length > limit) {
            overLimit = true;
            return 0;
        }
        if (length == 0) return 0;
        ULONGLONG copied = 0;
        while (copied < length) {
            // The request is cut to what remains, so the loop never takes more than the announced
            // length. For 5000 bytes it asks for 4096 and then, after a full read, for 904; the
            // read after the loop must then find nothing more.
            UINT n = source.Read(buf, static_cast<UINT>(std::min<ULONGLONG>(kBlock, length - copied)));
            if (n == 0) break;
            if (!write(n)) return 0;
            copied += n;
        }
        if (copied < length) return 0;
        // The end of the body: a transfer error there still fails.
        if (source.Read(buf, kBlock) != 0) return 0;
        return flushed();
    }
    // No length announced: to the end, within the limit.
    ULONGLONG copied = 0;
    // The block is counted before it is written, so the one that crosses the limit never reaches
    // the file. With a limit of 5000 and full reads, the first 4096 bytes are written and the
    // second block, bringing the count to 8192, sets overLimit. The earlier block stays in the
    // target.
    while (UINT n = source.Read(buf, kBlock)) {
        copied += n;
        if (limit && copied > limit) {
            overLimit = true;
            return 0;
        }
        if (!write(n)) return 0;
    }
    return copied ? flushed() : 0;
}

// Runs one download in a session of its own and turns its outcome into a result, a FetchFault, a
// code and a sentence. The target stays open and belongs to the caller. On success why is left
// untouched, while status, fault and writeError are still set. The code can be an HTTP status, an
// internet error number or 550.
int FetchUrlToFile(const std::u16string& url, std::FILE* target, std::string* why, DWORD timeoutMs, DWORD* status,
                   ULONGLONG limit, int* writeError, FetchFault* fault) {
    std::string reason = WizardText(409, u"cannot be fetched");
    // When this is filled, the message without a code is used. A write fault or an exceeded limit
    // usually comes with a successful HTTP status, and showing 200 as the code of a failure would
    // mislead.
    std::string said;  // a reason that needs no code
    DWORD code = 0;
    int ok = 0;
    FetchFault kind = FetchFault::Network;
    if (writeError) *writeError = 0;
    try {
        WUPSession s;
        s.limit = limit;
        // A timeout of 0 leaves the session's own receive timeout in place.
        if (timeoutMs) s.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, timeoutMs);
        ok = Download(s, url, target, true);
        // The checks run from the local causes to the server's answer, and the first match decides
        // the kind. A failure matching none of them, such as a body cut short under status 200,
        // keeps FetchFault::Network and the general reason.
        if (!ok && s.writeError) {
            said = WizardText(410, u"it cannot be written to the disk: %CAUSE%",
                              {{u"CAUSE", rx::FromUtf8(WizardSystemCause(s.writeError))}});
            if (writeError) *writeError = s.writeError;
            kind = FetchFault::Write;
        } else if (!ok && s.overLimit) {
            said = WizardText(411, u"it is larger than the %COUNT% bytes allowed",
                              {{u"COUNT", rx::FromUtf8(std::to_string(limit))}});
            kind = FetchFault::OverLimit;
        } else if (!ok && s.status == 404) {
            reason = WizardText(404, u"not found");
            kind = FetchFault::NotFound;
        } else if (!ok && s.status != 0 && (s.status < 200 || s.status >= 300)) {
            kind = FetchFault::Refused;
        }
        code = s.status;
    } catch (const CInternetException& e) {
        // The exception skipped the assignment from s.status, so the code is the internet error
        // here. An FTP "550 " reply replaces it with 550, which makes it read as the server's
        // answer.
        code = e.m_dwError;
        // An ftp server's reply that it has no such file.
        if (code == ERROR_INTERNET_EXTENDED_ERROR && e.Text().compare(0, 4, u"550 ") == 0) {
            reason = WizardText(404, u"not found");
            code = 550;
            kind = FetchFault::NotFound;
        } else {
            reason = code == ERROR_INTERNET_TIMEOUT ? WizardText(405, u"no answer within the time limit")
                     : code == ERROR_INTERNET_CONNECTION_ABORTED ? WizardText(406, u"cut short")
                     : code == ERROR_INTERNET_SEC_CERT_ERRORS
                         ? WizardText(407, u"the server's certificate failed the check")
                     : code == ERROR_INTERNET_INCORRECT_FORMAT ? WizardText(408, u"too big")
                                                               : WizardText(409, u"cannot be fetched");
            // Only the certificate gets a kind of its own here. A timeout, a broken connection and
            // the other errors differ in their text but stay FetchFault::Network.
            if (code == ERROR_INTERNET_SEC_CERT_ERRORS) kind = FetchFault::Certificate;
        }
        ok = 0;
    }
    if (fault) *fault = ok ? FetchFault::None : kind;
    if (!ok && why)
        *why = said.empty() ? WizardText(403, u"the download of %URL% failed: %REASON% (%CODE%)",
                                         {{u"URL", url},
                                          {u"REASON", rx::FromUtf8(reason)},
                                          {u"CODE", rx::FromUtf8(std::to_string(code))}})
                            : WizardText(400, u"the download of %URL% failed: %REASON%",
                                         {{u"URL", url}, {u"REASON", rx::FromUtf8(said)}});
    if (status) *status = code;
    return ok ? 1 : 0;
}

// Fetches the Driver.ini and its signature, closes both and only then checks the signature on the
// stored files. 1 means all of that passed. After a failure the files are left where they are, so
// the caller has to clear them away; GetNewestDriverInfo empties the folder.
int FetchSignedDriverIni(const std::u16string& url, const std::u16string& target, const std::string* keyFile,
                         std::string* why, DWORD timeoutMs, int* netError, SignedIniFault* fault, DWORD* code) {
    auto failed = [&](SignedIniFault f) {
        if (fault) *fault = f;
        return 0;
    };
    if (fault) *fault = SignedIniFault::None;
    if (code) *code = 0;
    std::FILE* f = CreateTarget(target);
    // Kept for the case where the first file could not be made. When it could, errno belongs to
    // the attempt at the signature file instead, and the choice below picks the matching one. It
    // is read before fclose, which may change it.
    const int fileError = errno;
    std::FILE* sig = f ? CreateTarget(target + u".sig") : nullptr;
    if (!f || !sig) {
        const int e = f ? errno : fileError;
        if (f) std::fclose(f);
        if (sig) std::fclose(sig);
        if (why)
            *why = WizardText(421, u"the Driver.ini cannot be stored in %FILE%: %CAUSE%",
                              {{u"FILE", target}, {u"CAUSE", rx::FromUtf8(WizardSystemCause(e))}});
        return failed(e == ENOSPC || e == EDQUOT ? SignedIniFault::DiskFull : SignedIniFault::Store);
    }
    DWORD sigStatus = 0, iniStatus = 0;
    int iniWrite = 0, sigWrite = 0;
    FetchFault iniFault = FetchFault::None;
    // Both bounded: a Driver.ini is a page of text, its signature 64 bytes.
    bool got = FetchUrlToFile(url, f, why, timeoutMs, &iniStatus, kDriverIniLimit, &iniWrite, &iniFault) == 1;
    // The signature is requested only once the Driver.ini has arrived. It lies beside it on the
    // server, under the same address with .sig added, and is stored under the target's name with
    // the same ending.
    bool signedToo =
        got && FetchUrlToFile(url + u".sig", sig, why, timeoutMs, &sigStatus, kSignatureLimit, &sigWrite) == 1;
    // The text already in why tells how the signature's transfer failed, and it becomes the cause
    // inside the new sentence. A failed write is left out, since it says nothing about whether a
    // signature exists.
    if (got && !signedToo && !sigWrite && why)
        *why = WizardText(422, u"the Driver.ini is not signed: %CAUSE%", {{u"CAUSE", rx::FromUtf8(*why)}});
    // A transfer failed, not the disk.
    if (!signedToo && netError && !iniWrite && !sigWrite) *netError = 1;
    errno = 0;
    // fclose stands on the left of the && so that the file is closed even when a transfer failed.
    // Its result counts because closing writes out what is still buffered, which can fail on a
    // full disk.
    bool ok = (std::fclose(f) == 0) && signedToo;
    // A close error is recorded only when both transfers succeeded; otherwise the transfer's own
    // fault is the one to report.
    int closeError = ok || !signedToo ? 0 : (errno ? errno : ENOSPC);
    errno = 0;
    if (std::fclose(sig) != 0 && ok) {
        ok = false;
        closeError = errno ? errno : ENOSPC;
    }
    auto full = [](int e) { return e == ENOSPC || e == EDQUOT; };
    // The faults are sorted by order of checking: disk writes, then the Driver.ini's transfer, the
    // signature's transfer, the closing and last the signature itself. A write fault goes first
    // because it also makes the transfer count as failed and would otherwise pass for a network
    // fault.
    if (iniWrite || sigWrite)
        return failed(full(iniWrite ? iniWrite : sigWrite) ? SignedIniFault::DiskFull : SignedIniFault::Store);
    if (!got) {
        if (code) *code = iniStatus;
        // The Driver.ini's own transfer, by what failed.
        switch (iniFault) {
        case FetchFault::NotFound: return failed(SignedIniFault::NotFound);
        case FetchFault::OverLimit: return failed(SignedIniFault::TooLarge);
        case FetchFault::Refused: return failed(SignedIniFault::Refused);
        case FetchFault::Certificate: return failed(SignedIniFault::Certificate);
        default: return failed(SignedIniFault::Transfer);
        }
    }
    // A server that answered that it has no signature: the file is not signed.
    if (!signedToo) return failed(sigStatus == 404 ? SignedIniFault::NotSigned : SignedIniFault::Transfer);
    if (!ok) {
        if (why)
            *why = WizardText(421, u"the Driver.ini cannot be stored in %FILE%: %CAUSE%",
                              {{u"FILE", target}, {u"CAUSE", rx::FromUtf8(WizardSystemCause(closeError))}});
        return failed(full(closeError) ? SignedIniFault::DiskFull : SignedIniFault::Store);
    }
    // A Driver.ini is taken only with the publisher's signature.
    if (ReadSignedDriverIni(target, nullptr, keyFile, why)) return 1;
    // A failed check has two readings. If the key file cannot be read, nothing was compared and
    // the fault is Key; if it can, the fault is Mismatch. A null keyFile stands for the path from
    // UpdateKeyFile.
    return failed(UpdateKeyReads(keyFile ? *keyFile : UpdateKeyFile()) ? SignedIniFault::Mismatch
                                                                      : SignedIniFault::Key);
}

// ---- the newest-driver check ---------------------------------------------------

int GetNewestDriverInfo(const DRVINI_DATA* data, const WCHAR* folder, int* error, int driverIni,
                        NewestDriverProblem* problem) {
    // Takes the place of a problem record the caller did not pass, so the code below can write to
    // p without testing it. A record that was passed is reset first and carries nothing over from
    // an earlier check.
    NewestDriverProblem none;
    NewestDriverProblem& p = problem ? *problem : none;
    p = NewestDriverProblem{};
    if (!data || !folder || !*folder) return 0;
    // Set to failed at the start and cleared only just before the comparison. A result of 0 with
    // error 0 therefore means the web has nothing newer, and 0 with error 1 means the check did
    // not get through.
    if (error) *error = 1;
    p.url = data->url;
    if (data->url.empty()) return 0;
    const std::u16string target = WithSlash(folder) + (driverIni ? u"Driver.ini" : u"Tool.ini");
    bool ok;
    if (driverIni) {
        ok = FetchSignedDriverIni(data->url, target, nullptr, &p.reason, 0, nullptr, &p.fault, &p.code) == 1;
    } else {
        std::FILE* f = CreateTarget(target);
        ok = f && FetchUrlToFile(data->url, f) == 1;
        // The close comes first in the && so the file is closed after a failed fetch too, and a
        // failed close spoils an otherwise good one.
        if (f) ok = (std::fclose(f) == 0) && ok;
    }
    if (!ok) {
        // Clears out whatever part of the download was stored, so a later reader of this folder
        // does not pick up an unfinished or refused file.
        DelFilesInDir(folder, 0);
        return 0;
    }
    // The language is the low 16 bits of the selected driver code: 0x00010409 would give 0x0409. A
    // negative selection falls back to the first code, and a record without codes gives language
    // 0.
    DWORD code = data->driverCodeCount > 0 ? data->driverCodes[std::max(0, data->selectedCode)] : 0;
    WORD lang = static_cast<WORD>(code & 0xFFFF);
    DRVINI_DATA loaded;
    if (!(driverIni ? loaded.LoadDriverIni(target.c_str(), lang) : loaded.LoadToolIni(target.c_str(), lang))) {
        p.fault = SignedIniFault::Damaged;
        p.reason = DrvIniLastProblem();
        if (p.reason.empty()) p.reason = "it cannot be read";
        DelFilesInDir(folder, 0);  // not left for the loader
        return 0;
    }
    // Two dates that read tell which is newer; a date that does not read
    // is named, the one on the web or the media's own.
    for (const DRVINI_DATA* d : {static_cast<const DRVINI_DATA*>(&loaded), data})
        if (!d->dateReadable) {
            // The downloaded record is tested before the media's, so when neither date reads, the
            // web's is the one named. The file is then given by its address, the media's by its
            // path on disk.
            p.fault = SignedIniFault::BadDate;
            p.file = d == data ? d->iniPath : data->url;
            p.date = d->dateText;
            DelFilesInDir(folder, 0);
            return 0;
        }
    if (error) *error = 0;
    return Newer(loaded.dateFirst, loaded.dateSecond, data->dateFirst, data->dateSecond) ? 1 : 0;
}

// Each folder is tested for an empty name first, so that a folder which was never set is not
// passed on for deletion.
void ClearLatestFolders(SetupMang& setup) {
    if (!setup.GetLatestDriverDir().empty()) DelFilesInDir(setup.GetLatestDriverDir().c_str(), 0);
    std::u16string tool = setup.GetLatestToolDir();
    if (!tool.empty()) DelFilesInDir(tool.c_str(), 0);
}

// ---- the newest-driver run -----------------------------------------------------

void FreeUpdateList(UPDATEENTRY* list, int count) {
    // Counterpart of the calloc and Dup calls in CheckNewerComponent. A null list is accepted,
    // which lets DownloadNewestDriver call it on each of its paths.
    if (!list) return;
    for (int i = 0; i < count; ++i) {
        std::free(list[i].url);
        std::free(list[i].subFolder);
    }
    std::free(list);
}

// Returns the number of packages to fetch, or -1 when the lists cannot be built. The list goes to
// the caller even when the number is 0 and has to be released with FreeUpdateList.
int CheckNewerComponent(UPDATEENTRY** out, SetupMang&, DrvMang& manager, UnfMang* records) {
    if (!out) return -1;
    *out = nullptr;
    std::unique_ptr<Pair> p = BuildLists(manager);
    if (!p) return -1;
    const DRVINI_DATA& cur = p->current;
    // There are eight install lists, so a component can add at most eight entries, and one more
    // slot stays zeroed as the end mark. Three components give 25 slots, of which 24 can be
    // filled. UpdateComponent stops at the null url of that last one.
    const int slots = cur.componentCount * 8 + 1;
    auto* list = static_cast<UPDATEENTRY*>(std::calloc(slots, sizeof(UPDATEENTRY)));
    if (!list) return -1;
    *out = list;
    // The digests the signed Driver.ini in use gives; none when it is not signed.
    std::string iniBytes;
    std::map<std::u16string, std::string> digests;
    if (ReadSignedDriverIni(cur.iniPath, &iniBytes)) digests = ComponentDigests(iniBytes);
    int used = 0;
    // A pair counts by the update's one comparison (NewerWebPackage).
    auto add = [&](int l, int k) {
        const DRVINI_COMP_INF* updated = NewerWebPackage(p->media, cur, l, k);
        if (!updated || used >= slots - 1) return;
        // Several systems or components can share one package. Comparing by url lists it once, so
        // it is downloaded and unpacked once.
        for (int i = 0; i < used; ++i)
            if (updated->url == list[i].url) return;
        list[used].url = Dup(updated->url);
        // An empty subfolder makes UpdateComponent copy the package straight into the latest
        // driver folder.
        list[used].subFolder = Dup(u"");
        auto d = digests.find(updated->url);
        // 65 bytes are the 64 hexadecimal digits of a SHA-256 digest and the terminator, so the
        // digests in the map must have that full length. An entry without a match keeps its zeroed
        // digest, and UpdateComponent then neither fetches nor accepts the package.
        if (d != digests.end()) std::memcpy(list[used].digest, d->second.c_str(), 65);
        ++used;
    };
    static const int kInstallLists[] = {0, 1, 2, 3, 4, 6, 7, 9};  // no Vista lists
    const OSCODE os = LTgetOSCode();
    for (int k = 0; k < cur.componentCount; ++k) {
        // Without records the selection in the current Driver.ini decides, and each install list
        // of a selected component is tried. With records the user's choice of systems decides, one
        // list at a time.
        if (!records) {
            if (!cur.IsCompSelected(k)) continue;
            for (int l : kInstallLists) add(l, k);
            continue;
        }
        if (k >= kUnfMangCount) break;  // one record per driver, for the first ten components
        const UnfMang& u = records[k];
        if (LTisNTFamily(os)) {
            // A driver for another system is considered only when it was selected and the media
            // carries a descriptor for it.
            if (u.IsOtherOsSelected(13) && MediaHasOs(u, 13)) add(0, k);
            if ((os & 0x80F800) && u.IsOtherOsSelected(0x500) && MediaHasOs(u, 0x500)) add(2, k);
            if ((os & 0x800000) && u.IsOtherOsSelected(0x900) && MediaHasOs(u, 0x900)) add(3, k);
        }
        // The running system's list; a later NT version's is the list of
        // the system it installs as (Windows 7: Vista's).
        if (u.GetCurUnf() && u.IsSelected()) {
            int l = UpdateListOfOsCode(static_cast<unsigned>(os));
            if (l >= 0) add(l, k);
        }
    }
    return used;
}

// Returns 1 both when the folder was copied and when there was nothing to do, so 0 always means a
// failure. A folder is needed only where the current record and the media both have a valid entry
// for a selected component.
int CopyComponentFolder(SetupMang& setup, const DRVINI_DATA& current, const DRVINI_COMP_INF* updated,
                        const DRVINI_COMP_INF* media, int index, std::vector<std::u16string>& copied) {
    if (!updated || !media || !updated->valid || !media->valid || !current.IsCompSelected(index)) return 1;
    const std::u16string& src = media->srcDir;
    // Components may share a source folder. The list of folders already copied, kept by the caller
    // across calls, stops the same one from being copied twice.
    if (src.empty() || std::find(copied.begin(), copied.end(), src) != copied.end()) return 1;
    const std::u16string module = GetModuleDir();
    // The source must lie below the module folder, and that folder's path must not turn up a
    // second time in it. Cutting the prefix off below is only valid under this condition.
    if (module.empty() || src.size() <= module.size() || !rx::WIEquals(src.substr(0, module.size()), module) ||
        src.find(module, module.size()) != std::u16string::npos)
        return 0;
    std::u16string rest = src.substr(module.size());
    // The first folder below the module folder is dropped and the rest is kept. With the module in
    // C:\Setup, the source C:\Setup\Drv\x64\PS leaves \x64\PS to be added to the latest driver
    // folder. A source with no second level has nothing left and fails.
    size_t slash = rest.find(u'\\', 1);
    if (slash == std::u16string::npos) return 0;
    std::u16string target = setup.GetLatestDriverDir() + rest.substr(slash);
    if (!CreateDirChain(target.c_str())) return 0;
    // A read-only file left in the target could block the later step that copies the unpacked
    // package into the same folder tree.
    if (!CpyFilesInDir(src.c_str(), target.c_str(), 1) || !RemoveReadonlyAttrInDir(target.c_str())) return 0;
    // Recorded only after success, so a folder that failed is not taken for a copied one.
    copied.push_back(src);
    return 1;
}

namespace {

int CopyMediaFolders(SetupMang& setup, DrvMang& manager, UnfMang* records) {
    // The folder tree of the driver directory is laid out first. Outside latest-driver mode that
    // is all, and the component files are not copied.
    if (!CpyDirsOnly(setup.GetDrvDir().c_str(), setup.GetLatestDriverDir().c_str(), 0)) return 0;
    if (!manager.IsLatestDriverMode()) return 1;
    std::unique_ptr<Pair> p = BuildLists(manager);
    if (!p) return 0;
    std::vector<std::u16string> copied;
    auto copyList = [&](int l, int k) {
        return CopyComponentFolder(setup, p->current, OsComp(p->current, l, k), OsComp(p->media, l, k), k, copied);
    };
    static const int kInstallLists[] = {0, 1, 2, 3, 4, 6, 7, 9};
    for (int k = 0; k < p->current.componentCount; ++k) {
        if (!records) {
            for (int l : kInstallLists)
                if (!copyList(l, k)) return 0;
            continue;
        }
        // Stops at the same number of records as CheckNewerComponent, so the index never leaves
        // the array.
        if (k >= kUnfMangCount) break;
        const UnfMang& u = records[k];
        const UNFINFO* cur = u.GetCurUnf();
        if (!cur || cur->driverCode == 0) continue;
        int l = ListOfOsIndex(LTgetOSIndex(LTgetOSCode()));
        if (l >= 0 && !copyList(l, k)) return 0;
        // The list of other systems ends at the entry whose oscode is 0. Entries without a driver
        // code, or for a system without a list, are passed over and do not count as failures.
        for (const UNFINFO* o = u.GetOtherUnfs(); o && o->oscode; ++o) {
            if (o->driverCode == 0) continue;
            int ol = ListOfOsIndex(LTgetOSIndex(static_cast<OSCODE>(o->oscode)));
            if (ol >= 0 && !copyList(ol, k)) return 0;
        }
    }
    return 1;
}

}  // namespace

int CopyMediaToLatest(SetupMang& setup, DrvMang& manager, UnfMang* records, DWORD* error) {
    // Cleared so that a failure which sets no system error leaves 0. CopyWorkFolderFailText then
    // adds no cause, where a leftover code would name a wrong one.
    SetLastError(0);
    const int ok = CopyMediaFolders(setup, manager, records);
    if (error) *error = ok ? 0 : GetLastError();
    return ok;
}

std::u16string CopyWorkFolderFailText(const SetupMang& setup, DWORD error) {
    std::u16string text = u"Copy Work Directory fail.";
    if (error == ERROR_DISK_FULL) {
        // A full disk in the setup's words.
        text += u" " + LangMessage(setup, 271,
                                   u"There is not enough free disk space to install the printer driver. Free some "
                                   u"space and start Setup again.");
    } else if (error != 0) {
        // The LT functions describe the failure they hold, so the code is put in as that failure
        // for a moment. Clearing before keeps an older failure out of the text; clearing after
        // keeps this one from being reported again.
        LTclearFailure();
        LTsetLastError(static_cast<int>(error));
        const std::string cause = LTdescribeFailure();
        LTclearFailure();
        LTsetLastError(0);
        if (!cause.empty()) text += u" " + rx::FromUtf8(cause) + u".";
    }
    return text;
}

// Hashes the folder and the tick count into eight hexadecimal digits. The same folder within the
// same tick gives the same name, so it is a name for a private work folder and not a unique
// identifier.
std::u16string MakeDownloadName(const WCHAR* folder) {
    WCHAR text[1100];
    wsprintfW(text, u"%s-%08x", folder ? folder : u"", static_cast<unsigned>(GetTickCount()));
    uint32_t h = 0;
    for (const WCHAR* c = text; *c; ++c) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(*c & 0xFF), static_cast<uint8_t>(*c >> 8)};
        // Each character adds its low byte and then its high byte, with the hash turned left by
        // eight bits before each. Starting from 0, the character a (0x61) leaves 0x6100, and a
        // following b (0x62) leaves 0x61006200.
        for (uint8_t b : bytes) h = ((h << 8) | (h >> 24)) + b;
    }
    WCHAR out[16];
    wsprintfW(out, u"%08x", static_cast<unsigned>(h));
    return out;
}

// Despite its name this starts no program: the command line is taken as the path of an archive,
// which is unpacked into the folder. -1 stands for a missing argument or a path that cannot be
// mapped; otherwise the result is that of UnpackPackage, where UpdateComponent takes a negative
// value as failure.
int RunAndWait(const WCHAR* commandLine, const WCHAR* folder, std::string* why, UnpackProblem* problem) {
    if (!commandLine || !folder) return -1;
    std::u16string cmd = commandLine;
    // UpdateComponent passes the path in quotes. Only a pair around the whole text is removed, so
    // a quoted path followed by arguments would be kept as it is.
    if (cmd.size() >= 2 && cmd.front() == u'"' && cmd.back() == u'"') cmd = cmd.substr(1, cmd.size() - 2);
    std::string archive = rx::MapPath(cmd), into = rx::MapPath(std::u16string(folder));
    if (archive.empty() || into.empty()) return -1;
    while (into.size() > 1 && into.back() == '/') into.pop_back();
    return UnpackPackage(archive, into, why, problem);
}

std::u16string UnpackProblemText(const SetupMang& setup, const std::u16string& url, const UnpackProblem& p) {
    const std::u16string entry = rx::FromUtf8(p.entry);
    switch (p.rule) {
    case UnpackRule::NotArchive:
        return LangMessage(setup, 294,
                           u"The printer driver package %URL% is not an archive that Setup can unpack, so the printer "
                           u"driver was not updated.",
                           {{u"URL", url}});
    case UnpackRule::Damaged:
        return LangMessage(setup, 300, u"The printer driver package %URL% is damaged, so the printer driver was not updated.",
                           {{u"URL", url}});
    case UnpackRule::TooManyEntries:
        return LangMessage(setup, 301,
                           u"The printer driver package %URL% holds too many entries, so the printer driver was not "
                           u"updated.",
                           {{u"URL", url}});
    case UnpackRule::LeavesFolder:
        return LangMessage(setup, 302,
                           u"The printer driver package %URL% holds the entry %ENTRY%, which leads out of its folder. "
                           u"Setup refused the package, so the printer driver was not updated.",
                           {{u"URL", url}, {u"ENTRY", entry}});
    case UnpackRule::LinkOrDevice:
        return LangMessage(setup, 303,
                           u"The printer driver package %URL% holds the entry %ENTRY%, which is a link or a device. "
                           u"Setup refused the package, so the printer driver was not updated.",
                           {{u"URL", url}, {u"ENTRY", entry}});
    case UnpackRule::FolderRefused:
        return LangMessage(setup, 304,
                           u"The folder of the entry %ENTRY% of the printer driver package %URL% passes a link or "
                           u"cannot be made. Setup refused the package, so the printer driver was not updated.",
                           {{u"URL", url}, {u"ENTRY", entry}});
    case UnpackRule::TooLarge:
        return LangMessage(setup, 305,
                           u"The printer driver package %URL% unpacks to more than Setup allows, so the printer driver "
                           u"was not updated.",
                           {{u"URL", url}});
    case UnpackRule::WouldReplace:
        return LangMessage(setup, 306,
                           u"The entry %ENTRY% of the printer driver package %URL% would replace a file. Setup refused "
                           u"the package, so the printer driver was not updated.",
                           {{u"URL", url}, {u"ENTRY", entry}});
    case UnpackRule::NotWritten: {
        // In the setup's language: a full disk is named in its own words
        // after the message; the system's other causes have no words there.
        std::u16string text = LangMessage(setup, 307,
                                          u"The entry %ENTRY% of the printer driver package %URL% cannot be written. "
                                          u"The printer driver was not updated.",
                                          {{u"URL", url}, {u"ENTRY", entry}});
        if (p.error == ENOSPC || p.error == EDQUOT)
            text += u"\r\n\r\n" + LangMessage(setup, 271,
                                              u"There is not enough free disk space to install the printer driver. "
                                              u"Free some space and start Setup again.");
        return text;
    }
    case UnpackRule::TooSlow:
        return LangMessage(setup, 308,
                           u"The printer driver package %URL% takes longer to unpack than Setup allows, so the printer "
                           u"driver was not updated.",
                           {{u"URL", url}});
    // Leaves the switch for the general message at the end, so a failure that names no rule still
    // gets a text.
    case UnpackRule::None: break;
    }
    return LangMessage(setup, 294,
                       u"The printer driver package %URL% is not an archive that Setup can unpack, so the printer driver "
                       u"was not updated.",
                       {{u"URL", url}});
}

std::u16string KeptPackagesDir(const SetupMang& setup) {
    std::u16string latest = setup.GetLatestDriverDir();
    while (!latest.empty() && latest.back() == u'\\') latest.pop_back();
    const size_t slash = latest.find_last_of(u'\\');
    return slash == std::u16string::npos ? std::u16string() : latest.substr(0, slash) + u"\\Packages";
}

namespace {

// The last package whose server refused it, told by the web download's
// message (TakePackageFailureText).
std::mutex g_failureLock;
// Read and written under g_failureLock. It holds one message at most, and a later refusal replaces
// an earlier one.
std::u16string g_packageFailure;

std::u16string Decimal(DWORD n) { return rx::FromUtf8(std::to_string(n)); }

}  // namespace

std::u16string PackageStatusText(const SetupMang& setup, const std::u16string& url, DWORD status) {
    // 550 is the FTP counterpart of 404 and reaches this function from PackageFetchFailureText, so
    // both share the message for a missing file.
    if (status == 404 || status == 550)
        return LangMessage(setup, 371,
                           u"The printer driver package %URL% is not on its server (the server answered \"not "
                           u"found\", %CODE%), so the printer driver was not updated.",
                           {{u"URL", url}, {u"CODE", Decimal(status)}});
    return LangMessage(setup, 372,
                       u"The server of %URL% did not send the printer driver package: it answered with the status "
                       u"%CODE%, so the printer driver was not updated. Try again later.",
                       {{u"URL", url}, {u"CODE", Decimal(status)}});
}

std::u16string PackageFetchFailureText(const SetupMang& setup, const std::u16string& url, DWORD error,
                                       const std::u16string& said) {
    // An ftp server's reply that it has no such file.
    if (error == ERROR_INTERNET_EXTENDED_ERROR && said.compare(0, 4, u"550 ") == 0)
        return PackageStatusText(setup, url, 550);
    if (error == ERROR_INTERNET_SEC_CERT_ERRORS)
        return LangMessage(setup, 374,
                           u"The server of %URL% failed the check of its certificate, so Setup did not download the "
                           u"printer driver package from it, and the printer driver was not updated.",
                           {{u"URL", url}});
    // The remaining internet errors share this one message. The exception's own text is looked at
    // above but not shown.
    return LangMessage(setup, 373,
                       u"Setup could not download the printer driver package %URL%: the connection failed, was cut "
                       u"short or got no answer, so the printer driver was not updated. Check the Internet "
                       u"connection and try again.",
                       {{u"URL", url}});
}

namespace {

// A package that cannot be written to Setup's work folder, with the
// system's cause in the wizard's language.
std::u16string NotStoredText(const SetupMang& setup, const std::u16string& url, int error) {
    return LangMessage(setup, 423,
                       u"Setup cannot store the printer driver package %URL% in its work folder: %CAUSE%. The "
                       u"printer driver was not updated.",
                       {{u"URL", url}, {u"CAUSE", rx::FromUtf8(WizardSystemCause(error))}});
}

}  // namespace

std::u16string TakePackageFailureText() {
    std::lock_guard<std::mutex> lock(g_failureLock);
    std::u16string text;
    // The swap empties the stored message under the lock, so each one is handed out once.
    text.swap(g_packageFailure);
    return text;
}

// Takes the entries one at a time: fetch, compare the digest, keep a copy, unpack, copy into the
// latest driver folder. The first failure ends the run with 0, and files from earlier entries stay
// in place. errorShown tells the caller that the user has already seen a message.
int UpdateComponent(UPDATEENTRY* list, int count, SetupMang& setup, WUPPROGRESS progress, void* user,
                    int* errorShown) {
    if (!list) return 0;
    // Discards a refusal left by an earlier run, which could otherwise be told as the cause of
    // this one.
    TakePackageFailureText();
    if (errorShown) *errorShown = 0;
    std::u16string work;
    int created = 0;
    MakeTempWorkDir(work, &created);
    // Without a fresh folder of its own nothing is downloaded.
    if (!created) return 0;
    bool all = true;
    // A package that cannot be stored for a full disk is named as such.
    auto diskFull = [&](const std::u16string& url) {
        MessageBoxLang(LangMessage(setup, 309,
                                   u"Setup cannot download %URL%: there is not enough free disk space. Free some "
                                   u"space and start Setup again.",
                                   {{u"URL", url}})
                           .c_str(),
                       MB_OK | MB_ICONERROR, 0);
        if (errorShown) *errorShown = 1;
    };
    auto full = [](int e) { return e == ENOSPC || e == EDQUOT; };
    for (int i = 0; i < count && list[i].url; ++i) {
        const std::u16string url = list[i].url;
        const std::u16string target = work + MakeDownloadName(work.c_str()) + u".exe";
        errno = 0;
        std::FILE* f = CreateTarget(target);
        if (!f) {
            const int e = errno;
            if (full(e)) diskFull(url);
            else MessageBoxLang(NotStoredText(setup, url, e).c_str(), MB_OK | MB_ICONERROR, 0);
            if (errorShown) *errorShown = 1;
            all = false;
            break;
        }
        int ok = 0;
        int writeError = 0;
        DWORD status = 0;
        // A package without a signed digest is not even fetched.
        if (list[i].digest[0]) try {
            // A new session for each package, so that expectedSize, status and the fault fields of
            // the previous one do not affect this transfer.
            WUPSession s;
            // The pointer matters, not the value: a stopFlag that is set makes Copy choose the
            // loop with progress, and a constant 0 never stops it.
            static const volatile LONG kNoStop = 0;
            s.progress = progress;
            s.user = user;
            s.stopFlag = &kNoStop;
            ok = Download(s, url, f, true);
            // Copied out because the session ends with the try block, while the checks on these
            // values come after it.
            writeError = s.writeError;
            status = s.status;
        } catch (const CInternetException& e) {
            // The failure in the wizard's language, with the package's
            // address (never the internet layer's own text).
            MessageBoxLang(PackageFetchFailureText(setup, url, e.m_dwError, e.Text()).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
            if (errorShown) *errorShown = 1;
            ok = 0;
        }
        // A server that answered with another status than 2xx: the web
        // download's message of the failed download names it.
        if (!ok && !writeError && status != 0 && (status < 200 || status >= 300)) {
            // The text is stored and not shown, so errorShown is not set here.
            std::lock_guard<std::mutex> lock(g_failureLock);
            g_packageFailure = PackageStatusText(setup, url, status);
        }
        errno = 0;
        // The file has to be closed before its digest is taken and it is copied by name, or bytes
        // still in the buffer would be missing. A close that fails after a good transfer is
        // treated as a write error.
        if (std::fclose(f) != 0) {
            if (ok) writeError = errno ? errno : ENOSPC;
            ok = 0;
        }
        if (writeError) {
            if (full(writeError)) diskFull(url);
            else MessageBoxLang(NotStoredText(setup, url, writeError).c_str(), MB_OK | MB_ICONERROR, 0);
            if (errorShown) *errorShown = 1;
            DeleteFileW(target.c_str());
            all = false;
            break;
        }
        // The package is used only when its digest is the signed one; one
        // without it (or never fetched for want of one) is named as such, and
        // the wizard goes on with the media's driver.
        if ((ok || !list[i].digest[0]) && (!list[i].digest[0] || Sha256OfFile(rx::MapPath(target)) != list[i].digest)) {
            // Reached by a fetched file whose digest differs and by an entry with no digest. A
            // failed fetch of an entry that has one does not come here.
            ok = 0;
            MessageBoxLang(LangMessage(setup, 295,
                                       u"The printer driver package %URL% is not the one the signed driver "
                                       u"information names (its SHA-256 digest differs, or none is given), so the "
                                       u"printer driver was not updated.",
                                       {{u"URL", url}})
                               .c_str(),
                           MB_OK | MB_ICONERROR, 0);
            if (errorShown) *errorShown = 1;
        }
        // The package as it passed, kept for the staging of the update.
        if (ok) {
            // The kept copy is named by its digest, so keeping the same package again replaces the
            // same file. A folder that already exists is accepted. The last error is cleared
            // beforehand, so the test for a full disk sees only what these calls set.
            const std::u16string kept = KeptPackagesDir(setup);
            SetLastError(0);
            if (kept.empty() ||
                (!CreateDirectoryW(kept.c_str(), RxOwnerOnlySecurity()) && GetLastError() != ERROR_ALREADY_EXISTS) ||
                !CopyFileW(target.c_str(), (kept + u"\\" + rx::FromUtf8(list[i].digest)).c_str(), FALSE)) {
                ok = 0;
                if (GetLastError() == ERROR_DISK_FULL) diskFull(url);
                else
                    MessageBoxLang(LangMessage(setup, 424,
                                               u"Setup cannot keep the printer driver package %URL% in %FOLDER%, so "
                                               u"the printer driver was not updated.",
                                               {{u"URL", url}, {u"FOLDER", kept}})
                                       .c_str(),
                                   MB_OK | MB_ICONERROR, 0);
                if (errorShown) *errorShown = 1;
            }
        }
        if (ok) {
            std::u16string into = work + u"unpacked";
            ok = CreateDirectoryW(into.c_str(), RxOwnerOnlySecurity());
            std::string why;
            UnpackProblem problem;
            // When the folder could not be made, nothing is unpacked and UNPACK_OK stands in, so
            // the user is not told that the package is at fault. The 0 in ok still ends the run.
            const int unpacked =
                ok ? RunAndWait((u"\"" + target + u"\"").c_str(), into.c_str(), &why, &problem) : UNPACK_OK;
            if (unpacked < 0) {
                // A package that does not unpack is named with its cause, in
                // the setup's language; the wizard goes on with the media's
                // driver.
                ok = 0;
                MessageBoxLang(UnpackProblemText(setup, url, problem).c_str(), MB_OK | MB_ICONERROR, 0);
                if (errorShown) *errorShown = 1;
            }
            // The archive is no longer needed, whether it unpacked or not; the copy in the
            // packages folder is a separate file.
            DeleteFileW(target.c_str());
            std::u16string dest = setup.GetLatestDriverDir();
            if (list[i].subFolder && *list[i].subFolder) dest += u"\\" + std::u16string(list[i].subFolder);
            if (ok) {
                // Cleared so that an older error is not mistaken for a full disk. Only a full disk
                // gets a message here; other copy failures end the run through ok alone.
                SetLastError(0);
                ok = CpyFilesInDir(into.c_str(), dest.c_str(), 0);
                if (!ok && GetLastError() == ERROR_DISK_FULL) diskFull(url);
            }
        }
        // The work path ends in a backslash, which is cut off here. Emptying the folder after each
        // package lets the next one create its own unpacked folder, so the files of two packages
        // never mix.
        std::u16string bare = work.substr(0, work.size() - 1);
        DelFilesInDir(bare.c_str(), 0);
        if (!ok) {
            all = false;
            break;
        }
    }
    std::u16string bare = work.substr(0, work.size() - 1);
    // Each way out of the loop passes here, the early breaks included, so the temporary folder is
    // cleaned up after failures as well.
    DelFilesInDir(bare.c_str(), created);
    return all ? 1 : 0;
}

int DownloadNewestDriver(SetupMang& setup, DrvMang& manager, UnfMang* records, WUPPROGRESS progress, void* user,
                         int* errorShown, int* count) {
    if (errorShown) *errorShown = 0;
    // Starts as null because CheckNewerComponent can fail before it sets the list, and the release
    // below runs in that case too.
    UPDATEENTRY* list = nullptr;
    int n = CheckNewerComponent(&list, setup, manager, records);
    int result;
    if (n < 0) {
        MessageBoxLang(u"CheckNewerComponent fail.", MB_OK, 0);
        result = 0;
    } else if (n == 0) {
        // Having nothing newer counts as success. The media is not copied then, so the latest
        // folder is not filled.
        result = 1;
    } else if (DWORD error = 0; !CopyMediaToLatest(setup, manager, records, &error)) {
        MessageBoxLang(CopyWorkFolderFailText(setup, error).c_str(), MB_OK, 0);
        result = 0;
    } else {
        // The media's files are already in the latest folder at this point, so the unpacked
        // packages are laid over them. In the opposite order the media's older files could replace
        // the downloaded ones.
        result = UpdateComponent(list, n, setup, progress, user, errorShown);
    }
    FreeUpdateList(list, n > 0 ? n : 0);
    // Passes on the raw number, -1 included, so a caller can tell a failed check from a failed
    // download.
    if (count) *count = n;
    return result;
}
