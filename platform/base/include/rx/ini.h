// The INI file model behind the profile calls (rx/profile.h) and the state
// root's locale settings.
//
// A file is kept as its lines, each with its own bytes and line end, so that
// writing back changes only the lines an edit touches. Files are UTF-8 (with
// or without BOM), UTF-16LE with BOM, or, when the bytes are not UTF-8, the
// ANSI code page; a changed file keeps its encoding, new lines end in CRLF.
//
// Lines: "[name]" opens a section; "key=value" is an entry (key and value
// trimmed); a line whose first non-blank character is ";" is a comment;
// other lines are kept and ignored. Section and key names compare without
// regard to case, and the first match wins: the first section of a name,
// and in it the first entry of a key.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rx/wintypes.h"

namespace rx {

class RXAPI IniFile {
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Ansi };

    IniFile() = default;
    // Parses the bytes of a file; ansiCodePage decodes files that are not
    // UTF-8 (0 = the ANSI code page of the state root).
    static IniFile Parse(std::string_view bytes, UINT ansiCodePage = 0);
    // The bytes of the file, every untouched line exactly as it was read.
    std::string Serialize() const;
    Encoding encoding() const { return encoding_; }

    // Trimmed value of the first entry of key in the first section named
    // section; nullptr when there is none.
    const std::u16string* Find(std::u16string_view section, std::u16string_view key) const;
    bool HasSection(std::u16string_view section) const;
    // Section names in file order, each name once.
    std::vector<std::u16string> Sections() const;
    // Keys of the first section of that name, each once, in file order.
    std::vector<std::u16string> Keys(std::u16string_view section) const;
    // All entries (key, value) of the first section of that name.
    std::vector<std::pair<std::u16string, std::u16string>> Entries(std::u16string_view section) const;

    // Sets the value: replaces the first entry's line, or adds "key=value"
    // after the section's last entry, or appends the section at the end.
    // False when the text cannot be stored in the file's encoding.
    bool Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    // Removes every entry of key from the first section of that name.
    // Returns whether anything was removed.
    bool DeleteKey(std::u16string_view section, std::u16string_view key);
    // Removes every section of that name with all its lines.
    bool DeleteSection(std::u16string_view section);

    static bool NameEquals(std::u16string_view a, std::u16string_view b);

private:
    enum class Kind { Other, Blank, Comment, Section, Entry };
    struct Line {
        std::string raw;    // bytes in the file's encoding, without the line end
        std::string eol;    // the line end's bytes ("" for a last line without one)
        Kind kind = Kind::Other;
        std::u16string name;   // section name or entry key
        std::u16string value;  // entry value
    };
    static void Classify(Line& line, std::u16string_view text);
    bool Encode(std::u16string_view text, std::string& out) const;
    std::string Crlf() const;
    // Index of the first section header of that name, or npos.
    size_t FindSection(std::u16string_view section) const;
    size_t SectionEnd(size_t header) const;  // index of the next header or lines_.size()

    std::vector<Line> lines_;
    std::string bom_;
    std::string tail_;  // an odd last byte of a UTF-16 file
    Encoding encoding_ = Encoding::Utf8;
    UINT ansiCodePage_ = 0;
};

}  // namespace rx
