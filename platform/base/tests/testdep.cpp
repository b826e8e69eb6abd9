// A test library that needs a platform library the base tests do not link
// (rxprofile): loading it from the driver directory shows that LoadLibraryW
// finds the platform libraries it depends on.
#include "rx/profile.h"

RX_EXPORT UINT RxTestDepRead(LPCWSTR file) { return GetPrivateProfileIntW(u"S", u"K", 7, file); }
