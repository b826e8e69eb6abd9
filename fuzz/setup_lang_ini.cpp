// Fuzz target of the installer's INI readers. The input is a Setup.ini, a
// Lang.ini (in the language folder's "0409") and a Readme.ini at once. Each
// key of the Setup.ini table and a share of the Lang.ini table is read into
// buffers of several sizes by the parsed-file reader and by the profile
// calls: both answer the same, every answer is terminated within its
// buffer, the language list has the one language, and a readme path is a
// plain relative path.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzzroot.h"
#include "ltconfig.h"
#include "rx/wstr.h"

using fuzzsupport::Check;

namespace {

// Written beside the path and renamed over it: a new file, as a download
// or an update puts it, which the parsed-file reader must see.
void Put(const std::string& path, const uint8_t* data, size_t size) {
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::filesystem::rename(tmp, path);
}

struct Answer {
    int found;
    std::u16string text;
    bool operator==(const Answer&) const = default;
};

template <class Read>
Answer Ask(Read read, DWORD size) {
    std::vector<WCHAR> buf(size + 1, u'\xFFFF');
    int found = read(buf.data(), size);
    Check(buf[size] == u'\xFFFF');  // nothing written past the buffer
    size_t n = 0;
    while (n < size && buf[n]) ++n;
    Check(n < size);  // terminated within it
    return {found, std::u16string(buf.data(), n)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::StateRoot("setup_lang_ini");
    static const bool folders = std::filesystem::create_directories(root + "/drive_c/media/lang/0409");
    (void)folders;
    Put(root + "/drive_c/media/Setup.ini", data, size);
    Put(root + "/drive_c/media/lang/0409/Lang.ini", data, size);
    Put(root + "/drive_c/media/Readme.ini", data, size);
    const WCHAR* setup = u"C:\\media\\Setup.ini";
    const WCHAR* lang = u"C:\\media\\lang\\0409\\Lang.ini";
    const WCHAR* readme = u"C:\\media\\Readme.ini";

    // A share of the Lang.ini ids, chosen by the input, and its first two.
    std::vector<int> langIds = {LANGINI_LANGCODE, LANGINI_LANGNAME, LANGID_NOTEXT, kLangIniKeyCount + 5};
    for (size_t i = 0; i < size && langIds.size() < 12; i += 1 + size / 8) langIds.push_back(data[i] + 2);

    std::vector<Answer> answers[2];
    for (int mode = 0; mode < 2; ++mode) {
        SetIniReadMode(mode == 0 ? IniReadMode::Auto : IniReadMode::Profile);
        std::vector<Answer>& a = answers[mode];
        for (DWORD cap : {1u, 300u}) {
            for (int id = -1; id <= kSetupIniKeyCount; ++id)
                a.push_back(Ask([&](WCHAR* out, DWORD n) { return ReadSetupIni(setup, id, out, n, u"dflt"); }, cap));
            for (int id : langIds)
                a.push_back(Ask([&](WCHAR* out, DWORD n) { return ReadLangText(lang, id, out, n, nullptr); }, cap));
            for (int id = 0; id < kReadmeIniKeyCount; ++id)
                a.push_back(Ask([&](WCHAR* out, DWORD n) { return ReadReadmeIni(readme, id, out, n, nullptr); }, cap));
        }
        WCHAR path[MAX_PATH];
        for (DWORD code : {0x0409u, 0x04090001u}) {
            if (GetReadmePath(readme, path, code, MAX_PATH)) {
                const std::u16string p = path;
                Check(!p.empty() && p[0] != u'\\' && p[0] != u'/' && p.find(u':') == std::u16string::npos);
                for (size_t at = 0; at <= p.size();) {
                    size_t end = p.find_first_of(u"\\/", at);
                    if (end == std::u16string::npos) end = p.size();
                    const std::u16string part = p.substr(at, end - at);
                    Check(!part.empty() && part != u"." && part != u"..");
                    at = end + 1;
                }
            }
        }
        LANGINFO* list = nullptr;
        const int count = EnumLanguages(u"C:\\media\\lang", &list);
        Check(count <= 1);
        for (LANGINFO* l = list; l; l = l->next) Check(rx::WLen(l->name) < 200);
        FreeLanguageList(list);
    }
    Check(answers[0] == answers[1]);
    SetIniReadMode(IniReadMode::Auto);
    return 0;
}
