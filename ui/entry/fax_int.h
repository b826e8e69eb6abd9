// Fax job control and the cover page's settings: records and steps shared
// by the chain's fax steps and the tests.
#pragma once

#include <utility>

#include "rx/winbase.h"
#include "rx/wintypes.h"

namespace rxpi {

#pragma pack(push, 1)
struct FAXRECIPIENT {
    WCHAR szName[44];
    WCHAR szFaxNumber[44];
    WCHAR szCompany1[44];
    WCHAR szCompany2[44];
    BYTE abFlags[3];
    BYTE bSpare;
};
struct FAXRECIPIENTS {
    DWORD dwCount;  // at most 100
    FAXRECIPIENT aEntries[100];
};
struct FAXSENDDATE {
    WORD wYear, wMonth, wDay, wHour, wMinute;
};
#pragma pack(pop)
static_assert(sizeof(FAXRECIPIENT) == 356);
static_assert(sizeof(FAXSENDDATE) == 10);

// The page-settings record of escape 0x6FFFFE00.
constexpr int kPageSettingsSize = 1996;

struct FaxJobPlan {
    int jobs = 1;
    int n = 0;
    BYTE setup = 0, personal = 0;
};
// How n recipients are cut into fax jobs, and job i's recipient range.
FaxJobPlan PlanFaxJobs(int n, BYTE bSetup, BYTE bPersonal);
std::pair<int, int> FaxJobRange(const FaxJobPlan& plan, int i);

BOOL bIsLeapYear(int year);
// The date of the next hour:minute from now (today when it is not earlier).
void vNextSendDate(int hour, int minute, const SYSTEMTIME& now, SYSTEMTIME* pOut);
BOOL bSendFaxSendDate(HDC hdc, int hour, int minute);
BOOL bRunFaxJob(HANDLE hPrinter, HDC hdc);
void vRecordFaxTempFileCount(HANDLE hPrinter, DWORD dwCount);
void vRecordFaxTempFileName(HANDLE hPrinter, int index, LPCWSTR pPath);

// The cover page: snapshot of the job's page settings, the cover settings
// derived from it, the record applied to the local JOBCONTEXT copy.
void vSnapshotPageSettings(const BYTE* ctx, BYTE* rec);
void vApplyPageSettings(BYTE* ctx, const BYTE* rec);
BOOL bSendPageSettings(BYTE* ctx, HDC hdc, const BYTE* rec);
BOOL bSetCoverPageSettings(BYTE* ctx, HDC hdc, const BYTE* snapshot);
// The row of the cover paper table a stored "FCSPaper" value selects.
int iCoverPaperRow(DWORD dwValue);
DWORD dwGetCoverPaperIndex(const BYTE* ctx);
BOOL bGetCoverPaperMargins(SHORT sCode, LONG* pOut4, int row);
BOOL bCoverMarginsInDots(LONG lResolution, SHORT sCode, LONG* pOut4, int row);
BOOL bPrintFaxCoverPage(BYTE* ctx, HDC hdc, const FAXRECIPIENTS* pRecipients, int first, int end,
                        const FAXSENDDATE* pDate);
// Draws the cover page between the two page-settings escapes; FALSE (and
// nothing drawn) without the user's fax cover sheet data.
BOOL bDrawFaxCoverPage(BYTE* ctx, HDC hdc, const FAXRECIPIENTS* pRecipients, int first, int end,
                       const FAXSENDDATE* pDate);

}  // namespace rxpi
