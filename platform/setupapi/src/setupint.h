// Internals of the SetupAPI stand-in: the INF model behind an HINF and the
// file queue behind an HSPFILEQ.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rx/setupapi.h"

namespace rx::setup {

// One line of an INF: its key (when it had '=') and its fields, as written
// (quotes removed, %strkey% not yet replaced). The texts are views into
// their file's text, or into its owned texts for fields that had to be
// rewritten (quotes) or lines that were joined; a file is never moved.
struct Line {
    bool hasKey = false;
    std::string_view key;
    std::vector<std::string_view> fields;
};

struct InfFile {
    InfFile() = default;
    InfFile(const InfFile&) = delete;
    InfFile& operator=(const InfFile&) = delete;
    std::string path;    // Linux path
    std::string folder;  // Linux path of its folder
    std::string text;    // the file's text in the ANSI code page
    std::deque<std::string> owned;
    // Sections in file order; one name may appear several times.
    std::vector<std::pair<std::string, std::vector<Line>>> sections;
};

// A section merged over every file of the handle: lines by reference.
struct Section {
    std::string name;
    std::vector<const Line*> lines;
};

struct Inf {
    std::vector<std::unique_ptr<InfFile>> files;
    std::vector<Section> sections;
    std::map<std::string, size_t> byName;  // folded name -> index in sections
    std::map<DWORD, std::string> dirIds;   // caller's ids: Windows-form folder
    LANGID language = 0;

    const Section* Find(std::string_view name) const;
    void Merge(const InfFile& f);
    // The text of a field with %strkey% replaced.
    std::string Expand(std::string_view raw) const;
    // The text of a field: raw itself when it has no %strkey%, else its
    // expansion in scratch.
    std::string_view Text(std::string_view raw, std::string& scratch) const;
    // A line's field by reference (see Field).
    bool FieldText(const Line& l, DWORD index, std::string& scratch, std::string_view& out) const;

private:
    // Folded string keys -> values of [Strings.<language>] then [Strings],
    // rebuilt by Merge (the language is set before the first Merge).
    std::map<std::string, std::string_view> strings_;

public:
    // A line's field: 0 is the key (or the first field of a line without
    // one); false when the line has no such field.
    bool Field(const Line& l, DWORD index, std::string& out) const;
};

Inf* InfOf(HINF h);  // null when not a handle of ours

// Parses an INF file (its bytes become out.text, decoded); ERROR_SUCCESS, or
// an error with the line in *errorLine.
DWORD ParseInf(std::string bytes, InfFile& out, UINT* errorLine);
// Reads and parses the file at a Linux path.
DWORD ReadInfFile(const std::string& path, InfFile& out, UINT* errorLine);
// Why the last file read or parsed on this thread was refused for its text
// ("has 300000 characters, more than the 65536 that an INF file allows", of
// the line *errorLine names); empty when it was not.
const std::string& ParseProblem();
std::string FoldAscii(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);

// Paths.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::string ToLinux(std::string_view ansiPath);  // "" when refused
// A name that names one entry inside a folder: no "..", no drive, no root.
// Sub-folders ("a\b") are allowed when allowFolders.
bool StaysInside(std::string_view name, bool allowFolders);
std::string JoinWin(const std::string& base, const std::string& rest);
bool IsFileAt(const std::string& linuxPath);
// The file of that name (UTF-8) in a Linux folder, matched without regard to
// case; "" when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name);

struct Copy {
    std::string sourceDir;   // Windows-form (as the caller gave it)
    std::string sourceFile;
    std::string description, tagfile;
    std::string cabinet;        // the source lies in this cabinet (in sourceDir)
    std::string cabinetMember;  // its sub-folder in the cabinet
    std::string targetDir;   // Windows-form
    std::string targetFile;
    DWORD style = 0;
};

struct Deletion {
    std::string targetDir;  // Windows-form
    std::string targetFile;
};

struct Queue {
    std::vector<Copy> copies;
    std::vector<Deletion> deletions;
    bool platformSet = false;
    WORD processor = 0;
};

Queue* QueueOf(HSPFILEQ h);

}  // namespace rx::setup
