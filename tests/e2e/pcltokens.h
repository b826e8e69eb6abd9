// A tokenizer of PCL 5e jobs with HP-GL/2 blocks, for checking the print
// command's output: UEL and PJL lines, PCL escape sequences with their data,
// HP-GL/2 commands, raster blocks and soft-font downloads.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pcltok {

struct RasterBlock {
    size_t offset = 0;     // of the data in the stream
    size_t length = 0;     // bytes of the ESC*b#W data
    int mode = 0;          // compression mode in force
};

struct SoftFont {
    int id = 0;
    int headerFormat = -1;      // byte 2 of the font header
    size_t headerBytes = 0;
    int characters = 0;
    std::map<int, int> charFormats;  // character format -> count
};

struct Scan {
    std::vector<std::string> errors;  // empty: the stream is well formed
    std::vector<std::string> notes;   // unusual but legal things
    int uels = 0;
    bool uelFirst = false;
    bool uelLast = false;
    std::vector<std::string> pjl;     // PJL lines without their line end
    size_t escapes = 0;               // PCL escape sequences
    int formFeeds = 0;                // form feeds in PCL mode
    int resets = 0;                   // ESC E
    int hpglBlocks = 0;               // ESC%#B ... ESC%#A
    int strayHpglExits = 0;           // ESC%#A in PCL mode
    std::map<std::string, int> hpgl;  // HP-GL/2 mnemonic -> count
    std::vector<RasterBlock> raster;
    std::map<int, int> rasterModes;   // mode -> blocks
    int rasterGraphics = 0;           // ESC*r#A
    long rasterRows = 0;              // rows sent inside ESC*r#A ... ESC*rB/C
    std::vector<SoftFont> fonts;
    size_t textBytes = 0;             // printable bytes in PCL mode
    std::map<std::string, int> commands;  // "ESC*b W" -> count (parameterized commands by group and letter)
    // The page controls in order, to follow what is in force at each form
    // feed: every ESC&l command with its value ("ESC&l X", 3), resets
    // ("ESC E", 0) and form feeds ("FF", 0).
    std::vector<std::pair<std::string, long>> pageControls;
};

// Tokenizes a whole job. Never reads outside the bytes.
Scan ScanJob(std::string_view job);

// A short summary of the scan (for test logs).
std::string Summary(const Scan& s);

// Checks one row of raster data coded with mode 1, 2 or 3 (or a mode 5
// block); an empty string when it is well formed.
std::string CheckRasterData(int mode, std::string_view data);

}  // namespace pcltok
