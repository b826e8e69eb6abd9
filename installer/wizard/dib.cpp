// The BMP reader and writer of the header pictures.
#include "dib.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "rx/paths.h"
#include "rx/userres.h"

namespace {

// Together these give 54, the smallest file Read accepts and the lowest offset at which pixels may
// start.
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Limits each side in Read, so the largest picture, 32768 x 32768 at 32 bits, needs 2^32 bytes:
// too many for 32-bit arithmetic, which is why Read computes sizes in int64_t.
constexpr int64_t kMaxSide = 32768;
constexpr int kExtraHeaderBytes = 1010;  // room after the colour table, as the block always had

// Assembled byte by byte, so p needs no alignment. The top byte is widened to unsigned first,
// because shifting a value of 128 or more by 24 would overflow an int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// Low half first, each half low byte first: 0x12345678 is appended as 78 56 34 12.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// The full table for an indexed depth, used when biClrUsed is 0. The 0 for deeper pictures is what
// marks them as having no palette.
int DefaultColors(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

// The runs of a run-length picture (BI_RLE8 at 8 bits, BI_RLE4 at 4) into
// its rows, bottom-up, rowBytes each; pixels no run reaches keep index 0,
// and the pixels of a run past the end of its row are dropped (encoders run
// into the row's padding). Damaged runs (data that ends before the
// end-of-picture mark, a run above the top row, a move out of the picture)
// are refused with the reason; nothing is read or written outside the
// buffers.
bool DecodeRuns(const uint8_t* data, size_t size, int64_t width, int64_t height, int bits, size_t rowBytes,
                std::vector<uint8_t>& rows, std::string& why) {
    // Zeroing the rows up front is what gives skipped pixels index 0, since moves and early row
    // ends write nothing.
    rows.assign(rowBytes * static_cast<size_t>(height), 0);
    // Checks x only. The caller must have passed y through room() first, or the row pointer would
    // lie outside the buffer.
    auto put = [&](int64_t x, int64_t y, unsigned index) {
        if (x >= width) return;
        uint8_t* row = rows.data() + static_cast<size_t>(y) * rowBytes;
        if (bits == 8) {
            row[x] = static_cast<uint8_t>(index);
        } else {
            // Two pixels share a byte, the left one in the high half, so the other half is kept: x
            // = 3 changes only the low four bits of byte 1.
            uint8_t& b = row[x / 2];
            b = x % 2 ? static_cast<uint8_t>((b & 0xF0) | (index & 15)) : static_cast<uint8_t>((b & 0x0F) | (index << 4));
        }
    };
    auto room = [&](int64_t y) {
        if (y < height) return true;
        why = "a run lies above the picture's " + std::to_string(height) + " rows";
        return false;
    };
    int64_t x = 0, y = 0;
    size_t pos = 0;
    for (;;) {
        if (pos + 2 > size) {
            why = "the run-length data ends at byte " + std::to_string(size) + " before its end-of-picture mark";
            return false;
        }
        // A non-zero n is a repeat count with c as its value; with n = 0, c is a code (0, 1, 2) or
        // the length of a literal run.
        const unsigned n = data[pos], c = data[pos + 1];
        pos += 2;
        if (n > 0) {  // n pixels of one index (RLE4: two alternating)
            if (!room(y)) return false;
            // At 4 bits the two halves of c take turns: n = 5 with c = 0x3A yields 3, A, 3, A, 3.
            for (unsigned i = 0; i < n; ++i) put(x + i, y, bits == 8 ? c : (i % 2 ? c & 15 : c >> 4));
            x += n;
        } else if (c == 0) {  // end of the row
            // y may reach height here without an error, so a picture that ends its top row before
            // the end mark is accepted. Only a further run trips room().
            x = 0;
            ++y;
        } else if (c == 1) {  // end of the picture
            return true;
        } else if (c == 2) {  // a move right and up
            if (pos + 2 > size) {
                why = "the run-length data ends inside a move at byte " + std::to_string(pos);
                return false;
            }
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
            // Standing exactly on width or height is allowed, as nothing is drawn by the move
            // itself; a later run at that height is still refused by room().
            if (x > width || y > height) {
                why = "a move leaves the picture, to (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                return false;
            }
        } else {  // c indexes as they are, padded to a 16-bit boundary
            // At 4 bits an odd count rounds up: 5 pixels take 3 bytes, and the padding below then
            // advances pos by 4.
            const size_t bytes = bits == 8 ? c : (c + 1) / 2;
            if (pos + bytes > size) {
                why = "the run-length data ends inside a run of " + std::to_string(c) + " pixels at byte " +
                      std::to_string(pos);
                return false;
            }
            if (!room(y)) return false;
            for (unsigned i = 0; i < c; ++i)
                put(x + i, y, bits == 8 ? data[pos + i] : (i % 2 ? data[pos + i / 2] & 15 : data[pos + i / 2] >> 4));
            x += c;
            // The padding byte is not covered by the size check above, but it is never read, and
            // the check at the top of the loop catches a pos that has passed the end.
            pos += bytes + (bytes & 1);
        }
    }
}

}  // namespace

// An empty header_ is what IsValid tests, so clearing it makes the getters report an empty
// picture. error_ is left alone, which lets a caller free first and record a reason afterwards.
void CDib::Free() {
    header_.clear();
    bits_.clear();
    decoded_.clear();
    drawHeader_.clear();
    palette_.clear();
    paletteObject_.DeleteObject();
}

int CDib::GetWidth() const { return IsValid() ? Info().biWidth : 0; }
int CDib::GetHeight() const { return IsValid() ? (Info().biHeight < 0 ? -Info().biHeight : Info().biHeight) : 0; }
bool CDib::IsTopDown() const { return IsValid() && Info().biHeight < 0; }
int CDib::GetBitCount() const { return IsValid() ? Info().biBitCount : 0; }
DWORD CDib::GetCompression() const { return IsValid() ? Info().biCompression : BI_RGB; }
// Decides which buffers belong together: Rows() and Paint switch to the decoded rows with
// drawHeader_, while Write keeps the original runs and header.
bool CDib::IsRunLength() const {
    return IsValid() && (Info().biCompression == BI_RLE8 || Info().biCompression == BI_RLE4);
}
int CDib::GetNumColors() const {
    if (!IsValid()) return 0;
    return Info().biClrUsed ? static_cast<int>(Info().biClrUsed) : DefaultColors(Info().biBitCount);
}
// Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, rounded up to 16 bytes.
// An empty picture gives 0, as its width and depth are 0.
size_t CDib::RowBytes() const {
    return ((static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetBitCount()) + 31) / 32) * 4;
}

// Everything is checked on the caller's bytes before header_ is filled, so IsValid is true only
// for a picture that passed. The other readers all end here, and the accessors rely on these
// checks instead of repeating them.
size_t CDib::Read(const uint8_t* data, size_t size) {
    Free();
    error_.clear();
    // Frees before setting the reason, and returns 0 so that each failed check can leave in one
    // statement.
    auto refuse = [this](std::string why) -> size_t {
        Free();
        error_ = std::move(why);
        return 0;
    };
    if (!data || size < kFileHeader + kInfoHeader) return refuse("the file is too short for a BMP file's headers");
    if (data[0] != 'B' || data[1] != 'M') return refuse("the file does not begin with \"BM\"");
    const uint32_t offBits = Le32(data + 10);
    // The information header and colour table lie between the file header
    // and the pixels, and the pixels inside the file.
    if (offBits < kFileHeader + kInfoHeader || offBits > size)
        return refuse("the pixels' offset " + std::to_string(offBits) + " lies outside the file");
    BITMAPINFOHEADER h;
    // Copied out because the header starts 14 bytes into the data, where a BITMAPINFOHEADER may
    // not be aligned.
    std::memcpy(&h, data + kFileHeader, sizeof h);
    // The subtraction cannot wrap, since offBits was just shown to be at least 54.
    if (h.biSize < kInfoHeader || h.biSize > offBits - kFileHeader)
        return refuse("the information header's size " + std::to_string(h.biSize) + " does not fit before the pixels");
    if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight > kMaxSide || h.biHeight < -kMaxSide)
        return refuse("the picture's size " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) +
                      " is out of range");
    if (h.biPlanes != 1) return refuse("the picture has " + std::to_string(h.biPlanes) + " planes, not 1");
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refuse(std::to_string(bits) + " bits per pixel is no BMP depth");
    // Widened so that a huge biClrUsed stays positive and fails the limit below instead of turning
    // negative.
    const int64_t colors = h.biClrUsed ? static_cast<int64_t>(h.biClrUsed) : DefaultColors(bits);
    // An indexed picture may not have more colours than its depth can number: 20 colours at 4 bits
    // are refused, as the limit is 16. The cap of 256 also keeps the later casts to int and WORD
    // exact.
    if (colors > 256 || (bits <= 8 && colors > (int64_t{1} << bits)))
        return refuse(std::to_string(colors) + " colours are too many for " + std::to_string(bits) + " bits");
    // The colour table starts 40 bytes into the header and must end before the pixels.
    if (kFileHeader + kInfoHeader + 4 * colors > offBits) return refuse("the colour table runs into the pixels");
    const int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    const int64_t rowBytes = ((static_cast<int64_t>(h.biWidth) * bits + 31) / 32) * 4;
    const int64_t pixels = static_cast<int64_t>(size) - offBits;
    std::vector<uint8_t> decoded;
    if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) {
        // Only too few bytes are an error; extra ones after the rows are tolerated and left out
        // again by Write.
        if (rowBytes * rows > pixels)
            return refuse("the pixels need " + std::to_string(rowBytes * rows) + " bytes, the file holds " +
                          std::to_string(pixels));
    } else if ((h.biCompression == BI_RLE8 && bits == 8) || (h.biCompression == BI_RLE4 && bits == 4)) {
        // Run-length pictures are stored bottom-up, their runs' length in biSizeImage.
        if (h.biHeight < 0) return refuse("a run-length picture is stored top-down");
        // The size has to be present because Write later copies exactly biSizeImage bytes of runs
        // out of bits_.
        if (h.biSizeImage == 0 || h.biSizeImage > static_cast<uint64_t>(pixels))
            return refuse("the run-length data's size " + std::to_string(h.biSizeImage) + " is missing or past the " +
                          std::to_string(pixels) + " bytes the file holds");
        std::string why;
        if (!DecodeRuns(data + offBits, h.biSizeImage, h.biWidth, rows, bits, static_cast<size_t>(rowBytes), decoded,
                        why))
            return refuse("damaged run-length data: " + why);
    } else {
        return refuse("compression " + std::to_string(h.biCompression) + " at " + std::to_string(bits) +
                      " bits is not read here");
    }
    // Takes everything between the file header and the pixels, so the colour table comes along
    // with the information header.
    header_.assign(data + kFileHeader, data + offBits);
    header_.resize(header_.size() + kExtraHeaderBytes, 0);
    bits_.assign(data + offBits, data + size);
    // Filled only on the run-length path, where it holds at least one row of 4 bytes, so non-empty
    // means run-length.
    if (!decoded.empty()) {
        decoded_ = std::move(decoded);
        // Drawn as the plain rows they decode to.
        drawHeader_ = header_;
        auto* dh = reinterpret_cast<BITMAPINFOHEADER*>(drawHeader_.data());
        dh->biCompression = BI_RGB;
        dh->biSizeImage = 0;
    }
    // Must come after header_ is set, as the colours are taken from it.
    CreatePalette();
    return size;
}

size_t CDib::Read(CFile& file) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const UINT got = file.Read(chunk, sizeof chunk);
        if (got == 0) break;
        // Tested before the chunk is appended, so the buffer never grows past the limit.
        if (bytes.size() + got > (64u << 20)) {  // no picture of the installer is that large
            Free();
            error_ = "the file is larger than 64 MB";
            return 0;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return Read(bytes.data(), bytes.size());
}

size_t CDib::ReadFile(const WCHAR* path) {
    Free();
    std::ifstream f(rx::MapPath(path), std::ios::binary);
    if (!f) return 0;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return Read(bytes.data(), bytes.size());
}

size_t CDib::LoadResource(HINSTANCE instance, int id) {
    Free();
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), u"DIB");
    if (!found) return 0;
    const DWORD size = SizeofResource(instance, found);
    // The leading :: is needed because the member function of the same name hides the Windows
    // call.
    const void* bytes = LockResource(::LoadResource(instance, found));
    if (!bytes || size <= 13) return 0;
    return Read(static_cast<const uint8_t*>(bytes), size);
}

bool CDib::CreatePalette() {
    palette_.clear();
    paletteObject_.DeleteObject();
    if (!IsValid()) return false;
    int n = GetNumColors();
    if (n == 0) return true;  // true-colour pictures need none
    const uint8_t* table = header_.data() + kInfoHeader;
    // LOGPALETTE already contains one entry, hence n - 1. The return for n == 0 above keeps that
    // from wrapping.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(n - 1));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(n);
    for (int i = 0; i < n; ++i) {
        // Table entries are stored blue, green, red, unused: bytes 10 20 30 00 (hex) become
        // 0x302010.
        palette_.push_back((table[4 * i + 2] << 16) | (table[4 * i + 1] << 8) | table[4 * i]);
        lp->palPalEntry[i] = PALETTEENTRY{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
    }
    return paletteObject_.CreatePalette(lp) != FALSE;
}

std::vector<uint8_t> CDib::Write() const {
    std::vector<uint8_t> out;
    if (!IsValid()) return out;
    // A copy, so the sizes can be adjusted for the file while this const object keeps its own
    // header.
    BITMAPINFOHEADER h = Info();
    const size_t table = static_cast<size_t>(GetPaletteSize());
    // A run-length picture's runs are biSizeImage bytes (the rows' size would
    // read past them); plain rows are measured and the size set.
    const size_t image = IsRunLength() ? Info().biSizeImage : RowBytes() * static_cast<size_t>(GetHeight());
    h.biSize = kInfoHeader;
    if (!IsRunLength()) h.biSizeImage = static_cast<DWORD>(image);
    // With 256 colours the pixels start at 14 + 40 + 1024 = 1078.
    const uint32_t offBits = static_cast<uint32_t>(kFileHeader + kInfoHeader + table);
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<uint32_t>(offBits + image));
    Put32(out, 0);
    Put32(out, offBits);
    const uint8_t* hp = reinterpret_cast<const uint8_t*>(&h);
    out.insert(out.end(), hp, hp + kInfoHeader);
    out.insert(out.end(), header_.begin() + Info().biSize, header_.begin() + Info().biSize + table);
    // The colour table of a larger header sits after it; the rows follow.
    if (Info().biSize != kInfoHeader) {
        out.resize(kFileHeader + kInfoHeader);
        out.insert(out.end(), header_.begin() + kInfoHeader, header_.begin() + kInfoHeader + table);
    }
    // bits_ may run on to the end of the file that was read, so only the measured part is written.
    // Read made sure that at least this much is there.
    out.insert(out.end(), bits_.begin(), bits_.begin() + image);
    return out;
}

size_t CDib::Write(CFile& file) const {
    const std::vector<uint8_t> bytes = Write();
    if (bytes.empty()) return 0;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes.size();
}

// An empty picture returns before the stream is opened, so an existing file is not truncated for
// nothing. A path that cannot be opened makes the write fail and the result false.
bool CDib::WriteFile(const WCHAR* path) const {
    std::vector<uint8_t> bytes = Write();
    if (bytes.empty()) return false;
    std::ofstream f(rx::MapPath(path), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

void CDib::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        Write(*ar.GetFile());
    else
        Read(*ar.GetFile());
}

uint32_t CDib::PixelAt(int x, int y) const {
    if (!IsValid() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return 0;
    // Bottom-up pictures store the lowest row first: with 10 rows, y = 0 is stored row 9.
    const int row = IsTopDown() ? y : GetHeight() - 1 - y;
    const uint8_t* r = Rows().data() + static_cast<size_t>(row) * RowBytes();
    const int bits = GetBitCount();
    // An index beyond a short colour table gives black instead of reading past palette_.
    auto colour = [&](unsigned index) { return index < palette_.size() ? palette_[index] : 0u; };
    switch (bits) {
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
    case 1: return colour((r[x / 8] >> (7 - x % 8)) & 1);
    case 4: return colour((r[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 8: return colour(r[x]);
    case 16: {
        // Read as five bits per channel, blue lowest, each scaled to 0..255: 31 becomes 255 and 16
        // becomes 131.
        unsigned v = r[2 * x] | (r[2 * x + 1] << 8);
        return (((v >> 10) & 31) * 255 / 31) << 16 | (((v >> 5) & 31) * 255 / 31) << 8 | ((v & 31) * 255 / 31);
    }
    case 24: return (r[3 * x + 2] << 16) | (r[3 * x + 1] << 8) | r[3 * x];
    default: return (r[4 * x + 2] << 16) | (r[4 * x + 1] << 8) | r[4 * x];
    }
}

int CDib::Paint(HDC dc, const RECT& d, const RECT& s) const {
    if (!IsValid()) return 0;
    // Header and rows must match: decoded rows go with the header that says BI_RGB, since the
    // original one would have them taken for runs.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(IsRunLength() ? drawHeader_.data() : header_.data());
    const std::vector<uint8_t>& rows = Rows();
    const int dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    // The picture's palette is selected as a background palette while it is drawn.
    HPALETTE previous = paletteObject_.m_hObject ? SelectPalette(dc, paletteObject_, TRUE) : nullptr;
    SetStretchBltMode(dc, COLORONCOLOR);
    int lines = 0;
    // Equal sizes are copied pixel for pixel. The source rectangle counts from the top, while GDI
    // counts a bottom-up picture from its lowest row: in a picture 100 high, a source from 10 to
    // 30 starts at 100 - 30 = 70.
    if (dw == sw && dh == sh)
        lines = SetDIBitsToDevice(dc, d.left, d.top, static_cast<DWORD>(dw), static_cast<DWORD>(dh), s.left,
                                  GetHeight() - s.bottom, 0, static_cast<UINT>(GetHeight()), rows.data(), info,
                                  DIB_RGB_COLORS);
    else
        lines = StretchDIBits(dc, d.left, d.top, dw, dh, s.left, GetHeight() - s.bottom, sw, sh, rows.data(), info,
                              DIB_RGB_COLORS, SRCCOPY);
    // previous is null when no palette was selected, and then there is nothing to put back.
    if (previous) SelectPalette(dc, previous, TRUE);
    return lines;
}

// Builds a reversed copy through PixelAt, so every depth, row direction and run-length picture
// comes out as the same 32-bit rows, and no palette has to be selected.
int CDib::PaintMirrored(HDC dc, int x, int y) const {
    if (!IsValid()) return 0;
    const int w = GetWidth(), h = GetHeight();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // PixelAt counts rows from the top, so the copy is declared in that order too; a positive
    // height would show it upside down.
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // One 32-bit value per pixel fills whole units, so the rows need no padding.
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Column 0 lands in column w - 1: in a picture 4 wide, columns 0, 1, 2, 3 go to 3, 2, 1, 0.
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            px[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(w - 1 - col)] = PixelAt(col, row);
    return SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h),
                             px.data(), &bi, DIB_RGB_COLORS);
}
