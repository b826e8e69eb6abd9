// Opening a settings library of 25 entries with every entry's settings read
// from its setting file, and saving the current settings as an entry (the
// library opened, the entry added, the index and the file written).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "default_block.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "setlib/library.h"

namespace {

const std::u16string kDocs = u"C:\\Documents and Settings\\bench\\My Documents";

struct Library25 {
    DefaultBlock block;
    Library25() {
        std::string cmd = "mkdir -p '" + rx::MapPath(kDocs) + "'";
        (void)std::system(cmd.c_str());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, block.p);
        for (int i = static_cast<int>(lib->dwCount); i < 25; ++i) {
            std::u16string name = u"entry" + rx::FromUtf8(std::to_string(i));
            setlib::bAddLibraryEntry(lib, block.p, kDocs.c_str(), name.c_str(), u"benchmark");
        }
        setlib::bWriteLibraryIndex(lib);
        setlib::bFreeSettingsLibrary(lib);
    }
};

Library25& Fixture() {
    static Library25 f;
    return f;
}

void BM_OpenLibrary25Loaded(benchmark::State& state) {
    Library25& f = Fixture();
    for (auto _ : state) {
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, f.block.p);
        benchmark::DoNotOptimize(lib);
        if (!lib || lib->dwCount != 25) state.SkipWithError("library not opened with 25 entries");
        setlib::bFreeSettingsLibrary(lib);
    }
}
BENCHMARK(BM_OpenLibrary25Loaded)->Unit(benchmark::kMillisecond);

void BM_SaveEntry(benchmark::State& state) {
    Library25& f = Fixture();
    for (auto _ : state) {
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryNoRewrite(nullptr, f.block.p);
        // The same name each time: the entry is replaced at its position.
        setlib::bAddLibraryEntry(lib, f.block.p, kDocs.c_str(), u"entry3", u"saved again");
        setlib::bWriteLibraryIndex(lib);
        setlib::bFreeSettingsLibrary(lib);
    }
}
BENCHMARK(BM_SaveEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
