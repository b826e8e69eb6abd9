/*
 * Runs the print command, reads back the job it wrote, and checks the resulting pages against
 * reference pages drawn through GDI into memory bitmaps. PrintAndRead supplies the printed side.
 * RenderPage supplies the drawn side, which is then kept in mutex-guarded static maps, scaled, and
 * placed by LayoutOf and NupLayout. ExpectPrintedAsDrawn joins the two: Locate finds where a drawn
 * page really landed, and the tone is compared at that place. Pages are gray, one byte a dot, 0
 * for black and 255 for white, so merging two of them takes the smaller value.
 */
#include "printcheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "need.h"
#include "rx/winbase.h"
#include "rxtest.h"
#include "sample_document.h"

namespace fs = std::filesystem;

namespace e2e {

// Everything between the prefix and the line feed becomes one "*", a carriage return included, so
// "@PJL SET USERNAME = ann" and the same line with a longer name come out equal. A last line
// without a line feed is left as it is. Each search resumes one byte on, so repeated lines are
// masked too.
std::string MaskedJob(std::string job) {
    static const char* const kOneJob[] = {"@PJL SET DRIVERJOBID = ", "@PJL SET USERNAME = "};
    for (const char* line : kOneJob)
        for (size_t at = job.find(line); at != std::string::npos; at = job.find(line, at + 1)) {
            const size_t value = at + std::strlen(line), end = job.find('\n', value);
            if (end == std::string::npos) break;
            job.replace(value, end - value, "*");
        }
    return job;
}

bool InterpreterThere() {
    if (!rxtest::InterpreterPath().empty()) return true;
    rxtest::LeftOut("the PCL interpreter is missing (../shared/tools/pcl-interpreter/render or RX_PCL_INTERPRETER): "
                    "the jobs are not read as a printer reads them");
    return false;
}

PrintedRun PrintAndRead(const std::string& file, std::vector<std::string> args) {
    PrintedRun r;
    std::error_code ec;
    // An old file of this name has to go first: the existence check after the run would otherwise
    // take a previous run's job for this one's. The error code overload keeps a missing file from
    // throwing.
    fs::remove(file, ec);
    args.insert(args.end(), {"--output", file});
    r.run = RunPrint(args);
    // The geometry is read before the early return, so a run that failed still hands back its
    // status and output together with whatever geometry could be read from them.
    r.geometry = ReadGeometry(r.run.output, r.geo);
    if (r.run.status != 0 || !fs::exists(file, ec)) return r;
    r.job = rxtest::ReadFile(file);
    if (!rxtest::InterpreterPath().empty()) r.printed = rxtest::PrintJob(file);
    return r;
}

namespace {

// The engine's rendering of what `draw` draws on a page of the size (or
// on its part from `origin` on: the DC's origin moved there), on white
// paper or on black.
template <typename Draw>
rxtest::GrayPage RenderPage(SIZE size, bool oneBit, Draw draw, POINT origin = POINT{0, 0}, bool onBlack = false) {
    rxtest::GrayPage g;
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } info{};
    // The negative height makes the bitmap top-down, so row 0 in memory is the top row of the page
    // and the loops below need no flipping. The two colours count only for the one-bit surface:
    // entry 0 stays black from the zero initialisation, entry 1 is set to white.
    info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, static_cast<WORD>(oneBit ? 1 : 24),
                              BI_RGB, 0, 0, 0, oneBit ? 2u : 0u, oneBit ? 2u : 0u};
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bm || !bits) {
        if (bm) DeleteObject(bm);
        if (dc) DeleteDC(dc);
        return g;
    }
    HGDIOBJ old = SelectObject(dc, bm);
    // The paper is filled before the origin is moved. PatBlt takes logical coordinates, so after
    // the move the fill would miss part of the bitmap whenever origin is not (0, 0).
    PatBlt(dc, 0, 0, size.cx, size.cy, onBlack ? BLACKNESS : WHITENESS);
    // With the viewport at minus origin, the logical point origin falls on bitmap dot (0, 0). For
    // an origin of (100, 40), something drawn at (130, 50) lands on dot (30, 10).
    SetViewportOrgEx(dc, -origin.x, -origin.y, nullptr);
    draw(dc);
    g.width = size.cx;
    g.height = size.cy;
    rxtest::PageDots(g.gray, static_cast<size_t>(size.cx) * size.cy, 255);
    const auto* p = static_cast<const uint8_t*>(bits);
    if (oneBit) {
        // DIB rows are padded to four bytes. A one-bit row 100 dots wide needs 13 bytes but takes
        // 131 / 32 * 4 = 16; the 24-bit branch rounds its row length up in the same way.
        const size_t stride = (static_cast<size_t>(size.cx) + 31) / 32 * 4;
        for (int y = 0; y < size.cy; ++y) {
            const uint8_t* row = p + y * stride;
            uint8_t* out = g.gray.data() + static_cast<size_t>(y) * size.cx;
            // The leftmost dot is the highest bit of its byte, and a set bit means palette entry
            // 1, white.
            for (int x = 0; x < size.cx; ++x) out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        }
    } else {
        const size_t stride = (static_cast<size_t>(size.cx) * 3 + 3) / 4 * 4;
        for (int y = 0; y < size.cy; ++y) {
            const uint8_t* row = p + y * stride;
            uint8_t* out = g.gray.data() + static_cast<size_t>(y) * size.cx;
            for (int x = 0; x < size.cx; ++x, row += 3)  // blue, green, red
                out[x] = static_cast<uint8_t>((row[2] * 299 + row[1] * 587 + row[0] * 114 + 500) / 1000);
        }
    }
    // The old bitmap is selected back first because GDI does not delete a bitmap that is still
    // selected into a DC.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return g;
}

}  // namespace

namespace {

// The parts of a numbered page that its number and mark draw on (with a
// margin), clipped to the page.
std::vector<RECT> NumberParts(SIZE size) {
    const RECT box = rx::sample::PageNumberBox(size), first = rx::sample::PageMarkSquare(0, size),
               last = rx::sample::PageMarkSquare(rx::sample::kPageMarkBits - 1, size);
    std::vector<RECT> parts;
    for (RECT part : {RECT{box.left - box.bottom, box.top, box.right + 8, box.bottom + box.bottom / 2},
                      RECT{first.left - 8, first.top - 8, last.right + 8, last.bottom + 8}}) {
        part.left = std::max<LONG>(0, part.left), part.top = std::max<LONG>(0, part.top);
        part.right = std::min<LONG>(size.cx, part.right), part.bottom = std::min<LONG>(size.cy, part.bottom);
        // A part that clipping leaves without width or height is dropped, so callers can make a
        // bitmap of the part's size without checking it.
        if (part.right > part.left && part.bottom > part.top) parts.push_back(part);
    }
    return parts;
}

// The engine's pages, kept by (sample page, or -number of a numbered page;
// one-bit; size).
const rxtest::GrayPage& KeptEnginePage(int which, SIZE size, bool oneBit) {
    // The lock is held while a page is drawn, so two threads asking for the same page draw it
    // once. Entries are not erased, and a std::map does not move its elements on insertion, so the
    // returned references stay valid after the lock is released.
    static std::mutex lock;
    static std::map<std::pair<int, std::pair<LONG, LONG>>, rxtest::GrayPage> kept;
    std::lock_guard<std::mutex> hold(lock);
    // Doubling leaves the lowest step free for the surface kind: sample page 3 gives 6 or 7,
    // numbered page 3 gives -6 or -5. No two combinations share a key.
    const auto key = std::make_pair(which * 2 + (oneBit ? 1 : 0), std::make_pair(size.cx, size.cy));
    auto it = kept.find(key);
    if (it != kept.end()) return it->second;
    if (which >= 0)
        return kept.emplace(key, RenderPage(size, oneBit, [&](HDC dc) { rx::sample::DrawSamplePage(dc, which, size); }))
            .first->second;
    // A numbered page: its sample page with the number and mark laid on it,
    // the darker dot winning (they draw where the sample page does not).
    const int number = -which;
    const auto baseKey = std::make_pair(((number - 1) % rx::sample::kSamplePageCount) * 2 + (oneBit ? 1 : 0),
                                        std::make_pair(size.cx, size.cy));
    // The base page is looked up and drawn right here instead of through a nested call to this
    // function, which would lock the same non-recursive mutex twice.
    auto base = kept.find(baseKey);
    if (base == kept.end())
        base = kept.emplace(baseKey, RenderPage(size, oneBit, [&](HDC dc) {
                                rx::sample::DrawSamplePage(dc, (number - 1) % rx::sample::kSamplePageCount, size);
                            })).first;
    // This is a copy on purpose: the kept sample page is shared by the numbers that repeat it and
    // must stay without a mark.
    rxtest::GrayPage page = base->second;
    // The number's box and the mark's row, each drawn on its own.
    for (const RECT& part : NumberParts(size)) {
        const SIZE partSize{part.right - part.left, part.bottom - part.top};
        // Only the small part gets a bitmap, but the drawing call still receives the full page
        // size, because the number and mark are positioned from it. The origin then brings the
        // wanted part into the bitmap.
        const rxtest::GrayPage mark = RenderPage(
            partSize, oneBit, [&](HDC dc) { rx::sample::DrawPageNumber(dc, number, size); }, POINT{part.left, part.top});
        for (int y = 0; y < mark.height; ++y)
            for (int x = 0; x < mark.width; ++x) {
                uint8_t& dot = page.gray[static_cast<size_t>(part.top + y) * page.width + part.left + x];
                dot = std::min(dot, mark.gray[static_cast<size_t>(y) * mark.width + x]);
            }
    }
    return kept.emplace(key, std::move(page)).first->second;
}

}  // namespace

const rxtest::GrayPage& EngineSamplePage(int page, SIZE size, bool oneBit) { return KeptEnginePage(page, size, oneBit); }

// The minus sign is what tells numbered pages from sample pages in the shared store. Numbers
// therefore start at 1: zero has no negative and would fetch sample page 0.
const rxtest::GrayPage& EngineNumberedPage(int number, SIZE size, bool oneBit) {
    return KeptEnginePage(-number, size, oneBit);
}

// Square 0 is the highest bit, since each further square doubles what was read so far: a run
// ending dark, light, dark adds 1, 0, 1 and so 5 in the low three bits.
int ReadPageNumber(const rxtest::GrayPage& sheet, Place at, double scale, SIZE page) {
    int number = 0;
    for (int bit = 0; bit < rx::sample::kPageMarkBits; ++bit) {
        const RECT r = rx::sample::PageMarkSquare(bit, page);
        // Only the middle half of each square is averaged, so that edges blurred by scaling or a
        // placement a few dots off do not mix paper into the reading.
        const int quarter = (r.right - r.left) / 4;
        auto x = [&](long v) { return at.x + static_cast<int>(std::lround(v * scale)); };
        auto y = [&](long v) { return at.y + static_cast<int>(std::lround(v * scale)); };
        const double mean = sheet.Mean(x(r.left + quarter), y(r.top + quarter), x(r.right - quarter), y(r.bottom - quarter));
        // A mean from 96 to 160 is neither clearly dark nor clearly light and gives up on the
        // whole number. Means of 30 and 200 read as 1 and 0, while 128 returns -1.
        if (mean >= 96 && mean <= 160) return -1;
        number = number * 2 + (mean < 96 ? 1 : 0);
    }
    return number;
}

const rxtest::GrayPage& EngineSampleCoverage(int page, SIZE size) {
    static std::mutex lock;
    static std::map<std::pair<int, std::pair<LONG, LONG>>, rxtest::GrayPage> kept;
    // The white rendering is fetched before this function's own lock is taken, so the two mutexes
    // are not held together here. Being a reference into the other store, it stays valid.
    const rxtest::GrayPage& onWhite = EngineSamplePage(page, size);
    std::lock_guard<std::mutex> hold(lock);
    const auto key = std::make_pair(page, std::make_pair(size.cx, size.cy));
    auto it = kept.find(key);
    if (it != kept.end()) return it->second;
    const rxtest::GrayPage onBlack = RenderPage(
        size, false, [&](HDC dc) { rx::sample::DrawSamplePage(dc, page, size); }, POINT{0, 0}, true);
    rxtest::GrayPage cover = WhitePage(size.cx, size.cy);
    // Untouched paper differs by 255 between the two renderings, while an opaque dot hardly
    // differs at all; up to 8 levels still counts as covered. Comparing the two papers also finds
    // white paint, which the rendering on white alone cannot show.
    for (size_t i = 0; i < cover.gray.size() && i < onBlack.gray.size() && i < onWhite.gray.size(); ++i)
        if (std::abs(static_cast<int>(onBlack.gray[i]) - static_cast<int>(onWhite.gray[i])) <= 8) cover.gray[i] = 0;
    return kept.emplace(key, std::move(cover)).first->second;
}

rxtest::GrayPage WatermarkText(const char16_t* text, const char16_t* face, LONG points, int dpi, SIZE area) {
    rxtest::GrayPage g = WhitePage(area.cx, area.cy);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } info{};
    info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), area.cx, -area.cy, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bm || !bits) return g;
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, area.cx, area.cy, WHITENESS);
    LOGFONTW lf{};
    // A negative height asks for the character height without internal leading, which is how point
    // sizes are meant; a positive one would set the whole cell height. 48 points at 600 dpi give
    // -400.
    lf.lfHeight = -(points * dpi / 72);
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
    lf.lfOutPrecision = 4;
    // The copy is bounded by the size of the field and always ends in a null, so a longer face
    // name is cut off.
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextAlign(dc, TA_BOTTOM | TA_CENTER);
    SetBkMode(dc, TRANSPARENT);
    const int len = lstrlenW(text);
    SIZE ext{};
    GetTextExtentPointW(dc, text, len, &ext);
    // The alignment set above makes this point the middle of the text's bottom edge. On an area
    // 4000 dots high, text 400 high gets its bottom at 2200 and spans 1800 to 2200, centred on
    // 2000.
    TextOutW(dc, area.cx / 2, area.cy / 2 + ext.cy / 2, text, len);
    const size_t stride = (static_cast<size_t>(area.cx) + 31) / 32 * 4;
    const auto* p = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < area.cy; ++y)
        for (int x = 0; x < area.cx; ++x)
            if (!(p[y * stride + x / 8] & (0x80 >> (x % 8)))) g.gray[static_cast<size_t>(y) * area.cx + x] = 0;
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return g;
}

// Negative sizes become 0 before the multiplication, which would otherwise turn them into a huge
// unsigned count of dots. Callers may thus pass a computed size that came out below zero and get
// an empty page.
rxtest::GrayPage WhitePage(int width, int height) {
    rxtest::GrayPage g;
    g.width = std::max(width, 0);
    g.height = std::max(height, 0);
    rxtest::PageDots(g.gray, static_cast<size_t>(g.width) * g.height, 255);
    return g;
}

namespace {

// The dots [dx0, dx1) x [dy0, dy1) of the page scaled by `scale`, written
// into `out` (of the scaled size): each the mean of the source dots whose
// top left corner it covers (at least one), rows summed into columns first.
void ScaleInto(const rxtest::GrayPage& page, double scale, rxtest::GrayPage& out, int dx0, int dy0, int dx1, int dy1) {
    dx0 = std::max(dx0, 0), dy0 = std::max(dy0, 0), dx1 = std::min(dx1, out.width), dy1 = std::min(dy1, out.height);
    if (dx1 <= dx0 || dy1 <= dy0) return;
    // Destination dot d takes the source dots from floor(d / scale) up to floor((d + 1) / scale).
    // At 0.5, dot 3 averages source dots 6 and 7; at 2, dots 6 and 7 both read source dot 3,
    // thanks to the minimum of one. Positions count from the page's corner, so a part scaled alone
    // matches the same part of a page scaled whole.
    auto from = [&](int d, int limit) { return std::min(static_cast<int>(std::floor(d / scale)), limit); };
    // These are the source columns the destination range needs, and only they are cleared and
    // summed. The maximum makes room for the last dot's minimum of one column when enlarging.
    const int sx0 = from(dx0, page.width - 1), sx1 = std::max(from(dx1 - 1, page.width - 1) + 1, from(dx1, page.width));
    std::vector<uint32_t> columns(static_cast<size_t>(page.width));
    for (int dy = dy0; dy < dy1; ++dy) {
        const int y0 = from(dy, page.height - 1), y1 = std::max(y0 + 1, from(dy + 1, page.height));
        std::fill(columns.begin() + sx0, columns.begin() + sx1, 0u);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = page.gray.data() + static_cast<size_t>(y) * page.width;
            for (int x = sx0; x < sx1; ++x) columns[static_cast<size_t>(x)] += row[x];
        }
        uint8_t* outRow = out.gray.data() + static_cast<size_t>(dy) * out.width;
        for (int dx = dx0; dx < dx1; ++dx) {
            const int x0 = from(dx, page.width - 1), x1 = std::max(x0 + 1, from(dx + 1, page.width));
            uint64_t sum = 0;
            for (int x = x0; x < x1; ++x) sum += columns[static_cast<size_t>(x)];
            const uint64_t n = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
            // Half the count is added to round to nearest: two white and two black dots give (510
            // + 2) / 4 = 128.
            outRow[dx] = static_cast<uint8_t>((sum + n / 2) / n);
        }
    }
}

}  // namespace

rxtest::GrayPage ScaledPage(const rxtest::GrayPage& page, double scale) {
    const int w = static_cast<int>(std::ceil(page.width * scale)), h = static_cast<int>(std::ceil(page.height * scale));
    // At scale 1 the page is handed back as it is, without resampling. A scale of zero or less
    // gives an empty page, because both dimensions come out at zero or below.
    if (scale == 1) return page;
    rxtest::GrayPage out = WhitePage(w, h);
    if (scale <= 0 || w <= 0 || h <= 0) return out;
    ScaleInto(page, scale, out, 0, 0, w, h);
    return out;
}

rxtest::GrayPage ScaledNumberedPage(int number, SIZE size, double scale, bool oneBit) {
    const rxtest::GrayPage& numbered = EngineNumberedPage(number, size, oneBit);
    if (scale == 1 || scale <= 0) return ScaledPage(numbered, scale);
    // Its sample page scaled once; then the number's and the mark's parts
    // scaled from the numbered page.
    static std::mutex lock;
    static std::map<std::tuple<int, bool, LONG, LONG, long>, rxtest::GrayPage> kept;
    const int sample = (number - 1) % rx::sample::kSamplePageCount;
    // The scale enters the key as whole millionths, since raw doubles that differ only in their
    // last bits would each make a new entry.
    const auto key = std::make_tuple(sample, oneBit, size.cx, size.cy, std::lround(scale * 1e6));
    rxtest::GrayPage out;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = kept.find(key);
        // The engine page's lock is taken while this one is held. That order is free of deadlock
        // as long as the page store never calls back into this function.
        if (it == kept.end()) it = kept.emplace(key, ScaledPage(EngineSamplePage(sample, size, oneBit), scale)).first;
        out = it->second;
    }
    // The two extra dots on each side take in scaled dots that straddle a part's edge. Redoing a
    // few too many changes nothing, as the numbered page equals the sample page outside the parts.
    for (const RECT& part : NumberParts(size))
        ScaleInto(numbered, scale, out, static_cast<int>(std::floor(part.left * scale)) - 2,
                  static_cast<int>(std::floor(part.top * scale)) - 2, static_cast<int>(std::ceil(part.right * scale)) + 2,
                  static_cast<int>(std::ceil(part.bottom * scale)) + 2);
    return out;
}

void LayPage(rxtest::GrayPage& sheet, const rxtest::GrayPage& page, int x, int y) {
    for (int py = 0; py < page.height; ++py) {
        const int sy = y + py;
        if (sy < 0 || sy >= sheet.height) continue;
        for (int px = 0; px < page.width; ++px) {
            const int sx = x + px;
            if (sx < 0 || sx >= sheet.width) continue;
            uint8_t& d = sheet.gray[static_cast<size_t>(sy) * sheet.width + sx];
            d = std::min(d, page.gray[static_cast<size_t>(py) * page.width + px]);
        }
    }
}

rxtest::GrayPage::Box InkBoxIn(const rxtest::GrayPage& page, int x0, int y0, int x1, int y1, int threshold) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, page.width), y1 = std::min(y1, page.height);
    // The box starts inside out, so the first inked dot sets all four sides. Right and bottom are
    // exclusive: a lone dot at (5, 7) gives 5, 7, 6, 8. Without ink the box stays inverted and an
    // empty one is returned below.
    rxtest::GrayPage::Box b{x1, y1, x0, y0};
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = page.gray.data() + static_cast<size_t>(y) * page.width;
        for (int x = x0; x < x1; ++x)
            if (row[x] < threshold) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x + 1);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y + 1);
            }
    }
    if (b.right <= b.left) return rxtest::GrayPage::Box{};
    return b;
}

rxtest::GrayPage TurnedClockwise(const rxtest::GrayPage& page) {
    rxtest::GrayPage t = WhitePage(page.height, page.width);
    for (int y = 0; y < t.height; ++y) {
        // Row y is column y of the page, read from its last row up.
        uint8_t* out = t.gray.data() + static_cast<size_t>(y) * t.width;
        // Result dot (x, y) comes from column y and row height - 1 - x, so the page's top left dot
        // ends up at the top right.
        const uint8_t* in = page.gray.data() + static_cast<size_t>(page.height - 1) * page.width + y;
        for (int x = 0; x < t.width; ++x, in -= page.width) out[x] = *in;
    }
    return t;
}

namespace {

// Darkness (255 - gray) summed over the rows of [x0, x1) x [y0, y1) for
// each column, or over the columns for each row.
std::vector<double> Profile(const rxtest::GrayPage& g, int x0, int y0, int x1, int y1, bool columns) {
    // The profile has the length that was asked for, not the clipped one, so entry i always stands
    // for x0 + i or y0 + i. From x0 = -6, the first six entries stay 0 and the page's own columns
    // begin at entry 6.
    std::vector<double> p(static_cast<size_t>(columns ? x1 - x0 : y1 - y0), 0.0);
    // Outside the page is white: it adds nothing.
    const int cx0 = std::max(x0, 0), cx1 = std::min(x1, g.width);
    for (int y = std::max(y0, 0); y < std::min(y1, g.height); ++y) {
        const uint8_t* row = g.gray.data() + static_cast<size_t>(y) * g.width;
        if (columns) {
            double* out = p.data() + (cx0 - x0);
            for (int x = cx0; x < cx1; ++x) *out++ += 255 - row[x];
        } else {
            long sum = 0;
            for (int x = cx0; x < cx1; ++x) sum += 255 - row[x];
            p[static_cast<size_t>(y - y0)] += static_cast<double>(sum);
        }
    }
    return p;
}

// The shift of `inner` inside `outer` (which has `range` more on either
// side) with the smallest difference.
int BestShift(const std::vector<double>& outer, const std::vector<double>& inner, int range) {
    // The outer profile must be 2 * range entries longer than the inner one; shift -range compares
    // from its entry 0. A tie keeps the earliest shift, so two blank profiles yield -range, not 0.
    int best = 0;
    double least = -1;
    for (int s = -range; s <= range; ++s) {
        double d = 0;
        for (size_t i = 0; i < inner.size(); ++i) d += std::fabs(outer[i + static_cast<size_t>(s + range)] - inner[i]);
        if (least < 0 || d < least) least = d, best = s;
    }
    return best;
}

}  // namespace

// Columns and rows are searched separately, which takes 2 * range + 1 comparisons of profiles for
// each direction instead of trying every pair of shifts. The printed area is widened only along
// the direction being searched.
Place Locate(const rxtest::GrayPage& printed, const rxtest::GrayPage& drawn, int x, int y, int range) {
    const std::vector<double> cols = Profile(drawn, 0, 0, drawn.width, drawn.height, true);
    const std::vector<double> rows = Profile(drawn, 0, 0, drawn.width, drawn.height, false);
    const std::vector<double> pc = Profile(printed, x - range, y, x + drawn.width + range, y + drawn.height, true);
    const std::vector<double> pr = Profile(printed, x, y - range, x + drawn.width, y + drawn.height + range, false);
    return Place{x + BestShift(pc, cols, range), y + BestShift(pr, rows, range)};
}

void ExpectPrintedAsDrawn(const rxtest::GrayPage& printed, const std::vector<DrawnPage>& drawn, int cell,
                          const std::string& what, int range, int slack, double offShare) {
    for (size_t i = 0; i < drawn.size(); ++i) {
        const DrawnPage& d = drawn[i];
        SCOPED_TRACE(what + ", drawn page " + std::to_string(i + 1));
        const Place at = Locate(printed, *d.page, d.x, d.y, range);
        EXPECT_LE(std::abs(at.x - d.x), slack) << "printed " << at.x - d.x << " dots right of its place";
        EXPECT_LE(std::abs(at.y - d.y), slack) << "printed " << at.y - d.y << " dots below its place";
        // The tone is compared at the place that was found, not the intended one, so a small shift
        // is reported once by the checks above and does not also appear as a difference in tone.
        const rxtest::ToneComparison c = rxtest::CompareTone(printed, *d.page, at.x, at.y, cell);
        // RX_KEEP_COMPARED=DIR keeps both pages for a person to look at.
        if (const char* keep = std::getenv("RX_KEEP_COMPARED"); keep && *keep) {
            // The counter runs on over all calls in the process, so pages kept by different tests
            // in one run do not overwrite each other.
            static int n = 0;
            const std::string base = std::string(keep) + "/" + std::to_string(++n);
            printed.WritePng(base + "-printed.png");
            rxtest::GrayPage placed = WhitePage(printed.width, printed.height);
            LayPage(placed, *d.page, at.x, at.y);
            placed.WritePng(base + "-drawn.png");
            std::printf("compared pages kept as %s-printed.png and %s-drawn.png (%s)\n", base.c_str(), base.c_str(),
                        what.c_str());
        }
        EXPECT_LT(c.meanDifference, 8) << c.Describe();
        // With the default share of 0.005, a page of 1000 cells may have 5 of them off, and one of
        // fewer than 200 cells none.
        EXPECT_LE(c.cellsOff, c.cells * offShare) << c.Describe();
        // Not a blank page that happens to be light.
        EXPECT_FALSE(rxtest::GrayPage::Box(InkBoxIn(printed, at.x, at.y, at.x + d.page->width,
                                                    at.y + d.page->height)).Empty());
    }
}

rxtest::GrayPage AsPrintedPage(const rxtest::GrayPage& paper, const PageGeometry& g) {
    const bool landscape = g.paperWidth > g.paperHeight;
    // Only an upright image of a landscape job is turned. An image that is already wide passes
    // unchanged, so calling this twice does no harm.
    return landscape && paper.width < paper.height ? TurnedClockwise(paper) : paper;
}

void ExpectFrameOnThePrintableArea(const rxtest::GrayPage& printed, const PageGeometry& g) {
    const rxtest::GrayPage page = AsPrintedPage(printed, g);
    EXPECT_NEAR(page.width, g.paperWidth, 2) << "the paper's width";
    EXPECT_NEAR(page.height, g.paperHeight, 2) << "the paper's height";
    const int ox = g.offsetX, oy = g.offsetY, w = g.width, h = g.height;
    // Each edge: the column (row) with the most ink near where it belongs.
    auto column = [&](int x) { return page.Ink(x, oy + h / 4, x + 1, oy + 3 * h / 4); };
    auto row = [&](int y) { return page.Ink(ox + w / 4, y, ox + 3 * w / 4, y + 1); };
    auto best = [](int want, auto count) {
        int at = want;
        long most = -1;
        // The search reaches well past the tolerance checked later, so a misplaced line is
        // reported with its real position. With no ink at all the count stays 0, and the check for
        // a line fails.
        for (int v = want - 80; v <= want + 80; ++v)
            if (count(v) > most) most = count(v), at = v;
        return std::pair<int, long>{at, most};
    };
    const std::pair<int, long> edges[4] = {best(ox, column), best(ox + w - 1, column), best(oy, row),
                                           best(oy + h - 1, row)};
    const int want[4] = {ox, ox + w - 1, oy, oy + h - 1};
    const char* names[4] = {"left", "right", "top", "bottom"};
    for (int i = 0; i < 4; ++i) {
        // The line must be nearly unbroken over the half that was counted: for a height of 6400
        // the limit is 3190 out of 3200 dots.
        EXPECT_GT(edges[i].second, (i < 2 ? h : w) / 2 - 10) << names[i] << " edge: no line";
        EXPECT_NEAR(edges[i].first, want[i], 1) << names[i] << " edge";
    }
    // Nothing else on the page.
    const rxtest::GrayPage::Box ink = page.InkBox();
    EXPECT_GE(ink.left, ox - 1);
    EXPECT_GE(ink.top, oy - 1);
    EXPECT_LE(ink.right, ox + w + 1);
    EXPECT_LE(ink.bottom, oy + h + 1);
}

POINT NupLayout::Origin(int p, const PageGeometry& g, const PageGeometry& sheet, bool xl) const {
    const RECT cell = Cell(p, sheet, xl);
    // A PCL XL cell as Cell returns it includes one dot for the grid line, which the page may not
    // use. LayoutOf takes off the same dot when it picks the scale, and the two have to stay in
    // step.
    const long uw = xl ? cell.right - cell.left - 1 : cell.right - cell.left;
    const long uh = xl ? cell.bottom - cell.top - 1 : cell.bottom - cell.top;
    // The pages stand upright on a turned sheet too.
    const long pw = g.paperWidth * scale / 10000, ph = g.paperHeight * scale / 10000;
    // The whole paper is centred and the scaled unprintable margin added afterwards. With paper
    // 5000 x 7000, offsets of 100, scale 6800 and a second cell at (3400, 0) sized 3400 x 4800,
    // the paper starts at (3400, 20) and the printable area at (3468, 88).
    const long left = cell.left + (uw - pw) / 2, top = cell.top + (uh - ph) / 2;
    return POINT{static_cast<LONG>(left + g.offsetX * scale / 10000), static_cast<LONG>(top + g.offsetY * scale / 10000)};
}

RECT NupLayout::Cell(int p, const PageGeometry& sheet, bool xl) const {
    const long W = turned ? sheet.height : sheet.width, H = turned ? sheet.width : sheet.height;
    // Division drops the remainder, so spare dots gather at the right and bottom. For W = 6800 and
    // two columns, plain cells are 3400 wide; PCL XL cells are 6799 / 2 = 3399 wide and start at 1
    // and 3400.
    const long cw = xl ? (W + 1 - 2) / cols : W / cols, ch = xl ? (H + 1 - 2) / rows : H / rows;
    const long left = (p % cols) * cw + (xl ? 1 : 0), top = (p / cols) * ch + (xl ? 1 : 0);
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + cw),
                static_cast<LONG>(top + ch)};
}

NupLayout LayoutOf(int pages, const PageGeometry& g, bool xl) { return LayoutOf(pages, g, g, xl); }

NupLayout LayoutOf(int pages, const PageGeometry& g, const PageGeometry& sheet, bool xl) {
    NupLayout l;
    // Any other count keeps a single upright cell. Its scale is still worked out below and comes
    // out under 10000 when the paper is larger than its printable area.
    switch (pages) {
    case 2: l.cols = 2, l.rows = 1, l.turned = true; break;
    case 4: l.cols = 2, l.rows = 2; break;
    case 6: l.cols = 3, l.rows = 2, l.turned = true; break;
    case 9: l.cols = 3, l.rows = 3; break;
    case 16: l.cols = 4, l.rows = 4; break;
    default: break;
    }
    // A turned sheet of landscape pages is portrait: its pages lie one
    // below the other.
    if (l.turned && g.paperWidth > g.paperHeight) std::swap(l.cols, l.rows);
    const long W = l.turned ? sheet.height : sheet.width, H = l.turned ? sheet.width : sheet.height;
    const long cw = xl ? (W + 1 - 2) / l.cols - 1 : W / l.cols, ch = xl ? (H + 1 - 2) / l.rows - 1 : H / l.rows;
    // The tighter direction decides, so the whole paper fits. A cell of 3400 x 4800 and paper of
    // 5000 x 7000 give 6800 and 6857, and 6800 is used.
    l.scale = std::min(cw * 10000 / g.paperWidth, ch * 10000 / g.paperHeight);
    return l;
}

// The marker is found anywhere in the job, not just at the start of a line, and the search resumes
// at the line's end, so a second marker in the same line adds no entry. Carriage returns stay in
// the text, and a last line without a line feed runs to the end of the job.
std::vector<std::string> PjlLines(const std::string& job) {
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = job.find("@PJL", at)) != std::string::npos) {
        const size_t end = job.find('\n', at);
        lines.push_back(job.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? job.size() : end;
    }
    return lines;
}

}  // namespace e2e
