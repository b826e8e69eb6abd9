// The whole job: the sample document printed in-process through a printer
// DC to a file port at 600 dpi on Letter, in raster mode and in vector mode,
// in PCL 5e and in PCL XL (class 2.0) side by side. Reports milliseconds per page and the process's peak memory
// (run each mode in its own process for its own peak: see
// docs/performance.md).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "print_root.h"
#include "sample_document.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
    std::string root;
    DRVDEVMODE dm{};
    Setup() {
        root = MakePrintRoot("rxjobbench");
        std::u16string port = rx::FromUtf8(root + "/job.prn");
        RxAddPrinterDriver(u"Bench", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL");
        RxAddPrinter(u"Bench", u"Bench", port.c_str(), nullptr);
        std::u16string n(u"Bench");
        HANDLE h = nullptr;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        OpenPrinterW(n.data(), &h, &all);
        OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
        bInitDefaultDevmode(pdb, &dm, n.c_str(), h);
        vCloseOptionDB(pdb);
        ClosePrinter(h);
        dm.dm.dmFields |= DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION | DM_ORIENTATION;
        dm.dm.dmPaperSize = DMPAPER_LETTER;
        dm.dm.dmOrientation = DMORIENT_PORTRAIT;
        dm.dm.dmPrintQuality = 600;
        dm.dm.dmYResolution = 600;
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// RX_JOB_BENCH_PEAK_SMAPS=<file>: a thread samples the resident size every
// half millisecond and, each time it is above every earlier sample, keeps
// /proc/self/smaps there (where the pages of the peak itself are). Plain
// system calls and one fixed buffer, so that the sampler adds no heap.
struct PeakSampler {
    const char* out = std::getenv("RX_JOB_BENCH_PEAK_SMAPS");
    std::atomic<bool> stop{false};
    std::thread thread;
    static long Resident() {
        char b[64];
        int fd = ::open("/proc/self/statm", O_RDONLY);
        if (fd < 0) return 0;
        ssize_t n = ::read(fd, b, sizeof b - 1);
        ::close(fd);
        if (n <= 0) return 0;
        b[n] = 0;
        long size = 0, rss = 0;
        std::sscanf(b, "%ld %ld", &size, &rss);
        return rss;
    }
    static void Keep(const char* file) {
        static char buf[1 << 20];
        int in = ::open("/proc/self/smaps", O_RDONLY);
        if (in < 0) return;
        size_t len = 0;
        for (ssize_t n; len < sizeof buf && (n = ::read(in, buf + len, sizeof buf - len)) > 0;) len += static_cast<size_t>(n);
        ::close(in);
        int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        for (size_t off = 0; off < len;) {
            ssize_t n = ::write(fd, buf + off, len - off);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    PeakSampler() {
        if (!out) return;
        thread = std::thread([this] {
            long best = 0;
            while (!stop.load()) {
                long r = Resident();
                if (r > best) {
                    best = r;
                    Keep(out);
                }
                ::usleep(500);
            }
        });
    }
    ~PeakSampler() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

Setup& TheSetup() {
    static Setup s;
    return s;
}

// The printer's stored default names the language its jobs take.
void UseLanguage(DRVDEVMODE dm, BYTE pdl) {
    std::u16string n(u"Bench");
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterW(n.data(), &h, &all);
    dm.priv.lpPDLType = pdl;
    SetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), 3, reinterpret_cast<LPBYTE>(&dm), sizeof dm);
    // RX_JOB_BENCH_BAND_ROWS=<rows>: the PCL 5e raster page's band, the
    // printer's data value "RasterBandRows" (0: the page whole).
    if (const char* rows = std::getenv("RX_JOB_BENCH_BAND_ROWS")) {
        DWORD v = static_cast<DWORD>(std::strtoul(rows, nullptr, 10));
        SetPrinterDataW(h, const_cast<LPWSTR>(u"RasterBandRows"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), sizeof v);
    }
    ClosePrinter(h);
}

// range(0): 0 raster, 1 vector; range(1): lpPDLType, 1 PCL 5e, 3 PCL XL class 2.0.
void SampleJob(benchmark::State& state) {
    Setup& s = TheSetup();
    PeakSampler sampler;
    DRVDEVMODE dm = s.dm;
    const bool vector = state.range(0) != 0;
    const BYTE pdl = static_cast<BYTE>(state.range(1));
    UseLanguage(s.dm, pdl);
    dm.priv.lpPDLType = pdl;
    dm.priv.lpGraphicsMode = vector ? 2 : 1;
    dm.priv.bGraphicsClass = vector ? 2 : 3;
    uintmax_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        HDC hdc = CreateDCW(u"WINSPOOL", u"Bench", nullptr, &dm.dm);
        if (!hdc || !rx::sample::PrintSampleDocument(hdc, u"Sample")) state.SkipWithError("print failed");
        if (hdc) DeleteDC(hdc);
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
