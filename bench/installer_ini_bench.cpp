// One key of a 300-key Lang.ini, read as the installer reads it on NT 4.0
// (ReadIniString through the cache of parsed files) and through the
// platform's GetPrivateProfileStringW, side by side. Target: the cached
// read takes at most one fifth of the profile read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ltconfig.h"
#include "rx/paths.h"
#include "rx/profile.h"

namespace {

struct Fixture {
    std::u16string ini = u"C:\\WINDOWS\\Temp\\Lang.ini";
    Fixture() {
        char tmpl[] = "/tmp/rx-bench-ini-XXXXXX";
        std::string root = mkdtemp(tmpl);
        setenv("RX_ROOT", root.c_str(), 1);
        rx::ResetStateRoot();
        std::filesystem::create_directories(root + "/temp");
        std::ofstream out(rx::MapPath(ini), std::ios::binary);
        out << "[Common]\nLangCode=0409\nLangName=English\n";
        for (int s = 0; s < 30; ++s) {
            out << "[UI.Page" << s << "]\n";
            for (int k = 0; k < 10; ++k) out << "Text" << k << "=The text of page " << s << ", item " << k << "\n";
        }
        SetIniReadMode(IniReadMode::Cache);
        WCHAR check[64];
        if (!ReadIniString(u"UI.Page17", u"Text5", nullptr, check, 64, ini.c_str()) ||
            !GetPrivateProfileStringW(u"UI.Page17", u"Text5", u"", check, 64, ini.c_str()))
            std::abort();  // both readers must find the key
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void BM_CachedRead(benchmark::State& state) {
    Fixture& f = F();
    WCHAR buf[1024];
    for (auto _ : state) {
        ReadIniString(u"UI.Page17", u"Text5", nullptr, buf, 1024, f.ini.c_str());
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_CachedRead);

void BM_ProfileRead(benchmark::State& state) {
    Fixture& f = F();
    WCHAR buf[1024];
    for (auto _ : state) {
        GetPrivateProfileStringW(u"UI.Page17", u"Text5", u"", buf, 1024, f.ini.c_str());
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_ProfileRead);

}  // namespace


