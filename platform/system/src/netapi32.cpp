// NETAPI32.DLL: NetBIOS, as far as driver code asks it (the adapters'
// hardware addresses; rx/nb30.h).
#include "rx/nb30.h"
#include "windowsname.h"

UCHAR NetapiNetbios(PNCB pncb) RX_WINDOWS_NAME(Netbios);
UCHAR NetapiNetbios(PNCB pncb) { return Netbios(pncb); }
