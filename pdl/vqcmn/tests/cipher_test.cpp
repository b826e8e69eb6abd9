// Secret-text cipher: DES against published vectors, padding, key lookup,
// the complement transform and the key table setting.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rx/winreg.h"
#include "rxtest.h"
#include "vqcmn/cipher.h"

namespace {

// Turns each pair of hex digits into one byte, so "0123" gives 01 23. The loop bound drops a last
// odd digit, and std::stoi throws on a pair that does not begin with a number.
std::vector<BYTE> Hex(const std::string& s) {
    std::vector<BYTE> v;
    for (size_t i = 0; i + 1 < s.size(); i += 2) v.push_back(static_cast<BYTE>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return v;
}

// The key table the package installs (pdl/vqcmn/data/cipherkeys.txt).
std::vector<CIPHERKEYROW> ShippedTable() {
    // If the file cannot be opened, the first getline fails and the result is an empty vector;
    // KeysComeFromTheSetting catches that with its check for three rows.
    std::ifstream in(std::string(RX_SOURCE_DIR) + "/pdl/vqcmn/data/cipherkeys.txt");
    std::vector<CIPHERKEYROW> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        CIPHERKEYROW r{};
        std::string key;
        ls >> r.lFirstId >> r.lSecondId >> key;
        auto b = Hex(key);
        // Copies eight bytes whatever Hex returned, so a row of the file must give its key as at
        // least 16 hex digits after the two ids.
        std::memcpy(r.abKey, b.data(), 8);
        rows.push_back(r);
    }
    return rows;
}

// Row bytes for a DES key: the table keeps two little-endian words.
CIPHERKEYROW RowForDesKey(LONG a, LONG b, const std::string& desKeyHex) {
    auto k = Hex(desKeyHex);
    // Reverses the bytes inside each half of the key: 0123456789abcdef is stored as 67 45 23 01 ef
    // cd ab 89. Rows built this way encipher like vDesEncipherEcb with the plain key, which the
    // tests below rely on for their expected values.
    CIPHERKEYROW r{a, b, {k[3], k[2], k[1], k[0], k[7], k[6], k[5], k[4]}};
    return r;
}

// Checks vDesEncipherEcb alone, without key table or padding. Later tests use the same function as
// their reference, so look here first when several of them fail together.
TEST(DesTest, PublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        // FIPS 81, appendix B (ECB): "Now is the time for all ".
        {"0123456789abcdef", "4e6f77206973207468652074696d6520666f7220616c6c20",
         "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"},
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
        // Variable-plaintext known answer (key 01..01).
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
    };
    for (const Case& c : cases) {
        auto key = Hex(c.key);
        auto buf = Hex(c.plain);
        // Enciphers in place, and the size is a whole number of blocks: 24 bytes, or three blocks,
        // for the first case and 8 for the others.
        vDesEncipherEcb(key.data(), buf.data(), static_cast<DWORD>(buf.size()));
        EXPECT_EQ(buf, Hex(c.cipher)) << c.key << " " << c.plain;
    }
}

// Eleven bytes hold one whole block and three bytes over. With the padding argument at 0 only the
// first eight change, and the reported size stays 11.
TEST(DesTest, TrailingPartStaysPlainWithoutPadding) {
    auto key = Hex("0123456789abcdef");
    BYTE buf[11] = {'N', 'o', 'w', ' ', 'i', 's', ' ', 't', 'x', 'y', 'z'};
    CIPHERKEYROW table[2] = {RowForDesKey(3, 0, "0123456789abcdef"), {-1, 0, {}}};
    DWORD cb = 0;
    vEncipherWithTable(table, buf, sizeof(buf), 0, &cb, 3, 0);
    EXPECT_EQ(cb, 11u);
    // Equals the first block of the 24-byte case in PublishedVectors, because "Now is t" is the
    // same plain block under the same key.
    EXPECT_EQ(std::vector<BYTE>(buf, buf + 8), Hex("3fa40e8a984d4815"));
    EXPECT_EQ(buf[8], 'x');
    EXPECT_EQ(buf[10], 'z');
}

// Padding is added even when the length is already a multiple of 8: 64 bytes gain a whole block of
// eights, so the caller's buffer must have room for 72.
TEST(CipherTest, SixtyFourBytesPadToSeventyTwo) {
    CIPHERKEYROW table[2] = {RowForDesKey(3, 0, "0123456789abcdef"), {-1, 0, {}}};
    BYTE buf[73];
    std::memset(buf, '+', sizeof(buf));
    DWORD cb = 0;
    vEncipherWithTable(table, buf, 64, 1, &cb, 3, 0);
    ASSERT_EQ(cb, 72u);
    BYTE plus[8], eights[8];
    std::memset(plus, '+', 8);
    std::memset(eights, 8, 8);
    auto key = Hex("0123456789abcdef");
    vDesEncipherEcb(key.data(), plus, 8);
    vDesEncipherEcb(key.data(), eights, 8);
    // Blocks are enciphered independently, so eight equal plain blocks give eight equal results
    // and one reference block is enough.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(0, std::memcmp(buf + 8 * i, plus, 8)) << i;
    EXPECT_EQ(0, std::memcmp(buf + 64, eights, 8));
}

TEST(CipherTest, PaddingCountsTheRemainder) {
    CIPHERKEYROW table[2] = {RowForDesKey(3, 0, "133457799bbcdff1"), {-1, 0, {}}};
    auto key = Hex("133457799bbcdff1");
    for (DWORD len : {0u, 3u, 7u, 8u, 13u}) {
        BYTE buf[24] = {};
        for (DWORD i = 0; i < len; ++i) buf[i] = static_cast<BYTE>('a' + i);
        BYTE expect[24] = {};
        std::memcpy(expect, buf, len);
        // For len 13, whole is 8 and n is 3: bytes 13 to 15 become 3 and 16 bytes are enciphered.
        // For len 0, n is 8 and the padding block is the entire result.
        DWORD whole = len - len % 8;
        BYTE n = static_cast<BYTE>(8 - len % 8);
        for (DWORD i = len; i < whole + 8; ++i) expect[i] = n;
        vDesEncipherEcb(key.data(), expect, whole + 8);
        DWORD cb = 0;
        vEncipherWithTable(table, buf, len, 1, &cb, 3, 0);
        EXPECT_EQ(cb, whole + 8) << len;
        EXPECT_EQ(0, std::memcmp(buf, expect, whole + 8)) << len;
    }
}

TEST(CipherTest, KeyOrderOfTheTableMatters) {
    // A row holding the bytes in plain DES order enciphers with another key.
    auto key = Hex("0123456789abcdef");
    CIPHERKEYROW table[2] = {{3, 0, {}}, {-1, 0, {}}};
    // Goes around RowForDesKey, so the bytes 01 23 45 67 are read as a little-endian word and act
    // as 67 45 23 01. The result must then differ from the reference.
    std::memcpy(table[0].abKey, key.data(), 8);
    BYTE a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8];
    std::memcpy(b, a, 8);
    DWORD cb;
    vEncipherWithTable(table, a, 8, 0, &cb, 3, 0);
    vDesEncipherEcb(key.data(), b, 8);
    EXPECT_NE(0, std::memcmp(a, b, 8));
}

// The first key byte of each row serves as a tag that tells which row was picked. The row with
// first id -1 ends the table and is also the fallback, so a failed lookup still yields a key.
TEST(CipherTest, KeySelection) {
    CIPHERKEYROW t[] = {{2, 0, {1}}, {3, 0, {2}}, {3, 5, {3}}, {3, 6, {4}}, {4, 6, {5}}, {-1, 0, {9}}};
    EXPECT_EQ(pSelectCipherKey(t, 3, 0)[0], 2);  // b 0: the first row of a
    EXPECT_EQ(pSelectCipherKey(t, 3, 6)[0], 4);
    EXPECT_EQ(pSelectCipherKey(t, 3, 5)[0], 3);
    EXPECT_EQ(pSelectCipherKey(t, 3, 7)[0], 9);  // no such b: fallback
    EXPECT_EQ(pSelectCipherKey(t, 8, 0)[0], 9);  // no such a: fallback
    EXPECT_EQ(pSelectCipherKey(t, 2, 6)[0], 9);  // b 6 exists only outside the rows of a
}

// Stored text holds the complement of each unit, so 'a' (0x0061) is kept as 0xFF9E, while the
// terminator stays a plain 0. The type sets the limit: 11 units for SECRET_HOLDKEY and 8 for
// SECRET_SECTIONKEY; longer text is cut and terminated.
TEST(CipherTest, UninvertText) {
    auto stored = [](std::u16string s) {
        std::u16string out;
        for (char16_t c : s) out += static_cast<char16_t>(c ^ 0xFFFF);
        return out;
    };
    WCHAR out[SECRET_MAX_UNITS + 1];
    std::u16string s11 = stored(u"abcdefghijk");
    UninvertText(reinterpret_cast<const WCHAR*>(s11.c_str()), out, SECRET_HOLDKEY);
    EXPECT_EQ(std::u16string(out), u"abcdefghijk");
    std::u16string s12 = stored(u"abcdefghijkl");  // one unit over the limit, no terminator needed
    UninvertText(reinterpret_cast<const WCHAR*>(s12.c_str()), out, SECRET_HOLDKEY);
    EXPECT_EQ(std::u16string(out), u"abcdefghijk");
    std::u16string s9 = stored(u"123456789");
    UninvertText(reinterpret_cast<const WCHAR*>(s9.c_str()), out, SECRET_SECTIONKEY);
    EXPECT_EQ(std::u16string(out), u"12345678");
    WCHAR empty[4] = {0, 0x1234, 0x5678, 0};
    // The non-zero start value proves that an empty text writes a terminator instead of leaving
    // the output alone.
    out[0] = u'x';
    UninvertText(empty, out, SECRET_BOXKEY);
    EXPECT_EQ(out[0], 0);
    UninvertText(reinterpret_cast<const WCHAR*>(s9.c_str()), out, 2);  // not a secret type
    EXPECT_EQ(out[0], 0);
}

TEST(CipherTest, KeysComeFromTheSetting) {
    rxtest::TempRoot root;
    BYTE buf[73];
    std::memset(buf, '+', sizeof(buf));
    // Starts at 99 so that the 0 expected below must have been written by the failing call.
    DWORD cb = 99;
    EXPECT_FALSE(EncipherSecret(buf, 64, 1, &cb, 3, 0));  // nothing set: nothing enciphered
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(buf[0], '+');

    auto rows = ShippedTable();
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_TRUE(bStoreCipherKeyTable(rows.data(), static_cast<int>(rows.size())));
    // The refused call left buf as it was, so it serves as the 64-byte input again.
    ASSERT_TRUE(EncipherSecret(buf, 64, 1, &cb, 3, 0));
    EXPECT_EQ(cb, 72u);
    BYTE expect[73];
    std::memset(expect, '+', sizeof(expect));
    DWORD cb2 = 0;
    vEncipherWithTable(rows.data(), expect, 64, 1, &cb2, 3, 0);
    EXPECT_EQ(0, std::memcmp(buf, expect, 72));

    // A second id the table does not know uses the fallback row.
    BYTE other[73], fallback[73];
    std::memset(other, '+', sizeof(other));
    std::memset(fallback, '+', sizeof(fallback));
    ASSERT_TRUE(EncipherSecret(other, 64, 1, &cb, 3, 77));
    // A table of the last row alone leaves the lookup nothing but the fallback, which gives the
    // reference for the unknown second id.
    CIPHERKEYROW fb[1] = {rows[2]};
    vEncipherWithTable(fb, fallback, 64, 1, &cb2, 3, 77);
    EXPECT_EQ(0, std::memcmp(other, fallback, 72));
}

TEST(CipherTest, MalformedSettingIsRefused) {
    rxtest::TempRoot root;
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CIPHER_KEY_SUBKEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    CIPHERKEYROW rows[2] = {{3, 0, {1, 2, 3, 4, 5, 6, 7, 8}}, {3, 1, {}}};  // no terminating row
    // Written straight to the registry, because bStoreCipherKeyTable refuses such a table; the
    // loader has to check the stored bytes itself.
    ASSERT_EQ(RegSetValueExW(h, CIPHER_KEY_VALUE, 0, REG_BINARY, reinterpret_cast<BYTE*>(rows), sizeof(rows)),
              ERROR_SUCCESS);
    CIPHERKEYROW out[CIPHER_KEY_ROWS_MAX];
    int n = -1;
    EXPECT_FALSE(bLoadCipherKeyTable(out, CIPHER_KEY_ROWS_MAX, &n));
    EXPECT_EQ(n, 0);
    // Twenty bytes are no whole number of rows: two LONGs and eight key bytes make 16.
    ASSERT_EQ(RegSetValueExW(h, CIPHER_KEY_VALUE, 0, REG_BINARY, reinterpret_cast<BYTE*>(rows), 20), ERROR_SUCCESS);
    EXPECT_FALSE(bLoadCipherKeyTable(out, CIPHER_KEY_ROWS_MAX, &n));
    RegCloseKey(h);
    EXPECT_FALSE(bStoreCipherKeyTable(rows, 2));  // the last row must end the table
}

}  // namespace
