// Whether Windows takes a typed text as the name of a file, or as a file's
// path, and the words that say why not. Shared by every field in which a
// person names a file: the form file of the form page and the setting files
// of the library.
//
// Windows refuses, or quietly makes another file of:
// - the characters \ / : * ? " < > | in a name (a ':' names a stream of
//   another file, or a drive);
// - control characters (below 32);
// - a name ending with a blank or a dot (Windows drops them: "f " is "f");
// - the names of its devices, CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to
//   COM9 and LPT1 to LPT9 (also with the superscript digits 1 to 3), with
//   or without an extension and blanks before it ("con .txt" is the
//   console);
// - a drive without its folder ("D:f.ztf" is f.ztf in the drive's current
//   folder, which nothing shows);
// - a name of blanks only.
#pragma once

#include <string>

#include "rx/wintypes.h"

namespace rxpi {

#define WINNAME_OK 0
#define WINNAME_BLANK 1            // no name, or blanks only
#define WINNAME_RESERVED_CHAR 2    // \ / : * ? " < > |
#define WINNAME_CONTROL_CHAR 3     // below 32
#define WINNAME_TRAILING 4         // ends with a blank or a dot
#define WINNAME_DEVICE 5           // the name of a device
#define WINNAME_DRIVE_RELATIVE 6   // a drive without its folder

// The first fault of a text: its kind, where the part it is about starts
// in the text and how long that part is (the character, the name of the
// path, or the drive).
struct WINNAMEFAULT {
    int iKind;
    int iAt;
    int cchPart;
};

// One name, without a folder. Answers the kind (WINNAME_OK when Windows
// takes it); pFault may be null.
int iCheckWindowsName(LPCWSTR pszName, WINNAMEFAULT* pFault);
// A bare name or a path: a drive's path ("C:\Forms\f.ztf"), a server's
// ("\\server\share\f.ztf") or one from the root ("\Forms\f.ztf"). Every
// name of the path is checked; the folders "." and ".." are taken as
// Windows takes them, and doubled backslashes as one. A path ending with a
// backslash has no file name (WINNAME_BLANK).
int iCheckWindowsPath(LPCWSTR pszPath, WINNAMEFAULT* pFault);
// What is wrong, in the person's words (texts 29549 to 29554), naming the
// part of the text; empty for WINNAME_OK.
std::u16string WindowsNameFaultText(LPCWSTR pszText, const WINNAMEFAULT& fault);

}  // namespace rxpi
