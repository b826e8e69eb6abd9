// A decoder of PCL XL print streams for tests: the stream header line, every
// data type, attribute id and operator of the binary binding with the low
// byte first, both forms of embedded data; structure and length checks as a
// printer would make them; collectors of downloaded fonts, stored streams,
// image rows and path points.
//
// It is written from the published protocol alone (PCL XL Feature
// Reference, classes 1.1 to 2.1), not from the renderer's writer, so that a
// wrong tag or length in the writer shows up as a mismatch here. It never
// reads outside the bytes it is given: every fault becomes an entry of
// Result::errors.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pxltok {

// Data type tags.
enum : uint8_t {
    T_UBYTE = 0xC0, T_UINT16 = 0xC1, T_UINT32 = 0xC2, T_SINT16 = 0xC3, T_SINT32 = 0xC4, T_REAL32 = 0xC5,
    T_UBYTE_ARRAY = 0xC8, T_UINT16_ARRAY = 0xC9, T_UINT32_ARRAY = 0xCA, T_SINT16_ARRAY = 0xCB,
    T_SINT32_ARRAY = 0xCC, T_REAL32_ARRAY = 0xCD,
    T_UBYTE_XY = 0xD0, T_UINT16_XY = 0xD1, T_UINT32_XY = 0xD2, T_SINT16_XY = 0xD3, T_SINT32_XY = 0xD4,
    T_REAL32_XY = 0xD5,
    T_UBYTE_BOX = 0xE0, T_UINT16_BOX = 0xE1, T_UINT32_BOX = 0xE2, T_SINT16_BOX = 0xE3, T_SINT32_BOX = 0xE4,
    T_REAL32_BOX = 0xE5,
    T_ATTR_UBYTE = 0xF8, T_ATTR_UINT16 = 0xF9, T_EMBEDDED = 0xFA, T_EMBEDDED_BYTE = 0xFB,
};

// Names of the protocol's operators and attributes ("" when unknown).
const char* OperatorName(uint8_t tag);
const char* AttributeName(uint16_t id);
// The operator tag or attribute id of a name (-1 when unknown).
int OperatorTag(const std::string& name);
int AttributeId(const std::string& name);

struct Value {
    uint8_t tag = 0;
    std::vector<double> v;           // one element per number (xy: 2, box: 4, array: n)

    bool IsArray() const { return (tag >= T_UBYTE_ARRAY && tag <= T_REAL32_ARRAY); }
    double Num(size_t i = 0) const { return i < v.size() ? v[i] : 0.0; }
    std::string Bytes() const;       // the elements as bytes (ubyte arrays: the text)
    std::string Text() const;        // e.g. "ubyte 2", "uint16_xy (600,600)", "ubyte_array \"Font:3\""
};

struct Point {
    long x = 0;
    long y = 0;
    bool operator==(const Point&) const = default;
};

struct Attr {
    uint16_t id = 0;
    Value value;
};

struct Op {
    uint8_t tag = 0;
    size_t offset = 0;               // of the operator byte
    std::vector<Attr> attrs;
    bool hasData = false;
    uint8_t dataForm = 0;            // T_EMBEDDED or T_EMBEDDED_BYTE
    std::string data;
    std::vector<Point> points;       // path operators: the points made absolute from the cursor
    std::vector<std::string> rows;   // ReadImage / ReadRastPattern: the decoded rows

    std::string Name() const { return OperatorName(tag); }
    const Value* Get(const std::string& attr) const;
    bool Has(const std::string& attr) const { return Get(attr) != nullptr; }
    double Num(const std::string& attr, size_t i = 0) const;
    // "Name Attr=value ..." in the order written; embedded data as [n bytes].
    std::string Text() const;
};

// A font downloaded in the stream.
struct Font {
    std::string name;
    bool headerComplete = false;     // EndFontHeader seen and the header parsed
    bool removed = false;            // RemoveFont seen (the data stay for the tests)
    std::string header;              // all ReadFontHeader data in order
    int scaling = -1;                // 254 bitmap, 1 TrueType
    int chars = 0;                   // character count of the header
    std::string gt;                  // data of the "GT" segment
    std::string br;                  // data of the "BR" segment
    std::map<uint32_t, std::string> glyphs;   // CharCode -> ReadChar data
};

struct Result {
    bool hasHeader = false;
    std::string header;              // the header line without its final 0x0A
    int protocolClass = -1;
    int protocolRevision = -1;
    std::string comment;             // the header's text after "Comment " up to its 0x00

    std::vector<Op> ops;
    std::vector<std::string> errors;
    std::vector<std::string> notes;
    std::set<std::string> residentFonts;
    std::map<std::string, Font> fonts;            // every font downloaded (the last download of a name)
    std::map<std::string, std::string> streams;   // every stream stored: name -> bytes
    int pages = 0;

    bool ok() const { return errors.empty(); }
    std::vector<std::string> Names() const;       // operator names in order
    std::string Errors() const;                   // one per line
    // The operators with a name, in order.
    std::vector<const Op*> All(const std::string& name) const;
};

struct Options {
    // Operators only: no header line and no session or page structure is
    // expected (a piece written by one emitter).
    bool fragment = false;
    // The stream sits inside a print job (PJL before it, the universal exit
    // language sequence ESC%-12345X after it): decoding starts at the header
    // line and ends before that sequence. Offsets count from the header.
    bool inJob = false;
};

Result Tokenize(const std::string& bytes, const Options& opt = {});

// PackBits (eRLECompression): decodes all of data; false with *err when it is
// truncated.
bool DecodePackBits(const std::string& data, std::string& out, std::string* err);
// Delta row (eDeltaRowCompression): rows each preceded by their 16-bit
// little-endian length, applied against seed (rowBytes bytes, zero at the
// start of an image), which ends as the last row. False with *err when the
// data do not hold exactly `rows` rows or a command leaves the row.
bool DecodeDeltaRows(const std::string& data, size_t rowBytes, size_t rows, std::string& seed,
                     std::vector<std::string>& out, std::string* err);

}  // namespace pxltok
