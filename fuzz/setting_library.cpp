// Fuzz target of the settings library: the input is cut at each 0xFF byte
// into up to six setting files (the first byte of each piece picks its kind
// in the index), an index of this driver lists them, the library is opened
// and freed, and each file goes through the loader alone. Whatever the files hold, each is accepted or
// refused with a loader code, the library never lists more than 25 entries,
// every entry's texts stay terminated, and no working copy stays behind.
// (Seeds: a file of this version, which ends with its end section, one of an
// earlier version without it, one cut at a line end and one whose end
// section lost its value.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include "fuzzroot.h"
#include "rx/paths.h"
#include "rx/uiresponder.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "setlib/library.h"

namespace {

// The working copies of setting files in a folder: "qsf<number>.TMP", with
// the mark of the process that made it before.
size_t WorkingCopies(const std::string& dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            n += strcasestr(name.c_str(), "qsf") != nullptr && name.size() > 4 &&
                         strcasecmp(name.c_str() + name.size() - 4, ".tmp") == 0
                     ? 1
                     : 0;
        }
        closedir(d);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::StateRoot("setting_library");
    static const std::string folder = root + "/library";
    static const std::u16string winFolder = [] {
        std::string cmd = "mkdir -p '" + folder + "'";
        (void)std::system(cmd.c_str());
        return rx::UnmapPath(folder);
    }();
    // Answer every question alternately Yes and No.
    static int answers = 0;
    static rx::ui::ScopedResponder responder([](const rx::ui::Request&) {
        rx::ui::Response r;
        r.answer = (answers++ % 2) ? IDYES : IDNO;
        return r;
    });

    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size && pieces.size() <= 6; ++i) {
        if (data[i] == 0xFF) pieces.emplace_back();
        else pieces.back().push_back(static_cast<char>(data[i]));
    }
    if (pieces.size() > 6) pieces.resize(6);
    LIBRARYINDEX ix{};
    vInitLibraryIdentity(&ix.id);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string name = "f" + std::to_string(i);
        std::ofstream(folder + "/" + name + ".qsf", std::ios::binary | std::ios::trunc) << pieces[i];
        ix.adwTurn[i] = static_cast<DWORD>(i);
        rx::WCopy(ix.aSlots[i].szFolder, MAX_PATH, winFolder);
        rx::WCopy(ix.aSlots[i].szName, LIB_NAME_CCH, rx::FromUtf8(name));
        rx::WCopy(ix.aSlots[i].szExt, LIB_EXT_CCH, u"qsf");
        ix.aSlots[i].dwKind = pieces[i].empty() ? 1 : static_cast<uint8_t>(pieces[i][0]) % 4;
    }
    ix.dwCount = static_cast<DWORD>(pieces.size()) + (size % 3 == 0 ? 25 : 0);  // sometimes out of range
    fuzzsupport::Check(bWriteLibraryIndex(u"Fuzz", &ix) != FALSE);

    {
        const BOOL load = size % 2;
        setlib::LIBRARYCONTEXT* lib =
            setlib::OpenSettingsLibraryFor(nullptr, nullptr, u"Fuzz", winFolder.c_str(), load);
        fuzzsupport::Check(lib != nullptr);
        fuzzsupport::Check(lib->dwCount <= 25);
        for (DWORD i = 0; i < lib->dwCount; ++i) {
            setlib::LIBRARYENTRY* e = setlib::pLibraryEntryAt(lib, i);
            fuzzsupport::Check(e != nullptr);
            fuzzsupport::Check(rx::WLen(e->szDisplayName) < LIB_NAME_CCH);
            fuzzsupport::Check(rx::WLen(e->szComment) < LIB_COMMENT_CCH);
        }
        setlib::bFreeSettingsLibrary(lib);
        fuzzsupport::Check(WorkingCopies(rx::TempDirectory()) == 0);
    }
    // Every file alone through the loader: a code of the loader's table.
    setlib::LIBRARYCONTEXT probe{};
    vInitLibraryIdentity(&probe.id);
    setlib::LIBRARYCONTEXT* lib = &probe;
    for (size_t i = 0; i < pieces.size(); ++i) {
        int code = -1;
        const std::u16string name = rx::FromUtf8("f" + std::to_string(i));
        setlib::LIBRARYENTRY* e = setlib::pLoadLibraryEntry(lib, winFolder.c_str(), name.c_str(), u"qsf", &code, FALSE);
        fuzzsupport::Check(code == 0 || (code >= 10 && code <= 23));
        fuzzsupport::Check((e != nullptr) == (code == 0));
        setlib::bFreeLibraryEntry(e);
        fuzzsupport::Check(WorkingCopies(rx::TempDirectory()) == 0);
    }
    return 0;
}
