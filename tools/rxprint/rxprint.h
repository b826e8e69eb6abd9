// The print command: options, the set-up of the state root, the job.
#pragma once

#include <string>

namespace rxprint {

struct Options {
    std::string pdl = "pcl5e";
    bool vector = false;         // --mode vector
    std::string output;          // absolute path of the job file
    short paper = 1;             // DMPAPER_*
    std::string paperName = "letter";
    bool landscape = false;
    short copies = 1;
    short duplex = 1;            // DMDUP_SIMPLEX, DMDUP_VERTICAL (long edge), DMDUP_HORIZONTAL (short edge)
    int nup = 1;
    short resolution = 600;
    std::string driver;          // --driver: an installed driver; empty: the command's own
    bool help = false;
};

// Fills opts from the command line; false with a message in error.
bool ParseOptions(int argc, char** argv, Options& opts, std::string& error);
const char* UsageText();

// The printer the command prints to, and its driver.
inline constexpr char16_t kPrinterName[] = u"RX PCL 5e Printer";
inline constexpr char16_t kDriverName[] = u"RXA PCL Driver";

// Installs (or refreshes) the driver files, the renderer INI file, the key
// table, the temporary folder and the printer with its port set to
// opts.output. binDir is where the built driver files are. Returns false
// with a message in error.
bool SetUp(const Options& opts, const std::string& binDir, std::string& error);

}  // namespace rxprint
