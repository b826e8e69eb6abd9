// Fuzz target of the setting-file reader and the per-user list store.
// The first byte chooses the road: even, the rest of the input is a setting
// file read into a UI parameter block (all recall groups); odd, the rest is
// a list of values written into the printer's per-user list keys (counts,
// texts and records of any size and type), after which all lists are
// loaded. Whatever comes in, every count stays within the capacity of its
// list and every text of the lists stays terminated in its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "rx/paths.h"
#include "rx/winreg.h"
#include "settings/paramvalues.h"
#include "settings/regstore.h"
#include "settings/setfile.h"
#include "settings/setfiletext.h"
#include "settings/devmode.h"
#include "settings/regpath.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace {

const char16_t kPrinter[] = u"Fuzz Printer";

void Check(bool ok) {
    if (!ok) std::abort();
}

template <size_t N>
bool Terminated(const WCHAR (&text)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (text[i] == 0) return true;
    return false;
}

void CheckLists(const USERLISTS* p) {
    Check(p != nullptr);
    for (int e = 0; e < INTERSHEET_ENTRIES; ++e) {
        const INTERSHEETENTRY& x = p->pInterSheet->pEntries[e];
        Check(x.sPageCount >= 0 && x.sPageCount <= INTERSHEET_PAGES);
        Check(Terminated(x.szName));
        for (int k = 0; k < INTERSHEET_PAGES; ++k) {
            Check(Terminated(x.pPages[k].szPage));
            Check(Terminated(x.pPages[k].szTabText));
            Check(Terminated(x.pPages[k].szTabTextFontName));
        }
    }
    Check(p->pForm->Files.wCount <= FORM_FILES);
    for (int k = 0; k < FORM_FILES; ++k) Check(Terminated(p->pForm->Files.pFiles[k]));
    Check(Terminated(p->pForm->szCreateFile));
    Check(p->pWatermark->wCount <= WATERMARK_ENTRIES);
    for (int k = 0; k < WATERMARK_ENTRIES; ++k) {
        Check(Terminated(p->pWatermark->pEntries[k].szText));
        Check(Terminated(p->pWatermark->pEntries[k].szFont));
    }
    Check(p->pFontSubst->wCount <= FONTSUBST_PAIRS);
    for (int k = 0; k < FONTSUBST_PAIRS; ++k) {
        Check(Terminated(p->pFontSubst->pPairs[k].szTrueType));
        Check(Terminated(p->pFontSubst->pPairs[k].szDevice));
    }
}

struct State {
    std::string root;
    OPTIONDB* pdb = nullptr;
    DRVDEVMODE dm = {};
    UIPARAMBLOCK* pBlock = nullptr;
    REGENTRYTABLE table = {};
    State() {
        char dir[] = "/tmp/rxfuzz-settingfile-XXXXXX";
        Check(mkdtemp(dir) != nullptr);
        root = dir;
        setenv("RX_ROOT", dir, 1);
        std::filesystem::create_directories(root + "/drive_c");
        LoadResourceLibrary();
        pdb = pOpenOptionDB(1);
        bInitDefaultDevmode(pdb, &dm, kPrinter, nullptr);
        Check(bCreateUiParamBlock(pdb, &pBlock, &dm, 0, nullptr) != FALSE);
        vBuildRegEntryTable(&table);
    }
    ~State() {
        vFreeRegEntryTable(&table);
        vDestroyUiParamBlock(&pBlock);
        vCloseOptionDB(pdb);
        FreeResourceLibrary();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// The values the registry road may write: where, under which name.
struct TARGET {
    const char16_t* key;
    const char16_t* sub;
    const char16_t* name;
};
const TARGET kTargets[] = {
    {u"InterSheet", u"InterSheetList1", u"ISPageListNum"},
    {u"InterSheet", u"InterSheetList1", u"InterSheetListName"},
    {u"InterSheet", u"InterSheetList1", u"ISPageListData0"},
    {u"InterSheet", u"InterSheetList1", u"ISPageListData29"},
    {u"InterSheet", u"InterSheetList10", u"TabSettingData"},
    {u"InterSheet", u"InterSheetList10", u"TabTextDtlDlgLastSetting"},
    {u"Form", u"Overlay File", u"FormListNum"},
    {u"Form", u"Overlay File", u"99"},
    {u"Form", u"Overlays", u"Caption2"},
    {u"WaterMark", nullptr, u"WMarkListNum"},
    {u"WaterMark", u"WMarkListData50", u"Watermark String"},
    {u"WaterMark", u"WMarkListData0", u"Watermark Angle"},
    {u"FontSubTbl", nullptr, u"FontSubTblNum"},
    {u"FontSubTbl", u"TTFont List", u"TTFaceName499"},
    {u"FontSubTbl", u"DevFont List", u"DevFaceName0"},
};

void WriteValues(const uint8_t* data, size_t size) {
    // Each input starts from no stored lists.
    WCHAR printerKey[RV_REGISTRY_PATH_CCH];
    if (bBuildPrinterUserKey(printerKey, kPrinter, nullptr, nullptr, RV_REGISTRY_PATH_CCH))
        RegDeleteTreeW(HKEY_CURRENT_USER, printerKey);
    size_t i = 0;
    for (int n = 0; n < 6 && i + 3 <= size; ++n) {
        const TARGET& t = kTargets[data[i] % (sizeof(kTargets) / sizeof(kTargets[0]))];
        const DWORD type = (data[i + 1] & 3) == 0 ? REG_DWORD : (data[i + 1] & 3) == 1 ? REG_SZ : REG_BINARY;
        size_t len = data[i + 2];
        i += 3;
        if (len > size - i) len = size - i;
        WCHAR path[RV_REGISTRY_PATH_CCH];
        if (!bBuildPrinterUserKey(path, kPrinter, t.key, t.sub, RV_REGISTRY_PATH_CCH)) continue;
        HKEY h = nullptr;
        DWORD disp = 0;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disp) !=
            ERROR_SUCCESS)
            continue;
        RegSetValueExW(h, t.name, 0, type, data + i, static_cast<DWORD>(len));
        RegCloseKey(h);
        i += len;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static State state;
    if (size == 0) return 0;
    UIPARAMBLOCK* pBlock = state.pBlock;
    if ((data[0] & 1) == 0) {
        {
            std::ofstream out(state.root + "/drive_c/fuzz.qsf", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
        }
        TransferListsWithSettingFile(pBlock, u"C:\\fuzz.qsf", nullptr, 0, SETXFER_READ);
        bValidateRecalledValues(pBlock, 0);
        CheckLists(pBlock->pUserLists);
        Check(Terminated(pBlock->szDevIPAddress));
        // The comment codec on whatever the file holds.
        LOADEDSETTINGFILE* pFile = pLoadSettingFile(pBlock, u"C:\\fuzz.qsf");
        if (pFile != nullptr) {
            // The last section, which tells a file written whole.
            WCHAR last[64];
            bLoadedLastSection(pFile, last, 64);
            Check(Terminated(last));
            for (DWORD s = 0; s < pFile->cSections; ++s) {
                SETFILEPATH path = {pFile->pSections[s].sRow, 0, pFile->pSections[s].j, 0};
                WCHAR out[64];
                bReadMultiLineText(&path, 246, pFile->pSections[s].szName, u"%d", u"", out, sizeof(out), pFile);
                Check(Terminated(out));
                if (s > 8) break;
            }
            vFreeLoadedSettingFile(pFile);
        }
    } else {
        WriteValues(data + 1, size - 1);
        USERLISTS* pLists = pCreateUserLists();
        Check(bLoadAllUserLists(pLists, &state.table, kPrinter, nullptr) != FALSE);
        CheckLists(pLists);
        vFreeUserLists(&pLists);
    }
    return 0;
}
