// What a form file holds, read against what the driver's own form writers
// write into one (settings/formcheck.h): one table over every command of
// the two languages. PCL 5e: every parameterized command of every group,
// every two-character command, every control code and text byte, every
// HP-GL/2 instruction; PCL XL: every operator and every attribute. Each row
// is either what the writers write, and is taken, or is refused with what
// it is named. Each form is checked as it stands and sealed with its digest
// made again, as anyone can. The forms the product itself makes are
// checked in tests/e2e/form_contents_e2e_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "settings/fontsubst.h"
#include "settings/formcheck.h"

namespace formcheck_table {

std::string Sealed(const std::string& form) {
    const auto* p = reinterpret_cast<const uint8_t*>(form.data());
    const rxform::FormLanguage language = rxform::LanguageOfForm(p, form.size());
    rxform::Sha256 sha;
    sha.Add(p, form.size());
    char hex[65];
    sha.FinishHex(hex);
    uint8_t trailer[rxform::kFormDigestTrailerMax];
    return form + std::string(reinterpret_cast<const char*>(trailer), rxform::FormDigestTrailer(language, hex, trailer));
}

// A row: a form, and what the check must say of it.
struct Row {
    std::string what;
    std::string form;
    rxform::FormFault fault;   // None: taken
    std::string found;         // Foreign: what the finding says ...
    bool whole;                // ... the whole of it, or how it begins
};

Row Taken(std::string what, std::string form) { return {std::move(what), std::move(form), rxform::FormFault::None, "", true}; }
Row Refused(std::string what, std::string form, std::string found, bool whole = true) {
    return {std::move(what), std::move(form), rxform::FormFault::Foreign, std::move(found), whole};
}
Row Faulty(std::string what, std::string form, rxform::FormFault fault) {
    return {std::move(what), std::move(form), fault, "", true};
}

// Checks every row, as it stands and sealed; the number of rows that held.
void CheckRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        for (const std::string& form : {r.form, Sealed(r.form)}) {
            rxform::FormFinding found;
            const rxform::FormFault fault =
                rxform::CheckForm(reinterpret_cast<const uint8_t*>(form.data()), form.size(), &found);
            ASSERT_EQ(fault, r.fault) << r.what << ": " << found.what;
            if (r.fault != rxform::FormFault::Foreign) continue;
            if (r.whole)
                EXPECT_EQ(std::string(found.what), r.found) << r.what;
            else
                EXPECT_EQ(std::string(found.what).substr(0, r.found.size()), r.found) << r.what;
            // One sentence with the messages' own "which": none of its own.
            EXPECT_EQ(std::string(found.what).find("which"), std::string::npos) << r.what << ": " << found.what;
        }
    }
}

// ---- PCL 5e ------------------------------------------------------------------------------------

const std::string kEsc = "\x1b";

// The driver information the front end writes first in the macro: 27
// bytes of text, so that its length byte is an escape byte.
const std::string kPcl5Information = std::string("\x1b%0BCO\"\xC8\xC1\x1b\x00", 11) + "Model=VARSEL;PDL=1;Color=1;" +
                                     "\xF8\x81\x47\";\x1b%0A";

// Rows of a raster block as the band output writes them (adaptive
// compression: a row unencoded, empty rows), with control codes and an
// escape byte among their bytes.
const std::string kPcl5Rows = std::string("\x00\x00\x02\x0c\x0e\x04\x00\x03\x00\x00\x02\x1b\x7f", 13);

// A page's raster as the band output writes it into a form.
std::string Pcl5Page() {
    return "\x1b*v1N\x1b*v1O\x1b*l136O\x1b*p0R\x1b*p408x453Y\x1b*t600R\x1b*r0F\x1b*r16s5t1A\x1b*b5M\x1b*b13W" + kPcl5Rows +
           "\x1b*rB\x1b*p0R\x1b*p0x809Y\x1b*r16s1A\x1b*b5M\x1b*b0W\x1b*rB\x1b%1A";
}

// A PCL 5e form as the form writer writes it, with `insert` after the
// driver information and `after` after the macro.
std::string Pcl5Form(const std::string& insert = "", const std::string& after = "") {
    return "\x1b&f16Y\x1b&f0X" + kPcl5Information + insert + Pcl5Page() + "\x1b&f1X\x1b&f9X" + after;
}

// The commands the PCL 5e form writer writes, from its code (the band
// output's raster, pcl5e/src/lifecycle.cpp and pcl5e/vector/drawops.cpp),
// with their values.
struct Written {
    char group, param, letter;
    long lo, hi;
};
constexpr Written kPcl5Written[] = {
    {'*', 'v', 'N', 1, 1},     {'*', 'v', 'O', 1, 1},     {'*', 'l', 'O', 136, 136}, {'*', 'p', 'R', 0, 0},
    {'*', 'p', 'X', 0, 32767}, {'*', 'p', 'Y', 0, 32767}, {'*', 't', 'R', 600, 600}, {'*', 'r', 'F', 0, 0},
    {'*', 'r', 'S', 1, 32767}, {'*', 'r', 'T', 1, 32767}, {'*', 'r', 'A', 1, 1},     {'*', 'b', 'M', 5, 5},
    {'*', 'b', 'W', 0, 32767},
};

const Written* WrittenPcl5(char group, char param, char letter) {
    for (const Written& w : kPcl5Written)
        if (w.group == group && w.param == param && w.letter == letter) return &w;
    return nullptr;
}

// The commands of a PCL 5e printer that matter most: each refused by its name.
std::vector<Row> Pcl5NamedRows() {
    const std::string pjl = "\x1b%-12345X@PJL SET QTY = 99\r\n@PJL ENTER LANGUAGE = PCL\r\n";
    return {
        Taken("the writer's form", Pcl5Form()),
        Taken("the writer's form without its driver information",
              "\x1b&f16Y\x1b&f0X" + Pcl5Page() + "\x1b&f1X\x1b&f9X"),
        // What changed another person's job: blank sheets, the secondary
        // font, raster eight times larger, vector pages turned.
        Refused("two form feeds", Pcl5Form("\x0c\x0c"), "the control code FF (a page eject)"),
        Refused("shift out", Pcl5Form("\x0e"), "the control code SO (a switch to the secondary font)"),
        Refused("another raster resolution", Pcl5Form("\x1b*t75R"),
                "the command ESC*t75R (raster resolution other than 600 dpi)"),
        Refused("print direction", Pcl5Form("\x1b&a90P"), "the command ESC&a90P (print direction)"),
        Refused("orientation", Pcl5Form("\x1b&l1O"), "the command ESC&l1O (page orientation)"),
        Refused("paper size", Pcl5Form("\x1b&l26A"), "the command ESC&l26A (paper size)"),
        Refused("paper source", Pcl5Form("\x1b&l4H"), "the command ESC&l4H (paper source)"),
        Refused("a font by its number", Pcl5Form("\x1b(10X"), "the command ESC(10X (font selection)"),
        Refused("a symbol set", Pcl5Form("\x1b(8U"), "the command ESC(8U (symbol set)"),
        Refused("a font by its looks", Pcl5Form("\x1b(s0p16.67h8.5v0s0b0T"),
                "the command ESC(s0p16.67h8.5v0s0b0T (font spacing)"),
        Refused("a font download", Pcl5Form("\x1b*c16000D\x1b)s64W"), "the command ESC*c16000D (font number)"),
        Refused("text", Pcl5Form("PRINTED"), "text in the form's macro (PRINTED)"),
        Refused("a rectangle", Pcl5Form("\x1b*c300a20b0P"), "the command ESC*c300a20b0P (rectangle width)"),
        Refused("a raster compression of another kind", Pcl5Form("\x1b*b2M"),
                "the command ESC*b2M (raster compression other than 5)"),
        Refused("raster rows outside raster graphics", Pcl5Form("\x1b*b1W\x01"),
                "the command ESC*b1W (raster data outside raster graphics)"),
        Refused("a relative cursor move", Pcl5Form("\x1b*p+5X"),
                "the command ESC*p+5X (cursor position other than 0 to 32767)"),
        // The rows of earlier releases of this check.
        Refused("a job break with PJL", Pcl5Form(pjl), "a job break and PJL (ESC%-12345X@PJL)"),
        Refused("a job break in a raster row", Pcl5Form("\x1b*r1A\x1b*b9W\x1b%-12345X\x1b*rB"),
                "a job break (ESC%-12345X)"),
        Refused("a printer reset", Pcl5Form("\x1b" "E"), "a printer reset (ESC E)"),
        Refused("copies", Pcl5Form("\x1b&l99X"), "the command ESC&l99X (number of copies)"),
        Refused("two-sided printing", Pcl5Form("\x1b&l1s0X"), "the command ESC&l1s0X (two-sided printing)"),
        Refused("another macro run", Pcl5Form("\x1b&f2X"), "the command ESC&f2X (macro run)"),
        Refused("another macro called", Pcl5Form("\x1b&f3X"), "the command ESC&f3X (macro call)"),
        Refused("status read back", Pcl5Form("\x1b*s1T"), "the command ESC*s1T (status readback)"),
        Refused("a page eject in HP-GL/2", Pcl5Form("\x1b%1BPG;\x1b%1A"), "the HP-GL/2 command PG"),
        Refused("a pen move in HP-GL/2", Pcl5Form("\x1b%1BPU0,0;PG;\x1b%1A"), "the HP-GL/2 command PU"),
        Refused("HP-GL/2 mode", Pcl5Form("\x1b%1B\x1b%1A"), "the command ESC%1B (HP-GL/2 mode)"),
        Refused("drawing after the macro", Pcl5Form("", "\x1b*p0x0Y"), "the command ESC*p0x0Y outside the form's macro"),
        Refused("text after the macro", Pcl5Form("", "PRINTED"), "text outside the form's macro (PRINTED)"),
        Refused("a line end after the macro", Pcl5Form("", "\r\n"), "the control code CR (a carriage return) outside the form's macro"),
        // The macro itself, as the writer writes it: number 16, kept with 9.
        Refused("another macro number", "\x1b&f17Y\x1b&f0X" + Pcl5Page() + "\x1b&f1X\x1b&f9X",
                "the command ESC&f17Y (macro number)"),
        Refused("the macro kept otherwise", "\x1b&f16Y\x1b&f0X" + Pcl5Page() + "\x1b&f1X\x1b&f10X",
                "the command ESC&f10X (macro control)"),
        Refused("a second macro", Pcl5Form("", "\x1b&f17Y"), "the command ESC&f17Y (macro number)"),
        Faulty("raster left open", "\x1b&f16Y\x1b&f0X\x1b*r1A\x1b&f1X\x1b&f9X", rxform::FormFault::Unclosed),
        // The driver information: first in the macro, as the front end writes it.
        Refused("the information later", Pcl5Form("\x1b*p0R" + kPcl5Information),
                "the HP-GL/2 comment CO (not the driver's information)"),
        Refused("the information of another length",
                "\x1b&f16Y\x1b&f0X\x1b%0BCO\"\xC8\xC1\x05" + std::string(1, '\0') + "PDL=1;\xF8\x81\x47\";\x1b%0A" +
                    Pcl5Page() + "\x1b&f1X\x1b&f9X",
                "the HP-GL/2 comment CO (not the driver's information)"),
        Refused("a control code in the information",
                "\x1b&f16Y\x1b&f0X\x1b%0BCO\"\xC8\xC1\x06" + std::string(1, '\0') + "PDL=1\x0c\xF8\x81\x47\";\x1b%0A" +
                    Pcl5Page() + "\x1b&f1X\x1b&f9X",
                "the HP-GL/2 comment CO (not the driver's information)"),
        Refused("the information in HP-GL/2 mode 1",
                "\x1b&f16Y\x1b&f0X\x1b%1B" + kPcl5Information.substr(4) + Pcl5Page() + "\x1b&f1X\x1b&f9X",
                "the HP-GL/2 comment CO (not the driver's information)"),
    };
}

// Every parameterized command: each group, with and without a parameter
// character, each final letter. The writer's commands are taken with their
// values and refused with others; every other command is refused by its
// bytes.
std::vector<Row> Pcl5CommandRows() {
    std::vector<Row> rows;
    for (char group = '!'; group <= '/'; ++group) {
        if (group == '%') continue;   // ESC%: the language switches, below
        for (int param = '`' - 1; param <= '~'; ++param) {
            const std::string p = param < '`' ? "" : std::string(1, static_cast<char>(param));
            for (char letter = '@'; letter <= '^'; ++letter) {
                const std::string bytes = kEsc + group + p + "7" + letter;
                const std::string shown = "ESC" + std::string(1, group) + p + "7" + letter;
                const Written* w = WrittenPcl5(group, param < '`' ? 0 : static_cast<char>(param), letter);
                if (w && 7 >= w->lo && 7 <= w->hi) {
                    if (letter == 'W')
                        rows.push_back(Taken(shown, Pcl5Form("\x1b*r1A" + bytes + "ABCDEFG\x1b*rB")));
                    else
                        rows.push_back(Taken(shown, Pcl5Form(bytes)));
                    const std::string over = kEsc + group + p + "40000" + letter;
                    rows.push_back(Refused(shown + " beyond", Pcl5Form(over),
                                           "the command ESC" + std::string(1, group) + p + "40000" + letter + " (", false));
                } else {
                    rows.push_back(Refused(shown, Pcl5Form(bytes), "the command " + shown, false));
                }
            }
        }
    }
    // The writer's commands with their own values.
    for (const Written& w : kPcl5Written) {
        if (w.letter == 'W') continue;
        const std::string bytes = kEsc + w.group + w.param + std::to_string(w.lo) + w.letter;
        rows.push_back(Taken(bytes.substr(1), Pcl5Form(bytes)));
    }
    rows.push_back(Taken("ESC*rB", Pcl5Form("\x1b*r1A\x1b*rB")));
    rows.push_back(Refused("ESC*r0B", Pcl5Form("\x1b*r1A\x1b*r0B"), "the command ESC*r0B (raster end other than none)"));
    return rows;
}

// ESC and one character: none is a form's.
std::vector<Row> Pcl5TwoCharacterRows() {
    std::vector<Row> rows;
    for (char c = '0'; c <= '~'; ++c) {
        const std::string form = Pcl5Form(kEsc + c);
        if (c == 'E')
            rows.push_back(Refused("ESC E", form, "a printer reset (ESC E)"));
        else
            rows.push_back(Refused(std::string("ESC") + c, form, std::string("the command ESC") + c, false));
    }
    return rows;
}

// The language switches: ESC%1A back to PCL, as the writer writes it; the
// rest refused.
std::vector<Row> Pcl5SwitchRows() {
    return {
        Taken("ESC%1A", Pcl5Form("\x1b%1A")),
        Refused("ESC%0A", Pcl5Form("\x1b%0A"), "the command ESC%0A (PCL mode)"),
        Refused("ESC%2A", Pcl5Form("\x1b%2A"), "the command ESC%2A (PCL mode)"),
        Refused("ESC%-1A", Pcl5Form("\x1b%-1A"), "the command ESC%-1A (PCL mode)"),
        Refused("ESC%0B", Pcl5Form("\x1b%0B\x1b%0A"), "the command ESC%0B (HP-GL/2 mode)"),
        Refused("ESC%1X", Pcl5Form("\x1b%1X"), "the command ESC%1X"),
    };
}

// The control codes: none in the macro (the writer writes no text), any in
// the bytes of raster rows, none after the macro.
std::vector<Row> Pcl5ControlRows() {
    std::vector<Row> rows;
    for (int c = 0; c <= 0x7F; ++c) {
        if (c >= 0x20 && c < 0x7F) continue;
        const std::string byte(1, static_cast<char>(c));
        static const char* const kNames[33] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                               "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                               "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "DEL"};
        const std::string name = kNames[c == 0x7F ? 32 : c];
        rows.push_back(Taken(name + " in raster rows", Pcl5Form("\x1b*r1A\x1b*b1W" + byte + "\x1b*rB")));
        if (c == 0x1B) continue;   // an escape starts a command
        rows.push_back(Refused(name + " in the macro", Pcl5Form(byte), "the control code " + name, false));
        rows.push_back(Refused(name + " after the macro", Pcl5Form("", byte), "the control code " + name, false));
    }
    for (int c = 0x20; c <= 0xFF; ++c) {
        if (c == 0x7F) continue;
        rows.push_back(Refused("text byte " + std::to_string(c), Pcl5Form(std::string(1, static_cast<char>(c))),
                               "text in the form's macro (", false));
    }
    return rows;
}

// Every HP-GL/2 instruction: none is a form's (the driver information is
// the writer's only HP-GL/2), each refused by its name.
std::vector<Row> Gl2Rows() {
    static const char* const kInstructions[] = {
        "AA", "AC", "AD", "AR", "AT", "BP", "BR", "BZ", "CF", "CI", "CO", "CP", "CR", "DF", "DI", "DR", "DT",
        "DV", "EA", "EC", "EP", "ER", "ES", "EW", "FI", "FN", "FP", "FR", "FT", "IN", "IP", "IR", "IW", "LA",
        "LB", "LM", "LO", "LT", "MC", "MG", "MT", "NP", "NR", "OE", "OH", "OI", "OP", "OS", "PA", "PC", "PD",
        "PE", "PG", "PM", "PP", "PR", "PS", "PU", "PW", "QL", "RA", "RF", "RO", "RP", "RR", "RT", "SA", "SB",
        "SC", "SD", "SI", "SL", "SM", "SP", "SR", "SS", "ST", "SV", "TD", "TR", "UL", "VS", "WG", "WU",
    };
    std::vector<Row> rows;
    for (const char* i : kInstructions) {
        const std::string name = i;
        const std::string found =
            name == "CO" ? "the HP-GL/2 comment CO (not the driver's information)" : "the HP-GL/2 command " + name;
        for (const char* mode : {"\x1b%1B", "\x1b%0B"}) {
            rows.push_back(Refused(name + " in " + (mode[2] == '1' ? "mode 1" : "mode 0"),
                                   Pcl5Form(mode + name + "\"x\";\x1b%1A"), found));
            rows.push_back(Refused(name + " after the macro", Pcl5Form("", mode + name + ";\x1b%0A"),
                                   found + " outside the form's macro"));
        }
    }
    return rows;
}

TEST(FormContents, Pcl5NamedCommands) { CheckRows(Pcl5NamedRows()); }
TEST(FormContents, EveryPcl5ParameterizedCommand) { CheckRows(Pcl5CommandRows()); }
TEST(FormContents, EveryPcl5TwoCharacterCommand) { CheckRows(Pcl5TwoCharacterRows()); }
TEST(FormContents, Pcl5LanguageSwitches) { CheckRows(Pcl5SwitchRows()); }
TEST(FormContents, EveryControlCodeAndTextByte) { CheckRows(Pcl5ControlRows()); }
TEST(FormContents, EveryHpgl2Instruction) { CheckRows(Gl2Rows()); }

// ---- PCL XL ------------------------------------------------------------------------------------

// PCL XL values as the writer encodes them (low byte first).
std::string U8(uint8_t v) { return std::string("\xC0", 1) + static_cast<char>(v); }
std::string U16(uint16_t v) { return std::string("\xC1", 1) + static_cast<char>(v & 0xFF) + static_cast<char>(v >> 8); }
std::string U32(uint32_t v) {
    std::string s("\xC2", 1);
    for (int k = 0; k < 4; ++k) s += static_cast<char>(v >> (8 * k));
    return s;
}
std::string S16(int16_t v) { return "\xC3" + U16(static_cast<uint16_t>(v)).substr(1); }
std::string R32Bytes(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    std::string s;
    for (int k = 0; k < 4; ++k) s += static_cast<char>(bits >> (8 * k));
    return s;
}
std::string R32(float f) { return "\xC5" + R32Bytes(f); }
std::string R32XY(float x, float y) { return "\xD5" + R32Bytes(x) + R32Bytes(y); }
std::string Pair(char tag, uint16_t x, uint16_t y) {
    return std::string(1, tag) + U16(x).substr(1) + U16(y).substr(1);
}
std::string Box(int16_t l, int16_t t, int16_t r, int16_t b) {
    return "\xE3" + U16(static_cast<uint16_t>(l)).substr(1) + U16(static_cast<uint16_t>(t)).substr(1) +
           U16(static_cast<uint16_t>(r)).substr(1) + U16(static_cast<uint16_t>(b)).substr(1);
}
std::string Array(char tag, const std::string& elements, size_t count) {
    return std::string(1, tag) + U16(static_cast<uint16_t>(count)) + elements;
}
std::string Bytes(const std::string& s) { return Array('\xC8', s, s.size()); }
std::string Embedded(const std::string& data) {
    std::string s("\xFA", 1);
    for (int k = 0; k < 4; ++k) s += static_cast<char>(data.size() >> (8 * k));
    return s + data;
}

struct XlAttr {
    uint8_t id;
    std::string value;
};
struct XlOp {
    uint8_t op;
    std::vector<XlAttr> attrs;
    std::string data;   // embedded data with its header
};

std::string Encode(const std::vector<XlOp>& ops) {
    std::string s;
    for (const XlOp& o : ops) {
        for (const XlAttr& a : o.attrs) s += a.value + "\xF8" + static_cast<char>(a.id);
        s += static_cast<char>(o.op);
        s += o.data;
    }
    return s;
}

const std::string kXlHeader =
    std::string(") HP-PCL XL;2;0;Comment RXA/RXB/RXC front end settings image for the PCL XL renderer") +
    std::string("\0\n", 2);

const std::string kFace = "DejaVu Sans:1000";

// A bitmap font's header as the writer writes it: format, orientation,
// mapping, scaling 254, variety, one character; the "BR" segment at 600
// by 600 dpi; the null segment.
const std::string kBitmapHeader = std::string("\0\0\0\0\xFE\0\0\x01" "BR\0\0\0\x04\x02\x58\x02\x58" "\xFF\xFF\0\0\0\0", 24);
// A bitmap character: format 0, class 0, left 0, top 2, 8 dots wide, 2 high, its two rows.
const std::string kBitmapChar = std::string("\0\0\0\0\0\x02\0\x08\0\x02\x18\x3C", 12);

// A form's drawing through every operator the PCL XL form writer writes,
// each with the attributes its emitter gives it (pclxl/writer/emitters.cpp).
std::vector<XlOp> XlDrawing() {
    const std::string face = Bytes(kFace);
    return {
        {0x47, {{0x81, Bytes("Model=VARSEL;PDL=2;Color=1;")}}, ""},          // Comment
        {0x61, {}, ""},                                                      // PushGS
        {0x6A, {{0x03, U8(1)}}, ""},                                         // SetColorSpace
        {0x7F, {{0x54, U8(1)}}, ""},                                         // SetClipMode
        {0x7B, {{0x2C, U8(252)}}, ""},                                       // SetROP
        {0x7C, {{0x2D, U8(0)}}, ""},                                         // SetSourceTxMode
        {0x78, {{0x2D, U8(0)}}, ""},                                         // SetPaintTxMode
        {0x6A, {{0x03, U8(1)}}, ""},                                         // SetColorSpace
        {0x6A, {{0x03, U8(1)}, {0x02, U8(2)}, {0x06, Bytes(std::string("\x00\xFF", 2))}}, ""},
        {0x79, {{0x09, U8(0)}}, ""},                                         // SetPenSource
        {0x79, {{0x05, U8(0)}}, ""},
        {0x63, {{0x09, U8(128)}}, ""},                                       // SetBrushSource
        {0x63, {{0x04, U8(0)}}, ""},
        // Colours in RGB, through a palette of two.
        {0x6A, {{0x03, U8(2)}, {0x02, U8(2)}, {0x06, Bytes(std::string("\x00\x00\x00\xFF\xFF\xFF", 6))}}, ""},
        {0x79, {{0x0B, Bytes(std::string(3, '\0'))}}, ""},
        {0x63, {{0x0B, Bytes(std::string("\x10\x20\x30", 3))}}, ""},
        // A font, one character, then text in it.
        {0x4F, {{0xA8, face}, {0xA9, U8(0)}}, ""},                           // BeginFontHeader
        {0x50, {{0xA7, U16(24)}}, Embedded(kBitmapHeader)},                  // ReadFontHeader
        {0x51, {}, ""},                                                      // EndFontHeader
        {0x52, {{0xA8, face}}, ""},                                          // BeginChar
        {0x53, {{0xA2, U16(65)}, {0xA3, U32(12)}}, Embedded(kBitmapChar)},   // ReadChar
        {0x54, {}, ""},                                                      // EndChar
        {0x6F, {{0xA8, face}, {0xA6, R32(12.5f)}, {0xAA, U16(0)}}, ""},      // SetFont
        {0x64, {{0xA1, S16(45)}}, ""},                                       // SetCharAngle
        {0x65, {{0xA4, R32XY(1.0f, 1.0f)}}, ""},                             // SetCharScale
        {0x66, {{0xA5, R32XY(0.0f, 0.0f)}}, ""},                             // SetCharShear
        {0x7D, {{0xB1, R32(0.0f)}}, ""},                                     // SetCharBoldValue
        {0x81, {{0xAC, Bytes(std::string(1, '\0'))}}, ""},                   // SetCharSubMode
        {0x56, {{0xAD, U8(0)}}, ""},                                         // SetCharAttributes
        {0x6B, {{0x4C, Pair('\xD3', 100, 200)}}, ""},                        // SetCursor
        {0xA8, {{0xAB, Bytes("AA")}}, ""},                                   // Text
        {0xA8, {{0xAB, Bytes("AA")}, {0xAF, Bytes("\x0a\x0a")}}, ""},
        {0xA8, {{0xAB, Array('\xC9', std::string("A\0A\0", 4), 2)}, {0xAF, Array('\xCB', std::string("\x0a\0\x0a\0", 4), 2)},
                {0xB0, Array('\xCB', std::string(4, '\0'), 2)}},
         ""},
        // Lines, curves and rectangles, filled and stroked, and clips.
        {0x6E, {{0x46, U8(1)}}, ""},                                         // SetFillMode
        {0x71, {{0x47, U8(1)}}, ""},                                         // SetLineCap
        {0x72, {{0x48, U8(1)}}, ""},                                         // SetLineJoin
        {0x73, {{0x49, U16(10)}}, ""},                                       // SetMiterLimit
        {0x70, {{0x4A, Array('\xC9', std::string("\x04\0\x04\0", 4), 2)}, {0x43, U16(0)}}, ""},   // SetLineDash
        {0x70, {{0x4E, U8(0)}}, ""},
        {0x7A, {{0x4B, U16(3)}}, ""},                                        // SetPenWidth
        {0x85, {}, ""},                                                      // NewPath
        {0x6B, {{0x4C, Pair('\xD3', 10, 20)}}, ""},
        {0x9D, {{0x4D, U16(2)}, {0x50, U8(1)}}, Embedded("\x01\x02\x03\x04")},    // LineRelPath
        {0x95, {{0x4D, U16(3)}, {0x50, U8(3)}}, Embedded(std::string(12, '\x02'))},   // BezierRelPath
        {0x84, {}, ""},                                                      // CloseSubPath
        {0x86, {}, ""},                                                      // PaintPath
        {0x68, {{0x42, Box(0, 0, 4000, 5000)}, {0x53, U8(0)}}, ""},          // SetClipRectangle
        {0x85, {}, ""},
        {0xA1, {{0x42, Box(10, 10, 20, 20)}}, ""},                           // RectanglePath
        {0x62, {{0x53, U8(1)}}, ""},                                         // SetClipReplace
        {0x69, {}, ""},                                                      // SetClipToPage
        {0xA0, {{0x42, Box(10, 10, 20, 20)}}, ""},                           // Rectangle
        // A raster pattern filled with, and an image.
        {0xB3, {{0x64, U8(1)}, {0x62, U8(0)}, {0x6C, U16(8)}, {0x6B, U16(8)}, {0x67, Pair('\xD1', 8, 8)},
                {0x69, S16(10)}, {0x68, U8(1)}},
         ""},                                                                // BeginRastPattern
        {0xB4, {{0x6D, U16(0)}, {0x63, U16(8)}, {0x65, U8(0)}}, Embedded(std::string(32, '\x55'))},  // ReadRastPattern
        {0xB5, {}, ""},                                                      // EndRastPattern
        {0x63, {{0x08, S16(10)}}, ""},
        {0x79, {{0x08, S16(10)}}, ""},
        {0xB0, {{0x64, U8(1)}, {0x62, U8(0)}, {0x6C, U16(8)}, {0x6B, U16(2)}, {0x67, Pair('\xD1', 8, 2)}}, ""},  // BeginImage
        {0xB1, {{0x6D, U16(0)}, {0x63, U16(2)}, {0x65, U8(1)}}, Embedded(std::string("\xF9\x1b", 2))},       // ReadImage
        {0xB2, {}, ""},                                                      // EndImage
        {0x60, {}, ""},                                                      // PopGS
        {0x55, {{0xA8, face}}, ""},                                          // RemoveFont
        {0x7B, {{0x2C, U8(252)}}, ""},
    };
}

std::string XlForm(const std::vector<XlOp>& ops = XlDrawing()) { return kXlHeader + Encode(ops); }

// The drawing with `extra` put in after the PushGS.
std::string XlFormWith(const std::vector<XlOp>& extra) {
    std::vector<XlOp> ops = XlDrawing();
    ops.insert(ops.begin() + 2, extra.begin(), extra.end());
    return XlForm(ops);
}

// The names of PCL XL's operators and attributes.
struct Named {
    uint8_t code;
    const char* name;
};
constexpr Named kOperators[] = {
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

constexpr Named kAttributes[] = {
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
const char* NameIn(const Named (&names)[N], uint8_t code) {
    for (const Named& n : names)
        if (n.code == code) return n.name;
    return nullptr;
}

std::string OperatorName(uint8_t op) {
    if (const char* name = NameIn(kOperators, op)) return name;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", op);
    return std::string("numbered ") + hex;
}

std::string AttributeName(uint8_t id) {
    if (const char* name = NameIn(kAttributes, id)) return name;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", id);
    return hex;
}

// Values no emitter gives an attribute (its data type, beyond its range).
struct Beyond {
    uint8_t id;
    std::string value;
};
std::vector<Beyond> XlBeyond() {
    return {
        {0x02, U8(1)},  {0x03, U8(3)},   {0x04, U8(1)},   {0x05, U8(1)},         {0x06, Bytes(std::string(1, '\0'))},
        {0x08, S16(-1)}, {0x0B, Bytes("abcd")}, {0x2D, U8(2)}, {0x46, U8(2)},   {0x47, U8(4)},
        {0x48, U8(4)},  {0x49, U16(0)},  {0x4A, Array('\xC9', std::string(102, '\x01'), 51)}, {0x4D, U16(0)},
        {0x4E, U8(1)},  {0x50, U8(2)},   {0x53, U8(2)},   {0x62, U8(3)},         {0x63, U16(0)},
        {0x64, U8(2)},  {0x65, U8(2)},   {0x68, U8(2)},   {0x69, S16(-1)},       {0x6B, U16(0)},
        {0x6C, U16(0)}, {0xA1, S16(361)}, {0xA6, R32(0.0f)}, {0xA8, Bytes(std::string(59, 'F'))},
        {0xA9, U8(1)},  {0xAC, Bytes("")}, {0xAD, U8(2)},  {0xB1, R32(2.0f)},     {0xA4, R32XY(1e9f, 1.0f)},
    };
}

// Every operator: the writer's are taken as it writes them; every other
// is refused by its name, wherever it stands.
TEST(FormContents, EveryPclXlOperator) {
    const std::vector<XlOp> drawing = XlDrawing();
    std::vector<Row> rows;
    rows.push_back(Taken("the writer's form", XlForm()));
    for (int op = 0x41; op <= 0xBF; ++op) {
        bool written = false;
        for (const XlOp& o : drawing) written = written || o.op == op;
        if (written) continue;
        rows.push_back(Refused(OperatorName(static_cast<uint8_t>(op)), XlFormWith({{static_cast<uint8_t>(op), {}, ""}}),
                               "the PCL XL operator " + OperatorName(static_cast<uint8_t>(op))));
    }
    // The rows of earlier releases of this check, and the session's and
    // page's operators as the writer writes them in a job.
    rows.push_back(Refused("a page of its own", XlFormWith({{0x43, {{0x28, U8(0)}, {0x25, U8(2)}}, ""}}),
                           "the PCL XL operator BeginPage"));
    rows.push_back(Refused("the end of a page with copies", XlFormWith({{0x44, {{0x31, U16(99)}}, ""}}),
                           "the PCL XL operator EndPage"));
    rows.push_back(Refused("a stream run", XlFormWith({{0x5E, {{0x8B, Bytes("Overlay")}}, ""}}),
                           "the PCL XL operator ExecStream"));
    rows.push_back(Refused("the page's placement", XlFormWith({{0x75, {{0x2A, Pair('\xD3', 10, 10)}}, ""}}),
                           "the PCL XL operator SetPageOrigin"));
    CheckRows(rows);
}

// Every attribute: those an operator's emitter does not give it are refused
// by their names; those it gives, with another data type or a value it
// never writes, too; and an operator without one of its attributes.
TEST(FormContents, EveryPclXlAttribute) {
    std::vector<Row> rows;
    for (int id = 0; id <= 0xFF; ++id) {
        if (id == 0x2C) continue;
        rows.push_back(Refused("SetROP with " + AttributeName(static_cast<uint8_t>(id)),
                               XlFormWith({{0x7B, {{0x2C, U8(204)}, {static_cast<uint8_t>(id), U8(0)}}, ""}}),
                               "the attribute " + AttributeName(static_cast<uint8_t>(id)) + " of SetROP"));
    }
    const std::vector<XlOp> drawing = XlDrawing();
    const std::vector<Beyond> beyond = XlBeyond();
    for (size_t k = 0; k < drawing.size(); ++k) {
        const XlOp& o = drawing[k];
        for (size_t a = 0; a < o.attrs.size(); ++a) {
            const std::string name = AttributeName(o.attrs[a].id);
            const std::string where = name + " of " + OperatorName(o.op);
            // Another data type: a ubyte becomes a uint16, anything else a ubyte.
            std::vector<XlOp> ops = drawing;
            const char tag = o.attrs[a].value[0];
            ops[k].attrs[a].value = tag == '\xC0' ? U16(0) : U8(0);
            rows.push_back(Refused(where + " as another type", XlForm(ops),
                                   "the attribute " + where + " as a " + (tag == '\xC0' ? "uint16" : "ubyte")));
            // A value the writer never writes.
            for (const Beyond& b : beyond) {
                if (b.id != o.attrs[a].id) continue;
                ops = drawing;
                ops[k].attrs[a].value = b.value;
                rows.push_back(Refused(where + " beyond", XlForm(ops), "the attribute " + name, false));
            }
            // Without it: refused, unless what is left is another set the
            // writer gives the operator.
            ops = drawing;
            ops[k].attrs.erase(ops[k].attrs.begin() + static_cast<long>(a));
            bool another = false;
            for (const XlOp& other : drawing) {
                if (other.op != o.op || other.attrs.size() != ops[k].attrs.size()) continue;
                bool same = true;
                for (size_t m = 0; m < other.attrs.size(); ++m) same = same && other.attrs[m].id == ops[k].attrs[m].id;
                another = another || same;
            }
            if (another)
                rows.push_back(Taken(OperatorName(o.op) + " without " + name, XlForm(ops)));
            else
                rows.push_back(Refused(OperatorName(o.op) + " without " + name, XlForm(ops),
                                       "the PCL XL operator " + OperatorName(o.op) + " with other attributes than a form's"));
        }
    }
    CheckRows(rows);
}

// What a form downloads it removes again, and uses only its own: a font
// kept would be there when the job's next page runs the form again, and
// the printer stops the job ("FontNameAlreadyExists").
TEST(FormContents, APclXlFormRemovesWhatItDownloads) {
    const std::string face = Bytes(kFace);
    std::vector<XlOp> kept = XlDrawing();
    kept.erase(kept.end() - 2);   // its RemoveFont
    std::vector<XlOp> removedEarly = XlDrawing();
    removedEarly.insert(removedEarly.end() - 3, XlOp{0x55, {{0xA8, face}}, ""});
    std::vector<XlOp> jobs = XlDrawing();
    for (XlOp& o : jobs)
        for (XlAttr& a : o.attrs)
            if (a.id == 0xA8) a.value = Bytes("DejaVu Sans:0");
    std::vector<XlOp> twice = XlDrawing();
    size_t header = 0;
    while (twice[header].op != 0x4F) ++header;
    const std::vector<XlOp> download(twice.begin() + static_cast<long>(header),
                                     twice.begin() + static_cast<long>(header) + 3);   // BeginFontHeader .. EndFontHeader
    twice.insert(twice.begin() + static_cast<long>(header) + 3, download.begin(), download.end());
    const std::vector<Row> rows = {
        Refused("a font kept", XlForm(kept), "the font DejaVu Sans:1000 downloaded and never removed"),
        Refused("a font removed while in use", XlForm(removedEarly), "the removal of the font DejaVu Sans:1000 while in use"),
        Refused("a font named as the job's", XlForm(jobs),
                "the download of the font DejaVu Sans:0 named as the job's fonts are"),
        Refused("a font downloaded twice", XlForm(twice), "the font DejaVu Sans:1000 downloaded twice"),
        Refused("another font removed", XlFormWith({{0x55, {{0xA8, Bytes("Arial:0")}}, ""}}),
                "the removal of the font Arial:0, not one of the form's"),
        Refused("a resident font removed", XlFormWith({{0x55, {{0xA8, Bytes("Courier")}}, ""}}),
                "the removal of the font Courier, not one of the form's"),
        Refused("characters for another font", XlFormWith({{0x52, {{0xA8, Bytes("Arial:1000")}}, ""}, {0x54, {}, ""}}),
                "characters for the font Arial:1000 not downloaded by the form"),
        Refused("another font used", XlFormWith({{0x6F, {{0xA8, Bytes("Arial:1")}, {0xA6, R32(10)}, {0xAA, U16(0)}}, ""}}),
                "the font Arial:1, neither downloaded by the form nor the printer's"),
        Taken("a resident font used",
              XlFormWith({{0x6F, {{0xA8, Bytes("Courier         ")}, {0xA6, R32(10)}, {0xAA, U16(629)}}, ""},
                          {0x6B, {{0x4C, Pair('\xD3', 100, 200)}}, ""},
                          {0xA8, {{0xAB, Bytes("A")}}, ""}})),
        Refused("text without a font", XlFormWith({{0xA8, {{0xAB, Bytes("A")}}, ""}}),
                "the PCL XL operator Text without a font"),
        Refused("a pattern not defined", XlFormWith({{0x63, {{0x08, S16(11)}}, ""}}),
                "the attribute PatternSelectID 11 of SetBrushSource (a pattern the form did not define)"),
    };
    CheckRows(rows);
}

// Data only as the operator before it gives it, whole; the stream header
// and the stream's bytes as the writer writes them.
TEST(FormContents, PclXlDataAndFraming) {
    std::vector<XlOp> shortChar = XlDrawing(), longPoints = XlDrawing(), shortHeader = XlDrawing();
    for (XlOp& o : shortChar)
        if (o.op == 0x53) o.data = Embedded(std::string(11, '\x01'));
    for (XlOp& o : longPoints)
        if (o.op == 0x9D) o.data = Embedded("\x01\x02\x03\x04\x05\x06");
    for (XlOp& o : shortHeader)
        if (o.op == 0x50) o.data = Embedded(std::string(7, '\0'));
    std::string header21 = XlForm();
    header21.replace(12, 3, "2;1");
    std::string header30 = XlForm();
    header30.replace(12, 3, "3;0");
    std::string controlInHeader = XlForm();
    controlInHeader[30] = '\x0c';
    std::string space = XlForm();
    space.insert(space.find('\x61', kXlHeader.size()), " ");   // before the PushGS
    const std::vector<Row> rows = {
        Taken("class 2.1", header21),
        Refused("class 3.0", header30, "a stream header of a class the driver does not write (3;0)"),
        Refused("a control code in the header", controlInHeader, "the byte 0x0C in the stream header"),
        Taken("white space between operators, which the printer passes over", space),
        Taken("a header without its comment", kXlHeader.substr(0, 15) + "\n" + Encode(XlDrawing())),
        Faulty("a character's data short", XlForm(shortChar), rxform::FormFault::Garbled),
        Faulty("points over", XlForm(longPoints), rxform::FormFault::Garbled),
        Faulty("a font header short", XlForm(shortHeader), rxform::FormFault::Garbled),
        Refused("a comment with control codes", XlFormWith({{0x47, {{0x81, Bytes("a\x0c")}}, ""}}),
                "the attribute CommentData of Comment with bytes other than text"),
        Refused("a job break in a comment", XlFormWith({{0x47, {{0x81, Bytes("\x1b%-12345X")}}, ""}}),
                "a job break (ESC%-12345X)"),
        Refused("a pattern for the session", XlFormWith({{0xB3, {{0x64, U8(1)}, {0x62, U8(0)}, {0x6C, U16(8)}, {0x6B, U16(8)},
                                                                 {0x67, Pair('\xD1', 8, 8)}, {0x69, S16(12)}, {0x68, U8(2)}},
                                                          ""}}),
                "the attribute PatternPersistence 2 of BeginRastPattern"),
    };
    CheckRows(rows);
}

// What the operators need of the graphics state the form's stream builds,
// as a printer reads it: a palette of 2, 16 or 256 colours of the colour
// space; dashes of some length; a cursor before text, an image or a path
// from it; an indexed image's palette as many colours as its depth gives,
// a direct one's rows of the colour space's components; a colour of the
// colour space; a font the form downloads or the printer has. Each row a
// printer stops the whole job at, or prints in another font.
TEST(FormContents, PclXlGraphicsState) {
    const std::string courier = Bytes("Courier         ");
    const XlOp cursor{0x6B, {{0x4C, Pair('\xD3', 100, 200)}}, ""};
    const XlOp font{0x6F, {{0xA8, courier}, {0xA6, R32(10)}, {0xAA, U16(629)}}, ""};
    const XlOp text{0xA8, {{0xAB, Bytes("A")}}, ""};
    const XlOp gray{0x6A, {{0x03, U8(1)}}, ""};
    const XlOp rgb{0x6A, {{0x03, U8(2)}}, ""};
    const XlOp gray2{0x6A, {{0x03, U8(1)}, {0x02, U8(2)}, {0x06, Bytes(std::string("\x00\xFF", 2))}}, ""};
    auto palette = [](uint8_t space, size_t bytes) {
        return XlOp{0x6A, {{0x03, U8(space)}, {0x02, U8(2)}, {0x06, Array('\xC8', std::string(bytes, '\x40'), bytes)}}, ""};
    };
    // An image of `depth` (0: 1 bit, 2: 8 bits), `width` dots a row, one row of `data`.
    auto image = [](uint8_t mapping, uint8_t depth, uint16_t width, const std::string& data) {
        return std::vector<XlOp>{
            {0xB0, {{0x64, U8(mapping)}, {0x62, U8(depth)}, {0x6C, U16(width)}, {0x6B, U16(1)}, {0x67, Pair('\xD1', 8, 8)}}, ""},
            {0xB1, {{0x6D, U16(0)}, {0x63, U16(1)}, {0x65, U8(0)}}, Embedded(data)},
            {0xB2, {}, ""}};
    };
    auto with = [](std::vector<XlOp> ops, const std::vector<XlOp>& more) {
        ops.insert(ops.end(), more.begin(), more.end());
        return ops;
    };
    auto dash = [](const std::string& elements, size_t count) {
        return XlOp{0x70, {{0x4A, Array('\xC9', elements, count)}, {0x43, U16(0)}}, ""};
    };
    const std::vector<XlOp> noPattern;
    const std::vector<XlOp> pattern = {
        {0xB3, {{0x64, U8(1)}, {0x62, U8(0)}, {0x6C, U16(8)}, {0x6B, U16(1)}, {0x67, Pair('\xD1', 8, 8)},
                {0x69, S16(20)}, {0x68, U8(0)}},
         ""},
        {0xB4, {{0x6D, U16(0)}, {0x63, U16(1)}, {0x65, U8(0)}}, Embedded(std::string(4, '\x55'))},
        {0xB5, {}, ""}};
    const std::vector<Row> rows = {
        // Palettes.
        Refused("an RGB palette of 4 bytes", XlFormWith({palette(2, 4)}),
                "the attribute PaletteData of SetColorSpace of 4 bytes, not 2, 16 or 256 RGB colours"),
        Refused("an RGB palette of 300 bytes", XlFormWith({palette(2, 300)}),
                "the attribute PaletteData of SetColorSpace of 300 bytes, not 2, 16 or 256 RGB colours"),
        Refused("a gray palette of 4", XlFormWith({palette(1, 4)}),
                "the attribute PaletteData of SetColorSpace of 4 bytes, not 2, 16 or 256 grays"),
        Refused("a gray palette of 6", XlFormWith({palette(1, 6)}),
                "the attribute PaletteData of SetColorSpace of 6 bytes, not 2, 16 or 256 grays"),
        Taken("palettes of 16 and 256 colours", XlFormWith({palette(1, 16), palette(1, 256), palette(2, 48), palette(2, 768)})),
        // Dashes.
        Refused("dashes of no length", XlFormWith({dash(std::string(4, '\0'), 2)}),
                "the attribute LineDashStyle of SetLineDash of zeros only (no dash)"),
        Refused("one dash of no length", XlFormWith({dash(std::string(2, '\0'), 1)}),
                "the attribute LineDashStyle of SetLineDash of zeros only (no dash)"),
        Refused("more dashes than a printer takes", XlFormWith({dash(std::string(42, '\x01'), 21)}),
                "the attribute LineDashStyle of SetLineDash of another length"),
        Taken("twenty dashes", XlFormWith({dash(std::string(40, '\x01'), 20)})),
        // The cursor.
        Refused("text before any SetCursor", XlFormWith({font, text}), "the PCL XL operator Text before any SetCursor"),
        Refused("an image before any SetCursor", XlFormWith(with({gray2}, image(1, 0, 8, std::string(4, '\0')))),
                "the PCL XL operator BeginImage before any SetCursor"),
        Refused("a line before any SetCursor",
                XlFormWith({{0x9D, {{0x4D, U16(1)}, {0x50, U8(1)}}, Embedded("\x05\x05")}}),
                "the PCL XL operator LineRelPath before any SetCursor"),
        Refused("a curve before any SetCursor",
                XlFormWith({{0x95, {{0x4D, U16(3)}, {0x50, U8(1)}}, Embedded(std::string(6, '\x05'))}}),
                "the PCL XL operator BezierRelPath before any SetCursor"),
        Refused("text after NewPath", XlFormWith({cursor, {0x85, {}, ""}, font, text}),
                "the PCL XL operator Text before any SetCursor"),
        Refused("text after SetClipToPage", XlFormWith({cursor, {0x69, {}, ""}, font, text}),
                "the PCL XL operator Text before any SetCursor"),
        Refused("text after SetClipRectangle",
                XlFormWith({cursor, {0x68, {{0x42, Box(0, 0, 40, 50)}, {0x53, U8(0)}}, ""}, font, text}),
                "the PCL XL operator Text before any SetCursor"),
        Refused("text after SetClipReplace",
                XlFormWith({{0xA1, {{0x42, Box(0, 0, 40, 50)}}, ""}, {0x62, {{0x53, U8(0)}}, ""}, font, text}),
                "the PCL XL operator Text before any SetCursor"),
        Refused("a cursor set in a graphics state popped", XlFormWith({{0x61, {}, ""}, cursor, {0x60, {}, ""}, font, text}),
                "the PCL XL operator Text before any SetCursor"),
        Taken("a cursor kept through PushGS", XlFormWith({cursor, font, {0x61, {}, ""}, text, {0x60, {}, ""}, text})),
        Taken("a cursor set by a rectangle", XlFormWith({{0xA0, {{0x42, Box(0, 0, 40, 50)}}, ""}, font, text})),
        // Images and patterns against the palette and colour space.
        Refused("an 8-bit indexed image with a palette of 2", XlFormWith(with({cursor, gray2}, image(1, 2, 4, std::string(4, '\0')))),
                "the PCL XL operator BeginImage of 8-bit indexed colour with a palette of 2 entries"),
        Refused("an indexed image without a palette", XlFormWith(with({cursor, gray}, image(1, 0, 8, std::string(4, '\0')))),
                "the PCL XL operator BeginImage of 1-bit indexed colour with no palette"),
        Refused("an image before any SetColorSpace", XlFormWith(with({cursor}, image(0, 2, 2, std::string(4, '\0')))),
                "the PCL XL operator BeginImage before any SetColorSpace"),
        Refused("an indexed pattern without a palette", XlFormWith(with({gray}, pattern)),
                "the PCL XL operator BeginRastPattern of 1-bit indexed colour with no palette"),
        Refused("an image of no size", XlFormWith({cursor, gray2, {0xB0, {{0x64, U8(1)}, {0x62, U8(0)}, {0x6C, U16(8)}, {0x6B, U16(1)},
                                                                  {0x67, Pair('\xD1', 0, 8)}}, ""}}),
                "the attribute DestinationSize of BeginImage of no size"),
        Refused("a pattern of no size", XlFormWith({gray2, {0xB3, {{0x64, U8(1)}, {0x62, U8(0)}, {0x6C, U16(8)}, {0x6B, U16(1)},
                                                                   {0x67, Pair('\xD1', 8, 0)}, {0x69, S16(20)}, {0x68, U8(0)}}, ""}}),
                "the attribute DestinationSize of BeginRastPattern of no size"),
        Taken("an indexed pattern with its palette", XlFormWith(with({gray2}, pattern))),
        Taken("a direct gray image", XlFormWith(with({cursor, gray}, image(0, 2, 2, std::string(4, '\0'))))),
        Taken("a direct RGB image", XlFormWith(with({cursor, rgb}, image(0, 2, 2, std::string(8, '\0'))))),
        Faulty("RGB rows in a gray colour space", XlFormWith(with({cursor, gray}, image(0, 2, 2, std::string(8, '\0')))),
               rxform::FormFault::Garbled),
        Faulty("gray rows in an RGB colour space", XlFormWith(with({cursor, rgb}, image(0, 2, 2, std::string(4, '\0')))),
               rxform::FormFault::Garbled),
        // Colours of the colour space.
        Refused("a gray brush in RGB", XlFormWith({rgb, {0x63, {{0x09, U8(0)}}, ""}}),
                "the attribute GrayLevel of SetBrushSource in an RGB colour space"),
        Refused("an RGB pen in gray", XlFormWith({gray, {0x79, {{0x0B, Bytes(std::string(3, '\0'))}}, ""}}),
                "the attribute RGBColor of SetPenSource in a gray colour space"),
        Taken("colours in the job's colour space, gray or RGB",
              XlFormWith({{0x63, {{0x09, U8(0)}}, ""}, {0x79, {{0x0B, Bytes(std::string(3, '\0'))}}, ""}})),
        // Fonts and their modes.
        Refused("a font the printer lacks", XlFormWith({{0x6F, {{0xA8, Bytes("NoSuchFont")}, {0xA6, R32(10)}, {0xAA, U16(629)}}, ""}}),
                "the font NoSuchFont, neither downloaded by the form nor the printer's"),
        Refused("a resident font's name cut", XlFormWith({{0x6F, {{0xA8, Bytes("Courier")}, {0xA6, R32(10)}, {0xAA, U16(629)}}, ""}}),
                "the font Courier, neither downloaded by the form nor the printer's"),
        Taken("a resident font for vertical writing",
              XlFormWith({{0x6F, {{0xA8, Bytes("@HGMinchoL      ")}, {0xA6, R32(10)}, {0xAA, U16(0)}}, ""}})),
        Refused("a character substitution mode of 2", XlFormWith({{0x81, {{0xAC, Bytes(std::string(1, '\x02'))}}, ""}}),
                "the attribute CharSubModeArray of SetCharSubMode with another mode than 0 or 1"),
        Refused("two character substitution modes", XlFormWith({{0x81, {{0xAC, Bytes(std::string(2, '\0'))}}, ""}}),
                "the attribute CharSubModeArray of SetCharSubMode of another length"),
    };
    CheckRows(rows);
}

// ---- the data of images, fonts and characters ----

std::string BE16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string BE32(uint32_t v) { return BE16(static_cast<uint16_t>(v >> 16)) + BE16(static_cast<uint16_t>(v)); }
// A TrueType table's checksum: its big-endian words summed, the last filled with zeros.
uint32_t TableSum(const std::string& table) {
    uint32_t sum = 0;
    for (size_t i = 0; i < table.size(); i += 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k) w = w << 8 | (i + k < table.size() ? static_cast<uint8_t>(table[i + k]) : 0u);
        sum += w;
    }
    return sum;
}
std::string Padded(std::string s) { return s.append((4 - s.size() % 4) % 4, '\0'); }

// A TrueType font header's parts as the writer writes them (each one
// ReadFontHeader): the 8-byte header, the "GT" segment's header, its offset
// table and directory, its tables (a "cvt " of `cvt` bytes when some, head
// and maxp) in blocks of 16,384 bytes, the null segment.
std::vector<std::string> OutlineHeader(size_t cvt = 0) {
    std::string head(54, '\0');
    head.replace(0, 4, BE32(0x00010000));
    head.replace(12, 4, BE32(0x5F0F3CF5));
    const std::string maxp = BE32(0x00005000) + BE16(3);
    std::vector<std::pair<std::string, std::string>> tables;
    if (cvt) tables.emplace_back("cvt ", std::string(cvt, '\x07'));
    tables.emplace_back("head", head);
    tables.emplace_back("maxp", maxp);
    const uint32_t n = static_cast<uint32_t>(tables.size()) + 1;
    std::string dir = "gdir" + std::string(12, '\0');
    uint32_t at = 12 + 16 * n;
    for (const auto& [tag, data] : tables) {
        dir += tag + BE32(TableSum(data)) + BE32(at) + BE32(static_cast<uint32_t>(data.size()));
        at += static_cast<uint32_t>(Padded(data).size());
    }
    std::vector<std::string> parts = {std::string("\0\0\0\0\x01\0", 6) + BE16(3), "GT" + BE32(at),
                                      BE32(0x00010000) + BE16(static_cast<uint16_t>(n)) + BE16(32) + BE16(1) + BE16(0),
                                      dir};
    for (const auto& table : tables) {
        const std::string padded = Padded(table.second);
        for (size_t k = 0; k < padded.size(); k += 16384) parts.push_back(padded.substr(k, 16384));
    }
    parts.push_back(std::string("\xFF\xFF\0\0\0\0", 6));
    return parts;
}

// A TrueType character as the writer writes it: format 1, class 1, the size
// of what follows, left side bearing, advance width, its code, the glyph.
std::string OutlineChar(uint16_t code) {
    const std::string glyph = BE16(1) + std::string(8, '\0') + BE16(0) + std::string(3, '\x01');
    return std::string("\x01\x01", 2) + BE16(static_cast<uint16_t>(8 + glyph.size())) + BE16(0) + BE16(1000) +
           BE16(code) + glyph;
}

const std::string kOutlineFace = "Sans TT:1001";

// A TrueType font downloaded in `parts`, one character of `data` (code 2,
// its size a uint16), then removed.
std::vector<XlOp> OutlineFont(const std::vector<std::string>& parts, const std::string& data = OutlineChar(2)) {
    const std::string face = Bytes(kOutlineFace);
    std::vector<XlOp> ops = {{0x4F, {{0xA8, face}, {0xA9, U8(0)}}, ""}};
    for (const std::string& part : parts)
        ops.push_back({0x50, {{0xA7, U16(static_cast<uint16_t>(part.size()))}}, Embedded(part)});
    ops.push_back({0x51, {}, ""});
    ops.push_back({0x52, {{0xA8, face}}, ""});
    ops.push_back({0x53, {{0xA2, U16(2)}, {0xA3, U16(static_cast<uint16_t>(data.size()))}}, Embedded(data)});
    ops.push_back({0x54, {}, ""});
    ops.push_back({0x55, {{0xA8, face}}, ""});
    return ops;
}

// The drawing with the bytes of its first data of `op` changed: `at` set to `value`.
std::string XlDataChanged(uint8_t op, size_t at, char value) {
    std::vector<XlOp> ops = XlDrawing();
    for (XlOp& o : ops)
        if (o.op == op) {
            o.data[5 + at] = value;
            break;
        }
    return XlForm(ops);
}

// Every data an operator of a form carries, read as the writer writes it:
// an image's or pattern's rows in order, within its height and all of
// them, each block decoding to its rows in the compression it names; a
// font header's parts and fields as the font writer writes them for a
// bitmap or a TrueType font (a TrueType table as its checksum says); a
// character's header of its font's kind, its size and code as the
// character carries them. Each row a printer stops the whole job at
// ("IllegalAttributeValue", "IllegalFontHeaderFields", ...), or a form
// the writer never writes.
TEST(FormContents, PclXlDataAsTheWriterWritesIt) {
    const XlOp cursor{0x6B, {{0x4C, Pair('\xD3', 100, 200)}}, ""};
    const XlOp gray2{0x6A, {{0x03, U8(1)}, {0x02, U8(2)}, {0x06, Bytes(std::string("\x00\xFF", 2))}}, ""};
    // A one-bit image 8 dots wide and `height` rows high, in `blocks` (start, rows, mode, data).
    struct Block {
        uint16_t start, rows;
        uint8_t mode;
        std::string data;
    };
    auto image = [&](uint16_t height, const std::vector<Block>& blocks, uint8_t op = 0xB0) {
        std::vector<XlOp> ops = {cursor, gray2};
        if (op == 0xB0)
            ops.push_back({0xB0, {{0x64, U8(1)}, {0x62, U8(0)}, {0x6C, U16(8)}, {0x6B, U16(height)}, {0x67, Pair('\xD1', 8, 8)}}, ""});
        else
            ops.push_back({0xB3, {{0x64, U8(1)}, {0x62, U8(0)}, {0x6C, U16(8)}, {0x6B, U16(height)}, {0x67, Pair('\xD1', 8, 8)},
                                  {0x69, S16(30)}, {0x68, U8(0)}}, ""});
        for (const Block& b : blocks)
            ops.push_back({static_cast<uint8_t>(op + 1), {{0x6D, U16(b.start)}, {0x63, U16(b.rows)}, {0x65, U8(b.mode)}}, Embedded(b.data)});
        ops.push_back({static_cast<uint8_t>(op + 2), {}, ""});
        return XlFormWith(ops);
    };
    const std::string row(4, '\x18');   // a row of 8 dots, padded to 4 bytes
    std::vector<std::string> tt = OutlineHeader();
    std::vector<std::string> scaling = tt, orientation = tt, checksum = tt, padding = tt, order = tt, cut = tt;
    scaling[0][4] = '\x07';
    orientation[0][1] = '\x01';
    checksum[4][20] ^= 1;                       // a byte of the head table
    padding[4][55] = '\x01';                    // its padding
    order[3].replace(16, 4, "maxp").replace(32, 4, "head");   // head and maxp the other way round
    cut.pop_back();                             // the null segment
    std::vector<std::string> big = OutlineHeader(20000), reblocked = big;
    reblocked[4] = big[4].substr(0, 10000);
    reblocked[5] = big[4].substr(10000) + big[5];
    std::string shortSize = OutlineChar(2);
    shortSize[3] = '\x10';
    std::vector<XlOp> headerU32 = XlDrawing();
    for (XlOp& o : headerU32)
        if (o.op == 0x50) o.attrs[0].value = U32(24);
    std::vector<XlOp> charU16 = XlDrawing();
    for (XlOp& o : charU16)
        if (o.op == 0x53) o.attrs[1].value = U16(12);
    std::vector<XlOp> wider = XlDrawing();
    for (XlOp& o : wider)
        if (o.op == 0x53) o.data[5 + 7] = '\x10';   // 16 dots wide: 2 bytes a row
    const std::string dv = "the font header of DejaVu Sans:1000 unlike the driver's (";
    const std::string tth = "the font header of Sans TT:1001 unlike the driver's (";
    const std::vector<Row> rows = {
        // Images and patterns: their rows.
        Taken("an image in two blocks, in order", image(3, {{0, 2, 0, row + row}, {2, 1, 0, row}})),
        Taken("an image's rows run-length coded", image(2, {{0, 2, 1, std::string("\xF9\x18", 2)}})),
        Taken("an image's rows delta coded", image(2, {{0, 2, 3, std::string("\x02\0\x00\x18\x00\x00", 6)}})),
        Refused("rows past the image's height", image(1, {{0, 2, 0, row + row}}),
                "the attribute BlockHeight 2 of ReadImage past its SourceHeight of 1"),
        Refused("rows out of order", image(3, {{1, 2, 0, row + row}, {0, 1, 0, row}}),
                "the attribute StartLine 1 of ReadImage out of order (row 0 next)"),
        Refused("rows read twice", image(3, {{0, 2, 0, row + row}, {0, 1, 0, row}}),
                "the attribute StartLine 0 of ReadImage out of order (row 2 next)"),
        Refused("an image ended before its last row", image(3, {{0, 2, 0, row + row}}),
                "the PCL XL operator EndImage after 2 of its 3 rows"),
        Refused("a pattern's rows past its height", image(1, {{0, 2, 0, row + row}}, 0xB3),
                "the attribute BlockHeight 2 of ReadRastPattern past its SourceHeight of 1"),
        Refused("a pattern ended before its last row", image(2, {{0, 1, 0, row}}, 0xB3),
                "the PCL XL operator EndRastPattern after 1 of its 2 rows"),
        Faulty("rows of another width", image(1, {{0, 1, 0, row + row}}), rxform::FormFault::Garbled),
        Faulty("a run past the rows", image(2, {{0, 2, 1, std::string("\xF8\x18", 2)}}), rxform::FormFault::Garbled),
        Faulty("a delta past the row", image(2, {{0, 2, 3, std::string("\x02\0\x01\x18\x00\x00", 6)}}), rxform::FormFault::Garbled),
        // A bitmap font's header.
        Refused("a bitmap header's orientation", XlDataChanged(0x50, 1, '\x01'), dv + "its byte 1: 0x01)"),
        Refused("a bitmap header's characters", XlDataChanged(0x50, 6, '\x7F'), dv + "its byte 6: 0x7F)"),
        Refused("a bitmap header's segment", XlDataChanged(0x50, 9, 'X'), dv + "its byte 9: 0x58)"),
        Refused("a bitmap font's resolution", XlDataChanged(0x50, 14, '\x10'), dv + "a resolution of 4184)"),
        Refused("a bitmap font's resolutions unlike", XlDataChanged(0x50, 16, '\0'), dv + "a resolution of 88)"),
        Refused("a bitmap header's null segment", XlDataChanged(0x50, 20, '\x01'), dv + "its byte 20: 0x01)"),
        Refused("a header's length as a uint32", XlForm(headerU32),
                "the attribute FontHeaderLength of ReadFontHeader as a uint32"),
        // A TrueType font's header.
        Taken("a TrueType font", XlFormWith(OutlineFont(tt))),
        Taken("a TrueType table in blocks", XlFormWith(OutlineFont(big))),
        Refused("a TrueType header's scaling", XlFormWith(OutlineFont(scaling)), tth + "its byte 4: 0x07)"),
        Refused("a TrueType header's orientation", XlFormWith(OutlineFont(orientation)), tth + "its byte 1: 0x01)"),
        Refused("a TrueType table changed", XlFormWith(OutlineFont(checksum)), tth + "a table unlike its checksum)"),
        Refused("a TrueType table's padding", XlFormWith(OutlineFont(padding)), tth + "padding of 1)"),
        Refused("TrueType tables in another order", XlFormWith(OutlineFont(order)), tth + "its byte 32: 0x68)"),
        Refused("a TrueType table in other blocks", XlFormWith(OutlineFont(reblocked)), tth + "a block of 10000)"),
        Refused("a TrueType header cut short", XlFormWith(OutlineFont(cut)), tth + "cut short)"),
        // Characters.
        Refused("a bitmap character's class", XlDataChanged(0x53, 1, '\x01'),
                "a character of DejaVu Sans:1000 unlike the driver's (its byte 1: 0x01)"),
        Refused("a bitmap character of another size", XlForm(wider),
                "a character of DejaVu Sans:1000 unlike the driver's (a size of 12)"),
        Refused("a bitmap character's size as a uint16", XlForm(charU16),
                "a character of DejaVu Sans:1000 unlike the driver's (its size as a uint16)"),
        Refused("a bitmap character in a TrueType font", XlFormWith(OutlineFont(tt, kBitmapChar)),
                "a character of Sans TT:1001 unlike the driver's (its byte 0: 0x00)"),
        Refused("a TrueType character's size", XlFormWith(OutlineFont(tt, shortSize)),
                "a character of Sans TT:1001 unlike the driver's (its byte 3: 0x10)"),
        Refused("a TrueType character of another code", XlFormWith(OutlineFont(tt, OutlineChar(3))),
                "a character of Sans TT:1001 unlike the driver's (its byte 9: 0x03)"),
    };
    CheckRows(rows);
}

// The printer's resident fonts a form may name are those the substitution
// table offers, by their PCL XL names.
TEST(FormContents, PclXlResidentFontsAreThePrinters) {
    std::vector<std::string> table;
    for (const RESIDENTFONT& f : g_ResidentFonts)
        for (const char* name : f.apXlName)
            if (name && std::find(table.begin(), table.end(), name) == table.end()) table.emplace_back(name);
    std::vector<std::string> check(std::begin(rxform::detail::kXlResidentFontNames),
                                   std::end(rxform::detail::kXlResidentFontNames));
    EXPECT_EQ(check, table);
}

}  // namespace formcheck_table
