/*
 * Renders a print job with the external interpreter and turns its pages into gray dots in memory
 * that tests can measure. PrintJob finds the interpreter, runs it through the shell into a fresh
 * folder, reads the numbered page files back and deletes the folder unless the pages are to be
 * kept. CompareTone then sets such a page against a drawn one by the mean gray of small cells.
 * Page buffers are sized through PageDots, so that large ones get the huge page advice before
 * their first write.
 */
#include "printedpages.h"

#include <png.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace rxtest {

void AdviseHugePages(void* p, size_t bytes) {
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    // From 4 MB on, a buffer holds at least one aligned 2 MB piece wherever it starts; below that
    // it may hold none.
    if (bytes < 2 * kHuge) return;
    // The start is rounded up and the end down, so that the advice stays inside the buffer: 5 MB
    // starting at 3 MB gives the range from 4 MB to 8 MB.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    // Only advice: where the kernel declines, the buffer works as before.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

namespace {

// Leaves the vector with room for n dots, its old content possibly gone. The old buffer is freed
// before the new one is reserved, so nothing is copied and the two are not held at once; reserve
// writes no dots, which leaves the pages untouched when the advice is given.
void MakeRoom(std::vector<uint8_t>& dots, size_t n) {
    if (dots.capacity() >= n) return;
    std::vector<uint8_t>().swap(dots);
    dots.reserve(n);
    AdviseHugePages(dots.data(), n);
}

}  // namespace

void PageDots(std::vector<uint8_t>& dots, size_t n, uint8_t value) {
    MakeRoom(dots, n);
    dots.assign(n, value);
}

// `from` must be another vector than `dots`, whose buffer may be dropped before the copy; the copy
// assignment of GrayPage checks for itself first.
void PageDots(std::vector<uint8_t>& dots, const std::vector<uint8_t>& from) {
    MakeRoom(dots, from.size());
    dots.assign(from.begin(), from.end());
}

// An empty or inverted rectangle gives 255, which also keeps the division from zero. On a black
// page, Mean(-1, 0, 1, 1) is (255 + 0) / 2 = 127.5.
double GrayPage::Mean(int x0, int y0, int x1, int y1) const {
    if (x1 <= x0 || y1 <= y0) return 255;
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        if (y < 0 || y >= height) {
            sum += 255.0 * (x1 - x0);
            continue;
        }
        const uint8_t* row = gray.data() + static_cast<size_t>(y) * width;
        for (int x = x0; x < x1; ++x) sum += (x >= 0 && x < width) ? row[x] : 255;
    }
    return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

long GrayPage::Ink(int x0, int y0, int x1, int y1, int threshold) const {
    long n = 0;
    // Clamping to the page lets callers pass a rectangle that reaches beyond it; one wholly
    // outside becomes inverted, the loops do not run and the count is 0.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = gray.data() + static_cast<size_t>(y) * width;
        for (int x = x0; x < x1; ++x) n += row[x] < threshold;
    }
    return n;
}

GrayPage::Box GrayPage::InkBox(int threshold) const {
    // Starts inverted, so the first dark dot sets all four sides: a single dot at (3, 5) gives
    // left 3, top 5, right 4, bottom 6. With no dark dot, right stays 0 and the blank case below
    // is taken.
    Box b{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = gray.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            if (row[x] < threshold) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x + 1);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y + 1);
            }
    }
    if (b.right <= b.left) return Box{};
    return b;
}

GrayPage GrayPage::Cut(int x0, int y0, int x1, int y1) const {
    GrayPage out;
    out.width = std::max(0, x1 - x0);
    out.height = std::max(0, y1 - y0);
    PageDots(out.gray, static_cast<size_t>(out.width) * out.height, 255);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.gray[static_cast<size_t>(y) * out.width + x] = At(x0 + x, y0 + y);
    return out;
}

GrayPage GrayPage::Flipped(bool leftRight, bool topBottom) const {
    // The copy supplies the size, and the dots are read from this page and not from the copy, so
    // no dot is read after it was overwritten. In a page 5 wide, column 0 takes column 4.
    GrayPage out = *this;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.gray[static_cast<size_t>(y) * width + x] =
                At(leftRight ? width - 1 - x : x, topBottom ? height - 1 - y : y);
    return out;
}

bool GrayPage::WritePng(const std::string& path) const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_GRAY;
    return png_image_write_to_file(&image, path.c_str(), 0, gray.data(), width, nullptr) != 0;
}

bool ReadPng(const std::string& path, GrayPage& page) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Asking for gray makes libpng convert colour and other depths while reading. It must be set
    // before PNG_IMAGE_SIZE, which works out the buffer size from the format.
    image.format = PNG_FORMAT_GRAY;
    page.width = static_cast<int>(image.width);
    page.height = static_cast<int>(image.height);
    // With no background given, libpng lays transparent dots over what the buffer holds, so the
    // white fill makes them read as paper.
    PageDots(page.gray, PNG_IMAGE_SIZE(image), 255);
    if (!png_image_finish_read(&image, nullptr, page.gray.data(), 0, nullptr)) {
        png_image_free(&image);
        page = GrayPage{};
        return false;
    }
    return true;
}

namespace {

// Reads a binary 8-bit PGM ("P5", what the interpreter's pgmraw device
// writes) into a gray page; false when it is none.
bool ReadPgm(const std::string& path, GrayPage& page) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int fields[3] = {0, 0, 0};
    bool ok = std::fgetc(f) == 'P' && std::fgetc(f) == '5';
    // Reads width, height and the largest value, with white space and comment lines between them:
    // "P5", "4960 7016", "255" gives 4960, 7016 and 255.
    for (int i = 0; ok && i < 3; ++i) {
        int c = std::fgetc(f);
        while (c == '#' || std::isspace(c)) {
            if (c == '#')
                while (c != '\n' && c != EOF) c = std::fgetc(f);
            c = std::fgetc(f);
        }
        // A field needs at least one digit. The loop ends on the character after the number, which
        // the next line requires to be white space; after the third field the file then stands at
        // the first dot.
        for (ok = std::isdigit(c) != 0; std::isdigit(c); c = std::fgetc(f)) fields[i] = fields[i] * 10 + (c - '0');
        ok = ok && std::isspace(c);  // one white space ends the header
    }
    // With 255 as the largest value, each dot is one byte on the scale GrayPage uses, so the data
    // can be read straight into the page.
    ok = ok && fields[0] > 0 && fields[1] > 0 && fields[2] == 255;
    if (ok) {
        page.width = fields[0];
        page.height = fields[1];
        PageDots(page.gray, static_cast<size_t>(page.width) * static_cast<size_t>(page.height), 255);
        ok = std::fread(page.gray.data(), 1, page.gray.size(), f) == page.gray.size();
    }
    std::fclose(f);
    // A failed read, a file cut short included, leaves an empty page and not a half filled one.
    if (!ok) page = GrayPage{};
    return ok;
}

}  // namespace

bool InterpreterRequired() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

std::string InterpreterPath() {
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("RX_PCL_INTERPRETER"); env && *env) {
        fs::path p(env);
        // The variable may name the script or the folder that holds it.
        candidates.push_back(fs::is_directory(p) ? p / "render" : p);
    }
    candidates.push_back(fs::path(RX_SOURCE_DIR) / ".." / "shared" / "tools" / "pcl-interpreter" / "render");
    // The first executable file wins, so a variable that points to nothing usable falls back to
    // the default place.
    for (const fs::path& p : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0) return fs::weakly_canonical(p, ec).string();
    }
    return "";
}

namespace {

// Makes one shell word of any text without null characters: inside single quotes only the quote
// itself is special, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

}  // namespace

PrintedJob PrintJob(const std::string& jobFile, int dpi) {
    PrintedJob job;
    const std::string render = InterpreterPath();
    if (render.empty()) {
        job.report = "the PCL interpreter is missing";
        return job;
    }
    std::string dir = (fs::temp_directory_path() / "rxprinted-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on dir is the name of the new folder.
    if (!mkdtemp(dir.data())) {
        job.report = "cannot make a folder for the printed pages";
        return job;
    }
    // The pages as raw gray maps (PNG's compression took most of the
    // interpreter's time and as much again to read back); as PNG files when
    // a person is to look at them.
    const char* keep = std::getenv("RX_KEEP_PRINTED");
    const bool kept = keep && *keep;
    const std::string cmd = Quote(render) + " " + Quote(jobFile) + " " + Quote(dir) + " " + std::to_string(dpi) +
                            (kept ? " pnggray" : " pgmraw") + " 2>&1";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) job.report.append(buf, n);
        const int st = pclose(p);
        job.accepted = WIFEXITED(st) && WEXITSTATUS(st) == 0;
    } else {
        job.report = "cannot start " + render;
    }
    // Pages count from 1 and the first missing number ends the job. Both formats are looked for
    // under the .png name; kept decides which reader opens them.
    for (int n = 1;; ++n) {
        const fs::path page = fs::path(dir) / ("page-" + std::to_string(n) + ".png");
        std::error_code ec;
        if (!fs::exists(page, ec)) break;
        GrayPage g;
        if (!(kept ? ReadPng(page.string(), g) : ReadPgm(page.string(), g))) {
            job.accepted = false;
            job.report += "\ncannot read " + page.string();
            break;
        }
        job.pages.push_back(std::move(g));
    }
    // RX_KEEP_PRINTED keeps the pages for a person to look at.
    std::error_code ec;
    if (kept)
        job.report += "\npages kept in " + dir;
    else
        fs::remove_all(dir, ec);
    // An exit status of 0 with no page to show for it does not count as accepted.
    if (job.pages.empty()) job.accepted = false;
    return job;
}

std::string ToneComparison::Describe() const {
    std::ostringstream s;
    s << cellsOff << " of " << cells << " cells off, mean difference " << meanDifference << " gray levels, worst "
      << worstDifference << " at (" << worstX << ", " << worstY << ")";
    return s.str();
}

// `cell` must be above 0, or the loops do not advance. Cells at the right and bottom edge are cut
// to the drawn page: at a width of 40 and cells of 16, the last column is 8 dots wide. Where the
// shifted cell leaves the printed page, it is compared with white.
ToneComparison CompareTone(const GrayPage& printed, const GrayPage& drawn, int dx, int dy, int cell,
                           double tolerance) {
    ToneComparison c;
    double total = 0;
    for (int y = 0; y < drawn.height; y += cell)
        for (int x = 0; x < drawn.width; x += cell) {
            const int x1 = std::min(x + cell, drawn.width), y1 = std::min(y + cell, drawn.height);
            const double want = drawn.Mean(x, y, x1, y1);
            const double got = printed.Mean(x + dx, y + dy, x1 + dx, y1 + dy);
            const double d = std::fabs(got - want);
            ++c.cells;
            total += d;
            if (d > tolerance) ++c.cellsOff;
            // Only a larger difference replaces the worst one, so among equals the first in
            // reading order is reported.
            if (d > c.worstDifference) c.worstDifference = d, c.worstX = x, c.worstY = y;
        }
    c.meanDifference = c.cells ? total / c.cells : 0;
    return c;
}

}  // namespace rxtest
