// The install worker: the port monitor the network printers need, the
// drivers of the chosen Driver.ini components, one printer per printer and
// driver (with the economy printers), and the chosen tools.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <thread>

#include "drvini.h"
#include "ltconfig.h"
#include "drvinstall.h"
#include "drvmang.h"
#include "drvnet.h"
#include "drvsnmp.h"
#include "usbhelper.h"
#include "installeddriver.h"
#include "ltlib.h"
#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace {

void Post(HWND window, UINT msg, int value) {
    if (window) SendMessageW(window, msg, static_cast<WPARAM>(value), 0);
}

// Texts for the messages (UTF-8), and for the install library, whose narrow
// calls read the ANSI code page.
std::string U(const WCHAR* s) { return s ? rx::ToUtf8(s) : std::string(); }
std::string U(const std::u16string& s) { return rx::ToUtf8(s); }
std::string A(const WCHAR* s) { return s ? LTansiText(s) : std::string(); }
std::string A(const std::u16string& s) { return LTansiText(s); }

// The system's list of the devices not written after a driver install
// (LTRescanHW, which leaves errno): the install stands, the printers it
// finds are found again at the next install; said with the system's reason.
void NoteRescanFailed(DrvMang* m) {
    const int e = errno;
    m->NoteNotice("the list of the USB devices " + rx::StatePath("usb/devices.ini") + " could not be written (" +
                  std::strerror(e) + "); the devices are looked for again at the next install");
}

// A name or path for the install library, which must arrive unchanged: false
// when the ANSI code page cannot hold it, with why naming it as what.
bool Exact(const std::u16string& text, const char* what, std::string& out, std::string* why) {
    std::string reason;
    if (LTansiTextChecked(text, out, &reason)) return true;
    if (why) *why = std::string(what) + " " + reason;
    return false;
}

// Whether a printer name may hold the character: the spooler refuses a
// backslash (it separates a server from its printer), a comma (it separates
// the fields of a device line) and control characters.
bool NameCharacter(char16_t c) { return c != u'\\' && c != u',' && c >= 0x20 && (c < 0x7F || c > 0x9F); }

// A character of a name that no printer name may hold, or that the ANSI
// code page lacks, as the notices name it: the character (escaped when it
// is a control character), its code ("U+6771") and whether the code page
// is the reason.
struct NameFault {
    std::u16string character;
    std::u16string code;
    bool codePage = false;
    bool control = false;
};

// The most characters a notice names; more are told as "…".
constexpr size_t kNamedFaults = 8;

// Every distinct character of a name that no printer name may hold or that
// the ANSI code page lacks, in the order they come (a surrogate pair is
// one); empty when there is none.
std::vector<NameFault> NameFaults(std::u16string_view name) {
    name = name.substr(0, name.find(u'\0'));
    std::vector<NameFault> faults;
    std::string narrow;
    for (size_t i = 0; i < name.size(); ++i) {
        const bool pair = name[i] >= 0xD800 && name[i] <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
                          name[i + 1] <= 0xDFFF;
        const std::u16string_view one = name.substr(i, pair ? 2 : 1);
        if (pair) ++i;
        const bool refused = !NameCharacter(one[0]);
        if (!refused && LTansiTextChecked(one, narrow)) continue;
        const unsigned point = pair ? 0x10000u + ((one[0] - 0xD800u) << 10) + (one[1] - 0xDC00u) : one[0];
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", point);
        NameFault f{rx::FromUtf8(LTshownDeviceTextUtf8(one)), rx::FromUtf8(code), !refused,
                    !pair && (one[0] < 0x20 || (one[0] >= 0x7F && one[0] <= 0x9F))};
        bool seen = false;
        for (const NameFault& g : faults) seen = seen || g.code == f.code;
        if (!seen) faults.push_back(std::move(f));
    }
    return faults;
}

// Why a name cannot be a printer name as it stands, naming every character
// it cannot keep: "\"NAME\" holds the character \",\" (U+002C), which a
// printer name cannot hold", or "... the characters \",\" (U+002C) and
// \"\\\" (U+005C), which a printer name cannot hold, and the character
// \"東\" (U+6771), which the ANSI code page 1252 cannot hold".
std::string NameFaultReason(std::u16string_view name, const std::vector<NameFault>& faults) {
    std::string text = "\"" + LTshownDeviceTextUtf8(name.substr(0, name.find(u'\0'))) + "\" holds ";
    bool first = true;
    for (bool codePage : {false, true}) {
        std::vector<std::string> listed;
        size_t count = 0;
        for (const NameFault& f : faults) {
            if (f.codePage != codePage) continue;
            if (++count <= kNamedFaults)
                listed.push_back(f.control ? U(f.code) + " (a control character)"
                                           : "\"" + U(f.character) + "\" (" + U(f.code) + ")");
        }
        if (listed.empty()) continue;
        if (count > kNamedFaults) listed.push_back("…");
        std::string joined;
        for (size_t k = 0; k < listed.size(); ++k)
            joined += (k == 0 ? "" : k + 1 == listed.size() ? " and " : ", ") + listed[k];
        // One control character alone is named by its code.
        const bool control = count == 1 && listed[0].ends_with(" (a control character)");
        if (control) joined = listed[0].substr(0, listed[0].find(' '));
        text += std::string(first ? "" : ", and ") +
                (control ? "the control character " : count == 1 ? "the character " : "the characters ") + joined +
                (codePage ? ", which the ANSI code page " + std::to_string(GetACP()) + " cannot hold"
                          : ", which a printer name cannot hold");
        first = false;
    }
    return text;
}

// A printer name for the install library: false when it holds a character
// no printer name may hold or the ANSI code page cannot hold, with why
// (NameFaultReason).
bool PrinterName(std::u16string_view name, std::string& narrow, std::string* why) {
    name = name.substr(0, name.find(u'\0'));
    bool refused = false;
    for (char16_t c : name) refused = refused || !NameCharacter(c);
    if (!refused && LTansiTextChecked(name, narrow, why)) {
        if (why) why->clear();
        return true;
    }
    narrow.clear();
    if (why) *why = NameFaultReason(name, NameFaults(name));
    return false;
}

// A notice of the wizard's language ([UI.Install] of its Lang.ini) with
// its %NAME%s filled in; empty when the wizard has no such text (rxinstall
// says the notice in English).
std::u16string ShownNotice(const DrvMang* m, const char16_t* key,
                           std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> values) {
    const std::u16string form = m ? m->LangString(u"UI.Install", key) : std::u16string();
    return FillLangFields(form, values);
}

// The wizard's notice of a printer named otherwise than asked: lead is the
// key of its text, model that the printer took the model's name. One
// character that the name could not keep is told by the text of lead (of
// lead + "CodePage" when the code page lacks it); several by lead + "Many"
// with the characters by their reason ("NameCharactersRefused",
// "NameCharactersCodePage"), each "NameCharacter", joined by
// "NameCharacterSeparator", the groups by "NameCharacterGroupSeparator".
std::u16string RenamedNotice(const DrvMang* m, std::u16string_view asked, const std::u16string& added,
                             const char16_t* lead, const std::u16string& address, bool model) {
    const std::vector<NameFault> faults = NameFaults(asked);
    if (!m || faults.empty()) return std::u16string();
    const std::u16string codePage = rx::FromUtf8(std::to_string(GetACP()));
    const std::u16string name = rx::FromUtf8(LTshownDeviceTextUtf8(asked));
    std::u16string text;
    if (faults.size() == 1) {
        const std::u16string key = std::u16string(lead) + (faults[0].codePage ? u"CodePage" : u"");
        text = ShownNotice(m, key.c_str(),
                           {{u"%ADDRESS%", address},
                            {u"%PRINTER%", added},
                            {u"%NAME%", name},
                            {u"%CHARACTER%", faults[0].character},
                            {u"%CODE%", faults[0].code},
                            {u"%CODEPAGE%", codePage}});
    } else {
        // The characters by their reason, each group in its text.
        std::u16string separator = m->LangString(u"UI.Install", u"NameCharacterSeparator");
        std::u16string groupSeparator = m->LangString(u"UI.Install", u"NameCharacterGroupSeparator");
        // A mark of Western text (",", ";") is followed by a blank, which an
        // INI value cannot end in; the marks of Japanese text are not.
        for (std::u16string* mark : {&separator, &groupSeparator})
            if (!mark->empty() && mark->back() < 0x80 && mark->back() != u' ') *mark += u' ';
        if (separator.empty()) separator = u", ";
        if (groupSeparator.empty()) groupSeparator = u"; ";
        std::u16string groups;
        for (bool byCodePage : {false, true}) {
            std::u16string characters;
            size_t count = 0;
            for (const NameFault& f : faults) {
                if (f.codePage != byCodePage) continue;
                if (++count > kNamedFaults + 1) continue;
                if (count > 1) characters += separator;
                characters += count > kNamedFaults
                                  ? u"…"
                                  : ShownNotice(m, u"NameCharacter", {{u"%CHARACTER%", f.character}, {u"%CODE%", f.code}});
            }
            if (!count) continue;
            const std::u16string group =
                ShownNotice(m, byCodePage ? u"NameCharactersCodePage" : u"NameCharactersRefused",
                            {{u"%CHARACTERS%", characters}, {u"%CODEPAGE%", codePage}});
            if (group.empty()) return std::u16string();
            groups += (groups.empty() ? u"" : groupSeparator) + group;
        }
        text = ShownNotice(m, (std::u16string(lead) + u"Many").c_str(),
                           {{u"%ADDRESS%", address}, {u"%PRINTER%", added}, {u"%NAME%", name},
                            {u"%CHARACTERS%", groups}});
    }
    if (!text.empty() && model) {
        const std::u16string more = ShownNotice(m, u"DeviceNameModel", {});
        if (!more.empty()) text += u" " + more;
    }
    return text;
}

// A printer name the spooler and the ANSI code page can hold: each
// character that no printer name may hold or that the code page lacks (a
// surrogate pair is one) becomes '_'. The spooler would take '?', the code
// page's own stand-in, but in a file name or a command line, where printer
// names go too, that is a wildcard. Whether any character other than a
// blank was kept.
bool HeldName(std::u16string_view name, std::u16string& held) {
    held.clear();
    bool kept = false;
    std::string narrow;
    for (size_t i = 0; i < name.size(); ++i) {
        const bool pair = name[i] >= 0xD800 && name[i] <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
                          name[i + 1] <= 0xDFFF;
        const std::u16string_view one = name.substr(i, pair ? 2 : 1);
        if (!pair && NameCharacter(name[i]) && LTansiTextChecked(one, narrow)) {
            held += one;
            kept = kept || name[i] != u' ';
        } else {
            held += u'_';
        }
        if (pair) ++i;
    }
    return kept;
}

// A printer name of the component's (Driver.ini's PrinterAddName or
// PrinterAddShortName, PrinterName by default) cut to `bytes` of the ANSI
// code page, as every printer name of it is: TruncateToBytes gives back
// whole a name the code page cannot hold, so each character that the code
// page or a printer name cannot hold becomes '_' first (*changed set).
WCHAR* ComponentName(const std::u16string& name, int bytes, bool* changed = nullptr) {
    std::string narrow;
    const bool held = PrinterName(name, narrow, nullptr);
    if (changed) *changed = !held;
    if (held) return TruncateToBytes(name.c_str(), bytes);
    std::u16string replaced;
    HeldName(name, replaced);
    return TruncateToBytes(replaced.c_str(), bytes);
}

// The folder part of a component's INF path: the text up to its last
// backslash when the path lists several files with ";".
std::string InfFolder(std::string p) {
    if (p.find(';') != std::string::npos) {
        size_t slash = p.rfind('\\', p.find(';'));
        if (slash != std::string::npos) p.resize(slash);
    }
    return p;
}

// The INF folder and the source folder of a driver component, for the
// install library; false with why when either cannot be passed on.
bool DriverFolders(const DRVINI_COMP_INF& comp, std::string& folder, std::string& src, std::string* why) {
    if (!Exact(comp.infPath, "the folder", folder, why) || !Exact(comp.srcDir, "the source folder", src, why))
        return false;
    folder = InfFolder(folder);
    return true;
}

// Replaces every occurrence of what by with in text.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

const DRVINI_COMP_INF* DriverComponent(const DRVINI_DATA& ini, int i) {
    const DRVINI_COMPBASE* c = ini.components[static_cast<size_t>(i)].get();
    if (!c || !c->valid || c->kind != COMPKIND_INF) return nullptr;
    return static_cast<const DRVINI_COMP_INF*>(c);
}

// Whether installing the component would leave the media's files as the
// driver's, as installDriver chooses: a driver that is not installed, or
// not whole and of the media's version or older, is installed from the
// media; one of the media's own version (or of none to tell) that is whole
// has the media's files already or gets them. One of another version that
// is whole (an update's, or an older one) is kept as it is, and so is one
// of a later version that is not whole (its own kept copy makes it whole,
// or it is left as it is): the media's files are not used, unless the
// media are an update's staging (replaceOlder) and the whole driver older
// than theirs. version gets the installed driver's version then.
bool UsesMediaFiles(const DRVINI_COMP_INF& comp, const char* inf, int osIndex, bool replaceOlder,
                    std::string& version) {
    version.clear();
    if (LTfindPrinterDriver(A(comp.driverName).c_str(), LTgetOSCode()) <= 0) return true;
    DRIVERFROMINF* record = nullptr;
    if (LTGetDriverData(inf, "", osIndex, 1, &record) <= 0 || !record) {
        if (record) LTFreeDriverData(record);
        return true;  // the installation itself says why
    }
    std::string what;
    const uint64_t had = InstalledDriverVersion(record), offered = record->driverVersion;
    const KeptDriver kept = KeepInstalledDriver(record, false, what);
    LTFreeDriverData(record);
    LTclearFailure();
    const bool used = kept == KeptDriver::FromINF || !had || !offered || had == offered ||
                      (kept == KeptDriver::NotWhole && had < offered) ||
                      (replaceOlder && kept == KeptDriver::Whole && had < offered);
    if (!used) version = DriverVersionText(had);
    return used;
}

int installDriver(DrvMang* m, const DRVINI_DATA& ini, HWND window, UINT msg) {
    const PRINTERLIST& list = m->GetPrinterList();
    OSCODE os = LTgetOSCode();
    int osIndex = LTgetOSIndex(os);
    int installed = 0, failed = 0;
    for (int e = 0; e < list.GetCount(); ++e) {
        PRINTERENTRY* entry = list.GetAt(e);
        int type = GetInstallType(entry->kind, osIndex, m->GetMonitorKind());
        if (type < 0) {
            m->NoteFailure("the printer " + U(entry->address) + " is of a kind (" + std::to_string(entry->kind) +
                           ") that cannot be installed");
            return 0;
        }
        for (int i = 0; i < ini.componentCount; ++i) {
            const DRVINI_COMP_INF* comp = DriverComponent(ini, i);
            if (!comp || !comp->selected) continue;
            if (entry->driverCount >= static_cast<DWORD>(kMaxEntryDrivers)) break;
            LTclearFailure();
            char inf[1024] = {};
            DRIVERFROMINF* record = nullptr;
            bool ok = false, rescan = false;
            std::string folder, src, why, refused;
            if (!DriverFolders(*comp, folder, src, &why)) {
                ++failed;
                m->NoteFailure("the driver " + U(comp->driverName) + " was not installed: " + why);
                continue;
            }
            // A USB printer on Windows 9x without the USB port monitor: its
            // USB driver first, while the watcher hides the system's wizard.
            if (type == 0 && osIndex <= 1 && !EnumMonitorsByDLL("USBMON.DLL")) {
                char usbInf[1024] = {};
                DWORD reboot = 0;
                if (!LTGetInfFile(folder.c_str(), "USB", usbInf, nullptr) ||
                    LTInstallPrinterDriver(src.empty() ? folder.c_str() : src.c_str(), usbInf, "", osIndex, type,
                                           &reboot, 0, nullptr, nullptr, 0, 0) != 0)
                    return 0;
                m->StartWizardWatcher();
                DeleteDriverDatabase9x();
                if (!LTRescanHW()) NoteRescanFailed(m);
                if (!waitUSBinstallation(&ini, 120000)) return 0;
                rescan = true;
            }
            if (LTGetInfFile(folder.c_str(), "Printer", inf, nullptr)) {
                bool install = LTfindPrinterDriver(A(comp->driverName).c_str(), os) <= 0;
                if (!install) {
                    // Installed already: the INF only describes it, and must
                    // still describe a driver. A driver that is not whole (a
                    // file of it deleted, a registration that lacks files of
                    // the INF) is installed again from the media when it is
                    // the media's version or older; one of a later version
                    // (an update's) is made whole from its own kept files, or
                    // left as it is with the missing file named: the media's
                    // older driver never replaces it unasked. One that is
                    // whole gets the INF's registry entries again (a registry
                    // replaced since keeps none of them).
                    ok = LTGetDriverData(inf, "", osIndex, type, &record) > 0 && record;
                    std::string what, incomplete;
                    const uint64_t had = ok ? InstalledDriverVersion(record) : 0;
                    const KeptDriver kept = ok ? KeepInstalledDriver(record, true, what, &incomplete) : KeptDriver::Whole;
                    if (kept == KeptDriver::FromINF) {
                        std::string notice = "the installed driver " + U(comp->driverName) + " was not whole (" +
                                             incomplete + "): it was installed again from the media";
                        if (had && had < record->driverVersion)
                            notice += " (its version " + DriverVersionText(had) + " was older than the media's " +
                                      DriverVersionText(record->driverVersion) + ")";
                        if (!incomplete.empty()) m->NoteNotice(notice);
                        LTFreeDriverData(record);
                        record = nullptr;
                        ok = false;
                        install = true;
                    } else if (kept == KeptDriver::Refused) {
                        LTFreeDriverData(record);
                        record = nullptr;
                        ok = false;
                        refused = what;
                    } else if (m->Options().replaceOlder && kept == KeptDriver::Whole && had &&
                               had < record->driverVersion) {
                        // The media are an update's staging, whose driver the
                        // person chose already: the older one gives way, and
                        // every printer of it prints on the update's.
                        m->NoteNotice("the installed driver " + U(comp->driverName) + " " + DriverVersionText(had) +
                                      " was older than the update's " + DriverVersionText(record->driverVersion) +
                                      ": the update's driver took its place, for each of its printers");
                        LTFreeDriverData(record);
                        record = nullptr;
                        ok = false;
                        install = true;
                    } else if (const std::string unlike = kept == KeptDriver::Whole && (!had || had == record->driverVersion)
                                                                ? LTfileUnlikePackage(record)
                                                                : std::string();
                               !unlike.empty()) {
                        // Whole as its installation left it, but not as the
                        // media hold it (installed from a media cut short
                        // that passed, or changed since and noted so): an
                        // installation from the media leaves the media's
                        // files, so the driver is installed again from them.
                        m->NoteNotice("the installed driver " + U(comp->driverName) + " was not the media's (" + unlike +
                                      "): it was installed again from the media");
                        LTFreeDriverData(record);
                        record = nullptr;
                        ok = false;
                        install = true;
                    } else {
                        if (kept == KeptDriver::MadeWhole) m->NoteNotice(what);
                        if (ok && !LTinstallDriverRegistryEntries(inf, "", osIndex, type)) ok = false;
                    }
                }
                if (install) {
                    DWORD reboot = 0;
                    ok = LTInstallPrinterDriver(src.empty() ? folder.c_str() : src.c_str(), inf, "", osIndex, type,
                                                &reboot, 0, &record, window, msg, 0) == 0 &&
                         record;
                    if (reboot) m->NoteRebootNeeded();
                    for (const std::string& note : LTtakeNotes()) m->NoteNotice(note);
                }
                // A printer on a parallel port is found again by Plug and Play
                // (also when an installation before, cut short, added the driver).
                if (ok && !LTisNT4(os) && entry->address && rx::ToUtf8(entry->address).size() >= 3 &&
                    strncasecmp(rx::ToUtf8(entry->address).c_str(), "lpt", 3) == 0)
                    rescan = true;
            }
            if (ok) {
                entry->drivers[entry->driverCount].driver = record;
                entry->drivers[entry->driverCount].component = comp;
                ++entry->driverCount;
                ++installed;
                if (rescan) {
                    DeleteDriverDatabase9x();
                    if (!LTRescanHW()) NoteRescanFailed(m);
                }
                if (type == 0 && osIndex >= 3) ResetUSBPrinterConfig(&ini);
                if (type == 1 && osIndex >= 3 && record->hardwareId && *record->hardwareId) {
                    const char* id = record->hardwareId;
                    if (strncasecmp(id, "USBPRINT\\", 9) == 0) id += 9;
                    ResetLPTPrinterConfig(id);
                }
                // A shared printer's connection is made from the server's record.
                if (entry->serverPrinter) record->sharedPrinter = static_cast<PRINTER_INFO_2A*>(entry->serverPrinter);
            } else {
                if (record) LTFreeDriverData(record);
                ++failed;
                const std::string why = LTdescribeFailure();
                if (!refused.empty())
                    m->NoteFailureWithoutAdvice(refused);
                else
                    m->NoteFailure("the driver " + U(comp->driverName) + " was not installed" +
                                   (why.empty() ? std::string() : ": " + why));
            }
        }
    }
    if (installed == 0 && failed == 0) m->NoteFailure("no driver of the media is chosen for the printers");
    return installed > 0 && failed == 0 ? 1 : 0;
}

}  // namespace

int addPrinter(HWND window, PRINTERENTRY* entry, int r, const WCHAR* name, const WCHAR* address, const WCHAR* location,
               int variant, WCHAR** nameOut, int* numberOut) {
    static const struct {
        int id;
        const char16_t* def;
    } kLabels[3] = {{276, u"2in1"}, {274, u"DoubleSided"}, {275, u"DoubleSided2in1"}};
    if (!entry || r < 0 || r >= static_cast<int>(entry->driverCount) || variant < 0 || variant > 3) return 0;
    DrvMang* m = entry->owner;
    std::u16string printer = name ? name : u"";
    if (variant > 0) {
        // The label of Lang.ini, at most 50 characters.
        WCHAR label[51] = {};
        const std::u16string langIni = m ? m->GetLangIniPath() : std::u16string();
        if (langIni.empty() ||
            !ReadLangText(langIni.c_str(), kLabels[variant - 1].id, label, 51, kLabels[variant - 1].def))
            rx::WCopy(label, 51, kLabels[variant - 1].def);
        printer += u" (" + std::u16string(label) + u")";
        if (LTis9x(LTgetOSCode())) {
            WCHAR* cut = TruncateToBytes(printer.c_str(), 31);
            if (cut) printer = cut;
            FreeAndNull(cut);
        }
    }
    WCHAR*& slot = variant == 0 ? entry->printerName[r] : entry->economyName[r][variant - 1];
    const DRVINI_DATA* ini = m ? m->GetDriverIni() : nullptr;
    char finalName[300] = {}, portOut[300] = {};
    int suffix = 0;
    std::string community = ini ? A(ini->snmpCommunity).substr(0, 32) : std::string("public");
    // The LPR port of NT 4.0: the setup's text with the address put in.
    std::string lprPort = m ? m->GetNT4LPRPort() : std::string();
    ReplaceAll(lprPort, "%IPADDR%", A(address));
    lprPort = lprPort.substr(0, 1024);
    const std::string portInfo = m ? m->GetMonitorSetup().portInfo : std::string();
    const std::string portPrefix = m ? m->GetMonitorSetup().portPrefix : std::string();
    // A name the code page or the spooler cannot hold is not refused: the
    // printer gets one they hold, and the notice says which and why.
    std::string narrowName, renamed;
    if (!PrinterName(printer, narrowName, &renamed)) {
        renamed = "its name " + renamed;
        std::u16string held;
        HeldName(printer, held);
        narrowName = A(held);
    }
    // The device installed again: a printer of the driver on its port is
    // one of the device's whatever it was renamed to, except those this
    // installation took already and those it asks for by name (an update
    // puts each printer back under its own name, one entry each).
    std::vector<std::string> takenNames;
    std::vector<const PRINTERENTRY*> entries{entry};
    for (int e = 0; m && e < m->GetPrinterList().GetCount(); ++e)
        if (const PRINTERENTRY* other = m->GetPrinterList().GetAt(e); other && other != entry) entries.push_back(other);
    for (const PRINTERENTRY* each : entries) {
        if (each->baseName && *each->baseName) takenNames.push_back(A(each->baseName));
        for (int d = 0; d < static_cast<int>(each->driverCount) && d < kMaxEntryDrivers; ++d)
            for (int k = 0; k < 4; ++k) {
                const WCHAR* other = k == 0 ? each->printerName[d] : each->economyName[d][k - 1];
                if (each->added[d][k] && other && *other && !(each == entry && d == r && k == variant))
                    takenNames.push_back(A(other));
            }
    }
    if (m && m->Options().ownNames) {
        // Every printer there now is another's than the one of the name
        // asked for, which is found by that name alone.
        LTPRINTERINFOW* printers = nullptr;
        int listed = 0;
        const int n = LTgetPrintersInfoW(&printers, &listed);
        for (int i = 0; listed && i < n; ++i)
            if (printers[i].printerName) takenNames.push_back(A(printers[i].printerName));
        if (printers) LTreleasePrintersInfoW(printers);
    }
    std::vector<const char*> taken;
    for (const std::string& t : takenNames) taken.push_back(t.c_str());
    taken.push_back(nullptr);
    // An existing port (a file path) or a location the ANSI code page
    // cannot hold goes to the spooler as it is.
    std::string held;
    const bool portHeld = LTansiTextChecked(address ? address : u"", held);
    const bool locationHeld = LTansiTextChecked(location ? location : u"", held);
    LTclearFailure();
    int rc = LTAddPrinter(window, entry->drivers[r].driver, narrowName.c_str(), A(address).c_str(),
                          entry->useExistingPort ? 0 : 1, A(location).c_str(), ini ? ini->snmpStatus : 0,
                          ini ? ini->snmpDeviceIndex : 1, community.c_str(), finalName, &suffix, lprPort.c_str(),
                          portInfo.c_str(), portPrefix.c_str(), 1, portOut, taken.data(),
                          entry->useExistingPort && !portHeld ? address : nullptr, locationHeld ? nullptr : location);
    if (rc != 0) {
        if (m) {
            const std::string why = LTdescribeFailure();
            m->NoteFailure("the printer " + LTshownDeviceTextUtf8(printer) + " was not added" +
                           (why.empty() ? std::string() : ": " + why));
        }
        return 0;
    }
    if (m && !renamed.empty())
        m->NoteNotice("the printer " + LTshownDeviceTextUtf8(printer) + " was added as \"" + U(LTwideText(finalName)) +
                          "\": " + renamed,
                      RenamedNotice(m, printer, LTwideText(finalName), u"PrinterNameChanged", u"", false));
    FreeAndNull(slot);
    slot = DupStrW(LTwideText(finalName).c_str());
    if (nameOut) *nameOut = DupStrW(slot);
    if (numberOut) *numberOut = suffix;
    std::u16string ipv4;
    if (entry->IsNetwork() && entry->ipv4) {
        const BYTE* b = reinterpret_cast<const BYTE*>(&entry->ipv4);
        char text[16];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        ipv4 = rx::FromUtf8(text);
    }
    if (ini) CallUpdateRequest(ini, slot, ipv4.empty() ? nullptr : ipv4.c_str(), variant & 1, (variant & 2) != 0);
    rx::FaultStep("printer.settings-set");
    return 1;
}

namespace {

int installPrinter(DrvMang* m, const DRVINI_DATA& ini, HWND window, UINT msg) {
    const PRINTERLIST& list = m->GetPrinterList();
    const DrvMang::OptionFlags& o = m->Options();
    int total = 0;
    for (int e = 0; e < list.GetCount(); ++e) {
        const PRINTERENTRY* entry = list.GetAt(e);
        int extras = 0;
        if (o.economy) extras = o.economy2in1 + (entry->duplexCap != 1 ? o.economyDuplex + o.economyDuplex2in1 : 0);
        total += static_cast<int>(entry->driverCount) * (1 + extras);
    }
    int done = 0;
    bool allOk = true;
    auto step = [&](bool ok) {
        if (!ok) allOk = false;
        ++done;
        Post(window, msg, total ? done * 100 / total : 100);
    };
    for (int e = 0; e < list.GetCount(); ++e) {
        PRINTERENTRY* entry = list.GetAt(e);
        bool located = entry->kind == PRTKIND_SNMP || entry->kind == PRTKIND_TYPED || entry->kind == PRTKIND_IPP ||
                       entry->kind == PRTKIND_IPPS;
        const WCHAR* location = located && entry->deviceLocation && *entry->deviceLocation ? entry->deviceLocation : u"";
        for (int r = 0; r < static_cast<int>(entry->driverCount); ++r) {
            const DRVINI_COMP_INF* comp = entry->drivers[r].component;
            // The component's name when the device gave none; one it could
            // not keep is said once the printer is added.
            bool componentRenamed = false;
            WCHAR* base = entry->baseName && *entry->baseName
                              ? DupStrW(entry->baseName)
                              : ComponentName(comp->printerAddName, 31, &componentRenamed);
            WCHAR* shortName = entry->shortName && *entry->shortName
                                   ? DupStrW(entry->shortName)
                                   : ComponentName(comp->printerAddShortName, 15);
            bool suffixed = (entry->deviceName && *entry->deviceName) ||
                            (entry->deviceDesc && *entry->deviceDesc && m->GetUseSysDesc() == 1);
            // A device's name that the code page cannot hold comes back whole
            // from TruncateToBytes: here each character the code page lacks,
            // and each one no printer name may hold (a device's name may be
            // "Floor 2, East"), becomes '_' and the name is cut as any; with
            // none of its characters left, the printer takes the model's
            // name, as for a device without a name.
            std::string deviceWhy;
            bool modelName = false;
            if (entry->baseName && *entry->baseName) {
                std::string narrow, reason;
                std::u16string held;
                if (!PrinterName(entry->baseName, narrow, &reason)) {
                    deviceWhy = "the name " + reason;
                    FreeAndNull(base);
                    FreeAndNull(shortName);
                    if (HeldName(entry->baseName, held)) {
                        base = TruncateToBytes(held.c_str(), 31);
                        if (entry->shortName && *entry->shortName) {
                            HeldName(entry->shortName, held);
                            shortName = TruncateToBytes(held.c_str(), 15);
                        } else {
                            shortName = ComponentName(comp->printerAddShortName, 15);
                        }
                    } else {
                        deviceWhy += ", nor any other character of it: the printer has the model's name";
                        modelName = true;
                        base = ComponentName(comp->printerAddName, 31);
                        shortName = ComponentName(comp->printerAddShortName, 15);
                        suffixed = false;
                    }
                }
            }
            // The component's suffix goes on both names, so that the economy
            // printers (named after the short name) carry it too.
            if (suffixed && comp->hasSuffixName && !comp->printerAddSuffixName.empty()) {
                std::u16string b = std::u16string(base ? base : u"") + comp->printerAddSuffixName;
                std::u16string sh = std::u16string(shortName ? shortName : u"") + comp->printerAddSuffixName;
                FreeAndNull(base);
                FreeAndNull(shortName);
                base = DupStrW(b.c_str());
                shortName = DupStrW(sh.c_str());
            }
            int number = 0;
            WCHAR* added = nullptr;
            bool ok = addPrinter(window, entry, r, base, entry->address, location, 0, &added, &number) == 1;
            if (ok) entry->added[r][0] = 1;
            if (ok && !deviceWhy.empty())
                m->NoteNotice("the printer for " + U(entry->address) + " is named \"" + U(added) + "\": " + deviceWhy,
                              RenamedNotice(m, entry->baseName, added ? added : u"", u"DeviceNameChanged",
                                            entry->address ? entry->address : u"", modelName));
            if (ok && componentRenamed) {
                std::string narrow, reason;
                PrinterName(comp->printerAddName, narrow, &reason);
                m->NoteNotice("the printer " + LTshownDeviceTextUtf8(comp->printerAddName) + " was added as \"" +
                                  U(added) + "\": its name " + reason,
                              RenamedNotice(m, comp->printerAddName, added ? added : u"", u"PrinterNameChanged", u"",
                                            false));
            }
            FreeAndNull(added);
            step(ok);
            if (o.economy) {
                std::u16string economyBase = shortName ? shortName : u"";
                if (number) economyBase += rx::FromUtf8("(" + std::to_string(number) + ")");
                struct Variant {
                    int v;
                    bool wanted;
                } variants[3] = {{1, o.economy2in1 != 0},
                                 {2, o.economyDuplex && entry->duplexCap != 1},
                                 {3, o.economyDuplex2in1 && entry->duplexCap != 1}};
                for (const Variant& v : variants) {
                    if (!v.wanted) continue;
                    bool vok = addPrinter(window, entry, r, economyBase.c_str(), entry->address, location, v.v,
                                          nullptr, nullptr) == 1;
                    if (vok) entry->added[r][v.v] = 1;
                    step(vok);
                }
            }
            FreeAndNull(base);
            FreeAndNull(shortName);
        }
    }
    (void)ini;
    return allOk ? 1 : 0;
}


int installTools(DrvMang* m, const DRVINI_DATA& ini, HWND window) {
    char code[16], control[16];
    uint32_t chosen = ini.selectedCode >= 0 && ini.selectedCode < ini.driverCodeCount
                          ? ini.driverCodes[static_cast<size_t>(ini.selectedCode)]
                          : 0;
    std::snprintf(code, sizeof code, "%04x", chosen);
    HWND progress = window ? GetDlgItem(window, 1086) : nullptr;
    std::snprintf(control, sizeof control, "%08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(progress) & 0xFFFF));
    for (const DRVINI_DATA* t = m->GetToolIni(); t; t = t->next) {
        for (int i = 0; i < t->componentCount; ++i) {
            const DRVINI_COMPBASE* c = t->components[static_cast<size_t>(i)].get();
            if (!c || !c->valid || c->kind != COMPKIND_TOOL || !c->selected) continue;
            std::string line = U(static_cast<const DRVINI_COMP_TOOL*>(c)->commandLine).substr(0, 1024);
            ReplaceAll(line, "%L", code);
            ReplaceAll(line, "%W", control);
            // The program's folder, when its path is a full one.
            std::string program = line;
            if (!program.empty() && program[0] == '"') {
                size_t close = program.find('"', 1);
                program = program.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            } else {
                program = program.substr(0, program.find(' '));
            }
            program = program.substr(0, 260);
            std::string folder;
            bool full = (program.size() > 2 && program[1] == ':' && program[2] == '\\') || program.rfind("\\\\", 0) == 0;
            size_t slash = program.rfind('\\');
            if (full && slash != std::string::npos) folder = program.substr(0, slash);
            // (Taken apart in UTF-8, where a backslash is never part of a
            // letter, and handed on in the ANSI code page.)
            const std::string ansiLine = LTansiText(rx::FromUtf8(line)), ansiFolder = LTansiText(rx::FromUtf8(folder));
            silenExec(ansiLine.c_str(), folder.empty() ? nullptr : ansiFolder.c_str());
        }
    }
    return 1;
}

}  // namespace

DWORD threadInstallPrinters(DrvMang* m) {
    const DrvMangMessages& msgs = m->Messages();
    HWND window = m->GetProgressWindow();
    // The install page is modal: the configuration is not read in again while
    // the worker runs, and the entries' driver slots point into it.
    const DRVINI_DATA* ini = m->GetDriverIni();
    m->ClearFailures();
    bool ok = ini != nullptr;
    if (!ok) m->NoteFailure("no driver configuration is loaded");
    LTclearFailure();
    // A driver package of the media with a library cut short or damaged is
    // refused before anything is changed (the port monitor, a driver, a
    // printer), where its files would be used: the installed drivers stay
    // as they were. Where the installed driver is kept (of another
    // version), the media's copy is not used, and that is told.
    if (ok) {
        const int osIndex = LTgetOSIndex(LTgetOSCode());
        for (int i = 0; ok && i < ini->componentCount; ++i) {
            const DRVINI_COMP_INF* comp = DriverComponent(*ini, i);
            std::string folder, src;
            char inf[1024] = {};
            if (!comp || !comp->selected || !DriverFolders(*comp, folder, src, nullptr) ||
                !LTGetInfFile(folder.c_str(), "Printer", inf, nullptr))
                continue;  // the installation itself says why
            const std::string damaged =
                LTdamagedPackageFile(src.empty() ? folder.c_str() : src.c_str(), inf, "", osIndex, 1);
            if (damaged.empty()) continue;
            if (std::string version; !UsesMediaFiles(*comp, inf, osIndex, m->Options().replaceOlder, version)) {
                const std::string name = U(comp->driverName);
                m->NoteNotice("the media's copy of the driver " + name + " was not used: " + damaged +
                              "; the installed driver " + name + " " + version + " was kept");
                continue;
            }
            // The advice about the spooler would mislead: the media are at fault.
            m->NoteFailureWithoutAdvice("the driver " + U(comp->driverName) + " was not installed: " + damaged +
                                        "; nothing was changed (a whole copy of the media installs it)");
            Post(window, msgs.installing2, -1);
            ok = false;
        }
        LTclearFailure();
    }
    if (ok && !installMonitor(m, m->GetPrinterList())) {
        const std::string why = LTdescribeFailure();
        m->NoteFailure("the port monitor was not installed" + (why.empty() ? std::string() : ": " + why));
        Post(window, msgs.installing1, -1);
        ok = false;
    }
    if (ok) {
        Post(window, msgs.installing2, 0);
        if (!installDriver(m, *ini, window, msgs.installing2)) {
            Post(window, msgs.installing2, -1);
            ok = false;
        }
    }
    if (ok) {
        Sleep(m->InstallPause());  // the system's clock (a test root's runs faster)
        Post(window, msgs.installing3, 0);
        if (!installPrinter(m, *ini, window, msgs.installing3)) {
            Post(window, msgs.installing3, -1);
            ok = false;
        }
        Post(window, msgs.installing4, 0);
        installTools(m, *ini, window);
    }
    Post(window, msgs.installingF, ok ? 0 : 2);
    return 0;
}

int waitUSBinstallation(const DRVINI_DATA* ini, DWORD timeoutMs) {
    auto start = std::chrono::steady_clock::now();
    std::string waiting;
    for (;;) {
        waiting.clear();
        USBDEVINFO* list = nullptr;
        int n = GetUSBDeviceList(&list);
        bool pending = n < 0;  // the helper cannot answer yet
        for (int i = 0; i < n && list; ++i) {
            const USBDEVINFO& d = list[i];
            // A device is configured once the system gave it its port.
            if (IsSearchUSBID(ini, d.vendorId, d.productId, d.idText) && !d.port[0]) {
                pending = true;
                char device[300];
                std::snprintf(device, sizeof device, "%04X:%04X %s", d.vendorId, d.productId, d.idText);
                waiting = device;
            }
        }
        if (list) FreeUSBDeviceList(list);
        if (!pending) return 1;
        auto waited = std::chrono::steady_clock::now() - start;
        if (std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() >= timeoutMs) {
            LTtrace(2, "waitUSBinstallation() gave up: the device [%s] never configured\n",
                    waiting.empty() ? "(no USB device list)" : waiting.c_str());
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    }
}

int DrvMang::StartInstall(HWND window) {
    if (installing_.exchange(true)) return 0;
    progressWnd_ = window;
    workers_.Enter();
    try {
        std::thread([this] {
            threadInstallPrinters(this);
            progressWnd_ = nullptr;
            installing_ = false;
            workers_.Leave();
        }).detach();
    } catch (...) {
        installing_ = false;
        workers_.Leave();
        return 0;
    }
    return 1;
}

int DrvMang::installShareDrivers(HWND window, DrvMang* m, DWORD oscode, int index) {
    // The target system's own component list of Driver.ini: its INF and
    // driver may differ from the running system's.
    const auto target = std::find(std::begin(kOsListCodes), std::end(kOsListCodes), static_cast<int>(oscode));
    if (!m || target == std::end(kOsListCodes)) return 0;
    const size_t family = static_cast<size_t>(target - std::begin(kOsListCodes));
    const DRVINI_DATA* ini = m->GetDriverIni();
    if (!ini || index < 0 || index >= ini->osComponentCount[family] || index >= kMaxComponents) return 0;
    const DRVINI_COMP_INF* comp = ini->osComponents[family][static_cast<size_t>(index)].get();
    if (!comp || !comp->valid) return 0;
    int osIndex = LTgetOSIndex(static_cast<OSCODE>(oscode));
    const PRINTERLIST& chosen = m->GetPrinterList();
    for (int e = 0; e < chosen.GetCount(); ++e) {
        int type = GetInstallType(chosen.GetAt(e)->kind, osIndex, m->GetMonitorKind());
        if (type < 0) return 0;
        if (comp->kind != COMPKIND_INF) continue;
        char inf[1024] = {};
        std::string folder, src;
        if (!DriverFolders(*comp, folder, src, nullptr)) return 0;
        if (!LTGetInfFile(folder.c_str(), "Printer", inf, nullptr)) return 0;
        DWORD reboot = 0;
        const int failed = LTInstallPrinterDriver(src.empty() ? folder.c_str() : src.c_str(), inf, "", osIndex, type,
                                                  &reboot, 0, nullptr, window, m->Messages().installing2, 0);
        for (const std::string& note : LTtakeNotes()) m->NoteNotice(note);
        if (failed != 0) return 0;
    }
    return 1;
}
