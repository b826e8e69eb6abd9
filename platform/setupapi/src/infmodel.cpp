// The INF model: the parser, merged sections, %strkey% replacement and the
// path rules of INF names. Shared by the SetupAPI calls and the spooler's
// driver packages (a static library, hidden in each image).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "rx/paths.h"
#include "rx/wstr.h"
#include "setupint.h"

namespace rx::setup {

// Why the last file read on this thread was refused, in words.
thread_local std::string t_parseProblem;

// A reference to this thread's text, which the next read or parse clears; a caller who needs it
// longer must copy it.
const std::string& ParseProblem() { return t_parseProblem; }

namespace {

// Applies to a single line and also to the joined text of continued lines.
constexpr size_t kMaxPhysicalLine = 64 * 1024;
constexpr size_t kMaxFileSize = 64u * 1024 * 1024;

// A refusal of the text, with why.
DWORD Refused(DWORD error, std::string why) {
    // The first reason stays until the next read or parse clears it, so a later refusal does not
    // hide where the trouble began.
    if (t_parseProblem.empty()) t_parseProblem = std::move(why);
    return error;
}

// What a line has that is too long: "has a field of 5000 characters, more
// than the 4096 that an INF file allows" (what empty: the line itself).
std::string Longer(const char* what, size_t size, size_t most) {
    return std::string("has ") + (*what ? std::string(what) + " of " : std::string()) + std::to_string(size) +
           " characters, more than the " + std::to_string(most) + " that an INF file allows";
}

// Turns a text with a byte order mark into the ANSI code page the parser works in. FF FE means
// UTF-16 with the low byte first; EF BB BF is the UTF-8 mark and is cut off. Other bytes are
// returned as they are.
std::string Decode(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string w;
        w.reserve(bytes.size() / 2);
        // Starts after the mark and takes whole pairs, so an odd byte at the end is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            w.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
        return Utf8ToAnsi(ToUtf8(w));
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToAnsi(bytes.substr(3));
    return std::string(bytes);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A; }

// Splits one logical line into key and fields.
std::string_view TrimBlanks(std::string_view v) {
    while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
    return v;
}

// A line without quotes: cut at the first '=' (before any comma) and at
// the commas, each part trimmed.
DWORD TokenizePlain(std::string_view text, Line& line) {
    size_t eq = text.find('='), comma = text.find(',');
    std::string_view rest = text;
    // "CopyFiles = A, B" has the key CopyFiles and the fields A and B. In "a, b=c" the comma comes
    // first, so there is no key and the second field is "b=c".
    if (eq != std::string_view::npos && (comma == std::string_view::npos || eq < comma)) {
        std::string_view key = TrimBlanks(text.substr(0, eq));
        if (key.size() > MAX_INF_STRING_LENGTH)
            return Refused(ERROR_GENERAL_SYNTAX, Longer("a key", key.size(), MAX_INF_STRING_LENGTH));
        line.hasKey = true;
        line.key = key;
        rest = text.substr(eq + 1);
    }
    // One field more than there are commas, empty ones included: "a,,b" has three and "a," has
    // two.
    line.fields.reserve(static_cast<size_t>(std::count(rest.begin(), rest.end(), ',')) + 1);
    for (;;) {
        size_t c = rest.find(',');
        std::string_view part = TrimBlanks(rest.substr(0, c));
        if (part.size() > MAX_INF_STRING_LENGTH)
            return Refused(ERROR_GENERAL_SYNTAX, Longer("a field", part.size(), MAX_INF_STRING_LENGTH));
        // The field is a view into the text of the file, not a copy.
        line.fields.emplace_back(part);
        if (c == std::string_view::npos) break;
        rest.remove_prefix(c + 1);
    }
    if (!line.hasKey && line.fields.size() == 1 && line.fields[0].empty()) line.fields.clear();
    return ERROR_SUCCESS;
}

// One field with quotes, rewritten: quoted runs taken as they are ("" is a
// quote), blanks trimmed outside quotes only.
bool RewriteField(std::string_view f, std::string& out) {
    out.clear();
    // The length of the output up to the end of the last quoted run. Trimming at the end stops
    // there, so blanks that were inside quotes survive: "a "b followed by blanks gives "a b".
    size_t lastQuoted = 0;
    bool started = false;
    for (size_t i = 0; i < f.size();) {
        if (f[i] == '"') {
            started = true;
            ++i;
            for (;;) {
                size_t q = f.find('"', i);
                if (q == std::string_view::npos) return false;
                out.append(f.data() + i, q - i);
                // Two quotes in a row stand for one and the run goes on: "say ""hi""" becomes say
                // "hi".
                if (q + 1 < f.size() && f[q + 1] == '"') {
                    out += '"';
                    i = q + 2;
                    continue;
                }
                i = q + 1;
                break;
            }
            lastQuoted = out.size();
            continue;
        }
        // Blanks are dropped only before the first text or quote; later ones, as between two
        // quoted runs, are kept.
        if (!started && IsBlank(f[i])) {
            ++i;
            continue;
        }
        size_t j = f.find('"', i);
        if (j == std::string_view::npos) j = f.size();
        out.append(f.data() + i, j - i);
        started = true;
        i = j;
    }
    size_t end = out.size();
    while (end > lastQuoted && IsBlank(out[end - 1])) --end;
    out.resize(end);
    return true;
}

// A field with quotes: a view when it is one quoted text without "" (blanks
// around it), else its rewritten text kept by the file.
DWORD QuotedField(std::string_view f, std::deque<std::string>& owned, std::string_view& out) {
    std::string_view t = TrimBlanks(f);
    // The inner text must hold no further quote. That sends both "a ""b""" and "a" "b" to
    // RewriteField, while a plain "a b" needs no copy.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"' && t.substr(1, t.size() - 2).find('"') == std::string_view::npos) {
        out = t.substr(1, t.size() - 2);
    } else {
        std::string text;
        if (!RewriteField(f, text)) return Refused(ERROR_GENERAL_SYNTAX, "has a quote (\") that is not closed");
        // A deque does not move its elements when it grows at the end, so views of earlier texts
        // stay valid.
        owned.push_back(std::move(text));
        out = owned.back();
    }
    // Measured after the quotes are resolved, so the quote characters do not count towards the
    // limit.
    return out.size() > MAX_INF_STRING_LENGTH
               ? Refused(ERROR_GENERAL_SYNTAX, Longer("a field", out.size(), MAX_INF_STRING_LENGTH))
               : ERROR_SUCCESS;
}

DWORD Tokenize(std::string_view text, Line& line, std::deque<std::string>& owned) {
    // A line without quotes takes the simpler path.
    if (text.find('"') == std::string_view::npos) return TokenizePlain(text, line);
    // Cut at the first '=' (before any comma) and at the commas, outside
    // quotes.
    thread_local std::vector<std::string_view> parts;  // reused: no allocation per line
    parts.clear();
    size_t fieldStart = 0;
    bool sawEquals = false;
    const size_t n = text.size();
    for (size_t i = 0;;) {
        // An equals sign separates the key only before the first comma and only once: in a = b =
        // "c" the key is a and the field is "b = c".
        const bool keyOpen = !sawEquals && parts.empty();
        size_t j = i;
        while (j < n && text[j] != ',' && text[j] != '"' && !(keyOpen && text[j] == '=')) ++j;
        if (j == n) break;
        if (text[j] == '"') {
            // Skip the quoted text; "" inside it is a quote.
            size_t q = j + 1;
            for (;;) {
                q = text.find('"', q);
                if (q == std::string_view::npos) return Refused(ERROR_GENERAL_SYNTAX, "has a quote (\") that is not closed");
                if (q + 1 < text.size() && text[q + 1] == '"') {
                    q += 2;
                    continue;
                }
                break;
            }
            i = q + 1;
            continue;
        }
        if (text[j] == '=') sawEquals = true;
        // The parts still have their quotes and blanks; this loop only finds where to cut, and the
        // fields are cleaned below.
        parts.push_back(text.substr(fieldStart, j - fieldStart));
        fieldStart = j + 1;
        i = j + 1;
    }
    parts.push_back(text.substr(fieldStart));
    size_t first = 0;
    if (sawEquals) {
        line.hasKey = true;
        std::string_view key;
        if (DWORD rc = QuotedField(parts[0], owned, key)) return rc;
        line.key = key;
        first = 1;
    }
    line.fields.reserve(parts.size() - first);
    for (size_t k = first; k < parts.size(); ++k) {
        std::string_view f;
        // The line has a quote somewhere, but a part without one can stay a trimmed view.
        if (parts[k].find('"') == std::string_view::npos) {
            f = TrimBlanks(parts[k]);
            if (f.size() > MAX_INF_STRING_LENGTH)
                return Refused(ERROR_GENERAL_SYNTAX, Longer("a field", f.size(), MAX_INF_STRING_LENGTH));
        } else if (DWORD rc = QuotedField(parts[k], owned, f)) {
            return rc;
        }
        line.fields.push_back(f);
    }
    // "key =" has one empty field; a line of nothing but blanks has none.
    if (!line.hasKey && line.fields.size() == 1 && line.fields[0].empty()) line.fields.clear();
    return ERROR_SUCCESS;
}


}  // namespace

// stat follows symbolic links, so a link to a regular file counts, while a folder or device does
// not.
bool IsFileAt(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Finds a file the way Windows would, ignoring ASCII case. The exact spelling is tried first and
// so wins over other spellings; among those, the first that readdir gives is taken. Empty when
// there is no match or the folder cannot be opened.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    std::string exact = folder + "/" + name;
    if (IsFileAt(exact)) return exact;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return std::string();
    std::string found;
    while (dirent* e = ::readdir(d))
        if (EqualNoCase(e->d_name, name) && IsFileAt(folder + "/" + e->d_name)) {
            found = folder + "/" + e->d_name;
            break;
        }
    ::closedir(d);
    return found;
}

// Reads the whole file within the size limit and parses it. Path and folder are filled in only
// after a successful parse, so a refused file may leave the output partly filled and should be
// thrown away.
DWORD ReadInfFile(const std::string& path, InfFile& out, UINT* errorLine) {
    t_parseProblem.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return ERROR_FILE_NOT_FOUND;
    std::string bytes;
    char buf[65536];
    // The last read comes up short and fails, but still delivers bytes: a file of 70000 gives
    // 65536, then 4464, then none.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, static_cast<size_t>(in.gcount()));
        // Checked while reading, so an oversized file stops soon after the limit instead of being
        // loaded whole.
        if (bytes.size() > kMaxFileSize)
            return Refused(ERROR_NOT_ENOUGH_MEMORY, "the file is larger than the " + std::to_string(kMaxFileSize) +
                                                        " bytes an INF file may have");
    }
    DWORD rc = ParseInf(std::move(bytes), out, errorLine);
    if (rc != ERROR_SUCCESS) return rc;
    out.path = path;
    size_t slash = path.rfind('/');
    // Later used as the first place to look for appended files; a path without a slash lies in the
    // current folder.
    out.folder = slash == std::string::npos ? "." : path.substr(0, slash);
    return ERROR_SUCCESS;
}

// Lowers A to Z only and leaves bytes above 0x7F alone, independent of the locale. The section and
// string tables are keyed by this form, so lookups must fold in the same way.
std::string FoldAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// Compares by the same folding as FoldAscii, without making copies.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string AnsiToUtf8(std::string_view ansi) {
    if (ansi.empty()) return {};
    // The copy adds the ending zero that the length -1 below relies on; a view need not have one.
    std::string z(ansi);
    int n = MultiByteToWideChar(CP_ACP, 0, z.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, z.c_str(), -1, w.data(), n);
    // The count from the first call includes the ending zero, which a std::u16string keeps on its
    // own.
    w.resize(static_cast<size_t>(n - 1));
    return ToUtf8(w);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    if (utf8.empty()) return {};
    std::u16string w = FromUtf8(utf8);
    // As in AnsiToUtf8, the first call measures with the ending zero and the second converts; a
    // failed measurement gives an empty string.
    int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return s;
}

std::string ToLinux(std::string_view ansiPath) { return rx::MapPath(std::string_view(AnsiToUtf8(ansiPath))); }

// Tells whether a name stays below the folder it is joined to. "oem1.inf" passes, "a\b.inf" only
// with allowFolders, and "..\x.inf", "C:x.inf" and "\x.inf" are refused.
bool StaysInside(std::string_view name, bool allowFolders) {
    if (name.empty()) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    if (name.find(':') != std::string_view::npos) return false;
    size_t start = 0;
    for (;;) {
        size_t sep = name.find_first_of("\\/", start);
        std::string_view part = name.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        // An empty part comes from a doubled or trailing separator, as in "a\\b" or "a\".
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20) return false;
        if (sep == std::string_view::npos) return true;
        if (!allowFolders) return false;
        start = sep + 1;
    }
}

// Adds a separator only when the base does not end in one: "C:\" and "inf" give "C:\inf".
std::string JoinWin(const std::string& base, const std::string& rest) {
    if (base.empty()) return rest;
    if (rest.empty()) return base;
    if (base.back() == '\\' || base.back() == '/') return base + rest;
    return base + "\\" + rest;
}

// Splits the text into lines, joins continued ones, cuts comments and fills the sections in file
// order. Keys and fields are views into the text or into the owned strings of the output, so these
// must stay unchanged while the lines are in use. A section name that appears twice gives two
// entries here; Inf::Merge joins them.
DWORD ParseInf(std::string bytes, InfFile& out, UINT* errorLine) {
    t_parseProblem.clear();
    // Only a text with a byte order mark is converted; any other is moved in without a copy.
    if (bytes.size() >= 2 && ((static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) ||
                              bytes.compare(0, std::min<size_t>(3, bytes.size()), "\xEF\xBB\xBF") == 0))
        out.text = Decode(bytes);
    else
        out.text = std::move(bytes);
    const std::string_view text = out.text;
    std::vector<Line>* section = nullptr;
    std::string logical;
    UINT lineNo = 0, startLine = 0;
    size_t pos = 0;
    auto fail = [&](DWORD err) {
        // Names the line where a continued line began: an unclosed quote in a line running from 4
        // to 6 is reported at 4.
        if (errorLine) *errorLine = startLine ? startLine : lineNo;
        return err;
    };
    // The position goes one past the end after the last line, so a text without a final line break
    // still has that line handled, and an empty text makes one empty line.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        bool last = nl == std::string::npos;
        std::string_view phys(text.data() + pos, (last ? text.size() : nl) - pos);
        pos = last ? text.size() + 1 : nl + 1;
        ++lineNo;
        if (!phys.empty() && phys.back() == '\r') phys.remove_suffix(1);
        if (phys.size() > kMaxPhysicalLine) {
            // This very line, not the one a continued line began on.
            if (errorLine) *errorLine = lineNo;
            return Refused(ERROR_GENERAL_SYNTAX, Longer("", phys.size(), kMaxPhysicalLine));
        }
        // Cut the comment: the first ';' after an even number of quotes.
        // (An unterminated quote is found when the line is split.)
        size_t end = phys.size();
        // Counts only the quotes since the last semicolon, so the line is scanned once. In a =
        // "x;y" ; note the first semicolon follows one quote and is kept, the second follows two
        // and starts the comment.
        for (size_t from = 0, scanned = 0, quotes = 0;;) {
            size_t semi = phys.find(';', from);
            if (semi == std::string_view::npos) break;
            quotes += static_cast<size_t>(std::count(phys.begin() + scanned, phys.begin() + semi, '"'));
            scanned = semi;
            if (quotes % 2 == 0) {
                end = semi;
                break;
            }
            from = semi + 1;
        }
        std::string_view body = phys.substr(0, end);
        while (!body.empty() && (IsBlank(body.back()) || body.back() == '\r')) body.remove_suffix(1);
        if (logical.empty()) startLine = lineNo;
        // Tested after the comment and trailing blanks are gone, so a backslash before a comment
        // also continues the line. An unquoted path that ends in a backslash does so as well.
        bool continues = !body.empty() && body.back() == '\\';
        if (continues) body.remove_suffix(1);
        std::string_view l;
        // On the last line of the text a trailing backslash has nothing to join and is simply
        // dropped.
        if (logical.empty() && !(continues && !last)) {
            l = body;  // a line of its own: views into the file's text
        } else {
            logical.append(body);
            // Each line may be within the limit and the joined one still exceed it.
            if (logical.size() > kMaxPhysicalLine)
                return fail(Refused(ERROR_GENERAL_SYNTAX,
                                    "with the lines it continues on " + Longer("", logical.size(), kMaxPhysicalLine)));
            if (continues && !last) continue;
            out.owned.push_back(std::move(logical));  // a joined line: kept by the file
            // A moved-from string has no defined content, and the next line relies on this one
            // being empty.
            logical.clear();
            l = out.owned.back();
        }
        while (!l.empty() && IsBlank(l.front())) l.remove_prefix(1);
        if (l.empty()) {
            logical.clear();
            continue;
        }
        if (l.front() == '[') {
            // Text after the closing bracket is ignored. "[ Version ]" gives the name "Version".
            size_t close = l.find(']');
            if (close == std::string_view::npos)
                return fail(Refused(ERROR_BAD_SECTION_NAME_LINE, "has a section name that is not closed by \"]\""));
            std::string_view name = l.substr(1, close - 1);
            while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
            while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
            if (name.size() > 255)
                return fail(Refused(ERROR_SECTION_NAME_TOO_LONG, Longer("a section name", name.size(), 255)));
            out.sections.emplace_back(std::string(name), std::vector<Line>());
            // Points at the newest entry and is set again for each section, because adding an
            // entry may move the others.
            section = &out.sections.back().second;
            section->reserve(16);
        } else {
            if (!section) return fail(Refused(ERROR_EXPECTED_SECTION_NAME, "comes before the first section"));
            Line line;
            if (DWORD rc = Tokenize(l, line, out.owned); rc != ERROR_SUCCESS) return fail(rc);
            // A line that came out with neither key nor field, such as a lone pair of quotes, is
            // not stored.
            if (line.hasKey || !line.fields.empty()) section->push_back(std::move(line));
        }
        logical.clear();
    }
    return ERROR_SUCCESS;
}

// The pointer is good until a Merge adds a section, since that can move the section list.
const Section* Inf::Find(std::string_view name) const {
    auto it = byName.find(FoldAscii(name));
    return it == byName.end() ? nullptr : &sections[it->second];
}

// Adds the lines of a file to the sections of the same name, ignoring ASCII case. It keeps
// pointers to the lines, so the file must outlive this object and its sections must not change.
// Lines go to the end, so the section and line indexes in existing contexts still fit.
void Inf::Merge(const InfFile& f) {
    for (const auto& [name, lines] : f.sections) {
        std::string folded = FoldAscii(name);
        auto it = byName.find(folded);
        size_t index;
        if (it == byName.end()) {
            index = sections.size();
            // The section keeps the spelling of the first file that named it.
            sections.push_back(Section{name, {}});
            byName.emplace(folded, index);
        } else {
            index = it->second;
        }
        for (const Line& l : lines) sections[index].lines.push_back(&l);
    }
    // The string table: [Strings.<language>] first, then [Strings].
    strings_.clear();
    // Language 0x0409 gives "strings.0409". The table is rebuilt over all merged files, and the
    // first entry for a key stays: a language section of an appended file beats the plain
    // [Strings] of the first file.
    char lang[16];
    std::snprintf(lang, sizeof lang, "strings.%04x", static_cast<unsigned>(language));
    for (const char* sec : {static_cast<const char*>(lang), "strings"})
        if (const Section* s = Find(sec))
            for (const Line* l : s->lines)
                if (l->hasKey && !l->fields.empty()) strings_.emplace(FoldAscii(l->key), l->fields[0]);
}

// Replaces %key% by its string. With a = X, "%a%b" gives "Xb"; "100%%" gives "100%", and an
// unknown key stays with its percent signs.
std::string Inf::Expand(std::string_view raw) const {
    if (raw.find('%') == std::string_view::npos) return std::string(raw);
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        if (raw[i] != '%') {
            out += raw[i++];
            continue;
        }
        size_t close = raw.find('%', i + 1);
        // A percent sign without a partner is plain text, and so is what follows it.
        if (close == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        std::string key(raw.substr(i + 1, close - i - 1));
        if (key.empty()) {
            out += '%';
        } else if (auto it = strings_.find(FoldAscii(key)); it != strings_.end()) {
            out += it->second;  // a string's value is not expanded again
        } else {
            out += "%" + key + "%";
        }
        i = close + 1;
    }
    return out;
}

// Avoids a copy when there is nothing to replace. The result points into raw or into scratch, so
// it lasts only as long as the one it came from.
std::string_view Inf::Text(std::string_view raw, std::string& scratch) const {
    if (raw.find('%') == std::string_view::npos) return raw;
    scratch = Expand(raw);
    return scratch;
}

bool Inf::FieldText(const Line& l, DWORD index, std::string& scratch, std::string_view& out) const {
    if (index == 0) {
        if (l.hasKey) {
            out = Text(l.key, scratch);
            return true;
        }
        if (l.fields.empty()) return false;
        out = Text(l.fields[0], scratch);
        return true;
    }
    if (index > l.fields.size()) return false;
    out = Text(l.fields[index - 1], scratch);
    return true;
}

// Numbers the fields as FieldText does, but returns a string of its own that does not depend on
// the INF staying open.
bool Inf::Field(const Line& l, DWORD index, std::string& out) const {
    if (index == 0) {
        if (l.hasKey) {
            out = Expand(l.key);
            return true;
        }
        if (l.fields.empty()) return false;
        out = Expand(l.fields[0]);
        return true;
    }
    if (index > l.fields.size()) return false;
    out = Expand(l.fields[index - 1]);
    return true;
}


}  // namespace rx::setup
