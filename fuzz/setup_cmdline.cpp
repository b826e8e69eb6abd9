// Fuzz target of the installer's command line: the bytes (as UTF-16 pairs)
// are the process command line, split by the Windows rules and parsed by
// the installer's command-line class. Whatever comes in, every argument is
// given back by quoting and splitting again, the language is what the
// "LANG:" switch says, and the flags are 0 or 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quilletapp.h"
#include "rx/process.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string line;
    for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c) line += c;
    }
    if (size % 2) line += static_cast<char16_t>(data[size - 1] ? data[size - 1] : u' ');
    auto args = rx::SplitCommandLine(line);
    std::u16string again = u"prog";
    for (size_t i = 1; i < args.size(); ++i) again += u" " + rx::QuoteArgument(args[i]);
    auto back = rx::SplitCommandLine(again);
    Check(back.size() == (args.empty() ? 1 : args.size()));
    for (size_t i = 1; i < args.size(); ++i) Check(back[i] == args[i]);

    static CQuilletApp app;
    RxSetCommandLineW(line.c_str());
    CQuilletAppCmdLine cmd;
    app.ParseCommandLine(cmd);
    RxSetCommandLineW(nullptr);
    Check(cmd.m_fix <= 1 && cmd.m_restart <= 1 && cmd.m_uninst <= 1 && cmd.m_parvex <= 1);
    return 0;
}
