// Everything of the platform base that the driver code calls.
#pragma once
#include "rx/wintypes.h"
#include "rx/winbase.h"
#include "rx/handles.h"
