// File queues and the INF engine of the SetupAPI stand-in, each beside the
// plain work it must stay close to:
// - committing a queue of the media's driver package, and of a synthetic
//   package of 500 files and 64 MB, against std::filesystem::copy_file of the
//   same files (target: at most 1.5 times);
// - opening a 20,000-line INF and reading every line and field, against
//   reading the file and splitting it into lines (target: at most 3 times).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/setupapi.h"

namespace fs = std::filesystem;

namespace {

// Prepares the input files once and times queue commits and INF reading against plain file work on
// the same data. The fixture makes a temporary state root holding a synthetic package and a large
// INF, and F() builds it on first use. CopyBaseline and Commit each take a source folder, so the
// same pair serves both the media and the synthetic package. The two INF benchmarks share the one
// generated file, and the root is deleted at exit.
struct Fixture {
    std::string root;
    std::string synthetic;  // 500 files of 128 KiB
    std::string media = RX_MEDIA_DIR;
    std::string bigInf;

    Fixture() {
        char tmpl[] = "/tmp/rx-bench-setupapi-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("RX_ROOT", root.c_str(), 1);
        rx::ResetStateRoot();
        synthetic = root + "/synthetic";
        fs::create_directories(synthetic);
        std::string block(128 * 1024, '\0');
        // The low byte of i * 131 + 7 runs 7, 138, 13 and so on. As 131 is odd, each byte value
        // comes once in every 256 bytes.
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (int i = 0; i < 500; ++i) std::ofstream(synthetic + "/F" + std::to_string(i) + ".BIN", std::ios::binary) << block;
        bigInf = root + "/big.inf";
        // The stream is closed when the constructor ends, so the whole file is written out before
        // a benchmark opens it.
        std::ofstream inf(bigInf, std::ios::binary);
        inf << "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n[Strings]\r\nS=\"a string value\"\r\n";
        // 200 sections of one header and 100 lines, after 5 lines of preamble, make 20,205 lines.
        for (int s = 0; s < 200; ++s) {
            inf << "[Section" << s << "]\r\n";
            // Each line has a key and four values: a quoted one whose comma must not split it, a
            // plain one, a %S% to be replaced from [Strings], and a number, followed by a comment
            // to strip.
            for (int l = 0; l < 100; ++l)
                inf << "Key" << l << " = \"Quoted, value " << l << "\", plain" << l << ", %S%, 0x" << l << " ; note\r\n";
        }
    }
    ~Fixture() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        fs::remove_all(root, ec);
    }
    // Bare names of the regular files directly in dir. Subfolders are left out, so both sides of a
    // comparison handle the same flat set.
    static std::vector<std::string> Files(const std::string& dir) {
        std::vector<std::string> f;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) f.push_back(e.path().filename().string());
        return f;
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// Gives the same answer to every queue notification, so the commit goes ahead without a prompt.
UINT Quiet(PVOID, UINT, UINT_PTR, UINT_PTR) { return FILEOP_DOIT; }

void CopyBaseline(benchmark::State& state, const std::string& dir) {
    auto files = Fixture::Files(dir);
    const std::string target = F().root + "/baseline";
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied outside the timing. This is also needed for correctness: copy_file without
        // options throws when the target already exists.
        fs::remove_all(target);
        fs::create_directories(target);
        state.ResumeTiming();
        for (const auto& f : files) fs::copy_file(dir + "/" + f, target + "/" + f);
    }
}

void Commit(benchmark::State& state, const std::string& dir) {
    auto files = Fixture::Files(dir);
    const std::string target = F().root + "/queued";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        fs::create_directories(target);
        state.ResumeTiming();
        // Opening, filling and closing the queue are timed along with the commit, so the whole
        // cost is set against the plain copies.
        HSPFILEQ q = SetupOpenFileQueue();
        for (const auto& f : files)
            SetupQueueCopyA(q, dir.c_str(), nullptr, f.c_str(), nullptr, nullptr, target.c_str(), nullptr,
                            SP_COPY_SOURCEPATH_ABSOLUTE);
        if (!SetupCommitFileQueueA(nullptr, q, Quiet, nullptr)) state.SkipWithError("commit failed");
        SetupCloseFileQueue(q);
    }
}

// F() is evaluated before the timed loop is entered, so building the fixture is not measured.
void BM_CopyFileMedia(benchmark::State& s) { CopyBaseline(s, F().media); }
void BM_CommitQueueMedia(benchmark::State& s) { Commit(s, F().media); }
void BM_CopyFileSynthetic(benchmark::State& s) { CopyBaseline(s, F().synthetic); }
void BM_CommitQueueSynthetic(benchmark::State& s) { Commit(s, F().synthetic); }

void BM_ReadAndSplitLines(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(F().bigInf, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string_view> lines;
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t nl = bytes.find('\n', pos);
            // A last line without a newline ends at the end of the data: for "ab\ncd" the second
            // view covers 3 to 5, and pos becomes 6, which ends the loop.
            if (nl == std::string::npos) nl = bytes.size();
            lines.emplace_back(bytes.data() + pos, nl - pos);
            pos = nl + 1;
        }
        benchmark::DoNotOptimize(lines.data());
    }
}

void BM_OpenInfAndReadEveryField(benchmark::State& state) {
    char buf[MAX_INF_STRING_LENGTH];
    for (auto _ : state) {
        HINF h = SetupOpenInfFileA(F().bigInf.c_str(), "Printer", INF_STYLE_WIN4, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            state.SkipWithError("open failed");
            break;
        }
        size_t total = 0;
        // The section count must match the one written by the fixture.
        for (int s = 0; s < 200; ++s) {
            std::string name = "Section" + std::to_string(s);
            INFCONTEXT c;
            // A null key matches any line, so this starts at the section's first line. The context
            // is both input and output of the step to the next.
            for (BOOL ok = SetupFindFirstLineA(h, name.c_str(), nullptr, &c); ok; ok = SetupFindNextLine(&c, &c)) {
                DWORD n = SetupGetFieldCount(&c);
                // Field 0 is the key and the values count from 1, hence <=. With four values that
                // is 5 reads a line, 100,000 in each iteration.
                for (DWORD i = 0; i <= n; ++i)
                    if (SetupGetStringFieldA(&c, i, buf, sizeof buf, nullptr)) total += buf[0];
            }
        }
        benchmark::DoNotOptimize(total);
        SetupCloseInfFile(h);
    }
}

}  // namespace

BENCHMARK(BM_CopyFileMedia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitQueueMedia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFileSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitQueueSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndSplitLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInfAndReadEveryField)->Unit(benchmark::kMillisecond);
