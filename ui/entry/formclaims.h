// The form files a person's jobs may write over (formclaims.cpp): a job
// that makes a form writes over a file at its path only when it is the one
// this person's own earlier job made there, or the one they said Yes to
// replacing; each is kept, per person, with the digest of its bytes. Used
// by the document events and the forms page.
#pragma once

#include "rx/wintypes.h"

namespace rxpi {

enum { FORMCLAIM_NONE = 0, FORMCLAIM_CONFIRMED = 1, FORMCLAIM_MADE = 2 };
// The SHA-256 digest of the whole file, 64 hexadecimal digits; FALSE (and
// an empty text) when it cannot be read.
BOOL bFormFileDigest(LPCWSTR pszPath, char szHex[65]);
// How the file at the path is this person's: FORMCLAIM_MADE or
// _CONFIRMED when its bytes are still those kept, else FORMCLAIM_NONE.
int iFormClaim(LPCWSTR pszPath);
// Keeps the file's digest (szHex) as made by this person's job or
// confirmed by them.
BOOL bClaimForm(LPCWSTR pszPath, int iKind, const char* szHex);
void vForgetFormClaim(LPCWSTR pszPath);

}  // namespace rxpi
