// Fuzz target of the update's continuation file: the bytes are a
// Restart.dat. Every line is parsed; a known line is written again (unless
// the writer refuses it for its length) and must read back to the same
// fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "restartdat.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string contents(reinterpret_cast<const char*>(data), size);
    RestartFile f = SplitRestartFile(contents);
    size_t total = f.unterminated.size();
    for (const std::string& line : f.lines) {
        total += line.size() + 2;
        Check(line.find("\r\n") == std::string::npos);
        RestartLine l = ParseRestartLine(line);
        if (l.kind == RestartLine::Unknown) continue;
        std::string again = FormatRestartLine(l);
        if (again.empty()) continue;
        RestartLine back = ParseRestartLine(std::string_view(again).substr(0, again.size() - 2));
        Check(back.kind == l.kind && back.driver == l.driver && back.code == l.code && back.printer == l.printer &&
              back.port == l.port && back.location == l.location && back.isDefault == l.isDefault &&
              back.oscode == l.oscode);
    }
    Check(total <= size);
    ParseRestartLine(f.unterminated);
    // The record: every line is either trusted or named, and a record
    // sealed again reads whole.
    const RestartRecord r = ReadRestartRecord(contents);
    Check(r.lines.size() + r.unreadable.size() <= f.lines.size() + (f.unterminated.empty() ? 0 : 1));
    Check(DescribeRestartDamage(r).empty() == !r.damaged());
    std::string trusted;
    for (const std::string& line : r.lines) trusted += line + "\r\n";
    const RestartRecord again = ReadRestartRecord(SealRestartLines(trusted));
    Check(!again.damaged() && again.lines == r.lines);
    return 0;
}
