// picturegen <pictures.txt> <out.cpp>
//
// Draws the pictures of the string-resource library from their data file
// with Cairo and writes a C++ source holding the resource table (rx/rxres.h)
// in the ".rxres" section: bitmaps as packed DIBs (RT_BITMAP), icons and
// cursors as one image each (RT_ICON / RT_CURSOR) with their directory
// (RT_GROUP_ICON / RT_GROUP_CURSOR) under the picture's id.
//
// Data file: see the head of pictures.txt. Any fault of the file stops the
// build with the line number.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rx/rxres.h"

namespace {

// Windows resource types.
constexpr uint32_t kCursor = 1, kBitmap = 2, kIcon = 3, kGroupCursor = 12, kGroupIcon = 14;

struct Command {
    int line = 0;
    std::vector<std::string> words;
};

struct Picture {
    int line = 0;
    uint32_t id = 0;
    std::string kind;  // image, mask, icon, cursor
    int width = 0, height = 0, depth = 0;
    std::vector<Command> commands;
    std::vector<uint32_t> argb;  // drawn pixels, top-down, 0x00RRGGBB
    int maskOf = 0;              // a mask: the image it belongs to
    bool derived = false;        // drawn from that image (maskof), or by hand (for)
    int hotX = 0, hotY = 0;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& why) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, why.c_str());
    std::exit(1);
}

std::string g_file;

int Int(const Command& c, size_t i, long limit = 4096) {
    if (i >= c.words.size()) Fail(g_file, c.line, "missing number");
    char* end = nullptr;
    long v = std::strtol(c.words[i].c_str(), &end, 10);
    if (*end || end == c.words[i].c_str() || v < -limit || v > limit) Fail(g_file, c.line, "bad number '" + c.words[i] + "'");
    return static_cast<int>(v);
}

uint32_t Color(const Command& c, size_t i) {
    if (i >= c.words.size()) Fail(g_file, c.line, "missing colour");
    const std::string& w = c.words[i];
    if (w == "black") return 0x000000;
    if (w == "white") return 0xFFFFFF;
    if (w.size() != 7 || w[0] != '#') Fail(g_file, c.line, "bad colour '" + w + "' (#rrggbb, black or white)");
    char* end = nullptr;
    unsigned long v = std::strtoul(w.c_str() + 1, &end, 16);
    if (*end) Fail(g_file, c.line, "bad colour '" + w + "'");
    return static_cast<uint32_t>(v);
}

void SetColor(cairo_t* cr, uint32_t c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// Splits a line into words; a double-quoted word may hold blanks.
std::vector<std::string> Words(const std::string& line, int n) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) Fail(g_file, n, "unterminated text");
            out.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t end = line.find_first_of(" \t", i);
        if (end == std::string::npos) end = line.size();
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

std::vector<Picture> Parse(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail(path, 0, "cannot read");
    std::vector<Picture> out;
    std::set<uint32_t> ids;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w = Words(line, n);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "picture") {
            // picture <id> <kind> <w>x<h> <depth>
            if (w.size() != 5) Fail(path, n, "picture <id> <kind> <width>x<height> <depth>");
            Picture p;
            p.line = n;
            Command c{n, w};
            int id = Int(c, 1, 65535);
            if (id <= 0 || id > 65535) Fail(path, n, "id out of range 1..65535");
            p.id = static_cast<uint32_t>(id);
            if (!ids.insert(p.id).second) Fail(path, n, "id given twice");
            p.kind = w[2];
            if (p.kind != "image" && p.kind != "mask" && p.kind != "icon" && p.kind != "cursor")
                Fail(path, n, "kind is image, mask, icon or cursor");
            if (std::sscanf(w[3].c_str(), "%dx%d", &p.width, &p.height) != 2 || p.width <= 0 || p.height <= 0 ||
                p.width > 1024 || p.height > 1024)
                Fail(path, n, "size <width>x<height>, 1 to 1024");
            p.depth = Int(c, 4);
            if (p.depth != 1 && p.depth != 4 && p.depth != 8 && p.depth != 24)
                Fail(path, n, "depth 1, 4, 8 or 24");
            if (p.kind == "mask" && p.depth != 1) Fail(path, n, "a mask has depth 1");
            if ((p.kind == "icon" || p.kind == "cursor") && (p.width > 255 || p.height > 255))
                Fail(path, n, "icons and cursors are at most 255 pixels wide and high");
            out.push_back(p);
            continue;
        }
        if (out.empty()) Fail(path, n, "a drawing command before the first picture");
        out.back().commands.push_back(Command{n, w});
    }
    return out;
}

void Draw(Picture& p) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_FULL);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (const Command& c : p.commands) {
        const std::string& op = c.words[0];
        auto width = [&](size_t i) { return i < c.words.size() ? Int(c, i) : 1; };
        if (op == "fill") {
            SetColor(cr, Color(c, 1));
            cairo_paint(cr);
        } else if (op == "rect") {  // rect x0 y0 x1 y1 colour: filled, right and bottom edge excluded
            SetColor(cr, Color(c, 5));
            cairo_rectangle(cr, Int(c, 1), Int(c, 2), Int(c, 3) - Int(c, 1), Int(c, 4) - Int(c, 2));
            cairo_fill(cr);
        } else if (op == "frame") {  // frame x0 y0 x1 y1 colour [width]: inside the rectangle
            SetColor(cr, Color(c, 5));
            int lw = width(6);
            for (int k = 0; k < lw; ++k) {
                double x0 = Int(c, 1) + k, y0 = Int(c, 2) + k, x1 = Int(c, 3) - k, y1 = Int(c, 4) - k;
                if (x1 <= x0 || y1 <= y0) break;
                cairo_rectangle(cr, x0, y0, x1 - x0, 1);
                cairo_rectangle(cr, x0, y1 - 1, x1 - x0, 1);
                cairo_rectangle(cr, x0, y0, 1, y1 - y0);
                cairo_rectangle(cr, x1 - 1, y0, 1, y1 - y0);
            }
            cairo_fill(cr);
        } else if (op == "line") {  // line x0 y0 x1 y1 colour [width]: pixel centres
            SetColor(cr, Color(c, 5));
            cairo_set_line_width(cr, width(6));
            cairo_move_to(cr, Int(c, 1) + 0.5, Int(c, 2) + 0.5);
            cairo_line_to(cr, Int(c, 3) + 0.5, Int(c, 4) + 0.5);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
            cairo_stroke(cr);
        } else if (op == "poly") {  // poly colour x,y x,y ...: filled
            SetColor(cr, Color(c, 1));
            if (c.words.size() < 5) Fail(g_file, c.line, "a polygon needs three points");
            for (size_t i = 2; i < c.words.size(); ++i) {
                int x, y;
                if (std::sscanf(c.words[i].c_str(), "%d,%d", &x, &y) != 2) Fail(g_file, c.line, "point x,y");
                if (i == 2) cairo_move_to(cr, x, y);
                else cairo_line_to(cr, x, y);
            }
            cairo_close_path(cr);
            cairo_fill(cr);
        } else if (op == "ellipse") {  // ellipse x0 y0 x1 y1 colour [width]: filled without a width
            SetColor(cr, Color(c, 5));
            double x0 = Int(c, 1), y0 = Int(c, 2), x1 = Int(c, 3), y1 = Int(c, 4);
            if (x1 <= x0 || y1 <= y0) Fail(g_file, c.line, "empty ellipse");
            cairo_save(cr);
            cairo_translate(cr, (x0 + x1) / 2, (y0 + y1) / 2);
            cairo_scale(cr, (x1 - x0) / 2, (y1 - y0) / 2);
            cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
            cairo_restore(cr);
            if (c.words.size() > 6) {
                cairo_set_line_width(cr, width(6));
                cairo_stroke(cr);
            } else {
                cairo_fill(cr);
            }
        } else if (op == "gradient") {  // gradient x0 y0 x1 y1 from to [across]: top to bottom, or left to right
            uint32_t a = Color(c, 5), b = Color(c, 6);
            bool across = c.words.size() > 7 && c.words[7] == "across";
            double x0 = Int(c, 1), y0 = Int(c, 2), x1 = Int(c, 3), y1 = Int(c, 4);
            cairo_pattern_t* g =
                across ? cairo_pattern_create_linear(x0, 0, x1, 0) : cairo_pattern_create_linear(0, y0, 0, y1);
            cairo_pattern_add_color_stop_rgb(g, 0, ((a >> 16) & 0xFF) / 255.0, ((a >> 8) & 0xFF) / 255.0,
                                             (a & 0xFF) / 255.0);
            cairo_pattern_add_color_stop_rgb(g, 1, ((b >> 16) & 0xFF) / 255.0, ((b >> 8) & 0xFF) / 255.0,
                                             (b & 0xFF) / 255.0);
            cairo_set_source(cr, g);
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            cairo_fill(cr);
            cairo_pattern_destroy(g);
        } else if (op == "text") {  // text x y size colour "text": top-left of the text's box
            SetColor(cr, Color(c, 4));
            if (c.words.size() < 6) Fail(g_file, c.line, "text x y size colour \"text\"");
            cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
            cairo_set_font_size(cr, Int(c, 3));
            cairo_font_extents_t fe;
            cairo_font_extents(cr, &fe);
            cairo_move_to(cr, Int(c, 1), Int(c, 2) + fe.ascent);
            cairo_show_text(cr, c.words[5].c_str());
        } else if (op == "maskof") {  // maskof n: black where picture n is not its background
            if (p.kind != "mask") Fail(g_file, c.line, "maskof belongs to a mask");
            p.maskOf = Int(c, 1, 65535);
            p.derived = true;
        } else if (op == "for") {  // for n: a mask drawn by hand for image n
            if (p.kind != "mask") Fail(g_file, c.line, "for belongs to a mask");
            p.maskOf = Int(c, 1, 65535);
        } else if (op == "hotspot") {
            if (p.kind != "cursor") Fail(g_file, c.line, "hotspot belongs to a cursor");
            p.hotX = Int(c, 1);
            p.hotY = Int(c, 2);
            if (p.hotX < 0 || p.hotY < 0 || p.hotX >= p.width || p.hotY >= p.height)
                Fail(g_file, c.line, "hot spot outside the cursor");
        } else {
            Fail(g_file, c.line, "unknown command '" + op + "'");
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    p.argb.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint32_t v;
            std::memcpy(&v, data + static_cast<size_t>(y) * stride + 4 * x, 4);
            p.argb[static_cast<size_t>(y) * p.width + x] = v & 0xFFFFFF;
        }
    cairo_surface_destroy(s);
}

void Put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

size_t Stride(int width, int bpp) { return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4; }

// Rows of a one-bit image, bottom-up: bit set where `on` holds.
template <class F>
std::string MonoRows(int w, int h, F on) {
    std::string out;
    size_t stride = Stride(w, 1);
    for (int y = h - 1; y >= 0; --y) {
        std::string row(stride, '\0');
        for (int x = 0; x < w; ++x)
            if (on(x, y)) row[static_cast<size_t>(x / 8)] = static_cast<char>(row[static_cast<size_t>(x / 8)] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

// A packed DIB of the picture at its depth; `rowsTimes` 2 for icons (the
// header's height covers the AND mask that the caller appends).
std::string PackedDib(const Picture& p, int rowsTimes) {
    std::vector<uint32_t> palette;
    std::map<uint32_t, int> index;
    if (p.depth == 1) {
        palette = {0x000000, 0xFFFFFF};
        index = {{0x000000, 0}, {0xFFFFFF, 1}};
    } else if (p.depth <= 8) {
        for (uint32_t c : p.argb)
            if (!index.count(c)) {
                if (palette.size() == (1u << p.depth))
                    Fail(g_file, p.line, "more colours than depth " + std::to_string(p.depth) + " holds");
                index[c] = static_cast<int>(palette.size());
                palette.push_back(c);
            }
    }
    std::string out;
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(p.width));
    Put32(out, static_cast<uint32_t>(p.height * rowsTimes));
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(p.depth));
    Put32(out, 0);  // BI_RGB
    Put32(out, static_cast<uint32_t>(Stride(p.width, p.depth) * p.height));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(palette.size()));
    Put32(out, 0);
    for (uint32_t c : palette) Put32(out, c);  // RGBQUAD: blue, green, red, 0
    size_t stride = Stride(p.width, p.depth);
    for (int y = p.height - 1; y >= 0; --y) {
        std::string row(stride, '\0');
        for (int x = 0; x < p.width; ++x) {
            uint32_t c = p.argb[static_cast<size_t>(y) * p.width + x];
            if (p.depth == 24) {
                row[3 * x] = static_cast<char>(c & 0xFF);
                row[3 * x + 1] = static_cast<char>((c >> 8) & 0xFF);
                row[3 * x + 2] = static_cast<char>((c >> 16) & 0xFF);
                continue;
            }
            int i = p.depth == 1 ? (((c >> 16) & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + (c & 0xFF) * 11 >= 12800 ? 1 : 0)
                                 : index.at(c);
            size_t at = static_cast<size_t>(x) * p.depth / 8;
            int shift = 8 - p.depth - static_cast<int>((static_cast<size_t>(x) * p.depth) % 8);
            row[at] = static_cast<char>(static_cast<unsigned char>(row[at]) | (i << shift));
        }
        out += row;
    }
    return out;
}

bool IsWhite(uint32_t c) { return c == 0xFFFFFF; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picturegen <pictures.txt> <out.cpp>\n");
        return 2;
    }
    g_file = argv[1];
    std::vector<Picture> pictures = Parse(argv[1]);
    std::map<uint32_t, Picture*> byId;
    for (Picture& p : pictures) {
        Draw(p);
        byId[p.id] = &p;
    }
    // Masks: derived from their image where asked, then the image is made
    // black wherever its mask is white (mask SRCAND, image SRCINVERT).
    for (Picture& m : pictures) {
        if (m.kind != "mask" || !m.maskOf) continue;
        auto it = byId.find(static_cast<uint32_t>(m.maskOf));
        if (it == byId.end() || it->second->kind != "image") Fail(g_file, m.line, "maskof names no image");
        Picture& img = *it->second;
        if (img.width != m.width || img.height != m.height) Fail(g_file, m.line, "a mask has the size of its image");
        uint32_t bg = img.argb[0];
        if (m.derived)
            for (size_t i = 0; i < m.argb.size(); ++i) m.argb[i] = img.argb[i] != bg ? 0x000000 : 0xFFFFFF;
        else  // a hand-drawn mask is one bit deep: white or black by brightness
            for (uint32_t& v : m.argb)
                v = (((v >> 16) & 0xFF) * 30 + ((v >> 8) & 0xFF) * 59 + (v & 0xFF) * 11 >= 12800) ? 0xFFFFFF : 0x000000;
        for (size_t i = 0; i < m.argb.size(); ++i)
            if (IsWhite(m.argb[i])) img.argb[i] = 0x000000;
    }
    std::vector<rx::ResourceEntry> entries;
    for (Picture& p : pictures) {
        if (p.kind == "image" || p.kind == "mask") {
            entries.push_back({kBitmap, p.id, PackedDib(p, 1)});
            continue;
        }
        // Icons and cursors: transparent where the picture shows its
        // background (the colour of its top-left pixel).
        uint32_t bg = p.argb[0];
        std::vector<bool> clear(p.argb.size());
        for (size_t i = 0; i < p.argb.size(); ++i) {
            clear[i] = p.argb[i] == bg;
            if (clear[i]) p.argb[i] = 0x000000;
        }
        bool cursor = p.kind == "cursor";
        std::string image;
        if (cursor) {
            Put16(image, static_cast<uint32_t>(p.hotX));
            Put16(image, static_cast<uint32_t>(p.hotY));
        }
        image += PackedDib(p, 2);
        image += MonoRows(p.width, p.height, [&](int x, int y) { return clear[static_cast<size_t>(y) * p.width + x]; });
        uint32_t bytes = static_cast<uint32_t>(image.size());
        std::string group;
        Put16(group, 0);
        Put16(group, cursor ? 2 : 1);
        Put16(group, 1);
        if (cursor) {
            Put16(group, static_cast<uint32_t>(p.width));
            Put16(group, static_cast<uint32_t>(p.height * 2));
        } else {
            group.push_back(static_cast<char>(p.width));
            group.push_back(static_cast<char>(p.height));
            group.push_back(static_cast<char>(p.depth <= 4 ? 1 << p.depth : 0));
            group.push_back(0);
        }
        Put16(group, 1);
        Put16(group, static_cast<uint32_t>(p.depth));
        Put32(group, bytes);
        Put16(group, p.id);
        entries.push_back({cursor ? kCursor : kIcon, p.id, image});
        entries.push_back({cursor ? kGroupCursor : kGroupIcon, p.id, group});
    }
    std::vector<uint8_t> table = rx::BuildResourceTable(entries);
    if (!rx::WriteResourceSource(argv[2], "Generated from " + std::string(argv[1]) + " by picturegen",
                                 "rx_picture_resources", table)) {
        std::fprintf(stderr, "picturegen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
