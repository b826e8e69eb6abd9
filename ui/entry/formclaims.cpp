// The forms page's and the document events' side of the form files' claims
// (settings/formclaims.h, shared with the spool-record interpreter that
// keeps the digest of each form it puts in place).
#include "entry/formclaims.h"

#include "settings/formclaims.h"

namespace rxpi {

BOOL bFormFileDigest(LPCWSTR path, char hex[65]) { return rxform::FormFileDigest(path, hex) ? TRUE : FALSE; }

int iFormClaim(LPCWSTR path)
{
    switch (rxform::FormClaim(path)) {
    case rxform::kFormClaimMade: return FORMCLAIM_MADE;
    case rxform::kFormClaimConfirmed: return FORMCLAIM_CONFIRMED;
    default: return FORMCLAIM_NONE;
    }
}

BOOL bFormMadeAt(LPCWSTR path) { return rxform::FormMadeAt(path) ? TRUE : FALSE; }

BOOL bConfirmForm(LPCWSTR path, const char* hex)
{
    return rxform::AddFormClaim(path, rxform::kFormClaimConfirmed, hex) == ERROR_SUCCESS ? TRUE : FALSE;
}

void vForgetFormClaim(LPCWSTR path) { rxform::KeepOnlyFormClaim(path, nullptr); }

}  // namespace rxpi
