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
// printing, a page eject, a session or stream of its own) would change the
// jobs of everyone who prints with it, whoever sealed its digest again. A
// form is read against what the driver's own form writers put into forms;
// anything else is FormFault::Foreign, and `FormFinding` names it.
struct FormFinding {
    size_t at = 0;        // the offset of what was found
    char what[96] = {};   // what it is, in words ("a job break (ESC%-12345X)")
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

// The PCL 5e commands of the driver's forms, inside the macro: cursor and
// text (ESC&a, ESC&k, ESC&d, ESC&p#X, ESC&s, ESC&t, ESC&u, line spacing
// ESC&l#C and ESC&l#D), fonts (ESC( and ESC) with their downloads),
// raster, rectangles, patterns and colour (ESC*b, ESC*c, ESC*g, ESC*i,
// ESC*l, ESC*m, ESC*p, ESC*r, ESC*t, ESC*v). `letter` is the command's
// final letter in upper case.
inline bool Pcl5Drawing(uint8_t c1, uint8_t c2, uint8_t letter) {
    auto in = [letter](const char* letters) {
        for (; *letters; ++letters)
            if (static_cast<uint8_t>(*letters) == letter) return true;
        return false;
    };
    if (c1 == '(' || c1 == ')') return true;
    if (c1 == '&') {
        switch (c2) {
        case 'a': return in("CHRVP");
        case 'k': return in("HSG");
        case 'd': return in("D@");
        case 'p': return in("X");
        case 's': return in("C");
        case 't': return in("P");
        case 'u': return in("D");
        case 'l': return in("CD");
        default: return false;
        }
    }
    if (c1 == '*') {
        switch (c2) {
        case 'b': return in("MWVY");
        case 'c': return in("ABDEFGHKLPQRSTVWXYZ");
        case 'g': return in("W");
        case 'i': return in("W");
        case 'l': return in("OR");
        case 'm': return in("W");
        case 'p': return in("XYPR");
        case 'r': return in("ABCFSTUQ");
        case 't': return in("RJIHVK");
        case 'v': return in("ABCINOSTW");
        default: return false;
        }
    }
    return false;
}

// The HP-GL/2 commands of the driver's forms: drawing, its state, labels
// and comments; never a page advance (PG), a replot (RP), a plot of its
// own (BP, PS) or an output or query command.
inline bool Gl2Drawing(uint8_t a, uint8_t b) {
    static constexpr char kAllowed[] =
        "AA AC AD AR AT BR BZ CF CI CO CP CR DI DR DT DV EA EP ER ES EW FI FN FP FT IN IP IR IW LA LB LM LO LT MC "
        "NP PA PC PD PE PM PP PR PU PW RA RF RO RR SA SB SC SD SI SL SP SR SS ST SV TD TR UL WG WU";
    for (size_t k = 0; k + 1 < sizeof kAllowed; k += 3)
        if (static_cast<uint8_t>(kAllowed[k]) == a && static_cast<uint8_t>(kAllowed[k + 1]) == b) return true;
    return false;
}

inline bool Letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The end of a parameterized PCL 5e command whose value fields start at k:
// after its upper-case final letter (or where the bytes end).
inline size_t Pcl5CommandEnd(const uint8_t* p, size_t n, size_t k) {
    while (k < n) {
        const uint8_t c = p[k++];
        if (c >= '@' && c <= '^') break;
    }
    return k;
}

}  // namespace detail

// ---- PCL 5e --------------------------------------------------------------------------------

// A PCL 5e form: a macro definition (ESC&f#Y ESC&f0X ... ESC&f1X, then
// ESC&f9X or ESC&f10X to keep it), its data commands whole, HP-GL/2 parts
// (the driver's comment among them) read to their end. Inside the macro
// only drawing (detail::Pcl5Drawing, detail::Gl2Drawing); outside it only
// the macro's own commands and the digest's comment after it.
inline FormFault CheckPcl5Form(const uint8_t* p, size_t n, FormFinding* why = nullptr) {
    if (n == 0) return FormFault::Empty;
    if (CheckFormDigest(p, n, FormLanguage::Pcl5) == FormDigest::Differs) return FormFault::Changed;
    size_t jobBreak = 0;
    if (detail::FindJobBreak(p, n, &jobBreak)) return detail::JobBreak(why, p, n, jobBreak);
    size_t i = 0;
    bool opened = false, closed = false;
    while (i < n) {
        if (p[i] != 0x1B) {
            // Text and control codes: drawing inside the macro; outside it
            // they would print on the job's page (line ends aside).
            if (!opened || closed) {
                if (p[i] != '\r' && p[i] != '\n')
                    return detail::Foreign(why, i, "text outside the form's macro");
            }
            ++i;
            continue;
        }
        if (i + 1 >= n) return FormFault::Cut;
        const uint8_t c1 = p[i + 1];
        const bool inside = opened && !closed;
        if (c1 == '%') {
            // ESC%#A and ESC%#B (HP-GL/2): a number and a letter.
            size_t k = i + 2;
            const bool sign = k < n && (p[k] == '-' || p[k] == '+');
            if (sign) ++k;
            while (k < n && p[k] >= '0' && p[k] <= '9') ++k;
            if (k >= n) return FormFault::Cut;
            const uint8_t f = p[k];
            if (f != 'A' && f != 'B' && f != 'X') return FormFault::Garbled;
            if (f == 'X' || sign) return detail::Foreign(why, i, "the command ", p + i, k + 1 - i, ", which is no drawing");
            i = k + 1;
            if (f != 'B') continue;
            // HP-GL/2 to the next escape, command by command; a comment's
            // ("CO") or label's ("LB") text and encoded polylines ("PE") to
            // their end, whatever bytes they hold. Outside the macro only
            // the digest's comment.
            uint8_t labelEnd = 0x03;
            while (i < n && p[i] != 0x1B) {
                if (!detail::Letter(p[i])) {
                    ++i;
                    continue;
                }
                if (i + 1 >= n) return FormFault::Cut;
                if (!detail::Letter(p[i + 1])) return detail::Foreign(why, i, "the HP-GL/2 text ", p + i, 2, ", which is no command");
                const uint8_t a = static_cast<uint8_t>(p[i] & 0xDF);
                const uint8_t b = static_cast<uint8_t>(p[i + 1] & 0xDF);
                if (!detail::Gl2Drawing(a, b) || (!inside && !(a == 'C' && b == 'O'))) {
                    const uint8_t pair[2] = {a, b};
                    return detail::Foreign(why, i, "the HP-GL/2 command ", pair, 2, ", which is no drawing");
                }
                i += 2;
                if (a == 'C' && b == 'O') {
                    size_t q = i;
                    while (q < n && (p[q] == ' ' || p[q] == ',')) ++q;
                    if (q < n && p[q] == '"') {
                        size_t e = q + 1;
                        while (e < n && p[e] != '"') ++e;
                        if (e >= n) return FormFault::Cut;
                        i = e + 1;
                    }
                } else if (a == 'L' && b == 'B') {
                    size_t e = i;
                    while (e < n && p[e] != labelEnd) ++e;
                    if (e >= n) return FormFault::Cut;
                    i = e + 1;
                } else if (a == 'P' && b == 'E') {
                    size_t e = i;
                    while (e < n && p[e] != ';' && p[e] != 0x1B) ++e;
                    i = e;
                } else if (a == 'D' && b == 'T') {
                    // The label terminator: the next character, unless the
                    // command ends there.
                    if (i < n && p[i] != ';' && p[i] != 0x1B) labelEnd = p[i++];
                    else labelEnd = 0x03;
                }
            }
            continue;
        }
        if (c1 >= '!' && c1 <= '/') {
            // Parameterized: ESC, the group character, the parameter
            // character, then value fields, each a number and a letter (lower
            // case goes on, upper case ends).
            if (i + 2 >= n) return FormFault::Cut;
            const uint8_t c2 = p[i + 2];
            size_t k = i + 3;
            for (;;) {
                if (k < n && (p[k] == '-' || p[k] == '+')) ++k;
                long value = 0;
                bool fraction = false;
                while (k < n && ((p[k] >= '0' && p[k] <= '9') || p[k] == '.')) {
                    if (p[k] == '.') fraction = true;
                    else if (!fraction && value < 100000000) value = value * 10 + (p[k] - '0');
                    ++k;
                }
                if (k >= n) return FormFault::Cut;
                const uint8_t f = p[k++];
                const bool last = f >= '@' && f <= '^';
                const uint8_t letter = static_cast<uint8_t>(last ? f : f - 0x20);
                if (!last && !(f >= '`' && f <= '~')) return FormFault::Garbled;
                // Commands followed by `value` bytes of data.
                const bool data = (c1 == '*' && (c2 == 'b' || c2 == 'v' || c2 == 'm' || c2 == 'c' || c2 == 'o' ||
                                                 c2 == 'i' || c2 == 'l' || c2 == 'g') &&
                                   (letter == 'W' || letter == 'V')) ||
                                  ((c1 == '(' || c1 == ')') && (c2 == 's' || c2 == 'f') && letter == 'W') ||
                                  (c1 == '&' && (c2 == 'n' || c2 == 'b') && letter == 'W') ||
                                  (c1 == '&' && c2 == 'p' && letter == 'X');
                if (c1 == '&' && c2 == 'f') {
                    // The macro's own commands: its number before it opens,
                    // open, close, then keep it.
                    bool ok = false;
                    if (letter == 'Y') ok = !opened;
                    else if (letter == 'X' && value == 0) ok = !opened;
                    else if (letter == 'X' && value == 1) ok = opened && !closed;
                    else if (letter == 'X' && (value == 9 || value == 10)) ok = closed;
                    if (!ok)
                        return detail::Foreign(why, i, "the command ", p + i, detail::Pcl5CommandEnd(p, n, k - 1) - i,
                                               ", which is no drawing");
                    if (letter == 'X' && value == 0) opened = true;
                    if (letter == 'X' && value == 1) closed = true;
                } else if (!inside || !detail::Pcl5Drawing(c1, c2, letter)) {
                    return detail::Foreign(why, i, "the command ", p + i, detail::Pcl5CommandEnd(p, n, k - 1) - i,
                                           inside ? ", which is no drawing" : " outside the form's macro");
                }
                if (data) {
                    if (value < 0 || static_cast<size_t>(value) > n - k) return FormFault::Cut;
                    k += static_cast<size_t>(value);
                }
                if (last) break;
            }
            i = k;
            continue;
        }
        // Two-character commands: a printer reset (ESC E) ends the job's
        // settings, the others (margins, display functions) are no drawing.
        if (c1 == 'E') return detail::Foreign(why, i, "a printer reset (ESC E)");
        return detail::Foreign(why, i, "the command ", p + i, 2, ", which is no drawing");
    }
    if (!opened) return FormFault::Empty;
    return closed ? FormFault::None : FormFault::Unclosed;
}

// ---- PCL XL --------------------------------------------------------------------------------

namespace detail {

// The image being read by a PCL XL form: what its rows hold.
struct XlImage {
    bool open = false;
    bool known = false;      // its width, depth and mapping were given
    size_t width = 0;        // dots a row
    size_t bits = 0;         // bits a dot (indexed), or a component (direct)
    bool direct = false;     // direct colour: one or three components a dot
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
    default: return true;
    }
}

}  // namespace detail

namespace detail {

// The PCL XL operators of the driver's forms: comments, fonts and their
// characters, the graphics state, paths and their painting, text, images,
// raster patterns and scan lines.
inline bool XlDrawing(uint8_t t) {
    if (t == 0x47) return true;                              // Comment
    if (t >= 0x4F && t <= 0x55) return true;                 // font headers, characters, their removal
    if (t == 0x56 || t == 0x57 || t == 0x58) return true;    // SetCharAttributes, SetDefaultGS, SetColorTreatment
    if (t >= 0x60 && t <= 0x86) return true;                 // graphics state, paths
    if (t >= 0x91 && t <= 0xA3) return true;                 // figures and their paths
    if (t == 0xA8 || t == 0xA9) return true;                 // Text, TextPath
    if (t >= 0xB0 && t <= 0xB9 && t != 0xB7) return true;    // images, raster patterns, scans
    return false;
}

inline const char* XlOperatorName(uint8_t t) {
    switch (t) {
    case 0x41: return "BeginSession";
    case 0x42: return "EndSession";
    case 0x43: return "BeginPage";
    case 0x44: return "EndPage";
    case 0x46: return "VendorUnique";
    case 0x48: return "OpenDataSource";
    case 0x49: return "CloseDataSource";
    case 0x4A: return "EchoComment";
    case 0x4B: return "Query";
    case 0x4C: return "Diagnostic3";
    case 0x5B: return "BeginStream";
    case 0x5C: return "ReadStream";
    case 0x5D: return "EndStream";
    case 0x5E: return "ExecStream";
    case 0x5F: return "RemoveStream";
    default: return "of an unknown number";
    }
}

}  // namespace detail

// A PCL XL form: the stream header, then attributes, data and operators,
// each whole, ending after an operator, every Begin operator ended and
// every PushGS popped; data only after an operator, an image's rows only
// between its BeginImage and EndImage, and each block of them decoding
// whole (the rows an image names, from exactly the bytes of its block).
inline FormFault CheckPclXlForm(const uint8_t* p, size_t n, FormFinding* why = nullptr) {
    if (n == 0) return FormFault::Empty;
    if (CheckFormDigest(p, n, FormLanguage::PclXl) == FormDigest::Differs) return FormFault::Changed;
    size_t jobBreak = 0;
    if (detail::FindJobBreak(p, n, &jobBreak)) return detail::JobBreak(why, p, n, jobBreak);
    size_t i = 0;
    while (i < n && p[i] != '\n') ++i;
    if (i >= n) return FormFault::Cut;
    ++i;
    int depth[6] = {};  // image, raster pattern, scan, char, font header, stream
    int gs = 0, operators = 0;
    bool afterOperator = true;
    auto scalar = [](uint8_t t) -> size_t {
        switch (t & 0x07) {
        case 0: return 1;
        case 1: case 3: return 2;
        default: return 4;
        }
    };
    // The whole-number attributes of the operator being read that tell an
    // image's rows (ColorDepth, BlockHeight, ColorMapping, CompressMode,
    // SourceWidth); a generation marks those given to this operator.
    struct Number {
        unsigned generation = 0;
        long long v = 0;
    } numbers[5];
    auto slot = [](uint8_t id) {
        switch (id) {
        case 0x62: return 0;
        case 0x63: return 1;
        case 0x64: return 2;
        case 0x65: return 3;
        case 0x6C: return 4;
        default: return -1;
        }
    };
    unsigned generation = 1;
    bool valueNumber = false;   // the last value was a whole-number scalar
    long long value = 0;
    auto given = [&](uint8_t id, long long* out) {
        const int k = slot(id);
        if (k < 0 || numbers[k].generation != generation) return false;
        *out = numbers[k].v;
        return true;
    };
    detail::XlImage image;
    // A ReadImage waiting for its data: the block's rows and compression.
    bool readPending = false, readKnown = false;
    size_t readRows = 0;
    int readMode = 0;
    bool dataAllowed = false;   // the last thing read was an operator
    while (i < n) {
        const uint8_t t = p[i];
        if (t == 0x00 || (t >= 0x09 && t <= 0x0D) || t == 0x20) {
            ++i;
            continue;
        }
        afterOperator = false;
        const bool mayBeData = dataAllowed;
        dataAllowed = false;
        if (readPending && t != 0xFA && t != 0xFB) return FormFault::Garbled;   // ReadImage without its rows
        size_t need = 0;
        if (t >= 0xC0 && t <= 0xC5) {
            need = 1 + scalar(t);
            if (need <= n - i) {
                const uint8_t* q = p + i + 1;
                valueNumber = true;
                switch (t & 0x07) {
                case 0: value = q[0]; break;
                case 1: value = q[0] | q[1] << 8; break;
                case 2: value = static_cast<long long>(q[0] | q[1] << 8 | q[2] << 16 | static_cast<uint32_t>(q[3]) << 24); break;
                case 3: value = static_cast<int16_t>(q[0] | q[1] << 8); break;
                case 4: value = static_cast<int32_t>(q[0] | q[1] << 8 | q[2] << 16 | static_cast<uint32_t>(q[3]) << 24); break;
                default: valueNumber = false; break;
                }
            }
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
            valueNumber = false;
        } else if (t >= 0xD0 && t <= 0xD5) {
            need = 1 + 2 * scalar(t);
            valueNumber = false;
        } else if (t >= 0xE0 && t <= 0xE5) {
            need = 1 + 4 * scalar(t);
            valueNumber = false;
        } else if (t == 0xF8 || t == 0xF9) {
            need = t == 0xF8 ? 2 : 3;
            if (need <= n - i && t == 0xF8 && valueNumber && slot(p[i + 1]) >= 0)
                numbers[slot(p[i + 1])] = Number{generation, value};
            valueNumber = false;
        } else if (t == 0xFA || t == 0xFB) {
            // Embedded data: only after the operator it belongs to.
            if (!mayBeData) return FormFault::Garbled;
            size_t head = t == 0xFA ? 5 : 2, size = 0;
            if (i + head > n) return FormFault::Cut;
            size = t == 0xFA ? (p[i + 1] | (static_cast<size_t>(p[i + 2]) << 8) | (static_cast<size_t>(p[i + 3]) << 16) |
                                (static_cast<size_t>(p[i + 4]) << 24))
                             : p[i + 1];
            need = head + size;
            if (need > n - i) return FormFault::Cut;
            if (readPending) {
                readPending = false;
                if (readKnown && !image.direct &&
                    !detail::XlBlockDecodes(p + i + head, size, readRows, detail::XlRowBytes(image.width, image.bits),
                                            readMode))
                    return FormFault::Garbled;
                // Direct colour: one component (gray) or three (RGB) a dot,
                // as the colour space in force says; either decoding whole.
                if (readKnown && image.direct &&
                    !detail::XlBlockDecodes(p + i + head, size, readRows,
                                            detail::XlRowBytes(image.width, image.bits), readMode) &&
                    !detail::XlBlockDecodes(p + i + head, size, readRows,
                                            detail::XlRowBytes(image.width, 3 * image.bits), readMode))
                    return FormFault::Garbled;
            }
        } else if (t >= 0x41 && t <= 0xBF) {
            // Only the operators of a form page: no session, page, data
            // source, stream or query of its own.
            if (!detail::XlDrawing(t)) {
                if (why) {
                    why->at = i;
                    why->what[0] = 0;
                    detail::Say(why, "the PCL XL operator ");
                    detail::Say(why, detail::XlOperatorName(t));
                    detail::Say(why, ", which is no drawing");
                }
                return FormFault::Foreign;
            }
            need = 1;
            afterOperator = true;
            // Embedded data follows the operators that read it: font
            // headers and characters, image and pattern rows, scan lines,
            // and the points of lines and curves.
            dataAllowed = t == 0x50 || t == 0x53 || t == 0xB1 || t == 0xB4 || t == 0xB9 || t == 0x93 || t == 0x95 ||
                          t == 0x9B || t == 0x9D;
            if (t != 0x47) ++operators;  // the driver's Comment is no drawing
            auto pair = [&](int k, uint8_t begin, uint8_t end) {
                if (t == begin) ++depth[k];
                if (t == end) --depth[k];
            };
            pair(0, 0xB0, 0xB2);
            pair(1, 0xB3, 0xB5);
            pair(2, 0xB6, 0xB8);
            pair(3, 0x52, 0x54);
            pair(4, 0x4F, 0x51);
            pair(5, 0x5B, 0x5D);
            for (int d : depth)
                if (d < 0) return FormFault::Garbled;   // an end without its begin
            if (t == 0x61) ++gs;  // PushGS
            if (t == 0x60 && --gs < 0) return FormFault::Garbled;  // PopGS
            long long mapping = 0, bits = 0, width = 0, rows = 0, mode = 0;
            switch (t) {
            case 0xB0:   // BeginImage: ColorMapping, ColorDepth, SourceWidth
                if (image.open) return FormFault::Garbled;
                image = detail::XlImage{};
                image.open = true;
                image.known = given(0x64, &mapping) && given(0x62, &bits) && given(0x6C, &width) &&
                              (mapping == 0 || mapping == 1) && bits >= 0 && bits <= 2 && width > 0 &&
                              width <= 0xFFFF;
                if (image.known) {
                    image.direct = mapping == 0;
                    image.bits = bits == 0 ? 1 : bits == 1 ? 4 : 8;
                    image.width = static_cast<size_t>(width);
                }
                break;
            case 0xB1:   // ReadImage: BlockHeight, CompressMode; its rows follow
                if (!image.open) return FormFault::Garbled;
                readPending = true;
                readKnown = image.known && given(0x63, &rows) && given(0x65, &mode) && rows > 0 && rows <= 0xFFFF &&
                            (mode == 0 || mode == 1 || mode == 3);
                readRows = static_cast<size_t>(rows);
                readMode = static_cast<int>(mode);
                break;
            case 0xB2:   // EndImage
                image.open = false;
                break;
            default: break;
            }
            ++generation;
            valueNumber = false;
        } else {
            return FormFault::Garbled;
        }
        if (need > n - i) return FormFault::Cut;
        i += need;
    }
    if (readPending) return FormFault::Cut;
    if (operators == 0) return FormFault::Empty;
    if (!afterOperator) return FormFault::Cut;
    for (int d : depth)
        if (d > 0) return FormFault::Unclosed;
    return gs > 0 ? FormFault::Unclosed : FormFault::None;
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
