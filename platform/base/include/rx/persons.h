// The people of a state root: the person a program runs for (GetUserNameW)
// and the person of the machine's login. Each person has their own
// HKEY_CURRENT_USER and profile folder (rx/userenv.h).
#pragma once

#include <string>

#include "rx/wintypes.h"

namespace rx {

// The person GetUserNameW names (RX_USER_NAME, else system.ini's UserName,
// else the Linux account); empty when it names none.
RXAPI std::u16string UserName();

// The person of the machine's login: the one GetUserNameW names when
// RX_USER_NAME is not set (system.ini's UserName, else the Linux account).
RXAPI std::u16string LoginUserName();

// The folder below "C:\Documents and Settings" that held the Linux
// account's My Documents before every person had their own: the account's
// name with every character but letters, digits, ".", "-" and "_" made
// "_" ("user" when nothing is left).
RXAPI std::u16string AccountFolderName();

}  // namespace rx
