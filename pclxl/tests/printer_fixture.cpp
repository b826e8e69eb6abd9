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
    std::memcpy(name, kDevice, std::char_traits<char16_t>::length(kDevice) * sizeof(WCHAR));
    HANDLE hPrinter = nullptr;
    EXPECT_TRUE(OpenPrinterW(name, &hPrinter, nullptr));
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    EXPECT_NE(pdb, nullptr);
    EXPECT_TRUE(bInitDefaultDevmode(pdb, &dm, name, hPrinter));
    vCloseOptionDB(pdb);
    ClosePrinter(hPrinter);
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
    for (int i = 0; ok && i < pages; ++i) ok = StartPage(hdc) > 0 && EndPage(hdc) > 0;
    ok = ok && EndDoc(hdc) > 0;
    DeleteDC(hdc);
    return ok;
}

std::string XlPrinter::Port() {
    const std::string path = rx::MapPath(std::u16string_view(u"C:\\out\\job.prn"));
    return fs::exists(path) ? rxtest::ReadFile(path) : std::string();
}
