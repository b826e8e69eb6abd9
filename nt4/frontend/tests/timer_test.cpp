// The reservation lines of the NT 4.0 job header, through a stream of the
// test's own.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "nt4/frontnt4.h"
#include "vqcmn/frontend.h"
#include "vqcmn/frontpdev.h"

namespace {
// Collects what bWriteTimerPrintNt4 prints. The test defines vStreamPrintf itself, so the lines
// land in this string and are compared as a whole with the expected text.
std::string g_stream;
}  // namespace

// The front end's stream, as the graphics image links it.
INT vStreamPrintf(FRONTPDEV*, const char* pszFormat, ...) {
    // Longer output would be cut here, though vsnprintf still returns the full length; the lines
    // of these cases fit easily.
    char line[256];
    va_list args;
    va_start(args, pszFormat);
    int n = std::vsnprintf(line, sizeof line, pszFormat, args);
    va_end(args);
    g_stream += line;
    return n;
}

TEST(FrontNt4Timer, ReservationLines) {
    struct Case {
        const char* name;
        SHORT date[5];
        DWORD on;
        const char* lines;
    };
    // A date of zeros writes nothing even with the switch on, yet a single non-zero field is
    // enough for both lines.
    const Case cases[] = {
        {"no date", {0, 0, 0, 0, 0}, 1, ""},
        {"switch off", {2026, 12, 24, 8, 5}, 0, "@PJL SET TIMERPRINT = OFF\n"},
        {"switch on", {2026, 12, 24, 8, 5}, 1,
         "@PJL SET TIMERPRINT = ON\n@PJL SET RESERVATIONTIME = \"2026/12/24 08:05\"\n"},
        {"one field", {0, 0, 0, 0, 7}, 1, "@PJL SET TIMERPRINT = ON\n@PJL SET RESERVATIONTIME = \"0000/00/00 00:07\"\n"},
    };
    auto pfp = std::make_unique<FRONTPDEV>();
    for (const Case& c : cases) {
        std::memset(pfp.get(), 0, sizeof(FRONTPDEV));
        // Five SHORTs in the order year, month, day, hour, minute.
        std::memcpy(pfp->job.asEsc6FFFFE18, c.date, sizeof c.date);
        pfp->job.adwIdentityFlags[3] = c.on;
        g_stream.clear();
        EXPECT_TRUE(rx::nt4::bWriteTimerPrintNt4(pfp.get())) << c.name;
        EXPECT_EQ(g_stream, c.lines) << c.name;
    }
}
