// Printer data and debug output of the NT 4.0 graphics image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nt4/frontnt4.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"

using namespace rx::nt4;

// Reads a printer's country code through the engine and catches debug messages in a sink. The
// printer data needs a driver first, then a printer that names it, then an open handle.
TEST(FrontNt4, CountryCodeFromThePrinterData) {
    rxtest::TempRoot root;
    ASSERT_TRUE(RxAddPrinterDriver(u"RX NT4 Driver", u"RUVA6G1.DLL", u"RXDATA.DAT", u"RUVA6U1.DLL"));
    std::u16string port = rx::FromUtf8(rx::StatePath("out/job.prn"));
    ASSERT_TRUE(RxAddPrinter(u"NT4 Printer", u"RX NT4 Driver", port.c_str(), nullptr)) << GetLastError();
    HANDLE h = nullptr;
    // Storing printer data needs administrative access to the printer, which a default open may
    // not grant.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"NT4 Printer"), &h, &all));
    EXPECT_EQ(dwGetPrinterCountryCodeNt4(h), 1u);  // no value yet
    // Differs from the default of 1, so the check below cannot pass on a failed read.
    DWORD code = 49;
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"CountryCode"), REG_DWORD, reinterpret_cast<LPBYTE>(&code),
                              sizeof code),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(dwGetPrinterCountryCodeNt4(h), 49u);
    ClosePrinter(h);
    EXPECT_EQ(dwGetPrinterCountryCodeNt4(nullptr), 1u);
}

TEST(FrontNt4, DebugMessagesReachTheSink) {
    std::vector<std::string> lines;
    // The lambda captures nothing, so it converts to a plain function pointer; the vector travels
    // as the context argument.
    RxSetDebugSink([](const char* utf8, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->emplace_back(utf8); },
                   &lines);
    vDebugPrintNt4("%s (%d): %s failed.\n", "rvfaxnt", 445, "EngLoadModule");
    vDebugPrintNt4("%s (%d): %s failed.\n", "rvfaxnt", 451, "EngMapModule");
    // Removed before the ASSERT, which could return while the sink still points to the local
    // vector.
    RxSetDebugSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "rvfaxnt (445): EngLoadModule failed.\n");
    EXPECT_EQ(lines[1], "rvfaxnt (451): EngMapModule failed.\n");
}
