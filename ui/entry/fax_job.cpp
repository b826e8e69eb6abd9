// Fax jobs: the recipients cut into fax jobs, each captured with its own
// job header and cover page into a "kfc" file, the document body into one
// "kfj" file; the send date of a timed transmission; the cover page's
// settings around it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "docevents_int.h"
#include "entry.h"
#include "cover_layout.h"
#include "fax_int.h"
#include "settings/paramtables.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winreg.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/features.h"
#include "settings/regpath.h"

namespace rxpi {

namespace {

// Runs a fax transmission with cover sheets and manages the page settings around each cover.
// bRunFaxJob reads recipients and send date from the job data, has PlanFaxJobs fix the number of
// jobs, reserves a temporary file for each job and one for the body, and then works through the
// jobs. For each, bPrintFaxCoverPage takes a snapshot of the settings, switches to cover settings,
// draws, and puts the snapshot back. Settings exist both in the local context copy and behind the
// escapes, so changes go through bSendPageSettings, which updates both.
enum : ULONG {
    ESC_PAGE_SETTINGS = 0x6FFFFE00,  // in 1996
    ESC_FAX_HEADER = 0x6FFFFE0A,     // in 520
    ESC_FAX_CAPTURE = 0x6FFFFE0C,    // in 1
    ESC_FAX_NEW_JOB = 0x6FFFFE0D,
    ESC_FAX_GET_DOCNAME = 0x6FFFFE0E,  // out 520
    ESC_FAX_SET_DATE = 0x6FFFFE11,   // in 10
    ESC_FAX_TOTAL = 0x6FFFFE07,      // in 4
    ESC_FAX_JOBS = 0x6FFFFE08,       // in 4
    ESC_FAX_CURRENT = 0x6FFFFE09,    // in 4
    ESC_FAX_DIRECTORY = 0x6FFFFE19,  // in 520
    ESC_FAX_JOB_FILE = 0x6FFFFE1A,   // in 64
    ESC_FAX_BODY_FILE = 0x6FFFFE1B,  // in 60
    ESC_FAX_GET_STATE = 0x6FFFFE1C,  // out 48
    ESC_FAX_SET_STATE = 0x6FFFFE1D,  // in 48
    ESC_JOB_FLAG = 0x6FFFFF06,       // in 1
};

// A 4-byte count sits here and the entries follow at 2844, so entry 2 starts at 2844 + 2 * 180 =
// 3204.
constexpr int kJobDataRecipients = 2840;
// Five WORDs in the order of FAXSENDDATE, which is why they can be copied over it in one piece.
constexpr int kJobDataSendDate = 2822;
// Four 44-byte text fields make 176 bytes, then come 3 flag bytes and 1 more. The texts are
// single-byte strings here, unlike the wide ones in FAXRECIPIENT.
constexpr int kRecipientEntry = 180;
constexpr int kMaxRecipients = 100;

const BYTE* JobDevmode(const BYTE* ctx) { return ctx + JOBCONTEXT_DEVMODE_OFFSET; }

#pragma pack(push, 1)
// Goes to the escape as raw bytes, so the layout must stay packed: 4 for the index and 60 for the
// name.
struct FAXJOBFILE {
    DWORD dwIndex;
    WCHAR szName[30];
};
#pragma pack(pop)
static_assert(sizeof(FAXJOBFILE) == 64);

// The name and extension of a path, cut to 29 characters.
void FileNamePart(LPCWSTR pPath, WCHAR (&out)[30]) {
    LPCWSTR name = pPath;
    for (LPCWSTR p = pPath; *p; ++p)
        if (*p == u'\\' || *p == u'/') name = p + 1;
    // All 30 characters are sent to an escape, so the unused tail must be zero and not stack
    // contents.
    std::memset(out, 0, sizeof out);
    lstrcpynW(out, name, 30);
}

}  // namespace

BOOL bIsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Works on a copy of now and changes only date, hour and minute; day of the week, seconds and
// milliseconds stay those of now. At 14:30 on 31 December, a request for 14:00 gives 1 January of
// the next year, while 14:30 itself still means today.
void vNextSendDate(int hour, int minute, const SYSTEMTIME& now, SYSTEMTIME* pOut) {
    SYSTEMTIME t = now;
    if (hour < now.wHour || (hour == now.wHour && minute < now.wMinute)) {
        static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // A month outside 1 to 12 counts as January, which keeps the table index in range.
        int last = kDays[(t.wMonth >= 1 && t.wMonth <= 12 ? t.wMonth : 1) - 1];
        if (t.wMonth == 2 && bIsLeapYear(t.wYear)) last = 29;
        // With >=, a day past the end of the month also rolls over to the 1st.
        if (t.wDay >= last) {
            t.wDay = 1;
            if (t.wMonth >= 12) {
                t.wMonth = 1;
                ++t.wYear;
            } else {
                ++t.wMonth;
            }
        } else {
            ++t.wDay;
        }
    }
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    *pOut = t;
}

BOOL bSendFaxSendDate(HDC hdc, int hour, int minute) {
    SYSTEMTIME now{}, next{};
    GetLocalTime(&now);
    vNextSendDate(hour, minute, now, &next);
    // The order must match FAXSENDDATE, since the same five words are later read back from the job
    // data.
    WORD date[5] = {next.wYear, next.wMonth, next.wDay, next.wHour, next.wMinute};
    return Escape(hdc, ESC_FAX_SET_DATE, sizeof date, date, 0, nullptr);
}

void vRecordFaxTempFileCount(HANDLE hPrinter, DWORD dwCount) {
    WCHAR szName[32] = {};
    // Records are kept by printer name, so without a name nothing is recorded.
    if (!PrinterNameOf(hPrinter, szName, 32)) return;
    vSetFaxTempFileCount(szName, dwCount);
}

void vRecordFaxTempFileName(HANDLE hPrinter, int index, LPCWSTR pPath) {
    WCHAR szName[32] = {};
    if (!PrinterNameOf(hPrinter, szName, 32)) return;
    vSetFaxTempFileName(szName, index, pPath);
}

// Without bSetup there is one job for everyone. With it, bPersonal 0 makes groups of up to 100, 1
// makes a job per recipient, and other values fall back to one job. The division rounds up: 250
// recipients give (250 + 99) / 100 = 3 jobs. With bSetup set, n = 0 gives no jobs for bPersonal 0
// or 1, and bRunFaxJob turns that case away beforehand.
FaxJobPlan PlanFaxJobs(int n, BYTE bSetup, BYTE bPersonal) {
    FaxJobPlan plan;
    plan.jobs = 1;
    if (bSetup != 0) {
        if (bPersonal == 0)
            plan.jobs = (n + 99) / 100;
        else if (bPersonal == 1)
            plan.jobs = n;
    }
    plan.setup = bSetup;
    plan.personal = bPersonal;
    plan.n = n;
    return plan;
}

// Has to follow the same cases as PlanFaxJobs, or recipients would be missed or sent twice. The
// range excludes its end: for 250 recipients in groups, job 2 gets 200 to 250.
std::pair<int, int> FaxJobRange(const FaxJobPlan& p, int i) {
    if (p.setup == 0) return {0, p.n};
    if (p.personal == 0) return {100 * i, std::min(100 * i + 100, p.n)};
    if (p.personal == 1) return {i, std::min(i + 1, p.n)};
    return {0, p.n};
}

BOOL bRunFaxJob(HANDLE hPrinter, HDC hdc) {
    if (!hPrinter || !hdc) return FALSE;
    auto ctx = ReadJobContext(hdc);
    if (!ctx) return FALSE;
    auto data = ReadJobData(hdc);
    if (!data) return FALSE;
    DWORD count = 0;
    std::memcpy(&count, data.get() + kJobDataRecipients, 4);
    // Capped at the size of aEntries, so the copy loop cannot run past the array; the capped
    // number is also what the escapes report.
    const int n = static_cast<int>(std::min<DWORD>(count, kMaxRecipients));
    if (n == 0) return FALSE;
    std::unique_ptr<FAXRECIPIENTS> recipients(new (std::nothrow) FAXRECIPIENTS());
    if (!recipients) return FALSE;
    recipients->dwCount = static_cast<DWORD>(n);
    for (int i = 0; i < n; ++i) {
        const BYTE* e = data.get() + kJobDataRecipients + 4 + i * kRecipientEntry;
        FAXRECIPIENT& r = recipients->aEntries[i];
        WCHAR* fields[4] = {r.szName, r.szFaxNumber, r.szCompany1, r.szCompany2};
        for (int f = 0; f < 4; ++f) {
            // 44-byte fields that need not be terminated: at most 43
            // characters, always terminated.
            char text[44];
            std::memcpy(text, e + 44 * f, 43);
            text[43] = 0;
            // At most 43 bytes and a terminator go in, so the result fits the 44-character field.
            MultiByteToWideChar(CP_ACP, 0, text, -1, fields[f], 44);
            fields[f][43] = 0;
        }
        // The flags follow the four texts, at 4 * 44 = 176.
        std::memcpy(r.abFlags, e + 176, 3);
    }
    FAXSENDDATE date{};
    std::memcpy(&date, data.get() + kJobDataSendDate, sizeof date);
    // Recipients and date have been copied out by now, so the job data can be released before the
    // long part of the work.
    data.reset();
    if (!EscapeU32(hdc, ESC_FAX_TOTAL, static_cast<DWORD>(n))) return FALSE;
    // Points into ctx, so it is valid only as long as ctx lives.
    const BYTE* dm = JobDevmode(ctx.get());
    const FaxJobPlan plan = PlanFaxJobs(n, dm[2760], dm[2761]);
    if (!EscapeU32(hdc, ESC_FAX_JOBS, static_cast<DWORD>(plan.jobs)) || !EscapeU32(hdc, ESC_FAX_CURRENT, 0))
        return FALSE;
    WCHAR szDir[MAX_PATH] = {};
    if (!GetTempPathW(MAX_PATH, szDir)) return FALSE;
    if (!Escape(hdc, ESC_FAX_DIRECTORY, sizeof szDir, szDir, 0, nullptr)) return FALSE;
    // One more than the jobs, for the body file. The count is set before any file exists, so that
    // a run that stops halfway still leaves records for the clean-up at the next start or abort.
    vRecordFaxTempFileCount(hPrinter, static_cast<DWORD>(plan.jobs + 1));
    for (int i = 0; i < plan.jobs; ++i) {
        WCHAR szPath[MAX_PATH] = {};
        // With 0 as its number, GetTempFileNameW picks an unused name and also creates the empty
        // file, which therefore exists from here on.
        if (!GetTempFileNameW(szDir, u"kfc", 0, szPath)) return FALSE;
        FAXJOBFILE file{static_cast<DWORD>(i), {}};
        // Only the name is sent, because the directory went out once for all files; the clean-up
        // after the document joins the two again.
        FileNamePart(szPath, file.szName);
        if (!Escape(hdc, ESC_FAX_JOB_FILE, sizeof file, &file, 0, nullptr)) return FALSE;
        vRecordFaxTempFileName(hPrinter, i, szPath);
    }
    {
        WCHAR szPath[MAX_PATH] = {};
        if (!GetTempFileNameW(szDir, u"kfj", 0, szPath)) return FALSE;
        WCHAR name[30];
        FileNamePart(szPath, name);
        if (!Escape(hdc, ESC_FAX_BODY_FILE, sizeof name, name, 0, nullptr)) return FALSE;
        // The body takes the slot after the last job: with 3 jobs the covers use 0 to 2, the body
        // 3, and the recorded count is 4.
        vRecordFaxTempFileName(hPrinter, plan.jobs, szPath);
    }
    for (int i = 0; i < plan.jobs; ++i) {
        BYTE state[48] = {};
        // Saved before the job touches anything and put back at its end, so that each job starts
        // from the same state.
        if (!Escape(hdc, ESC_FAX_GET_STATE, 0, nullptr, sizeof state, state)) return FALSE;
        if (!EscapeU32(hdc, ESC_FAX_CURRENT, static_cast<DWORD>(i))) return FALSE;
        auto [first, end] = FaxJobRange(plan, i);
        // The batch limits are set before the capture and the new job begin, so both already apply
        // to this job's recipients.
        if (!EscapeU32(hdc, ESC_FAX_BATCH_FIRST, static_cast<DWORD>(first)) ||
            !EscapeU32(hdc, ESC_FAX_BATCH_END, static_cast<DWORD>(end)))
            return FALSE;
        if (!EscapeByte(hdc, ESC_FAX_CAPTURE, 1)) return FALSE;
        if (!Escape(hdc, ESC_FAX_NEW_JOB, 0, nullptr, 0, nullptr)) return FALSE;
        // 260 characters match the 520 bytes of both escapes. If the allocation fails the job runs
        // without this header, whereas a failed escape ends the run.
        std::unique_ptr<WCHAR[]> name(new (std::nothrow) WCHAR[260]());
        if (name) {
            if (!Escape(hdc, ESC_FAX_GET_DOCNAME, 0, nullptr, 520, name.get())) return FALSE;
            if (!Escape(hdc, ESC_FAX_HEADER, 520, name.get(), 0, nullptr)) return FALSE;
        }
        // The result does not end the run: a job whose cover page is not drawn, for example for
        // lack of cover sheet data, still goes on.
        bPrintFaxCoverPage(ctx.get(), hdc, recipients.get(), first, end, &date);
        if (!EscapeByte(hdc, ESC_FAX_CAPTURE, 1)) return FALSE;
        if (!Escape(hdc, ESC_FAX_SET_STATE, sizeof state, state, 0, nullptr)) return FALSE;
    }
    // Sent once, after the last job, where the steps inside the loop send 1.
    if (!EscapeByte(hdc, ESC_FAX_CAPTURE, 2)) return FALSE;
    if (!EscapeByte(hdc, ESC_JOB_FLAG, 0)) return FALSE;
    return TRUE;
}

// ---- the cover page's settings ------------------------------------------------------

namespace {

// One field of the page-settings record: its offset and width in the
// record and in the JOBCONTEXT (DEVMODE fields at the copy's offset).
struct SettingField {
    short rec;
    // Can be wider than the source: a 2-byte value is stored in 4 bytes with its sign, so -1 stays
    // -1, and is cut back to 2 when applied.
    short recWidth;
    short src;
    short srcWidth;
};

constexpr short P(int devmodeOffset) { return static_cast<short>(JOBCONTEXT_DEVMODE_OFFSET + devmodeOffset); }

// Drives both the snapshot and its way back, so a field added here is copied in both directions.
// Record offsets must stay below 256, where the 1740-byte block begins, and offsets 0 and 124 are
// skipped on the way back.
constexpr SettingField kFields[] = {
    {0, 4, 0, 4},        {4, 4, 4, 4},        {8, 4, 4156, 4},     {12, 2, 4164, 2},    {16, 4, 4180, 4},
    {20, 4, 4184, 4},    {24, 1, 5930, 1},    {25, 1, 4160, 1},    {26, 2, 4162, 2},    {28, 2, 4166, 2},
    {32, 4, 4176, 4},    {36, 4, P(76), 2},   {40, 4, P(78), 2},   {44, 4, P(80), 2},   {48, 4, P(82), 2},
    {52, 4, P(84), 2},   {56, 4, P(86), 2},   {60, 4, P(88), 2},   {64, 4, P(92), 2},   {68, 4, P(94), 2},
    {72, 4, P(100), 2},  {76, 4, P(96), 2},   {80, 1, 4161, 1},    {81, 1, 5931, 1},    {82, 2, 5928, 2},
    {84, 4, P(296), 2},  {88, 4, P(298), 2},  {92, 4, P(300), 2},  {96, 4, P(302), 2},  {100, 4, P(304), 2},
    {104, 4, P(306), 2}, {108, 4, P(308), 2}, {112, 4, P(312), 2}, {116, 4, P(314), 2}, {120, 4, P(320), 2},
    {124, 4, P(316), 2}, {128, 4, P(823), 4}, {132, 4, P(827), 4}, {136, 4, P(831), 4}, {140, 4, P(835), 4},
    {144, 4, P(2861), 4}, {148, 4, P(2865), 4}, {152, 4, P(2869), 4}, {156, 4, P(2873), 4},
    {160, 4, P(807), 4}, {164, 4, P(811), 4}, {168, 4, P(815), 4}, {172, 4, P(819), 4},
    {176, 4, P(791), 4}, {180, 4, P(795), 4}, {184, 4, P(799), 4}, {188, 4, P(803), 4},
    {192, 4, P(2827), 4}, {196, 4, P(2831), 4}, {200, 4, P(2835), 4}, {204, 4, P(2839), 4},
    {208, 2, P(776), 2}, {210, 2, P(1943), 2}, {212, 4, P(839), 4}, {216, 4, P(843), 4}, {220, 4, P(847), 4},
    {224, 4, P(851), 4}, {228, 2, P(1945), 2}, {230, 2, P(1947), 2}, {232, 2, P(1949), 2},
    {234, 1, P(781), 1}, {235, 1, P(782), 1}, {236, 1, P(783), 1}, {237, 1, P(788), 1}, {238, 1, P(1444), 1},
    {239, 1, P(873), 1}, {240, 2, P(874), 2}, {242, 1, P(1431), 1}, {243, 1, P(879), 1}, {244, 1, P(880), 1},
    {245, 1, P(881), 1}, {246, 1, P(1406), 1}, {247, 1, P(1407), 1}, {248, 1, P(1408), 1}, {249, 1, P(1409), 1},
    {250, 1, P(1410), 1}, {251, 1, P(1416), 1}, {252, 1, P(1417), 1}, {253, 1, P(1418), 1}, {254, 1, P(1419), 1},
};

LONG ReadSigned(const BYTE* p, int width) {
    switch (width) {
    // A single byte is not sign-extended: 0xFF reads as 255, while two bytes of 0xFF read as -1.
    case 1: return *p;
    case 2: {
        SHORT v;
        // Copied with memcpy because many DEVMODE offsets are odd, such as 823, and a direct read
        // could be misaligned.
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        LONG v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Keeps just the low bytes that fit the width, so values too large for the field lose their upper
// part without notice.
void WriteWidth(BYTE* p, int width, LONG v) {
    if (width == 1)
        *p = static_cast<BYTE>(v);
    else if (width == 2) {
        SHORT s = static_cast<SHORT>(v);
        std::memcpy(p, &s, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

LONG RecI32(const BYTE* rec, int off) { return ReadSigned(rec + off, 4); }
void SetRec(BYTE* rec, int off, int width, LONG v) { WriteWidth(rec + off, width, v); }

// The five rows of the cover papers: code, orientation, width and length
// in 0.1 mm and in 600-dpi dots, the margins and printable size in dots,
// the name's string id.
struct COVERPAPER {
    SHORT sCode, sOrientation, sWidth, sLength, sDotsW, sDotsL, sLeft, sTop, sRight, sBottom, sPrintW, sPrintL,
        sNameId, sZero;
};
// The row order is what a stored "FCSPaper" value refers to, so rows must not be moved. Printable
// sizes are the sheet less both margins: 4960 - 100 - 100 = 4760.
constexpr COVERPAPER kCoverPapers[] = {
    {9, 1, 2100, 2970, 4960, 7014, 100, 100, 100, 100, 4760, 6814, 21130, 0},
    {11, 1, 1480, 2100, 3496, 4960, 100, 100, 100, 100, 3296, 4760, 21131, 0},
    {12, 1, 2570, 3640, 6070, 8598, 100, 100, 100, 100, 5870, 8398, 21132, 0},
    {13, 1, 1820, 2570, 4298, 6070, 100, 100, 100, 100, 4098, 5870, 21133, 0},
    {1, 1, 2159, 2794, 5100, 6600, 100, 100, 100, 100, 4900, 6400, 21134, 0},
};
// Must equal the number of rows above, since iCoverPaperRow uses it as the bound for the table
// index.
constexpr int kCoverPaperRows = 5;

}  // namespace

void vSnapshotPageSettings(const BYTE* ctx, BYTE* rec) {
    // The fields leave gaps, for instance at 14 and 30, and clearing first gives those bytes a
    // defined value.
    std::memset(rec, 0, kPageSettingsSize);
    for (const SettingField& f : kFields) WriteWidth(rec + f.rec, f.recWidth, ReadSigned(ctx + f.src, f.srcWidth));
    // 256 + 1740 = 1996, so this block fills the record exactly to its end.
    std::memcpy(rec + 256, ctx + 4188, 1740);
}

void vApplyPageSettings(BYTE* ctx, const BYTE* rec) {
    for (const SettingField& f : kFields) {
        if (f.rec == 0 || f.rec == 124) continue;  // the tag, and a field neither side applies
        WriteWidth(ctx + f.src, f.srcWidth, ReadSigned(rec + f.rec, f.recWidth));
    }
    std::memcpy(ctx + 4188, rec + 256, 1740);
}

BOOL bSendPageSettings(BYTE* ctx, HDC hdc, const BYTE* rec) {
    // Sent before the local copy changes: if the escape fails, ctx keeps the settings still in
    // force on the other side.
    if (!Escape(hdc, ESC_PAGE_SETTINGS, kPageSettingsSize, rec, 0, nullptr)) return FALSE;
    vApplyPageSettings(ctx, rec);
    return TRUE;
}

int iCoverPaperRow(DWORD dwValue) {
    // "FCSPaper" is stored 0 to 5 (5 by default) against five rows: 5, and
    // every value beyond the table, read as row 0 (A4).
    return dwValue < static_cast<DWORD>(kCoverPaperRows) ? static_cast<int>(dwValue) : 0;
}

DWORD dwGetCoverPaperIndex(const BYTE* ctx) {
    WCHAR szPrinter[33] = {};
    // 64 bytes are 32 characters, which may fill the field completely; the 33rd stays zero as
    // terminator.
    std::memcpy(szPrinter, JobDevmode(ctx), 64);
    WCHAR szKeyName[RV_PRINTER_KEY_NAME_CCH] = {};
    // The two leading backslashes of a network name are dropped, so \\server\printer is looked up
    // as server\printer.
    vGetPrinterKeyName(szPrinter[0] == u'\\' && szPrinter[1] == u'\\' ? szPrinter + 2 : szPrinter, szKeyName);
    WCHAR szKey[RV_REGISTRY_PATH_CCH];
    DWORD v = 5;
    // A missing key, a missing value and a value above 5 all end as 5, which iCoverPaperRow turns
    // into row 0.
    if (!bBuildPrinterUserKey(szKey, szKeyName, u"Fax Cover Sheet", nullptr, RV_REGISTRY_PATH_CCH) ||
        !bRegGetValue(hGetUserSettingsRoot(), szKey, REG_DWORD, u"FCSPaper", &v, sizeof v) || v > 5)
        v = 5;
    return v;
}

// The code only decides whether the paper is accepted; the size comes from the row. Results are
// edges in 0.01 mm measured from the top left corner, so A4 gives 424, 424, 20576 and 29276.
BOOL bGetCoverPaperMargins(SHORT sCode, LONG* pOut, int row) {
    switch (sCode) {
    case 1: case 8: case 9: case 11: case 12: case 13: case 70: case 88: break;
    default: return FALSE;
    }
    const COVERPAPER& p = kCoverPapers[iCoverPaperRow(static_cast<DWORD>(row))];
    pOut[0] = 424;
    pOut[1] = 424;
    pOut[2] = p.sWidth * 10 - 424;
    pOut[3] = p.sLength * 10 - 424;
    return TRUE;
}

// Goes through 300-dpi dots, rounded to the nearest, before scaling to the real resolution. For
// 424 the first step gives (12720 + 127) / 254 = 50, which becomes 33 dots at 200 dpi, 67 at 400
// and 100 at 600. Other resolutions return FALSE with pOut untouched.
BOOL bCoverMarginsInDots(LONG lResolution, SHORT sCode, LONG* pOut, int row) {
    LONG mm[4];
    if (!bGetCoverPaperMargins(sCode, mm, row)) return FALSE;
    for (int i = 0; i < 4; ++i) {
        LONG d = (mm[i] * 30 + 127) / 254;
        switch (lResolution) {
        case 200: pOut[i] = (4 * d + 3) / 6; break;
        case 400: pOut[i] = (8 * d + 3) / 6; break;
        case 600: pOut[i] = 2 * d; break;
        default: return FALSE;
        }
    }
    return TRUE;
}

BOOL bSetCoverPageSettings(BYTE* ctx, HDC hdc, const BYTE* snapshot) {
    const BYTE* dm = JobDevmode(ctx);
    const bool fixed = dm[2773] != 0;  // FaxCover_A4PFix
    const int row = fixed ? iCoverPaperRow(dwGetCoverPaperIndex(ctx)) : 0;
    const COVERPAPER& paper = kCoverPapers[row];
    std::unique_ptr<BYTE[]> rec(new (std::nothrow) BYTE[kPageSettingsSize]);
    if (!rec) return FALSE;
    BYTE* r = rec.get();
    // Starts from the job's own settings, so whatever is not set below carries over to the cover
    // page.
    std::memcpy(r, snapshot, kPageSettingsSize);
    SetRec(r, 8, 4, 0);
    SetRec(r, 32, 4, 10000);
    SetRec(r, 12, 2, 0);
    SetRec(r, 24, 1, 1);
    if (fixed) {
        SetRec(r, 25, 1, 3);
        SetRec(r, 26, 2, 1);
        SetRec(r, 28, 2, 1);
        // The job's orientation is kept at 82 before 84 takes the cover paper's; the scale below
        // depends on it.
        SetRec(r, 82, 2, RecI32(snapshot, 84) & 0xFFFF);
        SetRec(r, 84, 4, paper.sOrientation);
        SetRec(r, 208, 2, paper.sCode);
        SetRec(r, 230, 2, paper.sWidth);
        SetRec(r, 232, 2, paper.sLength);
        SetRec(r, 242, 1, 0);
    } else {
        SetRec(r, 234, 1, 0);
        SetRec(r, 235, 1, 1);
        SetRec(r, 242, 1, 1);
    }
    LONG dots[4], mm[4];
    // Read after the branch above: it is the table's code for a fixed paper and otherwise the
    // job's own, which may be one that the margin functions reject.
    const SHORT code = static_cast<SHORT>(ReadSigned(r + 208, 2));
    if (!bCoverMarginsInDots(RecI32(r, 124), code, dots, row) || !bGetCoverPaperMargins(code, mm, row))
        return FALSE;
    for (int i = 0; i < 4; ++i) {
        SetRec(r, 128 + 4 * i, 4, dots[i]);
        SetRec(r, 144 + 4 * i, 4, mm[i]);
    }
    // The front end's page block carries nothing but the scale.
    std::memset(r + 256, 0, kPageSettingsSize - 256);
    const LONG W = RecI32(r, 96), L = RecI32(r, 92);
    // Paper sides of 0 or less stop the cover page (the caller restores the
    // job's settings).
    if (W <= 0 || L <= 0) return FALSE;
    // The WORD casts undo the sign extension, so sides above 32767 do not turn into huge numbers.
    const DWORD OW = static_cast<WORD>(ReadSigned(r + 230, 2)), OL = static_cast<WORD>(ReadSigned(r + 232, 2));
    // A fixed paper doubles the scale unless the job's orientation, kept at 82, is 1.
    const DWORD f = (ReadSigned(r + 82, 2) != 1 && fixed) ? 20000 : 10000;
    // The scale is in hundredths of a percent, and adding W / 2 rounds it to the nearest. With W =
    // 2100, an output width of 1480 gives 14801050 / 2100 = 7048, or 70.48 percent.
    const DWORD zx = static_cast<DWORD>((static_cast<uint64_t>(OW) * f + static_cast<DWORD>(W) / 2) / static_cast<DWORD>(W));
    const DWORD zy = static_cast<DWORD>((static_cast<uint64_t>(OL) * f + static_cast<DWORD>(L) / 2) / static_cast<DWORD>(L));
    (void)zy;
    // Lies inside the block cleared above, so it must be written after the memset.
    SetRec(r, 260, 4, static_cast<LONG>(zx));
    // The same scale in whole percent, rounded: 7048 becomes 70.
    SetRec(r, 240, 2, static_cast<LONG>((zx + 50) / 100));
    SetRec(r, 239, 1, 1);
    SetRec(r, 104, 4, 1);
    SetRec(r, 236, 1, 1);
    SetRec(r, 237, 1, 0);
    SetRec(r, 238, 1, 0);
    SetRec(r, 243, 1, 1);
    SetRec(r, 244, 1, 0);
    SetRec(r, 245, 1, 0);
    for (int off = 246; off <= 249; ++off) SetRec(r, off, 1, 0);
    bSendPageSettings(ctx, hdc, r);
    return TRUE;
}

BOOL bPrintFaxCoverPage(BYTE* ctx, HDC hdc, const FAXRECIPIENTS* pRecipients, int first, int end,
                        const FAXSENDDATE* pDate) {
    if (!ctx || !pRecipients || !pDate) return FALSE;
    std::unique_ptr<BYTE[]> snapshot(new (std::nothrow) BYTE[kPageSettingsSize]);
    if (!snapshot) return FALSE;
    // Must come before bSetCoverPageSettings, which overwrites ctx; this snapshot is what brings
    // the job's settings back.
    vSnapshotPageSettings(ctx, snapshot.get());
    if (!bSetCoverPageSettings(ctx, hdc, snapshot.get())) {
        bSendPageSettings(ctx, hdc, snapshot.get());
        return FALSE;
    }
    // The cover content is the user's fax cover sheet data, which exists
    // only with the fax cover data feature (off in this build): the job's
    // settings are put back and nothing is drawn.
    BOOL drawn = bDrawFaxCoverPage(ctx, hdc, pRecipients, first, end, pDate);
    // A statement of its own, because inside the && it would be skipped whenever nothing was
    // drawn, and the body would print with cover settings.
    BOOL restored = bSendPageSettings(ctx, hdc, snapshot.get());
    return drawn && restored;
}

BOOL bDrawFaxCoverPage(BYTE* ctx, HDC hdc, const FAXRECIPIENTS* pRecipients, int first, int end,
                       const FAXSENDDATE* pDate) {
    // The cover sheet data exists only with the fax cover data feature.
    FAXCOVERDATA* data = pAllocFaxCoverData();
    if (!data) return FALSE;
    REGENTRYLIST rows{};
    bBuildFaxCoverRegEntries(&rows);
    WCHAR szPrinter[33] = {}, szKey[RV_PRINTER_KEY_NAME_CCH] = {};
    std::memcpy(szPrinter, JobDevmode(ctx), 64);
    vGetPrinterKeyName(szPrinter, szKey);
    bReadFaxCoverData(data, &rows, szKey);
    // A failed allocation does not return early, as the registry entries and cover data still have
    // to be freed below.
    std::unique_ptr<COVERSTATE> st(new (std::nothrow) COVERSTATE());
    BOOL drawn = FALSE;
    if (st) {
        st->pData = data;
        // StartPage is called only once the state is filled, so a failure there leaves no page
        // open.
        if (bFillCoverState(ctx, st.get(), hdc, pRecipients, first, end, pDate) && StartPage(hdc) > 0) {
            // MM_TEXT makes one logical unit one device pixel. The old mode comes back before
            // EndPage, unless the 0 of a failed call shows that nothing changed.
            int oldMap = SetMapMode(hdc, MM_TEXT);
            vDrawFaxCover(st.get());
            if (oldMap) SetMapMode(hdc, oldMap);
            drawn = EndPage(hdc) > 0;
        }
    }
    vFreeFaxCoverRegEntries(&rows);
    vFreeFaxCoverData(&data);
    return drawn;
}

}  // namespace rxpi
