// The whole job: the sample document printed in-process through a printer
// DC to a file port at 600 dpi on Letter, in raster mode and in vector mode,
// in PCL 5e and in PCL XL (class 2.0) side by side. Reports milliseconds per
// page, the peak memory of the job process (job_peak_MB: a process of its
// own, bench_job_process, that sets up and prints as many jobs and does
// nothing else) and the peak of this benchmark's own process (peak_MB,
// with the benchmark library's work; run each mode in its own process for
// its own peak). See docs/performance.md.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "job_common.h"

namespace {

using namespace rxjob;

// Runs the job process (bench_job_process beside this program) for <jobs>
// jobs and returns its peak (KB), 0 when it failed.
long JobProcessPeak(int mode, int pdl, int64_t jobs) {
    std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "bench_job_process").string();
    std::string jobArg = std::to_string(mode) + "/" + std::to_string(pdl) + "/" + std::to_string(jobs);
    int out[2];
    if (::pipe(out) != 0) return 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char* argv[] = {exe.data(), jobArg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string text;
    char b[64];
    for (ssize_t n; rc == 0 && (n = ::read(out[0], b, sizeof b)) > 0;) text.append(b, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return std::strtol(text.c_str(), nullptr, 10);
}

// range(0): 0 raster, 1 vector; range(1): lpPDLType, 1 PCL 5e, 3 PCL XL class 2.0.
void SampleJob(benchmark::State& state) {
    Setup& s = TheSetup();
    PeakSampler sampler(std::getenv("RX_JOB_BENCH_PEAK_SMAPS"));
    const bool vector = state.range(0) != 0;
    const BYTE pdl = static_cast<BYTE>(state.range(1));
    DRVDEVMODE dm = JobDevmode(s, vector, pdl);
    uintmax_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!PrintJob(dm)) state.SkipWithError("print failed");
        std::error_code ec;
        bytes = fs::file_size(s.root + "/job.prn", ec);
    }
    // RX_JOB_BENCH_OUT=<file>: keep the last job's output there (for a
    // byte comparison of two builds).
    if (const char* out = std::getenv("RX_JOB_BENCH_OUT")) {
        std::error_code ec;
        fs::copy_file(s.root + "/job.prn", out, fs::copy_options::overwrite_existing, ec);
    }
    // RX_JOB_BENCH_SMAPS=<file>: the process's mappings with what each
    // holds resident after the jobs (where the peak's pages are).
    if (const char* out = std::getenv("RX_JOB_BENCH_SMAPS")) {
        std::ifstream in("/proc/self/smaps");
        std::ofstream(out) << in.rdbuf();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["ms_per_page"] =
        ms / (static_cast<double>(rx::sample::kSamplePageCount) * static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
    state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    // The same number of jobs in the job process (RX_JOB_BENCH_JOB_PEAK=0
    // leaves it out).
    const char* jp = std::getenv("RX_JOB_BENCH_JOB_PEAK");
    if (!jp || std::strcmp(jp, "0") != 0) {
        const long kb = JobProcessPeak(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), std::max<int64_t>(state.iterations(), 1));
        if (kb <= 0) state.SkipWithError("job process failed");
        state.counters["job_peak_MB"] = static_cast<double>(kb) / 1024.0;
    }
    state.counters["job_bytes"] = static_cast<double>(bytes);
    state.SetLabel(std::string(pdl == 1 ? "PCL 5e " : "PCL XL ") + (vector ? "vector" : "raster"));
}
BENCHMARK(SampleJob)
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
