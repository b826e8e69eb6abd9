// Registry values and printer data that the system reads and parses: the
// cipher key table of the job header, the printer's stored country code and
// user papers (printer data of any type and size), decimal texts, and the
// one-value helpers of the per-user lists (InterSheet counts and records,
// fax temporary files, the driver version stamp, the owner of a cut printer
// key). Each input is a list of values written where the system reads them;
// whatever they hold, every reader stays within its buffers, returns what
// its contract says and terminates its texts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzroot.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/regpath.h"
#include "vqcmn/cipher.h"

using fuzzsupport::Check;
using fuzzsupport::Reader;

namespace {

// Turns one input into up to eight steps, each writing a stored value chosen by the input's own
// bytes. The cipher, printer data and key owner steps call their readers straight after the write;
// the per-user step only writes, and those values are read once, after the last step. The steps
// share one printer handle and the registry. The per-user key of this printer is removed before
// each input, while the cipher table and printer data stay until a later step replaces them.
const char16_t kPrinter[] = u"Fuzz Printer";
// Two names sharing their first 30 characters: the second takes a key of
// its own by the owner value of the first.
const char16_t kLongA[] = u"Fuzz Printer With A Long Name Number One";
const char16_t kLongB[] = u"Fuzz Printer With A Long Name Number Two";

// Where a per-user value lies below the printer's own key. A null key and sub mean the value sits
// directly in that key.
struct TARGET {
    const char16_t* key;
    const char16_t* sub;
    const char16_t* name;
};
const TARGET kUserValues[] = {
    {nullptr, nullptr, u"DriverVersion"},
    {u"InterSheet", u"InterSheetList1", u"ISPageListNum"},
    {u"InterSheet", u"InterSheetList1", u"ISPageListData0"},
    {u"InterSheet", u"InterSheetList1", u"ISPageListData29"},
    {u"InterSheet", u"InterSheetList1", u"TabSettingData"},
    {u"InterSheet", u"InterSheetList1", u"Mixplex"},
    {u"InterSheet", u"InterSheetList10", u"ISPageListNum"},
    {u"Fax Cover Sheet", u"Tempfile Count", u"0"},
    {u"Fax Cover Sheet", u"Tempfile Count", u"1"},
    {u"Fax Cover Sheet", u"Tempfile Name", u"1"},
    {u"Fax Cover Sheet", u"Tempfile Name", u"2"},
};
// The names must fit, with their terminator, in the 32-unit buffer of PrinterData.
const char16_t* const kPrinterData[] = {u"CountryCode", u"UDPaper1", u"UDPaper10", u"FuzzDecimal"};
// REG_BINARY stands twice, so remainders 0 and 3 both give binary data. The users take a byte
// modulo 4, which ties them to this length.
constexpr DWORD kTypes[] = {REG_BINARY, REG_SZ, REG_DWORD, REG_BINARY};

// Opened once and kept for the whole process; a non-null handle also tells SetUpOnce that its work
// is done.
HANDLE g_printer = nullptr;

void SetUpOnce() {
    if (g_printer) return;
    fuzzsupport::StateRoot("registry_values");
    RxAddPrinterDriver(u"Fuzz Driver", u"RUVA6G2.DLL", u"RUVA6G2.DAT", u"RUVA6U2.DLL");
    RxAddPrinter(kPrinter, u"Fuzz Driver", u"/dev/null", nullptr);
    // OpenPrinterW takes a writable name, so the constant is copied with its terminator: 13 units
    // into 64.
    WCHAR name[64];
    std::memcpy(name, kPrinter, sizeof kPrinter);
    if (!OpenPrinterW(name, &g_printer, nullptr)) std::abort();
}

// N comes from the array type, so the search ends at the field's edge even when no terminator was
// written.
template <size_t N>
bool Terminated(const WCHAR (&text)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (text[i] == 0) return true;
    return false;
}

void CipherTable(Reader& r) {
    const DWORD type = kTypes[r.Take(1) % 4];
    const size_t len = r.Take(2) % 1200;
    const std::string bytes = r.Bytes(len);
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, CIPHER_KEY_SUBKEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) ==
        ERROR_SUCCESS) {
        // An empty input removes the value, so the loader also meets a key without its table.
        if (bytes.empty())
            RegDeleteValueW(h, CIPHER_KEY_VALUE);
        else
            RegSetValueExW(h, CIPHER_KEY_VALUE, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
        RegCloseKey(h);
    }
    const int cMax = 1 + static_cast<int>(r.Take(1) % CIPHER_KEY_ROWS_MAX);
    // One row more than the loader is told of, filled with 0x5A: a write past cMax rows shows up
    // there.
    std::vector<CIPHERKEYROW> rows(static_cast<size_t>(cMax) + 1);
    std::memset(&rows[static_cast<size_t>(cMax)], 0x5A, sizeof(CIPHERKEYROW));
    // Starts at -1 so that the check for 0 after a refusal proves the loader set the count itself.
    int n = -1;
    const BOOL ok = bLoadCipherKeyTable(rows.data(), cMax, &n);
    const BYTE* guard = reinterpret_cast<const BYTE*>(&rows[static_cast<size_t>(cMax)]);
    for (size_t i = 0; i < sizeof(CIPHERKEYROW); ++i) Check(guard[i] == 0x5A);
    if (!ok) {
        Check(n == 0);
    } else {
        // The count includes the closing row, whose lFirstId is -1. No earlier row may hold -1, or
        // the table would end before its count.
        Check(n >= 1 && n <= cMax && rows[static_cast<size_t>(n) - 1].lFirstId == -1);
        for (int i = 0; i + 1 < n; ++i) Check(rows[static_cast<size_t>(i)].lFirstId != -1);
        const LONG a = static_cast<LONG>(r.Take(4)), b = static_cast<LONG>(r.Take(4));
        const BYTE* key = pSelectCipherKey(rows.data(), a, b);
        // The key must be the abKey of one of the n loaded rows, so its distance from the first is
        // a whole number of rows.
        Check(key >= rows[0].abKey && key <= rows[static_cast<size_t>(n) - 1].abKey &&
              (key - rows[0].abKey) % sizeof(CIPHERKEYROW) == 0);
        const DWORD cb = r.Take(1) % 80, pad = r.Take(1) & 1;
        std::vector<BYTE> buf(cb + CIPHER_BLOCK + 8, 0xA5);
        DWORD out = 0;
        vEncipherWithTable(rows.data(), buf.data(), cb, pad, &out, a, b);
        // Padding always adds 1 to 8 bytes: 13 becomes 8 + 8 = 16, and 16 becomes 24. Without it
        // the length stays 13.
        Check(out == (pad ? (cb & ~7u) + 8 : cb));
        // The result is at most cb + 8 bytes long, so at least CIPHER_BLOCK bytes of 0xA5 remain
        // to be checked.
        for (size_t i = out > cb ? out : cb; i < buf.size(); ++i) Check(buf[i] == 0xA5);
        // Only the success and the length are compared with the first call, not the enciphered
        // bytes.
        std::vector<BYTE> buf2(cb + CIPHER_BLOCK, 0);
        DWORD out2 = 0;
        Check(EncipherSecret(buf2.data(), cb, pad, &out2, a, b) == TRUE && out2 == out);
    }
}

void PrinterData(Reader& r) {
    const char16_t* name = kPrinterData[r.Take(1) % 4];
    const DWORD type = kTypes[r.Take(1) % 4];
    const std::string bytes = r.Bytes(r.Take(2) % 600);
    WCHAR value[32];
    std::memcpy(value, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(WCHAR));
    SetPrinterDataW(g_printer, value, type, reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                    static_cast<DWORD>(bytes.size()));
    (void)dwGetPrinterCountryCode(g_printer);
    // A reader's buffer of any size: nothing written past it.
    const DWORD room = 1 + r.Take(1) % 40;
    std::vector<BYTE> buf(room + 8, 0xA5);
    DWORD needed = 0;
    if (ReadPrinterDataValue(g_printer, 0, value, buf.data(), room, &needed) == 0) Check(needed <= room);
    for (size_t i = room; i < buf.size(); ++i) Check(buf[i] == 0xA5);
    // The decimal readers on the stored text.
    WCHAR text[64] = {};
    // The array starts zeroed and the read is offered one unit less, 126 of 128 bytes, so binary
    // data without a terminator still ends as a text. The value may come from an earlier step.
    ReadPrinterDataValue(g_printer, 0, u"FuzzDecimal", text, sizeof(text) - sizeof(WCHAR), &needed);
    (void)lParseDecimal(text);
    (void)ParseSignedDecimalText(text);
    (void)iCompareNumberText(text, u"2.57");
    // Left unset, and the call's result is ignored: the name must be terminated even when the
    // paper is missing or refused. Numbers 1 to 12 include papers this function never writes.
    USERPAPER paper;
    bGetUserPaperEntryRecord(kPrinter, 1 + static_cast<int>(r.Take(1) % 12), &paper);
    Check(Terminated(paper.szName));
    LONG w = 0, l = 0;
    WCHAR small[5];
    // The size is given in bytes, 10 for five units, so a longer name has to be cut and still
    // terminated.
    bGetUserPaperEntry(kPrinter, 0, 10, &w, &l, small, sizeof(small));
    Check(Terminated(small));
}

void UserValues(Reader& r) {
    const TARGET& t = kUserValues[r.Take(1) % (sizeof(kUserValues) / sizeof(kUserValues[0]))];
    const DWORD type = kTypes[r.Take(1) % 4];
    const std::string bytes = r.Bytes(r.Take(2) % 1100);
    WCHAR path[RV_REGISTRY_PATH_CCH];
    if (!bBuildPrinterUserKey(path, kPrinter, t.key, t.sub, RV_REGISTRY_PATH_CCH)) return;
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return;
    // Unlike the cipher table, an empty input here stores a value of zero length.
    RegSetValueExW(h, t.name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    RegCloseKey(h);
}

void ReadUserValues() {
    SHORT count = -1;
    // The bound of 30 matches the record numbers 0 to 29.
    if (bGetInterSheetPageCount(kPrinter, 1, &count)) Check(count >= 0 && count <= 30);
    // A record takes 280 bytes; the eight after it are a guard that both reads below must leave
    // alone.
    BYTE record[280 + 8];
    std::memset(record, 0xA5, sizeof record);
    bGetInterSheetPageData(kPrinter, 1, 0, record);
    bGetInterSheetPageData(kPrinter, 1, 29, record);
    for (size_t i = 280; i < sizeof record; ++i) Check(record[i] == 0xA5);
    LONG values[2];
    bGetInterSheetListValues(kPrinter, 1, values);
    SHORT mixplex = 0;
    bGetInterSheetMixplex(kPrinter, 1, &mixplex);
    (void)dwGetFaxTempFileCount(kPrinter, 0);
    (void)dwGetFaxTempFileCount(kPrinter, 1);
    // Not initialised, so the reader must write a terminator even when no name is stored.
    WCHAR file[MAX_PATH];
    for (int n : {1, 2}) {
        vGetFaxTempFileName(kPrinter, n, file);
        Check(Terminated(file));
    }
    const INT cmp = iCompareDriverVersion(kPrinter, 0x0257);
    Check(cmp >= 1 && cmp <= 3);
}

// The owner value of a cut printer key, of any type and size.
void KeyOwner(Reader& r) {
    WCHAR key[RV_PRINTER_KEY_NAME_CCH];
    vGetPrinterKeyName(kLongA, key);
    WCHAR path[RV_REGISTRY_PATH_CCH];
    vBuildUserBaseKey(path, RV_REGISTRY_PATH_CCH);
    if (!pAppendBounded(path, key, RV_REGISTRY_PATH_CCH)) return;
    // The cleaning at the start of an input covers only kPrinter's key, so an owner left by an
    // earlier step is removed here.
    RegDeleteTreeW(HKEY_CURRENT_USER, path);
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return;
    const DWORD type = kTypes[r.Take(1) % 4];
    const std::string bytes = r.Bytes(r.Take(2) % 200);
    RegSetValueExW(h, RV_KEY_OWNER_VALUE, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(h);
    // One unit more than the names may use, marked 0x5A5A to show a write past the end.
    WCHAR a[RV_PRINTER_KEY_NAME_CCH + 1], b[RV_PRINTER_KEY_NAME_CCH + 1];
    a[RV_PRINTER_KEY_NAME_CCH] = b[RV_PRINTER_KEY_NAME_CCH] = 0x5A5A;
    vResolvePrinterKeyName(kLongA, a);
    vResolvePrinterKeyName(kLongB, b);
    Check(a[RV_PRINTER_KEY_NAME_CCH] == 0x5A5A && b[RV_PRINTER_KEY_NAME_CCH] == 0x5A5A);
    Check(std::char_traits<char16_t>::length(a) < RV_PRINTER_KEY_NAME_CCH &&
          std::char_traits<char16_t>::length(b) < RV_PRINTER_KEY_NAME_CCH);
    // Two printers never share a key.
    Check(std::char_traits<char16_t>::compare(a, b, RV_PRINTER_KEY_NAME_CCH) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    Reader r{data, size};
    // Each input starts from no stored per-user values.
    WCHAR printerKey[RV_REGISTRY_PATH_CCH];
    if (bBuildPrinterUserKey(printerKey, kPrinter, nullptr, nullptr, RV_REGISTRY_PATH_CCH))
        RegDeleteTreeW(HKEY_CURRENT_USER, printerKey);
    // Stops early when the input runs out. The first byte of a step picks its kind: 6 % 4 = 2
    // gives UserValues.
    for (int step = 0; step < 8 && r.More(); ++step) {
        switch (r.Take(1) % 4) {
        case 0: CipherTable(r); break;
        case 1: PrinterData(r); break;
        case 2: UserValues(r); break;
        default: KeyOwner(r); break;
        }
    }
    // Runs even when no step wrote anything, so the readers also meet missing values.
    ReadUserValues();
    return 0;
}
