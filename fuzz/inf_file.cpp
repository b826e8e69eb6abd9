// Fuzz target: the INF engine of the SetupAPI stand-in and the driver
// record read over it. Any bytes: open (with and without the Windows 4
// checks), append the layout and an include file, read every line and field
// of the sections an INF names, queue its install sections, and read the
// driver record; nothing may fault.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ltlib.h"
#include "rx/paths.h"
#include "rx/setupapi.h"

namespace {

const std::string& Folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/rx-fuzz-inf-XXXXXX";
        std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        setenv("RX_ROOT", d.c_str(), 1);
        rx::ResetStateRoot();
        std::ofstream(d + "/inc.inf") << "[Version]\r\nSignature=$Chicago$\r\n[N1]\r\nCopyFiles=@i.dll\r\n";
        std::ofstream(d + "/layout.inf") << "[Version]\r\nSignature=$Chicago$\r\n[SourceDisksFiles]\r\nA.DLL=1\r\n";
        return d;
    }();
    return dir;
}

std::string Field(const INFCONTEXT& c, DWORD i) {
    DWORD need = 0;
    if (!SetupGetStringFieldA(&c, i, nullptr, 0, &need) || need == 0 || need > (1u << 20)) return {};
    std::string s(need, '\0');
    if (!SetupGetStringFieldA(&c, i, s.data(), need, nullptr)) abort();  // the size it gave must do
    s.resize(need - 1);
    char tiny[2];
    if (need > 2 && SetupGetStringFieldA(&c, i, tiny, sizeof tiny, nullptr)) abort();  // never cut
    INT v;
    SetupGetIntField(&c, i, &v);
    return s;
}

// Reads every line and field of a section; returns the fields 1 of its lines.
std::vector<std::string> Walk(HINF h, const std::string& section) {
    std::vector<std::string> named;
    LONG n = SetupGetLineCountA(h, section.c_str());
    for (LONG i = 0; i < n && i < 2000; ++i) {
        INFCONTEXT c;
        if (!SetupGetLineByIndexA(h, section.c_str(), static_cast<DWORD>(i), &c)) abort();
        DWORD fields = SetupGetFieldCount(&c);
        for (DWORD f = 0; f <= fields + 1 && f < 64; ++f) {
            std::string v = Field(c, f);
            if (f == 1 && !v.empty() && named.size() < 32) named.push_back(v);
        }
        INFCONTEXT next;
        SetupFindNextLine(&c, &next);
        SetupFindNextMatchLineA(&c, "CopyFiles", &next);
    }
    return named;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/fuzz.inf";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (DWORD style : {DWORD{INF_STYLE_OLDNT}, DWORD{INF_STYLE_WIN4}}) {
        UINT line = 0;
        HINF h = SetupOpenInfFileA(path.c_str(), style == INF_STYLE_WIN4 ? "Printer" : nullptr, style, &line);
        if (h == INVALID_HANDLE_VALUE) continue;
        SetupOpenAppendInfFileA(nullptr, h, &line);
        SetupOpenAppendInfFileA("inc.inf", h, &line);
        std::vector<std::string> sections = {"Version", "Strings", "DestinationDirs", "SourceDisksNames",
                                             "SourceDisksFiles", "OEM URLS"};
        for (const auto& s : sections) Walk(h, s);
        SetupSetDirectoryIdA(h, 66000, (Folder() + "/out").c_str());
        for (const auto& models : Walk(h, "Manufacturer"))
            for (const auto& install : Walk(h, models)) {
                for (const auto& entry : Walk(h, install)) Walk(h, entry);
                HSPFILEQ q = SetupOpenFileQueue();
                SetupInstallFilesFromInfSectionA(h, nullptr, q, install.c_str(), Folder().c_str(), 0);
                SetupCloseFileQueue(q);
            }
        SetupCloseInfFile(h);
    }
    DRIVERFROMINF* r = nullptr;
    if (LTGetDriverData(path.c_str(), "", 4, 0, &r)) LTFreeDriverData(r);
    return 0;
}
