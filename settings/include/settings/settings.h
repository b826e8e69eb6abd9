// The driver settings core, compiled into the printer-interface library and
// the graphics library (each image keeps its own process-wide state).
#pragma once

#include "settings/country.h"
#include "settings/features.h"
#include "settings/optiondb.h"
#include "settings/pagelist.h"
#include "settings/papercat.h"
#include "settings/regpath.h"
#include "settings/strcache.h"
#include "settings/toneramp.h"
#include "settings/userpaper.h"
