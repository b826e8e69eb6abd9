// The reservation lines of the NT 4.0 graphics image's job header.
#include <cstring>

#include "nt4/frontnt4.h"
#include "nt4/krt.h"
#include "vqcmn/frontend.h"
#include "vqcmn/frontpdev.h"

namespace rx::nt4 {

// Writes the PJL lines for a timed print from the job's five date fields and its switch. A null
// PDEV or a date of zeros writes nothing, a cleared switch gives just the OFF line, and each path
// returns TRUE.
BOOL bWriteTimerPrintNt4(FRONTPDEV* pfp) {
    if (!pfp) return TRUE;
    SHORT date[5];
    std::memcpy(date, pfp->job.asEsc6FFFFE18, sizeof date);
    if (!date[0] && !date[1] && !date[2] && !date[3] && !date[4]) return TRUE;
    if (pfp->job.adwIdentityFlags[3] == 0) {
        vStreamPrintf(pfp, "@PJL SET TIMERPRINT = %s\n", "OFF");
        return TRUE;
    }
    vStreamPrintf(pfp, "@PJL SET TIMERPRINT = %s\n", "ON");
    char when[32] = {};
    krt::sprintf(when, "%04d/%02d/%02d %02d:%02d", date[0], date[1], date[2], date[3], date[4]);
    vStreamPrintf(pfp, "@PJL SET RESERVATIONTIME = \"%s\"\n", when);
    return TRUE;
}

}  // namespace rx::nt4
