// A program of the build as the system's messages name it for a person to
// run: the shell word of its full path in the build's bin folder.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "rx/process.h"
#include "rxtest.h"

namespace rxtest {

inline std::string ProgramTyped(const std::string& program) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::path(BinDir()) / program;
    const std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
    return rx::ShellWord(ec ? path.string() : full.string());
}

}  // namespace rxtest
