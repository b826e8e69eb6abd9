// The shell's printer commands: the command line of PrintUIEntryW split by
// the Windows rules, and the commands it refuses.
#include <gtest/gtest.h>

#include "rx/shellapi.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rxtest.h"

TEST(PrintUi, SplitsTheCommandLineByTheWindowsRules) {
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> args;
    };
    const Case cases[] = {
        {u"/n \"Office Printer\" /k", {u"/n", u"Office Printer", u"/k"}},
        {u"  /n\tplain  ", {u"/n", u"plain"}},
        {u"/n \"a\\\"b\" /k", {u"/n", u"a\"b", u"/k"}},          // \" is a quote
        {u"/n \"a\\\\\" /k", {u"/n", u"a\\", u"/k"}},            // \\" ends the quote after one backslash
        {u"/n a\\b\\c", {u"/n", u"a\\b\\c"}},                    // backslashes before no quote stay
        {u"/n \"say \"\"hi\"\"\"", {u"/n", u"say \"hi\""}},     // "" inside quotes
        {u"/n \"\" /k", {u"/n", u"", u"/k"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RxSplitCommandLine(c.line), c.args);
}

TEST(PrintUi, OffersTheTestPageOnly) {
    rxtest::TempRoot root;
    EXPECT_EQ(PrintUIEntryW(nullptr, nullptr, u"/n \"X\" /y", 1), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(PrintUIEntryW(nullptr, nullptr, u"/k", 1), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(PrintUIEntryW(nullptr, nullptr, u"/n \"Nobody\" /k", 1), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_FALSE(SHInvokePrinterCommandA(nullptr, PRINTACTION_OPEN, "Nobody", nullptr, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}
