// Colour management ("mscms.dll") as the installer uses it: the colour
// folder, installing a profile there and associating it with a printer.
// C linkage: the installer binds these entries by name at run time.
#pragma once

#include "rx/winbase.h"

// The colour folder "C:\WINDOWS\system32\spool\drivers\color"
// (<root>/drivers/color). *pdwSize is in bytes, with the zero.
RX_EXTERN_C RXAPI BOOL GetColorDirectoryA(PCSTR pMachineName, PSTR pBuffer, PDWORD pdwSize);
// The profile must lie in the colour folder and open as an ICC profile
// (LittleCMS); anything else fails with ERROR_INVALID_PARAMETER (outside the
// folder) or ERROR_INVALID_DATA (not a profile).
RX_EXTERN_C RXAPI BOOL InstallColorProfileA(PCSTR pMachineName, PCSTR pProfileName);
// Keeps the association per printer in the spooler store: printer data key
// "ColorProfiles", a value named after the profile. The profile must be
// installed (in the colour folder).
RX_EXTERN_C RXAPI BOOL AssociateColorProfileWithDeviceA(PCSTR pMachineName, PCSTR pProfileName, PCSTR pDeviceName);
