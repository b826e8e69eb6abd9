// Checks of numbers typed on the pages and dialogs: the syntax of a
// page-number text, the preview of a typed character, pages given twice, the
// warning boxes that explain a refused entry and the return of the focus to
// the refused field. Expanding and formatting page lists is the settings
// core's (settings/pagelist.h).
#pragma once

#include "rx/winuser.h"

namespace rxpi {

// Syntax codes of a page-number text.
#define PAGESYNTAX_OK 0
#define PAGESYNTAX_BADCHAR 1     // a character that is not a digit, "," or "-", or an item too long
#define PAGESYNTAX_COMMA 2       // a misplaced ","
#define PAGESYNTAX_ZERO 3        // a leading zero
#define PAGESYNTAX_HYPHEN 4      // a misplaced "-"

// Message types of bShowInputErrorMessage beyond the syntax codes 1 to 4:
// what is wrong with a refused page-number text.
#define INPUTTYPE_TOOMANY 5      // more pages than the field takes
#define INPUTTYPE_BADCHARS 6     // characters other than digits, "," and "-"
#define INPUTTYPE_EMPTY 7        // no page number given
#define INPUTTYPE_OPENRANGE 8    // a range without its last page, such as "5-"

// Input-message kinds: the field a message speaks of.
#define INPUTKIND_PAGES 1
#define INPUTKIND_CHAPTERS 3
#define INPUTKIND_TABPAGES 4
#define INPUTKIND_SHEETS 6

// The first rule that fires decides; a null text or a length below 1 is 0.
// The text must be terminated at the given length.
WORD cCheckPageNumberSyntax(LPCWSTR pszText, INT cch, INT cMaxDigits);
// The text as it would read with the character typed over the selection
// (EM_GETSEL: start low word, end high word); the output is zeroed by the
// caller and holds at least cchLimit + 2 characters. Answers the length
// written, 0 for null texts, a limit below 1 or a selection past the limit
// or the text.
WORD cchInsertTypedChar(LPCWSTR pszText, LPWSTR pszOut, INT cchLimit, DWORD dwSelection, WCHAR wch);
// Each value given more than once, once, in the order of first finding; at
// most cMax values.
WORD cCollectDuplicatePages(const SHORT* psValues, INT cValues, SHORT* psOut, INT cMax);
// "1,2,3", or the first five followed by "..." for six or more values; the
// output holds cchMax + 4 characters (the closing "..." always fits).
BOOL bFormatPageSample(const SHORT* psValues, INT cValues, LPWSTR pszOut, INT cchMax);
BOOL bShowDuplicatePagesMessage(HWND hWnd, UINT idCaption, SHORT* psValues, INT cValues);
// What is wrong with a page-number text, as a message type: empty, other
// characters, a number too long (1), a misplaced "," (2), a leading zero
// (3), a misplaced "-" (4), a range without its last page; 0 when nothing
// is. wSyntax is the text's syntax code.
BYTE bPageTextProblem(LPCWSTR pszText, INT cch, WORD wSyntax);
// type: a syntax code (1 to 4), INPUTTYPE_*; kind: INPUTKIND_*.
BOOL bShowInputErrorMessage(HWND hWnd, UINT idCaption, BYTE bType, BYTE bKind);
// The message text of bShowInputErrorMessage into the buffer.
void vInputErrorText(BYTE bType, BYTE bKind, LPWSTR pszOut, INT cch);
void vRefocusInvalidField(HWND hWnd, INT iControl);
BOOL bHasNonZeroDigit(LPCWSTR pszText);
void vFillWithNines(INT cCount, LPWSTR pszBuffer);

}  // namespace rxpi
