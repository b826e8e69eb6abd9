// Setup: the installer program. The application object is built before the
// entry runs; the framework's entry runs its start-up.
#include <cstdio>
#include <string>

#include "quilletapp.h"
#include "rx/paths.h"
#include "setupmang.h"
#ifdef RX_SETUP_MAIN_DIALOG
#include "quilletdlg.h"
#endif

#ifndef RX_SETUP_TEST_SWITCHES
static_assert(kAlwaysOffSwitches, "the product ends the hidden switches with 0");
#endif

CQuilletApp theApp;

int main() {
    // A state root that cannot be used is said as such before anything
    // fails in it.
    if (const std::string problem = rx::StateRootProblem(); !problem.empty()) {
        std::fprintf(stderr, "Setup: %s\n", problem.c_str());
        return 1;
    }
#ifdef RX_SETUP_MAIN_DIALOG
    InstallEnvironmentResponder();
    CQuilletApp::SetMainDialog(RunMainDialog);
#endif
    return AfxWinMain();
}
