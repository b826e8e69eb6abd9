// The media's stand-in for the status monitor tool (Tool\SMon\smon.exe): it
// appends one line per run to "smon.log" in the state root (RX_ROOT): its
// working folder, then its arguments, separated by tabs. It does nothing
// else.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* root = std::getenv("RX_ROOT");
    if (!root || !*root) return 2;
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd - 1)) cwd[0] = 0;
    std::string line = cwd;
    for (int i = 1; i < argc; ++i) line += std::string("\t") + argv[i];
    FILE* f = std::fopen((std::string(root) + "/smon.log").c_str(), "a");
    if (!f) return 1;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
    return 0;
}
