// A driver-interface library for the tests: each call is appended as one
// line to the file named by RX_IFLOG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>


namespace {
// The tests pass ASCII names only.
std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s) out += static_cast<char>(*s);
    return out;
}

void Log(const std::string& line) {
    const char* path = std::getenv("RX_IFLOG");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int UpdateRequest_DeviceSetting(const char16_t* printer,
                                                                                   const char16_t* ipv4) {
    Log("device " + Narrow(printer) + " " + Narrow(ipv4));
    return 1;
}

extern "C" __attribute__((visibility("default"))) int UpdateRequest_PrintSetting(const char16_t* printer,
                                                                                  const int32_t* values) {
    Log("print " + Narrow(printer) + " " + std::to_string(values[0]) + " " + std::to_string(values[1]));
    return 1;
}
