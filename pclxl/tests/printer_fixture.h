// A printer of the PCL XL renderer with a file port: the graphics library
// RUVA6G2.DLL with RUVAXG2.DLL behind it in the driver directory of a fresh
// state root, and the job DEVMODE that selects the PCL XL renderer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "printedpages.h"
#include "rx/wingdi.h"
#include "rxtest.h"
#include "settings/devmode.h"

class XlPrinter : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The printer's default job DEVMODE with the PCL XL renderer chosen.
    DRVDEVMODE JobDevmode();
    // A printer DC for the DEVMODE (null on failure, last error kept).
    HDC CreateDc(DRVDEVMODE& dm);
    // Prints pages empty pages through a printer DC; TRUE when every step succeeded.
    BOOL PrintEmptyPages(DRVDEVMODE& dm, int pages);
    std::string Port();

    static constexpr const char16_t* kDevice = u"PCLXL Test";
    rxtest::TempRoot root_;
};

// What the engine draws on a white 24-bit bitmap of the given size, as a
// gray page (0 black): the page a job's printed sheets are compared with.
rxtest::GrayPage EngineGrayPage(SIZE size, const std::function<void(HDC)>& draw);
