// A PCL printer of the package for the end-to-end tests: the driver files
// installed, the printer added on a file port, and its default DEVMODE.
#pragma once

#include "settings/devmode.h"

namespace e2e {

// Installs the PCL driver files and adds the printer on the port (a file
// path); fails the calling test (a fatal failure) when either step fails.
void InstallPclPrinter(const char16_t* printer, const char16_t* port);

// The driver's default DEVMODE of the printer for PCL 5e at 600 dpi, in
// raster mode or in vector mode.
DRVDEVMODE PclDevmode(const char16_t* printer, bool vector);

}  // namespace e2e
