// The driver settings core, compiled into the printer-interface library and
// the graphics library (each image keeps its own process-wide state).
#pragma once

#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/fontsubst.h"
#include "settings/features.h"
#include "settings/optiondb.h"
#include "settings/pagelist.h"
#include "settings/papercat.h"
#include "settings/regpath.h"
#include "settings/settingtables.h"
#include "settings/strcache.h"
#include "settings/toneramp.h"
#include "settings/uiblock.h"
#include "settings/uiparam.h"
#include "settings/userlists.h"
#include "settings/userpaper.h"
