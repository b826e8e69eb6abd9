// The INI file model (rx/ini.h).
#include "rx/ini.h"

#include <cstring>

#include "rx/winbase.h"
#include "rx/wstr.h"

namespace rx {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// Returns a view into the caller's text, which must outlive it.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Case folding for names: ASCII, Latin-1, Greek and Cyrillic capitals.
char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c < 0xC0) return c;
    // In these ranges small letters lie 32 above their capitals. 0xD7 is the multiplication sign
    // and 0x3A2 is unassigned, so both stay as they are.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return static_cast<char16_t>(c + 32);
    // This Cyrillic row has its small letters 80 higher: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    return c;
}

// Used by Parse to tell UTF-8 from the ANSI code page. Pure ASCII and empty input pass.
bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) { ++i; continue; }
        // The lead byte gives the length. C0 and C1 could only start overlong forms and F5 upwards
        // lies beyond Unicode, so these get 0, as does a stray continuation byte.
        size_t len = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        // Overlong forms, surrogates and values above U+10FFFF.
        unsigned char b1 = static_cast<unsigned char>(s[i + 1]);
        if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) ||
            (b == 0xF4 && b1 >= 0x90))
            return false;
        i += len;
    }
    return true;
}

// If the code page can't be converted, the bytes are read as UTF-8 instead, so the line still gets
// some text.
std::u16string DecodeAnsi(std::string_view s, UINT cp) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return FromUtf8(s);
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

}  // namespace

// Fold maps one unit to one unit, so names of different length can't match and the early test is
// exact.
bool IniFile::NameEquals(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Sets kind, name and value from decoded text but leaves raw and eol alone. Names and values from
// an earlier call are cleared, so a line can be classified again after Set rewrites it.
void IniFile::Classify(Line& line, std::u16string_view text) {
    std::u16string_view t = Trim(text);
    line.name.clear();
    line.value.clear();
    if (t.empty()) {
        line.kind = Kind::Blank;
    } else if (t.front() == u';') {
        // A semicolon starts a comment only as the first character that isn't blank. In "a=1 ; x"
        // the value is "1 ; x".
        line.kind = Kind::Comment;
    } else if (t.front() == u'[') {
        line.kind = Kind::Section;
        std::u16string_view inner = t.substr(1);
        // The last bracket closes the name, so "[a]b]" is "a]b" and "[x] note" is "x". Without a
        // closing bracket the rest of the line is the name.
        size_t close = inner.rfind(u']');
        if (close != std::u16string_view::npos) inner = inner.substr(0, close);
        line.name = std::u16string(Trim(inner));
    } else if (size_t eq = t.find(u'='); eq != std::u16string_view::npos) {
        line.kind = Kind::Entry;
        line.name = std::u16string(Trim(t.substr(0, eq)));
        line.value = std::u16string(Trim(t.substr(eq + 1)));
    } else {
        line.kind = Kind::Other;
    }
}

// Each line keeps its original bytes and line end beside the decoded name and value. Lookups use
// the decoded text and Serialize the bytes, so lines that weren't edited are written back
// unchanged.
IniFile IniFile::Parse(std::string_view bytes, UINT ansiCodePage) {
    IniFile f;
    f.ansiCodePage_ = ansiCodePage;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        f.encoding_ = Encoding::Utf16Le;
        f.bom_ = std::string(bytes.substr(0, 2));
        bytes.remove_prefix(2);
        // An odd last byte is no whole UTF-16 unit; it is set aside and Serialize puts it back at
        // the end.
        if (bytes.size() % 2) {
            f.tail_ = std::string(bytes.substr(bytes.size() - 1));
            bytes.remove_suffix(1);
        }
        std::u16string units(bytes.size() / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                             (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        size_t start = 0;
        while (start < units.size()) {
            size_t end = start;
            while (end < units.size() && units[end] != u'\r' && units[end] != u'\n') ++end;
            size_t eolLen = 0;
            // CR LF counts as one line end, a lone CR or LF as one too. The length stays 0 for a
            // last line without an end.
            if (end < units.size()) eolLen = (units[end] == u'\r' && end + 1 < units.size() && units[end + 1] == u'\n') ? 2 : 1;
            Line line;
            // Unit i came from bytes 2i and 2i + 1, so offsets in units are doubled to cut out the
            // bytes.
            line.raw = std::string(bytes.substr(2 * start, 2 * (end - start)));
            line.eol = std::string(bytes.substr(2 * end, 2 * eolLen));
            Classify(line, std::u16string_view(units).substr(start, end - start));
            f.lines_.push_back(std::move(line));
            start = end + eolLen;
        }
        return f;
    }
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) {
        f.encoding_ = Encoding::Utf8Bom;
        f.bom_ = std::string(bytes.substr(0, 3));
        bytes.remove_prefix(3);
    } else {
        // The choice holds for the whole file: a single invalid sequence makes every line ANSI,
        // and later edits are encoded the same way.
        f.encoding_ = ValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Ansi;
    }
    size_t start = 0;
    while (start < bytes.size()) {
        // Splitting before decoding works for UTF-8 because no byte of a multi-byte character
        // equals CR or LF.
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        size_t eolLen = 0;
        if (end < bytes.size()) eolLen = (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
        Line line;
        line.raw = std::string(bytes.substr(start, end - start));
        line.eol = std::string(bytes.substr(end, eolLen));
        Classify(line, f.encoding_ == Encoding::Ansi ? DecodeAnsi(line.raw, ansiCodePage) : FromUtf8(line.raw));
        f.lines_.push_back(std::move(line));
        // Passes the line end too. A file that ends in a newline therefore gets no extra empty
        // line.
        start = end + eolLen;
    }
    return f;
}

std::string IniFile::Serialize() const {
    std::string out = bom_;
    for (const auto& l : lines_) {
        out += l.raw;
        out += l.eol;
    }
    out += tail_;
    return out;
}

// Turns new text into the file's own encoding, without a byte order mark. Callers must check the
// result: ANSI fails if the code page lacks a character, and out is then empty.
bool IniFile::Encode(std::u16string_view text, std::string& out) const {
    out.clear();
    switch (encoding_) {
        case Encoding::Utf16Le:
            for (char16_t c : text) {
                out += static_cast<char>(c & 0xFF);
                out += static_cast<char>(c >> 8);
            }
            return true;
        case Encoding::Ansi: {
            if (text.empty()) return true;
            BOOL usedDefault = FALSE;
            // This call measures and also reports through usedDefault whether a character had to
            // be replaced.
            int n = WideCharToMultiByte(ansiCodePage_, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, &usedDefault);
            if (n <= 0 || usedDefault) return false;  // would lose characters
            out.assign(static_cast<size_t>(n), '\0');
            WideCharToMultiByte(ansiCodePage_, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                                nullptr);
            return true;
        }
        default:
            out = ToUtf8(text);
            return true;
    }
}

// The line end depends on the encoding: in UTF-16 it takes four bytes, 0D 00 0A 00.
std::string IniFile::Crlf() const {
    std::string s;
    Encode(u"\r\n", s);
    return s;
}

// Gives the first header with this name. Lookups, Set and DeleteKey all work on that one, so a
// later section with the same name is not searched.
size_t IniFile::FindSection(std::u16string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && NameEquals(lines_[i].name, section)) return i;
    return std::string::npos;
}

// Gives the index just past the section's last line, which is the next header or the end of the
// file.
size_t IniFile::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
    return i;
}

// The first of several equal keys wins. The pointer leads into lines_, so it must not be kept
// across a Set or a delete.
const std::u16string* IniFile::Find(std::u16string_view section, std::u16string_view key) const {
    size_t h = FindSection(section);
    if (h == std::string::npos) return nullptr;
    for (size_t i = h + 1, end = SectionEnd(h); i < end; ++i)
        if (lines_[i].kind == Kind::Entry && NameEquals(lines_[i].name, key)) return &lines_[i].value;
    return nullptr;
}

bool IniFile::HasSection(std::u16string_view section) const { return FindSection(section) != std::string::npos; }

std::vector<std::u16string> IniFile::Sections() const {
    std::vector<std::u16string> out;
    for (const auto& l : lines_) {
        if (l.kind != Kind::Section) continue;
        bool seen = false;
        // Names that differ only in case count as one, shown in the spelling met first.
        for (const auto& s : out) seen = seen || NameEquals(s, l.name);
        if (!seen) out.push_back(l.name);
    }
    return out;
}

std::vector<std::u16string> IniFile::Keys(std::u16string_view section) const {
    std::vector<std::u16string> out;
    size_t h = FindSection(section);
    if (h == std::string::npos) return out;
    for (size_t i = h + 1, end = SectionEnd(h); i < end; ++i) {
        if (lines_[i].kind != Kind::Entry) continue;
        bool seen = false;
        for (const auto& k : out) seen = seen || NameEquals(k, lines_[i].name);
        if (!seen) out.push_back(lines_[i].name);
    }
    return out;
}

// Unlike Keys, this keeps repeated keys, each with its own value, in file order.
std::vector<std::pair<std::u16string, std::u16string>> IniFile::Entries(std::u16string_view section) const {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    size_t h = FindSection(section);
    if (h == std::string::npos) return out;
    for (size_t i = h + 1, end = SectionEnd(h); i < end; ++i)
        if (lines_[i].kind == Kind::Entry) out.emplace_back(lines_[i].name, lines_[i].value);
    return out;
}

bool IniFile::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    size_t h = FindSection(section);
    if (h != std::string::npos) {
        size_t end = SectionEnd(h);
        // Starts at the header for a section without entries. Blank and comment lines don't move
        // it, so a new key lands right after the last entry and before a blank line that parts the
        // sections.
        size_t last = h;  // the line the new entry follows
        for (size_t i = h + 1; i < end; ++i) {
            Line& l = lines_[i];
            if (l.kind == Kind::Entry && NameEquals(l.name, key)) {
                // The name keeps the file's spelling, but blanks around it and the "=" are not
                // kept.
                std::u16string text = l.name + u"=" + std::u16string(value);
                std::string raw;
                // Encoding comes before any change, so a false return leaves the model as it was.
                if (!Encode(text, raw)) return false;
                l.raw = std::move(raw);
                // Brings the stored value in line with the new bytes. It is trimmed as in Parse,
                // so Find returns the same as after reading the file again.
                Classify(l, text);
                return true;
            }
            if (l.kind == Kind::Entry || l.kind == Kind::Other) last = i;
        }
        Line add;
        std::u16string text = std::u16string(key) + u"=" + std::u16string(value);
        if (!Encode(text, add.raw)) return false;
        Classify(add, text);
        add.eol = Crlf();
        // The last line of a file may have no line end; without one the new entry would run on in
        // the same line.
        if (lines_[last].eol.empty()) lines_[last].eol = Crlf();
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1), std::move(add));
        return true;
    }
    Line head, entry;
    std::u16string headText = u"[" + std::u16string(section) + u"]";
    std::u16string entryText = std::u16string(key) + u"=" + std::u16string(value);
    // Both lines must encode before either is added, so a failure can't leave a header without its
    // entry.
    if (!Encode(headText, head.raw) || !Encode(entryText, entry.raw)) return false;
    Classify(head, headText);
    Classify(entry, entryText);
    head.eol = entry.eol = Crlf();
    if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = Crlf();
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(entry));
    return true;
}

// Removes every entry with this name, not just the first, so an older duplicate can't come into
// view. Returns false if nothing matched.
bool IniFile::DeleteKey(std::u16string_view section, std::u16string_view key) {
    size_t h = FindSection(section);
    if (h == std::string::npos) return false;
    bool removed = false;
    size_t end = SectionEnd(h);
    for (size_t i = h + 1; i < end;) {
        if (lines_[i].kind == Kind::Entry && NameEquals(lines_[i].name, key)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            // The erase moves the next line to index i and shortens the section, so end drops by
            // one and i stays.
            --end;
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

bool IniFile::DeleteSection(std::u16string_view section) {
    bool removed = false;
    // Searches again from the top after each erase, as the indexes have shifted, until no section
    // of this name is left.
    for (size_t h = FindSection(section); h != std::string::npos; h = FindSection(section)) {
        size_t end = SectionEnd(h);
        // Everything up to the next header goes, comments and blank lines included.
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(h), lines_.begin() + static_cast<std::ptrdiff_t>(end));
        removed = true;
    }
    return removed;
}

}  // namespace rx
