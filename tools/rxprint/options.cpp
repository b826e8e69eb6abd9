// Command-line options of the print command.
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "rx/wintypes.h"
#include "rxprint.h"

namespace rxprint {

namespace {

// Pairs the word typed after --paper with its DMPAPER number. ParseOptions searches the table by
// name, PaperName by id.
struct Paper {
    const char* name;
    short id;
};
// The names must be in lower case, since ParseOptions compares them with the lower-cased value, so
// "A4" matches "a4". A paper added here must also be added by hand to the refusal text of --paper
// and to the usage text; neither is built from this table.
constexpr Paper kPapers[] = {{"letter", DMPAPER_LETTER}, {"legal", DMPAPER_LEGAL},
                             {"executive", DMPAPER_EXECUTIVE}, {"a3", DMPAPER_A3},
                             {"a4", DMPAPER_A4},         {"a5", DMPAPER_A5},
                             {"b4", DMPAPER_B4},         {"b5", DMPAPER_B5}};

// The document sheet's controls of the options a person sets there.
constexpr const char* kPaperControl = "111";
constexpr const char* kPortraitControl = "106";
constexpr const char* kLandscapeControl = "107";
constexpr const char* kCopiesControl = "103";
constexpr const char* kNupControl = "124";        // pages per sheet on or off
constexpr const char* kLayoutControl = "125";     // the layout's code
constexpr const char* kSidesControl = "176";      // 1-sided, 2-sided, booklet
constexpr const char* kBindingControl = "174";    // where a 2-sided sheet is bound

// Accepts s only if the whole of it is a decimal number within lo and hi, both included. With the
// range 1 to 999, "12" gives 12, while "", "12x", "+5", " 5" and "1000" are refused, as is a
// number too large for an int. On refusal out keeps its old value, which lets callers start from
// 0.
bool ParseInt(std::string_view s, int lo, int hi, int& out) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Clears a string that held a secret.
void Wipe(std::string& s) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeros as stores that
    // nobody reads. The loop must come before clear(), which sets the length to zero and need not
    // touch the characters.
    volatile char* v = s.data();
    for (size_t i = 0; i < s.size(); ++i) v[i] = 0;
    s.clear();
}

// A secret typed at the terminal without being shown, or else the first
// line of the input.
bool ReadSecret(const std::string& name, std::string& secret, std::string& error) {
    // Piped input gets neither a prompt nor a change of terminal modes; the line is just read.
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios before{};
    // Echo is switched off only if the present modes could be saved, because those saved modes are
    // what is put back afterwards.
    const bool quiet = terminal && tcgetattr(STDIN_FILENO, &before) == 0;
    // The prompt goes to the standard error, so it stays out of whatever is collected from the
    // standard output.
    if (terminal) std::fprintf(stderr, "rxprint: setting %s (not shown): ", name.c_str());
    if (quiet) {
        termios hidden = before;
        hidden.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // TCSAFLUSH also discards input typed but not yet read, so keys pressed before the prompt
        // do not become part of the secret.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    // getline fails only when it extracts nothing before the end of the input. A last line without
    // a newline is therefore accepted, and so is an empty line, which gives an empty secret.
    const bool read = static_cast<bool>(std::getline(std::cin, secret));
    // The modes are put back before the result is looked at, so the failure return below leaves
    // the terminal echoing too.
    if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    // With echo off the person's Enter is not shown, so the line of the prompt is ended here.
    if (terminal) std::fputc('\n', stderr);
    // getline removes only the "\n"; input with Windows line ends would otherwise leave a "\r" as
    // the last character of the secret.
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    if (!read) {
        error = "no value for setting " + name + " on the standard input";
        return false;
    }
    return true;
}

// Changes only the letters A to Z, whatever the locale; other bytes, such as those of UTF-8 text,
// pass through unchanged.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Puts last before the final number and sep between the others: 1, 2, 4 with ", " and " or " gives
// "1, 2 or 4". The usage text passes "|" for both and gets "1|2|4". One number comes out alone,
// and an empty list gives an empty string.
std::string Joined(const std::vector<int>& v, const char* sep, const char* last) {
    std::string r;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) r += i + 1 == v.size() ? last : sep;
        r += std::to_string(v[i]);
    }
    return r;
}

// Keeps the order of the offers, in which ReadOffers puts the one-page layout first.
std::vector<int> PagesPerSheet(const Offers& offers) {
    std::vector<int> v;
    for (const Offers::Layout& l : offers.layouts) v.push_back(l.pages);
    return v;
}

}  // namespace

// The reverse of the --paper lookup. An id outside the table still gets a printable name made of
// its number, for example "paper 200".
std::string PaperName(short id) {
    for (const Paper& p : kPapers)
        if (p.id == id) return p.name;
    return "paper " + std::to_string(id);
}

// Builds the help text from the offers, so that the values listed for --nup, --zoom and
// --resolution are those ParseOptions accepts. The offers must hold at least one resolution,
// because front() is called on the list; ReadOffers returns false when there is none.
std::string UsageText(const Offers& offers) {
    const std::string nup = Joined(PagesPerSheet(offers), "|", "|");
    const std::string dpi = Joined(offers.resolutions, "|", "|");
    // Fills an option up to 29 characters, which with the two spaces before it starts the
    // description at the same column as in the fixed lines. "--zoom PERCENT" has 14 characters and
    // gets 15 spaces; an option of 29 or more gets a single space, so that it never runs into its
    // description.
    auto pad = [](std::string s) { return s.size() < 29 ? s + std::string(29 - s.size(), ' ') : s + " "; };
    // The chain starts from a std::string because two string literals cannot be added with +. The
    // neighbouring literals without a + are joined by the compiler.
    return std::string("usage: rxprint [options]\n")+
           "Prints the built-in sample document to the printer \"RX PCL 5e Printer\" and\n"
           "writes the job to a file. The state root (RX_ROOT) is set up\n"
           "on first use; the driver files are refreshed on every run.\n"
           "\n"
           "Every option is the document's setting for this job only, made on top of\n"
           "the printer's settings (the person's kept printing preferences, else the\n"
           "printer's default); an option not given keeps the printer's setting.\n"
           "\n"
           "  --pdl pcl5e|pclxl            printer language (default pcl5e; with --printer\n"
           "                               the printer's own)\n"
           "  --pclxl-class 1.1|2.0|2.1    PCL XL protocol class (default 2.0; with --printer\n"
           "                               the printer's own)\n"
           "  --mode raster|vector         graphics output (the command's own printer is\n"
           "                               set up with raster)\n"
           "  --output FILE                job file (default ./out/sample.prn); with\n"
           "                               --printer, the file a printer on FILE: prints to\n"
           "  --paper letter|legal|executive|a3|a4|a5|b4|b5\n"
           "  --orientation portrait|landscape\n"
           "  --copies N                   1 to 999\n"
           "  --duplex none|long|short     two-sided printing\n"
           "  " + pad("--nup " + nup) + "pages per sheet\n" +
           "  " + pad("--zoom PERCENT") + "page size in percent, " + std::to_string(offers.zoomMin) + " to " +
           std::to_string(offers.zoomMax) + " (default 100)\n" +
           "  " + pad("--resolution " + dpi) + "dots per inch (default " + std::to_string(offers.resolutions.front()) +
           ")\n" +
           "  --document sample|frame      what to print: the sample document, or one page\n"
           "                               framing the printable area (one for each cell\n"
           "                               of a sheet with --nup; default sample)\n"
           "  --pages N                    print N pages, 1 to 999: the sample's pages\n"
           "                               repeated, each with its number (large, and as\n"
           "                               a row of marks at its foot)\n"
           "  --printer NAME               print to that installed printer's port, without\n"
           "                               the command's own set-up (--output only for a\n"
           "                               printer on FILE:, which asks for the file: give\n"
           "                               it with --output, or type it at the prompt with\n"
           "                               RX_UI_RESPONDER=terminal)\n"
           "  --driver NAME                print on that installed driver (for example one\n"
           "                               installed from the media's INF): its files are\n"
           "                               used as installed, not refreshed\n"
           "  --set NAME=VALUE             change a setting in the printer's document sheet,\n"
           "                               as a person would: NAME is the setting's control\n"
           "                               number, name (lpMediaSize) or caption, VALUE a\n"
           "                               caption or number of its list, a number, on/off,\n"
           "                               or the text of a text field (410, the form file:\n"
           "                               its whole Windows path in a folder that exists,\n"
           "                               C:\\Forms\\form.ztf for <state root>/drive_c/Forms/\n"
           "                               form.ztf)\n"
           "                               (may be repeated); 3362 and 3356, the staple and\n"
           "                               punch-hole dialogs' lists, are set in their dialogs;\n"
           "                               the texts of the dialog an output method opens\n"
           "                               follow its --set: --set \"172=Secure Print\" --set\n"
           "                               2931=ID --set 1802=PASSWORD (the ID and password),\n"
           "                               or --set \"172=Store in Box\" --set 2941=FILENAME\n"
           "                               --set 2003=BOXNUMBER; a text may be empty (2941=)\n"
           "  --set 1802                   the secure print password, read from the\n"
           "                               terminal without showing it (or the first line\n"
           "                               of the input); the password is never printed\n"

           "  --device NAME=VALUE          change an installed option of the printer in its\n"
           "                               device sheet; the printer keeps it for later runs\n"
           "  --list-settings              list the document sheet's settings (control number,\n"
           "                               name, current value, allowed values) and print\n"
           "                               nothing; --set and --device are made first\n"
           "  --sheet-png DIR              draw every page of the document sheet into\n"
           "                               DIR/pageN.png and of the device sheet into\n"
           "                               DIR/deviceN.png, report what does not fit, and\n"
           "                               print nothing; --set and --device are made first\n"
           "  --sheet-dialogs              with --sheet-png: also draw each dialog a person\n"
           "                               opens from a page into DIR/dialogT.png\n"
           "  --sheet-terminal             open the document sheet for a person at the\n"
           "                               terminal (commands: help) and print nothing;\n"
           "                               --set and --device are made first; with\n"
           "                               RX_UI_PNG_DIR set, a picture of each screen\n"
           "                               answered is kept there\n"
           "  --make-default               make the printer the default printer of the person\n"
           "                               the command runs for, and print nothing\n"
           "  --no-dependent-changes       answer the driver's questions about dependent\n"
           "                               changes with no (the change is then refused)\n"
           "  --nt4                        print through the NT 4.0 printer \"RX PCL 5e Printer NT4\"\n"
           "                               (the kernel-mode driver; PCL 5e and PCL XL)\n"
           "  --help                       this text\n";
}

// Fills o from the command line in two stages. The loop takes the arguments in order, sets fields
// and appends entries to sheetSettings and deviceSettings; what depends on several options, or
// must come last in the sheet, waits until the loop has ended. For a repeated option the last
// value wins in its field, but entries already appended stay in the list. On false, error holds
// the message and o may be partly filled.
bool ParseOptions(int argc, char** argv, const Offers& offers, Options& o, std::string& error) {
    std::string output = "out/sample.prn";
    // Set before the loop so that --resolution can override it. The first offer is the driver's
    // own default if that is among the offers, since ReadOffers moves it to the front.
    if (!offers.resolutions.empty()) o.resolution = static_cast<short>(offers.resolutions.front());
    bool duplexGiven = false;
    std::string duplexTyped, nupTyped;  // --duplex and --nup as typed, for a refusal to name
    // These two refer to fields of o, so the caller also learns whether the option was typed.
    // duplexGiven stays local.
    bool& outputGiven = o.outputGiven;
    bool& nupGiven = o.nupGiven;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Help ends the parsing at once: later arguments are not looked at, and neither the
            // checks after the loop nor the output path are reached. A bad argument before --help
            // is still refused first.
            o.help = true;
            return true;
        }
        if (arg == "--list-settings") {
            o.listSettings = true;
            continue;
        }
        if (arg == "--sheet-dialogs") {
            o.sheetDialogs = true;
            continue;
        }
        if (arg == "--sheet-terminal") {
            o.sheetTerminal = true;
            continue;
        }
        if (arg == "--make-default") {
            o.makeDefault = true;
            continue;
        }
        if (arg == "--no-dependent-changes") {
            o.noDependentChanges = true;
            continue;
        }
        if (arg == "--nt4") {
            o.nt4 = true;
            continue;
        }
        std::string name(arg), value;
        bool hasValue = false;
        // Splits at the first "=" only, so "--set=172=Secure Print" gives the name "--set" and the
        // value "172=Secure Print". With "--output=" the value is empty but counts as given, so
        // the next argument is not taken in its place.
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = std::string(arg.substr(0, eq));
            value = std::string(arg.substr(eq + 1));
            hasValue = true;
        }
        // The options that take a value. One handled in the chain below but left out here would be
        // refused as unknown. The options without a value were compared whole above, so "--nt4=1"
        // arrives here and is refused.
        static constexpr std::string_view kKnown[] = {"--pdl",    "--mode",   "--output",     "--paper", "--orientation",
                                                      "--copies", "--duplex", "--nup", "--zoom", "--resolution", "--document",
                                                      "--driver", "--printer", "--set", "--device", "--sheet-png",
                                                      "--pclxl-class", "--pages"};
        bool known = false;
        for (auto k : kKnown) known = known || name == k;
        if (!known) {
            error = "unknown option '" + std::string(arg) + "' (see --help)";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value (see --help)";
                return false;
            }
            // Takes the next argument as it stands, even if it starts with "--", and moves i past
            // it so that the loop does not read it as an option.
            value = argv[++i];
        }
        // The options that take their value as written read it from value.
        const std::string v =
            name == "--output" || name == "--driver" || name == "--printer" || name == "--set" || name == "--device" || name == "--sheet-png" ? std::string() : Lower(value);
        // Returns false so that a branch can set the message and leave in one statement. It quotes
        // value, not the lower-cased v, so the person sees what was typed: "bad value 'A9' for
        // --paper: expected letter, ...".
        auto bad = [&](const char* allowed) {
            error = "bad value '" + value + "' for " + name + ": expected " + allowed;
            return false;
        };
        if (name == "--pdl") {
            if (v != "pcl5e" && v != "pclxl") return bad("pcl5e or pclxl");
            o.pdl = v;
            // Tells a typed language from the default, which matters with --printer, where the
            // printer's own applies unless one is given. classGiven does the same for the PCL XL
            // class.
            o.pdlGiven = true;
        } else if (name == "--pclxl-class") {
            if (v != "1.1" && v != "2.0" && v != "2.1") return bad("1.1, 2.0 or 2.1");
            o.pclxlClass = v;
            o.classGiven = true;
        } else if (name == "--mode") {
            if (v != "raster" && v != "vector") return bad("raster or vector");
            o.vector = v == "vector";
            o.modeGiven = true;
        } else if (name == "--output") {
            if (value.empty()) return bad("a file name");
            // Kept as typed; it is made absolute once, after the loop, together with the default.
            output = value;
            outputGiven = true;
        } else if (name == "--paper") {
            bool found = false;
            for (const Paper& p : kPapers)
                if (v == p.name) {
                    o.paper = p.id;
                    o.paperName = p.name;
                    found = true;
                }
            if (!found) return bad("letter, legal, executive, a3, a4, a5, b4 or b5");
            // The sheet gets the paper's number as text, not its name. The last field carries the
            // option as typed, here "--paper A4", so that a refusal can name it.
            o.sheetSettings.push_back({kPaperControl, std::to_string(o.paper), 0, name + " " + value});
        } else if (name == "--orientation") {
            if (v != "portrait" && v != "landscape") return bad("portrait or landscape");
            o.landscape = v == "landscape";
            // Portrait and landscape are two controls, so the choice is which of them to turn on,
            // and the value is "on" for either.
            o.sheetSettings.push_back({o.landscape ? kLandscapeControl : kPortraitControl, "on", 0, name + " " + value});
        } else if (name == "--copies") {
            int n = 0;
            if (!ParseInt(v, 1, 999, n)) return bad("a number from 1 to 999");
            o.copies = static_cast<short>(n);
            o.sheetSettings.push_back({kCopiesControl, std::to_string(n), 0, name + " " + value});
        } else if (name == "--duplex") {
            // Only the field is set here; the entries for the sheet are added after the loop.
            // Bound on the long edge is DMDUP_VERTICAL, on the short edge DMDUP_HORIZONTAL.
            if (v == "none") o.duplex = DMDUP_SIMPLEX;
            else if (v == "long") o.duplex = DMDUP_VERTICAL;
            else if (v == "short") o.duplex = DMDUP_HORIZONTAL;
            else return bad("none, long or short");
            duplexGiven = true;
            duplexTyped = name + " " + value;
        } else if (name == "--nup") {
            int n = 0;
            const Offers::Layout* found = nullptr;
            // The range only bounds the number; the offers decide. If 1, 2 and 4 are offered, "3"
            // passes ParseInt, matches no layout and is refused with "expected 1, 2 or 4".
            if (ParseInt(v, 1, 99, n))
                for (const Offers::Layout& l : offers.layouts)
                    if (l.pages == n) found = &l;
            if (!found) return bad(Joined(PagesPerSheet(offers), ", ", " or ").c_str());
            o.nup = n;
            // The driver's code for the layout differs from the page count, so both are kept. For
            // one page the code is 0, meaning no layout.
            o.layoutCode = found->code;
            nupGiven = true;
            nupTyped = name + " " + value;
        } else if (name == "--zoom") {
            int n = 0;
            if (!ParseInt(v, offers.zoomMin, offers.zoomMax, n))
                return bad(("a percentage from " + std::to_string(offers.zoomMin) + " to " +
                            std::to_string(offers.zoomMax)).c_str());
            // Zoom, like the resolution, is passed on in its field alone; no entry is made for the
            // document sheet.
            o.zoom = n;
        } else if (name == "--set" && value.find('=') == std::string::npos && IsSecretSetting(value)) {
            // "--set 1802" without "=" asks for the secret. This branch must stand before the
            // general --set, which refuses a value without "=".
            std::string secret;
            if (!ReadSecret(value, secret, error)) return false;
            // The setting has to be stored before the wipe, which empties the local string.
            o.sheetSettings.push_back({value, secret});
            Wipe(secret);
        } else if (name == "--set" || name == "--device") {
            // The first "=" ends the name, so the value may itself contain "=". An empty name is
            // refused for both options.
            const size_t eq = value.find('=');
            // A text of the document sheet may be emptied (NAME=); an
            // installed option needs a value.
            if (eq == 0 || eq == std::string::npos || (eq + 1 == value.size() && name == "--device"))
                return bad("NAME=VALUE");
            (name == "--set" ? o.sheetSettings : o.deviceSettings).push_back({value.substr(0, eq), value.substr(eq + 1)});
            // A password given on the command line does not stay readable in
            // the process's arguments.
            if (name == "--set" && IsSecretSetting(value.substr(0, eq))) {
                // Counts back from the end of the argument, so it works for both spellings. For
                // "1802=abc" n is 3 and len is 8, which gives "1802=***"; for "--set=1802=abc" len
                // is 14 and again the last three characters are covered. The setting was stored
                // above, before its text is overwritten.
                const size_t n = value.size() - eq - 1, len = std::strlen(argv[i]);
                if (n <= len) std::memset(argv[i] + len - n, '*', n);
                Wipe(value);
            }
        } else if (name == "--sheet-png") {
            // The error_code overload reports a path that cannot be examined as not a folder
            // instead of throwing, so it ends in the same refusal.
            std::error_code dirEc;
            if (value.empty() || !std::filesystem::is_directory(value, dirEc)) return bad("an existing folder");
            o.sheetPngDir = std::filesystem::absolute(value, dirEc).lexically_normal().string();
        } else if (name == "--pages") {
            int n = 0;
            if (!ParseInt(v, 1, kMaxPages, n)) return bad(("a number from 1 to " + std::to_string(kMaxPages)).c_str());
            // The smallest value accepted is 1, so a nonzero pages can stand for "--pages was
            // given" in the check against --document frame below.
            o.pages = n;
        } else if (name == "--document") {
            if (v != "sample" && v != "frame") return bad("sample or frame");
            o.frame = v == "frame";
        } else if (name == "--printer") {
            if (value.empty()) return bad("a printer name");
            o.printer = value;
        } else if (name == "--driver") {
            if (value.empty()) return bad("a driver name");
            o.driver = value;
        } else if (name == "--resolution") {
            int n = 0;
            bool offered = false;
            // The upper limit of 9999 keeps the number within a short for the cast below; the
            // match against the offers then decides.
            if (ParseInt(v, 1, 9999, n))
                for (int dpi : offers.resolutions) offered = offered || dpi == n;
            if (!offered) {
                const std::string list = Joined(offers.resolutions, ", ", " or ");
                // Worded apart from bad() because the list comes from the driver, for example "the
                // driver offers 600, 300 or 1200 dpi", in the order of the offers.
                error = "bad value '" + value + "' for " + name + ": the driver offers " + list + " dpi";
                return false;
            }
            o.resolution = static_cast<short>(n);
        }
    }
    // Pages per sheet and two-sided printing are chosen in the document sheet
    // after everything else, so that the binding edge follows the sheet's
    // final orientation and layout: the sides control takes the edge from the
    // binding position.
    if (nupGiven) {
        // "--nup 1" sends just "off", which overrides a layout kept in the printer's settings.
        // "--nup 2" sends "on" and then the layout's code. As this is done once after the loop, a
        // repeated --nup leaves only its last value.
        o.sheetSettings.push_back({kNupControl, o.nup > 1 ? "on" : "off", 0, nupTyped});
        if (o.nup > 1) o.sheetSettings.push_back({kLayoutControl, std::to_string(o.layoutCode), 0, nupTyped});
    }
    if (duplexGiven) {
        // Sends "1" for one-sided and "2" for two-sided. "--duplex short" gives "2" followed by a
        // binding entry with the letter 'S' and no value; "--duplex none" needs no binding, so the
        // first entry is the only one.
        o.sheetSettings.push_back({kSidesControl, o.duplex == DMDUP_SIMPLEX ? "1" : "2", 0, duplexTyped});
        if (o.duplex != DMDUP_SIMPLEX)
            o.sheetSettings.push_back({kBindingControl, "", o.duplex == DMDUP_HORIZONTAL ? 'S' : 'L', duplexTyped});
    }
    // The checks of options against each other stand after the loop so that their order on the
    // command line does not matter. If both --printer and --driver come with --nt4, the message
    // names --printer.
    if (o.nt4 && (!o.printer.empty() || !o.driver.empty())) {
        error = std::string("--nt4 cannot be used with ") + (o.printer.empty() ? "--driver" : "--printer") +
                " (it prints through its own NT 4.0 printer)";
        return false;
    }
    // --output with --printer is for a printer on FILE: (main checks the
    // printer's port).
    if (!o.printer.empty() && !o.driver.empty()) {
        error = "--driver cannot be used with --printer (the job goes to the printer's port with its own driver)";
        return false;
    }
    if (o.frame && o.pages) {
        error = "--pages cannot be used with --document frame (the frame document is one page)";
        return false;
    }
    std::error_code ec;
    // Resolves the name against the current folder now, so a later change of folder does not move
    // the job file. The file need not exist, and nothing is created here.
    std::filesystem::path abs = std::filesystem::absolute(output, ec);
    if (ec) {
        error = "cannot use output file '" + output + "': " + ec.message();
        return false;
    }
    // Removes "." and ".." by the text of the path alone, without following links:
    // "/work/out/../job.prn" becomes "/work/job.prn".
    o.output = abs.lexically_normal().string();
    return true;
}

}  // namespace rxprint
