// rxdevfontgen: writes a device-font module, the resource module that the
// PCL XL renderers read their printer-resident fonts from: the type string
// (string 1), font names (strings 101 and up), symbol sets (201 and up),
// alternate family names (301 and up) and one metrics record (resource type
// 260) a font. The metrics are made here from each font's design values.
//
//   rxdevfontgen <module> [--type NTM|PFM] [--fonts N]
//
// Without --fonts the module holds two fonts: "Courier" (fixed pitch) and
// "CG Times" (variable pitch, weight 700). --fonts N writes N variable-pitch
// fonts "Font 1" to "Font N" (for modules the loaders refuse); --type PFM
// gives the type string of a module of the older kind.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "rx/rxres.h"
#include "rx/winddi.h"
#include "rx/wingdi.h"

namespace {

struct DeviceFont {
    std::u16string name, alternate, symbolSet;
    const char* description;   // "... (symbol set)": the symbol set of the printer's own table
    BYTE pitchAndFamily;
    USHORT weight;
    FWORD unitsPerEm, ascender, descender, avgWidth, maxWidth;
};

// A metrics record: the data size at 4, the IFIMETRICS offset at 12, the
// description's offset at 32; the IFIMETRICS at 40, the description after it.
std::string Record(const DeviceFont& f) {
    constexpr uint32_t kIfiAt = 40;
    std::string d(kIfiAt + sizeof(IFIMETRICS), '\0');
    IFIMETRICS ifi{};
    ifi.cjThis = sizeof(IFIMETRICS);
    ifi.jWinCharSet = ANSI_CHARSET;
    ifi.jWinPitchAndFamily = f.pitchAndFamily;
    ifi.usWinWeight = f.weight;
    ifi.flInfo = FM_INFO_TECH_OUTLINE_NOT_TRUETYPE;
    ifi.fwdUnitsPerEm = f.unitsPerEm;
    ifi.fwdWinAscender = f.ascender;
    ifi.fwdWinDescender = f.descender;
    ifi.fwdMacAscender = f.ascender;
    ifi.fwdMacDescender = static_cast<FWORD>(-f.descender);
    ifi.fwdTypoAscender = f.ascender;
    ifi.fwdTypoDescender = static_cast<FWORD>(-f.descender);
    ifi.fwdAveCharWidth = f.avgWidth;
    ifi.fwdMaxCharInc = f.maxWidth;
    ifi.chFirstChar = 0x20;
    ifi.chLastChar = static_cast<BYTE>(0xFF);
    ifi.chDefaultChar = 0x20;
    ifi.chBreakChar = 0x20;
    ifi.wcFirstChar = 0x20;
    ifi.wcLastChar = 0xFF;
    ifi.wcDefaultChar = 0x20;
    ifi.wcBreakChar = 0x20;
    std::memcpy(d.data() + kIfiAt, &ifi, sizeof ifi);
    const auto textAt = static_cast<uint32_t>(d.size());
    d += f.description;
    d.push_back('\0');
    auto put = [&](size_t at, uint32_t v) { std::memcpy(d.data() + at, &v, 4); };
    put(4, static_cast<uint32_t>(d.size()));
    put(12, kIfiAt);
    put(32, textAt);
    return d;
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rxdevfontgen <module> [--type NTM|PFM] [--fonts N]\n");
        return 2;
    }
    std::u16string type = u"NTM";
    int count = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--type") == 0) type = Widen(argv[i + 1]);
        else if (std::strcmp(argv[i], "--fonts") == 0) count = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "rxdevfontgen: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::vector<DeviceFont> fonts;
    if (count <= 0) {
        fonts.push_back({u"Courier", u"Courier Alt", u"10U", "Courier (10U)", FIXED_PITCH | FF_MODERN, 400, 1000, 800,
                         200, 600, 600});
        fonts.push_back({u"CG Times", u"Times Alt", u"8U", "CG Times (8U)", VARIABLE_PITCH | FF_ROMAN, 700, 1000, 860,
                         220, 470, 1000});
    } else {
        for (int j = 1; j <= count; ++j)
            fonts.push_back({u"Font " + Widen(std::to_string(j)), u"", u"8U", "Font", VARIABLE_PITCH | FF_SWISS, 500,
                             1000, 800, 200, 500, 900});
    }
    std::map<uint32_t, std::u16string> strings{{1, type}};
    std::vector<rx::ResourceEntry> entries;
    for (size_t k = 0; k < fonts.size(); ++k) {
        const auto j = static_cast<uint32_t>(k + 1);
        strings[100 + j] = fonts[k].name;
        strings[200 + j] = fonts[k].symbolSet;
        if (!fonts[k].alternate.empty()) strings[300 + j] = fonts[k].alternate;
        entries.push_back({260, j, Record(fonts[k])});
    }
    std::map<uint32_t, std::vector<std::u16string>> blocks;
    for (const auto& [id, text] : strings) {
        auto& b = blocks[id / 16 + 1];
        b.resize(16);
        b[id % 16] = text;
    }
    for (const auto& [block, list] : blocks) entries.push_back({RT_STRING_ID, block, rx::BuildStringBlock(list)});
    const std::vector<uint8_t> table = rx::BuildResourceTable(entries);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
    if (!out) {
        std::fprintf(stderr, "rxdevfontgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
