// The wizard's pictures, drawn with the GDI stand-in at four times their
// size and reduced to it (so that edges and lettering are smooth), written as
// BMP files: the header band (594 x 56) and the side picture (195 x 293), each
// in true colour and with a 256-colour table for screens of 8 bits or fewer.
#include "setuppictures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "rx/wingdi.h"

namespace {

constexpr int kScale = 4;

// A drawing surface of the GDI stand-in: a top-down 32-bit DIB section.
class Canvas {
public:
    Canvas(int width, int height) : w_(width * kScale), h_(height * kScale) {
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w_, -h_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bm_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&px_), nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        if (!bm_ || !dc_ || !px_) throw std::runtime_error("the GDI stand-in cannot make a drawing surface");
        old_ = SelectObject(dc_, bm_);
        SetBkMode(dc_, TRANSPARENT);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bm_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Rows from y0 to y1 (picture pixels) shaded from colour a to colour b.
    void VerticalGradient(int y0, int y1, uint32_t a, uint32_t b) {
        for (int y = y0 * kScale; y < y1 * kScale; ++y)
            FillRow(y, 0, w_, Mix(a, b, static_cast<double>(y - y0 * kScale) / std::max(1, (y1 - y0) * kScale - 1)));
    }
    // Columns from x0 to x1 shaded from a to b, over rows y0 to y1.
    void HorizontalGradient(int x0, int x1, int y0, int y1, uint32_t a, uint32_t b) {
        for (int x = x0 * kScale; x < x1 * kScale; ++x) {
            const uint32_t c = Mix(a, b, static_cast<double>(x - x0 * kScale) / std::max(1, (x1 - x0) * kScale - 1));
            for (int y = y0 * kScale; y < y1 * kScale; ++y) px_[static_cast<size_t>(y) * w_ + x] = c;
        }
    }
    // Shapes in picture pixels (fractions allowed); outline 0 draws none.
    void Box(double l, double t, double r, double b, uint32_t fill, uint32_t line = kNone, double width = 1,
             double round = 0) {
        Select(fill, line, width);
        if (round > 0)
            RoundRect(dc_, S(l), S(t), S(r), S(b), S(round), S(round));
        else
            Rectangle(dc_, S(l), S(t), S(r), S(b));
        Deselect();
    }
    void Oval(double l, double t, double r, double b, uint32_t fill, uint32_t line = kNone, double width = 1) {
        Select(fill, line, width);
        Ellipse(dc_, S(l), S(t), S(r), S(b));
        Deselect();
    }
    void Shape(std::initializer_list<std::pair<double, double>> points, uint32_t fill, uint32_t line = kNone,
               double width = 1) {
        std::vector<POINT> p;
        for (auto [x, y] : points) p.push_back(POINT{S(x), S(y)});
        Select(fill, line, width);
        Polygon(dc_, p.data(), static_cast<int>(p.size()));
        Deselect();
    }
    void Line(double x0, double y0, double x1, double y1, uint32_t colour, double width) {
        Select(kNone, colour, width);
        MoveToEx(dc_, S(x0), S(y0), nullptr);
        LineTo(dc_, S(x1), S(y1));
        Deselect();
    }
    // A line of text with its top at y, centred on cx (or starting at x when
    // not centred), at a pixel height and weight; answers its width.
    double Text(const std::u16string& text, double x, double y, double height, int weight, uint32_t colour,
                bool centred, int spacing = 0) {
        HFONT f = CreateFontW(-S(height), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, 0,
                              ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, u"DejaVu Sans");
        HGDIOBJ old = SelectObject(dc_, f);
        SetTextColor(dc_, Ref(colour));
        // Letter by letter, with the extra spacing between them.
        std::vector<int> widths;
        int total = 0;
        for (char16_t ch : text) {
            SIZE one{};
            GetTextExtentPoint32W(dc_, &ch, 1, &one);
            widths.push_back(one.cx);
            total += one.cx;
        }
        total += spacing * kScale * static_cast<int>(text.empty() ? 0 : text.size() - 1);
        int at = centred ? S(x) - total / 2 : S(x);
        for (size_t i = 0; i < text.size(); ++i) {
            TextOutW(dc_, at, S(y), &text[i], 1);
            at += widths[i] + spacing * kScale;
        }
        SelectObject(dc_, old);
        DeleteObject(f);
        SIZE size{total, 0};
        return static_cast<double>(size.cx) / kScale;
    }
    // The picture at its own size: each pixel the mean of its 4 x 4 dots.
    std::vector<uint32_t> Reduced() const {
        const int w = w_ / kScale, h = h_ / kScale;
        std::vector<uint32_t> out(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned r = 0, g = 0, b = 0;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx) {
                        const uint32_t c = px_[static_cast<size_t>(y * kScale + dy) * w_ + x * kScale + dx];
                        r += (c >> 16) & 0xFF, g += (c >> 8) & 0xFF, b += c & 0xFF;
                    }
                const unsigned n = kScale * kScale;
                out[static_cast<size_t>(y) * w + x] = ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | (b + n / 2) / n;
            }
        return out;
    }

    static constexpr uint32_t kNone = 0xFF000000u;

private:
    static int S(double v) { return static_cast<int>(v * kScale + 0.5); }
    static COLORREF Ref(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
    static uint32_t Mix(uint32_t a, uint32_t b, double t) {
        auto ch = [&](int s) {
            const double v = ((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t;
            return static_cast<uint32_t>(v + 0.5) << s;
        };
        return ch(16) | ch(8) | ch(0);
    }
    void FillRow(int y, int x0, int x1, uint32_t c) {
        for (int x = x0; x < x1; ++x) px_[static_cast<size_t>(y) * w_ + x] = c;
    }
    void Select(uint32_t fill, uint32_t line, double width) {
        brush_ = fill == kNone ? nullptr : CreateSolidBrush(Ref(fill));
        pen_ = line == kNone ? nullptr : CreatePen(PS_SOLID, std::max(1, S(width)), Ref(line));
        oldBrush_ = SelectObject(dc_, brush_ ? static_cast<HGDIOBJ>(brush_) : GetStockObject(NULL_BRUSH));
        oldPen_ = SelectObject(dc_, pen_ ? static_cast<HGDIOBJ>(pen_) : GetStockObject(NULL_PEN));
    }
    void Deselect() {
        SelectObject(dc_, oldBrush_);
        SelectObject(dc_, oldPen_);
        if (brush_) DeleteObject(brush_);
        if (pen_) DeleteObject(pen_);
        brush_ = nullptr, pen_ = nullptr;
    }

    int w_, h_;
    HBITMAP bm_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr, oldBrush_ = nullptr, oldPen_ = nullptr;
    HBRUSH brush_ = nullptr;
    HPEN pen_ = nullptr;
    uint32_t* px_ = nullptr;
};

// The house colours.
constexpr uint32_t kDeepBlue = 0x163F73, kBlue = 0x2A64A8, kLightBlue = 0x7FA9D8, kPaleBlue = 0xDCE7F4;
constexpr uint32_t kWhite = 0xFFFFFF, kBody = 0xEEF1F5, kBodyShade = 0xC9D1DB, kPanel = 0x34404E;
constexpr uint32_t kGreen = 0x39B54A, kPaper = 0xFFFFFF;

// A multifunction printer seen from the front, slightly from above, with
// its document feeder, control panel, output tray with a printed sheet and
// two paper trays; (x, y) is the top left of a box of 120 x 112 units drawn
// at scale u.
void DrawPrinter(Canvas& c, double x, double y, double u, bool onDark) {
    auto X = [&](double v) { return x + v * u; };
    auto Y = [&](double v) { return y + v * u; };
    const uint32_t outline = onDark ? 0x0E2A4D : 0x3A4654;
    const double lw = std::max(0.6, 0.9 * u);
    // Shadow on the floor.
    c.Oval(X(4), Y(104), X(116), Y(114), onDark ? 0x0F3360 : 0xC3CFDD);
    // Main body with the two paper trays.
    c.Box(X(6), Y(40), X(114), Y(106), kBody, outline, lw, 5 * u);
    c.Box(X(10), Y(72), X(110), Y(87), kBodyShade, outline, lw * 0.8, 3 * u);
    c.Box(X(10), Y(89), X(110), Y(104), kBodyShade, outline, lw * 0.8, 3 * u);
    c.Box(X(50), Y(77), X(70), Y(80), 0x8A96A4, Canvas::kNone);
    c.Box(X(50), Y(94), X(70), Y(97), 0x8A96A4, Canvas::kNone);
    // Output slot with a printed sheet coming out.
    c.Box(X(16), Y(52), X(86), Y(60), 0x59667A, Canvas::kNone, 1, 2 * u);
    c.Shape({{X(22), Y(55)}, {X(80), Y(55)}, {X(84), Y(66)}, {X(18), Y(66)}}, kPaper, outline, lw * 0.7);
    for (int i = 0; i < 3; ++i) c.Line(X(28), Y(59 + 2.2 * i), X(70 - 8 * (i == 2)), Y(59 + 2.2 * i), 0x9AA7B6, u * 0.8);
    // Scanner with the document feeder on top.
    c.Box(X(2), Y(26), X(118), Y(42), kBody, outline, lw, 4 * u);
    c.Shape({{X(14), Y(26)}, {X(100), Y(26)}, {X(94), Y(12)}, {X(22), Y(12)}}, kBodyShade, outline, lw);
    c.Shape({{X(30), Y(13)}, {X(84), Y(13)}, {X(80), Y(2)}, {X(34), Y(2)}}, kPaper, outline, lw * 0.7);
    // Control panel: display, keys and the ready lamp.
    c.Box(X(78), Y(30), X(112), Y(39), kPanel, Canvas::kNone, 1, 2 * u);
    c.Box(X(81), Y(32), X(95), Y(37), 0x8FD3F4, Canvas::kNone);
    c.Oval(X(99), Y(32.5), X(103), Y(36.5), 0xDDE3EA);
    c.Oval(X(105), Y(32.5), X(109), Y(36.5), kGreen);
}

// Colour reduction for the 256-colour pictures: median cut over the colours
// used, each pixel then the nearest colour of the table.
struct Box3 {
    std::vector<uint32_t> colours;
};
std::vector<uint32_t> Quantize(const std::vector<uint32_t>& pixels, std::vector<uint8_t>& indices) {
    std::map<uint32_t, int> seen;
    for (uint32_t p : pixels) ++seen[p];
    std::vector<uint32_t> table;
    if (seen.size() <= 256) {
        for (auto& [c, n] : seen) table.push_back(c);
    } else {
        std::vector<std::vector<uint32_t>> boxes(1);
        for (auto& [c, n] : seen) boxes[0].push_back(c);
        while (boxes.size() < 256) {
            // Split the box with the widest channel range at its median.
            size_t pick = 0;
            int best = -1, bestShift = 0;
            for (size_t i = 0; i < boxes.size(); ++i) {
                if (boxes[i].size() < 2) continue;
                for (int s : {16, 8, 0}) {
                    int lo = 255, hi = 0;
                    for (uint32_t c : boxes[i]) lo = std::min<int>(lo, (c >> s) & 0xFF), hi = std::max<int>(hi, (c >> s) & 0xFF);
                    if (hi - lo > best) best = hi - lo, pick = i, bestShift = s;
                }
            }
            if (best <= 0) break;
            auto& b = boxes[pick];
            std::sort(b.begin(), b.end(), [&](uint32_t p, uint32_t q) {
                return ((p >> bestShift) & 0xFF) < ((q >> bestShift) & 0xFF);
            });
            std::vector<uint32_t> upper(b.begin() + static_cast<long>(b.size() / 2), b.end());
            b.resize(b.size() / 2);
            boxes.push_back(std::move(upper));
        }
        for (const auto& b : boxes) {
            double r = 0, g = 0, bl = 0, n = 0;
            for (uint32_t c : b) {
                const double k = seen[c];
                r += ((c >> 16) & 0xFF) * k, g += ((c >> 8) & 0xFF) * k, bl += (c & 0xFF) * k, n += k;
            }
            table.push_back(static_cast<uint32_t>(r / n + 0.5) << 16 | static_cast<uint32_t>(g / n + 0.5) << 8 |
                            static_cast<uint32_t>(bl / n + 0.5));
        }
    }
    std::map<uint32_t, uint8_t> nearest;
    indices.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        auto it = nearest.find(p);
        if (it == nearest.end()) {
            int best = 0;
            long bestDist = -1;
            for (size_t k = 0; k < table.size(); ++k) {
                const long dr = static_cast<long>((p >> 16) & 0xFF) - ((table[k] >> 16) & 0xFF);
                const long dg = static_cast<long>((p >> 8) & 0xFF) - ((table[k] >> 8) & 0xFF);
                const long db = static_cast<long>(p & 0xFF) - (table[k] & 0xFF);
                const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (bestDist < 0 || d < bestDist) bestDist = d, best = static_cast<int>(k);
            }
            it = nearest.emplace(p, static_cast<uint8_t>(best)).first;
        }
        indices[i] = it->second;
    }
    return table;
}

void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A bottom-up BMP file: 24 bits a pixel, or 8 with a colour table.
std::string Bmp(const std::vector<uint32_t>& pixels, int w, int h, bool palette) {
    std::vector<uint8_t> indices;
    std::vector<uint32_t> table;
    if (palette) table = Quantize(pixels, indices);
    const int bits = palette ? 8 : 24;
    const uint32_t row = static_cast<uint32_t>(((w * bits + 31) / 32) * 4);
    const uint32_t offBits = 14 + 40 + 4 * static_cast<uint32_t>(table.size());
    std::string s;
    s += "BM";
    Put32(s, offBits + row * static_cast<uint32_t>(h));
    Put32(s, 0);
    Put32(s, offBits);
    Put32(s, 40);
    Put32(s, static_cast<uint32_t>(w));
    Put32(s, static_cast<uint32_t>(h));
    Put16(s, 1);
    Put16(s, static_cast<unsigned>(bits));
    Put32(s, BI_RGB);
    Put32(s, row * static_cast<uint32_t>(h));
    Put32(s, 3780);  // 96 dots an inch
    Put32(s, 3780);
    Put32(s, static_cast<uint32_t>(table.size()));
    Put32(s, 0);
    for (uint32_t c : table) Put32(s, c);  // blue, green, red, 0
    for (int y = h - 1; y >= 0; --y) {
        std::string line;
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (palette) {
                line += static_cast<char>(indices[i]);
            } else {
                line += static_cast<char>(pixels[i] & 0xFF);
                line += static_cast<char>((pixels[i] >> 8) & 0xFF);
                line += static_cast<char>((pixels[i] >> 16) & 0xFF);
            }
        }
        line.resize(row, '\0');
        s += line;
    }
    return s;
}

}  // namespace

// The header band: light, so that the step title (drawn centred over it
// at y = 28 in the title colour, black on the media) reads well; the maker's
// name small at the top left, a small printer at the right, and a blue rule
// along the bottom edge.
std::string HeaderPicture(bool palette) {
    constexpr int w = kHeaderWidth, h = kHeaderHeight;
    Canvas c(w, h);
    c.HorizontalGradient(0, w, 0, h - 4, kWhite, kPaleBlue);
    c.HorizontalGradient(0, w, h - 4, h - 1, kDeepBlue, kBlue);
    c.HorizontalGradient(0, w, h - 1, h, kLightBlue, kLightBlue);
    c.Text(u"VARSEL TORDANE", 12, 7, 9, 700, kDeepBlue, false, 1);
    DrawPrinter(c, 536, 4, 0.40, false);
    return Bmp(c.Reduced(), w, h, palette);
}

// The side picture beside the licence: a deep blue panel with the maker's
// name, a multifunction printer and the models of the family.
std::string SidePicture(bool palette) {
    constexpr int w = kSideWidth, h = kSideHeight;
    Canvas c(w, h);
    c.VerticalGradient(0, h, kDeepBlue, kBlue);
    c.Text(u"VARSEL", w / 2.0, 26, 17, 700, kWhite, true, 3);
    c.Text(u"TORDANE", w / 2.0, 46, 17, 700, kWhite, true, 3);
    c.Line(48, 74, w - 48, 74, kLightBlue, 1);
    DrawPrinter(c, 37.5, 102, 1.0, true);
    c.Text(u"RXA  \u00B7  RXB  \u00B7  RXC", w / 2.0, 238, 12, 700, kPaleBlue, true, 1);
    c.Text(u"PCL 5e  \u00B7  PCL XL", w / 2.0, 258, 10, 400, kLightBlue, true, 1);
    return Bmp(c.Reduced(), w, h, palette);
}
