// The PCL XL stream decoder for tests (see pxltok.h).
#include "pxltok.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace pxltok {

namespace {

// Turns the bytes of a PCL XL stream into a list of operators with their attributes, embedded
// data, path points and image rows, and checks the stream's structure on the way. Tokenize runs
// one Decoder: it finds the header, then splits tags, and checks each operator only once its data
// has been read. These checks keep the session, page, cursor, font, pattern and stream state, so
// operators must be checked in stream order. Faults are collected as text in the Result instead of
// being thrown. Name tables, text dumps and the two row decompressors complete it.
struct NameRow {
    uint16_t code;
    const char* name;
};

// Operator tags of the protocol.
constexpr NameRow kOperators[] = {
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
    {0xA2, "RoundRectangle"}, {0xA3, "RoundRectanglePath"}, {0xA8, "Text"}, {0xA9, "TextPath"}, {0xAA, "SystemText"},
    {0xB0, "BeginImage"}, {0xB1, "ReadImage"}, {0xB2, "EndImage"}, {0xB3, "BeginRastPattern"},
    {0xB4, "ReadRastPattern"}, {0xB5, "EndRastPattern"}, {0xB6, "BeginScan"}, {0xB8, "EndScan"},
    {0xB9, "ScanLineRel"}, {0xBF, "PassThrough"},
};

// Attribute ids of the protocol.
constexpr NameRow kAttributes[] = {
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

// Scans the table in order and answers an unknown code with an empty string, not null. Callers
// rely on this: they test the first character, as in `*OperatorName(b)`, without a null check.
template <size_t N>
const char* NameOf(const NameRow (&rows)[N], uint16_t code) {
    for (const auto& r : rows)
        if (r.code == code) return r.name;
    return "";
}

// The reverse lookup, by exact and case-sensitive name. The -1 for an unknown name can't equal a
// 16-bit id, so Op::Get with a misspelt attribute finds nothing instead of matching a wrong one.
template <size_t N>
int CodeOf(const NameRow (&rows)[N], const std::string& name) {
    for (const auto& r : rows)
        if (name == r.name) return r.code;
    return -1;
}

// Element size and count of a data type; 0 for a tag that is not one.
struct TypeInfo {
    const char* name;
    int size;        // bytes per element
    int count;       // elements (arrays: 0, counted)
    char kind;       // 'u' unsigned, 's' signed, 'r' real
};

// Does two jobs: it describes a value's layout, and its empty result tells Parse that a tag does
// not start a value. A new data type needs a row here, or Parse stops at it as an unknown tag. A
// count of 0 means that the stream carries the element count itself.
std::optional<TypeInfo> TypeOf(uint8_t tag) {
    switch (tag) {
    case T_UBYTE: return TypeInfo{"ubyte", 1, 1, 'u'};
    case T_UINT16: return TypeInfo{"uint16", 2, 1, 'u'};
    case T_UINT32: return TypeInfo{"uint32", 4, 1, 'u'};
    case T_SINT16: return TypeInfo{"sint16", 2, 1, 's'};
    case T_SINT32: return TypeInfo{"sint32", 4, 1, 's'};
    case T_REAL32: return TypeInfo{"real32", 4, 1, 'r'};
    case T_UBYTE_ARRAY: return TypeInfo{"ubyte_array", 1, 0, 'u'};
    case T_UINT16_ARRAY: return TypeInfo{"uint16_array", 2, 0, 'u'};
    case T_UINT32_ARRAY: return TypeInfo{"uint32_array", 4, 0, 'u'};
    case T_SINT16_ARRAY: return TypeInfo{"sint16_array", 2, 0, 's'};
    case T_SINT32_ARRAY: return TypeInfo{"sint32_array", 4, 0, 's'};
    case T_REAL32_ARRAY: return TypeInfo{"real32_array", 4, 0, 'r'};
    case T_UBYTE_XY: return TypeInfo{"ubyte_xy", 1, 2, 'u'};
    case T_UINT16_XY: return TypeInfo{"uint16_xy", 2, 2, 'u'};
    case T_UINT32_XY: return TypeInfo{"uint32_xy", 4, 2, 'u'};
    case T_SINT16_XY: return TypeInfo{"sint16_xy", 2, 2, 's'};
    case T_SINT32_XY: return TypeInfo{"sint32_xy", 4, 2, 's'};
    case T_REAL32_XY: return TypeInfo{"real32_xy", 4, 2, 'r'};
    case T_UBYTE_BOX: return TypeInfo{"ubyte_box", 1, 4, 'u'};
    case T_UINT16_BOX: return TypeInfo{"uint16_box", 2, 4, 'u'};
    case T_UINT32_BOX: return TypeInfo{"uint32_box", 4, 4, 'u'};
    case T_SINT16_BOX: return TypeInfo{"sint16_box", 2, 4, 's'};
    case T_SINT32_BOX: return TypeInfo{"sint32_box", 4, 4, 's'};
    case T_REAL32_BOX: return TypeInfo{"real32_box", 4, 4, 'r'};
    default: return std::nullopt;
    }
}

// Little-endian reads; the caller has checked the bounds.
uint32_t LE(const uint8_t* p, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Widens an element to double, which holds every 32-bit integer exactly, so one vector type serves
// all data types. Sign comes from narrowing the raw bits: FF FF reads as 65535 for uint16 but as
// -1 for sint16.
double Element(const uint8_t* p, const TypeInfo& t) {
    uint32_t raw = LE(p, t.size);
    if (t.kind == 'r') {
        float f;
        // The four bytes are the bit pattern of the float, so they are copied; a cast of raw would
        // convert the integer's value instead.
        std::memcpy(&f, &raw, sizeof f);
        return f;
    }
    if (t.kind == 's') {
        if (t.size == 1) return static_cast<int8_t>(raw);
        if (t.size == 2) return static_cast<int16_t>(raw);
        return static_cast<int32_t>(raw);
    }
    return raw;
}

// Big-endian counterpart of LE, used for the fields inside font headers and characters, whose byte
// order differs from that of the stream around them. The caller must have checked that off + size
// lies within s.
uint32_t BE(const std::string& s, size_t off, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | static_cast<uint8_t>(s[off + i]);
    return v;
}

std::string Hex(size_t v) {
    char ach[32];
    std::snprintf(ach, sizeof ach, "0x%zX", v);
    return ach;
}

// Bytes that Parse skips between tokens. They count as space only where a tag is expected; the
// same values inside a value, an attribute id or embedded data are consumed there and never reach
// this test.
bool IsWhitespace(uint8_t b) { return b == 0x00 || (b >= 0x09 && b <= 0x0D) || b == 0x20; }

// An image or raster pattern being read.
struct Raster {
    bool open = false;
    bool pattern = false;
    int id = 0;
    int persistence = 0;
    size_t width = 0, height = 0;
    size_t rowBytes = 0;             // unpadded
    size_t lines = 0;                // rows read so far
    std::string seed;                // delta row
};

// Decodes one stream, once: Run moves the Result out and the state is not reset. The bytes are
// borrowed, so the string must outlive the decoder. In fragment mode a stream may begin anywhere,
// hence the checks on session, page and references are skipped, while those on an operator's own
// attributes and data remain.
class Decoder {
public:
    Decoder(const std::string& bytes, const Options& opt) : p_(reinterpret_cast<const uint8_t*>(bytes.data())),
                                                            n_(bytes.size()), opt_(opt) {}

    Result Run() {
        if (opt_.inJob) {
            std::string_view job(reinterpret_cast<const char*>(p_), n_);
            // Within a whole print job the stream begins at its binding header, after whatever job
            // commands come first. It ends at the next exit sequence, or at the end of the job
            // when there is none.
            size_t start = job.find(") HP-PCL XL;");
            if (start == std::string_view::npos) {
                Error(0, "no stream header in the job");
                return std::move(r_);
            }
            size_t end = job.find("\x1B%-12345X", start);
            // Both the start and the length move, so positions from here on, including Op::offset
            // and those in error texts, count from the stream header and not from the start of the
            // job.
            p_ += start;
            n_ = (end == std::string_view::npos ? n_ : end) - start;
        }
        size_t pos = 0;
        if (!opt_.fragment) pos = Header();
        Parse(pos);
        // Runs even when Parse stopped at a fault, because the last operator is still waiting for
        // its check and open pages or downloads must be reported.
        Finish();
        return std::move(r_);
    }

private:
    void Error(size_t off, const std::string& what) { r_.errors.push_back("at " + Hex(off) + ": " + what); }
    // A fault of the stream's structure or of a reference (a font, pattern
    // or stream that is not defined): not checked in a fragment.
    void Ref(size_t off, const std::string& what) {
        if (!opt_.fragment) Error(off, what);
    }

    // Returns the position of the first tag. A missing prefix gives 0, so the bytes are still
    // tried as tags; a missing line feed gives the end, so nothing is parsed, as the header's
    // extent is unknown.
    size_t Header() {
        // ") HP-PCL XL;<class>;<revision>;<comment>" up to LF.
        static const char kPrefix[] = ") HP-PCL XL;";
        size_t cp = sizeof(kPrefix) - 1;
        if (n_ < cp || std::memcmp(p_, kPrefix, cp) != 0) {
            Error(0, "no stream header");
            return 0;
        }
        size_t lf = cp;
        while (lf < n_ && p_[lf] != 0x0A) ++lf;
        if (lf >= n_) {
            Error(0, "stream header without its line feed");
            return n_;
        }
        r_.hasHeader = true;
        r_.header.assign(reinterpret_cast<const char*>(p_), lf);
        int cls = -1, rev = -1, used = 0;
        std::string rest = r_.header.substr(cp);
        // %n is not counted in sscanf's result, so 2 alone would also accept a missing second
        // semicolon. Only when that semicolon matched is used set: "3;0;Comment x" gives class 3,
        // revision 0 and used 4, and the comment begins at index 4.
        if (std::sscanf(rest.c_str(), "%d;%d;%n", &cls, &rev, &used) == 2 && used > 0) {
            r_.protocolClass = cls;
            r_.protocolRevision = rev;
            std::string comment = rest.substr(static_cast<size_t>(used));
            if (comment.rfind("Comment ", 0) == 0) comment = comment.substr(8);
            // The comment may hold a zero byte, because the header was copied by length and not as
            // a C string. The text is cut there; r_.header keeps everything up to the line feed.
            size_t nul = comment.find('\0');
            if (nul != std::string::npos) comment.resize(nul);
            r_.comment = comment;
        } else {
            Error(0, "stream header without protocol class and revision");
        }
        return lf + 1;
    }

    // Must be called before each read of cb bytes at pos. The second comparison catches a sum that
    // wraps around, which would otherwise look like a small position inside the stream.
    bool Need(size_t pos, size_t cb, const char* what) {
        if (pos + cb <= n_ && pos + cb >= pos) return true;
        Error(pos, std::string("truncated ") + what);
        return false;
    }

    // Reads one value at pos; false (with an error) when it does not fit.
    bool ReadValue(size_t& pos, Value& v) {
        uint8_t tag = p_[pos];
        auto t = TypeOf(tag);
        size_t start = pos++;
        v.tag = tag;
        size_t count = static_cast<size_t>(t->count);
        if (count == 0) {
            // Arrays: a ubyte or uint16 count value first.
            if (!Need(pos, 1, "array length")) return false;
            uint8_t lt = p_[pos++];
            if (lt != T_UBYTE && lt != T_UINT16) {
                Error(start, "array length of type " + Hex(lt));
                return false;
            }
            // The length is itself a tagged number of one or two bytes, so an array holds at most
            // 65535 elements. A length of 0 is valid and gives a value without elements.
            int ls = lt == T_UBYTE ? 1 : 2;
            if (!Need(pos, static_cast<size_t>(ls), "array length")) return false;
            count = LE(p_ + pos, ls);
            pos += static_cast<size_t>(ls);
        }
        size_t cb = count * static_cast<size_t>(t->size);
        if (!Need(pos, cb, (std::string(t->name) + " value").c_str())) return false;
        v.v.reserve(count);
        for (size_t i = 0; i < count; ++i) v.v.push_back(Element(p_ + pos + i * static_cast<size_t>(t->size), *t));
        pos += cb;
        return true;
    }

    // Reads tokens in the stream's postfix order: a value, then the attribute id that names it,
    // then, after all the attributes, the operator that takes them. One value waits in pending and
    // finished pairs wait in attrs. Data for an operator follows it, which is why the operator's
    // check is put off until the next operator or the end.
    void Parse(size_t pos) {
        std::vector<Attr> attrs;
        std::optional<Value> pending;
        size_t pendingAt = 0;
        bool lastWasOp = false;
        while (pos < n_) {
            uint8_t b = p_[pos];
            if (TypeOf(b)) {
                if (pending) Error(pendingAt, "value without attribute id");
                Value v;
                pendingAt = pos;
                // A value that can't be read has no known length, so the next tag can't be found
                // and parsing ends here. Faults that leave the position known are reported and
                // parsing goes on.
                if (!ReadValue(pos, v)) return;
                pending = std::move(v);
                lastWasOp = false;
                continue;
            }
            if (b == T_ATTR_UBYTE || b == T_ATTR_UINT16) {
                size_t cb = b == T_ATTR_UBYTE ? 1 : 2;
                if (!Need(pos + 1, cb, "attribute id")) return;
                uint16_t id = static_cast<uint16_t>(LE(p_ + pos + 1, static_cast<int>(cb)));
                if (!pending) {
                    Error(pos, std::string("attribute id ") + Hex(id) + " without a value");
                } else {
                    // An unknown id is reported but kept with its value, so the operator still
                    // shows everything that was sent, and the value isn't reported again as
                    // lacking an id.
                    if (!*AttributeName(id)) Error(pos, "unknown attribute id " + Hex(id));
                    attrs.push_back(Attr{id, std::move(*pending)});
                    pending.reset();
                }
                pos += 1 + cb;
                lastWasOp = false;
                continue;
            }
            if (b == T_EMBEDDED || b == T_EMBEDDED_BYTE) {
                size_t cbLen = b == T_EMBEDDED ? 4 : 1;
                if (!Need(pos + 1, cbLen, "embedded data length")) return;
                size_t cb = LE(p_ + pos + 1, static_cast<int>(cbLen));
                // Data belongs to the operator directly before it, and each operator takes one
                // block. Skipped whitespace leaves lastWasOp set, so it may stand between the two;
                // a value or attribute id clears it.
                if (!lastWasOp || r_.ops.empty() || r_.ops.back().hasData) {
                    Error(pos, "embedded data not after an operator");
                }
                if (!Need(pos + 1 + cbLen, cb, "embedded data")) return;
                if (lastWasOp && !r_.ops.empty() && !r_.ops.back().hasData) {
                    Op& op = r_.ops.back();
                    op.hasData = true;
                    op.dataForm = b;
                    op.data.assign(reinterpret_cast<const char*>(p_ + pos + 1 + cbLen), cb);
                }
                // Stray data is stepped over by its length although no operator took it. Otherwise
                // its bytes would be read as tags and cause a run of misleading errors.
                pos += 1 + cbLen + cb;
                lastWasOp = false;
                continue;
            }
            if (*OperatorName(b)) {
                if (pending) {
                    Error(pendingAt, "value without attribute id");
                    pending.reset();
                }
                // The previous operator is complete now and must be checked before the new one is
                // appended, because FinishOp takes the last element of the list.
                FinishOp();
                Op op;
                op.tag = b;
                op.offset = pos;
                op.attrs = std::move(attrs);
                // A moved-from vector has an unspecified content; the clear gives the next
                // operator an empty attribute list.
                attrs.clear();
                r_.ops.push_back(std::move(op));
                opOpen_ = true;
                ++pos;
                lastWasOp = true;
                continue;
            }
            if (IsWhitespace(b)) {
                ++pos;
                continue;
            }
            // The length of an unknown tag is not known either, so there is no way to find the
            // next token.
            Error(pos, "unknown tag " + Hex(b));
            return;
        }
        if (pending) Error(pendingAt, "value without attribute id at the end");
        if (!attrs.empty()) Error(n_, "attributes without an operator at the end");
    }

    // ---- checks, run when an operator and its data are complete ------------------------------

    void FinishOp() {
        if (!opOpen_) return;
        opOpen_ = false;
        Check(r_.ops.back());
    }

    // Reports what is still open at the end of the stream. The name strings serve as state here:
    // an empty one means that no font header, character or stream is being read.
    void Finish() {
        FinishOp();
        if (opt_.fragment) return;
        if (!sessionSeen_) Error(n_, "no session");
        if (page_) Error(n_, "page not ended");
        if (session_) Error(n_, "session not ended");
        if (!fontHeader_.empty()) Error(n_, "font header of " + fontHeader_ + " not ended");
        if (!charFont_.empty()) Error(n_, "character of " + charFont_ + " not ended");
        if (!stream_.empty()) Error(n_, "stream " + stream_ + " not ended");
        if (raster_.open) Error(n_, "image or pattern not ended");
    }

    // Accepts a name only as a ubyte array. On failure it reports an error and returns an empty
    // name, and the caller goes on with that.
    std::string NameAttr(const Op& op, const char* attr) {
        const Value* v = op.Get(attr);
        if (!v || v->tag != T_UBYTE_ARRAY) {
            Error(op.offset, op.Name() + " without " + attr);
            return "";
        }
        return v->Bytes();
    }

    // Compares as double because the length comes straight from an attribute. Op::Num yields -1
    // for a missing attribute, which no data size equals, so a missing length is reported as a
    // mismatch too.
    void CheckData(const Op& op, double expected, const char* what) {
        if (!op.hasData) {
            Error(op.offset, op.Name() + " without its data");
        } else if (static_cast<double>(op.data.size()) != expected) {
            Error(op.offset, op.Name() + ": " + std::to_string(op.data.size()) + " bytes of data, " + what + " says " +
                                 std::to_string(static_cast<long long>(expected)));
        }
    }

    bool InSession(const Op& op) {
        if (opt_.fragment) return true;
        if (!dataSource_) {
            Error(op.offset, op.Name() + " outside a session");
            return false;
        }
        return true;
    }

    bool InPage(const Op& op) {
        if (opt_.fragment) return true;
        if (!page_) {
            Error(op.offset, op.Name() + " outside a page");
            return false;
        }
        return true;
    }

    // Applies one operator to the decoder's state and reports what doesn't fit. After an error the
    // state mostly changes as if the operator had been right, so that one fault doesn't make all
    // the following operators fail as well. It may also add to op: paths get points and image
    // blocks get rows.
    void Check(Op& op) {
        const std::string name = op.Name();
        if (!opt_.fragment && !sessionSeen_ && name != "BeginSession" && name != "Comment")
            Error(op.offset, name + " before BeginSession");

        if (name == "BeginSession") {
            if (!opt_.fragment && (session_ || sessionSeen_)) Error(op.offset, "second BeginSession");
            // Two flags, because they answer different questions: session_ falls at EndSession,
            // while sessionSeen_ stays set and lets a second session and a stream without any be
            // told apart.
            session_ = sessionSeen_ = true;
            if (!op.Has("UnitsPerMeasure") || !op.Has("Measure")) Error(op.offset, "BeginSession without units");
        } else if (name == "OpenDataSource") {
            if (!opt_.fragment && (!session_ || dataSource_)) Error(op.offset, "OpenDataSource outside a session");
            dataSource_ = true;
        } else if (name == "CloseDataSource") {
            if (!opt_.fragment && page_) Error(op.offset, "CloseDataSource with a page open");
            if (!opt_.fragment && !dataSource_) Error(op.offset, "CloseDataSource without OpenDataSource");
            dataSource_ = false;
        } else if (name == "EndSession") {
            if (!opt_.fragment && page_) Error(op.offset, "EndSession with a page open");
            if (!opt_.fragment && dataSource_) Error(op.offset, "EndSession before CloseDataSource");
            if (!opt_.fragment && !session_) Error(op.offset, "EndSession without BeginSession");
            session_ = false;
        } else if (name == "BeginPage") {
            if (!opt_.fragment && !dataSource_) Error(op.offset, "BeginPage outside a session");
            if (!opt_.fragment && page_) Error(op.offset, "BeginPage inside a page");
            page_ = true;
            ++r_.pages;
        } else if (name == "EndPage") {
            if (!opt_.fragment && !page_) Error(op.offset, "EndPage without BeginPage");
            page_ = false;
            // Temporary and page patterns end with the page.
            for (auto it = patterns_.begin(); it != patterns_.end();)
                it = it->second < 2 ? patterns_.erase(it) : std::next(it);
        } else if (name == "SetColorSpace") {
            // Only remembered here. BeginRaster uses it to choose between one and three components
            // per pixel, so the colour space must be set before the image.
            if (const Value* v = op.Get("ColorSpace")) rgb_ = v->Num() == 2;
        } else if (name == "SetCursor") {
            if (const Value* v = op.Get("Point")) cursor_ = {static_cast<long>(v->Num(0)), static_cast<long>(v->Num(1))};
        } else if (name == "LineRelPath" || name == "BezierRelPath" || name == "LinePath" || name == "BezierPath") {
            InPage(op);
            Path(op, name.find("Rel") != std::string::npos, name.rfind("Bezier", 0) == 0);
        } else if (name == "SetBrushSource" || name == "SetPenSource") {
            if (const Value* v = op.Get("PatternSelectID")) {
                int id = static_cast<int>(v->Num());
                // A pattern counts as defined from its EndRastPattern on, since EndRaster is what
                // enters it in patterns_.
                if (!patterns_.count(id)) Ref(op.offset, name + " of undefined pattern " + std::to_string(id));
            }
        } else if (name == "BeginImage" || name == "BeginRastPattern") {
            BeginRaster(op, name == "BeginRastPattern");
        } else if (name == "ReadImage" || name == "ReadRastPattern") {
            ReadRaster(op, name == "ReadRastPattern");
        } else if (name == "EndImage" || name == "EndRastPattern") {
            EndRaster(op, name == "EndRastPattern");
        } else if (name == "BeginFontHeader") {
            std::string font = NameAttr(op, "FontName");
            if (!fontHeader_.empty() || !charFont_.empty()) Ref(op.offset, "BeginFontHeader inside a font download");
            fontHeader_ = font;
            Font f;
            f.name = font;
            // A new header under a known name replaces the whole font: the old characters go, and
            // a font that was removed becomes usable again once its header is complete.
            r_.fonts[font] = f;
        } else if (name == "ReadFontHeader") {
            if (fontHeader_.empty()) Ref(op.offset, "ReadFontHeader outside a font header");
            CheckData(op, op.Num("FontHeaderLength"), "FontHeaderLength");
            if (!fontHeader_.empty()) r_.fonts[fontHeader_].header += op.data;
        } else if (name == "EndFontHeader") {
            if (fontHeader_.empty()) {
                Ref(op.offset, "EndFontHeader without BeginFontHeader");
            } else {
                // A header may come in several ReadFontHeader blocks, and a segment may cross from
                // one to the next. It can therefore be taken apart only here, when all the blocks
                // have been joined.
                ParseFontHeader(op, r_.fonts[fontHeader_]);
                fontHeader_.clear();
            }
        } else if (name == "BeginChar") {
            std::string font = NameAttr(op, "FontName");
            if (!fontHeader_.empty() || !charFont_.empty()) Ref(op.offset, "BeginChar inside a font download");
            auto it = r_.fonts.find(font);
            // Characters may be added only to a font whose header parsed to its end.
            // ParseFontHeader sets headerComplete as its last step, so a broken header is reported
            // here again for each BeginChar.
            if (it == r_.fonts.end() || !it->second.headerComplete || it->second.removed)
                Ref(op.offset, "BeginChar of " + font + " without a complete font header");
            charFont_ = font;
        } else if (name == "ReadChar") {
            ReadChar(op);
        } else if (name == "EndChar") {
            if (charFont_.empty()) Ref(op.offset, "EndChar without BeginChar");
            charFont_.clear();
        } else if (name == "RemoveFont") {
            std::string font = NameAttr(op, "FontName");
            auto it = r_.fonts.find(font);
            if (it == r_.fonts.end() || it->second.removed)
                Ref(op.offset, "RemoveFont of undefined font " + font);
            else
                it->second.removed = true;
        } else if (name == "SetFont") {
            std::string font = NameAttr(op, "FontName");
            if (!op.Has("CharSize") || !op.Has("SymbolSet")) Error(op.offset, "SetFont without size or symbol set");
            // A colon in the name is what tells a downloaded font from one of the printer's own.
            // Names without it are collected in residentFonts and need no definition in the
            // stream.
            if (font.find(':') != std::string::npos) {
                auto it = r_.fonts.find(font);
                if (it == r_.fonts.end() || !it->second.headerComplete || it->second.removed)
                    Ref(op.offset, "SetFont of downloaded font " + font + " whose header is missing or incomplete");
            } else {
                r_.residentFonts.insert(font);
            }
            font_ = font;
        } else if (name == "Text") {
            InPage(op);
            Text(op);
        } else if (name == "BeginStream") {
            std::string s = NameAttr(op, "StreamName");
            if (!stream_.empty()) Ref(op.offset, "BeginStream inside stream " + stream_);
            stream_ = s;
            // Defining a stream again replaces its content. The name becomes live already at
            // BeginStream, before any data has come.
            r_.streams[s].clear();
            liveStreams_.insert(s);
        } else if (name == "ReadStream") {
            if (stream_.empty()) Ref(op.offset, "ReadStream outside a stream");
            CheckData(op, op.Num("StreamDataLength"), "StreamDataLength");
            if (!stream_.empty()) r_.streams[stream_] += op.data;
        } else if (name == "EndStream") {
            if (stream_.empty()) Ref(op.offset, "EndStream without BeginStream");
            stream_.clear();
        } else if (name == "ExecStream" || name == "RemoveStream") {
            std::string s = NameAttr(op, "StreamName");
            if (!liveStreams_.count(s)) Ref(op.offset, name + " of undefined stream " + s);
            // Only the name stops being live. The bytes stay in r_.streams, so they can be
            // examined after the removal, while a later ExecStream of that name is reported.
            if (name == "RemoveStream") liveStreams_.erase(s);
        } else if (name == "Rectangle" || name == "PaintPath" || name == "Ellipse") {
            InPage(op);
        }
        if (op.hasData && !DataAllowed(name)) Error(op.offset, name + " carries embedded data");
    }

    // The operators that may be followed by embedded data. An operator missing from this list gets
    // an error when it carries data, even if its own branch in Check reads that data, so the two
    // must be kept in step.
    static bool DataAllowed(const std::string& name) {
        static const char* const kWithData[] = {"ReadImage", "ReadRastPattern", "ReadFontHeader", "ReadChar",
                                                "ReadStream", "LineRelPath", "BezierRelPath", "LinePath",
                                                "BezierPath", "ScanLineRel", "VendorUnique", "PassThrough"};
        for (const char* n : kWithData)
            if (name == n) return true;
        return false;
    }

    // Fills op.points with absolute positions, for relative operators too, and moves cursor_ to
    // the last one so that the next path goes on from there. When it returns early after an error
    // the cursor stays where it was.
    void Path(Op& op, bool relative, bool bezier) {
        const Value* n = op.Get("NumberOfPoints");
        if (!n) {
            // The attribute form: one end point (or the curve's three points).
            const char* names[] = {"ControlPoint1", "ControlPoint2", "EndPoint"};
            // All the relative points of this form count from the cursor as it was before the
            // operator, not from each other. From (10,10), control points (5,0) and (10,5) and end
            // point (10,10) become (15,10), (20,15) and (20,20).
            Point start = cursor_;
            for (const char* a : names) {
                const Value* v = op.Get(a);
                if (!v) continue;
                Point pt{static_cast<long>(v->Num(0)), static_cast<long>(v->Num(1))};
                if (relative) pt = {start.x + pt.x, start.y + pt.y};
                op.points.push_back(pt);
            }
            if (!op.points.empty()) cursor_ = op.points.back();
            return;
        }
        const Value* t = op.Get("PointType");
        int type = t ? static_cast<int>(t->Num()) : -1;
        // Bytes per point, x and y together: types 0 and 1 hold unsigned and signed bytes, type 3
        // signed 16-bit numbers. Any other type, or none, leaves 0 and is refused.
        size_t size = type == 0 || type == 1 ? 2 : type == 3 ? 4 : 0;
        if (!size) {
            Error(op.offset, op.Name() + " with point type " + std::to_string(type));
            return;
        }
        size_t count = static_cast<size_t>(n->Num());
        CheckData(op, static_cast<double>(count * size), "NumberOfPoints");
        // CheckData has already reported a missing or wrong length. The loop below reads count *
        // size bytes without further tests, so it must not run in that case.
        if (!op.hasData || op.data.size() != count * size) return;
        if (bezier && count % 3) Error(op.offset, op.Name() + " with a point count that is not a multiple of 3");
        Point segStart = cursor_, prev = cursor_;
        const auto* d = reinterpret_cast<const uint8_t*>(op.data.data());
        for (size_t i = 0; i < count; ++i) {
            long x, y;
            if (size == 2) {
                x = type == 1 ? static_cast<int8_t>(d[2 * i]) : d[2 * i];
                y = type == 1 ? static_cast<int8_t>(d[2 * i + 1]) : d[2 * i + 1];
            } else {
                x = static_cast<int16_t>(LE(d + 4 * i, 2));
                y = static_cast<int16_t>(LE(d + 4 * i + 2, 2));
            }
            Point pt{x, y};
            if (relative) {
                // Lines: each point from the one before; curves: the three
                // points of a segment from the segment's start.
                Point base = bezier ? segStart : prev;
                // Lines from (100,100) by (5,0) and (0,5) reach (105,100) and (105,105). Curve
                // points (1,0), (2,0), (3,0) from (0,0) stay as they are, and the next segment's
                // first (1,0) counts from (3,0) and gives (4,0).
                pt = {base.x + x, base.y + y};
            }
            op.points.push_back(pt);
            prev = pt;
            // The third point of a segment ends it and becomes the base of the next one. It must
            // change only after the point was computed, as that point still counts from the old
            // start.
            if (bezier && i % 3 == 2) segStart = pt;
        }
        if (!op.points.empty()) cursor_ = op.points.back();
    }

    void BeginRaster(const Op& op, bool pattern) {
        if (!pattern) InPage(op);
        if (raster_.open) Ref(op.offset, op.Name() + " inside an image or pattern");
        // Starts from a fresh state, which also gets rid of the row count and seed of a raster
        // that was never ended.
        raster_ = Raster{};
        raster_.open = true;
        raster_.pattern = pattern;
        const Value* mapping = op.Get("ColorMapping");
        const Value* depth = op.Get("ColorDepth");
        const Value* w = op.Get("SourceWidth");
        const Value* h = op.Get("SourceHeight");
        if (!mapping || !depth || !w || !h || !op.Has("DestinationSize")) {
            Error(op.offset, op.Name() + " without its attributes");
            // Without its size and format no block can be measured, so the raster counts as not
            // open, and the Read and End operators that follow are treated as outside it.
            raster_.open = false;
            return;
        }
        int bits = depth->Num() == 0 ? 1 : depth->Num() == 1 ? 4 : 8;
        // With mapping 1 a pixel is a single number whatever the colour space is. Otherwise it has
        // three components when SetColorSpace selected value 2, and one when it did not.
        int components = mapping->Num() == 1 ? 1 : rgb_ ? 3 : 1;
        raster_.width = static_cast<size_t>(w->Num());
        raster_.height = static_cast<size_t>(h->Num());
        // Rounded up to whole bytes: 10 pixels of one bit give (10 + 7) / 8 = 2 bytes, and 10
        // pixels of three 8-bit components give 30.
        raster_.rowBytes = (raster_.width * static_cast<size_t>(bits * components) + 7) / 8;
        // The first delta row is coded against a row of zeros. Later blocks of the same raster go
        // on from the last row, so the seed is set here and not in ReadRaster.
        raster_.seed.assign(raster_.rowBytes, '\0');
        if (pattern) {
            const Value* id = op.Get("PatternDefineID");
            const Value* persist = op.Get("PatternPersistence");
            if (!id || !persist) Error(op.offset, "BeginRastPattern without id or persistence");
            raster_.id = id ? static_cast<int>(id->Num()) : 0;
            raster_.persistence = persist ? static_cast<int>(persist->Num()) : 0;
        }
    }

    void ReadRaster(Op& op, bool pattern) {
        if (!raster_.open || raster_.pattern != pattern) {
            Ref(op.offset, op.Name() + " outside its Begin operator");
            return;
        }
        const Value* start = op.Get("StartLine");
        const Value* height = op.Get("BlockHeight");
        const Value* mode = op.Get("CompressMode");
        if (!start || !height || !mode) {
            Error(op.offset, op.Name() + " without its attributes");
            return;
        }
        size_t rows = static_cast<size_t>(height->Num());
        if (static_cast<size_t>(start->Num()) != raster_.lines || raster_.lines + rows > raster_.height)
            Error(op.offset, "image rows do not add up: block of " + std::to_string(rows) + " rows at line " +
                                 std::to_string(static_cast<size_t>(start->Num())) + " after " +
                                 std::to_string(raster_.lines) + " of " + std::to_string(raster_.height));
        // Counted before the data is looked at, so a block that can't be decoded gives its own
        // error and doesn't also make the next block and EndRaster complain about the row count.
        raster_.lines += rows;
        if (!op.hasData) {
            Error(op.offset, op.Name() + " without its data");
            return;
        }
        // Uncompressed and run-length rows are padded to a multiple of 4 bytes: 30 becomes 32, and
        // 32 stays 32. Delta rows are coded without padding, which is why that mode is passed
        // rowBytes instead.
        size_t padded = (raster_.rowBytes + 3) & ~size_t(3);
        std::string err;
        std::string flat;
        switch (static_cast<int>(mode->Num())) {
        case 0:
            flat = op.data;
            break;
        case 1:
            if (!DecodePackBits(op.data, flat, &err)) {
                Error(op.offset, op.Name() + ": " + err);
                return;
            }
            break;
        case 2:
            return;   // JPEG: not decoded
        case 3:
            // Rows decoded before a fault are kept in op.rows, because the function appends them
            // as it goes. The seed it leaves behind is the starting row for the next block.
            if (!DecodeDeltaRows(op.data, raster_.rowBytes, rows, raster_.seed, op.rows, &err))
                Error(op.offset, "image rows do not add up: " + err);
            return;
        default:
            Error(op.offset, op.Name() + " with compression " + std::to_string(mode->Num()));
            return;
        }
        if (flat.size() != rows * padded) {
            Error(op.offset, "image rows do not add up: " + std::to_string(flat.size()) + " bytes for " +
                                 std::to_string(rows) + " rows of " + std::to_string(padded));
            return;
        }
        // Cuts the padding off, so rows compare equal whether they came from this path or from
        // delta rows.
        for (size_t i = 0; i < rows; ++i) op.rows.push_back(flat.substr(i * padded, raster_.rowBytes));
    }

    void EndRaster(const Op& op, bool pattern) {
        if (!raster_.open || raster_.pattern != pattern) {
            Ref(op.offset, op.Name() + " outside its Begin operator");
            return;
        }
        if (raster_.lines != raster_.height)
            Error(op.offset, "image rows do not add up: " + std::to_string(raster_.lines) + " of " +
                                 std::to_string(raster_.height) + " rows");
        // Entered even when rows are missing: that has been reported, and brushes that select the
        // pattern should not be reported as well.
        if (pattern) patterns_[raster_.id] = raster_.persistence;
        raster_.open = false;
    }

    // Takes the fixed 8 bytes and then the segments, each a 2-byte id, a 4-byte length and its
    // data, up to the one with id 0xFFFF. Every early return leaves headerComplete false, and the
    // font then counts as unusable for BeginChar and SetFont.
    void ParseFontHeader(const Op& op, Font& f) {
        const std::string& h = f.header;
        if (h.size() < 8) {
            Error(op.offset, "font header of " + f.name + " shorter than 8 bytes");
            return;
        }
        f.scaling = static_cast<uint8_t>(h[4]);
        f.chars = static_cast<int>(BE(h, 6, 2));
        size_t pos = 8;
        while (true) {
            if (pos + 6 > h.size()) {
                Error(op.offset, "font header of " + f.name + " without its null segment");
                return;
            }
            uint32_t id = BE(h, pos, 2);
            uint32_t len = BE(h, pos + 2, 4);
            pos += 6;
            // Compared by subtraction, because pos + len could wrap where size_t has 32 bits. The
            // test above guarantees that pos is not past the end, so the difference can't go below
            // zero.
            if (len > h.size() - pos) {
                Error(op.offset, "font header segment of " + f.name + " longer than the header");
                return;
            }
            if (id == 0xFFFF) break;
            std::string data = h.substr(pos, len);
            // The segment id is two characters read as a big-endian number, so 'G' goes into the
            // high byte. Several segments of the same id are joined in their order.
            if (id == ('G' << 8 | 'T')) f.gt += data;
            if (id == ('B' << 8 | 'R')) f.br += data;
            pos += len;
        }
        if (pos != h.size()) Error(op.offset, "bytes after the null segment of " + f.name);
        f.headerComplete = true;
    }

    // Checks a character by its format and stores it under its code, with its own header still in
    // front. A wrong inner size or unknown format is reported but the character is stored all the
    // same; one too short for its header or of an unknown outline class is not. A later character
    // of the same code replaces it.
    void ReadChar(const Op& op) {
        if (charFont_.empty()) Ref(op.offset, "ReadChar outside BeginChar");
        const Value* code = op.Get("CharCode");
        const Value* size = op.Get("CharDataSize");
        if (!code || !size) {
            Error(op.offset, "ReadChar without CharCode or CharDataSize");
            return;
        }
        CheckData(op, size->Num(), "CharDataSize");
        if (!op.hasData || op.data.size() != static_cast<size_t>(size->Num())) return;
        const std::string& d = op.data;
        if (d.size() < 2) {
            Error(op.offset, "character data shorter than its header");
            return;
        }
        int format = static_cast<uint8_t>(d[0]);
        int cls = static_cast<uint8_t>(d[1]);
        if (format == 0) {
            // Bitmap: left, top, width, height, then the rows.
            if (d.size() < 10) {
                Error(op.offset, "bitmap character shorter than its header");
                return;
            }
            size_t w = BE(d, 6, 2), h = BE(d, 8, 2);
            // Rows start on byte boundaries, so a character 10 pixels wide and 12 high needs 2 *
            // 12 = 24 bytes after the 10 of the header, 34 in all.
            if (((w + 7) / 8) * h != d.size() - 10) Error(op.offset, "bitmap character size does not match its rows");
        } else if (format == 1) {
            size_t head = cls == 1 ? 10 : cls == 0 ? 6 : 0;
            if (!head) {
                Error(op.offset, "outline character of class " + std::to_string(cls));
                return;
            }
            if (d.size() < head) {
                Error(op.offset, "outline character shorter than its header");
                return;
            }
            // The size field doesn't count the two bytes of format and class before it: a
            // character of 50 bytes must say 48.
            if (BE(d, 2, 2) != d.size() - 2) Error(op.offset, "outline character size field does not match");
        } else {
            Error(op.offset, "character format " + std::to_string(format));
        }
        if (!charFont_.empty()) {
            auto it = r_.fonts.find(charFont_);
            if (it != r_.fonts.end()) it->second.glyphs[static_cast<uint32_t>(code->Num())] = d;
        }
    }

    void Text(const Op& op) {
        const Value* text = op.Get("TextData");
        if (!text) {
            Error(op.offset, "Text without TextData");
            return;
        }
        for (const char* a : {"XSpacingData", "YSpacingData"}) {
            const Value* s = op.Get(a);
            // Spacing is given per character, so each array needs one entry for each code of the
            // text. An absent array is accepted.
            if (s && s->v.size() != text->v.size()) Error(op.offset, std::string(a) + " count differs from TextData");
        }
        if (font_.empty()) {
            Ref(op.offset, "Text without a font");
            return;
        }
        auto it = r_.fonts.find(font_);
        if (it == r_.fonts.end() || it->second.removed) return;   // resident font
        for (double c : text->v) {
            auto code = static_cast<uint32_t>(c);
            // Goes to the notes and not to the errors: the stream is still well formed when a code
            // has no character. The test sees only characters downloaded before this Text, so the
            // order in the stream matters.
            if (!it->second.glyphs.count(code))
                r_.notes.push_back("font " + font_ + ": code " + std::to_string(code) + " has no character");
        }
    }

    // Start and length of the bytes being decoded. Run narrows both to the stream when it is part
    // of a job; all positions are relative to p_.
    const uint8_t* p_;
    size_t n_;
    Options opt_;
    Result r_;
    // True while the last operator in r_.ops has not been checked yet.
    bool opOpen_ = false;
    bool session_ = false, sessionSeen_ = false, dataSource_ = false, page_ = false;
    bool rgb_ = false;
    // The current point, kept because relative paths give their points from it. It follows
    // SetCursor and the ends of the paths that Path reads.
    Point cursor_;
    // Names of the font header, the character's font and the stream being read, each empty when
    // none is, and of the font chosen by the last SetFont.
    std::string fontHeader_, charFont_, stream_, font_;
    std::map<int, int> patterns_;   // id -> persistence
    // Streams defined and not removed. Kept apart from r_.streams, which also holds the removed
    // ones.
    std::set<std::string> liveStreams_;
    Raster raster_;
};

}  // namespace

const char* OperatorName(uint8_t tag) { return NameOf(kOperators, tag); }
const char* AttributeName(uint16_t id) { return NameOf(kAttributes, id); }
int OperatorTag(const std::string& name) { return CodeOf(kOperators, name); }
int AttributeId(const std::string& name) { return CodeOf(kAttributes, name); }

// Turns each element back into a byte. The step through long long matters for values of 128 and
// above: converting such a double directly to a signed char would be out of its range.
std::string Value::Bytes() const {
    std::string s;
    s.reserve(v.size());
    for (double d : v) s.push_back(static_cast<char>(static_cast<long long>(d)));
    return s;
}

// Writes the type and the elements: a single number as "ubyte 3", a pair as "uint16_xy (10,20)",
// an array as "uint16_array [1,2]", and a ubyte array of printable characters in quotes. One
// element of an array keeps its brackets, so it can't be mistaken for a single number.
std::string Value::Text() const {
    auto t = TypeOf(tag);
    std::string s = t ? t->name : "?";
    auto num = [](double d) {
        char ach[40];
        // Whole numbers are printed in full, since %g would round to six digits and show 1234567
        // as 1.23457e+06. The limit keeps the conversion to long long in range.
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            std::snprintf(ach, sizeof ach, "%lld", static_cast<long long>(d));
        else
            std::snprintf(ach, sizeof ach, "%g", d);
        return std::string(ach);
    };
    if (tag == T_UBYTE_ARRAY) {
        bool printable = true;
        for (double d : v) printable = printable && d >= 0x20 && d < 0x7F;
        if (printable) return s + " \"" + Bytes() + "\"";
    }
    if (v.size() == 1 && !IsArray()) return s + " " + num(v[0]);
    s += IsArray() ? " [" : " (";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + num(v[i]);
    return s + (IsArray() ? "]" : ")");
}

// Returns the first attribute of that name when there are several, and null when there is none or
// the name is unknown. The pointer leads into this operator and is valid only as long as its
// attributes are left alone.
const Value* Op::Get(const std::string& attr) const {
    int id = AttributeId(attr);
    for (const Attr& a : attrs)
        if (a.id == id) return &a.value;
    return nullptr;
}

// The -1 for a missing attribute can't be told from a real -1 in a signed value; where that
// matters, use Get or Has.
double Op::Num(const std::string& attr, size_t i) const {
    const Value* v = Get(attr);
    return v ? v->Num(i) : -1.0;
}

// One line per operator, such as "SetCursor Point=uint16_xy (10,20)". Data appears only by its
// length, [24] or [24 short], the latter for the form with a one-byte length.
std::string Op::Text() const {
    std::string s = Name();
    for (const Attr& a : attrs) s += " " + std::string(AttributeName(a.id)) + "=" + a.value.Text();
    if (hasData) s += " [" + std::to_string(data.size()) + (dataForm == T_EMBEDDED_BYTE ? " short]" : "]");
    return s;
}

std::vector<std::string> Result::Names() const {
    std::vector<std::string> v;
    for (const Op& op : ops) v.push_back(op.Name());
    return v;
}

std::string Result::Errors() const {
    std::string s;
    for (const auto& e : errors) s += e + "\n";
    return s;
}

// The pointers lead into ops, so the Result must stay alive and its list unchanged while they are
// used; don't call this on a temporary Result and keep the answer.
std::vector<const Op*> Result::All(const std::string& name) const {
    std::vector<const Op*> v;
    for (const Op& op : ops)
        if (op.Name() == name) v.push_back(&op);
    return v;
}

Result Tokenize(const std::string& bytes, const Options& opt) { return Decoder(bytes, opt).Run(); }

// Replaces out. A control byte of 0 to 127 is followed by that many bytes plus one to copy, and
// one of -1 to -127 repeats the next byte 1 - c times, so 0xFD, which is -3, gives 4 copies. On
// failure out holds what was decoded so far.
bool DecodePackBits(const std::string& data, std::string& out, std::string* err) {
    out.clear();
    size_t i = 0;
    while (i < data.size()) {
        auto c = static_cast<int8_t>(data[i++]);
        if (c >= 0) {
            size_t n = static_cast<size_t>(c) + 1;
            if (n > data.size() - i) {
                if (err) *err = "literal run past the end of the data";
                return false;
            }
            out.append(data, i, n);
            i += n;
        } else if (c != -128) {
            if (i >= data.size()) {
                if (err) *err = "repeat run without its byte";
                return false;
            }
            out.append(static_cast<size_t>(1 - c), data[i++]);
        }
    }
    return true;
}

// Each row is the one before it with some bytes replaced. The row starts with a 2-byte length and
// then holds commands. The seed is both input and output, so the caller can go on with the next
// block; after a failure it may hold a half-changed row. Finished rows are appended to out, which
// is not cleared.
bool DecodeDeltaRows(const std::string& data, size_t rowBytes, size_t rows, std::string& seed,
                     std::vector<std::string>& out, std::string* err) {
    auto fail = [&](const std::string& what) {
        if (err) *err = what;
        return false;
    };
    // A seed of another width can't belong to this raster, so it starts again from zeros.
    if (seed.size() != rowBytes) seed.assign(rowBytes, '\0');
    size_t pos = 0;
    for (size_t r = 0; r < rows; ++r) {
        if (data.size() - pos < 2) return fail("row " + std::to_string(r) + " without its length");
        // A length of 0 is valid: the command loop doesn't run and the row repeats the one above
        // it.
        size_t len = static_cast<uint8_t>(data[pos]) | static_cast<size_t>(static_cast<uint8_t>(data[pos + 1])) << 8;
        pos += 2;
        if (len > data.size() - pos) return fail("row " + std::to_string(r) + " longer than the data");
        size_t end = pos + len;
        size_t at = 0;
        while (pos < end) {
            auto cmd = static_cast<uint8_t>(data[pos++]);
            // The top three bits give 1 to 8 replacement bytes, the low five how many bytes to
            // leave unchanged first. 0x41 therefore skips 1 byte and replaces the next 3.
            size_t count = (cmd >> 5) + 1;
            size_t offset = cmd & 0x1F;
            // 31 says that more offset bytes follow, and each one of 255 says the same again: 31,
            // 255, 4 gives 290. After exactly 31 a zero byte is still needed.
            if (offset == 31) {
                while (true) {
                    if (pos >= end) return fail("offset bytes past the row");
                    auto extra = static_cast<uint8_t>(data[pos++]);
                    offset += extra;
                    if (extra != 255) break;
                }
            }
            // The offset counts from the end of the last replacement in this row, not from the
            // row's start. In a row that begins with 0x41 and its 3 bytes, the next command counts
            // from byte 4.
            at += offset;
            if (count > end - pos) return fail("replacement bytes past the row");
            // Tested before the replace because std::string::replace would make the seed longer
            // when the new bytes pass its end, and every row must stay rowBytes long.
            if (at > rowBytes || count > rowBytes - at) return fail("replacement outside the row");
            seed.replace(at, count, data, pos, count);
            pos += count;
            at += count;
        }
        out.push_back(seed);
    }
    // The row count comes from the operator and not from the data, so bytes left over mean that
    // the two disagree. All rows are already in out when this fails.
    if (pos != data.size()) return fail(std::to_string(data.size() - pos) + " bytes after the last row");
    return true;
}

}  // namespace pxltok
