// A system library by name: its functions are those of the platform library
// it links (see CMakeLists.txt); this object adds none of its own.
#include "rx/wintypes.h"

RX_EXPORT DWORD RxSystemLibraryVersion() { return 0x0500; }
