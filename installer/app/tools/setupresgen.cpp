// setupresgen <major.minor.build.revision> <out.cpp>: writes a C++ source
// that puts the program's own resource table into the ".rxres" section of
// the program it is compiled into: the version resource (the About box's
// version line), the program icon 128 (32 x 32, 32 bits, a printer) and the
// wizard's pictures as "DIB" resources (BMP files): 154 the header band and
// 156 the side picture in true colour, 155 and 152 the same with 256 colours
// for screens of 8 bits or fewer (setuppictures.cpp).
// setupresgen --pictures DIR: writes the same pictures as BMP files into DIR
// (the media's OEM pictures).
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "rx/rxres.h"
#include "rx/winver.h"
#include "setuppictures.h"

namespace {

constexpr uint32_t kIconType = 3, kGroupIconType = 14;
constexpr uint32_t kProgramIcon = 128, kIconImage = 1;
constexpr int kSide = 32;
constexpr uint32_t kHeaderPicture = 154, kHeaderPicture256 = 155, kSidePicture = 156, kSidePicture256 = 152;

void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// The colour of a pixel of the printer, rows from the top.
uint32_t PrinterPixel(int x, int y) {
    const uint32_t ink = 0x202020, body = 0xA0A8B0, paper = 0xFFFFFF, light = 0x30C040, none = 0x000000;
    const bool inPaperTop = x >= 9 && x <= 22 && y >= 3 && y <= 12;
    const bool inBody = x >= 3 && x <= 28 && y >= 12 && y <= 24;
    const bool inPaperOut = x >= 8 && x <= 23 && y >= 20 && y <= 29;
    if (inPaperOut) return (x == 8 || x == 23 || y == 29) ? ink : (y % 3 == 0 && x > 10 && x < 21 ? ink : paper);
    if (inBody) {
        if (x == 3 || x == 28 || y == 12 || y == 24) return ink;
        return (x >= 23 && x <= 25 && y >= 15 && y <= 16) ? light : body;
    }
    if (inPaperTop) return (x == 9 || x == 22 || y == 3) ? ink : paper;
    return none;
}

bool Transparent(int x, int y) { return PrinterPixel(x, y) == 0; }

// RT_ICON: a packed DIB of twice the height, colour rows bottom-up, then the
// 1-bit AND mask (1 = transparent).
std::string IconImage() {
    std::string s;
    Put32(s, 40);
    Put32(s, kSide);
    Put32(s, 2 * kSide);
    Put16(s, 1);
    Put16(s, 32);
    for (int i = 0; i < 6; ++i) Put32(s, 0);
    for (int y = kSide - 1; y >= 0; --y)
        for (int x = 0; x < kSide; ++x) Put32(s, Transparent(x, y) ? 0 : (0xFF000000u | PrinterPixel(x, y)));
    for (int y = kSide - 1; y >= 0; --y) {
        for (int byte = 0; byte < kSide / 8; ++byte) {
            unsigned bits = 0;
            for (int b = 0; b < 8; ++b)
                if (Transparent(byte * 8 + b, y)) bits |= 0x80u >> b;
            s += static_cast<char>(bits);
        }
    }
    return s;
}

// RT_GROUP_ICON: the directory naming the one image.
std::string IconGroup(size_t imageSize) {
    std::string s;
    Put16(s, 0);
    Put16(s, 1);
    Put16(s, 1);
    s += static_cast<char>(kSide);
    s += static_cast<char>(kSide);
    s += '\0';
    s += '\0';
    Put16(s, 1);
    Put16(s, 32);
    Put32(s, static_cast<uint32_t>(imageSize));
    Put16(s, kIconImage);
    return s;
}

}  // namespace

// The same pictures as the media's OEM files (HEAD.bmp, LOGO.bmp and their
// 256-colour forms), which the wizard takes before its own resources.
int WritePictures(const std::string& dir) {
    try {
        const std::pair<const char*, std::string> files[] = {{"HEAD.bmp", HeaderPicture(false)},
                                                             {"HEAD256.bmp", HeaderPicture(true)},
                                                             {"LOGO.bmp", SidePicture(false)},
                                                             {"LOGO256.bmp", SidePicture(true)}};
        for (const auto& [name, bytes] : files) {
            const std::string path = dir + "/" + name, tmp = path + ".tmp";
            FILE* f = std::fopen(tmp.c_str(), "wb");
            const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            if (f && std::fclose(f) != 0) return 1;
            if (!written || std::rename(tmp.c_str(), path.c_str()) != 0) {
                std::fprintf(stderr, "setupresgen: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setupresgen: %s\n", e.what());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--pictures") return WritePictures(argv[2]);
    unsigned v[4] = {0, 0, 0, 0};
    char tail = 0;
    if (argc != 3 || std::sscanf(argv[1], "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4 ||
        v[0] > 0xFFFF || v[1] > 0xFFFF || v[2] > 0xFFFF || v[3] > 0xFFFF) {
        std::fprintf(stderr, "usage: setupresgen <major.minor.build.revision> (each 0 to 65535) <out.cpp>\n"
                             "       setupresgen --pictures DIR\n");
        return 2;
    }
    const std::string image = IconImage();
    std::vector<uint8_t> table;
    try {
        table = rx::BuildResourceTable({
            {RT_VERSION_ID, VS_VERSION_INFO_ID,
             rx::BuildVersionResource(static_cast<WORD>(v[0]), static_cast<WORD>(v[1]), static_cast<WORD>(v[2]),
                                      static_cast<WORD>(v[3]))},
            {kIconType, kIconImage, image},
            {kGroupIconType, kProgramIcon, IconGroup(image.size())},
            {rx::ResourceTypeOfName(u"DIB"), kHeaderPicture, HeaderPicture(false)},
            {rx::ResourceTypeOfName(u"DIB"), kHeaderPicture256, HeaderPicture(true)},
            {rx::ResourceTypeOfName(u"DIB"), kSidePicture, SidePicture(false)},
            {rx::ResourceTypeOfName(u"DIB"), kSidePicture256, SidePicture(true)},
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setupresgen: %s\n", e.what());
        return 1;
    }
    if (!rx::WriteResourceSource(argv[2],
                                 "The program's resources (version " + std::string(argv[1]) +
                                     ", icon 128, pictures 152 and 154 to 156), generated by setupresgen",
                                 "rx_setup_resources", table)) {
        std::fprintf(stderr, "setupresgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
