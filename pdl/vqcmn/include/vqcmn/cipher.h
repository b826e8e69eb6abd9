// The secret-text cipher of the PJL job header: the complement transform of
// the stored secret texts, the key table and its lookup, DES (FIPS 46-3)
// in electronic-codebook mode, and the padding of the last block.
//
// The key table is a setting, not part of the code: the REG_BINARY value
// "CipherKeyTable" of HKEY_LOCAL_MACHINE\SOFTWARE\VARSEL TORDANE\PCL\Graphics,
// a list of 16-byte rows (i32 first id, i32 second id, 8 key bytes) ended by
// a row whose first id is -1; that row's key bytes are the fallback key. The
// values the package installs are in pdl/vqcmn/data/cipherkeys.txt. Key bytes
// are never written to any log.
//
// The loaders read the settings through the front end's run time
// (lReadCipherSetting, vqcmn/runtime.h), given the job's printer: the
// 2000/XP library reads the machine's values; the NT 4.0 kernel image,
// which has no registry, the printer's own copy of them (its data of the
// same names, which the NT 4.0 printer-interface library writes when the
// printer is installed). A null printer reads the machine's values there,
// and nothing in the kernel image.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

#define CIPHER_KEY_SUBKEY u"SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics"
#define CIPHER_KEY_VALUE u"CipherKeyTable"
#define CIPHER_KEY_ROWS_MAX 64
#define CIPHER_BLOCK 8

// Stored secret texts (complemented u16 units) by type and their limits.
#define SECRET_HOLDKEY 1     // secure-print password, 11 units
#define SECRET_BOXKEY 3      // user-box password, 64 units
#define SECRET_SECTIONKEY 4  // section key, 8 units
#define SECRET_MAX_UNITS 64

#pragma pack(push, 1)
struct CIPHERKEYROW {
    LONG lFirstId;   // -1 ends the table
    LONG lSecondId;
    BYTE abKey[8];
};
#pragma pack(pop)
static_assert(sizeof(CIPHERKEYROW) == 16);

// The key table of the setting, terminating row included. FALSE (and no
// rows) when the value is missing, is not a whole number of rows, has more
// than cMax rows before its end or has no terminating row.
BOOL bLoadCipherKeyTable(CIPHERKEYROW* pRows, int cMax, int* pcRows, HANDLE hPrinter = nullptr);
// Writes the key table (cRows rows, the last one the terminating row).
BOOL bStoreCipherKeyTable(const CIPHERKEYROW* pRows, int cRows);

// The key text of the printer's public box user is a setting too: the
// REG_SZ value "PublicBoxKey" beside the key table. The value the package
// installs is in pdl/vqcmn/data/publicboxkey.txt.
#define PUBLIC_BOX_KEY_VALUE u"PublicBoxKey"
#define PUBLIC_BOX_KEY_MAX 64
// The key text (at most cch - 1 units, always terminated); FALSE and an
// empty text when the value is missing, is not REG_SZ or is longer.
BOOL bLoadPublicBoxKey(WCHAR* pText, int cch, HANDLE hPrinter = nullptr);
BOOL bStorePublicBoxKey(LPCWSTR pText);

// The stored text of the type in plain form: pOut holds the type's limit
// plus one unit and is always terminated. A type other than 1, 3 or 4 gives
// an empty text.
void UninvertText(const WCHAR* pStored, WCHAR* pOut, int iType);

// The 8 key bytes of the row for (a, b) in a loaded table: the first row
// with first id a when b is 0, else the first row with second id b among
// the consecutive rows with first id a; the terminating row when none fits.
const BYTE* pSelectCipherKey(const CIPHERKEYROW* pTable, LONG a, LONG b);

// DES encryption of every whole 8-byte block in place with the 8-byte DES
// key (plain DES key order, parity bits ignored).
void vDesEncipherEcb(const BYTE* pKey, BYTE* pBuf, DWORD cb);

// Enciphers pBuf in place with the key of (a, b) from the setting (of the
// printer's job, see above). With
// fPad 1 it appends n bytes of value n (8 - remainder, 8 for none) and
// reports the length rounded down to 8 plus 8; pBuf must hold that many
// bytes. Otherwise it enciphers only whole blocks and reports cb. FALSE
// (buffer untouched, *pcbOut 0) when no key table is set.
BOOL EncipherSecret(BYTE* pBuf, DWORD cb, DWORD fPad, DWORD* pcbOut, LONG a, LONG b, HANDLE hPrinter = nullptr);

// The same with a given table (tests, and callers that loaded it once).
void vEncipherWithTable(const CIPHERKEYROW* pTable, BYTE* pBuf, DWORD cb, DWORD fPad, DWORD* pcbOut, LONG a,
                        LONG b);

// Clears memory that held a secret; never optimised away.
void vWipeSecret(void* pv, size_t cb);
