/*
 * Keeps the calling thread's last error code and turns system error codes into English text.
 * FormatMessageW looks a code up in a constant table and copies the text into the caller's buffer.
 * It reports its own failures through SetLastError, so a caller that formats GetLastError() must
 * keep the code itself if it needs it afterwards.
 */
#include "rx/winbase.h"

#include <string>

namespace {
// One value per thread, so no lock is needed and a failure in one thread never shows in another. A
// new thread starts at 0.
thread_local DWORD g_lastError = 0;
}

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD dwErrCode) { g_lastError = dwErrCode; }

// ---- system messages --------------------------------------------------------

namespace {

// The lookup compares codes one by one, so entries need no order; if a code stood twice, the first
// entry would win.
struct SystemMessage {
    DWORD code;
    // Held without a line end, since FormatMessageW appends CR LF to each text.
    const char16_t* text;
};

// The texts of the system for the codes this platform reports.
constexpr SystemMessage kSystemMessages[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {4, u"The system cannot open the file."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {13, u"The data is invalid."},
    {14, u"Not enough memory resources are available to complete this operation."},
    {29, u"The system cannot write to the specified device."},
    {30, u"The system cannot read from the specified device."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {50, u"The request is not supported."},
    {53, u"The network path was not found."},
    {55, u"The specified network resource or device is no longer available."},
    {63, u"Your file waiting to be printed was deleted."},
    {80, u"The file exists."},
    {87, u"The parameter is incorrect."},
    {109, u"The pipe has been ended."},
    {112, u"There is not enough space on the disk."},
    {122, u"The data area passed to a system call is too small."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {124, u"The system call level is not correct."},
    {126, u"The specified module could not be found."},
    {127, u"The specified procedure could not be found."},
    {161, u"The specified path is invalid."},
    {183, u"Cannot create a file when that file already exists."},
    {206, u"The filename or extension is too long."},
    {1003, u"Cannot complete this function."},
    {1011, u"Could not open the configuration registry key."},
    {1012, u"Could not read the configuration registry key."},
    {1013, u"Could not write the configuration registry key."},
    {1223, u"The operation was canceled by the user."},
    {1225, u"The remote computer refused the network connection."},
    {1231, u"The network location cannot be reached."},
    {1392, u"The file or directory is corrupted and unreadable."},
    {1460, u"This operation returned because the timeout period expired."},
    {1722, u"The RPC server is unavailable."},
    {1796, u"The specified port is unknown."},
    {1797, u"The printer driver is unknown."},
    {1801, u"The printer name is invalid."},
    {1906, u"The state of the printer is invalid."},
    {3002, u"The specified spool file could not be found."},
    {3003, u"StartDocPrinter call was not issued."},
};

}  // namespace

// Returns the length in UTF-16 units without the terminator, or 0 on failure. Success leaves the
// last error as it was. The language and the arguments have no effect: the table has one language
// and its texts hold no inserts.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, va_list* Arguments) {
    (void)lpSource;
    (void)dwLanguageId;
    (void)Arguments;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer would be the address of a pointer to fill in,
    // not a buffer, so that mode is refused before anything is written.
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) || !lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const auto& m : kSystemMessages) {
        if (m.code != dwMessageId) continue;
        std::u16string text = std::u16string(m.text) + u"\r\n";
        // Equality fails too, because the terminator needs one more unit. For code 5 the text has
        // 17 units, 19 with CR LF: nSize 19 is refused, 20 succeeds and returns 19. A short buffer
        // is left untouched, not filled with a cut text.
        if (nSize <= text.size()) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        text.copy(lpBuffer, text.size());
        // copy() writes no terminator; the size check above left room for this one.
        lpBuffer[text.size()] = 0;
        return static_cast<DWORD>(text.size());
    }
    // Reached for a code not in the table, such as 7.
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
}
