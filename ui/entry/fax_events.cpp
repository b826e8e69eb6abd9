// The fax steps of the document-event chain: the recipient list, the
// transmission confirmation, the single batch and the end-of-document mark.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "docevents_int.h"
#include "entry.h"
#include "fax_int.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winuser.h"
#include "settings/strcache.h"

namespace rxpi {

namespace {

// Carries a fax document through its print events, with the job's state kept behind driver escapes
// and read back as a FAXSUMMARY. The start of the document sends its name and the user's, and the
// first page sends recipients and send date, asks for confirmation and sets up the fax jobs. After
// the document ends, the temporary files of a cover sheet job are deleted. Because several steps
// change the state behind the escapes, the summary is read again between them instead of being
// reused.
constexpr int kRecipientListSize = 18004;

// Clears the record first, so a failed escape leaves zeros and no stale values.
bool Summary(HDC hdc, FAXSUMMARY* s) {
    std::memset(s, 0, sizeof *s);
    return Escape(hdc, ESC_FAX_SUMMARY, 0, nullptr, sizeof *s, s);
}

// Asks the user to confirm the transmission; 0 on a failed escape or
// allocation, else 1.
int ConfirmTransmission(HDC hdc, const FAXSUMMARY& s) {
    if (!LoadResourceLibrary()) return 0;
    int r = 1;
    if (s.dwRecipients == 0) {
        MessageBoxW(GetActiveWindow(), GetResourceString(32002), GetResourceString(32003), MB_ICONINFORMATION);
        // With nobody to send to, the user only gets a notice; the result stays 1 unless this
        // escape fails.
        if (!Escape(hdc, ESC_FAX_NO_RECIPIENTS, 0, nullptr, 0, nullptr)) r = 0;
        FreeResourceLibrary();
        return r;
    }
    std::unique_ptr<WCHAR[]> msg(new (std::nothrow) WCHAR[16384]());
    std::unique_ptr<WCHAR[]> when(new (std::nothrow) WCHAR[1024]());
    if (!msg || !when) {
        FreeResourceLibrary();
        return 0;
    }
    // This text stands for the send time unless a timer is set and a date comes back below.
    lstrcpynW(when.get(), GetResourceString(32005), 1024);
    if (s.wTimer == 1) {
        WORD date[5] = {};
        if (!Escape(hdc, ESC_FAX_SEND_DATE, 0, nullptr, sizeof date, date)) {
            FreeResourceLibrary();
            return 0;
        }
        // Five zero words mean that no date is set, so the default text stays.
        if (date[0] || date[1] || date[2] || date[3] || date[4])
            RxFormatW(when.get(), 1024, GetResourceString(32004), date[0], date[1], date[2], date[3], date[4]);
    }
    WCHAR first[45] = {};
    // 88 bytes are 44 characters, one less than the array holds, which leaves first[44] for the
    // terminator.
    if (!Escape(hdc, ESC_FAX_FIRST_RECIPIENT, 0, nullptr, 88, first)) {
        FreeResourceLibrary();
        return 0;
    }
    first[44] = 0;
    if (s.dwRecipients == 1)
        RxFormatW(msg.get(), 16384, GetResourceString(32006), first, when.get());
    else
        RxFormatW(msg.get(), 16384, GetResourceString(32007), first, static_cast<int>(s.dwRecipients), when.get());
    int answer = MessageBoxW(GetActiveWindow(), msg.get(), GetResourceString(32003), MB_OKCANCEL | MB_ICONQUESTION);
    // A cancel is not visible in the return value, which stays 1; it is passed on only through
    // this escape.
    if (answer == IDCANCEL && !Escape(hdc, ESC_FAX_NO_RECIPIENTS, 0, nullptr, 0, nullptr)) r = 0;
    FreeResourceLibrary();
    return r;
}

}  // namespace

bool bSendFaxRecipientList(HDC hdc) {
    DWORD number = 0;
    if (!Escape(hdc, ESC_FAX_LIST_NUMBER, 0, nullptr, 4, &number)) return false;
    // No list is waiting, which counts as success. Zero must not reach GetTempFileNameW either,
    // where it would create a new file.
    if (number == 0) return true;
    std::unique_ptr<BYTE[]> list(new (std::nothrow) BYTE[kRecipientListSize]());
    if (!list) return false;
    WCHAR szDir[MAX_PATH] = {}, szPath[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, szDir);
    // Given a nonzero number, GetTempFileNameW only builds a name from its low 16 bits and creates
    // nothing, so this finds the path of an existing file: 0x1A2B gives kpb1A2B.tmp.
    GetTempFileNameW(szDir, u"kpb", number, szPath);
    HANDLE h = CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    // A list that cannot be opened is treated as an empty one, and the page goes on if the escape
    // succeeds.
    if (h == INVALID_HANDLE_VALUE) return Escape(hdc, ESC_FAX_NO_RECIPIENTS, 0, nullptr, 0, nullptr);
    DWORD read = 0;
    BOOL ok = ReadFile(h, list.get(), kRecipientListSize, &read, nullptr);
    CloseHandle(h);
    if (!ok || read != kRecipientListSize) return false;  // the file stays for a look
    DeleteFileW(szPath);
    // The list is cleared only after the recipients were accepted, since && stops at the first
    // failure.
    return Escape(hdc, ESC_FAX_RECIPIENTS, kRecipientListSize, list.get(), 0, nullptr) &&
           Escape(hdc, ESC_FAX_LIST_CLEAR, 0, nullptr, 0, nullptr);
}

int OnDocEventFax(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG, PVOID) {
    FAXSUMMARY s;
    switch (ev) {
    case DOCUMENTEVENT_STARTDOC: {
        // Removes files still recorded for this printer by an earlier document that never reached
        // its own clean-up.
        vDeleteRecordedTempFiles(hPrinter);
        if (!Summary(hdc, &s)) return 0;
        if (s.bOutput == 1 && s.bCoverSheet == 1) {
            WCHAR szDoc[260] = {};
            // pvIn holds the address of a DOCINFOW pointer, not the structure itself, hence the
            // size check and the double indirection.
            const DOCINFOW* pdi = cbIn == sizeof(void*) && pvIn ? *static_cast<const DOCINFOW* const*>(pvIn) : nullptr;
            lstrcpynW(szDoc, pdi && pdi->lpszDocName ? pdi->lpszDocName : u"DocName None", 260);
            if (!Escape(hdc, ESC_FAX_DOCNAME, sizeof szDoc, szDoc, 0, nullptr)) return -1;
            WCHAR szUser[255] = {};
            DWORD cch = 255;
            // A failed name lookup only skips the escape, while a failed escape stops the
            // document.
            if (GetUserNameW(szUser, &cch) && !Escape(hdc, ESC_USER_NAME, sizeof szUser, szUser, 0, nullptr))
                return -1;
        }
        return 1;
    }
    case DOCUMENTEVENT_STARTPAGE: {
        if (!Summary(hdc, &s)) return 0;
        // Later pages leave here once the header is written; otherwise the user would be asked
        // again on every page.
        if (s.dwHeaderWritten) return 1;
        if (!bSendFaxRecipientList(hdc)) return -1;
        if (s.bOutput == 1) bSendFaxSendDate(hdc, s.bTimeH, s.bTimeM);
        // The list just sent may have changed the recipient count, and the confirmation shows that
        // count.
        if (!Summary(hdc, &s)) return 0;
        if (s.bOutput == 1 && !ConfirmTransmission(hdc, s)) return 0;
        // Needed because ConfirmTransmission also returns 1 after a cancel; the recipient count
        // below decides whether anything is sent.
        if (!Summary(hdc, &s)) return 0;
        if (s.bOutput == 1 && s.dwRecipients != 0) {
            if (s.bCoverSheet == 1) {
                // Fax jobs with cover pages, whose texts come from the
                // resource library.
                bool loaded = LoadResourceLibrary() != nullptr;
                // Runs even if the resource library did not load; the flag keeps loads and frees
                // balanced.
                BOOL ok = bRunFaxJob(hPrinter, hdc);
                if (loaded) FreeResourceLibrary();
                if (!ok) return -1;
            } else if (!EscapeU32(hdc, ESC_FAX_BATCH_FIRST, 0) ||
                       !EscapeU32(hdc, ESC_FAX_BATCH_END, s.dwRecipients)) {
                return -1;  // the whole list as one batch
            }
        }
        return 1;
    }
    case DOCUMENTEVENT_ENDDOC:
        return Escape(hdc, ESC_END_OF_DOCUMENT, 0, nullptr, 0, nullptr) ? 1 : 0;
    case DOCUMENTEVENT_ENDDOCPOST: {
        if (!Summary(hdc, &s)) return 0;
        // Only cover sheet jobs go through bRunFaxJob, so other documents have no such files to
        // delete.
        if (s.bOutput != 1 || s.bCoverSheet != 1) return 1;
        auto data = ReadJobData(hdc);
        if (!data) return -1;
        WCHAR szDir[261] = {};
        // 520 bytes are 260 characters; the extra zeroed element terminates a full-length
        // directory.
        std::memcpy(szDir, data.get() + kJobDataFaxDirectory, 520);
        DWORD count = 0;
        std::memcpy(&count, data.get() + kJobDataFaxFileCount, 4);
        // The cap of 100 keeps the reads inside the file table, whatever count the job data holds.
        for (DWORD i = 0; i < count && i < 100; ++i) {
            WCHAR szName[31] = {};
            // Names are 30 characters in 60-byte slots, so file 3 starts 180 bytes into the table.
            std::memcpy(szName, data.get() + kJobDataFaxJobFiles + 60 * i, 60);
            if (szDir[0] && szName[0]) {
                // No separator is added because the directory comes from GetTempPathW, which ends
                // it with a backslash.
                std::u16string path = std::u16string(szDir) + szName;
                bDeleteFileIfPresent(path.c_str());
                WORD index = static_cast<WORD>(i);
                Escape(hdc, ESC_FAX_FORGET_FILE, 2, &index, 0, nullptr);
            }
        }
        WCHAR szBody[31] = {};
        std::memcpy(szBody, data.get() + kJobDataFaxBodyFile, 60);
        if (szDir[0] && szBody[0]) {
            std::u16string path = std::u16string(szDir) + szBody;
            bDeleteFileIfPresent(path.c_str());
            Escape(hdc, ESC_FAX_FORGET_BODY, 0, nullptr, 0, nullptr);
        }
        // The files were deleted above, so only their records are dropped; an aborted document
        // skips that loop and uses the deleting call.
        vForgetRecordedTempFiles(hPrinter);
        return 1;
    }
    case DOCUMENTEVENT_ABORTDOC:
        vDeleteRecordedTempFiles(hPrinter);
        return 1;
    default:
        return 1;
    }
}

// The page-event drawing comes with the property-sheet session's room;
// until then the chain ends here. Weak, so that the full step replaces it.
__attribute__((weak)) int OnPageEventDraw(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID) { return 1; }

}  // namespace rxpi
