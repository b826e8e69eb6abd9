// Fuzz target of the shell's link files: the bytes are a .lnk file. A file
// the shell takes is loaded into a link object, saved under another name
// and read back: every field comes back the same.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzzroot.h"
#include "rx/paths.h"
#include "rx/shlobj.h"

using fuzzsupport::Check;

// Writes the input to a file and has it read twice, once by ReadShellLink and once through the
// IPersistFile side of a link object, and the two must agree on whether it is a valid link. If
// they do accept it, the object's copy is saved and read back for comparison with the first read.
// The root, the COM start and the folder are set up once per process, while both files are reused
// by every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::StateRoot("shell_link");
    static const bool com = [] {
        CoInitialize(nullptr);
        return true;
    }();
    (void)com;
    static const bool folder = std::filesystem::create_directories(root + "/drive_c");
    (void)folder;
    {
        // The inner scope closes the stream, so the bytes are on disk before the first reader
        // opens the file.
        std::ofstream out(root + "/drive_c/in.lnk", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::optional<rx::ShellLinkData> read = rx::ReadShellLink(u"C:\\in.lnk");
    IShellLinkA* link = nullptr;
    if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                         reinterpret_cast<void**>(&link)) != S_OK)
        std::abort();
    IPersistFile* file = nullptr;
    Check(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) == S_OK);
    const HRESULT loaded = file->Load(u"C:\\in.lnk", 0);
    Check((loaded == S_OK) == read.has_value());
    if (read) {
        char buf[300];
        int index = -1;
        link->GetIconLocation(buf, sizeof buf, &index);
        Check(index == read->iconIndex);
        Check(file->Save(u"C:\\out.lnk", TRUE) == S_OK);
        const std::optional<rx::ShellLinkData> back = rx::ReadShellLink(u"C:\\out.lnk");
        Check(back.has_value());
        Check(back->target == read->target && back->arguments == read->arguments &&
              back->description == read->description && back->workingDirectory == read->workingDirectory &&
              back->iconLocation == read->iconLocation && back->iconIndex == read->iconIndex);
    }
    // QueryInterface added its own reference, so both pointers are released, on refused input too.
    file->Release();
    link->Release();
    return 0;
}
