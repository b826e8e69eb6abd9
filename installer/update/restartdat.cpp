// Restart.dat: fields, lines, files and the writer's order of lines.
#include "restartdat.h"
#include "wizardtext.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rx/checksum.h"
#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {

const char kHex[] = "0123456789ABCDEF";

// '!' parts the fields and '%' opens an escape, so neither may stand bare inside one. Control
// bytes include CR and LF, which would end the line early. In the UTF-8 form every byte from 0x80
// up is escaped too, which leaves the field plain ASCII.
bool NeedsEscape(unsigned char b, bool utf8) {
    return b == '!' || b == '%' || b < 0x20 || b == 0x7F || (utf8 && b >= 0x80);
}

void Escape(std::string& out, std::string_view bytes, bool utf8) {
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (NeedsEscape(b, utf8)) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += ch;
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns "%21" back into '!', with hex digits in either case. A '%' without two hex digits after it
// is kept as an ordinary character, so a damaged field still decodes to something instead of
// failing.
std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The text in the ANSI code page, or false when it does not come back
// unchanged.
bool ToAnsi(std::u16string_view text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    const int n = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    // Best-fit mapping is off and usedDefault is watched, so a character the code page lacks makes
    // the call report a loss instead of quietly becoming a look-alike or a '?'.
    int len = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), n, nullptr, 0, nullptr, &usedDefault);
    if (len <= 0 || usedDefault) return false;
    out.resize(static_cast<size_t>(len));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), n, out.data(), len, nullptr, &usedDefault);
    if (usedDefault) return false;
    // The bytes are converted back and compared with the input, because the flags alone do not
    // prove that the text survives a round trip.
    std::u16string back(static_cast<size_t>(n) * 2 + 2, u'\0');
    int m = MultiByteToWideChar(CP_ACP, 0, out.data(), len, back.data(), static_cast<int>(back.size()));
    return m == n && std::u16string_view(back.data(), static_cast<size_t>(m)) == text;
}

// Empty input returns early because MultiByteToWideChar fails on a length of zero. Bytes it cannot
// convert also give an empty string.
std::u16string FromAnsi(std::string_view bytes) {
    if (bytes.empty()) return {};
    std::u16string out(bytes.size() + 1, u'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// Four digits is a minimum, not a limit: 0x100 gives "0100" and 0x12345 gives "12345".
std::string Hex(uint32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04x", code);
    return buf;
}

// Stops at the first character that is no hex digit, and no digits at all give 0. Beyond eight
// digits only the low 32 bits remain.
uint32_t ParseHex(std::string_view s) {
    uint32_t v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) break;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

// Takes an optional sign and then digits up to the first other character: "12ab" gives 12, and an
// empty string gives 0.
int ParseDecimal(std::string_view s) {
    long v = 0;
    size_t i = 0;
    bool negative = !s.empty() && s[0] == '-';
    if (negative || (!s.empty() && s[0] == '+')) ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 0x7FFFFFFF) break;
    }
    return static_cast<int>(negative ? -v : v);
}

}  // namespace

// "%~" marks the UTF-8 form, used when the ANSI code page cannot hold the text. The mark cannot be
// confused with ANSI text, since a real '%' is written there as "%25": a name "%~" becomes "%25~".
std::string EncodeRestartField(std::u16string_view text) {
    std::string ansi, out;
    if (ToAnsi(text, ansi)) {
        Escape(out, ansi, false);
    } else {
        out = "%~";
        Escape(out, rx::ToUtf8(std::u16string(text)), true);
    }
    return out;
}

// The mark must be looked for before unescaping; afterwards a name that really begins with "%~"
// would look the same as the mark.
std::u16string DecodeRestartField(std::string_view field) {
    if (field.size() >= 2 && field[0] == '%' && field[1] == '~') return rx::FromUtf8(Unescape(field.substr(2)));
    return FromAnsi(Unescape(field));
}

// A printer gives, for example, "PRT:Drv!0100!Office!LPT1:!DEFAULT", a driver "DRV:Drv!0100!1280",
// each ended by CR LF. DEFAULT must come before LOCATION, because ParseRestartLine looks for them
// in that order. An empty result means that the kind is neither of the two or the line is over the
// cap, so callers can test for it.
std::string FormatRestartLine(const RestartLine& l) {
    std::string s;
    if (l.kind == RestartLine::Printer) {
        s = "PRT:" + EncodeRestartField(l.driver) + "!" + Hex(l.code) + "!" + EncodeRestartField(l.printer) + "!" +
            EncodeRestartField(l.port);
        if (l.isDefault) s += "!DEFAULT";
        if (!l.location.empty()) s += "!LOCATION:" + EncodeRestartField(l.location);
    } else if (l.kind == RestartLine::Driver) {
        s = "DRV:" + EncodeRestartField(l.driver) + "!" + Hex(l.code) + "!" + std::to_string(l.oscode);
    } else {
        return {};
    }
    s += "\r\n";
    // The cap counts the CR LF. ParseRestartLine gets its text without it and adds 2, so both
    // sides hold the same limit.
    if (s.size() > kRestartLineCap) return {};
    return s;
}

// Expects a line without its CR LF. The kind is set only once all the required separators are
// found, so a line that is too long, too short or of another type comes back with the kind a new
// RestartLine has, which ReadRestartRecord tests as Unknown.
RestartLine ParseRestartLine(std::string_view t) {
    RestartLine l;
    if (t.size() + 2 > kRestartLineCap) return l;
    const size_t npos = std::string_view::npos;
    if (t.substr(0, 4) == "PRT:") {
        t.remove_prefix(4);
        size_t a = t.find('!');
        // Each search depends on the one before: npos + 1 wraps to 0, and without the test the
        // search would start again at the front and find a wrong separator.
        size_t b = a == npos ? npos : t.find('!', a + 1);
        size_t c = b == npos ? npos : t.find('!', b + 1);
        if (c == npos) return l;
        size_t d = t.find('!', c + 1);
        l.kind = RestartLine::Printer;
        l.driver = DecodeRestartField(t.substr(0, a));
        l.code = ParseHex(t.substr(a + 1, b - a - 1));
        l.printer = DecodeRestartField(t.substr(b + 1, c - b - 1));
        l.port = DecodeRestartField(t.substr(c + 1, d == npos ? npos : d - c - 1));
        if (d != npos && t.substr(d + 1, 7) == "DEFAULT") {
            l.isDefault = true;
            // Moves on to the separator after DEFAULT, so that a location is found with or without
            // DEFAULT before it.
            d = t.find('!', d + 1);
        }
        // The 10 is the separator plus the nine characters of "LOCATION:". The location takes all
        // that remains of the line.
        if (d != npos && t.substr(d + 1, 9) == "LOCATION:") l.location = DecodeRestartField(t.substr(d + 10));
        return l;
    }
    if (t.substr(0, 4) == "DRV:") {
        t.remove_prefix(4);
        size_t a = t.find('!');
        size_t b = a == npos ? npos : t.find('!', a + 1);
        if (b == npos) return l;
        l.kind = RestartLine::Driver;
        l.driver = DecodeRestartField(t.substr(0, a));
        l.code = ParseHex(t.substr(a + 1, b - a - 1));
        l.oscode = ParseDecimal(t.substr(b + 1));
        return l;
    }
    return l;
}

// Only CR LF ends a line; a lone CR or LF stays in the text. Bytes after the last CR LF go to
// unterminated, so a file that was cut off can be told from a whole one. Empty lines further down
// are kept, which keeps the line numbers right.
RestartFile SplitRestartFile(std::string_view contents) {
    RestartFile f;
    size_t at = 0;
    while (at < contents.size()) {
        size_t end = contents.find("\r\n", at);
        if (end == std::string_view::npos) {
            f.unterminated = std::string(contents.substr(at));
            break;
        }
        if (end == 0) break;  // a file that begins with an empty line holds nothing
        f.lines.emplace_back(contents.substr(at, end - at));
        at = end + 2;
    }
    return f;
}

namespace {

// Always eight lower-case hex digits, the only form ParseSeal accepts. The check covers the line
// without its CR LF.
std::string CheckOf(std::string_view line) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", rx::Crc32(line));
    return buf;
}

constexpr std::string_view kSealPrefix = "END:";

// The checks of a seal line; false when it is no seal that can be read.
bool ParseSeal(std::string_view t, std::vector<std::string>& checks) {
    // A seal reads "END:2!0a1b2c3d,00ff00ff": the number of lines, then one check for each in
    // order. On false, checks may hold part of what was read, so it counts only after true.
    checks.clear();
    if (t.substr(0, kSealPrefix.size()) != kSealPrefix) return false;
    t.remove_prefix(kSealPrefix.size());
    const size_t bang = t.find('!');
    // At most nine digits, so count cannot overflow.
    if (bang == std::string_view::npos || bang == 0 || bang > 9) return false;
    size_t count = 0;
    for (char c : t.substr(0, bang)) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + static_cast<size_t>(c - '0');
    }
    std::string_view rest = t.substr(bang + 1);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view one = rest.substr(0, comma);
        if (one.size() != 8) return false;
        for (char c : one)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        checks.emplace_back(one);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
        // A comma must be followed by another check; one at the end means the list was cut.
        if (rest.empty()) return false;
    }
    // The stated count must match the list. "END:0!" passes, as the seal of a record with no
    // lines.
    return checks.size() == count;
}

}  // namespace

// Returns the lines unchanged with the seal line after them. The input must end in CR LF, or be
// empty, for the seal to stand on a line of its own.
std::string SealRestartLines(std::string_view lines) {
    std::string out(lines);
    std::string checks;
    size_t count = 0;
    for (size_t at = 0; at < lines.size();) {
        const size_t end = lines.find("\r\n", at);
        if (end == std::string_view::npos) break;  // the writers end every line
        checks += (count ? "," : "") + CheckOf(lines.substr(at, end - at));
        ++count;
        at = end + 2;
    }
    out += std::string(kSealPrefix) + std::to_string(count) + "!" + checks + "\r\n";
    return out;
}

// Sorts the lines into those to use and those not to. Without a seal a line only has to parse;
// with one it must also stand before the seal and match the check at its own position. The first
// seal counts and goes into neither list, while a later one is unreadable like any other unknown
// line. Numbers start at 1, as DescribeRestartDamage shows them.
RestartRecord ReadRestartRecord(std::string_view contents) {
    RestartRecord r;
    const RestartFile file = SplitRestartFile(contents);
    // Puts back the CR LF that splitting removed, so unreadableBytes holds the bytes as they stood
    // in the file.
    auto unreadable = [&r](const std::string& text, int number, bool ended) {
        r.unreadable.push_back(text);
        r.unreadableAt.push_back(number);
        r.unreadableBytes += text + (ended ? "\r\n" : "");
    };
    size_t seal = file.lines.size();
    std::vector<std::string> checks;
    for (size_t i = 0; i < file.lines.size(); ++i)
        if (ParseSeal(file.lines[i], checks)) {
            seal = i;
            break;
        }
    r.sealed = seal < file.lines.size();
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const std::string& text = file.lines[i];
        const int number = static_cast<int>(i) + 1;
        if (i == seal) continue;
        bool ok = ParseRestartLine(text).kind != RestartLine::Unknown;
        // Checks go by position, so a lost line also spoils those after it. With checks for A, B
        // and C but only A and C left, C is compared with B's check and fails, and missing becomes
        // 3 - 2 = 1.
        if (r.sealed) ok = ok && i < seal && i < checks.size() && CheckOf(text) == checks[i];
        if (ok) {
            r.lines.push_back(text);
            r.linesAt.push_back(number);
        } else
            unreadable(text, number, true);
    }
    if (r.sealed && checks.size() > seal) r.missing = static_cast<int>(checks.size() - seal);
    // The cut piece is added last and numbered after all whole lines; DescribeRestartDamage and
    // DistrustUnsealedUnsavedPrinters both rely on that place. A seal without its CR LF ends up
    // here too and does not seal the record.
    if (!file.unterminated.empty()) {
        r.cut = true;
        unreadable(file.unterminated, static_cast<int>(file.lines.size()) + 1, false);
    }
    return r;
}

namespace {

// Bytes for a message: what is no printable ASCII (and '"', '\\') as
// "\\xNN", at most 160 bytes of it.
std::string Shown(std::string_view text) {
    std::string shown;
    for (char ch : text.substr(0, 160)) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F || ch == '"' || ch == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            shown += hex;
        } else {
            shown += ch;
        }
    }
    if (text.size() > 160) shown += "...";
    return shown;
}

}  // namespace

std::string DescribeRestartDamage(const RestartRecord& record) {
    // Each clause in the program's language; what the record holds is shown
    // as it is (escaped), never taken as words.
    std::string out;
    auto add = [&out](const std::string& clause) { out += (out.empty() ? "" : "; ") + clause; };
    for (size_t k = 0; k < record.unreadable.size(); ++k) {
        const std::string& text = record.unreadable[k];
        const std::u16string line = rx::FromUtf8(std::to_string(record.unreadableAt[k]));
        const std::u16string shown = rx::FromUtf8(Shown(text));
        const bool last = record.cut && k + 1 == record.unreadable.size();
        std::string clause = last ? WizardText(384, u"line %LINE% is cut short: \"%TEXT%\"",
                                               {{u"LINE", line}, {u"TEXT", shown}})
                                  : WizardText(383, u"line %LINE% cannot be read: \"%TEXT%\"",
                                               {{u"LINE", line}, {u"TEXT", shown}});
        // A line can fail its check and still parse, so the message can name the printer it seems
        // to mean.
        const RestartLine l = ParseRestartLine(text);
        if (l.kind == RestartLine::Printer)
            clause += " " + WizardText(385, u"(it reads as the printer %PRINTER% on %PORT%, which cannot be trusted)",
                                       {{u"PRINTER", rx::FromUtf8(Shown(rx::ToUtf8(l.printer)))},
                                        {u"PORT", rx::FromUtf8(Shown(rx::ToUtf8(l.port)))}});
        add(clause);
    }
    if (record.missing > 0) {
        const std::u16string count = rx::FromUtf8(std::to_string(record.missing));
        add(record.missing == 1
                ? WizardText(386, u"%COUNT% line is missing (the record was cut short)", {{u"COUNT", count}})
                : WizardText(387, u"%COUNT% lines are missing (the record was cut short)", {{u"COUNT", count}}));
    }
    if (!record.notNamed.empty()) {
        std::u16string names;
        for (size_t k = 0; k < record.notNamed.size(); ++k)
            names += (k ? u", " : u"") + record.notNamed[k];  // names the update saved, whole
        add(record.notNamed.size() == 1
                ? WizardText(388,
                             u"it has no seal and does not name the printer %PRINTERS%, whose settings the update "
                             u"saved (the record was cut short)",
                             {{u"PRINTERS", names}})
                : WizardText(389,
                             u"it has no seal and does not name the printers %PRINTERS%, whose settings the update "
                             u"saved (the record was cut short)",
                             {{u"PRINTERS", names}}));
    }
    return out;
}

// Looks only at the lines accepted as readable, so a printer named just in an unreadable line
// counts as not named. Clearing first means that a second call does not add names twice and that a
// sealed record has none.
void NoteUnsealedRecordLacks(RestartRecord& record, const std::vector<std::u16string>& lost) {
    record.notNamed.clear();
    if (record.sealed) return;
    for (const std::u16string& name : lost) {
        bool named = false;
        for (const std::string& text : record.lines) {
            const RestartLine l = ParseRestartLine(text);
            if (l.kind == RestartLine::Printer && rx::WIEquals(l.printer, name)) {
                named = true;
                break;
            }
        }
        if (!named) record.notNamed.push_back(name);
    }
}

// Without a seal nothing vouches for a line that merely parses, so a printer line that names none
// of the saved printers moves to the unreadable ones. Driver lines stay. With a seal, or with no
// saved names to compare, the record is left alone.
void DistrustUnsealedUnsavedPrinters(RestartRecord& record, const std::vector<std::u16string>& saved) {
    if (record.sealed || saved.empty()) return;
    std::vector<std::pair<int, std::string>> unreadable;
    for (size_t k = 0; k < record.unreadable.size(); ++k)
        unreadable.emplace_back(record.unreadableAt[k], record.unreadable[k]);
    std::vector<std::string> lines;
    std::vector<int> linesAt;
    bool moved = false;
    for (size_t k = 0; k < record.lines.size(); ++k) {
        const RestartLine l = ParseRestartLine(record.lines[k]);
        bool known = l.kind != RestartLine::Printer;
        for (const std::u16string& name : saved) known = known || rx::WIEquals(l.printer, name);
        if (known) {
            lines.push_back(record.lines[k]);
            linesAt.push_back(k < record.linesAt.size() ? record.linesAt[k] : 0);
        } else {
            unreadable.emplace_back(k < record.linesAt.size() ? record.linesAt[k] : 0, record.lines[k]);
            moved = true;
        }
    }
    if (!moved) return;
    // Puts the moved lines back among the others in file order. The cut piece has the highest
    // number and so stays last, as the loop below needs.
    std::stable_sort(unreadable.begin(), unreadable.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    record.lines = std::move(lines);
    record.linesAt = std::move(linesAt);
    record.unreadable.clear();
    record.unreadableAt.clear();
    record.unreadableBytes.clear();
    for (size_t k = 0; k < unreadable.size(); ++k) {
        record.unreadableAt.push_back(unreadable[k].first);
        record.unreadable.push_back(unreadable[k].second);
        // The cut last line, the last of all, keeps its missing end.
        const bool cutOne = record.cut && k + 1 == unreadable.size();
        record.unreadableBytes += unreadable[k].second + (cutOne ? "" : "\r\n");
    }
}

// Binary mode keeps each CR LF as it is. An empty file succeeds with empty bytes, since the
// failure to copy anything marks ss and not in. On false, out is unchanged.
bool ReadRestartBytes(const std::u16string& path, std::string& out) {
    std::ifstream in(rx::MapPath(std::u16string_view(path)), std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = ss.str();
    return true;
}

// The bytes go to a ".new" file beside the target, which is then renamed over it. A failed write
// therefore leaves the old record whole.
bool ReplaceRestartFile(const std::u16string& path, std::string_view bytes) {
    namespace fs = std::filesystem;
    const fs::path target = rx::MapPath(std::u16string_view(path));
    fs::path temp = target;
    temp += ".new";
    {
        // The inner block closes the stream before the rename, since Windows does not normally
        // rename a file that is open for writing.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        // With the fail bit set, write does nothing and the code takes the same path as after a
        // real write error.
        if (rx::FaultWrite(target.string())) out.setstate(std::ios::failbit);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

// For each loaded driver the client lines come first, then its printers. The result has no seal;
// SealRestartLines adds that. Printers whose line cannot be formatted are left out and named in
// refused, which may be null.
std::string ComposeRestartLines(const std::vector<RestartDriver>& drivers, int oscode,
                                const std::u16string& defaultPrinter, std::vector<std::u16string>* refused) {
    std::string out;
    // Maps bits of oscode to the family code that clients carry. The masks overlap: an oscode of
    // 0x800 picks only 1280, while 0x800000 picks both 1280 and 2304.
    struct Family {
        unsigned bits;
        int oscode;
    } const families[] = {{0x100, 13}, {0x80F800, 1280}, {0x800000, 2304}};
    for (const RestartDriver& d : drivers) {
        if (!d.loaded) continue;
        for (const Family& f : families) {
            if (!(static_cast<unsigned>(oscode) & f.bits)) continue;
            for (const RestartClient& c : d.clients) {
                if (c.oscode != f.oscode || !c.selected || !c.mediaHas) continue;
                RestartLine l;
                l.kind = RestartLine::Driver;
                l.driver = d.name;
                l.code = c.code;
                l.oscode = f.oscode;
                out += FormatRestartLine(l);
                // One line for each family is enough, so the first fitting client ends the search.
                break;
            }
        }
        // This test comes after the client lines, so a driver that is not selected or not
        // installed can still have those written.
        if (!d.selected || !d.installed) continue;
        bool wrote = false;
        for (const RestartPrinter& p : d.printers) {
            RestartLine l;
            l.kind = RestartLine::Printer;
            l.driver = d.name;
            l.code = d.code;
            l.printer = p.name;
            l.port = p.port;
            l.location = p.location;
            // Without the empty test, a printer with no name would become the default whenever
            // there is no default printer.
            l.isDefault = !defaultPrinter.empty() && p.name == defaultPrinter;
            std::string line = FormatRestartLine(l);
            if (line.empty()) {
                if (refused) refused->push_back(p.name);
                continue;
            }
            out += line;
            wrote = true;
        }
        // Only a driver without printers gets a line of its own, with the caller's oscode instead
        // of a family code. If it has printers and all were refused, no line is written here.
        if (!wrote && d.printers.empty()) {
            RestartLine l;
            l.kind = RestartLine::Driver;
            l.driver = d.name;
            l.code = d.code;
            l.oscode = oscode;
            out += FormatRestartLine(l);
        }
    }
    return out;
}
