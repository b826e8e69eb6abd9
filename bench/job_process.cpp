// The job process of the whole-job benchmark: "bench_job_process
// <mode>/<pdl>/<jobs>" sets up a state root as bench_job does and prints
// <jobs> jobs of the sample document (mode 0 raster, 1 vector; pdl 1 PCL 5e,
// 3 PCL XL), and nothing else: no benchmark library. It writes its peak
// resident memory (KB, VmHWM: from its start to the last job's end) to
// standard output; bench_job reports it as job_peak_MB (docs/performance.md).
// RX_JOB_BENCH_PEAK_SMAPS=<file>: its smaps at the peak go to <file>.job.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "job_common.h"

int main(int argc, char** argv) {
    int mode = 0, pdl = 1, jobs = 1;
    if (argc != 2 || std::sscanf(argv[1], "%d/%d/%d", &mode, &pdl, &jobs) != 3 || jobs < 1) {
        std::fprintf(stderr, "usage: bench_job_process <mode>/<pdl>/<jobs>\n");
        return 2;
    }
    std::string smaps;
    if (const char* f = std::getenv("RX_JOB_BENCH_PEAK_SMAPS")) smaps = std::string(f) + ".job";
    rxjob::PeakSampler sampler(smaps.empty() ? nullptr : smaps.c_str());
    rxjob::Setup& s = rxjob::TheSetup();
    DRVDEVMODE dm = rxjob::JobDevmode(s, mode != 0, static_cast<BYTE>(pdl));
    for (int i = 0; i < jobs; ++i)
        if (!rxjob::PrintJob(dm)) return 1;
    // VmHWM, this process's own peak: getrusage's ru_maxrss keeps the peak of
    // the program that started it (it survives exec).
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) {
            std::printf("%ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
            return 0;
        }
    return 1;
}
