// Restart.dat: the continuation file of a driver update. The update worker
// writes it into the staged copy of the installer before the restart; the
// continuation of that copy reads it after the restart, and rewrites it with
// the lines it could not finish.
//
// Format. Text in the system's ANSI code page, one record per line, each
// line ended by CR LF; no header, no byte-order mark. Fields are separated
// by "!". Two kinds of line:
//
//   PRT:<driver>!<code>!<printer>!<port>[!DEFAULT][!LOCATION:<location>]
//   DRV:<driver>!<code>!<oscode>
//
// <code> is the driver code in lower-case hexadecimal, at least four digits;
// <oscode> the decimal OS code of the family the driver line is for (13,
// 1280, 2304 or the running system's). "!DEFAULT" marks the printer that was
// the default printer; "!LOCATION:" and the location follow only for a
// non-empty location and run to the end of the line.
//
// Text fields (driver, printer, port, location) are escaped: "!", "%", CR,
// LF and the other control characters are written as "%XX" (two upper-case
// hexadecimal digits of the byte). A field that the ANSI code page cannot
// hold unchanged is written as "%~" followed by its UTF-8 bytes, escaped the
// same way and with every byte from 0x80 up escaped too. A field without
// such characters is written byte for byte. The reader turns "%XX" back into
// its byte wherever it stands ("%" not followed by two hexadecimal digits
// stays as it is), and a field that begins with "%~" into UTF-16 from UTF-8.
//
// A line, CR LF included, holds at most kRestartLineCap bytes: the writer
// refuses a printer whose line would be longer, and the reader takes any
// line up to that size whole. Longer lines are of unknown kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kRestartLineCap = 64 * 1024;
inline constexpr char16_t kRestartFileName[] = u"Restart.dat";
// A record that could not be read whole, set aside once what could be read
// of it was done: the update has ended.
inline constexpr char16_t kRestartDamagedName[] = u"Restart.damaged";
// Beside it once a continuation begins to install the staged drivers: a later
// start that finds it registers them even where they are all there already.
inline constexpr char16_t kRestartInstallingName[] = u"Restart.installing";

struct RestartLine {
    enum Kind { Unknown, Printer, Driver };
    Kind kind = Unknown;
    std::u16string driver;
    uint32_t code = 0;
    // Printer lines.
    std::u16string printer, port, location;
    bool isDefault = false;
    // Driver lines: the family's OS code.
    int oscode = 0;
};

// The line with its CR LF; empty when it would exceed kRestartLineCap.
std::string FormatRestartLine(const RestartLine& line);
// A line without its CR LF.
RestartLine ParseRestartLine(std::string_view text);

// One text field, escaped for a line, and back.
std::string EncodeRestartField(std::u16string_view text);
std::u16string DecodeRestartField(std::string_view field);

// The contents of a file: the complete lines (without CR LF, as they stand)
// and a last line without CR LF. A file that begins with CR LF is empty.
struct RestartFile {
    std::vector<std::string> lines;
    std::string unterminated;
};
RestartFile SplitRestartFile(std::string_view contents);

// The record as a whole. The writers end it with a seal line,
//
//   END:<count>!<check of line 1>,<check of line 2>,...
//
// with the number of lines before it and the CRC-32 of each line (its text
// without CR LF, eight lower-case hexadecimal digits). The seal is a line
// of unknown kind for a reader that knows none. A record without a seal
// (one an earlier version wrote) is read line by line as it stands.
std::string SealRestartLines(std::string_view lines);

// A record as read: the lines that can be trusted, and what cannot be read
// (a line of no known kind, a line whose check fails, a line after the
// seal, a last line without its end, lines the seal counts that are gone).
struct RestartRecord {
    std::vector<std::string> lines;       // readable lines, without CR LF, in order
    std::vector<int> linesAt;             // their line numbers, counted from 1
    std::vector<std::string> unreadable;  // the other lines as they stand, the cut last line among them
    std::vector<int> unreadableAt;        // their line numbers, counted from 1
    bool sealed = false;                  // the seal was found and read
    bool cut = false;                     // the last line has no end
    int missing = 0;                      // lines the seal counts that are not there
    // The unreadable lines with their ends (the cut one last, without),
    // for a rewrite to keep after its seal: they stay unreadable there.
    std::string unreadableBytes;
    // Printers whose settings the update saved that a record without a seal
    // does not name (NoteUnsealedRecordLacks).
    std::vector<std::u16string> notNamed;
    bool damaged() const { return !unreadable.empty() || missing > 0 || !notNamed.empty(); }
};
RestartRecord ReadRestartRecord(std::string_view contents);
// A record without a seal is one an earlier version wrote, or one cut short
// at the end of a line before its seal (which then cannot tell what it
// lost). lost: the printers whose settings the update saved that are not
// installed now, each of which the update's record names until it is
// back. Those a record without a seal does not name are noted in
// notNamed: the record was cut short, and is damaged. A sealed record is
// left as it is (what it lost, its seal counts).
void NoteUnsealedRecordLacks(RestartRecord& record, const std::vector<std::u16string>& lost);
// saved: every printer whose settings the update saved (back or not). The
// update saves each printer its record names, so a printer line of a record
// without a seal that names none of them was changed in place: it cannot be
// trusted, and goes among the unreadable lines (in their order). Nothing
// changes for a sealed record, or when nothing was saved.
void DistrustUnsealedUnsavedPrinters(RestartRecord& record, const std::vector<std::u16string>& saved);
// What a damaged record shows of itself, for a message: "line 1 cannot be
// read: \"PRT:RXA\x00...\"; 2 lines are missing (the record was cut
// short)"; empty when it is whole.
std::string DescribeRestartDamage(const RestartRecord& record);

// The file's bytes; false when it cannot be read.
bool ReadRestartBytes(const std::u16string& path, std::string& out);
// Writes the bytes under a temporary name beside path and renames it over
// path, so that a reader finds the old file or the whole new one.
bool ReplaceRestartFile(const std::u16string& path, std::string_view bytes);

// What the writer needs of one driver of the package.
struct RestartPrinter {
    std::u16string name, port, location;
};
struct RestartClient {
    int oscode = 0;          // 13, 1280 or 2304
    bool selected = false;   // the installed client driver is to be replaced
    bool mediaHas = false;   // the media has a driver for that family
    uint32_t code = 0;       // the driver code to install
};
struct RestartDriver {
    std::u16string name;
    bool loaded = false;
    std::vector<RestartClient> clients;
    bool selected = false;   // the driver of the running family is to be replaced
    bool installed = false;  // an installed record for the running family exists
    uint32_t code = 0;
    std::vector<RestartPrinter> printers;
};

// The lines for the drivers in their order on the system of oscode:
// per driver the client lines for 13, 1280 and 2304 (each where the system
// keeps such clients, the record is selected and the media has the family),
// then one printer line per printer, or one driver line for a driver without
// printers. A printer whose line would exceed the cap is not written; its
// name goes to refused.
std::string ComposeRestartLines(const std::vector<RestartDriver>& drivers, int oscode,
                                const std::u16string& defaultPrinter, std::vector<std::u16string>* refused);
