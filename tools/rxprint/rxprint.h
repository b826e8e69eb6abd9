// The print command: options, the set-up of the state root, the job.
#pragma once

#include <string>
#include <vector>

#include "rx/wintypes.h"

struct DRVDEVMODE;

namespace rxprint {

// A change made in the document sheet: the setting (its control number, or
// its name or caption as --list-settings shows them) and the value (a
// caption or number of a list entry, a number, on or off).
struct SheetSetting {
    std::string name;
    std::string value;
    // For the binding position of --duplex: 'L' or 'S' picks the position
    // that binds at the long or short edge of the sheet as the sheet is laid
    // out when the change is made (orientation and pages per sheet).
    char edge = 0;
    // The option that asked for it as the person typed it, when that is not
    // --set or --device NAME=VALUE (--paper a4, --duplex long); a refusal
    // names it.
    std::string option;
};

struct Options {
    // Options not given take the printer's settings (the person's printing
    // preferences, else the printer's default), but for --pdl on the
    // command's own printer, which speaks the command's default language.
    std::string pdl = "pcl5e";
    std::string pclxlClass = "2.0";  // --pclxl-class 1.1|2.0|2.1
    bool pdlGiven = false;       // --pdl
    bool classGiven = false;     // --pclxl-class
    bool vector = false;         // --mode vector
    bool modeGiven = false;      // --mode
    bool nupGiven = false;       // --nup
    std::string output;          // absolute path of the job file
    bool outputGiven = false;    // --output (with --printer: a printer on FILE: prints there)
    int pages = 0;               // --pages N: the sample's pages repeated and numbered (0: its own pages)
    short paper = 1;             // DMPAPER_*
    std::string paperName = "letter";
    bool landscape = false;
    short copies = 1;
    short duplex = 1;            // DMDUP_SIMPLEX, DMDUP_VERTICAL (long edge), DMDUP_HORIZONTAL (short edge)
    int nup = 1;
    int zoom = 0;                // --zoom PERCENT (0: not given)
    BYTE layoutCode = 0;         // the option database's lpLayout for nup (0: one page a sheet)
    short resolution = 600;
    bool frame = false;          // --document frame
    std::string driver;          // --driver: an installed driver; empty: the command's own
    std::string printer;         // --printer: an installed printer; the job goes to its port
    std::vector<SheetSetting> sheetSettings;  // applied through the document sheet, in order
    bool noDependentChanges = false;          // answer the driver's questions "no"
    std::vector<SheetSetting> deviceSettings;  // --device: the printer's installed options
    bool listSettings = false;
    std::string sheetPngDir;                   // --sheet-png: the folder of the sheet's pictures
    bool sheetDialogs = false;                 // --sheet-dialogs: also each dialog a page's buttons open
    bool makeDefault = false;                  // --make-default: the printer becomes the person's default printer
    bool sheetTerminal = false;                // --sheet-terminal: a person works the sheet on the terminal
    bool nt4 = false;                          // --nt4: through the NT 4.0 printer and its kernel-mode driver
    bool help = false;
};

// What the driver offers, from its option database.
struct Offers {
    std::vector<int> resolutions;   // dots per inch, the default first
    struct Layout {
        int pages;                  // pages per sheet
        BYTE code;                  // lpLayout (0 for one page a sheet)
    };
    std::vector<Layout> layouts;
    int zoomMin = 25, zoomMax = 400;   // the zoom's range, percent
};
bool ReadOffers(Offers& offers, std::string& error);

// Fills opts from the command line, taking only what the driver offers;
// false with a message in error.
bool ParseOptions(int argc, char** argv, const Offers& offers, Options& opts, std::string& error);
std::string UsageText(const Offers& offers);
// The paper's name as --paper takes it, or "paper N" for another code.
std::string PaperName(short id);
// The same for a paper of the printer: a custom size (codes 513 to 521 and
// 256) by its name and size in the printer's user papers.
std::string PaperName(short id, const std::u16string& printer);

// The most pages --pages prints.
inline constexpr int kMaxPages = 999;

// The printer the command prints to; its driver is the media's ("RXA PCL
// Driver"), installed from the built media.
inline constexpr char16_t kPrinterName[] = u"RX PCL 5e Printer";
// The NT 4.0 printer (--nt4): its driver is the media's NT 4.0 driver, a
// version-2 (kernel-mode) driver whose renderers' spool records go through
// the companions.
inline constexpr char16_t kNt4PrinterName[] = u"RX PCL 5e Printer NT4";
// The DEVMODE's driver version word of the NT 4.0 driver.
inline constexpr WORD kNt4DriverVersion = 0x4257;

// Installs the driver from the built media (build/<kind>/media beside
// binDir) as the media's installation does, when it is not installed, not
// whole, or not the built one (an installed driver of another version, an
// update's, is used as installed); else writes its INF's registry entries
// again. Then the temporary folder and, once, the printer (each job names
// its own output file). Returns false with a message in error.
bool SetUp(const Options& opts, const std::string& binDir, std::string& error);

// Why the media's drivers cannot run on this system (Windows 95, 98 and
// Me, Win32s, NT 3.x, the x64 and Itanium editions, NT 4.0 before its
// Service Pack 6 by the rule Setup and rxinstall ask, LTisNt4BeforeSp6):
// the installer's message and what the system is; empty on 32-bit Windows
// NT 4.0 with Service Pack 6 and later, which the media serve. Asked before
// the set-up makes any driver file or printer.
std::string UnservedSystem();

// The libraries of the printer's driver that are not where the driver is
// installed (their Windows path, then the file of the state root), the
// renderers its graphics library loads included; empty when none is
// missing or the driver cannot be asked.
std::string MissingDriverFiles(const std::u16string& printer);

// The first file of the printer's driver (the renderers its graphics
// library loads included) that is missing or not as its installation left
// it (LTinstalledFileState): its name and what is wrong with it, for a
// person; empty when none, or the driver cannot be asked. Nothing of the
// driver is loaded.
std::string DamagedDriverFile(const std::u16string& printer);

// Before a print on an installed printer: a driver that is not whole is
// made whole as the set-up makes the media's driver whole (when it is the
// media's driver: installed again from the built media at the media's
// version, an update's from the copy its installation keeps) and said so;
// false with error naming the file and what brings it back when it stays
// not whole. Nothing of the driver is loaded before it is whole.
bool WholeDriverOf(const std::u16string& printer, const std::string& binDir, std::string& error);

// Why the printer's driver cannot be loaded: each of its libraries that is
// missing, or there but not a library the system loads (cut short, written
// over), named with its Windows path and its file; and the command that
// installs the driver's files again. Empty when every library loads (or
// the driver cannot be asked).
std::string DriverLibraryProblem(const std::u16string& printer, bool installedPrinter);

// Why the driver refused a job that failed with `error`: a secret of the
// job (a secure print's password, a box key, a section key) that it cannot
// encipher, the cipher's settings not being there; what brings them back.
// Empty for any other failure.
std::string RefusedSecret(const std::u16string& printer, const DRVDEVMODE& dm, unsigned long error);

// What a job on the printer meets of a store replaced earlier, one line
// each: the person's printing preferences that went with the spooler's
// store, settings kept with installed options that went with the registry.
// `door` is the command that opens the printer's sheets.
std::vector<std::string> StoreLossesOfJob(const std::u16string& printer, const std::string& door);

// Whether a setting of --set is a secret: a text field of a dialog that a
// change opens (the secure print password of the output method's secure
// print dialog), whose value the command never shows.
bool IsSecretSetting(const std::string& name);

// Opens the printer's document sheet on dm and makes the changes of
// opts.sheetSettings in its controls, as a person would; on OK dm holds the
// result. Answers 0, 1 when the sheet could not be used, 2 when a change
// was refused or unknown (error holds the driver's notice).
int ApplySheetSettings(const Options& opts, const std::u16string& printer, DRVDEVMODE& dm, std::string& error);

// What the refusals of the sheets in this run named among their causes: an
// installed option (a setting of the device sheet), an entry a list of the
// sheet lacks (a watermark, a form). Settings the registry keeps, which may
// have gone with it.
struct RefusalCauses {
    bool installedOption = false;
    bool listEntry = false;
    // The installed options a refusal waits for, as --device takes them
    // ("804=Installed").
    std::vector<std::string> installedNeeded;
    // The form the forms page did not find in the person's form list, as
    // the page named it (its Windows path).
    std::string formNotListed;
};
RefusalCauses LastRefusalCauses();

// Makes the changes of opts.deviceSettings in the printer's device sheet
// (PrinterProperties) and presses OK, which stores them with the printer.
// Answers as ApplySheetSettings.
int ApplyDeviceSettings(const Options& opts, const std::u16string& printer, std::string& error);

// The document sheet's settings with their current and allowed values; the
// sheet opens on dm when it is given (the settings of --set made), else on
// the printer's own settings. With pngDir, every page of the document sheet
// is also drawn into pngDir/pageN.png and every page of the device sheet
// into pngDir/deviceN.png, as the spooler opens them; with dialogs, each
// dialog a person opens from a page (its "..." buttons, the entries of its
// lists that open one, the library menu's commands, and the dialogs those
// open in turn) into pngDir/dialogT.png (T its template). Every picture is
// checked as a person would look at it (rx::ui::CheckWindowFit): a text
// that does not fit or a control outside its window is reported, and the
// answer is then 1. Nothing is kept: both sheets are cancelled.
int ListSheetSettings(const std::u16string& printer, const DRVDEVMODE* dm, const std::string& pngDir, bool dialogs,
                      std::string& text, std::string& error);

// The document sheet for a person at the terminal (the dialog layer's
// terminal responder), opened as the printer's printing preferences, on dm
// when it is given; text tells how the sheet was closed. OK keeps what the
// sheet gives back as the person's printing preferences of the printer,
// which later jobs start from; cancel keeps nothing.
int WorkSheetOnTerminal(const std::u16string& printer, const DRVDEVMODE* dm, std::string& text, std::string& error);

// The system's message for an error code, followed by the code.
std::string ErrorText(unsigned long code);
// A message's lines as one line.
std::string OneLine(std::string text);

}  // namespace rxprint
