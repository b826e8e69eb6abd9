// The driver manager's configuration half: the Driver.ini and Tool.ini
// records it holds, and one UnfMang per driver component that tells what is
// installed, for which systems, and which printers use it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drvini.h"
#include "ltunf.h"
#include "drvnet.h"
#include "printerentry.h"

inline constexpr int kMaxDriverPrinters = 100;
inline constexpr int kUnfMangCount = 10;

// The printers of a driver, as three parallel lists of UTF-16 texts (each
// text ended by a zero, the list by an empty text, allocated with malloc);
// the count, or -1 when the spooler cannot list them. The spooler's, through
// the printer-install library's LTgetPrintersOfDriverW, unless another is
// set here.
using PrintersOfDriverFn = int (*)(const WCHAR* driver, WCHAR** names, WCHAR** ports, WCHAR** locations);
void SetPrintersOfDriver(PrintersOfDriverFn fn);

// Texts (UTF-8) as the sentences of a message box: each begun with a
// capital, ended with a full stop and followed by a blank line.
std::u16string MessageSentences(std::vector<std::string> texts);

class DrvMang;
struct WebDownloadRequest;

// The latest-driver mode, one flag for the process: switched on by the web
// update after a newer driver package was downloaded and its Driver.ini
// loaded. The driver manager then hands out its second array of UnfMang and
// the downloaded record. Set on the user-interface thread.
void SetLatestDriverMode(int on);
int IsLatestDriverMode();

struct UnfMang {
    int Load(const WCHAR* driverName, const WCHAR* packageUnfPath);
    int LoadFromComponents(const WCHAR* driverName, const UPDATEREC& running, const UPDATEREC& win9x,
                           const UPDATEREC& nt4, const UPDATEREC& win2000);
    int LoadForComponent(const DRVINI_DATA& data, int n);
    int IsUpdatable(const DRVINI_DATA& data);

    // Accessors of the driver manager's table.
    int IsLoaded() const { return loaded ? 1 : 0; }
    // A descriptor was found for the running OS family / the driver is
    // installed for it (both 1 or 0 when nothing was loaded).
    int IsCurUnfValid() const { return loaded && descriptorFound ? 1 : 0; }
    int IsDriverInstalled() const { return loaded && driverInstalled ? 1 : 0; }
    const UNFINFO* GetCurUnf() const { return installedRunning.get(); }
    // The descriptor a removal cut short left behind (the driver is gone for
    // the running family, its files are not); null when there is none.
    const UNFINFO* GetLeftoverUnf() const { return loaded && leftover.path[0] ? &leftover : nullptr; }
    // The Windows error of the last load when the spooler could not tell
    // its drivers or printers (its store cannot be opened: a full disk);
    // 0 when it could. Nothing is known of the driver then.
    DWORD GetReadError() const { return readError; }
    const UNFINFO* GetUnfInfo() const { return &package; }
    const UNFINFO* GetOsUnfs() const { return perOs.data(); }
    // The other families' records, ended by one whose OS code is 0; null when none.
    const UNFINFO* GetOtherUnfs() const { return others.get(); }
    const std::u16string& GetDriverName() const { return driverName; }
    int GetPrinterCount() const { return static_cast<int>(printerNames.size()); }
    // Null for an index outside 0 to count-1.
    const WCHAR* GetPrinterName(int i) const;
    const WCHAR* GetPrinterPort(int i) const;
    int IsSelected() const { return selected ? 1 : 0; }
    void SetSelected(bool on) { selected = on; }
    // With an OS code: the choice flag of that family's record (0 when there
    // is none); with 0: whether any other family's record is chosen.
    int IsOtherOsSelected(int oscode) const;
    // Chooses the other family's record of oscode; 0 when there is none.
    int SelectOtherOs(int oscode, bool on);

    bool loaded = false;
    UNFINFO package{};
    std::array<UNFINFO, 4> perOs{};
    std::unique_ptr<UNFINFO> installedRunning;
    std::unique_ptr<UNFINFO[]> others;
    UNFINFO leftover{};
    int descriptorFound = 0, driverInstalled = 0;
    DWORD readError = 0;
    std::u16string driverName;
    std::vector<std::u16string> printerNames, printerPorts, printerLocations;
    bool selected = false;
    std::array<bool, 4> otherSelected{};
    std::u16string installedVersion, packageVersion;
    DrvMang* owner = nullptr;

private:
    int Finish(const char* narrowName);
};

class DrvMang {
public:
    DrvMang();
    int LoadDriverIni(const WCHAR* folder, WORD langid);
    int LoadToolIni(const WCHAR* folder, WORD langid);
    // Reads the Driver.ini of the last LoadDriverIni again (after the
    // destination code changed); 0 when none was loaded.
    int ReloadDriverIni();
    int LoadLatestDriverIni(const WCHAR* iniPath, WORD langid);
    // The record in use: the downloaded one in latest-driver mode.
    const DRVINI_DATA* GetDriverIni() const;
    // The record loaded from the setup media, whatever the mode.
    const DRVINI_DATA* GetLocalDriverIni() const;
    const DRVINI_DATA* GetToolIni() const { return tools_; }
    // The process-wide latest-driver mode (SetLatestDriverMode).
    void SetLatestDriverMode(bool on);
    bool IsLatestDriverMode() const;
    // The language Driver.ini is read in: the language that the current
    // descriptor of the installed driver records, of the first component
    // (of driverFolder's Driver.ini read in chosenLang, the language the
    // person chose) whose driver is installed with a descriptor; when none
    // records one, the interface language uiLang. Worked out at the first
    // call after ForgetDriverLangId and kept.
    WORD GetDriverLangId(const WCHAR* driverFolder, WORD chosenLang, WORD uiLang);
    // A new run (the wizard's start): the language is worked out again.
    void ForgetDriverLangId() { driverLangKept_ = -1; }
    // The UnfMang of component index i in the active array (latest-driver
    // mode has its own).
    UnfMang* GetAt(int i);
    ~DrvMang();

    // ---- chosen printers, search settings and option flags ----
    // With an entry: appends a copy owned by this manager (1, or 0 when the
    // list cannot grow). With null: deletes every chosen entry, 1.
    int SetPrinterEntry(const PRINTERENTRY* entry);
    const PRINTERLIST& GetPrinterList() const { return chosen_; }
    // The other-subnet search: with enabled set both texts must be dotted
    // IPv4 addresses other than 0.0.0.0 and 255.255.255.255 (else 0 and
    // nothing changes); with enabled clear address and mask become 0.
    int SetSNMPSearchUC(int enabled, const char* address, const char* mask);
    // When enabled writes both as dotted text (16 bytes each) and answers 1.
    int GetSNMPSearchSetting(char* address, char* mask) const;
    DWORD GetSearchSubnet() const { return subnetAddr_; }
    DWORD GetSearchMask() const { return subnetMask_; }
    bool IsSubnetSearchEnabled() const { return subnetEnabled_ != 0; }

    struct OptionFlags {
        BYTE economy = 0;          // economy printers wanted
        BYTE economyDuplex = 0;    // "DoubleSided"
        BYTE economyDuplex2in1 = 0;  // "DoubleSided2in1"
        BYTE economy2in1 = 0;      // "2in1"
        BYTE fromLatest = 0;       // install from the downloaded driver folder
        BYTE perOsLists = 0;       // per-OS component lists wanted
        // The media are a driver update's staging: an older installed driver
        // that is whole gives way to the media's (its printers go with it),
        // where otherwise it is kept as it is.
        BYTE replaceOlder = 0;
        // The printers are asked for by their own names (rxinstall's
        // --name): no other printer of the driver on the port is taken for
        // the device's under another name.
        BYTE ownNames = 0;
    };
    OptionFlags& Options() { return options_; }
    const OptionFlags& Options() const { return options_; }
    // Empty, or the folder the uninstall worker saves printer settings to.
    std::u16string& ExportFolder() { return exportFolder_; }
    // With the export folder set: a printer its index names already keeps
    // the settings saved there (an update that stopped half way saved them
    // before it removed anything; they are not saved over).
    void SetKeepSavedSettings(bool on) { keepSavedSettings_ = on; }
    // The removal is an update's: the printers it removes are added again
    // after it, so what went of them (rx/losses.h) stays told. Without it
    // the removal is an uninstall, and ends what went of the printers it
    // removes when none of those it concerns is left.
    void SetPrintersComeBack(bool on) { printersComeBack_ = on; }

    const DrvMangMessages& Messages() const { return *messages_; }
    // ---- workers ----
    // Stores the search window and starts the USB search (when "usb" is a
    // supported protocol) and the network search, each unless it runs;
    // a search not started sends its message with 0, 0. Always 1.
    int StartSearch(HWND window);
    // Stores the progress window and starts the install worker for the
    // chosen printers; 0 when an installation already runs.
    int StartInstall(HWND window);
    bool IsInstalling() const { return installing_.load(); }
    // A driver installation reported files that are replaced only at the
    // next restart (the reboot flag of the installation library).
    void NoteRebootNeeded() { rebootNeeded_ = true; }
    bool IsRebootNeeded() const { return rebootNeeded_.load(); }
    // Installs the chosen printers' driver of component index for another
    // system (oscode) from the current configuration; 1 on success.
    static int installShareDrivers(HWND window, DrvMang* manager, DWORD oscode, int index);
    // The setup's monitor kind (0 peer-to-peer, 1 OSTREL).
    void SetMonitorKind(int kind) { monitorKind_ = kind; }
    int GetMonitorKind() const { return monitorKind_; }
    // The pause between the driver and the printer step (3000 ms).
    void SetInstallPause(DWORD ms) { installPause_ = ms; }
    DWORD InstallPause() const { return installPause_; }
    // The supported-protocol mask of the setup (1 usb, 2 raw, 4 lpr, 8 ipp,
    // 0x10 ipps); all by default.
    void SetSupportedProtocols(DWORD mask) { protocols_ = mask; }
    int IsProtocolSupported(DWORD bits) const { return (protocols_ & bits) ? 1 : 0; }
    // Setup settings the address resolution and searches read: the device
    // description becomes the base name ("UseSysDesc" 1); the device's
    // link-local flag is kept (Auto-IP handling on).
    void SetUseSysDesc(int on) { useSysDesc_ = on; }
    int GetUseSysDesc() const { return useSysDesc_; }
    void SetAutoIPHandling(int on) { autoIPHandling_ = on; }
    int GetAutoIPHandling() const { return autoIPHandling_; }
    bool IsUSBSearching() const { return usbSearching_.load(); }
    bool IsNetSearching() const { return netSearching_.load(); }
    // A copy of the current driver configuration, taken under the lock, for
    // a worker to read while the manager's record may be reloaded.
    std::shared_ptr<const DRVINI_DATA> SnapshotDriverIni() const;
    // Waits until no worker of this manager runs (the destructor does so).
    void WaitForWorkers();
    // The driver-language-chosen switch: set when the user chose the driver
    // language on the install settings page; the per-OS component lists of
    // the web update and the continuation's driver codes then follow that
    // choice rather than the installed drivers' codes.
    unsigned char& DriverLangChosen() { return langChosen_; }
    unsigned char DriverLangChosen() const { return langChosen_; }
    // Why the last install or uninstall failed: one text per failed step, in
    // the order they failed (the file, the INF line, the system's message);
    // each worker empties the list when it starts.
    void NoteFailure(const std::string& why);
    // A failure whose text tells all there is and how to go on, where
    // nothing of the system failed (an installed driver kept as it is):
    // the wizard adds no general advice to it.
    void NoteFailureWithoutAdvice(const std::string& why);
    // Whether the failures want the wizard's general advice: false only
    // when some were noted and each was noted without advice.
    bool FailuresWantAdvice() const;
    std::vector<std::string> Failures() const;
    void ClearFailures();
    // The printers found holding a driver the last uninstall was to remove,
    // added (by another door) while it ran; empty when none.
    std::vector<std::u16string>& PrintersAddedMeanwhile() { return addedMeanwhile_; }
    // Whether a failure noted since was a full disk (the library's error of
    // the step, ERROR_DISK_FULL): its advice is to free some space.
    bool FailedForFullDisk() const;
    // The failures as the sentences of a message box, each begun with a
    // capital, ended with a full stop and followed by a blank line; empty
    // when none was noted.
    std::u16string FailureSentences() const;
    // What the last install did otherwise than asked while it succeeded (a
    // printer that could not have its device's name): one text each, in
    // order; emptied with the failures when a worker starts.
    // shown, when given, is the notice in the wizard's language, as
    // NoticeSentences gives it.
    void NoteNotice(const std::string& what, const std::u16string& shown = std::u16string());
    std::vector<std::string> Notices() const;
    // The notices as sentences, as FailureSentences gives the failures (each
    // in the wizard's language where it was given so).
    std::u16string NoticeSentences() const;
    // A text of the wizard's Lang.ini (SetLangIniPath) by its section and
    // key; empty when there is no such file or text.
    std::u16string LangString(const char16_t* section, const char16_t* key) const;
    // The answers the last network search could not read (larger than the
    // search's receive buffer): each "ADDRESS answered SNMP with N octets,
    // ...", in order, then its requests that could not be sent ("the search
    // request to ADDRESS could not be sent: REASON"); set when the network
    // search ends.
    void SetUnreadAnswers(std::vector<std::string> what);
    std::vector<std::string> UnreadAnswers() const;

    // What the setup's P2P.ini says of the port monitor package, for the
    // monitor step on Windows 9x and NT 4.0 (the application sets it).
    struct MonitorSetup {
        std::string monitorName = "VARSEL TORDANE Peer to Peer Port";  // [Install] MonitorName
        std::string monitorFile = "ZTP-P2P.DLL";                     // [Install] MonitorFile
        std::string p2pDir, p2pWorkDir, tempDir;  // the package, the peer-to-peer work and the temporary folder
        std::string sysFiles = "ZTP-P2P.DLL", winFiles = "ZTP-P2P.INI";  // the setup's file lists
        std::string ostrelSetup, ostrelSetupArgs;  // the OSTREL setup program (full path) and its arguments
        std::vector<std::pair<WORD, std::string>> ostrelLangs;  // [Lang] texts by language id
        std::string portInfo = "ZTP-P2P.ini", portPrefix = "ZTP";  // [AddPort] PortInfo and PortPrefix
    };
    void SetMonitorSetup(const MonitorSetup& s) { monitorSetup_ = s; }
    const MonitorSetup& GetMonitorSetup() const { return monitorSetup_; }
    // Starts the new-hardware wizard watcher once (Windows 9x USB installs);
    // it runs until the manager goes, which cancels the wizards it hid.
    int StartWizardWatcher();
    std::vector<HWND> GetHiddenWizards() const;
    // Texts of the setup the install worker uses: the Lang.ini of the
    // interface language (the economy printers' labels, texts 276, 274 and
    // 275) and Setup.ini's "NT4LPRPort" ("%IPADDR%" stands for the address).
    void SetLangIniPath(const std::u16string& path) { langIni_ = path; }
    const std::u16string& GetLangIniPath() const { return langIni_; }
    void SetNT4LPRPort(const std::string& text) { nt4LprPort_ = text; }
    const std::string& GetNT4LPRPort() const { return nt4LprPort_; }

    HWND GetSearchWindow() const { return searchWnd_; }
    HWND GetProgressWindow() const { return progressWnd_; }
    BYTE HasP2PMonitor() const { return p2pMonitor_; }
    void SetP2PMonitor(BYTE on) { p2pMonitor_ = on; }

    // ---- uninstall ----
    // Stores the progress window and starts the uninstall worker for the
    // chosen UnfMang; 0 when an uninstall already runs.
    int StartUninstall(HWND window);
    bool IsUninstalling() const { return uninstalling_.load(); }
    // The uninstall worker's body (on its own thread); 0.
    DWORD threadUninstall();
    // Setup.ini's EnableDeletePort: the ports of deleted printers go too.
    void SetEnableDeletePort(int on) { enableDeletePort_ = on; }
    int GetEnableDeletePort() const { return enableDeletePort_; }
    // The pauses of the uninstall worker (3000 ms each).
    void SetUninstallPause(DWORD ms) { uninstallPause_ = ms; }
    // The folder Membrix.exe lies in (the media folder); empty: the program's.
    std::u16string& MembrixFolder() { return membrixFolder_; }
    const std::u16string& MembrixFolder() const { return membrixFolder_; }
    // The restart mode of the program (it found "Restart.dat"): the
    // registration keeps an existing install folder's files.
    void SetRestartMode(bool on) { restartMode_ = on; }
    bool IsRestartMode() const { return restartMode_; }
    // After an installation: copies what an uninstall needs into the install
    // folder, writes the uninstall entry and the start-menu items (the setup
    // manager's settings). 1 when all was done; 0, with why, when a copy
    // failed, the install folder is refused, or Lang.ini lacks the entry's
    // texts (the files are copied then); error, when given, is the system's
    // error of the first step that failed (0 when none was given). With
    // whole false the install folder's marker still says that the
    // registration is under way: the caller has more to do first (Setup's
    // finish page gives the default printer), and says it is whole with
    // MarkInstallerRegistrationWhole.
    int installUninstaller(std::string* why = nullptr, DWORD* error = nullptr, bool whole = true);
    // The command the uninstall entry and its start-menu item run when the
    // install folder holds no Setup program after the registration's copy
    // (a media that lacks it: the staging of an update whose staged Setup
    // was lost): a program that removes the driver with the install folder
    // as its media; the program, and its arguments before the install
    // folder (as rxinstall and "uninstall --media"; the folder follows by
    // its path on this system, as rxinstall takes it). Empty: the entry names
    // the install folder's Setup all the same.
    void SetUninstallerWithoutSetup(std::u16string program, std::u16string arguments) {
        uninstallerProgram_ = std::move(program);
        uninstallerArguments_ = std::move(arguments);
    }
    // Downloads the newer packages of the Driver.ini in use into the
    // LatestDriver folder (DownloadNewestDriver; arg: the UnfMang records of
    // the update flow, or null in the install flow) while the download page
    // runs; 1 when newer components were found and all updated; 0 otherwise,
    // after a message unless the download showed its own, and with a
    // restart when nothing newer was found or the download failed silently.
    int WebDownload(void* arg);
    // The same from a named source (the front door): the request's signed
    // Driver.ini and its packages (DownloadUpdateFrom), the Driver.ini then
    // loaded as the latest record; a failure is told with what went wrong.
    int WebDownloadFrom(WebDownloadRequest& request);

private:
    int RunWebDownload(void* arg, WebDownloadRequest* request);
    std::unique_ptr<DRVINI_DATA> local_, latestIni_;
    std::u16string driverFolder_;
    WORD driverLang_ = 0;
    int driverLangKept_ = -1;  // GetDriverLangId's language (0: none), -1 before it
    DRVINI_DATA* tools_ = nullptr;
    std::array<std::array<UnfMang, kUnfMangCount>, 2> unf_;
    HWND searchWnd_ = nullptr, progressWnd_ = nullptr;
    std::atomic<bool> usbSearching_{false}, netSearching_{false}, installing_{false};
    int monitorKind_ = 0;
    DWORD installPause_ = 3000;
    DWORD protocols_ = 0x1F;
    int useSysDesc_ = 0, autoIPHandling_ = 0;
    friend DWORD threadSrchUSB(DrvMang* manager);
    DWORD subnetEnabled_ = 0, subnetAddr_ = 0, subnetMask_ = 0;
    BYTE p2pMonitor_ = 0;
    PRINTERLIST chosen_{this};
    // The worker messages are registered with the first manager.
    const DrvMangMessages* messages_ = &GetDrvMangMessages();
    // The cached printer-driver listing goes with the manager.
    struct DriverNameCacheRelease {
        ~DriverNameCacheRelease() { FreeDriverNameCache(); }
    } driverNamesRelease_;
    mutable std::mutex iniMu_;
    unsigned char langChosen_ = 0;
    mutable std::mutex failuresMu_;
    std::vector<std::string> failures_;
    size_t failuresWithoutAdvice_ = 0;  // under failuresMu_
    bool failedForFullDisk_ = false;  // under failuresMu_
    std::vector<std::string> notices_;  // under failuresMu_
    std::vector<std::u16string> noticesShown_;  // under failuresMu_, one for each notice
    std::vector<std::string> unread_;   // under failuresMu_
    MonitorSetup monitorSetup_;
    std::u16string langIni_;
    std::string nt4LprPort_;
    std::atomic<bool> rebootNeeded_{false};
    // The wizard watcher; it goes after the workers have ended.
    mutable std::mutex watcherMu_;
    std::shared_ptr<struct WizardWatcher> watcher_;
    // The running workers; declared last, so the manager's members outlive
    // every worker: its destruction waits for them.
    struct WorkerCount {
        std::mutex mu;
        std::condition_variable cv;
        int running = 0;
        void Enter();
        void Leave();
        void Wait();
        ~WorkerCount() { Wait(); }
    } workers_;
    OptionFlags options_;
    std::u16string exportFolder_;
    std::u16string uninstallerProgram_, uninstallerArguments_;
    std::atomic<bool> uninstalling_{false};
    int enableDeletePort_ = 0;
    bool keepSavedSettings_ = false;
    bool printersComeBack_ = false;
    std::vector<std::u16string> addedMeanwhile_;
    DWORD uninstallPause_ = 3000;
    std::u16string membrixFolder_;
    bool restartMode_ = false;
};

// The descriptor the driver configuration names for the family of oscode.
int LoadComponentUnf(const DrvMang& manager, const char* driverName, int oscode, UNFINFO* info);
