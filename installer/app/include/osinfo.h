// The running system: its OS code, its service pack, and the restart.
#pragma once

#include "ltlib.h"

// The cached OS code of the running system; 0 (not determined) is worked
// out again at the next call.
OSCODE GetOsCode();
// Tests: forget the cached code (a new OS profile).
void ForgetOsCode();
// The number after "Service Pack " of the service-pack text, else 0.
int GetServicePackNumber();
// Restarts Windows: 1 when the request was accepted.
int RebootSystem();
