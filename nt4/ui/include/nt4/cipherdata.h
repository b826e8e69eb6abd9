// The secret-text cipher's settings of an NT 4.0 printer. Its graphics
// library runs in kernel mode, where the registry does not exist, and reads
// the key table and the public box key text (vqcmn/cipher.h) from the
// printer's data instead; the printer-interface library copies them there
// from the machine's values when the printer is installed.
#pragma once

#include "rx/wintypes.h"

namespace rx::nt4 {

// Copies "CipherKeyTable" and "PublicBoxKey" of HKEY_LOCAL_MACHINE,
// CIPHER_KEY_SUBKEY, with their types, into the printer's data of the same
// names (the printer opened for its administration). A value the machine
// lacks is left as the printer has it. TRUE when both were copied.
BOOL bCopyCipherSettingsNt4(HANDLE hPrinter);

}  // namespace rx::nt4
