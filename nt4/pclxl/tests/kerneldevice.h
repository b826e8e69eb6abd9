// The PCL XL renderer's kernel build linked into the test and driven the way
// the NT 4.0 engine drives RUVAXG1: a device whose driver files the engine
// names (RUVA6G1.DLL in the version-2 driver folder, so the INI file is
// RUVA6G1.INI beside it), an NT 4.0 printer for its handle, and settings
// images made by hand. Every spool record goes to a tap, and, when asked,
// on to the companion RUVAXF1 (loaded as the spooler loads it), whose
// output is what the printer receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pclxl/xlrender.h"
#include "rxtest.h"

struct TappedRecord {
    BYTE bType;
    std::string bytes;
};

class KernelXl : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // 600-dpi portrait letter, vector, monochrome, no overlay, the zeroed
    // front record behind it.
    static std::vector<BYTE> Image();
    static RENDERDEVMODE_PCLXL& Rdm(std::vector<BYTE>& b) { return *reinterpret_cast<RENDERDEVMODE_PCLXL*>(b.data()); }

    struct Device {
        HDEV hdev = nullptr;
        XLPDEV* pdev = nullptr;
        HSURF hsurf = nullptr;
        SURFOBJ* pso = nullptr;
        GDIINFO gi{};
        DEVINFO di{};
    };
    // What the engine names for the device's driver files.
    std::u16string driverPath_, dataFile_;
    // Enables a device and its surface (pdev null when enabling failed).
    Device Enable(std::vector<BYTE>& image, ULONG cPat = 0, HSURF* phsurf = nullptr, ULONG cjDevInfo = sizeof(DEVINFO));
    void Disable(Device& d);
    // The driver's INI file (RUVA6G1.INI in the driver folder).
    void WriteIni(const std::string& text);
    // A file at a Windows path.
    static void WriteWindowsFile(const std::u16string& path, const std::string& bytes);

    // Starts the companion: from now on the tapped records run through it.
    void StartCompanion();
    // Ends the companion's document; what the printer received.
    std::string EndCompanion();

    // The renderer's bytes: the payloads of the data records.
    std::string DataStream() const;
    const TappedRecord* Find(BYTE bType) const;

    rxtest::TempRoot root_;
    std::string versionDir_;
    HANDLE hPrinter_ = nullptr;
    std::vector<TappedRecord> records_;
    bool failOpen_ = false;
    void* companion_ = nullptr;   // the loaded RUVAXF1
    void* context_ = nullptr;     // its job context
};
