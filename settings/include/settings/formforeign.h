// A form file that holds what no form holds (settings/formcheck.h,
// FormFault::Foreign), for the messages that name it.
#pragma once

#include "rx/wintypes.h"

// Whether the form file at pPath is damaged (as iCheckFormFile says) for
// holding a job break, PJL, a printer reset or a command beyond drawing:
// TRUE with what it holds, in words, in pwszWhat (cchWhat characters);
// FALSE (pwszWhat empty) for a form that is whole, damaged otherwise or
// unreadable.
BOOL bFormFileHoldsForeign(LPCWSTR pPath, WCHAR* pwszWhat, DWORD cchWhat);
