// Whether a form file is whole: its bytes read as the page description of
// its language, from the first command to the last, each command with all
// its data, and what the form opens closed again. A form file cut short
// (a copy or a disk that stopped, a file truncated) is sent as it stands
// otherwise, and the printer prints none of the job: a PCL 5e form left in
// its macro definition keeps every later page in the macro, a PCL XL form
// stops the stream where it ends.
//
// A form file changed in place (bytes written over, its size kept) may
// still read as commands; its maker's digest tells it. The driver ends
// every form file it makes with the SHA-256 digest of the bytes before it,
// in a comment of the form's language (FormDigestTrailer); a form whose
// digest differs is changed (FormFault::Changed). Form files made before
// the digest was written have none: they are read whole, as every form
// is, their commands in order and a PCL XL form's image rows decoded (the
// change a printer refuses with the whole job moves those rows).
//
// Header-only: the settings core (the forms list, the document events) and
// both renderers (before they send a form) read forms the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "settings/sha256.h"

namespace rxform {

enum class FormLanguage { Unknown, Pcl5, PclXl };

enum class FormFault {
    None,        // whole
    Empty,       // no bytes, or no page description at all
    Cut,         // ends inside a command or its data
    Unclosed,    // ends with something the form opened not closed
    Garbled,     // bytes that are no command of the language
    Changed,     // its maker's digest differs: changed since it was made
    Foreign,     // holds what no form holds: a job break, PJL, a reset, a command beyond drawing
};

// The language of a form file: a PCL XL stream opens with its stream header
// (") HP-PCL XL;"), a PCL 5e form with an escape sequence.
inline FormLanguage LanguageOfForm(const uint8_t* p, size_t n) {
    static constexpr char kXl[] = ") HP-PCL XL;";
    if (n >= sizeof kXl - 1 && std::memcmp(p, kXl, sizeof kXl - 1) == 0) return FormLanguage::PclXl;
    if (n >= 1 && p[0] == 0x1B) return FormLanguage::Pcl5;
    return FormLanguage::Unknown;
}

// ---- the maker's digest --------------------------------------------------------------------

// The digest's comment, the last bytes of a form file:
//   PCL XL: the Comment operator, C8 C1 <length, 2 bytes> "FormDigest=<hex>;" F8 81 47;
//   PCL 5e: the HP-GL/2 comment ESC%0B CO"FormDigest=<hex>;"; ESC%0A, after the macro;
// <hex> is the SHA-256 digest, in 64 lower-case hexadecimal digits, of every
// byte of the file before the comment.
inline constexpr char kFormDigestKey[] = "FormDigest=";
inline constexpr size_t kFormDigestText = sizeof kFormDigestKey - 1 + 64 + 1;   // key, digits, ';'
inline constexpr char kFormDigestPcl5Open[] = "\x1b%0BCO\"";
inline constexpr char kFormDigestPcl5Close[] = "\";\x1b%0A";
inline constexpr size_t kFormDigestTrailerMax = sizeof kFormDigestPcl5Open - 1 + kFormDigestText + sizeof kFormDigestPcl5Close - 1;

// The length of the digest comment of a form of `language` (0: none).
inline size_t FormDigestTrailerSize(FormLanguage language) {
    switch (language) {
    case FormLanguage::PclXl: return 4 + kFormDigestText + 3;
    case FormLanguage::Pcl5: return sizeof kFormDigestPcl5Open - 1 + kFormDigestText + sizeof kFormDigestPcl5Close - 1;
    default: return 0;
    }
}

// Writes the digest comment of the form bytes a digest was made of (its
// 64 hexadecimal digits) into `out` (kFormDigestTrailerMax bytes); its
// length, or 0 for a language without one.
inline size_t FormDigestTrailer(FormLanguage language, const char hex[64], uint8_t* out) {
    const size_t size = FormDigestTrailerSize(language);
    if (size == 0) return 0;
    uint8_t* q = out;
    auto put = [&q](const void* p, size_t n) {
        std::memcpy(q, p, n);
        q += n;
    };
    if (language == FormLanguage::PclXl) {
        const uint8_t head[4] = {0xC8, 0xC1, static_cast<uint8_t>(kFormDigestText & 0xFF),
                                 static_cast<uint8_t>(kFormDigestText >> 8)};
        put(head, 4);
    } else {
        put(kFormDigestPcl5Open, sizeof kFormDigestPcl5Open - 1);
    }
    put(kFormDigestKey, sizeof kFormDigestKey - 1);
    put(hex, 64);
    put(";", 1);
    if (language == FormLanguage::PclXl) {
        static const uint8_t tail[3] = {0xF8, 0x81, 0x47};
        put(tail, 3);
    } else {
        put(kFormDigestPcl5Close, sizeof kFormDigestPcl5Close - 1);
    }
    return static_cast<size_t>(q - out);
}

enum class FormDigest {
    None,      // no digest comment at the end: a form of an earlier maker
    Matches,   // the bytes before it are those it was made of
    Differs,   // changed since it was made
};

// The digest comment at the end of a form of `language`, compared with the
// bytes before it.
inline FormDigest CheckFormDigest(const uint8_t* p, size_t n, FormLanguage language) {
    const size_t size = FormDigestTrailerSize(language);
    if (size == 0 || n < size) return FormDigest::None;
    const uint8_t* t = p + n - size;
    uint8_t frame[kFormDigestTrailerMax];
    char zeros[64];
    std::memset(zeros, '0', sizeof zeros);
    FormDigestTrailer(language, zeros, frame);
    // The comment's frame and key as written, 64 hexadecimal digits in it.
    // A frame that is mostly there is the digest's comment, changed where
    // it differs (a form of an earlier maker ends otherwise).
    const size_t digits =
        (language == FormLanguage::PclXl ? 4 : sizeof kFormDigestPcl5Open - 1) + sizeof kFormDigestKey - 1;
    size_t same = 0, fixed = 0;
    bool changed = false;
    for (size_t i = 0; i < size; ++i) {
        if (i >= digits && i < digits + 64) {
            const uint8_t c = t[i];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) changed = true;
        } else {
            ++fixed;
            if (t[i] == frame[i]) ++same;
        }
    }
    if (2 * same < fixed) return FormDigest::None;
    if (changed || same != fixed) return FormDigest::Differs;
    Sha256 sha;
    sha.Add(p, n - size);
    char hex[65];
    sha.FinishHex(hex);
    return std::memcmp(hex, t + digits, 64) == 0 ? FormDigest::Matches : FormDigest::Differs;
}

// ---- what a form holds --------------------------------------------------------------------

// A form is drawing and nothing else: the folder of forms is shared by
// everyone on the machine, and a form that held a job break, PJL, a printer
// reset or a command that changes the job (copies, trays, two-sided
// printing, a page eject, the font, the resolution, the orientation, a
// session or stream of its own) would change the jobs of everyone who
// prints with it, whoever sealed its digest again. A form is read against
// exactly what the driver's own form writers put into one: their commands,
// operators and attributes, with the values they write (the tables below
// name the writer of each); anything else is FormFault::Foreign, and
// `FormFinding` names it.
struct FormFinding {
    size_t at = 0;        // the offset of what was found
    // What it is, in words: a noun phrase naming the command and what it
    // does ("the command ESC&l4H (paper source)"), which the messages
    // complete ("This form file holds %s, which no form holds: ...").
    char what[96] = {};
};

namespace detail {

// Appends text to a finding, bounded.
inline void Say(FormFinding* f, const char* text) {
    if (!f) return;
    size_t k = 0;
    while (k + 1 < sizeof f->what && f->what[k]) ++k;
    for (; *text && k + 1 < sizeof f->what; ++text) f->what[k++] = *text;
    f->what[k] = 0;
}

// A command's bytes as text: ESC as "ESC", other bytes as they are when
// printable, at most `most` of them.
inline void SayBytes(FormFinding* f, const uint8_t* p, size_t n, size_t most) {
    char one[2] = {0, 0};
    for (size_t k = 0; k < n && k < most; ++k) {
        if (p[k] == 0x1B) {
            Say(f, "ESC");
            continue;
        }
        one[0] = p[k] >= 0x20 && p[k] < 0x7F ? static_cast<char>(p[k]) : '?';
        Say(f, one);
    }
    if (n > most) Say(f, "...");
}

// A number in decimal.
inline void SayNumber(FormFinding* f, long long v) {
    char digits[24];
    size_t k = sizeof digits;
    digits[--k] = 0;
    const bool minus = v < 0;
    unsigned long long u = minus ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        digits[--k] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && k > 1);
    if (minus) digits[--k] = '-';
    Say(f, digits + k);
}

// A byte as 0x followed by two hexadecimal digits.
inline void SayHex(FormFinding* f, uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char text[5] = {'0', 'x', kDigits[b >> 4], kDigits[b & 15], 0};
    Say(f, text);
}

inline FormFault Foreign(FormFinding* f, size_t at, const char* what, const uint8_t* p = nullptr, size_t n = 0,
                         const char* after = nullptr) {
    if (f) {
        f->at = at;
        f->what[0] = 0;
        Say(f, what);
        if (p) SayBytes(f, p, n, 24);
        if (after) Say(f, after);
    }
    return FormFault::Foreign;
}

// The job break of the printer's job language: ESC%-12345X. Wherever it
// stands (in image rows and comments too) a printer may take it, and what
// follows it is PJL.
inline constexpr char kJobBreak[] = "\x1b%-12345X";

inline bool FindJobBreak(const uint8_t* p, size_t n, size_t* at) {
    constexpr size_t k = sizeof kJobBreak - 1;
    for (size_t i = 0; i + k <= n; ++i)
        if (p[i] == 0x1B && std::memcmp(p + i, kJobBreak, k) == 0) {
            *at = i;
            return true;
        }
    return false;
}

inline FormFault JobBreak(FormFinding* f, const uint8_t* p, size_t n, size_t at) {
    constexpr size_t k = sizeof kJobBreak - 1;
    const bool pjl = n - at >= k + 4 && std::memcmp(p + at + k, "@PJL", 4) == 0;
    return Foreign(f, at, pjl ? "a job break and PJL (ESC%-12345X@PJL)" : "a job break (ESC%-12345X)");
}

inline bool Letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace detail

// ---- PCL 5e --------------------------------------------------------------------------------
//
// What the PCL 5e form writer puts into a form file. A PCL 5e form is made
// in raster output only (the forms page and the document events refuse to
// make one in vector output), and the first sheet reaches the file as the
// band output writes a raster page:
//
//   ESC&f16Y ESC&f0X            the macro's number and its start (the page
//                               start of the first page, pcl5e/src/lifecycle.cpp)
//   ESC%0BCO"<information>";ESC%0A
//                               the front end's driver information, first in
//                               the macro (vWriteFormInfoPcl5, pdl/vqcmn/src/stream.cpp)
//   then, for each block of the page's rows with ink (SendMonoRows,
//   pcl5e/src/lifecycle.cpp):
//     ESC*v1N ESC*v1O ESC*l136O ESC*p0R
//                               set_rop_command(0x8888): the rows ANDed onto
//                               the page (TR_esc_command, TR2_esc_command,
//                               ROP_esc_command, pcl5e/vector/drawops.cpp); each
//                               only when the printer's state differs
//     ESC*p#x#Y                 init_comp_command: the cursor, absolute
//     ESC*t600R ESC*r0F         init_comp_command: the raster resolution (the
//                               driver's only one) and presentation, when they differ
//     ESC*r#s#t1A               Pcl_StartRasterGraphicsCmds (the height when it changed)
//     ESC*b5M                   init_comp_command: adaptive compression
//     ESC*b#W and its bytes     SendMonoRows (Pcl_TransferByRowCmd)
//     ESC*rB                    finish_comp_command (Pcl_EndRasterCmd)
//   ESC%1A                      pcl_SendPage (Pcl_EnterPCLModeCmd)
//   ESC&f1X ESC&f9X             the macro's end, kept (PDL_EndPage, pcl5e/src/jobsteps.cpp)
//   ESC%0BCO"FormDigest=<hex>;";ESC%0A
//                               the maker's digest (pcl5e/spool/src/gsrd.cpp)
//
// The job that uses the form runs the macro with ESC&f2X after its page
// set-up: nothing of it may change the job's page, font, resolution,
// orientation or page count, so nothing else is taken. No text and no
// control code stands in the macro: the raster writer writes none (the
// engine draws the page's text into the raster); control bytes pass only
// inside the data a command counts (raster rows) and the length of the
// information comment, where the writer puts them.

namespace detail {

// A parameter of a PCL 5e command the form writer writes: ESC, the group
// character, the parameter character, the value and the final letter (in
// upper case), with the values the writer gives it.
struct Pcl5FormCommand {
    char group;
    char param;           // 0: none
    char letter;
    long lo, hi;          // the values it is written with
    bool data;            // the value counts bytes of data that follow
    bool bare;            // written without a value (ESC*rB)
    const char* name;     // what it sets, in a refusal
    const char* values;   // the values a form gives it, in words
};

inline constexpr Pcl5FormCommand kPcl5FormCommands[] = {
    // set_rop_command(0x8888) before each block of rows.
    {'*', 'v', 'N', 1, 1, false, false, "source transparency", "1"},
    {'*', 'v', 'O', 1, 1, false, false, "pattern transparency", "1"},
    {'*', 'l', 'O', 136, 136, false, false, "logical operation", "136"},
    {'*', 'p', 'R', 0, 0, false, false, "pattern reference point", "0"},
    // init_comp_command: the block's place, resolution, presentation,
    // size and compression.
    {'*', 'p', 'X', 0, 32767, false, false, "cursor position", "0 to 32767"},
    {'*', 'p', 'Y', 0, 32767, false, false, "cursor position", "0 to 32767"},
    {'*', 't', 'R', 600, 600, false, false, "raster resolution", "600 dpi"},
    {'*', 'r', 'F', 0, 0, false, false, "raster presentation", "0"},
    {'*', 'r', 'S', 1, 32767, false, false, "raster width", "1 to 32767"},
    {'*', 'r', 'T', 1, 32767, false, false, "raster height", "1 to 32767"},
    {'*', 'r', 'A', 1, 1, false, false, "raster start", "1"},
    {'*', 'b', 'M', 5, 5, false, false, "raster compression", "5"},
    // SendMonoRows: the rows, adaptive blocks of at most 32,767 bytes.
    {'*', 'b', 'W', 0, 32767, true, false, "raster data", "0 to 32767 bytes"},
    // finish_comp_command.
    {'*', 'r', 'B', 0, 0, false, true, "raster end", "none"},
};

inline const Pcl5FormCommand* FindPcl5FormCommand(uint8_t group, uint8_t param, uint8_t letter) {
    for (const Pcl5FormCommand& c : kPcl5FormCommands)
        if (static_cast<uint8_t>(c.group) == group && static_cast<uint8_t>(c.param) == param &&
            static_cast<uint8_t>(c.letter) == letter)
            return &c;
    return nullptr;
}

// What PCL 5e commands that no form holds do, for the refusals.
struct Pcl5CommandName {
    char group, param, letter;
    const char* name;
};

inline constexpr Pcl5CommandName kPcl5CommandNames[] = {
    {'&', 'l', 'A', "paper size"},           {'&', 'l', 'O', "page orientation"},
    {'&', 'l', 'H', "paper source"},         {'&', 'l', 'X', "number of copies"},
    {'&', 'l', 'S', "two-sided printing"},   {'&', 'l', 'G', "output bin"},
    {'&', 'l', 'E', "top margin"},           {'&', 'l', 'F', "text length"},
    {'&', 'l', 'L', "perforation skip"},     {'&', 'l', 'C', "vertical motion index"},
    {'&', 'l', 'D', "line spacing"},         {'&', 'l', 'P', "page length"},
    {'&', 'l', 'U', "left offset registration"}, {'&', 'l', 'Z', "top offset registration"},
    {'&', 'l', 'T', "job separation"},       {'&', 'l', 'M', "media type"},
    {'&', 'a', 'P', "print direction"},      {'&', 'a', 'L', "left margin"},
    {'&', 'a', 'M', "right margin"},         {'&', 'a', 'R', "cursor row"},
    {'&', 'a', 'C', "cursor column"},        {'&', 'a', 'H', "cursor position"},
    {'&', 'a', 'V', "cursor position"},      {'&', 'a', 'G', "side of the sheet"},
    {'&', 'k', 'H', "horizontal motion index"}, {'&', 'k', 'G', "line termination"},
    {'&', 'k', 'S', "pitch mode"},           {'&', 'd', 'D', "underline"},
    {'&', 'd', '@', "underline"},            {'&', 'f', 'S', "cursor stack"},
    {'&', 'p', 'X', "transparent print data"}, {'&', 's', 'C', "line wrap"},
    {'&', 't', 'P', "text parsing method"},  {'&', 'u', 'D', "unit of measure"},
    {'&', 'r', 'F', "page flush"},           {'&', 'n', 'W', "alphanumeric identifier"},
    {'&', 'b', 'W', "configuration"},        {'*', 'c', 'D', "font number"},
    {'*', 'c', 'E', "character code"},       {'*', 'c', 'F', "font control"},
    {'*', 'c', 'A', "rectangle width"},      {'*', 'c', 'B', "rectangle height"},
    {'*', 'c', 'H', "rectangle width"},      {'*', 'c', 'V', "rectangle height"},
    {'*', 'c', 'P', "rectangle fill"},       {'*', 'c', 'G', "pattern number"},
    {'*', 'c', 'Q', "pattern control"},      {'*', 'c', 'W', "pattern download"},
    {'*', 'c', 'X', "picture frame size"},   {'*', 'c', 'Y', "picture frame size"},
    {'*', 'c', 'T', "picture frame anchor"}, {'*', 'c', 'K', "HP-GL/2 plot size"},
    {'*', 'c', 'L', "HP-GL/2 plot size"},    {'*', 'b', 'Y', "raster offset"},
    {'*', 'b', 'V', "raster plane"},         {'*', 'r', 'C', "raster end"},
    {'*', 'v', 'T', "pattern"},              {'*', 'v', 'W', "colour configuration"},
    {'*', 'v', 'S', "colour"},               {'*', 'v', 'I', "colour"},
    {'*', 'v', 'A', "colour"},               {'*', 'v', 'B', "colour"},
    {'*', 'v', 'C', "colour"},               {'*', 'l', 'R', "pixel placement"},
    {'*', 'o', 'Q', "print quality"},        {'*', 'o', 'W', "driver configuration"},
    {'*', 'g', 'W', "raster configuration"}, {'*', 'i', 'W', "viewing illuminant"},
    {'*', 'm', 'W', "dither matrix"},        {'*', 's', 'T', "status readback"},
    {'*', 's', 'I', "status readback"},      {'*', 's', 'X', "status readback"},
    {'*', 's', 'M', "free memory readback"}, {'(', 0, 'X', "font selection"},
    {')', 0, 'X', "font selection"},         {'(', 0, '@', "default font"},
    {')', 0, '@', "default font"},           {'(', 's', 'P', "font spacing"},
    {')', 's', 'P', "font spacing"},         {'(', 's', 'H', "font pitch"},
    {')', 's', 'H', "font pitch"},           {'(', 's', 'V', "font height"},
    {')', 's', 'V', "font height"},          {'(', 's', 'S', "font style"},
    {')', 's', 'S', "font style"},           {'(', 's', 'B', "font stroke weight"},
    {')', 's', 'B', "font stroke weight"},   {'(', 's', 'T', "typeface"},
    {')', 's', 'T', "typeface"},             {'(', 's', 'W', "character download"},
    {')', 's', 'W', "font download"},        {'(', 'f', 'W', "symbol set download"},
};

inline const char* Pcl5CommandNameOf(uint8_t group, uint8_t param, uint8_t letter) {
    for (const Pcl5CommandName& c : kPcl5CommandNames)
        if (static_cast<uint8_t>(c.group) == group && static_cast<uint8_t>(c.param) == param &&
            static_cast<uint8_t>(c.letter) == letter)
            return c.name;
    // Symbol sets: ESC(#U and the like, any letter but X and @.
    if ((group == '(' || group == ')') && param == 0) return "symbol set";
    return nullptr;
}

// The two-character commands (ESC and one character), none of them a form's.
inline const char* Pcl5TwoCharacterName(uint8_t c) {
    switch (c) {
    case 'E': return "printer reset";
    case '9': return "margins cleared";
    case '=': return "half line feed";
    case 'Y': return "display functions on";
    case 'Z': return "display functions off";
    case 'z': return "self-test";
    default: return nullptr;
    }
}

// The control codes by their names, and what PCL does with those it acts on.
inline const char* ControlCodeName(uint8_t c) {
    static constexpr const char* kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                               "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                               "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                               "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    return c < 32 ? kNames[c] : c == 0x7F ? "DEL" : "";
}

inline const char* ControlCodeDoes(uint8_t c) {
    switch (c) {
    case 0x08: return "a backspace";
    case 0x09: return "a tab";
    case 0x0A: return "a line feed";
    case 0x0C: return "a page eject";
    case 0x0D: return "a carriage return";
    case 0x0E: return "a switch to the secondary font";
    case 0x0F: return "a switch to the primary font";
    default: return nullptr;
    }
}

inline bool ControlCode(uint8_t c) { return c < 0x20 || c == 0x7F; }

// Text or a control code where a form has none; `inside` the macro or
// outside it.
inline FormFault Pcl5Text(FormFinding* f, const uint8_t* p, size_t n, size_t at, bool inside) {
    if (!f) return FormFault::Foreign;
    f->at = at;
    f->what[0] = 0;
    const uint8_t c = p[at];
    if (ControlCode(c)) {
        Say(f, "the control code ");
        Say(f, ControlCodeName(c));
        if (const char* does = ControlCodeDoes(c)) {
            Say(f, " (");
            Say(f, does);
            Say(f, ")");
        }
        if (!inside) Say(f, " outside the form's macro");
        return FormFault::Foreign;
    }
    size_t e = at;
    while (e < n && e - at < 24 && !ControlCode(p[e]) && p[e] != 0x1B) ++e;
    Say(f, inside ? "text in the form's macro (" : "text outside the form's macro (");
    SayBytes(f, p + at, e - at, 20);
    Say(f, ")");
    return FormFault::Foreign;
}

// A parameterized command refused: its bytes from ESC to its final letter,
// what it sets, and why.
inline FormFault Pcl5Refused(FormFinding* f, const uint8_t* p, size_t n, size_t at, size_t letterAt,
                             const char* name, const char* otherThan, bool outside) {
    if (!f) return FormFault::Foreign;
    size_t end = letterAt;
    while (end < n) {
        const uint8_t c = p[end++];
        if (c >= '@' && c <= '^') break;
    }
    Foreign(f, at, "the command ", p + at, end - at);
    if (outside) {
        Say(f, " outside the form's macro");
    } else if (name) {
        Say(f, " (");
        Say(f, name);
        if (otherThan) {
            Say(f, " other than ");
            Say(f, otherThan);
        }
        Say(f, ")");
    }
    return FormFault::Foreign;
}

// The driver information the front end writes into a PCL 5e form, read
// from `at` (just after ESC%0B): CO"<C8 C1 LL HH><text><F8 81 47>"; and
// ESC%0A: a PCL XL comment operator of LL + 256 HH bytes of text (at most
// 256, printable, no quote; LL never a quote). The end of the comment's
// ESC%0A, or 0.
inline size_t Pcl5InformationComment(const uint8_t* p, size_t n, size_t at) {
    if (n - at < 7 || std::memcmp(p + at, "CO\"\xC8\xC1", 5) != 0) return 0;
    const size_t length = p[at + 5] | static_cast<size_t>(p[at + 6]) << 8;
    if (length > 256 || p[at + 5] == '"') return 0;
    size_t k = at + 7;
    if (n - k < length) return 0;
    for (size_t e = k + length; k < e; ++k)
        if (p[k] < 0x20 || p[k] > 0x7E || p[k] == '"') return 0;
    static constexpr char kEnd[] = "\xF8\x81\x47\";\x1b%0A";
    if (n - k < sizeof kEnd - 1 || std::memcmp(p + k, kEnd, sizeof kEnd - 1) != 0) return 0;
    return k + sizeof kEnd - 1;
}

// An HP-GL/2 part a form does not hold, from `at` (just after ESC%#B):
// named by its first instruction.
inline FormFault Gl2Refused(FormFinding* f, const uint8_t* p, size_t n, size_t esc, size_t at, bool outside) {
    if (!f) return FormFault::Foreign;
    size_t k = at;
    while (k < n && p[k] != 0x1B && !(Letter(p[k]) && k + 1 < n && Letter(p[k + 1]))) ++k;
    if (k >= n || p[k] == 0x1B) {
        size_t e = esc + 2;
        while (e < n && !Letter(p[e])) ++e;
        Foreign(f, esc, "the command ", p + esc, e < n ? e + 1 - esc : n - esc, " (HP-GL/2 mode)");
        if (outside) Say(f, " outside the form's macro");
        return FormFault::Foreign;
    }
    const uint8_t pair[2] = {static_cast<uint8_t>(p[k] & 0xDF), static_cast<uint8_t>(p[k + 1] & 0xDF)};
    if (pair[0] == 'C' && pair[1] == 'O')
        Foreign(f, k, "the HP-GL/2 comment CO (not the driver's information)");
    else
        Foreign(f, k, "the HP-GL/2 command ", pair, 2);
    if (outside) Say(f, " outside the form's macro");
    return FormFault::Foreign;
}

}  // namespace detail

// A PCL 5e form: the macro definition the form writer writes (above), each
// command with its data, nothing else, then the maker's digest.
inline FormFault CheckPcl5Form(const uint8_t* p, size_t n, FormFinding* why = nullptr) {
    if (n == 0) return FormFault::Empty;
    const FormDigest digest = CheckFormDigest(p, n, FormLanguage::Pcl5);
    if (digest == FormDigest::Differs) return FormFault::Changed;
    size_t jobBreak = 0;
    if (detail::FindJobBreak(p, n, &jobBreak)) return detail::JobBreak(why, p, n, jobBreak);
    // The digest's comment is the maker's; the bytes before it are the form.
    const size_t end = digest == FormDigest::Matches ? n - FormDigestTrailerSize(FormLanguage::Pcl5) : n;
    enum { Before, Numbered, Inside, Ended, Kept } state = Before;
    bool first = false;    // at the macro's first command: the driver information may stand here
    bool raster = false;   // in raster graphics (ESC*r1A to ESC*rB)
    size_t i = 0;
    while (i < end) {
        if (p[i] != 0x1B) return detail::Pcl5Text(why, p, end, i, state == Inside);
        if (i + 1 >= end) return FormFault::Cut;
        const uint8_t c1 = p[i + 1];
        const bool inside = state == Inside;
        if (c1 == '%') {
            // ESC%#A, ESC%#B: a number and a letter.
            size_t k = i + 2;
            const bool sign = k < end && (p[k] == '-' || p[k] == '+');
            if (sign) ++k;
            const size_t digitsAt = k;
            long value = 0;
            while (k < end && p[k] >= '0' && p[k] <= '9') {
                if (value < 100000) value = value * 10 + (p[k] - '0');
                ++k;
            }
            if (k >= end) return FormFault::Cut;
            const uint8_t f = p[k];
            if (f != 'A' && f != 'B' && f != 'X') return FormFault::Garbled;
            const bool digits = k > digitsAt;
            if (f == 'B') {
                if (inside && first && !sign && digits && value == 0) {
                    if (const size_t after = detail::Pcl5InformationComment(p, end, k + 1)) {
                        first = false;
                        i = after;
                        continue;
                    }
                }
                return detail::Gl2Refused(why, p, end, i, k + 1, !inside);
            }
            // Back to PCL: ESC%1A, as pcl_SendPage writes it.
            if (f == 'A' && inside && !sign && digits && value == 1) {
                first = false;
                i = k + 1;
                continue;
            }
            return detail::Foreign(why, i, "the command ", p + i, k + 1 - i,
                                   inside ? (f == 'A' ? " (PCL mode)" : nullptr) : " outside the form's macro");
        }
        if (c1 >= '!' && c1 <= '/') {
            // Parameterized: ESC, the group character, the parameter
            // character (some groups have none), then value fields, each a
            // number and a letter (lower case goes on, upper case ends).
            if (i + 2 >= end) return FormFault::Cut;
            const uint8_t c2 = p[i + 2] >= '`' && p[i + 2] <= '~' ? p[i + 2] : 0;
            size_t k = c2 ? i + 3 : i + 2;
            for (;;) {
                const bool minus = k < end && p[k] == '-';
                const bool plus = k < end && p[k] == '+';
                if (minus || plus) ++k;
                long value = 0;
                size_t digits = 0;
                bool fraction = false;
                while (k < end && ((p[k] >= '0' && p[k] <= '9') || p[k] == '.')) {
                    if (p[k] == '.') {
                        fraction = true;
                    } else {
                        ++digits;
                        if (!fraction && value < 100000000) value = value * 10 + (p[k] - '0');
                    }
                    ++k;
                }
                if (minus) value = -value;
                if (k >= end) return FormFault::Cut;
                const size_t letterAt = k;
                const uint8_t f = p[k++];
                const bool last = f >= '@' && f <= '^';
                if (!last && !(f >= '`' && f <= '~')) return FormFault::Garbled;
                const uint8_t letter = static_cast<uint8_t>(last ? f : f - 0x20);
                const bool whole = digits > 0 && !fraction && !plus;
                if (c1 == '&' && c2 == 'f') {
                    // The macro's own commands: its number, its start, its
                    // end, then kept.
                    bool ok = false;
                    if (whole && letter == 'Y' && value == 16) ok = state == Before;
                    else if (whole && letter == 'X' && value == 0) ok = state == Numbered;
                    else if (whole && letter == 'X' && value == 1) ok = state == Inside;
                    else if (whole && letter == 'X' && value == 9) ok = state == Ended;
                    if (!ok) {
                        const char* name = letter == 'Y'                ? "macro number"
                                           : letter == 'X' && value == 2 ? "macro run"
                                           : letter == 'X' && value == 3 ? "macro call"
                                           : letter == 'X'               ? "macro control"
                                                                         : detail::Pcl5CommandNameOf(c1, c2, letter);
                        return detail::Pcl5Refused(why, p, end, i, letterAt, name, nullptr, false);
                    }
                    if (letter == 'X' && value == 1 && raster) return FormFault::Unclosed;
                    state = letter == 'Y' ? Numbered : value == 0 ? Inside : value == 1 ? Ended : Kept;
                    first = state == Inside;
                } else if (!inside) {
                    return detail::Pcl5Refused(why, p, end, i, letterAt, nullptr, nullptr, true);
                } else {
                    const detail::Pcl5FormCommand* c = detail::FindPcl5FormCommand(c1, c2, letter);
                    if (!c)
                        return detail::Pcl5Refused(why, p, end, i, letterAt, detail::Pcl5CommandNameOf(c1, c2, letter),
                                                   nullptr, false);
                    const bool written = c->bare ? digits == 0 && !fraction && !minus && !plus
                                                 : whole && value >= c->lo && value <= c->hi && (!c->data || last);
                    if (!written) return detail::Pcl5Refused(why, p, end, i, letterAt, c->name, c->values, false);
                    if (c->data) {
                        if (!raster)
                            return detail::Pcl5Refused(why, p, end, i, letterAt, "raster data outside raster graphics",
                                                       nullptr, false);
                        if (static_cast<size_t>(value) > end - k) return FormFault::Cut;
                        k += static_cast<size_t>(value);
                    }
                    if (c->group == '*' && c->param == 'r' && c->letter == 'A') raster = true;
                    if (c->group == '*' && c->param == 'r' && c->letter == 'B') raster = false;
                    first = false;
                }
                if (last) break;
            }
            i = k;
            continue;
        }
        if (c1 >= '0' && c1 <= '~') {
            // Two-character commands: none is a form's.
            if (c1 == 'E') return detail::Foreign(why, i, "a printer reset (ESC E)");
            const char* name = detail::Pcl5TwoCharacterName(c1);
            detail::Foreign(why, i, "the command ", p + i, 2);
            if (why && !inside) detail::Say(why, " outside the form's macro");
            else if (why && name) {
                detail::Say(why, " (");
                detail::Say(why, name);
                detail::Say(why, ")");
            }
            return FormFault::Foreign;
        }
        return FormFault::Garbled;
    }
    if (state == Before || state == Numbered) return FormFault::Empty;
    return state == Inside ? FormFault::Unclosed : FormFault::None;
}

// ---- PCL XL --------------------------------------------------------------------------------
//
// What the PCL XL form writer puts into a form file: the renderer captures
// the first sheet of a job into it (pclxl/src/overlay.cpp), without a
// session or page of its own:
//
//   the stream header ") HP-PCL XL;<class>;Comment ...", ending in NUL and
//   LF (PxlWriteStreamHeader, pclxl/writer/session.cpp);
//   Comment: the driver information (vCbWriteXLInfo, pdl/vqcmn/src/stream.cpp);
//   PushGS (XlOverlayFirstPage);
//   the graphics state's reset (CGS_Initialize, pclxl/writer/session.cpp)
//   and the sheet's drawing, through the emitters of pclxl/writer/emitters.cpp
//   (the operators of kXlFormOperators, each with the attributes and values
//   they give it, kXlFormAttributes); the fonts it downloads are named
//   apart from the job's (XL_FORM_FONT_SUFFIX: ":1000" and on);
//   PopGS (XlOverlayCreationEnd), then RemoveFont for every font it
//   downloaded (xl_RemoveFont) and the graphics state reset;
//   Comment: the maker's digest (pcl5e/spool/src/gsrd.cpp).
//
// The job runs the form's stream between PushGS and PopGS after each
// BeginPage: what the form leaves in its graphics state goes with it, but a
// font it downloads and keeps stays in the printer, and the next page's run
// of the form stops the job (the font's name exists); a page, session or
// stream of its own changes the job. A form is taken only as the writer
// writes it.

namespace detail {

// The image being read by a PCL XL form: what its rows hold.
struct XlImage {
    bool open = false;
    bool known = false;      // its width, depth and mapping were given
    size_t width = 0;        // dots a row
    size_t bits = 0;         // bits a dot (indexed), or a component (direct)
    bool direct = false;     // direct colour: one or three components a dot
    size_t components = 1;   // direct colour: 1 (gray) or 3 (RGB), as the colour space in force
    size_t height = 0;       // its rows (SourceHeight)
    size_t rows = 0;         // the rows read so far, from the first on
};

// Bytes of a row of `dots` dots of `bits` bits, unpadded.
inline size_t XlRowBytes(size_t dots, size_t bits) { return (dots * bits + 7) / 8; }

// Whether a ReadImage block of `rows` rows of `row` bytes each decodes
// whole from exactly its `n` bytes in compression `mode` (0 none, 1 RLE, 3
// delta row; JPEG is not read): a changed byte that moves a run's length
// or a row's commands leaves rows missing, data over, or a row overrun,
// which a printer refuses with the whole job.
inline bool XlBlockDecodes(const uint8_t* p, size_t n, size_t rows, size_t row, int mode) {
    const size_t padded = (row + 3) & ~static_cast<size_t>(3);
    switch (mode) {
    case 0: return n == rows * padded;
    case 1: {
        // PackBits over the block's rows, each padded to 4 bytes.
        const size_t want = rows * padded;
        size_t got = 0, i = 0;
        while (i < n) {
            const int c = static_cast<int8_t>(p[i++]);
            if (c >= 0) {
                const size_t k = static_cast<size_t>(c) + 1;
                if (k > n - i) return false;
                i += k;
                got += k;
            } else if (c != -128) {
                if (i >= n) return false;
                ++i;
                got += static_cast<size_t>(1 - c);
            }
            if (got > want) return false;
        }
        return got == want;
    }
    case 3: {
        // Each row: its length (2 bytes), then commands replacing bytes of
        // the seed row (a count of 1 to 8 and an offset, longer offsets in
        // bytes after), never past the row.
        size_t pos = 0;
        for (size_t r = 0; r < rows; ++r) {
            if (n - pos < 2) return false;
            const size_t len = p[pos] | static_cast<size_t>(p[pos + 1]) << 8;
            pos += 2;
            if (len > n - pos) return false;
            const size_t end = pos + len;
            size_t at = 0;
            while (pos < end) {
                const uint8_t cmd = p[pos++];
                const size_t count = (cmd >> 5) + 1u;
                size_t offset = cmd & 0x1F;
                if (offset == 31) {
                    for (;;) {
                        if (pos >= end) return false;
                        const uint8_t more = p[pos++];
                        offset += more;
                        if (more != 255) break;
                    }
                }
                at += offset;
                if (at > row || count > row - at || count > end - pos) return false;
                pos += count;
                at += count;
            }
        }
        return pos == n;
    }
    default: return false;
    }
}

// ---- the names of PCL XL ----

struct XlName {
    uint8_t code;
    const char* name;
};

inline constexpr XlName kXlOperatorNames[] = {
    {0x41, "BeginSession"}, {0x42, "EndSession"}, {0x43, "BeginPage"}, {0x44, "EndPage"},
    {0x46, "VendorUnique"}, {0x47, "Comment"}, {0x48, "OpenDataSource"}, {0x49, "CloseDataSource"},
    {0x4A, "EchoComment"}, {0x4B, "Query"}, {0x4C, "Diagnostic3"}, {0x4F, "BeginFontHeader"},
    {0x50, "ReadFontHeader"}, {0x51, "EndFontHeader"}, {0x52, "BeginChar"}, {0x53, "ReadChar"},
    {0x54, "EndChar"}, {0x55, "RemoveFont"}, {0x56, "SetCharAttributes"}, {0x57, "SetDefaultGS"},
    {0x58, "SetColorTreatment"}, {0x5B, "BeginStream"}, {0x5C, "ReadStream"}, {0x5D, "EndStream"},
    {0x5E, "ExecStream"}, {0x5F, "RemoveStream"}, {0x60, "PopGS"}, {0x61, "PushGS"},
    {0x62, "SetClipReplace"}, {0x63, "SetBrushSource"}, {0x64, "SetCharAngle"}, {0x65, "SetCharScale"},
    {0x66, "SetCharShear"}, {0x67, "SetClipIntersect"}, {0x68, "SetClipRectangle"}, {0x69, "SetClipToPage"},
    {0x6A, "SetColorSpace"}, {0x6B, "SetCursor"}, {0x6C, "SetCursorRel"}, {0x6D, "SetHalftoneMethod"},
    {0x6E, "SetFillMode"}, {0x6F, "SetFont"}, {0x70, "SetLineDash"}, {0x71, "SetLineCap"},
    {0x72, "SetLineJoin"}, {0x73, "SetMiterLimit"}, {0x74, "SetPageDefaultCTM"}, {0x75, "SetPageOrigin"},
    {0x76, "SetPageRotation"}, {0x77, "SetPageScale"}, {0x78, "SetPaintTxMode"}, {0x79, "SetPenSource"},
    {0x7A, "SetPenWidth"}, {0x7B, "SetROP"}, {0x7C, "SetSourceTxMode"}, {0x7D, "SetCharBoldValue"},
    {0x7E, "SetNeutralAxis"}, {0x7F, "SetClipMode"}, {0x80, "SetPathToClip"}, {0x81, "SetCharSubMode"},
    {0x82, "BeginUserDefinedLineCap"}, {0x83, "EndUserDefinedLineCap"}, {0x84, "CloseSubPath"},
    {0x85, "NewPath"}, {0x86, "PaintPath"}, {0x91, "ArcPath"}, {0x92, "SetColorTrapping"},
    {0x93, "BezierPath"}, {0x94, "SetAdaptiveHalftoning"}, {0x95, "BezierRelPath"}, {0x96, "Chord"},
    {0x97, "ChordPath"}, {0x98, "Ellipse"}, {0x99, "EllipsePath"}, {0x9B, "LinePath"},
    {0x9D, "LineRelPath"}, {0x9E, "Pie"}, {0x9F, "PiePath"}, {0xA0, "Rectangle"}, {0xA1, "RectanglePath"},
    {0xA2, "RoundRectangle"}, {0xA3, "RoundRectanglePath"}, {0xA8, "Text"}, {0xA9, "TextPath"},
    {0xAA, "SystemText"}, {0xB0, "BeginImage"}, {0xB1, "ReadImage"}, {0xB2, "EndImage"},
    {0xB3, "BeginRastPattern"}, {0xB4, "ReadRastPattern"}, {0xB5, "EndRastPattern"}, {0xB6, "BeginScan"},
    {0xB8, "EndScan"}, {0xB9, "ScanLineRel"}, {0xBF, "PassThrough"},
};

inline constexpr XlName kXlAttributeNames[] = {
    {0x02, "PaletteDepth"}, {0x03, "ColorSpace"}, {0x04, "NullBrush"}, {0x05, "NullPen"},
    {0x06, "PaletteData"}, {0x07, "PaletteIndex"}, {0x08, "PatternSelectID"}, {0x09, "GrayLevel"},
    {0x0B, "RGBColor"}, {0x0C, "PatternOrigin"}, {0x0D, "NewDestinationSize"}, {0x0E, "PrimaryArray"},
    {0x0F, "PrimaryDepth"}, {0x11, "ColorimetricColorSpace"}, {0x12, "XYChromaticities"},
    {0x13, "WhiteReferencePoint"}, {0x14, "CRGBMinMax"}, {0x15, "GammaGain"}, {0x1D, "AllObjectTypes"},
    {0x1E, "TextObjects"}, {0x1F, "VectorObjects"}, {0x20, "RasterObjects"}, {0x21, "DeviceMatrix"},
    {0x22, "DitherMatrixDataType"}, {0x23, "DitherOrigin"}, {0x24, "MediaDestination"}, {0x25, "MediaSize"},
    {0x26, "MediaSource"}, {0x27, "MediaType"}, {0x28, "Orientation"}, {0x29, "PageAngle"},
    {0x2A, "PageOrigin"}, {0x2B, "PageScale"}, {0x2C, "ROP3"}, {0x2D, "TxMode"}, {0x2F, "CustomMediaSize"},
    {0x30, "CustomMediaSizeUnits"}, {0x31, "PageCopies"}, {0x32, "DitherMatrixSize"},
    {0x33, "DitherMatrixDepth"}, {0x34, "SimplexPageMode"}, {0x35, "DuplexPageMode"}, {0x36, "DuplexPageSide"},
    {0x41, "ArcDirection"}, {0x42, "BoundingBox"}, {0x43, "DashOffset"}, {0x44, "EllipseDimension"},
    {0x45, "EndPoint"}, {0x46, "FillMode"}, {0x47, "LineCapStyle"}, {0x48, "LineJoinStyle"},
    {0x49, "MiterLength"}, {0x4A, "LineDashStyle"}, {0x4B, "PenWidth"}, {0x4C, "Point"},
    {0x4D, "NumberOfPoints"}, {0x4E, "SolidLine"}, {0x4F, "StartPoint"}, {0x50, "PointType"},
    {0x51, "ControlPoint1"}, {0x52, "ControlPoint2"}, {0x53, "ClipRegion"}, {0x54, "ClipMode"},
    {0x62, "ColorDepth"}, {0x63, "BlockHeight"}, {0x64, "ColorMapping"}, {0x65, "CompressMode"},
    {0x66, "DestinationBox"}, {0x67, "DestinationSize"}, {0x68, "PatternPersistence"},
    {0x69, "PatternDefineID"}, {0x6B, "SourceHeight"}, {0x6C, "SourceWidth"}, {0x6D, "StartLine"},
    {0x6E, "PadBytesMultiple"}, {0x6F, "BlockByteLength"}, {0x73, "NumberOfScanLines"},
    {0x78, "ColorTreatment"}, {0x81, "CommentData"}, {0x82, "DataOrg"}, {0x86, "Measure"},
    {0x88, "SourceType"}, {0x89, "UnitsPerMeasure"}, {0x8A, "QueryKey"}, {0x8B, "StreamName"},
    {0x8C, "StreamDataLength"}, {0x8F, "ErrorReport"}, {0x91, "VUExtension"}, {0x92, "VUDataLength"},
    {0xA1, "CharAngle"}, {0xA2, "CharCode"}, {0xA3, "CharDataSize"}, {0xA4, "CharScale"},
    {0xA5, "CharShear"}, {0xA6, "CharSize"}, {0xA7, "FontHeaderLength"}, {0xA8, "FontName"},
    {0xA9, "FontFormat"}, {0xAA, "SymbolSet"}, {0xAB, "TextData"}, {0xAC, "CharSubModeArray"},
    {0xAD, "WritingMode"}, {0xAF, "XSpacingData"}, {0xB0, "YSpacingData"}, {0xB1, "CharBoldValue"},
};

template <size_t N>
inline const char* XlNameOf(const XlName (&names)[N], uint8_t code) {
    for (const XlName& n : names)
        if (n.code == code) return n.name;
    return nullptr;
}

inline const char* XlOperatorName(uint8_t t) { return XlNameOf(kXlOperatorNames, t); }
inline const char* XlAttributeName(uint8_t id) { return XlNameOf(kXlAttributeNames, id); }

// The data types (the tag's low three bits: ubyte, uint16, uint32, sint16,
// sint32, real32), as scalars, arrays, pairs and boxes.
inline const char* XlTypeName(uint8_t tag) {
    static constexpr const char* kKinds[6] = {"ubyte", "uint16", "uint32", "sint16", "sint32", "real32"};
    if ((tag & 7) > 5) return "value";
    switch (tag & 0xF8) {
    case 0xC0: return kKinds[tag & 7];
    case 0xC8: {
        static constexpr const char* kArrays[6] = {"ubyte_array", "uint16_array", "uint32_array",
                                                   "sint16_array", "sint32_array", "real32_array"};
        return kArrays[tag & 7];
    }
    case 0xD0: {
        static constexpr const char* kPairs[6] = {"ubyte_xy", "uint16_xy", "uint32_xy",
                                                  "sint16_xy", "sint32_xy", "real32_xy"};
        return kPairs[tag & 7];
    }
    case 0xE0: {
        static constexpr const char* kBoxes[6] = {"ubyte_box", "uint16_box", "uint32_box",
                                                  "sint16_box", "sint32_box", "real32_box"};
        return kBoxes[tag & 7];
    }
    default: return "value";
    }
}

// ---- what the writer writes ----

// The data types the writer writes attributes with.
enum : uint16_t {
    kXlUByte = 1u << 0,
    kXlUInt16 = 1u << 1,
    kXlUInt32 = 1u << 2,
    kXlSInt16 = 1u << 3,
    kXlReal32 = 1u << 4,
    kXlUByteArray = 1u << 5,
    kXlUInt16Array = 1u << 6,
    kXlSInt16Array = 1u << 7,
    kXlUInt16XY = 1u << 8,
    kXlSInt16XY = 1u << 9,
    kXlReal32XY = 1u << 10,
    kXlSInt16Box = 1u << 11,
};

inline uint16_t XlTypeBit(uint8_t tag) {
    switch (tag) {
    case 0xC0: return kXlUByte;
    case 0xC1: return kXlUInt16;
    case 0xC2: return kXlUInt32;
    case 0xC3: return kXlSInt16;
    case 0xC5: return kXlReal32;
    case 0xC8: return kXlUByteArray;
    case 0xC9: return kXlUInt16Array;
    case 0xCB: return kXlSInt16Array;
    case 0xD1: return kXlUInt16XY;
    case 0xD3: return kXlSInt16XY;
    case 0xD5: return kXlReal32XY;
    case 0xE3: return kXlSInt16Box;
    default: return 0;
    }
}

// An attribute as the writer writes it: its data types, and its values
// (whole numbers: lo to hi, or only the values 0 to 31 whose bits `only`
// holds; arrays: lo to hi elements; real numbers: lo to hi, finite).
struct XlFormAttribute {
    uint8_t id;
    uint16_t types;
    long long lo, hi;
    uint32_t only;
};

inline constexpr XlFormAttribute kXlFormAttributes[] = {
    {0x02, kXlUByte, 2, 2, 0},                       // PaletteDepth: e8Bit (SetColorSpace_Gray/_RGB)
    {0x03, kXlUByte, 1, 2, 0},                       // ColorSpace: eGray, eRGB
    {0x04, kXlUByte, 0, 0, 0},                       // NullBrush (SetBrushSource_Null)
    {0x05, kXlUByte, 0, 0, 0},                       // NullPen (SetPenSource_Null)
    {0x06, kXlUByteArray, 2, 768, 0},                // PaletteData: 2, 16 or 256 entries (SetColorSpace)
    {0x08, kXlSInt16, 0, 32767, 0},                  // PatternSelectID (SetBrushSource_Patt, _Patt)
    {0x09, kXlUByte, 0, 255, 0},                     // GrayLevel
    {0x0B, kXlUByteArray, 3, 3, 0},                  // RGBColor
    {0x2C, kXlUByte, 0, 255, 0},                     // ROP3 (SetROP)
    {0x2D, kXlUByte, 0, 1, 0},                       // TxMode (SetSourceTxMode, SetPaintTxMode)
    {0x42, kXlSInt16Box, 0, 0, 0},                   // BoundingBox
    {0x43, kXlUInt16, 0, 65535, 0},                  // DashOffset (SetLineDash)
    {0x46, kXlUByte, 0, 1, 0},                       // FillMode
    {0x47, kXlUByte, 0, 3, 0},                       // LineCapStyle
    {0x48, kXlUByte, 0, 3, 0},                       // LineJoinStyle
    {0x49, kXlUInt16, 1, 65535, 0},                  // MiterLength
    {0x4A, kXlUInt16Array, 1, 20, 0},                // LineDashStyle: at most the 20 a printer takes
    {0x4B, kXlUInt16, 0, 65535, 0},                  // PenWidth
    {0x4C, kXlSInt16XY, 0, 0, 0},                    // Point (SetCursor)
    {0x4D, kXlUInt16, 1, 65535, 0},                  // NumberOfPoints (LineRelPath, BezierRelPath)
    {0x4E, kXlUByte, 0, 0, 0},                       // SolidLine (SetLineDash_Solid)
    {0x50, kXlUByte, 0, 0, (1u << 1) | (1u << 3)},   // PointType: eSByte, eSInt16
    {0x53, kXlUByte, 0, 1, 0},                       // ClipRegion
    {0x54, kXlUByte, 0, 1, 0},                       // ClipMode
    {0x62, kXlUByte, 0, 2, 0},                       // ColorDepth: 1, 4 or 8 bits
    {0x63, kXlUInt16, 1, 65535, 0},                  // BlockHeight
    {0x64, kXlUByte, 0, 1, 0},                       // ColorMapping: direct, indexed
    {0x65, kXlUByte, 0, 0, (1u << 0) | (1u << 1) | (1u << 3)},   // CompressMode: none, RLE, delta row
    {0x67, kXlUInt16XY, 0, 0, 0},                    // DestinationSize
    {0x68, kXlUByte, 0, 1, 0},                       // PatternPersistence: temporary or the page's
    {0x69, kXlSInt16, 0, 32767, 0},                  // PatternDefineID
    {0x6B, kXlUInt16, 1, 65535, 0},                  // SourceHeight
    {0x6C, kXlUInt16, 1, 65535, 0},                  // SourceWidth
    {0x6D, kXlUInt16, 0, 65535, 0},                  // StartLine
    {0x81, kXlUByteArray, 0, 65535, 0},              // CommentData: printable text
    {0xA1, kXlSInt16, -360, 360, 0},                 // CharAngle
    {0xA2, kXlUInt16, 0, 65535, 0},                  // CharCode
    {0xA3, kXlUInt16 | kXlUInt32, 1, 0x7FFFFFFF, 0}, // CharDataSize
    {0xA4, kXlReal32XY, -32768, 32767, 0},           // CharScale
    {0xA5, kXlReal32XY, -32768, 32767, 0},           // CharShear
    {0xA6, kXlReal32, 0, 32767, 0},                  // CharSize: more than 0
    {0xA7, kXlUInt16 | kXlUInt32, 1, 0x7FFFFFFF, 0}, // FontHeaderLength
    {0xA8, kXlUByteArray, 1, 58, 0},                 // FontName: at most XL_NAME_MAX bytes
    {0xA9, kXlUByte, 0, 0, 0},                       // FontFormat
    {0xAA, kXlUInt16, 0, 65535, 0},                  // SymbolSet
    {0xAB, kXlUByteArray | kXlUInt16Array, 1, 65535, 0},    // TextData
    {0xAC, kXlUByteArray, 1, 1, 0},                  // CharSubModeArray: one mode (CGS_SetCharSubMode)
    {0xAD, kXlUByte, 0, 1, 0},                       // WritingMode
    {0xAF, kXlUByteArray | kXlSInt16Array, 1, 65535, 0},    // XSpacingData
    {0xB0, kXlUByteArray | kXlSInt16Array, 1, 65535, 0},    // YSpacingData
    {0xB1, kXlReal32, 0, 1, 0},                      // CharBoldValue
};

inline const XlFormAttribute* FindXlFormAttribute(uint8_t id) {
    for (const XlFormAttribute& a : kXlFormAttributes)
        if (a.id == id) return &a;
    return nullptr;
}

// An operator as the writer writes it into a form: the sets of attributes
// it gives it (each a string of attribute numbers), and whether embedded
// data follows.
struct XlFormOperator {
    uint8_t op;
    bool data;
    const char* forms[4];
};

inline constexpr XlFormOperator kXlFormOperators[] = {
    // The driver information and the maker's digest (vCbWriteXLInfo, gsrd.cpp).
    {0x47, false, {"\x81"}},                                   // Comment
    // Fonts and characters (pclxl/text/ttdownload.cpp, bitmapfont.cpp,
    // fontcache.cpp; emitters BeginFontHeader .. RemoveFont).
    {0x4F, false, {"\xA8\xA9"}},                               // BeginFontHeader
    {0x50, true, {"\xA7"}},                                    // ReadFontHeader
    {0x51, false, {""}},                                       // EndFontHeader
    {0x52, false, {"\xA8"}},                                   // BeginChar
    {0x53, true, {"\xA2\xA3"}},                                // ReadChar
    {0x54, false, {""}},                                       // EndChar
    {0x55, false, {"\xA8"}},                                   // RemoveFont
    // The graphics state (pclxl/vector/gstate.cpp, overlay.cpp).
    {0x56, false, {"\xAD"}},                                   // SetCharAttributes
    {0x60, false, {""}},                                       // PopGS
    {0x61, false, {""}},                                       // PushGS
    {0x62, false, {"\x53"}},                                   // SetClipReplace
    {0x63, false, {"\x09", "\x0B", "\x04", "\x08"}},           // SetBrushSource
    {0x64, false, {"\xA1"}},                                   // SetCharAngle
    {0x65, false, {"\xA4"}},                                   // SetCharScale
    {0x66, false, {"\xA5"}},                                   // SetCharShear
    {0x68, false, {"\x42\x53"}},                               // SetClipRectangle (pclxl/vector/devxform.cpp)
    {0x69, false, {""}},                                       // SetClipToPage
    {0x6A, false, {"\x03", "\x03\x02\x06"}},                   // SetColorSpace
    {0x6B, false, {"\x4C"}},                                   // SetCursor
    {0x6E, false, {"\x46"}},                                   // SetFillMode
    {0x6F, false, {"\xA8\xA6\xAA"}},                           // SetFont
    {0x70, false, {"\x4A\x43", "\x4E"}},                       // SetLineDash
    {0x71, false, {"\x47"}},                                   // SetLineCap
    {0x72, false, {"\x48"}},                                   // SetLineJoin
    {0x73, false, {"\x49"}},                                   // SetMiterLimit
    {0x78, false, {"\x2D"}},                                   // SetPaintTxMode
    {0x79, false, {"\x09", "\x0B", "\x05", "\x08"}},           // SetPenSource
    {0x7A, false, {"\x4B"}},                                   // SetPenWidth
    {0x7B, false, {"\x2C"}},                                   // SetROP
    {0x7C, false, {"\x2D"}},                                   // SetSourceTxMode
    {0x7D, false, {"\xB1"}},                                   // SetCharBoldValue
    {0x7F, false, {"\x54"}},                                   // SetClipMode (CGS_Initialize, pclxl/writer/session.cpp)
    {0x81, false, {"\xAC"}},                                   // SetCharSubMode
    // Paths (pclxl/vector/path.cpp, devxform.cpp, pclxl/src/draw.cpp).
    {0x84, false, {""}},                                       // CloseSubPath
    {0x85, false, {""}},                                       // NewPath
    {0x86, false, {""}},                                       // PaintPath
    {0x95, true, {"\x4D\x50"}},                                // BezierRelPath
    {0x9D, true, {"\x4D\x50"}},                                // LineRelPath
    {0xA0, false, {"\x42"}},                                   // Rectangle
    {0xA1, false, {"\x42"}},                                   // RectanglePath
    // Text (pclxl/text/textout.cpp).
    {0xA8, false, {"\xAB", "\xAB\xAF", "\xAB\xAF\xB0"}},       // Text
    // Images and raster patterns (pclxl/raster/image.cpp, pclxl/src/flow.cpp).
    {0xB0, false, {"\x64\x62\x6C\x6B\x67"}},                   // BeginImage
    {0xB1, true, {"\x6D\x63\x65"}},                            // ReadImage
    {0xB2, false, {""}},                                       // EndImage
    {0xB3, false, {"\x64\x62\x6C\x6B\x67\x69\x68"}},           // BeginRastPattern
    {0xB4, true, {"\x6D\x63\x65"}},                            // ReadRastPattern
    {0xB5, false, {""}},                                       // EndRastPattern
};

inline const XlFormOperator* FindXlFormOperator(uint8_t op) {
    for (const XlFormOperator& o : kXlFormOperators)
        if (o.op == op) return &o;
    return nullptr;
}

// Whether an attribute set is one the writer gives the operator.
inline bool XlFormHasAttribute(const XlFormOperator& o, uint8_t id) {
    for (const char* form : o.forms)
        for (const char* a = form; a && *a; ++a)
            if (static_cast<uint8_t>(*a) == id) return true;
    return false;
}

// A value read from the stream.
struct XlValue {
    uint8_t tag = 0;
    size_t at = 0;          // its first byte (the data type)
    size_t data = 0;        // arrays: the first element
    size_t count = 0;       // arrays: the elements
    long long v = 0;        // whole-number scalars
    float r[2] = {0, 0};    // real32 values
};

struct XlAttribute {
    uint8_t id = 0;
    XlValue value;
};

inline float XlReal32(const uint8_t* q) {
    const uint32_t bits = q[0] | static_cast<uint32_t>(q[1]) << 8 | static_cast<uint32_t>(q[2]) << 16 |
                          static_cast<uint32_t>(q[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline bool XlFinite(const uint8_t* q) { return ((q[3] & 0x7F) != 0x7F) || ((q[2] & 0x80) == 0); }

// A name (an array of bytes in the stream) and the place it stands.
struct XlNameRef {
    size_t at = 0;
    size_t n = 0;
};

inline bool SameXlName(const uint8_t* p, XlNameRef a, XlNameRef b) {
    return a.n == b.n && a.n > 0 && std::memcmp(p + a.at, p + b.at, a.n) == 0;
}

// Whether a font name is one the writer gives the fonts a form downloads:
// the face, ':' and a number of XL_FORM_FONT_SUFFIX (1000) or more.
inline bool XlFormFontName(const uint8_t* p, XlNameRef name) {
    size_t k = name.n;
    long value = 0, scale = 1;
    while (k > 0 && p[name.at + k - 1] >= '0' && p[name.at + k - 1] <= '9' && name.n - k < 6) {
        value += (p[name.at + k - 1] - '0') * scale;
        scale *= 10;
        --k;
    }
    return k > 1 && k < name.n && p[name.at + k - 1] == ':' && value >= 1000;
}

// The names the writer gives the printer's resident fonts (a device font,
// or one the substitution table names): the PCL XL names of the resident
// fonts (g_ResidentFonts in settings/src/fontsubst.cpp, which the settings
// tests hold this list to), each also for vertical writing ('@' and its
// first 15 characters, pclxl/text/textout.cpp).
inline constexpr const char* kXlResidentFontNames[] = {
    "Albertus      Xb", "Albertus      Md", "AntiqOlive      ", "AntiqOlive    Bd", "AntiqOlive    It",
    "Arial           ", "Arial         Bd", "Arial         It", "Arial       BdIt", "CG Omega        ",
    "CG Omega      Bd", "CG Omega      It", "CG Omega    BdIt", "CG Times        ", "CG Times      Bd",
    "CG Times      It", "CG Times    BdIt", "Clarendon   CdBd", "Courier         ", "Courier       Bd",
    "Courier       It", "Courier     BdIt", "CourierPS       ", "CourierPS     Bd", "CourierPS     Ob",
    "CourierPS   BdOb", "Helvetica       ", "Helvetica     Bd", "Helvetica     Ob", "Helvetica   BdOb",
    "Helvetica     Nr", "Helvetica   NrBd", "Helvetica   NrOb", "Helvetica NrBdOb", "ITCAvantGard  Bk",
    "ITCAvantGard  Db", "ITCAvantGardBkOb", "ITCAvantGardDbOb", "ITCBookman    Lt", "ITCBookman    Db",
    "ITCBookman  LtIt", "ITCBookman  DbIt", "ZapfChanceryMdIt", "ZapfDingbats    ", "LetterGothic    ",
    "LetterGothic  Bd", "LetterGothic  It", "Marigold        ", "NwCentSchlbk Rmn", "NwCentSchlbk  Bd",
    "NwCentSchlbk  It", "NwCentSchlbkBdIt", "Palatino     Rmn", "Palatino      Bd", "Palatino      It",
    "Palatino    BdIt", "Symbol          ", "SymbolPS        ", "Times        Rmn", "Times         Bd",
    "Times         It", "Times       BdIt", "TimesNewRmn     ", "TimesNewRmn   Bd", "TimesNewRmn   It",
    "TimesNewRmn BdIt", "Univers       Md", "Univers       Bd", "Univers     MdIt", "Univers     BdIt",
    "Univers     CdMd", "Univers     CdBd", "Univers   CdMdIt", "Univers   CdBdIt", "Wingdings       ",
    "HGPMinchoL      ", "HGMinchoL       ", "HGPGothicB      ", "HGGothicB       ",
};

// Whether a name is one of the printer's resident fonts as the writer
// names it: a name of kXlResidentFontNames, or '@' and its first 15
// characters. Any other name the printer does not have, and it prints the
// job's text in another font.
inline bool XlResidentFontName(const uint8_t* p, XlNameRef name) {
    const uint8_t* q = p + name.at;
    for (const char* font : kXlResidentFontNames) {
        const size_t len = std::strlen(font);
        if (name.n == len && std::memcmp(q, font, len) == 0) return true;
        if (name.n == len && q[0] == '@' && std::memcmp(q + 1, font, len - 1) == 0) return true;
    }
    return false;
}

inline void SayXlName(FormFinding* f, const uint8_t* p, XlNameRef name) {
    char one[2] = {0, 0};
    for (size_t k = 0; k < name.n && k < 40; ++k) {
        const uint8_t c = p[name.at + k];
        one[0] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        Say(f, one);
    }
    if (name.n > 40) Say(f, "...");
}

// The finding for what is wrong with an operator: "the PCL XL operator X",
// "the attribute A of X", ...
inline FormFault XlRefused(FormFinding* f, size_t at, const char* before, uint8_t op, const char* after = nullptr) {
    if (!f) return FormFault::Foreign;
    f->at = at;
    f->what[0] = 0;
    Say(f, before);
    if (const char* name = XlOperatorName(op)) {
        Say(f, name);
    } else {
        Say(f, "numbered ");
        SayHex(f, op);
    }
    if (after) Say(f, after);
    return FormFault::Foreign;
}

inline FormFault XlAttributeRefused(FormFinding* f, const XlAttribute& a, uint8_t op, const char* why,
                                    bool value = false) {
    if (!f) return FormFault::Foreign;
    f->at = a.value.at;
    f->what[0] = 0;
    Say(f, "the attribute ");
    if (const char* name = XlAttributeName(a.id)) Say(f, name);
    else SayHex(f, a.id);
    if (value) {
        Say(f, " ");
        SayNumber(f, a.value.v);
    }
    Say(f, " of ");
    Say(f, XlOperatorName(op));
    if (why) Say(f, why);
    return FormFault::Foreign;
}

inline FormFault XlFontRefused(FormFinding* f, size_t at, const char* before, const uint8_t* p, XlNameRef name,
                               const char* after) {
    if (!f) return FormFault::Foreign;
    f->at = at;
    f->what[0] = 0;
    Say(f, before);
    SayXlName(f, p, name);
    Say(f, after);
    return FormFault::Foreign;
}

// ---- the fonts' and characters' data ----

// The kinds of font the writer downloads (the scaling byte of the font
// header): bitmap fonts (pclxl/text/bitmapfont.cpp) and TrueType outlines
// (pclxl/text/ttdownload.cpp).
inline constexpr uint8_t kXlBitmapFont = 254;
inline constexpr uint8_t kXlOutlineFont = 1;

// The most characters a bitmap font header declares (DLFONT_BITMAP_HEADER_CHARS).
inline constexpr unsigned kXlBitmapHeaderChars = 1024;
// The tables a TrueType header carries, in the order the writer puts them
// (kHeaderTables): "cvt ", "fpgm", "head", "maxp", "prep"; head and maxp
// always.
inline constexpr uint32_t kXlHeaderTables[] = {0x63767420u, 0x6670676Du, 0x68656164u, 0x6D617870u, 0x70726570u};
inline constexpr uint32_t kXlTagHead = 0x68656164u, kXlTagMaxp = 0x6D617870u;
// The blocks a table goes in (the writer's kBlock).
inline constexpr size_t kXlHeaderBlock = 16384;

inline uint32_t XlBE16(const uint8_t* q) { return static_cast<uint32_t>(q[0]) << 8 | q[1]; }
inline uint32_t XlBE32(const uint8_t* q) { return XlBE16(q) << 16 | XlBE16(q + 2); }

// The resolution a bitmap font is made at: the job's, the same both ways
// (dmPrintQuality and dmYResolution, which the settings keep equal), some
// dots an inch up to the driver's 1200.
inline bool XlFontResolution(uint32_t dpi) { return dpi >= 1 && dpi <= 1200; }

// A font header being read, part by part (each ReadFontHeader's data), as
// the writer writes one:
//
//   a bitmap font: one part of 24 bytes, the 8-byte header (format 0,
//   orientation 0, mapping 0, scaling 254, variety 0, 1 to 1024
//   characters), the "BR" segment of 4 bytes (the resolution, x and y) and
//   the null segment;
//   a TrueType font: the 8-byte header (scaling 1, some characters); the
//   "GT" segment's 6-byte header with the segment's length; its offset
//   table (12 bytes: the version, the number of tables, the font's search
//   values, no range shift); its directory ("gdir" and the tables, at
//   their places one after the other, with their checksums); each table in
//   blocks of 16,384 bytes and a last one, padded with zeros to 4 bytes;
//   the null segment (6 bytes).
struct XlFontHeaderRead {
    enum Stage { Header, Segment, Offsets, Directory, Tables, Null, Done } stage = Header;
    uint8_t kind = 0;
    uint32_t segment = 0;      // the GT segment's length
    size_t cTables = 0;        // the tables after "gdir"
    uint32_t tag[5] = {}, sum[5] = {}, length[5] = {};
    size_t table = 0;          // the table being read
    size_t done = 0;           // its bytes read, padding included
    uint32_t running = 0;      // its checksum so far
    uint32_t word = 0;         // the word being summed
};

// What is wrong with a part of a font header: "the font header of NAME
// unlike the driver's (...)".
inline FormFault XlFontDataRefused(FormFinding* f, size_t at, const char* what, const uint8_t* p, XlNameRef name,
                                   const char* detail, long long number = -1, int byte = -1) {
    if (!f) return FormFault::Foreign;
    f->at = at;
    f->what[0] = 0;
    Say(f, what);
    SayXlName(f, p, name);
    Say(f, " unlike the driver's (");
    Say(f, detail);
    if (number >= 0) SayNumber(f, number);
    if (byte >= 0) {
        Say(f, ": ");
        SayHex(f, static_cast<uint8_t>(byte));
    }
    Say(f, ")");
    return FormFault::Foreign;
}

// The 8 bytes every font header starts with: format, orientation,
// mapping and their reserved byte 0, the scaling (`kind`), variety 0, and
// the number of characters, big-endian (1 to `most`).
inline long XlFontHeaderStart(const uint8_t* d, uint8_t kind, unsigned most) {
    for (int k = 0; k < 8; ++k) {
        const uint8_t want = k == 4 ? kind : 0;
        if (k < 6 && d[k] != want) return k;
    }
    const uint32_t chars = XlBE16(d + 6);
    if (chars == 0 || chars > most) return 6;
    return -1;
}

// One part of a font header, `d` its `n` bytes.
inline FormFault XlFontHeaderData(XlFontHeaderRead& h, const uint8_t* d, size_t n, size_t at, FormFinding* why,
                                  const uint8_t* p, XlNameRef font) {
    static const char* const kWhat = "the font header of ";
    auto refused = [&](const char* detail, long long number = -1, int byte = -1) {
        return XlFontDataRefused(why, at, kWhat, p, font, detail, number, byte);
    };
    auto byteAt = [&](long k) { return refused("its byte ", k, d[k]); };
    static const uint8_t kNullSegment[6] = {0xFF, 0xFF, 0, 0, 0, 0};
    switch (h.stage) {
    case XlFontHeaderRead::Header: {
        if (n == 24 && d[4] == kXlBitmapFont) {
            if (const long k = XlFontHeaderStart(d, kXlBitmapFont, kXlBitmapHeaderChars); k >= 0) return byteAt(k);
            static const uint8_t kBr[6] = {'B', 'R', 0, 0, 0, 4};
            for (long k = 0; k < 6; ++k)
                if (d[8 + k] != kBr[k]) return byteAt(8 + k);
            if (!XlFontResolution(XlBE16(d + 14))) return refused("a resolution of ", XlBE16(d + 14));
            if (XlBE16(d + 16) != XlBE16(d + 14)) return refused("a resolution of ", XlBE16(d + 16));
            for (long k = 0; k < 6; ++k)
                if (d[18 + k] != kNullSegment[k]) return byteAt(18 + k);
            h.kind = kXlBitmapFont;
            h.stage = XlFontHeaderRead::Done;
            return FormFault::None;
        }
        if (n != 8) return refused("a first part of ", static_cast<long long>(n));
        if (const long k = XlFontHeaderStart(d, kXlOutlineFont, 0xFFFF); k >= 0) return byteAt(k);
        h.kind = kXlOutlineFont;
        h.stage = XlFontHeaderRead::Segment;
        return FormFault::None;
    }
    case XlFontHeaderRead::Segment:
        if (n != 6) return refused("a segment header of ", static_cast<long long>(n));
        if (d[0] != 'G') return byteAt(0);
        if (d[1] != 'T') return byteAt(1);
        h.segment = XlBE32(d + 2);
        h.stage = XlFontHeaderRead::Offsets;
        return FormFault::None;
    case XlFontHeaderRead::Offsets: {
        if (n != 12) return refused("an offset table of ", static_cast<long long>(n));
        const uint32_t version = XlBE32(d);
        if (version != 0x00010000u && version != 0x74727565u) return byteAt(0);
        const uint32_t tables = XlBE16(d + 4);
        if (tables < 3 || tables > 6) return refused("a directory of ", tables);
        if (d[10] != 0) return byteAt(10);
        if (d[11] != 0) return byteAt(11);
        h.cTables = tables - 1;
        h.stage = XlFontHeaderRead::Directory;
        return FormFault::None;
    }
    case XlFontHeaderRead::Directory: {
        if (n != 16 * (h.cTables + 1)) return refused("a directory of ", static_cast<long long>(n));
        static const uint8_t kGdir[16] = {'g', 'd', 'i', 'r'};
        for (long k = 0; k < 16; ++k)
            if (d[k] != kGdir[k]) return byteAt(k);
        // The tables in the writer's order, each where the one before ends.
        uint64_t place = 12 + 16 * (h.cTables + 1);
        size_t order = 0;
        bool head = false, maxp = false;
        for (size_t t = 0; t < h.cTables; ++t) {
            const uint8_t* e = d + 16 * (t + 1);
            h.tag[t] = XlBE32(e);
            h.sum[t] = XlBE32(e + 4);
            h.length[t] = XlBE32(e + 12);
            while (order < 5 && kXlHeaderTables[order] != h.tag[t]) ++order;
            if (order == 5) return byteAt(static_cast<long>(16 * (t + 1)));
            ++order;
            head = head || h.tag[t] == kXlTagHead;
            maxp = maxp || h.tag[t] == kXlTagMaxp;
            if (XlBE32(e + 8) != place) return refused("a table placed at ", XlBE32(e + 8));
            if ((h.tag[t] == kXlTagHead && h.length[t] < 54) || (h.tag[t] == kXlTagMaxp && h.length[t] < 6))
                return refused("a table of ", h.length[t]);
            place += (static_cast<uint64_t>(h.length[t]) + 3) & ~uint64_t{3};
        }
        if (!head || !maxp) return refused("a directory without head or maxp");
        if (place != h.segment) return refused("a segment of ", h.segment);
        h.table = 0;
        h.done = 0;
        h.running = 0;
        while (h.table < h.cTables && h.length[h.table] == 0) ++h.table;
        h.stage = h.table < h.cTables ? XlFontHeaderRead::Tables : XlFontHeaderRead::Null;
        return FormFault::None;
    }
    case XlFontHeaderRead::Tables: {
        // A block: 16,384 bytes, or what is left of the table padded.
        const size_t padded = (static_cast<size_t>(h.length[h.table]) + 3) & ~size_t{3};
        const size_t block = padded - h.done < kXlHeaderBlock ? padded - h.done : kXlHeaderBlock;
        if (n != block) return refused("a block of ", static_cast<long long>(n));
        for (size_t k = 0; k < n; ++k, ++h.done) {
            const uint8_t b = d[k];
            if (h.done >= h.length[h.table] && b != 0) return refused("padding of ", b);
            // The head table's magic number.
            static const uint8_t kMagic[4] = {0x5F, 0x0F, 0x3C, 0xF5};
            if (h.tag[h.table] == kXlTagHead && h.done >= 12 && h.done < 16 && b != kMagic[h.done - 12])
                return refused("a head table without its magic number");
            h.word = h.word << 8 | b;
            if (h.done % 4 == 3) {
                h.running += h.word;
                h.word = 0;
            }
        }
        if (h.done < padded) return FormFault::None;
        if (h.running != h.sum[h.table]) return refused("a table unlike its checksum");
        h.done = 0;
        h.running = 0;
        do ++h.table;
        while (h.table < h.cTables && h.length[h.table] == 0);
        if (h.table == h.cTables) h.stage = XlFontHeaderRead::Null;
        return FormFault::None;
    }
    case XlFontHeaderRead::Null:
        if (n != 6) return refused("a last part of ", static_cast<long long>(n));
        for (long k = 0; k < 6; ++k)
            if (d[k] != kNullSegment[k]) return byteAt(k);
        h.stage = XlFontHeaderRead::Done;
        return FormFault::None;
    case XlFontHeaderRead::Done: break;
    }
    return refused("a part after its end");
}

// A character's data as the writer writes it for its font's kind:
//   bitmap: format 0, class 0, its left and top offsets, its width and
//   height (some dots each), then its rows of whole bytes (ReadBitmapChar);
//   TrueType: format 1, class 1, the size of what follows, its left side
//   bearing and advance width, its code again, then its glyph's data
//   (ReadOutlinedChar).
inline FormFault XlCharData(uint8_t kind, const uint8_t* d, size_t n, long long code, uint8_t sizeTag, size_t at,
                            FormFinding* why, const uint8_t* p, XlNameRef font) {
    auto refused = [&](const char* detail, long long number = -1, int byte = -1) {
        return XlFontDataRefused(why, at, "a character of ", p, font, detail, number, byte);
    };
    auto byteAt = [&](long k) { return refused("its byte ", k, d[k]); };
    if (kind == kXlBitmapFont) {
        if (sizeTag != 0xC2) return refused("its size as a uint16");
        if (n < 10) return refused("a size of ", static_cast<long long>(n));
        if (d[0] != 0) return byteAt(0);
        if (d[1] != 0) return byteAt(1);
        const size_t width = XlBE16(d + 6), height = XlBE16(d + 8);
        if (width == 0) return byteAt(7);
        if (height == 0) return byteAt(9);
        if (n != 10 + (width + 7) / 8 * height) return refused("a size of ", static_cast<long long>(n));
        return FormFault::None;
    }
    if (sizeTag != 0xC1) return refused("its size as a uint32");
    if (n < 11) return refused("a size of ", static_cast<long long>(n));
    if (d[0] != 1) return byteAt(0);
    if (d[1] != 1) return byteAt(1);
    if (XlBE16(d + 2) != n - 2) return byteAt(3);
    if (static_cast<long long>(XlBE16(d + 8)) != code) return byteAt(9);
    return FormFault::None;
}

// Limits of what a form holds at once: the writer nests one graphics state
// in the job's, downloads its fonts one by one and defines its patterns.
inline constexpr int kXlMaxGraphicsStates = 32;
inline constexpr size_t kXlMaxFonts = 256;
inline constexpr size_t kXlMaxPatterns = 1024;
inline constexpr size_t kXlMaxAttributes = 8;

}  // namespace detail

// A PCL XL form: the stream header, then attributes, data and operators,
// each whole and each as the form writer writes it (kXlFormOperators,
// kXlFormAttributes), ending after an operator; every Begin operator
// ended, every PushGS popped, every font it downloads removed again; data
// only after the operator it belongs to and of the size that operator
// gives, and holding what the writer puts there: an image's or pattern's
// rows from the first to its last (SourceHeight), in order, each block
// decoding whole from exactly its bytes; a font header's parts and fields
// as the font writer writes a bitmap or TrueType font (XlFontHeaderData);
// characters of their font's kind (XlCharData). Each operator is read against the graphics state
// the stream builds, as a printer reads it, and taken only where the
// writer writes it: text, images and paths from a cursor the form set;
// palettes of 2, 16 or 256 colours of their colour space, indexed images
// and patterns of as many colours as their palette, direct ones of the
// colour space's components; colours of the colour space in force; dashes
// of some length; fonts the form downloaded or the printer has.
inline FormFault CheckPclXlForm(const uint8_t* p, size_t n, FormFinding* why = nullptr) {
    using namespace detail;
    if (n == 0) return FormFault::Empty;
    if (CheckFormDigest(p, n, FormLanguage::PclXl) == FormDigest::Differs) return FormFault::Changed;
    size_t jobBreak = 0;
    if (FindJobBreak(p, n, &jobBreak)) return JobBreak(why, p, n, jobBreak);

    // The stream header: ") HP-PCL XL;" and the class (1.1, 2.0, 2.1), then
    // its comment in printable text, a NUL and LF (a header without its
    // comment ends after the class).
    static constexpr char kXl[] = ") HP-PCL XL;";
    constexpr size_t kXlSize = sizeof kXl - 1;
    if (n < kXlSize || std::memcmp(p, kXl, kXlSize) != 0) return FormFault::Garbled;
    size_t i = kXlSize;
    if (n - i < 4) return FormFault::Cut;
    if (std::memcmp(p + i, "1;1", 3) != 0 && std::memcmp(p + i, "2;0", 3) != 0 && std::memcmp(p + i, "2;1", 3) != 0)
        return Foreign(why, i, "a stream header of a class the driver does not write (", p + i, 3, ")");
    i += 3;
    if (p[i] != ';' && p[i] != '\n')
        return Foreign(why, i, "a stream header of a class the driver does not write (", p + i - 3, 4, ")");
    if (p[i] == ';') ++i;
    while (i < n && p[i] != '\n') {
        const bool nul = p[i] == 0 && i + 1 < n && p[i + 1] == '\n';
        if (!nul && (p[i] < 0x20 || p[i] > 0x7E)) {
            Foreign(why, i, "the byte ");
            SayHex(why, p[i]);
            Say(why, " in the stream header");
            return FormFault::Foreign;
        }
        ++i;
    }
    if (i >= n) return FormFault::Cut;
    ++i;

    XlAttribute attrs[kXlMaxAttributes];
    size_t cAttrs = 0;
    XlValue pending;
    bool havePending = false;
    int operators = 0;
    bool afterOperator = true;

    // What the last operator's embedded data must be.
    enum { NoData, Exact, Rows } want = NoData;
    size_t wantBytes = 0, wantRows = 0;
    int wantMode = 0;
    bool dataAllowed = false;   // the last thing read was an operator that takes data
    bool dataDue = false;       // ... and its data has not come yet
    uint8_t dataOp = 0;         // the operator the data is for
    long long wantCode = 0;     // ReadChar: its CharCode
    uint8_t wantSizeTag = 0;    // ReadChar: the data type of its CharDataSize
    XlFontHeaderRead header;    // the font header being read
    uint8_t openKind = 0;       // the kind of the font whose characters are read

    // Open images, patterns, font headers and characters (never nested).
    XlImage image;              // an image or a raster pattern
    uint8_t open = 0;           // the Begin operator in force (0: none)
    XlNameRef openFont;         // the font of an open header or character
    // The graphics states: the font each one uses, whether its cursor is
    // set (a printer stops the job at drawing from no current point), its
    // colour space (1 gray, 2 RGB, 3 the job's, gray or RGB as the job is
    // printed) and the entries of its palette (0: none). The form starts in
    // the job's state, as the job's page does after its clip: no cursor,
    // the job's colour space (in which the writer's reset after its PopGS
    // sets the colours) and no palette the form knows.
    XlNameRef fontOf[kXlMaxGraphicsStates + 1];
    bool cursorOf[kXlMaxGraphicsStates + 1] = {};
    uint8_t spaceOf[kXlMaxGraphicsStates + 1] = {3};
    size_t paletteOf[kXlMaxGraphicsStates + 1] = {};
    int gs = 0;
    // The fonts the form downloaded and has not removed.
    XlNameRef fonts[kXlMaxFonts];
    uint8_t fontKind[kXlMaxFonts] = {};   // bitmap or TrueType, as their headers say
    size_t cFonts = 0;
    // The patterns it defined.
    int16_t patterns[kXlMaxPatterns];
    size_t cPatterns = 0;

    auto findFont = [&](XlNameRef name) -> size_t {
        for (size_t k = 0; k < cFonts; ++k)
            if (SameXlName(p, fonts[k], name)) return k;
        return kXlMaxFonts;
    };
    auto scalar = [](uint8_t t) -> size_t {
        switch (t & 0x07) {
        case 0: return 1;
        case 1: case 3: return 2;
        default: return 4;
        }
    };

    while (i < n) {
        const uint8_t t = p[i];
        if (t == 0x00 || (t >= 0x09 && t <= 0x0D) || t == 0x20) {
            // White space between the tokens, which the printer passes over.
            ++i;
            continue;
        }
        if (dataDue && t != 0xFA && t != 0xFB) return FormFault::Garbled;   // an operator without its data
        const bool mayBeData = dataAllowed;
        dataAllowed = false;
        afterOperator = false;
        size_t need = 0;
        if ((t >= 0xC0 && t <= 0xC5) || (t >= 0xD0 && t <= 0xD5) || (t >= 0xE0 && t <= 0xE5)) {
            const size_t parts = t >= 0xE0 ? 4 : t >= 0xD0 ? 2 : 1;
            need = 1 + parts * scalar(t);
            if (need > n - i) return FormFault::Cut;
            if (havePending) return FormFault::Garbled;   // a value without its attribute
            pending = XlValue{};
            pending.tag = t;
            pending.at = i;
            const uint8_t* q = p + i + 1;
            switch (t) {
            case 0xC0: pending.v = q[0]; break;
            case 0xC1: pending.v = q[0] | q[1] << 8; break;
            case 0xC2:
                pending.v = static_cast<long long>(q[0] | q[1] << 8 | q[2] << 16 | static_cast<uint32_t>(q[3]) << 24);
                break;
            case 0xC3: pending.v = static_cast<int16_t>(q[0] | q[1] << 8); break;
            case 0xC4:
                pending.v = static_cast<int32_t>(q[0] | q[1] << 8 | q[2] << 16 | static_cast<uint32_t>(q[3]) << 24);
                break;
            case 0xC5:
                pending.r[0] = XlFinite(q) ? XlReal32(q) : 1e30f;
                break;
            case 0xD5:
                pending.r[0] = XlFinite(q) ? XlReal32(q) : 1e30f;
                pending.r[1] = XlFinite(q + 4) ? XlReal32(q + 4) : 1e30f;
                break;
            default: break;
            }
            havePending = true;
        } else if (t >= 0xC8 && t <= 0xCD) {
            // An array: its length as a ubyte or uint16 value, then the elements.
            if (i + 2 > n) return FormFault::Cut;
            size_t count = 0, head = 0;
            if (p[i + 1] == 0xC0) {
                if (i + 3 > n) return FormFault::Cut;
                count = p[i + 2];
                head = 3;
            } else if (p[i + 1] == 0xC1) {
                if (i + 4 > n) return FormFault::Cut;
                count = p[i + 2] | (static_cast<size_t>(p[i + 3]) << 8);
                head = 4;
            } else {
                return FormFault::Garbled;
            }
            need = head + count * scalar(t);
            if (need > n - i) return FormFault::Cut;
            if (havePending) return FormFault::Garbled;
            pending = XlValue{};
            pending.tag = t;
            pending.at = i;
            pending.data = i + head;
            pending.count = count;
            havePending = true;
        } else if (t == 0xF8 || t == 0xF9) {
            need = t == 0xF8 ? 2 : 3;
            if (need > n - i) return FormFault::Cut;
            if (!havePending) return FormFault::Garbled;   // an attribute without its value
            if (t == 0xF9) return Foreign(why, i, "an attribute of a two-byte number");
            if (cAttrs == kXlMaxAttributes) return Foreign(why, i, "an operator with more attributes than a form's");
            for (size_t k = 0; k < cAttrs; ++k)
                if (attrs[k].id == p[i + 1]) return FormFault::Garbled;   // an attribute given twice
            attrs[cAttrs].id = p[i + 1];
            attrs[cAttrs].value = pending;
            ++cAttrs;
            havePending = false;
        } else if (t == 0xFA || t == 0xFB) {
            // Embedded data: only after the operator it belongs to.
            if (!mayBeData || !dataDue) return FormFault::Garbled;
            const size_t head = t == 0xFA ? 5 : 2;
            if (head > n - i) return FormFault::Cut;
            const size_t size = t == 0xFA ? (p[i + 1] | (static_cast<size_t>(p[i + 2]) << 8) |
                                             (static_cast<size_t>(p[i + 3]) << 16) |
                                             (static_cast<size_t>(p[i + 4]) << 24))
                                          : p[i + 1];
            if (size > n - i - head) return FormFault::Cut;
            need = head + size;
            dataDue = false;
            if (want == Exact && size != wantBytes) return FormFault::Garbled;
            if (want == Rows) {
                // Indexed: the depth's bits a dot; direct colour: one
                // component (gray) or three (RGB) a dot, as the colour space
                // in force says.
                const size_t row = XlRowBytes(image.width, image.components * image.bits);
                if (!XlBlockDecodes(p + i + head, size, wantRows, row, wantMode)) return FormFault::Garbled;
            }
            if (dataOp == 0x50) {
                const FormFault f = XlFontHeaderData(header, p + i + head, size, i, why, p, openFont);
                if (f != FormFault::None) return f;
            }
            if (dataOp == 0x53) {
                const FormFault f =
                    XlCharData(openKind, p + i + head, size, wantCode, wantSizeTag, i, why, p, openFont);
                if (f != FormFault::None) return f;
            }
            want = NoData;
        } else if (t >= 0x41 && t <= 0xBF) {
            // An operator: only those the writer writes into a form, each
            // with the attributes it gives it.
            if (havePending) return FormFault::Garbled;
            const XlFormOperator* o = FindXlFormOperator(t);
            if (!o) return XlRefused(why, i, "the PCL XL operator ", t);
            auto given = [&](uint8_t id) -> const XlAttribute* {
                for (size_t k = 0; k < cAttrs; ++k)
                    if (attrs[k].id == id) return &attrs[k];
                return nullptr;
            };
            for (size_t k = 0; k < cAttrs; ++k) {
                const XlAttribute& at = attrs[k];
                if (!XlFormHasAttribute(*o, at.id)) return XlAttributeRefused(why, at, t, nullptr);
                const XlFormAttribute* rule = FindXlFormAttribute(at.id);
                if (!rule) return XlAttributeRefused(why, at, t, nullptr);
                if (!(XlTypeBit(at.value.tag) & rule->types)) {
                    XlAttributeRefused(why, at, t, " as a ");
                    Say(why, XlTypeName(at.value.tag));
                    return FormFault::Foreign;
                }
                const uint16_t bit = XlTypeBit(at.value.tag);
                if (bit & (kXlUByte | kXlUInt16 | kXlUInt32 | kXlSInt16)) {
                    const bool in = rule->only ? at.value.v >= 0 && at.value.v < 32 && (rule->only >> at.value.v & 1)
                                               : at.value.v >= rule->lo && at.value.v <= rule->hi;
                    if (!in) return XlAttributeRefused(why, at, t, nullptr, true);
                } else if (bit & (kXlUByteArray | kXlUInt16Array | kXlSInt16Array)) {
                    if (static_cast<long long>(at.value.count) < rule->lo ||
                        static_cast<long long>(at.value.count) > rule->hi)
                        return XlAttributeRefused(why, at, t, " of another length");
                } else if (bit & (kXlReal32 | kXlReal32XY)) {
                    const int parts = bit == kXlReal32 ? 1 : 2;
                    for (int k2 = 0; k2 < parts; ++k2) {
                        const float v = at.value.r[k2];
                        const bool in = at.id == 0xA6 ? v > 0.0f && v <= static_cast<float>(rule->hi)
                                                      : v >= static_cast<float>(rule->lo) &&
                                                            v <= static_cast<float>(rule->hi);
                        if (!in) return XlAttributeRefused(why, at, t, " with a value no form gives it");
                    }
                }
            }
            // The attributes together: one of the sets the writer gives it.
            bool matched = false;
            for (const char* form : o->forms) {
                if (!form) continue;
                size_t len = 0;
                bool all = true;
                for (const char* f = form; *f; ++f, ++len)
                    if (!given(static_cast<uint8_t>(*f))) all = false;
                if (all && len == cAttrs) matched = true;
            }
            if (!matched) return XlRefused(why, i, "the PCL XL operator ", t, " with other attributes than a form's");
            auto value = [&](uint8_t id) -> const XlValue& { return given(id)->value; };
            auto name = [&](uint8_t id) { return XlNameRef{value(id).data, value(id).count}; };

            // Where it stands: an image's rows only in the image, a font's
            // header only in the header, ...
            const bool partOfOpen = (open == 0xB0 && (t == 0xB1 || t == 0xB2)) ||
                                    (open == 0xB3 && (t == 0xB4 || t == 0xB5)) ||
                                    (open == 0x4F && (t == 0x50 || t == 0x51)) ||
                                    (open == 0x52 && (t == 0x53 || t == 0x54));
            if (open ? !partOfOpen : (t == 0xB1 || t == 0xB2 || t == 0xB4 || t == 0xB5 || t == 0x50 || t == 0x51 ||
                                      t == 0x53 || t == 0x54))
                return FormFault::Garbled;

            switch (t) {
            case 0x47: {   // Comment: printable text
                const XlValue& v = value(0x81);
                for (size_t k = 0; k < v.count; ++k)
                    if (p[v.data + k] < 0x20 || p[v.data + k] > 0x7E)
                        return XlAttributeRefused(why, *given(0x81), t, " with bytes other than text");
                break;
            }
            case 0x4F: {   // BeginFontHeader: a new font, named as a form's
                const XlNameRef f = name(0xA8);
                if (!XlFormFontName(p, f))
                    return XlFontRefused(why, i, "the download of the font ", p, f, " named as the job's fonts are");
                if (findFont(f) != kXlMaxFonts)
                    return XlFontRefused(why, i, "the font ", p, f, " downloaded twice");
                if (cFonts == kXlMaxFonts) return Foreign(why, i, "more fonts than a form downloads");
                open = t;
                openFont = f;
                header = XlFontHeaderRead{};
                break;
            }
            case 0x51:   // EndFontHeader: the font is there, its header whole
                if (header.stage != XlFontHeaderRead::Done)
                    return XlFontDataRefused(why, i, "the font header of ", p, openFont, "cut short");
                fontKind[cFonts] = header.kind;
                fonts[cFonts++] = openFont;
                open = 0;
                break;
            case 0x52: {   // BeginChar: of a font the form downloaded
                const XlNameRef f = name(0xA8);
                const size_t k = findFont(f);
                if (k == kXlMaxFonts)
                    return XlFontRefused(why, i, "characters for the font ", p, f, " not downloaded by the form");
                open = t;
                openFont = f;
                openKind = fontKind[k];
                break;
            }
            case 0x54: open = 0; break;
            case 0x50:     // ReadFontHeader: its length a uint16, a uint32 only past 65,535
                if (value(0xA7).tag == 0xC2 && value(0xA7).v <= 0xFFFF)
                    return XlAttributeRefused(why, *given(0xA7), t, " as a uint32");
                want = Exact;
                wantBytes = static_cast<size_t>(value(0xA7).v);
                break;
            case 0x53:     // ReadChar
                want = Exact;
                wantBytes = static_cast<size_t>(value(0xA3).v);
                wantCode = value(0xA2).v;
                wantSizeTag = value(0xA3).tag;
                break;
            case 0x55: {   // RemoveFont: one the form downloaded, not in use
                const XlNameRef f = name(0xA8);
                const size_t k = findFont(f);
                if (k == kXlMaxFonts)
                    return XlFontRefused(why, i, "the removal of the font ", p, f, ", not one of the form's");
                for (int g = 0; g <= gs; ++g)
                    if (SameXlName(p, fontOf[g], f))
                        return XlFontRefused(why, i, "the removal of the font ", p, f, " while in use");
                fonts[k] = fonts[--cFonts];
                fontKind[k] = fontKind[cFonts];
                break;
            }
            case 0x6F: {   // SetFont: one the form downloaded, or one the printer has
                const XlNameRef f = name(0xA8);
                if (findFont(f) == kXlMaxFonts && !XlResidentFontName(p, f))
                    return XlFontRefused(why, i, "the font ", p, f, ", neither downloaded by the form nor the printer's");
                fontOf[gs] = f;
                break;
            }
            case 0xA8: {   // Text: in the font set, from the cursor, its spacing as long as its text
                if (fontOf[gs].n == 0) return XlRefused(why, i, "the PCL XL operator ", t, " without a font");
                if (!cursorOf[gs]) return XlRefused(why, i, "the PCL XL operator ", t, " before any SetCursor");
                const size_t count = value(0xAB).count;
                if ((given(0xAF) && value(0xAF).count != count) || (given(0xB0) && value(0xB0).count != count))
                    return FormFault::Garbled;
                break;
            }
            case 0x61:     // PushGS: the state copied
                if (gs == kXlMaxGraphicsStates)
                    return Foreign(why, i, "graphics states nested deeper than a form's");
                ++gs;
                fontOf[gs] = fontOf[gs - 1];
                cursorOf[gs] = cursorOf[gs - 1];
                spaceOf[gs] = spaceOf[gs - 1];
                paletteOf[gs] = paletteOf[gs - 1];
                break;
            case 0x6A: {   // SetColorSpace: gray or RGB, a palette of 2, 16 or 256 of its colours
                const uint8_t space = static_cast<uint8_t>(value(0x03).v);
                const size_t components = space == 2 ? 3 : 1;
                size_t entries = 0;
                if (given(0x06)) {
                    const size_t bytes = value(0x06).count;
                    entries = bytes / components;
                    if (bytes % components != 0 || (entries != 2 && entries != 16 && entries != 256)) {
                        XlAttributeRefused(why, *given(0x06), t, " of ");
                        SayNumber(why, static_cast<long long>(bytes));
                        Say(why, space == 2 ? " bytes, not 2, 16 or 256 RGB colours" : " bytes, not 2, 16 or 256 grays");
                        return FormFault::Foreign;
                    }
                }
                spaceOf[gs] = space;
                paletteOf[gs] = entries;
                break;
            }
            case 0x70: {   // SetLineDash: dashes of some length
                if (!given(0x4A)) break;
                const XlValue& v = value(0x4A);
                unsigned long total = 0;
                for (size_t k = 0; k < v.count; ++k) total += p[v.data + 2 * k] | p[v.data + 2 * k + 1] << 8;
                if (total == 0) return XlAttributeRefused(why, *given(0x4A), t, " of zeros only (no dash)");
                break;
            }
            case 0x81:     // SetCharSubMode: off or on
                if (p[value(0xAC).data] > 1)
                    return XlAttributeRefused(why, *given(0xAC), t, " with another mode than 0 or 1");
                break;
            case 0x6B: case 0xA0: case 0xA1:   // SetCursor, Rectangle, RectanglePath: the cursor set
                cursorOf[gs] = true;
                break;
            case 0x85: case 0x62: case 0x68: case 0x69:   // NewPath and the clips: the path and cursor gone
                cursorOf[gs] = false;
                break;
            case 0x60:     // PopGS
                if (gs == 0) return FormFault::Garbled;
                --gs;
                break;
            case 0x63: case 0x79: {   // SetBrushSource, SetPenSource: of the colour space, or a pattern the form defined
                if (given(0x09) || given(0x0B)) {
                    const XlAttribute& colour = given(0x09) ? *given(0x09) : *given(0x0B);
                    const uint8_t space = given(0x09) ? 1 : 2;
                    if (spaceOf[gs] != 3 && spaceOf[gs] != space)
                        return XlAttributeRefused(why, colour, t, space == 1 ? " in an RGB colour space" : " in a gray colour space");
                }
                if (!given(0x08)) break;
                const long long id = value(0x08).v;
                bool defined = false;
                for (size_t k = 0; k < cPatterns && !defined; ++k) defined = patterns[k] == id;
                if (!defined)
                    return XlAttributeRefused(why, *given(0x08), t, " (a pattern the form did not define)", true);
                break;
            }
            case 0x95: case 0x9D: {   // BezierRelPath, LineRelPath: from the cursor, the points follow
                if (!cursorOf[gs]) return XlRefused(why, i, "the PCL XL operator ", t, " before any SetCursor");
                const long long points = value(0x4D).v;
                if (t == 0x95 && points % 3 != 0) return FormFault::Garbled;
                want = Exact;
                wantBytes = static_cast<size_t>(points) * (value(0x50).v == 1 ? 2 : 4);
                break;
            }
            case 0xB0: case 0xB3: {   // BeginImage, BeginRastPattern
                image = XlImage{};
                image.open = true;
                image.known = true;
                image.direct = value(0x64).v == 0;
                const long long depth = value(0x62).v;
                image.bits = depth == 0 ? 1 : depth == 1 ? 4 : 8;
                image.width = static_cast<size_t>(value(0x6C).v);
                image.height = static_cast<size_t>(value(0x6B).v);
                image.rows = 0;
                // An image at the cursor; either of the colour space the
                // form set: indexed, through a palette of as many entries as
                // its depth gives; direct, one component (gray) or three
                // (RGB) a dot.
                const uint8_t* size = p + value(0x67).at + 1;   // DestinationSize: some dots each way
                if ((size[0] == 0 && size[1] == 0) || (size[2] == 0 && size[3] == 0))
                    return XlAttributeRefused(why, *given(0x67), t, " of no size");
                if (t == 0xB0 && !cursorOf[gs])
                    return XlRefused(why, i, "the PCL XL operator ", t, " before any SetCursor");
                if (spaceOf[gs] == 3) return XlRefused(why, i, "the PCL XL operator ", t, " before any SetColorSpace");
                image.components = image.direct && spaceOf[gs] == 2 ? 3 : 1;
                if (!image.direct && paletteOf[gs] != (size_t{1} << image.bits)) {
                    XlRefused(why, i, "the PCL XL operator ", t, " of ");
                    SayNumber(why, static_cast<long long>(image.bits));
                    Say(why, "-bit indexed colour with ");
                    if (paletteOf[gs] == 0) {
                        Say(why, "no palette");
                    } else {
                        Say(why, "a palette of ");
                        SayNumber(why, static_cast<long long>(paletteOf[gs]));
                        Say(why, " entries");
                    }
                    return FormFault::Foreign;
                }
                open = t;
                if (t == 0xB3) {
                    const int16_t id = static_cast<int16_t>(value(0x69).v);
                    bool defined = false;
                    for (size_t k = 0; k < cPatterns && !defined; ++k) defined = patterns[k] == id;
                    if (!defined) {
                        if (cPatterns == kXlMaxPatterns) return Foreign(why, i, "more patterns than a form defines");
                        patterns[cPatterns++] = id;
                    }
                }
                break;
            }
            case 0xB1: case 0xB4: {   // ReadImage, ReadRastPattern: the image's next rows, within it
                const size_t start = static_cast<size_t>(value(0x6D).v);
                const size_t rows = static_cast<size_t>(value(0x63).v);
                if (start != image.rows) {
                    XlAttributeRefused(why, *given(0x6D), t, " out of order (row ", true);
                    SayNumber(why, static_cast<long long>(image.rows));
                    Say(why, " next)");
                    return FormFault::Foreign;
                }
                if (rows > image.height - image.rows) {
                    XlAttributeRefused(why, *given(0x63), t, " past its SourceHeight of ", true);
                    SayNumber(why, static_cast<long long>(image.height));
                    return FormFault::Foreign;
                }
                image.rows += rows;
                want = Rows;
                wantRows = rows;
                wantMode = static_cast<int>(value(0x65).v);
                break;
            }
            case 0xB2: case 0xB5:   // EndImage, EndRastPattern: after every row
                if (image.rows != image.height) {
                    XlRefused(why, i, "the PCL XL operator ", t, " after ");
                    SayNumber(why, static_cast<long long>(image.rows));
                    Say(why, " of its ");
                    SayNumber(why, static_cast<long long>(image.height));
                    Say(why, " rows");
                    return FormFault::Foreign;
                }
                image.open = false;
                open = 0;
                break;
            default: break;
            }
            need = 1;
            afterOperator = true;
            dataOp = t;
            dataAllowed = o->data;
            dataDue = o->data;
            if (!o->data) want = NoData;
            if (t != 0x47) ++operators;   // the driver's comments are no drawing
            cAttrs = 0;
        } else {
            return FormFault::Garbled;
        }
        i += need;
    }
    if (dataDue) return FormFault::Cut;
    if (operators == 0) return FormFault::Empty;
    if (!afterOperator || havePending || cAttrs) return FormFault::Cut;
    if (open || gs > 0) return FormFault::Unclosed;
    if (cFonts > 0) return XlFontRefused(why, n, "the font ", p, fonts[0], " downloaded and never removed");
    return FormFault::None;
}

// A form file's bytes, by their language.
inline FormFault CheckForm(const uint8_t* p, size_t n, FormFinding* why = nullptr) {
    switch (LanguageOfForm(p, n)) {
    case FormLanguage::Pcl5: return CheckPcl5Form(p, n, why);
    case FormLanguage::PclXl: return CheckPclXlForm(p, n, why);
    default: return n == 0 ? FormFault::Empty : FormFault::Garbled;
    }
}

}  // namespace rxform
