// Fuzz target of the setup file queue's cabinet sources. The input is the
// cabinet "disk.cab" that an INF's source disk names; the queue copies
// A.DLL (in the cabinet's "sub" folder) and B.DAT out of it. The copy puts
// both files in place or neither, and leaves no temporary file behind.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzzroot.h"
#include "rx/setupapi.h"

using fuzzsupport::Check;
namespace fs = std::filesystem;

namespace {

UINT Answer(PVOID, UINT notification, UINT_PTR, UINT_PTR) {
    switch (notification) {
    case SPFILENOTIFY_COPYERROR:
    case SPFILENOTIFY_NEEDMEDIA: return FILEOP_ABORT;
    case SPFILENOTIFY_STARTCOPY: return FILEOP_DOIT;
    default: return TRUE;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::StateRoot("cabinet");
    static const fs::path out = fs::path(root) / "windows/out";
    static const HINF inf = [] {
        fs::create_directories(fs::path(root) / "drive_d/pkg");
        fs::create_directories(out);
        std::ofstream(fs::path(root) / "drive_d/pkg/pkg.inf", std::ios::binary)
            << "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
               "[Install]\r\nCopyFiles=Files\r\n[Files]\r\nA.DLL\r\nB.DAT\r\n"
               "[DestinationDirs]\r\nDefaultDestDir=66000\r\n"
               "[SourceDisksNames]\r\n1=\"Cab Disk\",disk.cab,,\r\n"
               "[SourceDisksFiles]\r\nA.DLL=1,sub\r\nB.DAT=1\r\n";
        HINF h = SetupOpenInfFileA("D:\\pkg\\pkg.inf", "Printer", INF_STYLE_WIN4, nullptr);
        if (h == INVALID_HANDLE_VALUE || !SetupSetDirectoryIdA(h, 66000, "C:\\WINDOWS\\out")) std::abort();
        return h;
    }();
    {
        std::ofstream cab(fs::path(root) / "drive_d/pkg/disk.cab", std::ios::binary | std::ios::trunc);
        cab.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::error_code ec;
    fs::remove(out / "A.DLL", ec);
    fs::remove(out / "B.DAT", ec);
    HSPFILEQ q = SetupOpenFileQueue();
    Check(SetupInstallFilesFromInfSectionA(inf, nullptr, q, "Install", "D:\\pkg", 0));
    const BOOL ok = SetupCommitFileQueueA(nullptr, q, Answer, nullptr);
    SetupCloseFileQueue(q);
    const bool a = fs::exists(out / "A.DLL"), b = fs::exists(out / "B.DAT");
    Check(ok ? a && b : !a && !b);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(out)) {
        (void)e;
        ++files;
    }
    Check(files == (ok ? 2u : 0u));
    return 0;
}
