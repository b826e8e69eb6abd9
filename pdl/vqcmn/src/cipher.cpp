// Secret-text cipher: complement transform, key table, DES-ECB and padding.
#include "vqcmn/cipher.h"

#include <cstdint>
#include <cstring>

#include "rx/winreg.h"
#include "vqcmn/runtime.h"

namespace {

// ---- DES (FIPS 46-3) -----------------------------------------------------------------
// Bit positions are 1-based from the most significant bit, as the standard
// writes them.

const BYTE kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                      62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                      57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                      61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// Undoes kIP: entry 58 here is 1, because kIP sends input bit 58 to output bit 1. The two tables
// have to change together or not at all.
const BYTE kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                      38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                      36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                      34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Widens 32 bits to 48 by letting neighbouring groups of six share two bits; bits 32 and 1 wrap
// around at both ends.
const BYTE kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                     12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                     22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const BYTE kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                     2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// The multiples of 8 are absent, so the lowest bit of each key byte has no influence on the
// result.
const BYTE kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                       10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                       63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                       14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries stay within 1 to 28 and the rest within 29 to 56, so the c half feeds the
// first four S-boxes and the d half the last four.
const BYTE kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                       26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                       51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, so both key halves are back at their starting position after the
// sixteenth round.
const BYTE kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const BYTE kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9, 7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5, 6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1, 3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3, 4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9, 14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Output bit i (from the top of an n-bit value) = input bit table[i] of an
// inBits-bit value.
uint64_t Permute(uint64_t in, int inBits, const BYTE* table, int n) {
    uint64_t out = 0;
    // Entries must lie in 1 to inBits, otherwise the shift count is out of range. With inBits 64,
    // entry 58 shifts right by 6 and picks the second highest bit of the lowest byte.
    for (int i = 0; i < n; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1u);
    return out;
}

// Expects v below 2^28. The mask drops what the left shift pushes past bit 27, and the right shift
// brings it back at the bottom: 0x8000000 rotated by 1 gives 1.
uint32_t Rotl28(uint32_t v, int s) { return ((v << s) | (v >> (28 - s))) & 0x0FFFFFFFu; }

// Fills sixteen 48-bit round keys, so pRoundKeys needs room for 16 entries. The rotations
// accumulate from round to round, so the keys can only be derived in this order.
void KeySchedule(const BYTE* pKey, uint64_t* pRoundKeys) {
    uint64_t k = 0;
    for (int i = 0; i < 8; ++i) k = (k << 8) | pKey[i];
    uint64_t cd = Permute(k, 64, kPC1, 56);
    uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFFu;
    uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFFu;
    for (int r = 0; r < 16; ++r) {
        c = Rotl28(c, kShifts[r]);
        d = Rotl28(d, kShifts[r]);
        pRoundKeys[r] = Permute((static_cast<uint64_t>(c) << 28) | d, 56, kPC2, 48);
    }
    k = 0;
    cd = 0;
}

// One round function: expand the half block, mix in the round key, replace each six bits by four
// through kS, then scatter the 32 bits with kP.
uint32_t Feistel(uint32_t r, uint64_t roundKey) {
    uint64_t x = Permute(r, 32, kE, 48) ^ roundKey;
    uint32_t s = 0;
    for (int i = 0; i < 8; ++i) {
        unsigned six = static_cast<unsigned>(x >> (42 - 6 * i)) & 0x3Fu;
        // The outer two bits choose the row and the inner four the column. For six = 101101 the
        // row is 3 and the column 6, so kS[0] is read at 3 * 16 + 6 = 54, which holds 1.
        unsigned row = ((six & 0x20u) >> 4) | (six & 1u);
        unsigned col = (six >> 1) & 0x0Fu;
        s = (s << 4) | kS[i][row * 16 + col];
    }
    return static_cast<uint32_t>(Permute(s, 32, kP, 32));
}

void EncipherBlock(const uint64_t* pRoundKeys, BYTE* pBlock) {
    uint64_t b = 0;
    for (int i = 0; i < 8; ++i) b = (b << 8) | pBlock[i];
    b = Permute(b, 64, kIP, 64);
    uint32_t l = static_cast<uint32_t>(b >> 32), r = static_cast<uint32_t>(b);
    for (int i = 0; i < 16; ++i) {
        uint32_t t = r;
        r = l ^ Feistel(r, pRoundKeys[i]);
        l = t;
    }
    // The halves go in with r on top, which undoes the swap of the last round. Without that, the
    // same rounds with the keys reversed would not restore the block.
    b = Permute((static_cast<uint64_t>(r) << 32) | l, 64, kFP, 64);
    for (int i = 7; i >= 0; --i) {
        pBlock[i] = static_cast<BYTE>(b);
        b >>= 8;
    }
}

// The table keeps each key as two little-endian 32-bit words; DES takes the
// bytes most significant first.
const BYTE kKeyOrder[8] = {3, 2, 1, 0, 7, 6, 5, 4};

// Longest text in WCHAR units, terminator not counted. An unknown type gives 0, which makes
// UninvertText produce an empty string.
int UnitLimit(int iType) {
    switch (iType) {
        case SECRET_HOLDKEY: return 11;
        case SECRET_BOXKEY: return 64;
        case SECRET_SECTIONKEY: return 8;
        default: return 0;
    }
}

}  // namespace

void vWipeSecret(void* pv, size_t cb) {
    if (!pv) return;
    // Writing through a volatile pointer keeps the compiler from dropping the clearing of a buffer
    // that is not read again.
    volatile BYTE* p = static_cast<volatile BYTE*>(pv);
    while (cb--) *p++ = 0;
}

// Works in place on whole blocks, each independent of the others, so equal blocks give equal
// results. Bytes after the last whole block stay as they are, and a null key or buffer makes the
// call do nothing.
void vDesEncipherEcb(const BYTE* pKey, BYTE* pBuf, DWORD cb) {
    if (!pKey || !pBuf) return;
    uint64_t roundKeys[16];
    KeySchedule(pKey, roundKeys);
    for (DWORD off = 0; off + CIPHER_BLOCK <= cb; off += CIPHER_BLOCK) EncipherBlock(roundKeys, pBuf + off);
    vWipeSecret(roundKeys, sizeof(roundKeys));
}

// Inverts each unit, for example stored 0xFFBE becomes 0x0041, 'A'. It stops at a stored zero or
// at the limit for iType, so pOut needs limit + 1 units: 12 for SECRET_HOLDKEY. A null pStored
// yields an empty string.
void UninvertText(const WCHAR* pStored, WCHAR* pOut, int iType) {
    if (!pOut) return;
    int limit = UnitLimit(iType);
    int i = 0;
    if (pStored) {
        for (; i < limit; ++i) {
            if (pStored[i] == 0) break;
            pOut[i] = static_cast<WCHAR>(pStored[i] ^ 0xFFFFu);
        }
    }
    pOut[i] = 0;
}

// Rows with the same lFirstId must be adjacent, since only the first such run is searched. With
// rows (1,5), (1,7), (2,3) and the end row, a=1 b=7 finds the second row and a=2 b=0 the third.
// The result points into pTable and lives no longer than it.
const BYTE* pSelectCipherKey(const CIPHERKEYROW* pTable, LONG a, LONG b) {
    if (!pTable) return nullptr;
    int count = 0;
    while (pTable[count].lFirstId != -1) ++count;
    for (int i = 0; i < count; ++i) {
        if (pTable[i].lFirstId != a) continue;
        if (b == 0) return pTable[i].abKey;
        for (int j = i; j < count && pTable[j].lFirstId == a; ++j)
            if (pTable[j].lSecondId == b) return pTable[j].abKey;
        break;
    }
    // The end row, marked by lFirstId -1, also carries a key: the fallback when a is not listed or
    // its run has no row for b.
    return pTable[count].abKey;
}

// Encrypts pBuf in place with the key chosen by a and b. With fPad 1 the output grows by one to
// CIPHER_BLOCK bytes, so the buffer must have that much room beyond cb. Without a table or buffer,
// *pcbOut stays 0.
void vEncipherWithTable(const CIPHERKEYROW* pTable, BYTE* pBuf, DWORD cb, DWORD fPad, DWORD* pcbOut, LONG a,
                        LONG b) {
    if (pcbOut) *pcbOut = 0;
    const BYTE* pRow = pSelectCipherKey(pTable, a, b);
    if (!pRow || !pBuf) return;
    BYTE key[8];
    for (int i = 0; i < 8; ++i) key[i] = pRow[kKeyOrder[i]];
    DWORD whole = cb - cb % CIPHER_BLOCK;
    vDesEncipherEcb(key, pBuf, whole);
    DWORD cbOut = cb;
    if (fPad == 1) {
        DWORD r = cb - whole;
        // Each padding byte holds the number of bytes added. With 8-byte blocks, cb 13 gets three
        // bytes of 3 and ends at 16; cb 16 gets a full block of 8s and ends at 24, so a reader can
        // always tell how much to strip.
        BYTE n = static_cast<BYTE>(CIPHER_BLOCK - r);
        for (DWORD i = r; i < CIPHER_BLOCK; ++i) pBuf[whole + i] = n;
        vDesEncipherEcb(key, pBuf + whole, CIPHER_BLOCK);
        cbOut = whole + CIPHER_BLOCK;
    }
    vWipeSecret(key, sizeof(key));
    if (pcbOut) *pcbOut = cbOut;
}

// Succeeds only if an end row turns up among the first cMax rows, because pSelectCipherKey walks
// the table until it meets one. *pcRows includes that row, so an end row at index 2 reports 3;
// rows after it are not copied.
BOOL bLoadCipherKeyTable(CIPHERKEYROW* pRows, int cMax, int* pcRows, HANDLE hPrinter) {
    if (pcRows) *pcRows = 0;
    if (!pRows || cMax < 1 || cMax > CIPHER_KEY_ROWS_MAX) return FALSE;
    BYTE raw[CIPHER_KEY_ROWS_MAX * sizeof(CIPHERKEYROW)];
    DWORD cb = sizeof(raw);
    DWORD type = 0;
    BOOL ok = FALSE;
    LONG rc = lReadCipherSetting(hPrinter, CIPHER_KEY_VALUE, &type, raw, &cb);
    // The value must be binary and a whole number of rows; a partial row would leave the last key
    // incomplete.
    if (rc == ERROR_SUCCESS && type == REG_BINARY && cb > 0 && cb <= sizeof(raw) && cb % sizeof(CIPHERKEYROW) == 0) {
        int rows = static_cast<int>(cb / sizeof(CIPHERKEYROW));
        for (int i = 0; i < rows && i < cMax; ++i) {
            std::memcpy(&pRows[i], raw + i * sizeof(CIPHERKEYROW), sizeof(CIPHERKEYROW));
            if (pRows[i].lFirstId == -1) {
                if (pcRows) *pcRows = i + 1;
                ok = TRUE;
                break;
            }
        }
        // Rows already copied hold keys, so a table without an end row is cleared over the
        // caller's whole array before the call fails.
        if (!ok) vWipeSecret(pRows, sizeof(CIPHERKEYROW) * static_cast<size_t>(cMax));
    }
    vWipeSecret(raw, sizeof(raw));
    return ok;
}

BOOL bStoreCipherKeyTable(const CIPHERKEYROW* pRows, int cRows) {
    // The last row has to be the end row, or bLoadCipherKeyTable would refuse the stored table. A
    // single end row is valid and gives one key for all ids.
    if (!pRows || cRows < 1 || cRows > CIPHER_KEY_ROWS_MAX || pRows[cRows - 1].lFirstId != -1) return FALSE;
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, CIPHER_KEY_SUBKEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS)
        return FALSE;
    LONG rc = RegSetValueExW(hKey, CIPHER_KEY_VALUE, 0, REG_BINARY, reinterpret_cast<const BYTE*>(pRows),
                             static_cast<DWORD>(cRows * sizeof(CIPHERKEYROW)));
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS;
}

// On failure pText is an empty string, provided it is non-null and cch is at least 1. The text
// must fit with its terminator: cch 10 takes up to 9 units.
BOOL bLoadPublicBoxKey(WCHAR* pText, int cch, HANDLE hPrinter) {
    if (!pText || cch < 1) return FALSE;
    pText[0] = 0;
    WCHAR raw[PUBLIC_BOX_KEY_MAX + 2] = {};
    DWORD cb = sizeof(raw) - sizeof(WCHAR);  // room for a terminator the value may lack
    DWORD type = 0;
    BOOL ok = FALSE;
    LONG rc = lReadCipherSetting(hPrinter, PUBLIC_BOX_KEY_VALUE, &type, reinterpret_cast<BYTE*>(raw), &cb);
    if (rc == ERROR_SUCCESS && type == REG_SZ) {
        int n = 0;
        while (n < PUBLIC_BOX_KEY_MAX + 1 && raw[n]) ++n;
        // The scan stops at PUBLIC_BOX_KEY_MAX + 1, so a count above the maximum means the stored
        // text is too long. It is refused rather than cut.
        if (n < cch && n <= PUBLIC_BOX_KEY_MAX) {
            std::memcpy(pText, raw, static_cast<size_t>(n) * sizeof(WCHAR));
            pText[n] = 0;
            ok = TRUE;
        }
    }
    vWipeSecret(raw, sizeof(raw));
    return ok;
}

// Accepts at most PUBLIC_BOX_KEY_MAX units, the same limit the loader applies. The count gives up
// one past the limit, so an overlong text is not read to its end.
BOOL bStorePublicBoxKey(LPCWSTR pText) {
    if (!pText) return FALSE;
    int n = 0;
    while (n <= PUBLIC_BOX_KEY_MAX && pText[n]) ++n;
    if (n > PUBLIC_BOX_KEY_MAX) return FALSE;
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, CIPHER_KEY_SUBKEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS)
        return FALSE;
    LONG rc = RegSetValueExW(hKey, PUBLIC_BOX_KEY_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(pText),
                             static_cast<DWORD>((n + 1) * sizeof(WCHAR)));
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS;
}

// Loads the key table anew for each call and clears it afterwards. The buffer needs the same spare
// room as for vEncipherWithTable. FALSE means no buffer or no usable table, and pBuf is then
// unchanged.
BOOL EncipherSecret(BYTE* pBuf, DWORD cb, DWORD fPad, DWORD* pcbOut, LONG a, LONG b, HANDLE hPrinter) {
    if (pcbOut) *pcbOut = 0;
    CIPHERKEYROW table[CIPHER_KEY_ROWS_MAX];
    int rows = 0;
    if (!pBuf || !bLoadCipherKeyTable(table, CIPHER_KEY_ROWS_MAX, &rows, hPrinter)) return FALSE;
    vEncipherWithTable(table, pBuf, cb, fPad, pcbOut, a, b);
    vWipeSecret(table, sizeof(table));
    return TRUE;
}
