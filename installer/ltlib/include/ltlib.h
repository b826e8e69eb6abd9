// The printer-install library: the installer's plain LT functions over the
// spooler, SetupAPI, colour management and the registry.
//
// Conventions of every function here:
// - Results: 1 success, 0 failure; list functions a count; the INF
//   file-copy functions 0 or a negative LTCOPY_* code.
// - After a failing system call the function keeps GetLastError() with
//   LTsetLastError; callers read it with LTgetLastError.
// - Narrow (ANSI) strings. Entries that not every Windows version has are
//   bound at run time by library and entry name (LTbindEntry).
// - Every step is traced through LTtrace (level 0 information, 2 error),
//   formats beginning with the function's name.
// - One install or uninstall runs at a time: the state record and the
//   progress target are plain process-wide data without locks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rx/setupapi.h"
#include "rx/winspool.h"
#include "rx/winuser.h"

// ---- narrow texts -----------------------------------------------------------
// The narrow form every narrow call here reads and gives back: the text in
// the ANSI code page (cp, or the system's when 0: looked up once for both
// passes of the conversion), as the system's narrow calls read theirs.
// LTansiText puts the code page's default character ("?") for a character
// it cannot hold (texts only shown); LTansiTextChecked refuses such a text
// (names, paths: a "?" would name another printer or folder) and sets why
// to a sentence naming the text and the character.
std::string LTansiText(std::u16string_view text, UINT cp = 0);
bool LTansiTextChecked(std::u16string_view text, std::string& out, std::string* why = nullptr, UINT cp = 0);
// The wide text of a narrow one in the ANSI code page (null gives "").
std::u16string LTwideText(const char* text, UINT cp = 0);
// The first character of the text that the code page (0: the ANSI code page)
// cannot hold; 0 when it holds them all.
char32_t LTcharacterLacking(std::u16string_view text, UINT cp = 0);
// The UTF-8 of a narrow text in the ANSI code page, for the terminal and
// the logs (null gives "").
std::string LTshownText(const char* text);
// A text that came from a device or from outside (an SNMP sysName, a
// description, a location) as a person is shown it: each control character
// (U+0000 to U+001F, U+007F to U+009F) as "\xNN", never raw. The shown
// text is only shown: names and addresses keep the device's own.
std::u16string LTshownDeviceText(std::u16string_view text);
std::string LTshownDeviceTextUtf8(std::u16string_view text);

// ---- OS code and OS index --------------------------------------------------
using OSCODE = int;
using OSINDEX = int;

#define OSCODE_WIN95 3
#define OSCODE_WIN98 5
#define OSCODE_WIN98SE 13
#define OSCODE_WINME 17
#define OSCODE_WIN9X_OTHER 33
#define OSCODE_NT3 0x300
#define OSCODE_NT4 0x500
#define OSCODE_WIN2000 0x900
#define OSCODE_WINXP 0x1100
#define OSCODE_WIN2003 0x2100
#define OSCODE_WINXP_X64 0x801100
#define OSCODE_WIN2003_X64 0x802100
#define OSCODE_VISTA 0x4100
#define OSCODE_VISTA_X64 0x804100
#define OSCODE_NT_OTHER 0x8100
#define OSCODE_WIN32S 0xF0F0

// The four tests of an OS code.
inline bool LTis9x(OSCODE c) { return (c & 1) != 0; }
inline bool LTisNT4(OSCODE c) { return c == OSCODE_NT4; }
inline bool LTisNTFamily(OSCODE c) { return (c & 0x100) != 0; }
inline bool LTis2000OrLater(OSCODE c) { return (c & 0x80F800) != 0; }

// Determined on the first call and kept; 0 (not determined) is not kept.
OSCODE LTgetOSCode();
// Forgets the kept code, so that the next call determines it again (tests
// that switch the platform's OS profile).
void LTforgetOSCode();
// The code a system counts as wherever the installer picks what to install
// by system: the code itself, except for a later NT version than the
// installer knows by name (OSCODE_NT_OTHER, Windows 7 and on), which
// counts as the newest one it knows of its kind: Windows Vista, or Windows
// Vista x64 on a 64-bit processor.
OSCODE LTknownOSCode(OSCODE code);
// The OS index of the code as LTknownOSCode counts it.
OSINDEX LTgetOSIndex(OSCODE code);
int LTgetServicePack();
// The one rule of the service pack, which every door that installs or
// prints the media's driver asks (Setup's start, rxinstall's every command,
// rxprint's set-up): 1 when the running system is Windows NT 4.0 before its
// Service Pack 6, which the media's NT 4.0 driver does not run on.
int LTisNt4BeforeSp6();
// "Windows 4.0" (0, 1), "Windows NT x86" (2 to 6), "Windows x64" (7 to 9);
// null for any other index.
const char* LTgetEnvironment(OSINDEX index);

// ---- the state record ----------------------------------------------------------
struct LTSTATE {
    int lastError;
    int stage;
    HWND ownerWindow;
    int option;
    HMODULE colorModule;
};

void LTsetLastError(int error);
int LTgetLastError();
// What failed, beside the last error: the file, the INF line or the name a
// failing step was about ("the INF file ... cannot be read: line 12").
// LTsetFailureDetail replaces it, its texts narrow ones of this library (the
// ANSI code page); LTsetFailureDetailUtf8 replaces it with texts in UTF-8
// (wide texts made narrow with rx::ToUtf8, a detail read back). The detail
// is kept and given back in UTF-8, as the terminal and the logs take it.
// LTclearFailure clears it and the last error (a worker does so before each
// step it reports).
void LTsetFailureDetail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LTsetFailureDetailUtf8(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string LTgetFailureDetail();
void LTclearFailure();
// The reason of the last failure for a person, in UTF-8: the detail, then
// the system's message for the last error; empty when nothing was recorded.
std::string LTdescribeFailure();
// What an installation did on its way that the person is told, though it
// did not fail (leftovers of a run cut short that it removed): one line
// each, in UTF-8. LTtakeNotes gives them and empties the list; the door
// that called the library says them (rxprint, rxinstall, the wizard's
// notices).
void LTaddNote(const std::string& text);
std::vector<std::string> LTtakeNotes();
void LTsetStage(int stage);
int LTgetStage();
void LTsetOwnerWindow(HWND window);
// The owner window while it is a window, else the desktop window.
HWND LTgetOwnerWindow();
void LTsetOption(int option);
int LTgetOption();
// Loads "mscms.dll" into the record; with clear 0 the record is zeroed first.
// LTcolorModule loads it when the record has none yet.
HMODULE LTloadColorModule(int clear);
void LTinitState();
void LTreleaseState();
HMODULE LTcolorModule();

// ---- progress, time, trace, reboot -------------------------------------------
// The progress target: a window and a message id (0: none).
void LTsetProgressTarget(HWND window, UINT message);
// Sends the message with the percentage (wParam) and 0 (lParam), when the
// target is a window and the message is not 0; the send's result, else 0.
LRESULT LTreportProgress(unsigned int percent);
// The current UTC time "yy/mm/dd hh:mm:ss.mmm" (a buffer of the calling thread).
const char* LTgetTimeText();
// The trace hook. The default sink writes nothing unless RX_DEBUG is set
// (then OutputDebugStringA); LTsetTraceSink replaces it (tests).
void LTtrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
using LTTRACESINK = void (*)(int level, const char* line, void* context);
void LTsetTraceSink(LTTRACESINK sink, void* context);
// Enables the shutdown privilege and asks for a restart. The platform never
// restarts the machine: ExitWindowsEx records the request in the state root.
int LTrebootSystem();

// ---- run-time binding -------------------------------------------------------------
// Loads the library, finds the entry; entry null when either is missing. The
// caller frees the module with LTunbindEntry after the call.
struct LTBOUND {
    HMODULE module;
    FARPROC entry;
};
LTBOUND LTbindEntry(const char* library, const char* entry);
void LTunbindEntry(LTBOUND* bound);

// ---- multibyte string operations (double-byte aware in the ANSI code page) ----
int LTmbsCmp(const char* a, const char* b);
int LTmbsICmp(const char* a, const char* b);
int LTmbsNBICmp(const char* a, const char* b, size_t bytes);  // a leading number of bytes
char* LTmbsRChr(const char* s, unsigned int ch);
char* LTmbsLwr(char* s);
// Copies at most bytes bytes (never half a double-byte character) and
// terminates within bytes + 1.
char* LTmbsNBCpy(char* dst, const char* src, size_t bytes);

// ---- the INF driver record ---------------------------------------------------------
#define LT_POOL_SLOTS 500
#define LT_MAX_NEEDS 10

// Owns the strings of one record.
struct LTSTRPOOL {
    char* slot[LT_POOL_SLOTS];
    int count;
    int overflow;  // a string did not fit: the record is unusable
};

struct DRIVERFROMINF {
    int targetIndex;
    int installType;
    int infKind;
    char* installSection;
    char* needs[LT_MAX_NEEDS + 1];  // ends with a null entry
    char* catalogPath;
    int fileCount;
    char* hardwareId;
    char* stagingName;
    char* stagingPath;
    char* installedInf;
    char* modelsSection;
    char* oemUrl;
    char* provider;
    FILETIME driverDate;
    ULONGLONG driverVersion;
    int runningIndex;
    MONITOR_INFO_2A monitorInfo;
    DRIVER_INFO_6A driverInfo;
    char* modelName;
    PRINTER_INFO_2A printerTemplate;
    char* printProcessorDll;
    PRINTER_INFO_2A* sharedPrinter;
    char* colorProfiles;  // multi-string (malloc)
    // The folder of the driver package the record was read from (the source
    // folder, else the INF's folder): where the INF's files come from.
    char* packageFolder;
    LTSTRPOOL* pool;
    int stagingCreated;   // this installation created the staging folder
    // A "__QuilletTemp_" staging folder this installation created is held
    // (an flock on the folder itself) while it is in use, so that another
    // run tells it from one a killed installation left: the descriptor + 1,
    // 0 when none is held.
    int stagingHold;
};

// Pool operations: add a copy (null when the pool is full or memory runs out),
// drop a string (by address) without freeing it, release all.
char* LTpoolAdd(LTSTRPOOL* pool, const char* text);
char* LTpoolAddN(LTSTRPOOL* pool, const char* text, size_t bytes);
void LTpoolDrop(LTSTRPOOL* pool, const char* text);
void LTpoolRelease(LTSTRPOOL* pool);

int GetDriverData(const char* infPath, const char* sectionFilter, int targetIndex, int installType,
                  DRIVERFROMINF** record);
void FreeDriverFromInfInst(DRIVERFROMINF* record);
// Keeps the driver package's folder in the record: the source folder when
// one is given, else the folder of the INF file.
void LTsetPackageFolder(DRIVERFROMINF* record, const char* sourceFolder, const char* infPath);
DRIVERFROMINF* LTallocDriverRecord(int targetIndex, int installType);
char* getModelsSection(HINF inf, DRIVERFROMINF* record);
int selectModelLine(HINF inf, const char* modelsSection, const char* sectionFilter, DRIVERFROMINF* record);
int appendIncludes(HINF inf, DRIVERFROMINF* record);
int getNeeds(HINF inf, DRIVERFROMINF* record);
// The catalog path; *failed is set when the catalog name leaves its folder.
char* getCatalogPath(HINF inf, const char* sourceFolder, DRIVERFROMINF* record, int* failed);
int GetCopyFileCount(HINF inf, DRIVERFROMINF* record);
int getVersionInfo(HINF inf, DRIVERFROMINF* record);
int getOEMUrl(HINF inf, DRIVERFROMINF* record);
char* makeStagingName(DRIVERFROMINF* record);
// The folder a hardware id names below the driver directory: its last
// backslash-led part ("*" dropped), "-" and "/" made "_"; 0 (and an empty
// name) when that is no plain folder name or does not fit.
int LTstagingNameOf(const char* hardwareId, char* name, size_t size);
int getDriverData(HINF inf, DRIVERFROMINF* record);
// Removes the "__QuilletTemp_" staging folders that no live installation
// holds (see stagingHold: a killed one left them) from the driver folder
// (Windows path) and the version folders in it; a folder named after a
// hardware id stays. Says what it removed in one line (LTaddNote) and gives
// the number removed.
int LTremoveAbandonedStaging(const char* driverFolder);
// Gives up the hold of the record's staging folder (see stagingHold).
void LTreleaseStaging(DRIVERFROMINF* record);
// Opens a driver's INF as both readers do (the "USB" class first for a USB
// printer of Windows 9x, else or then "Printer"); sets the INF kind.
HINF LTopenDriverInf(const char* infPath, DRIVERFROMINF* record, int* usbClass);
// Puts the INF file's name in front of the failure detail (once).
void LTnameInfInFailure(const char* infPath);
// A name from an INF that must name one entry of its folder.
int LTisPlainName(const char* name);

// ---- INF file queues ---------------------------------------------------------------------
#define LTCOPY_OK 0
#define LTCOPY_SETUPAPI -2
#define LTCOPY_NOT_STARTED -3
#define LTCOPY_NO_INF -4
#define LTCOPY_CANCELLED -5
#define LTCOPY_DISK_FULL -6

// INF class selectors.
#define LTINF_PRINTER 0
#define LTINF_USB 1
#define LTINF_P2P98 2

int LTcopyFilesByInfFile(int infClass, const char* sourceFolder, const char* infPath, DRIVERFROMINF* record,
                         DWORD* rebootFlags, char* stagingPath, DWORD stagingSize);
int LTcopyFilesByInfFileFor(int infClass, const char* sourceFolder, const char* infPath, DRIVERFROMINF* record,
                            DWORD* rebootFlags, OSINDEX forIndex, char* stagingPath, DWORD stagingSize);
// The files the copies of this thread put where no file was, with the
// folders made for them: forgotten at the start of a driver installation,
// removed (a folder only when empty) when it fails, so that a failed
// installation leaves none of its files.
void LTforgetPlacedFiles();
void LTremovePlacedFiles();
UINT fileQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);
UINT fileScanCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);
int LTsetAltPlatformX64_52(HSPFILEQ queue, DWORD flags);
int LTsetAltPlatformX64_60(HSPFILEQ queue, DWORD flags);
int LTsetAltPlatformX86_51(HSPFILEQ queue, DWORD flags);
int LTgetColorDirectory(const char* machine, char* buffer, DWORD* size);
int LTinstallColorProfile(const char* machine, const char* profile);
int LTassociateColorProfile(const char* machine, const char* profile, const char* printer);

// ---- INF driver installation -----------------------------------------------------------
struct LTPROGRESSTASK {
    int start;
    int limit;
    int sleep;
    int step;
    volatile int stop;
};

int InstallPrinterDriverFromInf(const char* sourceFolder, const char* infPath, const char* sectionFilter,
                                int targetIndex, int installType, DWORD* rebootFlags, DRIVERFROMINF** record,
                                int passOn);
int LTaddDriverAndMonitor(DRIVERFROMINF* record, int installMonitor, int unused);
DWORD progressThread(LTPROGRESSTASK* task);
// Deletes everything in the folder (and the folder with remove set). A
// symbolic link is removed itself, never followed.
void deleteTree(const char* folder, int remove);

// ---- library entry points ------------------------------------------------------------------
int LTinitLibrary();
// The INF of the class in a folder (or the path itself when it is not a
// folder); nameBuffer, when given, is set empty. 1 found, 0 not.
int LTGetInfFile(const char* path, const char* infClass, char* infPath, char* nameBuffer);
// 0 on success, else the library's last error.
int LTInstallPrinterDriver(const char* sourceFolder, const char* infPath, const char* sectionFilter, int targetIndex,
                           int installType, DWORD* rebootFlags, int unused, DRIVERFROMINF** record,
                           HWND progressWindow, UINT progressMessage, int passOn);
int LTGetDriverData(const char* infPath, const char* sectionFilter, int targetIndex, int installType,
                    DRIVERFROMINF** record);
void LTFreeDriverData(DRIVERFROMINF* record);
// The first file of a driver package that its INF's install section (the
// model line the filter selects) would copy and that is a library cut short
// or damaged by its own headers, for a person in UTF-8 ("its file
// D:\...\X.DLL in the driver package is cut short (...)"); empty when there
// is none, or the INF cannot be read (the installation names why). An
// installation refuses such a package before it copies anything
// (LTInstallPrinterDriver fails with ERROR_FILE_CORRUPT and this text).
std::string LTdamagedPackageFile(const char* sourceFolder, const char* infPath, const char* filter, int targetIndex,
                                 int installType);
// An installed driver held against the record its INF gives (LTGetDriverData):
// what is not whole of the installed driver of the record's name,
// environment and version, for a person in UTF-8 ("its file C:\...\X.DLL is
// missing", "the file RXPCL\X.DLL of its INF is not among its files");
// empty when every file the spooler lists for it is there and every file
// the INF names is among them, and when no such driver is installed. With
// namedByInf false only the files the spooler lists are looked for: an
// installed driver of another version than the INF's has files of its own.
std::string LTincompleteInstalledDriver(const DRIVERFROMINF* record, bool namedByInf = true);
// What an installation left of a driver's files. Once the spooler took a
// driver, each file it lists (but its INI files, which a person may edit)
// is noted with its size and content digest (LTnoteInstalledDriverFiles);
// LTinstalledFileState holds a file against its note, reading it only when
// it changed on disk since a run last found it as noted.
enum LTFILESTATE { LTFILE_UNNOTED = 0, LTFILE_WHOLE = 1, LTFILE_MISSING = 2, LTFILE_CHANGED = 3 };
void LTnoteInstalledDriverFiles(const char* driverName, const char* environment, DWORD cVersion);
// The same for a driver an earlier run installed and was stopped before it
// noted its files: noted when none of its files has a note.
void LTnoteUnnotedDriverFiles(const char* driverName, const char* environment, DWORD cVersion);
// The state of an installed file (a Windows path); detail gets, for one
// that changed, how ("1234 bytes where its installation left 5678", "its
// content is not what its installation left").
int LTinstalledFileState(const char* path, std::string* detail = nullptr);
// After a driver's files were removed: what was noted and found of files
// that are no longer there goes (the record with it, when it holds nothing).
// ERROR_SUCCESS, or the registry's error for a note that could not go.
LONG LTforgetRemovedDriverFiles();
// A driver of the package's own version that was installed by a run cut
// short before it noted its files: each file without a note that holds
// what the package (r->packageFolder) holds is noted as its installation
// would have. A file the package does not vouch for stays without one.
void LTnoteUnnotedDriverFiles(const DRIVERFROMINF* r);
// An installed driver held against the driver package of its record
// (r->packageFolder, of the same version): the first file of the driver's
// folder (but its INI files, which a person may edit) whose package copy,
// at the same place below the package or of the same name, holds another
// content, for a person in UTF-8 ("its file C:\...\X.DLL is not the
// driver package's D:\...\X.DLL (406172 bytes where the package holds
// 812344)"); empty when each is the package's (a file the package lacks is
// not held against it), or no such driver is installed. An installation
// from the package leaves the package's files, whatever the notes say.
std::string LTfileUnlikePackage(const DRIVERFROMINF* r);
// Whether another file (a kept copy, a package's) holds what the
// installation left of an installed file: 1 yes, 0 no, -1 nothing noted.
int LTholdsInstalledFile(const char* installedPath, const char* candidatePath);
// The first file of an installed driver that is missing or not as its
// installation left it, for a person ("its file C:\...\X.DLL was changed
// since its installation (...)"); empty when none.
std::string LTdamagedDriverFile(const DRIVER_INFO_3A& installed);
// The SHA-256 of a file (a Windows path) in hex; empty when it cannot be read.
std::string LTfileDigest(const char* path);
// A registry key whose values a guard reads (REG_SZ values below
// HKEY_LOCAL_MACHINE), kept again outside the registry, in a record of the
// state root (`record` below it) written whole whenever the key is
// (LTkeepKeyCopy), with the making of the registry it was written for
// (rx::StoreMaking): a registry lost (set aside as damaged, or found
// missing, and made anew) does not take them. LTkeyBackFromCopy, where the
// key lacks a value: when the registry was made anew since the copy was
// written, every value of the copy the key lacks comes back into it (true
// when one did) and the copy names the registry there now. A copy found
// damaged gives back what can be read of it (the lines `accept` takes: what
// a writer of the key writes), is kept aside as it was found and is named
// in the record of what went (rx::NoteLoss, of `topic`, as
// rx::KeptKeyLossText tells it).
struct LTkeptKey {
    const char16_t* key;
    const char* record;
    bool (*accept)(const std::string& name, const std::string& data);
    const char* topic;  // one rx::KeptKeyLossOf knows
};
void LTkeepKeyCopy(const LTkeptKey& k);
// The copy made when the record is missing (a run stopped, or a disk that
// filled, between the registry's write and its copy's), asked once a
// process; call it where the key was read with values in it.
void LTkeepMissingKeyCopy(const LTkeptKey& k);
bool LTkeyBackFromCopy(const LTkeptKey& k);
// The registry entries of the INF's install section and of the sections it
// needs (their DelReg and AddReg), written as an installation writes them,
// for a driver that is installed already (a registry replaced since keeps
// none of them). Only for the running system, as an installation; 1 when
// written (or not for the running system), 0 with the last error and the
// failure's detail.
int LTinstallDriverRegistryEntries(const char* infPath, const char* sectionFilter, int targetIndex,
                                   int installType);

// ---- ports and printers ---------------------------------------------------------------
// A Standard TCP/IP port for an address or host name ("IP_<address>", a
// host name alone, "_(n)" added while the name is taken), raw on port 9100
// with the SNMP settings given. The port name (a buffer of the calling
// thread), or null with the last error kept (ERROR_ALREADY_EXISTS when every
// name was taken).
char* LTaddPort_StdTCP(const char* address, int snmpEnabled, int snmpIndex, const char* community);
// Makes the name unique among the local printers (without regard to case)
// by "(n)", n up to 100; the name buffer holds 5 more characters.
int makePrinterName(char* name, int* suffix);
int RPDaddLocalPrinterIndirect(PRINTER_INFO_2A* printer, char* name, int* suffix);
int RPDaddLocalPrinter(const char* driver, const char* processor, const char* datatype, const char* port,
                       const char* location, char* name, int* suffix);
// Installs and associates the record's colour profiles (plain names of the
// colour folder); 1 when all went (or there are none).
int LTsetColorProfiles(const char* printer, DRIVERFROMINF* record);
// Whether every colour profile of the record is associated with the printer
// (1; also for a record without profiles); 0 for a printer an installation
// cut short before its profiles were associated, or one that cannot be
// opened.
int LTcolorProfilesAssociated(const char* printer, const DRIVERFROMINF* record);
// 0 made; -1 no record or no port; a Windows error; -99 (see the notes).
// Ports are made for install type 2 (Standard TCP/IP); other types take the
// port argument as the port name. A printer of the record's driver on the
// port under the name asked for (or one makePrinterName made of it) is
// taken as it is. With taken given (a list ended by a null, perhaps empty:
// the printers the same installation took already or asks for by name), a
// device installed again: failing that, a printer of the driver on the port
// that taken does not name is the printer asked for, whatever it was
// renamed to, the first made coming first.
int LTAddPrinter(HWND owner, DRIVERFROMINF* record, const char* printerName, const char* port, int makePort,
                 const char* location, int snmpEnabled, int snmpIndex, const char* community, char* finalName,
                 int* suffix, const char* lprQueue, const char* oemIni, const char* oemPrefix, int autoConfirm,
                 char* portOut, const char* const* taken = nullptr, const WCHAR* widePort = nullptr,
                 const WCHAR* wideLocation = nullptr);
// widePort (an existing port: makePort 0) and wideLocation, when given, are
// what the printer gets, whatever the ANSI code page holds (port and
// location stay the narrow texts for the rest: the search for the same
// printer, portOut).
// A port a record names that the spooler does not have: the Standard TCP/IP
// port of an address ("IP_<address>", as LTaddPort_StdTCP names it) and, on
// NT 4.0, the LPR port of an address and queue ("<address>:<queue>", as
// LTaddPort_P2PNT4 names it) are made again as an installation makes them;
// 1 when the spooler has the port (or
// has it again), 0 when it is none of that kind or cannot be made (with
// why noted).
int LTensureRecordedPort(const char* port, int snmpEnabled, int snmpIndex, const char* community);
// 0 or a Windows error.
int LTDeletePrinter(const char* printer);
int LTDeletePrinterW(const WCHAR* printer);
// The printers of a driver: three parallel lists of texts (malloc, each
// text ended by a zero, the list by an empty text); the count, or -1 (and
// no lists) when the spooler cannot list its printers, with the library's
// last error and failure detail saying why.
int LTgetPrintersOfDriver(const char* driver, char** names, char** ports, char** locations);
// The same in UTF-16, for printers whatever their names hold (the lists of
// texts ended by a zero unit, the list by an empty text).
int LTgetPrintersOfDriverW(const WCHAR* driver, WCHAR** names, WCHAR** ports, WCHAR** locations);
// Deletes every printer of the driver (unsharing a shared one first), then
// the driver of the running system's environment: 0, a Windows error, -99.
int LTDeletePrintersAndDriver(const char* driver);
// The address behind a port (a 260-byte buffer): on Windows 2000 and later
// the Standard TCP/IP monitor's answer to "IPAddress". 1 when one was found.
int LTconnectedAddrA(const char* port, char* address, const char* p2pFile);
int LTconnectedAddrW(const WCHAR* port, WCHAR* address, const WCHAR* p2pFile);
// The local printer on the Standard TCP/IP port(s) of an address (260-byte
// buffers; several ports are joined by line feeds and match no printer).
int LTfindPrinterByAddress(const char* address, char* portNames, char* printer);

// ---- spooler and port queries ------------------------------------------------------
// One port of LTgetPortNames; the list ends with an entry whose fields are
// all empty (null texts, network 0).
struct LTPORTNAME {
    char* portName;
    char* description;
    char* monitor;
    int network;  // the monitor is a network monitor of the running OS family
};
struct LTPORTNAMEW {
    WCHAR* portName;
    WCHAR* description;
    WCHAR* monitor;
    int network;
};
// One printer of LTgetPrintersInfo; the list ends with a null printer name.
struct LTPRINTERINFO {
    char* printerName;
    char* portName;
    char* driverName;
    char* shareName;
};
struct LTPRINTERINFOW {
    WCHAR* printerName;
    WCHAR* portName;
    WCHAR* driverName;
    WCHAR* shareName;
};

// The ports (malloc, released by the release function): the count, 0 and
// no list when there are none or on failure.
int LTgetPortNames(LTPORTNAME** list);
void LTreleasePortNames(LTPORTNAME* list);
int LTgetPortNamesW(LTPORTNAMEW** list);
void LTreleasePortNamesW(LTPORTNAMEW* list);
// 9x: "Network Printer Redirector", "OSTREL Port+"; NT 4.0: "OSTREL Port+",
// "LPR Port"; later: "TCPMON.DLL". A monitor matches by its name or by its
// DLL (so the Standard TCP/IP monitor, tcpmon.dll, is a network monitor).
int LTisNetworkPortMonitor(const char* monitor);
// Whether a port's name is a file named by its full path, as rxprint's own
// printer prints to one ("/..." or a drive's "X:\\..."), without control
// characters: a port the spooler takes as it is.
int LTisFilePortNameW(const WCHAR* port);
// Whether a port's monitor is the one named: by its own name, or by its
// library when wanted is a DLL name ("TCPMON.DLL" is the spooler's
// "Standard TCP/IP Port"), without regard to case.
bool MonitorIs(const char* monitor, const char* wanted);
// The four sources of the address behind a port (260-byte buffers).
int LTconnectedAddrOSTREL(const char* port, char* address);
int LTconnectedAddr98(const char* p2pFile, const char* port, char* address);
int LTconnectedAddrNT4(const char* port, char* address);
int LTconnectedAddr2KOVER(const char* port, char* address);
int LTisConnectedToA(const char* port, const char* address, const char* p2pFile);
int LTisConnectedToW(const WCHAR* port, const WCHAR* address, const char* p2pFile);
int LTfindPrinterByAddressW(const WCHAR* address, WCHAR* portNames, WCHAR* printer);
// Local, network and connection names; the list ends with a null entry.
int LTgetPrinterNames(char*** names);
void LTreleasePrinterNames(char** names);
int LTgetPrinterNamesW(WCHAR*** names);
void LTreleasePrinterNamesW(WCHAR** names);
int LTgetPrintersInfo(LTPRINTERINFO** list, int* ok);
void LTreleasePrintersInfo(LTPRINTERINFO* list);
int LTgetPrintersInfoW(LTPRINTERINFOW** list, int* ok);
void LTreleasePrintersInfoW(LTPRINTERINFOW* list);
// *size in bytes, with the terminator (the wide form: bytes on both sides).
int LTgetDefaultPrinterA(char* name, DWORD* size);
int LTgetDefaultPrinterW(WCHAR* name, DWORD* size);
int LTSetDefaultPrinterA(const char* printer);
int LTSetDefaultPrinterW(const WCHAR* printer);
int LTRenamePrinterA(HWND owner, const char* oldName, const char* newName);
int LTRenamePrinterW(HWND owner, const WCHAR* oldName, const WCHAR* newName);
// size: bytes of share (the wide form: characters); NT family only.
int LTgetShareInfoA(const char* printer, char* share, DWORD size, int* shared);
int LTgetShareInfoW(const WCHAR* printer, WCHAR* share, DWORD size, int* shared);
int LTsetShareInfoA(const char* printer, const char* share, int shared);
int LTsetShareInfoW(const WCHAR* printer, const WCHAR* share, int shared);
// The printer's device sheet through the shell's printer command.
int LTshowPrinterPropertiesA(HWND owner, const char* printer);
int LTshowPrinterPropertiesW(HWND owner, const WCHAR* printer);
// The driver's document sheet for the printer's defaults: 1 stored, the
// sheet's answer when not confirmed, -1 on failure. Only the printer's
// DEVMODE changes.
int LTeditPrinterDefaultsA(HWND owner, const char* printer);
int LTeditPrinterDefaultsW(HWND owner, const WCHAR* printer);
// 1 when the test page went to the printer (PrintUIEntryW "/n "name" /k";
// on 9x and NT 4.0 the shell's printer command); a name with a double quote
// is refused (ERROR_INVALID_PRINTER_NAME). 0 on failure, the reason in the
// library's last error.
int LTprintTestPageA(HWND owner, const char* printer);
int LTprintTestPageW(HWND owner, const WCHAR* printer);
// "\\server\printer": 1 when it could be opened; *record the server's
// shared printer of that share name (release with
// LTreleaseSharedPrinterInfo), or null when the server does not list it.
int LTgetSharedPrinterInfoA(const char* uncName, PRINTER_INFO_2A** record);
void LTreleaseSharedPrinterInfo(PRINTER_INFO_2A* record);

// ---- spooler service -------------------------------------------------------------------
// "Spooler" through the service control manager of "advapi32.dll"; 1 or 0,
// always 1 on Windows 9x.
int ServiceStop();
int ServiceStart();
int ServiceIsRunning();

// ---- lookups and removal --------------------------------------------------------------
int LTfindMonitor(const char* monitor);        // exact name
int EnumMonitorsByDLL(const char* dll);        // DLL without regard to case
int LTfindPrinterDriver(const char* driver, OSCODE code);
int LTfindPrinterDriverByEnv(const char* driver, OSCODE code);
// Into buffer, or a buffer of the library when it is null; null for no environment.
char* LTgetEnvironmentName(OSCODE code, char* buffer);
// 0, a Windows error, or -1 when "winspool.drv" cannot be loaded.
int LTDeletePrinterDriverEx(const char* driver, OSINDEX index);

// ---- port creation and removal ----------------------------------------------------------
// The configuration StdTcpPortConfig sets on a Standard TCP/IP port.
struct STDTCPCONFIG {
    DWORD protocol;  // PROTOCOL_RAWTCP_TYPE or PROTOCOL_LPR_TYPE
    const char* community;
    const char* queue;
    DWORD portNumber;
    DWORD snmpEnabled;
    DWORD snmpIndex;
};
// Each port function returns the port's name in a buffer of its own (the
// next call of the same function overwrites it), or null.
char* LTaddPort_USB(const char* port);  // the kept USB port name, "USB001" at first
int StdTcpPortConfig(const char* port, const STDTCPCONFIG* config);
char* LTaddPort_P2POSTREL(const char* address);
// The NT 4.0 monitors' dialogs: AddPortA with a thread that fills the
// dialog in; the thread ends with the call (at most 10 seconds) and is joined.
char* LTaddPort_P2PNT4(HWND owner, const char* address, int autoConfirm, const char* queue);
char* LTaddPort_LocalNT4(HWND owner, const char* port, int autoConfirm);
// A line "IP  $<address>:ZTP<n> $<model> $9100" appended to the peer-to-peer
// monitor's INI file in the Windows folder (never created here). An address
// or model with a line break, "$" or another control character is refused.
char* LTaddPort_P2P98(const char* address, const char* model);
char* LTaddPort_P2P98_OEM(const char* address, const char* model, const char* iniFile, const char* unused,
                          const char* prefix);
// A UNC path as a port of the Local Port monitor: 1 made or already there.
int LTaddPort_NET(const char* unc);
// Drops the lines of unused peer-to-peer ports (a new file renamed over the
// old); always 0, *count -1 failure, 0 no or an invalid file, else the port
// lines kept.
int LTdelUnusedPort_P2P98(const char* iniFile, int* count);
// Deletes a port of that monitor (by its name, or its DLL without regard to
// case); 1 deleted, 0 not.
int delPort(const char* monitor, const char* port);
// 0 when a printer uses the port, else DeletePortA's result.
int LTDeletePort(const char* port);
int addPort(const char* monitor, char* portName);
// Plug and Play enumerates the devices again (the USB printers get their
// ports), then WM_WININICHANGE goes to the top-level windows; 1 or 0.
int LTRescanHW();
// A new array of PORT_INFO_1A or PORT_INFO_2A records (malloc), or null.
PORT_INFO_2A* LTenumPorts(DWORD* count, int level);
// A peer-to-peer port line of the port and model (1), and the address such a
// line gives for a port (1 when the line is the port's).
int LTformatP2PLine(const char* port, const char* model, char* line, size_t size);
int LTparseP2PLine(const char* line, const char* port, char* address);

// ---- peer-to-peer monitor packages (Windows 9x) and the OSTREL setup --------------------
// A comma-separated file list: blanks around names dropped, empty names skipped.
std::vector<std::string> LTsplitFileList(const char* list);
// The name of a language for the setup's "%LANGNAME%": the exact row, else
// the last row of the same primary language, else "ENGLISH".
const char* LTlanguageName(LANGID id);
// The setup's argument template with "%TEMPDIR%" (the folder with a closing
// backslash) and "%LANGNAME%" put in.
std::string LTsetupArguments(const char* argTemplate, const char* shortTempDir, const char* language);
int CopyFileNoOverwrite(const char* destination, const char* source, const char* name);
int UpdateP2PFile(const char* destination, const char* source, const char* name, const char* tempDir);
// Windows 9x only (0 elsewhere); installOSTRELP2PMonitor 9x and NT 4.0 only.
int installRiloP2PMonitor_OEM(const char* source, const char* toSystem, const char* toWindows, const char* monitor,
                              const char* monitorDll, const char* tempDir, int copyOnly, int update);
int installRiloP2PMonitor(const char* source, int copyOnly);
int deleteRiloP2PMonitor(const char* toSystem, const char* toWindows, const char* monitor);
int installOSTRELP2PMonitor(const char* setupPath, const char* argTemplate, const char* tempDir, LANGID language,
                            const char* languageName);

// ---- driver file removal -----------------------------------------------------------------
// Runs the [Uninstall] section of a driver's uninstall descriptor through a
// file queue, after the running system's removal step (the OEM INF copies,
// or the driver-store package). A file that another installed driver of the
// environment lists is skipped. 1 when the descriptor opened and a queue was
// made; *reboot is 1 when files in use wait for a restart (never here).
int LTuninstFromUnf(const char* unfPath, OSCODE unfCode, int* reboot);
// Whether an uninstall descriptor reads as one (a printer INF with its
// [Uninstall] section): one changed in place may not, and then names
// nothing LTuninstFromUnf could remove.
int LTunfReadable(const char* unfPath);
// The same with the spooler stopped and without the removal step.
int LTuninstFromUnfSpoolerStopped(const char* unfPath, OSCODE unfCode, int* reboot);
// The [Uninstall] files of the descriptor of the same name in the driver
// directory without its version folder.
int UninstDelUpperFolderFile(const char* unfPath, const char* environment, OSINDEX unused);
// The [Uninstall] files in the folder the driver's hardware id names, and
// that folder when no other installed driver uses it.
int UninstDelUpperFolderHwId(const char* unfPath, const char* driverName, OSCODE code);
// Everything below the folder (links are removed, never followed), and the
// folder itself when remove is set.
void DeleteFolderTree(const char* folder, int remove);
int DeleteDriverOEMInf(const char* driverName, const char* environment, OSINDEX running);
int LTdeleteDriverPackage(const char* driverName, const char* environment);
// The first model name an INF lists for the environment (300 bytes); 1 found.
int GetInfFirstModelName(const char* infPath, const char* environment, char* model);
// The version folder of an OS code below the driver directory: "0", "2" or "3".
const char* LTversionFolderOf(OSCODE code);
