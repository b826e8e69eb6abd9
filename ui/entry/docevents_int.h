// Internals of the document-event chain shared by its source files: the
// escape codes it sends, the offsets it reads in the graphics library's
// job records, and the handlers that live in other files.
#pragma once

#include <memory>
#include <vector>

#include "laststep.h"
#include "rx/wintypes.h"
#include "settings/devmode.h"
#include "settings/paramtables.h"

namespace rxpi {

// Private escapes of the graphics library (sending side).
enum : ULONG {
    ESC_GET_JOBCONTEXT = 0x6FFFFF00,  // out 9801 (NT 4.0: 9797)
    ESC_GET_JOBDATA = 0x6FFFFF01,     // out 28332
    ESC_USER_NAME = 0x6FFFFF02,       // in 510
    ESC_DROP_OUTPUT = 0x6FFFFF03,     // in 1
    ESC_OVERLAY_OFF = 0x6FFFFF04,
    ESC_USER_PAPERS = 0x6FFFFF05,     // in 120
    ESC_OVERLAY_ON = 0x6FFFFF07,
    ESC_FAX_LIST_NUMBER = 0x6FFFFE02, // out 4
    ESC_FAX_LIST_CLEAR = 0x6FFFFE03,
    ESC_FAX_RECIPIENTS = 0x6FFFFE04,  // in 18004
    ESC_FAX_BATCH_FIRST = 0x6FFFFE05, // in 4
    ESC_FAX_BATCH_END = 0x6FFFFE06,   // in 4
    ESC_FAX_DOCNAME = 0x6FFFFE0F,     // in 520
    ESC_FAX_SUMMARY = 0x6FFFFE10,     // out 16
    ESC_FAX_NO_RECIPIENTS = 0x6FFFFE12,
    ESC_FAX_FIRST_RECIPIENT = 0x6FFFFE13,  // out 88
    ESC_FAX_SEND_DATE = 0x6FFFFE14,   // out 10
    ESC_END_OF_DOCUMENT = 0x6FFFFE15,
    ESC_FAX_FORGET_FILE = 0x6FFFFE16, // in 2
    ESC_FAX_FORGET_BODY = 0x6FFFFE17,
    ESC_USER_CHECK = 0x6FFFFC00,
    ESC_CLEAR_OUTPUT_FILE = 0x6FFFFB00,
    ESC_SET_OUTPUT_FILE = 0x6FFFFB01, // in 520
    ESC_JOB_ID = 0x6FFFFA00,          // in 64
    // the renderer's settings image (passed on to the renderer)
    ESC_READ_SETTINGS_IMAGE = 0x7FFFFFF7,   // out the image's size
    ESC_WRITE_SETTINGS_IMAGE = 0x7FFFFFF6,  // in the image's size
};

// The PCL 5e renderer's settings image and its overlay mode (1 none).
constexpr int kPcl5SettingsImageSize = 556;
constexpr int kPcl5ImageOverlayMode = 539;

constexpr int kJobContextSize = RV_JOBCONTEXT_SIZE;
constexpr int kJobDataSize = 28332;
constexpr int kJobDataHeaderWritten = 8;
constexpr int kJobDataPaperless = 84;
constexpr int kJobDataOutputFile = 88;
constexpr int kJobDataUserCheck = 1710;
constexpr int kJobDataSecureConfirm = 1776;
constexpr int kJobDataBoxConfirm = 1784;
constexpr int kJobDataFaxFileCount = 2604;
constexpr int kJobDataFaxDirectory = 20844;
constexpr int kJobDataFaxBodyFile = 21364;
constexpr int kJobDataFaxJobFiles = 21424;

#pragma pack(push, 1)
struct USERPAPERSLOT {
    LONG lWidth;
    LONG lLength;
    LONG lUnit;  // 2 inches (thousandths), else tenths of a millimetre
};
struct FAXSUMMARY {
    BYTE bOutput;      // 1 fax
    BYTE bCoverSheet;  // 1 with cover sheets
    BYTE abPad[2];
    DWORD dwRecipients;
    BYTE bTimeH;
    BYTE bTimeM;
    WORD wTimer;
    DWORD dwHeaderWritten;
};
#pragma pack(pop)
static_assert(sizeof(USERPAPERSLOT) == 12);
static_assert(sizeof(FAXSUMMARY) == 16);

bool Escape(HDC hdc, ULONG code, int cbIn, const void* pIn, int cbOut, void* pOut);
bool EscapeByte(HDC hdc, ULONG code, BYTE b);
bool EscapeU32(HDC hdc, ULONG code, DWORD v);
// Switches the job's form off (escape 0x6FFFFF04), for a PCL 5e job in the
// renderer's settings too; the job prints without it.
bool FormOff(HDC hdc, bool bPcl5);
std::unique_ptr<BYTE[]> ReadJobContext(HDC hdc);
std::unique_ptr<BYTE[]> ReadJobData(HDC hdc);
// Drops the rest of the job's output and switches its form overlay off.
bool CancelJob(HDC hdc);
bool PrinterNameOf(HANDLE hPrinter, WCHAR* pName, DWORD cch);

bool bDeleteFileIfPresent(LPCWSTR pPath);
void vDeleteRecordedTempFiles(HANDLE hPrinter);
void vForgetRecordedTempFiles(HANDLE hPrinter);
bool bFaxTempNameKeyExists(LPCWSTR pPrinterName);
// DEVMODE copies given out at RESETDCPRE until their RESETDCPOST (one per
// DC being reset at the same time).
constexpr int kBookModeCopySlots = 16;
DRVDEVMODE** BookModeCopies();

int OnDocEventFax(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
bool bSendFaxRecipientList(HDC hdc);
int OnDocEventPageProgram(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
// The number of the per-page list the job uses (its DEVMODE keeps it on) and
// how many entries the list stored for the printer holds; false when the
// job uses none or its context cannot be read.
bool bJobPageListEntries(const BYTE* pJobContext, INT* piList, LONG* plCount);
// Whether an entry of the job's per-page list, as stored for its printer,
// cannot be read (a value of another type or size, or missing where the
// list's count names it): pFault gets the first such value. Such an entry
// is read as no page, so the job prints without it.
bool bJobPageListUnreadable(const BYTE* pJobContext, REGLISTFAULT* pFault);

}  // namespace rxpi
