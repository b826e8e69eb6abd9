// rxprint: prints the built-in sample document through the application-side
// device context to the printer "RX PCL 5e Printer" and writes the job to a
// file. Exit codes: 0 printed, 1 the job failed, 2 bad options.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxprint.h"
#include "sample_document.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"

namespace {

namespace fs = std::filesystem;

std::string BinDir() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The driver's default DEVMODE for the printer, with the options applied.
bool JobDevmode(const rxprint::Options& o, DRVDEVMODE& dm, std::string& error) {
    std::memset(&dm, 0, sizeof(dm));
    WCHAR name[64] = {};
    rx::WCopy(name, 64, rxprint::kPrinterName);
    HANDLE hPrinter = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name, &hPrinter, &access)) {
        error = "cannot open the printer (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    BOOL ok = pdb && bInitDefaultDevmode(pdb, &dm, name, hPrinter);
    // The printer speaks PCL 5e: its stored default (written when it was
    // added), whose device options every job takes, says so.
    if (ok) {
        DRVDEVMODE stored{};
        bReadStoredDevmode(hPrinter, &stored, 0, name, 0, pdb);
        if (stored.priv.lpPDLType != 1) {
            stored.priv.lpPDLType = 1;
            bWritePrinterDataValue(hPrinter, 0, u"HOLVE NT", &stored, sizeof stored, REG_BINARY);
        }
    }
    if (pdb) vCloseOptionDB(pdb);
    ClosePrinter(hPrinter);
    if (!ok) {
        error = "cannot build the driver's default DEVMODE";
        return false;
    }
    dm.priv.lpPDLType = 1;  // PCL 5e
    dm.priv.lpGraphicsMode = o.vector ? 2 : 1;
    dm.priv.bGraphicsClass = o.vector ? 2 : 3;
    dm.dm.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_DUPLEX;
    dm.dm.dmOrientation = o.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm.dm.dmPaperSize = o.paper;
    dm.dm.dmCopies = o.copies;
    dm.dm.dmPrintQuality = o.resolution;
    dm.dm.dmYResolution = o.resolution;
    dm.dm.dmDuplex = o.duplex;
    if (o.nup > 1) {
        // The code comes from the option database (the PJL writer and the
        // binding rules know the codes it offers).
        dm.priv.Layout_Check = 1;
        dm.priv.lpLayout = o.layoutCode;
        dm.priv.bLayoutSheets = 1;
        dm.priv.env.Nup_Check = 1;
    }
    return true;
}

const char* DuplexName(short d) { return d == DMDUP_VERTICAL ? "long edge" : d == DMDUP_HORIZONTAL ? "short edge" : "none"; }

}  // namespace

int main(int argc, char** argv) {
    rxprint::Options o;
    std::string error;
    rxprint::Offers offers;
    if (!rxprint::ReadOffers(offers, error)) {
        std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        return 1;
    }
    if (!rxprint::ParseOptions(argc, argv, offers, o, error)) {
        std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(rxprint::UsageText(offers).c_str(), stdout);
        return 0;
    }
    if (o.pdl == "pclxl") {
        std::fprintf(stderr, "rxprint: the PCL XL renderer is not built yet; use --pdl pcl5e\n");
        return 2;
    }
    {
        std::error_code dirEc;
        if (fs::is_directory(o.output, dirEc)) {
            std::fprintf(stderr, "rxprint: --output %s is a folder; name a file\n", o.output.c_str());
            return 2;
        }
    }
    if (!rxprint::SetUp(o, BinDir(), error)) {
        std::fprintf(stderr, "rxprint: set-up failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("rxprint: state root %s, driver directory %s\n", rx::StateRoot().c_str(), rx::DriverDirectory().c_str());

    DRVDEVMODE dm;
    if (!JobDevmode(o, dm, error)) {
        std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        return 1;
    }
    // Remove the previous job so that a failed job leaves no stale file.
    std::error_code ec;
    if (fs::is_regular_file(o.output, ec)) fs::remove(o.output, ec);

    HDC hdc = CreateDCW(u"WINSPOOL", rxprint::kPrinterName, nullptr, &dm.dm);
    if (!hdc) {
        std::fprintf(stderr, "rxprint: cannot create the printer's device context (error %u)\n",
                     static_cast<unsigned>(GetLastError()));
        return 1;
    }
    const int width = GetDeviceCaps(hdc, HORZRES), height = GetDeviceCaps(hdc, VERTRES);
    const int dpi = GetDeviceCaps(hdc, LOGPIXELSX);
    const int offsetX = GetDeviceCaps(hdc, PHYSICALOFFSETX), offsetY = GetDeviceCaps(hdc, PHYSICALOFFSETY);
    const int paperW = GetDeviceCaps(hdc, PHYSICALWIDTH), paperH = GetDeviceCaps(hdc, PHYSICALHEIGHT);
    const bool printed = o.frame ? rx::sample::PrintFrameDocument(hdc, u"RX frame")
                                 : rx::sample::PrintSampleDocument(hdc, u"RX sample document");
    const DWORD printError = printed ? 0 : GetLastError();
    DeleteDC(hdc);
    if (!printed) {
        std::fprintf(stderr, "rxprint: the job failed (error %u)\n", static_cast<unsigned>(printError));
        return 1;
    }

    WCHAR target[520] = {};
    ULONGLONG bytes = 0;
    if (!RxGetLastDelivery(rxprint::kPrinterName, target, 520, &bytes)) {
        std::fprintf(stderr, "rxprint: the spooler reports no finished job\n");
        return 1;
    }
    // The delivery must be this job's: the file is there with every byte.
    const auto size = fs::file_size(o.output, ec);
    if (ec || size != bytes) {
        std::fprintf(stderr, "rxprint: the job did not reach %s (the spooler reports %llu bytes to %s)\n",
                     o.output.c_str(), static_cast<unsigned long long>(bytes), rx::ToUtf8(target).c_str());
        return 1;
    }
    const int pages = o.frame ? 1 : rx::sample::kSamplePageCount;
    const int sides = (pages + o.nup - 1) / o.nup;
    std::printf("rxprint: printed the %s: %d pages (%d per sheet: %d page sides), %d cop%s\n",
                o.frame ? "frame document" : "sample document", pages,
                o.nup, sides, o.copies, o.copies == 1 ? "y" : "ies");
    std::printf("rxprint: PCL 5e, %s output, %s %s, %d dpi (page %d x %d pixels), duplex %s\n",
                o.vector ? "vector" : "raster", o.paperName.c_str(), o.landscape ? "landscape" : "portrait", dpi,
                width, height, DuplexName(o.duplex));
    std::printf("rxprint: printable area at %d,%d of a paper of %d x %d pixels\n", offsetX, offsetY, paperW, paperH);
    if (dpi > 0 && dpi != o.resolution) {
        std::fprintf(stderr, "rxprint: the job printed at %d dpi instead of %d dpi\n", dpi, o.resolution);
        return 1;
    }
    std::printf("rxprint: job of %llu bytes written to %s\n", static_cast<unsigned long long>(bytes),
                rx::ToUtf8(target).c_str());
    return 0;
}
