#include "printer_fixture.h"

#include <filesystem>
#include <fstream>

#include "rx/paths.h"
#include "rx/wstr.h"

namespace fs = std::filesystem;

void PrinterFixture::SetUp() {
    for (const char* f : {"RUVA6U2.DLL", "RUVA6G2.DLL", "RUVA5G2.DLL", "RUVA6T2.DLL", "VEDIZOZ.DLL", "RUVAQPN.DLL"})
        rxtest::InstallDeliverable(f);
    fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
    fs::create_directories(root_.path() + "/out");
    rxtest::WriteFile(rx::DriverDirectory() + "/RUVA6G2.INI",
                      "[Model ID]\r\n[UMPD Module]\r\n[FMRC Module]\r\n[Win9x 32bit Module]\r\n"
                      "[Finisher]\r\n[Overlays]\r\n");
    ASSERT_TRUE(RxAddPrinterDriver(u"RXA PCL Driver", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL"));
}

void PrinterFixture::TearDown() {
    for (HANDLE h : open_) ClosePrinter(h);
    if (lib_) FreeLibrary(lib_);
}

void PrinterFixture::SetCountry(int code) {
    rxtest::WriteFile(rx::StateRoot() + "/locale.ini", "[Locale]\nCountry=" + std::to_string(code) + "\n");
}

void PrinterFixture::SetUserName(const char* name) {
    rxtest::WriteFile(rx::StateRoot() + "/system.ini", std::string("[System]\nUserName=") + name + "\n");
}

void PrinterFixture::AddPrinter(const char* country) {
    if (country) SetCountry(std::stoi(country));
    std::u16string port = rx::FromUtf8(PortPath());
    ASSERT_TRUE(RxAddPrinter(kTestPrinter, u"RXA PCL Driver", port.c_str(), nullptr));
}

HANDLE PrinterFixture::Open(DWORD access) {
    HANDLE h = nullptr;
    std::u16string name(kTestPrinter);
    PRINTER_DEFAULTSW def{nullptr, nullptr, access};
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, &def));
    if (h) open_.push_back(h);
    return h;
}

std::vector<BYTE> PrinterFixture::StoredDefault() {
    HANDLE h = Open(PRINTER_ACCESS_USE);
    std::vector<BYTE> data(8192);
    DWORD type = 0, need = 0;
    if (GetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), &type, data.data(), static_cast<DWORD>(data.size()),
                        &need) != ERROR_SUCCESS)
        return {};
    data.resize(need);
    return data;
}

HMODULE PrinterFixture::Library() {
    if (!lib_) {
        std::u16string path = rx::DriverDirectoryW() + u"\\RUVA6U2.DLL";
        lib_ = LoadLibraryW(path.c_str());
    }
    return lib_;
}
