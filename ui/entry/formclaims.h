// The form files a person's jobs may write over (settings/formclaims.h): a
// job that makes a form writes over a file at its path only when it is one
// this person's own job made there, or one they said Yes to replacing;
// each is kept, per person, with the digest of its bytes. Used by the
// document events and the forms page.
#pragma once

#include "rx/wintypes.h"

namespace rxpi {

enum { FORMCLAIM_NONE = 0, FORMCLAIM_CONFIRMED = 1, FORMCLAIM_MADE = 2 };
// The SHA-256 digest of the whole file, 64 hexadecimal digits; FALSE (and
// an empty text) when it cannot be read.
BOOL bFormFileDigest(LPCWSTR pszPath, char szHex[65]);
// How the file at the path is this person's: FORMCLAIM_MADE or
// _CONFIRMED when its bytes are of a digest kept for the path, else
// FORMCLAIM_NONE.
int iFormClaim(LPCWSTR pszPath);
// Whether a job of this person's made a form at the path, whatever the
// file holds now.
BOOL bFormMadeAt(LPCWSTR pszPath);
// Keeps the digest (szHex) as confirmed by this person, beside the others.
BOOL bConfirmForm(LPCWSTR pszPath, const char* szHex);
// Lets go of every digest kept for the path (its file deleted).
void vForgetFormClaim(LPCWSTR pszPath);

}  // namespace rxpi
