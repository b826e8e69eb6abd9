// The pieces of the whole-job benchmark (bench/job_bench.cpp) that the job
// process (bench/job_process.cpp) shares with it: the state root with its
// printer, the peak sampler, the job's DEVMODE and one whole job.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "bench_printer.h"
#include "print_root.h"
#include "sample_document.h"
#include "settings/devmode.h"

namespace rxjob {

namespace fs = std::filesystem;

// The state root: the driver files, a printer "Bench" on a file port and
// its default DEVMODE at 600 dpi on Letter.
struct Setup {
    std::string root;
    DRVDEVMODE dm{};
    Setup() {
        root = MakePrintRoot("rxjobbench");
        dm = AddBenchPrinter(root);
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
    const char* out;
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
    explicit PeakSampler(const char* file) : out(file) {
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

inline Setup& TheSetup() {
    static Setup s;
    return s;
}

// The printer's stored default names the language its jobs take.
inline void UseLanguage(DRVDEVMODE dm, BYTE pdl) {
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

// The job's DEVMODE (and the printer's stored default) for a mode and a
// language.
inline DRVDEVMODE JobDevmode(const Setup& s, bool vector, BYTE pdl) {
    DRVDEVMODE dm = s.dm;
    UseLanguage(s.dm, pdl);
    dm.priv.lpPDLType = pdl;
    dm.priv.lpGraphicsMode = vector ? 2 : 1;
    dm.priv.bGraphicsClass = vector ? 2 : 3;
    return dm;
}

// One whole job: CreateDCW, the sample document, DeleteDC.
inline bool PrintJob(DRVDEVMODE& dm) {
    HDC hdc = CreateDCW(u"WINSPOOL", u"Bench", nullptr, &dm.dm);
    const bool ok = hdc && rx::sample::PrintSampleDocument(hdc, u"Sample");
    if (hdc) DeleteDC(hdc);
    return ok;
}

}  // namespace rxjob
