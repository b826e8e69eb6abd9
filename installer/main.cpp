// Setup: the installer program. The application object is built before the
// entry runs; the framework's entry runs its start-up.
#include "quilletapp.h"
#include "setupmang.h"
#ifdef RX_SETUP_MAIN_DIALOG
#include "quilletdlg.h"
#endif

#ifndef RX_SETUP_TEST_SWITCHES
static_assert(kAlwaysOffSwitches, "the product ends the hidden switches with 0");
#endif

CQuilletApp theApp;

int main() {
#ifdef RX_SETUP_MAIN_DIALOG
    InstallEnvironmentResponder();
    CQuilletApp::SetMainDialog(RunMainDialog);
#endif
    return AfxWinMain();
}
