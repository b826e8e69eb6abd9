// The fax print-list file (the recipients of the fax output method) and its
// ring of recent numbers in the registry. Each input is a file of any size
// read into a UI parameter block, the stored ring values ("idx" and a slot,
// of any type and size) and the ring update. Whatever the file holds, the
// list keeps within its 100 entries and the entries the file holds, every
// text stays terminated in its field, and the list written back reads again
// into the same count.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzzroot.h"
#include "rx/winreg.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "settings/regpath.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

using fuzzsupport::Check;
using fuzzsupport::Reader;

namespace {

const char16_t kPrinter[] = u"Fuzz Printer";

struct State {
    OPTIONDB* pdb = nullptr;
    DRVDEVMODE dm{};
    UIPARAMBLOCK* pBlock = nullptr;
    State() {
        fuzzsupport::StateRoot("fax_printlist");
        LoadResourceLibrary();
        pdb = pOpenOptionDB(1);
        bInitDefaultDevmode(pdb, &dm, kPrinter, nullptr);
        Check(bCreateUiParamBlock(pdb, &pBlock, &dm, 0, nullptr) != FALSE);
        std::memcpy(pBlock->szPrinterName, kPrinter, sizeof kPrinter);
    }
};

void CheckList(const FAXPRINTLIST& l, size_t fileSize) {
    Check(l.cEntries <= FAXLIST_ENTRIES && l.cSaved == l.cEntries);
    Check(l.cEntries <= (fileSize >= 4 ? (fileSize - 4) / PRINTLIST_ENTRY_SIZE : 0));
    for (int c = 0; c < FAXLIST_COLUMNS; ++c)
        for (DWORD i = 0; i < l.cEntries; ++i) Check(l.aszText[c][i][FAXLIST_TEXT_CCH - 1] == 0);
}

std::string MappedName(DWORD number) {
    WCHAR name[MAX_PATH];
    if (!bPrintListFileName(number, name)) return std::string();
    return rx::MapPath(std::u16string_view(name));
}

void WriteRingValue(Reader& r, const char16_t* value) {
    WCHAR key[RV_REGISTRY_PATH_CCH];
    if (!bBuildPrinterUserKey(key, kPrinter, u"TempPlistID", nullptr, RV_REGISTRY_PATH_CCH)) return;
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return;
    static const DWORD kTypes[] = {REG_DWORD, REG_BINARY, REG_SZ, REG_DWORD};
    const DWORD type = kTypes[r.Take(1) % 4];
    const std::string bytes = r.Bytes(r.Take(1) % 9);
    RegSetValueExW(h, value, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    RegCloseKey(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static State state;
    Reader r{data, size};
    // The number of the list (never 0: that is "no list"), the ring values,
    // then the file.
    const DWORD number = 1 + r.Take(2) % 0xFFFF;
    WriteRingValue(r, u"idx");
    WriteRingValue(r, (r.Take(1) & 1) ? u"1" : u"10");
    const std::string path = MappedName(number);
    Check(!path.empty());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(r.p), static_cast<std::streamsize>(r.n));
    }
    DRVDEVMODE dm = state.dm;
    dm.priv.env.dwPrintListId = number;
    UIPARAMBLOCK* pBlock = state.pBlock;
    Check(bReadPrintListFile(state.pdb, pBlock, &dm) != FALSE);
    Check(dm.priv.env.dwPrintListId == number);
    CheckList(pBlock->FaxPrintList, r.n);
    const DWORD count = pBlock->FaxPrintList.cEntries;

    // Written back under a new number and read again: the same count.
    if (bWritePrintListFile(pBlock, &dm)) {
        if (count == 0) {
            Check(dm.priv.env.dwPrintListId == 0);
        } else {
            Check(dm.priv.env.dwPrintListId != 0);
            DRVDEVMODE again = dm;
            Check(bReadPrintListFile(state.pdb, pBlock, &again) != FALSE);
            Check(pBlock->FaxPrintList.cEntries == count);
            CheckList(pBlock->FaxPrintList, PRINTLIST_FILE_SIZE);
            bRecordPrintListFile(pBlock, &dm, dm.priv.env.dwPrintListId);
            const std::string written = MappedName(dm.priv.env.dwPrintListId);
            std::remove(written.c_str());
        }
    }
    bRecordPrintListFile(pBlock, &dm, number);
    std::remove(path.c_str());
    return 0;
}
