// Helpers of the device-context tests: a state root with the test drivers
// installed, printers on them, the drivers' state, and pixel counts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rx/keptlibrary.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "testdriver.h"

namespace dctest {

namespace fs = std::filesystem;

inline DEVMODEW Devmode(short dpi, bool mono, short widthMm10 = 0, short lengthMm10 = 0) {
    DEVMODEW dm{};
    const char16_t name[] = u"RXT";
    for (int i = 0; name[i]; ++i) dm.dmDeviceName[i] = name[i];
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmSpecVersion = 0x401;
    dm.dmFields = DM_PRINTQUALITY | DM_COLOR;
    dm.dmPrintQuality = dpi;
    dm.dmYResolution = dpi;
    dm.dmColor = mono ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    if (widthMm10) {
        dm.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
        dm.dmPaperWidth = widthMm10;
        dm.dmPaperLength = lengthMm10;
    }
    return dm;
}

// A fresh state root with the test drivers and RXTUI.DLL in its driver
// directory, and the log of events and DDI calls.
class PrinterEnv {
public:
    PrinterEnv() {
        fs::create_directories(rx::DriverDirectory());
        for (const char* name : {"RXTPLAIN.DLL", "RXTHOOK.DLL", "RXTBAND.DLL", "RXTUI.DLL"})
            fs::copy_file(fs::path(RX_GDI_TESTDRIVER_DIR) / name, fs::path(rx::DriverDirectory()) / name,
                          fs::copy_options::overwrite_existing);
        log_ = root_.path() + "/rxt.log";
        setenv("RXT_LOG", log_.c_str(), 1);
        out_ = root_.path() + "/out";
        fs::create_directories(out_);
    }
    ~PrinterEnv() {
        // The drivers' libraries are kept loaded after the last DC: let this
        // root's go while its log is still the one named.
        rx::DropUnusedKeptLibraries();
        for (const char* v :
             {"RXT_LOG", "RXT_UI_FAIL", "RXT_UI_DPI", "RXT_UI_STAMP", "RXT_FAIL_ENABLE", "RXT_FAIL_RESET"})
            unsetenv(v);
        for (HMODULE h : kept_) FreeLibrary(h);
    }
    PrinterEnv(const PrinterEnv&) = delete;
    PrinterEnv& operator=(const PrinterEnv&) = delete;

    // A printer on one of the test drivers; its port is a file under out/.
    std::string AddPrinter(const char16_t* printer, const char16_t* driverFile, const DEVMODEW* dm,
                           const char16_t* uiFile = u"RXTUI.DLL") {
        std::u16string driverName = std::u16string(u"Driver ") + printer;
        EXPECT_TRUE(RxAddPrinterDriver(driverName.c_str(), driverFile, driverFile, uiFile));
        std::string port = out_ + "/" + std::to_string(++printers_) + ".prn";
        std::u16string port16(port.begin(), port.end());
        EXPECT_TRUE(RxAddPrinter(printer, driverName.c_str(), port16.c_str(), dm));
        return port;
    }

    // The driver's state; the module stays loaded until the end of the test.
    RxtState* Driver(const char16_t* file) {
        HMODULE h = LoadLibraryW(file);
        if (!h) return nullptr;
        kept_.push_back(h);
        auto fn = reinterpret_cast<PFN_RxTestDriverState>(GetProcAddress(h, "RxTestDriverState"));
        return fn ? fn() : nullptr;
    }

    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string s; std::getline(in, s);) lines.push_back(s);
        return lines;
    }
    void ClearLog() const { std::ofstream(log_, std::ios::trunc); }
    const std::string& root() const { return root_.path(); }

private:
    rxtest::TempRoot root_;
    std::string log_, out_;
    int printers_ = 0;
    std::vector<HMODULE> kept_;
};

// Pixels of a page a test driver printed.
class Page {
public:
    explicit Page(const RxtPage& p) : p_(p) {}
    LONG cx() const { return p_.cx; }
    LONG cy() const { return p_.cy; }
    COLORREF at(LONG x, LONG y) const {
        const uint8_t* row = p_.bits.data() + static_cast<size_t>(p_.stride) * y;
        if (p_.format == BMF_1BPP) return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFF : 0;
        const uint8_t* px = row + x * 3;
        return RGB(px[2], px[1], px[0]);
    }
    bool ink(LONG x, LONG y) const { return at(x, y) != 0xFFFFFF; }
    // Pixels in rc (clipped to the page) that match.
    template <typename F>
    long count(RECT rc, F f) const {
        long n = 0;
        for (LONG y = std::max<LONG>(rc.top, 0); y < std::min<LONG>(rc.bottom, p_.cy); ++y)
            for (LONG x = std::max<LONG>(rc.left, 0); x < std::min<LONG>(rc.right, p_.cx); ++x) n += f(at(x, y));
        return n;
    }
    long inkIn(RECT rc) const {
        return count(rc, [](COLORREF c) { return c != 0xFFFFFF; });
    }
    long colorIn(RECT rc, COLORREF c) const {
        return count(rc, [c](COLORREF v) { return v == c; });
    }

private:
    const RxtPage& p_;
};

inline long Area(RECT r) { return std::max<long>(0, r.right - r.left) * std::max<long>(0, r.bottom - r.top); }
inline RECT Inset(RECT r, LONG d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

}  // namespace dctest
