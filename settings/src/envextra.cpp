// The size of the ENVEXTRA, exported by the printer-interface library. It
// stands alone so that only a library that refers to it exports it.
#include "settings/devmode.h"

LONG RV_GetEnvExtraSize(void)
{
    return ENVEXTRA_SIZE;
}
