// What the NT 4.0 build of the libraries defines differently from the
// Windows 2000/XP build, in one place. The NT 4.0 printer-interface library
// (RUVA6U1) and the NT 4.0 graphics image compile the same sources with
// RX_BUILD_NT4 defined.
#pragma once

#if defined(RX_BUILD_NT4)
// The DEVMODE's driver version word.
#define RV_DRIVER_VERSION_WORD 0x4257
// The string-resource library.
#define RV_RESOURCE_LIBRARY_NAME u"RUVA6T1.DLL"
// Whether country code 352 belongs to the metric region (mask 0xFF00).
#define RV_REGION_HAS_352 0
// The name prefix of the preset setting files.
#define RV_PRESET_PREFIX u"RUVA61"
// The front end's per-device record is 4 bytes shorter: of the eight zero
// bytes at 6456, before the ENVEXTRA offset word, the NT 4.0 record has only
// the first four. Every field from the offset word on lies 4 bytes lower.
#define RV_FRONT_HEAD_SHORTER 4
#else
#define RV_DRIVER_VERSION_WORD 0x8257
#define RV_RESOURCE_LIBRARY_NAME u"RUVA6T2.DLL"
#define RV_REGION_HAS_352 1
#define RV_PRESET_PREFIX u"RUVA62"
#define RV_FRONT_HEAD_SHORTER 0
#endif

// The JOBCONTEXT that private escape 0x6FFFFF00 answers: 9,801 bytes
// (9,797 in the NT 4.0 build).
#define RV_JOBCONTEXT_SIZE (9801 - RV_FRONT_HEAD_SHORTER)
