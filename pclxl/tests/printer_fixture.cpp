/*
 * Builds a printer whose port is a file and gives tests the steps of a job: a DEVMODE, a printer
 * DC, a run of empty pages and the bytes that reached the port. SetUp has to run first, since
 * JobDevmode opens the printer by the name registered there and Port reads the path given there as
 * its port. EngineGrayPage stands apart and needs no printer: it runs a drawing callback on a
 * memory bitmap and returns the result as gray.
 */
#include "printer_fixture.h"

#include <cstring>
#include <filesystem>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "settings/country.h"
#include "settings/optiondb.h"

namespace fs = std::filesystem;

void XlPrinter::SetUp() {
    for (const char* f : {"RUVA6G2.DLL", "RUVAXG2.DLL", "RUVA6T2.DLL", "VEDIZOZ.DLL"}) rxtest::InstallDeliverable(f);
    fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
    fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\out")));
    rxtest::WriteFile(rx::DriverDirectory() + "/RUVA6G2.INI",
                      "[Model ID]\r\n[UMPD Module]\r\n[FMRC Module]\r\n[Win9x 32bit Module]\r\n"
                      "[Finisher]\r\n[Overlays]\r\n");
    ASSERT_TRUE(RxAddPrinterDriver(u"RXA PCL XL Driver", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL"));
    ASSERT_TRUE(RxAddPrinter(kDevice, u"RXA PCL XL Driver", u"C:\\out\\job.prn", nullptr));
}

void XlPrinter::TearDown() {}

DRVDEVMODE XlPrinter::JobDevmode() {
    DRVDEVMODE dm;
    std::memset(&dm, 0, sizeof(dm));
    WCHAR name[32] = {};
    // The terminator is not copied; the zeroed array supplies it, so the device name must stay
    // under 32 characters.
    std::memcpy(name, kDevice, std::char_traits<char16_t>::length(kDevice) * sizeof(WCHAR));
    HANDLE hPrinter = nullptr;
    EXPECT_TRUE(OpenPrinterW(name, &hPrinter, nullptr));
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    EXPECT_NE(pdb, nullptr);
    EXPECT_TRUE(bInitDefaultDevmode(pdb, &dm, name, hPrinter));
    vCloseOptionDB(pdb);
    ClosePrinter(hPrinter);
    // Set after the defaults are filled in, so they cannot overwrite it.
    dm.priv.lpPDLType = 2;   // PCL XL
    return dm;
}

HDC XlPrinter::CreateDc(DRVDEVMODE& dm) { return CreateDCW(u"WINSPOOL", kDevice, nullptr, &dm.dm); }

BOOL XlPrinter::PrintEmptyPages(DRVDEVMODE& dm, int pages) {
    HDC hdc = CreateDc(dm);
    if (!hdc) return FALSE;
    DOCINFOW di{};
    di.cbSize = sizeof(di);
    di.lpszDocName = u"doc";
    BOOL ok = StartDocW(hdc, &di) > 0;
    // The first failing call ends the loop and skips EndDoc, but the DC is still deleted.
    for (int i = 0; ok && i < pages; ++i) ok = StartPage(hdc) > 0 && EndPage(hdc) > 0;
    ok = ok && EndDoc(hdc) > 0;
    DeleteDC(hdc);
    return ok;
}

std::string XlPrinter::Port() {
    const std::string path = rx::MapPath(std::u16string_view(u"C:\\out\\job.prn"));
    // A missing file reads as an empty string, so a job that delivered nothing compares equal to
    // "".
    return fs::exists(path) ? rxtest::ReadFile(path) : std::string();
}

rxtest::GrayPage EngineGrayPage(SIZE size, const std::function<void(HDC)>& draw) {
    rxtest::GrayPage page;
    // The negative height makes the rows run top-down, so row y starts at y * stride.
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bm || !bits) return page;
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, size.cx, size.cy, WHITENESS);
    draw(dc);
    page.width = size.cx;
    page.height = size.cy;
    page.gray.resize(static_cast<size_t>(size.cx) * size.cy);
    // DIB rows are padded to four bytes: a width of 5 takes 15 bytes, rounded up to 16.
    const size_t stride = (static_cast<size_t>(size.cx) * 3 + 3) / 4 * 4;
    const auto* p = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            const uint8_t* px = p + y * stride + x * 3;
            // Pixels are stored blue, green, red. The weights add up to 1000, so white stays 255
            // and pure red gives 76.
            page.gray[static_cast<size_t>(y) * size.cx + x] =
                static_cast<uint8_t>((px[2] * 299 + px[1] * 587 + px[0] * 114) / 1000);
        }
    // The bitmap must leave the DC before it can be deleted, and its bits go with it.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return page;
}
