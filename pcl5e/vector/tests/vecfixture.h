// Test fixture of the vector half: a PCL5PDEV in vector output whose
// writes are captured, a device surface on it, and readers of the
// captured HP-GL/2 text (instruction tokenizer, Polyline Encoded decoder).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pcl5vec.h"

namespace vectest {

// Everything written through the PDEV since the last Take().
std::string& Captured();
std::string Take();

struct Device {
    std::unique_ptr<PCL5PDEV> pdev;
    SURFOBJ so{};
    // Vector output, 600 dpi, a letter page of 4800 x 6600 dots, 1-up.
    Device();
    ~Device();
    // The job and page state set up: InitPclinfo, SetPclinfo; capture cleared.
    void StartPage(LONG cPage = 1);
};

// One HP-GL/2 instruction (mnemonic and parameter text) or PCL escape
// ("\x1b..." whole).
struct Instr {
    std::string op;
    std::string args;
};
std::vector<Instr> Tokenize(const std::string& s);
// The instructions joined as "OPargs;" for those whose mnemonic is listed
// (all when the list is empty), escapes left out.
std::string Joined(const std::vector<Instr>& v, const std::vector<std::string>& keep = {});

// A decoded Polyline Encoded entry.
struct PEPoint {
    bool absolute;
    bool penUp;
    long x;
    long y;
};
// Decodes the parameter text of one PE instruction (without "PE" and ";").
std::vector<PEPoint> DecodePE(const std::string& args);
// Encodes one number the way the decoder reads it (for building expectations).
std::string EncodePENumber(long n);

}  // namespace vectest
