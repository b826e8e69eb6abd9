// A fresh state root with the driver package installed (RUVA6U2.DLL as the
// configuration file of the printer "RXA Test", the graphics library and
// the PCL 5e renderer behind it) and the entry points of the installed
// printer-interface library.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rx/winbase.h"
#include "rx/winddiui.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "settings/devmode.h"

inline constexpr char16_t kTestPrinter[] = u"RXA Test";

class PrinterFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the printer (its port a file under the root); the library hears
    // PRINTER_EVENT_INITIALIZE.
    void AddPrinter(const char* country = nullptr);
    std::string PortPath() const { return root_.path() + "/out/job.prn"; }
    // The printer's stored default "HOLVE NT" (empty when missing).
    std::vector<BYTE> StoredDefault();
    HANDLE Open(DWORD access = PRINTER_ALL_ACCESS);
    void SetCountry(int code);
    void SetUserName(const char* name);
    // The installed library and one of its exports.
    HMODULE Library();
    template <class F>
    F Proc(const char* name) {
        return reinterpret_cast<F>(GetProcAddress(Library(), name));
    }

    rxtest::TempRoot root_;
    HMODULE lib_ = nullptr;
    std::vector<HANDLE> open_;
};
