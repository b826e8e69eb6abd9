// Fuzz target of the colour management calls. The input is a profile name
// (up to the first NUL, at most 300 bytes) and the bytes of a profile file
// that lies in the colour folder as "fuzz.icm". The name is installed and
// then "fuzz.icm" itself: a name is taken only for a file of the colour
// folder (whatever path leads there), and an empty file is refused.
#include <cstdint>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzzroot.h"
#include "rx/icm.h"
#include "rx/paths.h"

using fuzzsupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::StateRoot("icc_profile");
    static const std::string folder = [] {
        char dir[MAX_PATH];
        DWORD n = sizeof dir;
        if (!GetColorDirectoryA(nullptr, dir, &n)) std::abort();
        return rx::MapPath(std::string_view(dir));
    }();
    const char* text = reinterpret_cast<const char*>(data);
    size_t nameLen = size ? strnlen(text, size < 300 ? size : 300) : 0;
    std::string name(text, nameLen);
    size_t at = nameLen < size ? nameLen + 1 : size;
    {
        std::ofstream out(folder + "/fuzz.icm", std::ios::binary | std::ios::trunc);
        out.write(text + at, static_cast<std::streamsize>(size - at));
    }
    const BOOL mine = InstallColorProfileA(nullptr, "fuzz.icm");
    if (!name.empty() && InstallColorProfileA(nullptr, name.c_str())) {
        // The folder holds fuzz.icm alone: a name taken is that file.
        const size_t slash = name.find_last_of("\\/");
        std::string file = name.substr(slash == std::string::npos ? 0 : slash + 1);
        for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Check(file == "fuzz.icm" && mine);
    }
    // An empty file is no profile.
    if (size == at) Check(!mine);
    return 0;
}
