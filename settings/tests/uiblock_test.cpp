// The UI parameter block: construction from a DEVMODE, the writer back into
// one, the fax print-list file and its ring, snapshots, and the block's
// forms of the DEVMODE helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "printer_fixture.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "settings/paramtables.h"
#include "settings/paramvalues.h"
#include "settings/regstore.h"
#include "settings/country.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/uiblock.h"

namespace {

using printerfx::kPrinter;

class UiBlock : public printerfx::PrinterFixture {
protected:
    void SetUp() override
    {
        printerfx::PrinterFixture::SetUp();
        pdb = pOpenOptionDB(1);
        ASSERT_NE(pdb, nullptr);
        ASSERT_TRUE(bInitDefaultDevmode(pdb, &dm, kPrinter, hPrinter));
    }
    void TearDown() override
    {
        vDestroyUiParamBlock(&pBlock);
        vCloseOptionDB(pdb);
        printerfx::PrinterFixture::TearDown();
    }
    void Create()
    {
        vDestroyUiParamBlock(&pBlock);
        ASSERT_TRUE(bCreateUiParamBlock(pdb, &pBlock, &dm, 0, hPrinter));
        ASSERT_NE(pBlock, nullptr);
    }
    // The linux path of the print-list file of a number.
    static std::string PrintListPath(DWORD n)
    {
        WCHAR sz[MAX_PATH];
        EXPECT_TRUE(bPrintListFileName(n, sz));
        return rx::MapPath(sz);
    }
    // Every byte offset at which two DEVMODEs differ.
    static std::vector<int> Differences(const DRVDEVMODE& a, const DRVDEVMODE& b)
    {
        std::vector<int> out;
        const BYTE* pa = reinterpret_cast<const BYTE*>(&a);
        const BYTE* pb = reinterpret_cast<const BYTE*>(&b);
        for (int i = 0; i < DRVDEVMODE_SIZE; ++i)
            if (pa[i] != pb[i])
                out.push_back(i);
        return out;
    }

    OPTIONDB* pdb = nullptr;
    DRVDEVMODE dm = {};
    UIPARAMBLOCK* pBlock = nullptr;
};

TEST_F(UiBlock, ConstructionFillsEveryRecord)
{
    dm.dm.dmCopies = 7;
    dm.priv.env.Intensity = -1;
    std::memcpy(dm.priv.env.szDevIPAddress, u"10.1.2.3", 18);
    Create();
    // The private copy of the header and the per-user key name.
    EXPECT_EQ(std::u16string(dm.priv.dmPublic.dmDeviceName), kPrinter);
    EXPECT_EQ(std::u16string(pBlock->p204), kPrinter);
    EXPECT_EQ(std::u16string(pBlock->szPrinterName), kPrinter);
    // An option list with names, its current index and default.
    const OPTIONLIST* pPaper = pBlock->lpMediaSize;
    ASSERT_NE(pPaper, nullptr);
    EXPECT_EQ(pPaper->sCount, lQueryOption(pdb, 0, OPTDB_COUNT, nullptr, 0, 0));
    EXPECT_EQ(pPaper->sCurrent, 1);
    EXPECT_EQ(pPaper->sApplied, 1);
    EXPECT_EQ(pPaper->sDefault, 1);
    EXPECT_EQ(pOptionRecords(const_cast<OPTIONLIST*>(pPaper))[pPaper->sCurrentIndex].sValue, 1);
    EXPECT_NE(pOptionRecords(const_cast<OPTIONLIST*>(pPaper))[0].szName[0], 0);
    // Range and check records.
    EXPECT_EQ(pBlock->Copies.sCurrent, 7);
    EXPECT_EQ(pBlock->Copies.sMin, 1);
    EXPECT_EQ(pBlock->Copies.sMax, 999);
    EXPECT_EQ(pBlock->Intensity.sCurrent, -1);
    EXPECT_EQ(pBlock->Intensity.sEnabled, 1);
    EXPECT_EQ(std::u16string(pBlock->szDevIPAddress), u"10.1.2.3");
    // Lists of features without options: a 12-byte head; the per-page index
    // list holds only record 0.
    ASSERT_NE(pBlock->lpTabIndexNum, nullptr);
    EXPECT_EQ(pBlock->lpTabIndexNum->sCount, 0);
    ASSERT_NE(pBlock->lpPrnTabIndexNo, nullptr);
    EXPECT_EQ(pBlock->lpPrnTabIndexNo->sCount, 1);
    // Record 0 is named by text 28531 of the string-resource library.
    LoadResourceLibrary();
    EXPECT_EQ(std::u16string(pOptionRecords(pBlock->lpPrnTabIndexNo)[0].szName),
              std::u16string(reinterpret_cast<const char16_t*>(GetResourceString(28531))));
    FreeResourceLibrary();
    // Paths from the driver directory.
    const std::u16string dir(pBlock->szDriverDirectory);
    EXPECT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), u'\\');
    EXPECT_EQ(std::u16string(pBlock->szHelpPath), dir + u"\\RUVA6HZ.hlp");
    EXPECT_EQ(std::u16string(pBlock->szCompanionPath), dir + u"\\RUVAPB.DLL");
    // The user lists are loaded (the defaults written for a new printer).
    ASSERT_NE(pBlock->pUserLists, nullptr);
    ASSERT_NE(pBlock->pUserLists->pWatermark, nullptr);
    EXPECT_EQ(pBlock->pUserLists->pWatermark->wCount, 12);
    EXPECT_EQ(pBlock->pUserLists->pFaxCover, nullptr);
    ASSERT_NE(pBlock->pUserLists->pUserPapers, nullptr);
    EXPECT_EQ(pBlock->pUserLists->pUserPapers->aEntry[0].lWidth, 8267);
    // The DEVMODE without a print list never touches the temporary folder.
    EXPECT_EQ(+dm.priv.env.dwPrintListId, 0u);

    vDestroyUiParamBlock(&pBlock);
    EXPECT_EQ(pBlock, nullptr);
    vDestroyUiParamBlock(&pBlock);
    vDestroyUiParamBlock(nullptr);
}

TEST_F(UiBlock, DevmodeBlockDevmodeRoundTrip)
{
    // A validated DEVMODE with settings away from their defaults.
    dm.dm.dmCopies = 12;
    dm.dm.dmOrientation = 2;
    dm.dm.dmPaperSize = 9;
    dm.priv.env.Staple_Check = 1;
    dm.priv.env.lpStaple = 2;
    dm.priv.env.Nup_Check = 1;
    dm.priv.lpLayout = 5;
    dm.priv.env.Intensity = 2;
    dm.priv.env.caText.Contrast = -3;
    dm.priv.env.caPhoto.Matching = 2;
    dm.priv.Watermark_Use = 1;
    dm.priv.env.lpFrontCover = 3;
    std::memcpy(dm.priv.env.szParam300, u"group text", 22);
    std::memcpy(dm.priv.env.szSenderID, u"sender", 14);
    dm.priv.env.pagenumStr[0] = 2;
    dm.priv.env.abParam233[5] = 9;
    dm.priv.env.bParam235 = 3;
    ASSERT_TRUE(bValidateDevmode(pdb, &dm, kPrinter));
    // The stamp of the driver version is in place, so that construction
    // resets nothing.
    ASSERT_TRUE(bWriteDriverVersion(kPrinter, dm.dm.dmDriverVersion));
    DRVDEVMODE before = dm;
    Create();
    DRVDEVMODE after = dm;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &after, pdb));
    // The one fix-up of a validated DEVMODE: the paper the zoom belongs to
    // is the paper size.
    before.priv.env.sZoomPaperSize = before.dm.dmPaperSize;
    const std::vector<int> diff = Differences(before, after);
    std::string text;
    for (int off : diff)
        text += std::to_string(off) + " ";
    EXPECT_TRUE(diff.empty()) << "offsets that changed: " << text;
}


TEST_F(UiBlock, WriterStepsComputeAndCombine)
{
    Create();
    DRVDEVMODE out = dm;
    // Applied values go back, current ones do not.
    pBlock->Copies.sCurrent = 40;
    pBlock->Copies.sApplied = 41;
    // A cover check that is off writes mode 1 whatever the mode says.
    pBlock->Front_Check.sApplied = 0;
    pBlock->lpFrontCover->sApplied = 3;
    pBlock->Back_Check.sApplied = 1;
    pBlock->lpBackCover->sApplied = 3;
    // Layout sheets.
    pBlock->Layout_Check.sApplied = 1;
    pBlock->lpLayout_Select->sApplied = 2;
    pBlock->EnableBPPChange_Check.sApplied = 1;
    // Duplex: portrait, binding position 4.
    pBlock->lpPRNType->sApplied = 2;
    pBlock->lpBindPosit->sApplied = 4;
    pBlock->lpOrientation->sApplied = 1;
    pBlock->Nup_Check.sApplied = 0;
    // Raw pairs: 226 and 228 are written, 225 and 227 are not.
    pBlock->p225 = 5;
    pBlock->p226 = 0x01020304;
    pBlock->p227 = 6;
    pBlock->p228 = 7;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.dm.dmCopies, 41);
    EXPECT_EQ(+out.priv.env.lpFrontCover, 1);
    EXPECT_EQ(+out.priv.env.lpBackCover, 3);
    EXPECT_EQ(+out.priv.bLayoutSheets, 4);
    EXPECT_EQ(+out.priv.sLayoutFlag, 1);
    EXPECT_EQ(+out.priv.bColorDepthMode, 2);
    EXPECT_EQ(+out.priv.bSetting779, 5);
    EXPECT_EQ(+out.priv.env.bBindPosition, 4);
    EXPECT_EQ(+out.dm.dmDuplex, 3);
    EXPECT_EQ(+out.priv.env.dwParam225, 0x01020304u);
    EXPECT_EQ(+out.priv.env.bParam227, 7);
    EXPECT_EQ(+out.dm.dmColor, 1);

    // Landscape with binding position 2 gives 3, with 4 gives 2; the
    // printing type 1 gives 1 whatever else.
    pBlock->lpOrientation->sApplied = 2;
    pBlock->lpBindPosit->sApplied = 2;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.dm.dmDuplex, 3);
    pBlock->lpBindPosit->sApplied = 4;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.dm.dmDuplex, 2);
    // N-up in layout 5 swaps the orientation used.
    pBlock->Nup_Check.sApplied = 1;
    pBlock->lpLayout->sApplied = 5;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.dm.dmDuplex, 3);
    pBlock->lpPRNType->sApplied = 1;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.dm.dmDuplex, 1);

    // Fax output with recipients takes the fax quality as the resolution.
    pBlock->lpOutput->sApplied = 1;
    pBlock->lpQuality->sApplied = 200;
    pBlock->FaxPrintList.cEntries = 1;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.dm.dmPrintQuality, 200);
    EXPECT_EQ(+out.dm.dmYResolution, 200);
    EXPECT_EQ(+out.priv.env.lpResolution, 200);
    EXPECT_EQ(+out.priv.env.sFaxQualityFlag, 1);
    std::filesystem::remove(PrintListPath(out.priv.env.dwPrintListId));
}

TEST_F(UiBlock, OverlayPathFromTheFormList)
{
    Create();
    FORMLIST* pForm = pBlock->pUserLists->pForm;
    ASSERT_NE(pForm, nullptr);
    std::memcpy(pForm->szCreateFile, u"C:\\forms\\new.ztf", 34);
    std::memcpy(pForm->Files.pFiles[3], u"C:\\forms\\three.ztf", 38);
    DRVDEVMODE out = dm;
    auto overlayPath = [&] { return std::u16string(out.priv.szOverlayFile); };

    pBlock->lpOverlay->sApplied = 2;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(overlayPath(), u"C:\\forms\\new.ztf");
    // Mode 3 with the second check becomes 4 and takes file number 880.
    pBlock->lpOverlay->sApplied = 3;
    pBlock->sFormCheck2Applied = 1;
    pBlock->bOverlayIndex = 3;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.priv.lpOverlay, 4);
    EXPECT_EQ(+out.priv.bOverlayIndex, 3);
    EXPECT_EQ(overlayPath(), u"C:\\forms\\three.ztf");
    // An index beyond the list keeps the default name.
    pBlock->bOverlayIndex = 150;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(overlayPath(), u"HV_DEFAULT");
    // No overlay clears index and path.
    pBlock->lpOverlay->sApplied = 1;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.priv.bOverlayIndex, 0);
    EXPECT_EQ(overlayPath(), u"");
}

TEST_F(UiBlock, PaperSizesAreNeverWrittenAsZero)
{
    Create();
    DRVDEVMODE out = dm;
    // A standard paper from the database, flags cleared.
    pBlock->lpMediaSize->sApplied = 9;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.dm.dmPaperWidth, 2100);
    EXPECT_EQ(+out.dm.dmPaperLength, 2970);
    EXPECT_EQ(out.dm.dmFields & 0xC, 0u);
    // Without a database the user's region still gives the size.
    out.dm.dmPaperWidth = 1;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, nullptr));
    EXPECT_EQ(+out.dm.dmPaperWidth, 2100);
    LONG size[2] = {-1, -1};
    vGetPaperSizeFromDb(nullptr, 9, size);
    EXPECT_EQ(size[0], 0);
    // An unknown code takes the size of option 0.
    vGetPaperSizeFromDb(pdb, 4242, size);
    LONG first[2] = {};
    vGetPaperSizeFromDb(pdb, static_cast<WORD>(lQueryOption(pdb, 0, OPTDB_VALUE, nullptr, 0, 0)), first);
    EXPECT_EQ(size[0], first[0]);
    EXPECT_GT(size[0], 0);

    // A custom paper outside a restricted host takes its user paper's size
    // (paper 256 is user paper 10: 8267 x 8267 thousandths of an inch).
    pBlock->lpMediaSize->sApplied = 256;
    pBlock->UDPaperWidth.sApplied = 1500;
    pBlock->UDPaperLength.sApplied = 2500;
    pBlock->dwRestrictedHost = 0;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.dm.dmPaperWidth, 8267 * 2540 / 1000 / 10);
    EXPECT_EQ(+out.dm.dmPaperLength, 8267 * 2540 / 1000 / 10);
    EXPECT_EQ(out.dm.dmFields & 0xC, 0xCu);
    EXPECT_EQ(+out.priv.env.sCustomPaperWidth, 1500);
    EXPECT_EQ(+out.priv.env.sCustomPaperLength, 2500);
    // A restricted host writes the custom size itself.
    pBlock->dwRestrictedHost = 1;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.dm.dmPaperWidth, 1500);
    EXPECT_EQ(+out.dm.dmPaperLength, 2500);
    // The result passes validation with its sizes.
    ASSERT_TRUE(bValidateDevmode(pdb, &out, kPrinter));
    EXPECT_GT(+out.dm.dmPaperWidth, 0);
}

TEST_F(UiBlock, PrintListFileRoundTripAndRing)
{
    Create();
    FAXPRINTLIST& l = pBlock->FaxPrintList;
    l.cEntries = 3;
    const char16_t* names[3] = {u"Alice", u"Bob", u"Carol Ünlü"};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(l.aszText[0][i], names[i], std::char_traits<char16_t>::length(names[i]) * 2);
        std::memcpy(l.aszText[3][i], u"0123456789", 20);
        l.aEcm[i].sApplied = 1;
        l.aIntlCom[i].sApplied = static_cast<SHORT>(i);
        l.aV34[i].sApplied = 0;
    }
    // A text of more than 43 bytes is cut inside the column.
    for (int c = 0; c < FAXLIST_TEXT_CCH - 1; ++c)
        l.aszText[1][2][c] = u'x';
    DRVDEVMODE out = dm;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    const DWORD number = out.priv.env.dwPrintListId;
    ASSERT_NE(number, 0u);
    EXPECT_EQ(+out.priv.env.sFaxQualityFlag, 3);
    const std::string path = PrintListPath(number);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 18004u);
    const std::string bytes = rxtest::ReadFile(path);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes.substr(4, 6), std::string("Alice\0", 6));
    EXPECT_EQ(bytes[4 + 180 * 2 + 44 + 43], '\0');
    EXPECT_EQ(bytes[4 + 180 * 2 + 177], 2);
    // The ring: idx 1 and slot 1 hold the number.
    const std::u16string ring = printerfx::UserKey(kPrinter, u"TempPlistID");
    DWORD dw = 0;
    ASSERT_TRUE(printerfx::RegDword(ring, u"idx", &dw));
    EXPECT_EQ(dw, 1u);
    ASSERT_TRUE(printerfx::RegDword(ring, u"1", &dw));
    EXPECT_EQ(dw, number);
    // Recording the same number again changes nothing.
    EXPECT_FALSE(bRecordPrintListFile(pBlock, &out, number));

    // The next opening reads the list back.
    UIPARAMBLOCK* pBack = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &pBack, &out, 0, hPrinter));
    EXPECT_EQ(pBack->FaxPrintList.cEntries, 3u);
    EXPECT_EQ(pBack->FaxPrintList.cSaved, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::u16string(pBack->FaxPrintList.aszText[0][i]), names[i]);
        EXPECT_EQ(pBack->FaxPrintList.aIntlCom[i].sCurrent, i);
        EXPECT_EQ(pBack->FaxPrintList.aEcm[i].sApplied, 1);
    }
    EXPECT_EQ(std::u16string(pBack->FaxPrintList.aszText[1][2]), std::u16string(43, u'x'));
    vDestroyUiParamBlock(&pBack);

    // A list emptied by the user deletes the file; the ring keeps its entry.
    l.cEntries = 0;
    DRVDEVMODE emptied = out;
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &emptied, pdb));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(+emptied.priv.env.dwPrintListId, 0u);
    ASSERT_TRUE(printerfx::RegDword(ring, u"1", &dw));
    EXPECT_EQ(dw, number);
    // The DEVMODE of a file that has gone forgets it.
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &pBack, &out, 0, hPrinter));
    EXPECT_EQ(pBack->FaxPrintList.cEntries, 0u);
    EXPECT_EQ(+out.priv.env.dwPrintListId, 0u);
    EXPECT_EQ(+out.priv.env.sFaxQualityFlag, 0);
    vDestroyUiParamBlock(&pBack);
}

TEST_F(UiBlock, PrintListRingDeletesTheOldestOfTen)
{
    Create();
    std::vector<std::string> files;
    for (DWORD n = 0x100; n < 0x100 + 11; ++n) {
        files.push_back(PrintListPath(n));
        rxtest::WriteFile(files.back(), "x");
        EXPECT_TRUE(bRecordPrintListFile(pBlock, &dm, n));
    }
    EXPECT_FALSE(std::filesystem::exists(files[0]));
    for (size_t i = 1; i < files.size(); ++i)
        EXPECT_TRUE(std::filesystem::exists(files[i])) << i;
    DWORD dw = 0;
    const std::u16string ring = printerfx::UserKey(kPrinter, u"TempPlistID");
    ASSERT_TRUE(printerfx::RegDword(ring, u"idx", &dw));
    EXPECT_EQ(dw, 1u);
    ASSERT_TRUE(printerfx::RegDword(ring, u"1", &dw));
    EXPECT_EQ(dw, 0x10Au);
}

TEST_F(UiBlock, PrintListWriteFailureIsReported)
{
    Create();
    pBlock->FaxPrintList.cEntries = 1;
    pBlock->Copies.sApplied = 5;
    DRVDEVMODE out = dm;
    out.priv.env.dwPrintListId = 0x4321;
    // The file's name is taken by a folder.
    std::filesystem::create_directories(PrintListPath(0x4321));
    EXPECT_FALSE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(+out.priv.env.dwPrintListId, 0u);
    EXPECT_EQ(+out.dm.dmCopies, 5);  // every other field is written
}

TEST_F(UiBlock, DamagedPrintListCountIsBounded)
{
    const DWORD number = 0x2222;
    std::string image(18004, '\0');
    image[0] = static_cast<char>(0x88);
    image[1] = 0x13;  // 5000 entries
    image[4] = 'Z';
    std::filesystem::create_directories(std::filesystem::path(PrintListPath(number)).parent_path());
    rxtest::WriteFile(PrintListPath(number), image);
    dm.priv.env.dwPrintListId = number;
    Create();
    EXPECT_EQ(pBlock->FaxPrintList.cEntries, 100u);
    EXPECT_EQ(std::u16string(pBlock->FaxPrintList.aszText[0][0]), u"Z");
    // A short file holds fewer entries.
    rxtest::WriteFile(PrintListPath(number), image.substr(0, 4 + 180 * 2 + 10));
    Create();
    EXPECT_EQ(pBlock->FaxPrintList.cEntries, 2u);
}

TEST_F(UiBlock, SnapshotStaysIndependent)
{
    Create();
    UIPARAMBLOCK* pSnap = pSnapshotUiBlock(pBlock);
    ASSERT_NE(pSnap, nullptr);
    EXPECT_NE(pSnap->pListArea, pBlock->pListArea);
    EXPECT_NE(pSnap->pUserLists, pBlock->pUserLists);
    EXPECT_EQ(pSnap->pParams, pBlock->pParams);  // tables are shared
    // The snapshot's pointers lead into its own areas.
    BYTE* pSnapBase = reinterpret_cast<BYTE*>(pSnap);
    EXPECT_GE(reinterpret_cast<BYTE*>(pSnap->lpMediaSize), pSnapBase);
    EXPECT_LT(reinterpret_cast<BYTE*>(pSnap->lpMediaSize), pSnapBase + pSnap->cbBlock);
    EXPECT_EQ(reinterpret_cast<BYTE*>(pSnap->p205) - pSnap->pListArea,
              reinterpret_cast<BYTE*>(pBlock->p205) - pBlock->pListArea);

    // Changes to the block do not reach the snapshot.
    WATERMARKENTRY& wm = pBlock->pUserLists->pWatermark->pEntries[1];
    const std::u16string oldText(wm.szText);
    std::memcpy(wm.szText, u"CHANGED", 16);
    pBlock->Copies.sCurrent = 77;
    pBlock->lpMediaSize->sCurrent = 9;
    pBlock->p204[0] = u'#';
    EXPECT_EQ(std::u16string(pSnap->pUserLists->pWatermark->pEntries[1].szText), oldText);
    EXPECT_EQ(pSnap->Copies.sCurrent, 1);
    EXPECT_EQ(pSnap->lpMediaSize->sCurrent, 1);
    EXPECT_EQ(pSnap->p204[0], kPrinter[0]);

    // Restore brings the old values back into the block's own memory.
    USERLISTS* pLists = pBlock->pUserLists;
    BYTE* pArea = pBlock->pListArea;
    ASSERT_TRUE(RestoreUiBlockSnapshot(pBlock, pSnap));
    EXPECT_EQ(pBlock->pUserLists, pLists);
    EXPECT_EQ(pBlock->pListArea, pArea);
    EXPECT_EQ(std::u16string(pBlock->pUserLists->pWatermark->pEntries[1].szText), oldText);
    EXPECT_EQ(pBlock->Copies.sCurrent, 1);
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, 1);
    BYTE* pBase = reinterpret_cast<BYTE*>(pBlock);
    EXPECT_GE(reinterpret_cast<BYTE*>(pBlock->lpMediaSize), pBase);
    EXPECT_LT(reinterpret_cast<BYTE*>(pBlock->lpMediaSize), pBase + pBlock->cbBlock);
    EXPECT_EQ(reinterpret_cast<BYTE*>(pBlock->p204), pArea + (reinterpret_cast<BYTE*>(pSnap->p204) - pSnap->pListArea));
    EXPECT_EQ(pBlock->p204[0], kPrinter[0]);
    // Editing the restored block leaves the snapshot alone.
    pBlock->lpMediaSize->sCurrent = 5;
    EXPECT_EQ(pSnap->lpMediaSize->sCurrent, 1);

    vFreeUiBlockSnapshot(&pSnap);
    EXPECT_EQ(pSnap, nullptr);
    EXPECT_FALSE(RestoreUiBlockSnapshot(pBlock, nullptr));
    EXPECT_EQ(pSnapshotUiBlock(nullptr), nullptr);
}

TEST_F(UiBlock, BlockFormsOfTheDevmodeHelpers)
{
    Create();
    // Binding position: a setting other than 1 is the result.
    pBlock->lpBindPosit->sCurrent = 3;
    EXPECT_EQ(wGetBindPositionUi(pBlock), 3);
    EXPECT_EQ(wGetBindSideUi(pBlock), 2);
    pBlock->lpBindPosit->sCurrent = 1;
    DRVDEVMODE probe = dm;
    probe.priv.env.lpBindPosit = 1;
    EXPECT_EQ(wGetBindPositionUi(pBlock), wGetBindPosition(&probe));
    EXPECT_EQ(wGetBindPositionUi(nullptr), 1);
    // Colour class.
    pBlock->lpColorMode->sCurrent = 3;
    EXPECT_EQ(cUiColorClass(pBlock), 2);
    pBlock->lpColorMode->sCurrent = 2;
    EXPECT_EQ(cUiColorClass(pBlock), 1);
    // Driver information from the block.
    pBlock->lpPDLType->sCurrent = 1;
    pBlock->lpColorMode->sCurrent = 1;
    EXPECT_TRUE(vFillDriverInfoFromUi(pBlock));
    for (const DRIVERINFO* p = pGetDriverInfoTable(); p->szKey[0] != 0; ++p) {
        if (std::u16string(p->szKey) == u"PDL") {
            EXPECT_EQ(std::u16string(p->szOwn), u"1");
        }
        if (std::u16string(p->szKey) == u"Color") {
            EXPECT_EQ(std::u16string(p->szOwn), u"2");
        }
    }
    // User papers of a shared printer may not be saved from a restricted host.
    EXPECT_TRUE(bCanSaveUserPapers(pBlock));
    std::memcpy(pBlock->p204, u"\\\\srv\\q", 16);
    EXPECT_TRUE(bCanSaveUserPapers(pBlock));
    pBlock->dwRestrictedHost = 1;
    EXPECT_FALSE(bCanSaveUserPapers(pBlock));
}


TEST_F(UiBlock, ApplySavesTheListsForTheNextOpening)
{
    Create();
    WATERMARKLIST* pMarks = pBlock->pUserLists->pWatermark;
    pMarks->wCount = 2;
    std::memcpy(pMarks->pEntries[1].szText, u"DRAFT", 12);
    pBlock->pUserLists->pUserPapers->aEntry[4].lWidth = 6000;
    EXPECT_TRUE(bSaveUserListsOnApply(pBlock));
    // The obsolete watermark keys are gone, the user paper is printer data.
    EXPECT_FALSE(printerfx::KeyExists(printerfx::UserKey(kPrinter, u"WaterMark", u"WMarkListData2")));
    UIPARAMBLOCK* pNext = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &pNext, &dm, 0, hPrinter));
    EXPECT_EQ(pNext->pUserLists->pWatermark->wCount, 2);
    EXPECT_EQ(std::u16string(pNext->pUserLists->pWatermark->pEntries[1].szText), u"DRAFT");
    EXPECT_EQ(pNext->pUserLists->pUserPapers->aEntry[4].lWidth, 6000);
    vDestroyUiParamBlock(&pNext);
    // A shared printer's user papers are not saved from a restricted host.
    std::memcpy(pBlock->p204, u"\\\\srv\\q", 16);
    pBlock->dwRestrictedHost = 1;
    pBlock->pUserLists->pUserPapers->aEntry[4].lWidth = 7000;
    EXPECT_TRUE(bSaveUserLists(pBlock));
    USERPAPER stored = {};
    DWORD cb = 0;
    ASSERT_EQ(ReadPrinterDataValue(hPrinter, 0, u"UDPaper5", &stored, sizeof(stored), &cb), 0);
    EXPECT_EQ(stored.lWidth, 6000);
    EXPECT_FALSE(bSaveUserLists(nullptr));
}

// A per-page list the block fitted to the printer's units (a tray or unit
// it no longer has): the job and the sheet use the fitted entries, a save
// stores what the person kept, with what they changed themselves. An entry
// left as fitted goes back whole; one whose staple the person changed
// keeps that staple and gets back the tray kept; one the person put other
// pages in is theirs as it stands. The block goes on with the fitted list.
TEST_F(UiBlock, AFittedPageListIsStoredAsThePersonKeptIt)
{
    Create();
    INTERSHEETENTRY& list = pBlock->pUserLists->pInterSheet->pEntries[1];
    ASSERT_NE(list.pPages, nullptr);
    auto entry = [](const char16_t* pages, SHORT type, SHORT tray, SHORT staple, SHORT punch) {
        PAGERECORD r{};
        std::char_traits<char16_t>::copy(r.szPage, pages, std::char_traits<char16_t>::length(pages));
        r.sType = type;
        r.sTray = tray;
        r.sStaple = staple;
        r.sPunch = punch;
        return r;
    };
    struct ROW {
        const char* what;
        PAGERECORD kept, fitted, now, stored;
    } rows[] = {
        {"left as fitted", entry(u"2", 2, 259, 11, 11), entry(u"2", 2, 7, 11, 11), entry(u"2", 2, 7, 11, 11),
         entry(u"2", 2, 259, 11, 11)},
        {"its staple changed by the person", entry(u"4", 1, 258, 1, 12), entry(u"4", 1, 7, 11, 11),
         entry(u"4", 1, 7, 2, 11), entry(u"4", 1, 258, 2, 12)},
        {"its tray changed by the person", entry(u"5", 2, 259, 11, 11), entry(u"5", 2, 7, 11, 11),
         entry(u"5", 2, 1, 11, 11), entry(u"5", 2, 1, 11, 11)},
        {"other pages put in its place", entry(u"6", 2, 259, 11, 11), entry(u"6", 2, 7, 11, 11),
         entry(u"8", 2, 7, 11, 11), entry(u"8", 2, 7, 11, 11)},
        {"not fitted", entry(u"9", 2, 1, 11, 11), entry(u"9", 2, 1, 11, 11), entry(u"9", 2, 1, 11, 11),
         entry(u"9", 2, 1, 11, 11)},
    };
    // The entry kept was shown grey for the unit that went; fitted, it is not.
    rows[0].kept.wStat = 4;
    const SHORT n = static_cast<SHORT>(std::size(rows));
    pBlock->sFittedPageList = 2;
    pBlock->cFittedPages = n;
    for (SHORT i = 0; i < n; ++i) {
        pBlock->aKeptPages[i] = rows[i].kept;
        pBlock->aFittedPages[i] = rows[i].fitted;
        list.pPages[i] = rows[i].now;
    }
    list.sPageCount = n;
    ASSERT_TRUE(bSaveUserListsOnApply(pBlock));
    for (SHORT i = 0; i < n; ++i)
        EXPECT_EQ(std::memcmp(&list.pPages[i], &rows[i].now, sizeof(PAGERECORD)), 0)
            << rows[i].what << ": the block no longer holds the entries it uses";
    UIPARAMBLOCK* pNext = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &pNext, &dm, 0, hPrinter));
    const INTERSHEETENTRY& stored = pNext->pUserLists->pInterSheet->pEntries[1];
    ASSERT_EQ(stored.sPageCount, n);
    for (SHORT i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].what);
        const PAGERECORD& s = stored.pPages[i];
        EXPECT_EQ(std::u16string(s.szPage), std::u16string(rows[i].stored.szPage));
        EXPECT_EQ(s.sType, rows[i].stored.sType);
        EXPECT_EQ(s.sTray, rows[i].stored.sTray);
        EXPECT_EQ(s.sStaple, rows[i].stored.sStaple);
        EXPECT_EQ(s.sPunch, rows[i].stored.sPunch);
        EXPECT_EQ(s.wStat, rows[i].now.wStat);
    }
    EXPECT_EQ(pNext->sFittedPageList, 0);
    vDestroyUiParamBlock(&pNext);
}

// A list that an earlier save stored only in part (its count written, the
// entries it names missing, as a save cut short by a full disk leaves it):
// the block reads what is whole and notes it; it is not left as it is, as a
// list out of range is, but stored whole again at the next apply, after
// which the store is whole.
TEST_F(UiBlock, AListStoredOnlyInPartIsReadAsFarAsWholeAndStoredWholeAgain)
{
    Create();
    WATERMARKLIST* pMarks = pBlock->pUserLists->pWatermark;
    pMarks->wCount = 3;
    for (int i = 0; i < 3; ++i)
        rx::WCopy(pMarks->pEntries[i].szText, 33, rx::FromUtf8("Mark " + std::to_string(i + 1)));
    ASSERT_TRUE(bSaveUserListsOnApply(pBlock));
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, printerfx::UserKey(kPrinter, u"WaterMark", u"WMarkListData1").c_str()),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, printerfx::UserKey(kPrinter, u"WaterMark", u"WMarkListData2").c_str()),
              ERROR_SUCCESS);
    struct Case {
        const char* name;
        DWORD dwFaults;   // found when the block is made
        WORD wMarks;      // the watermarks read
    };
    const Case cases[] = {{"stored in part", 1u << REGLIST_WATERMARK, 1}, {"stored whole again", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIPARAMBLOCK* pNext = nullptr;
        ASSERT_TRUE(bCreateUiParamBlock(pdb, &pNext, &dm, 0, hPrinter));
        EXPECT_EQ(pNext->dwStoredListFaults, c.dwFaults);
        if (c.dwFaults != 0)
            EXPECT_EQ(pNext->aStoredListFault[REGLIST_WATERMARK].wKind, REGLIST_FAULT_MISSING);
        EXPECT_EQ(dwStoredListsKept(pNext), 0u);
        EXPECT_EQ(pNext->pUserLists->pWatermark->wCount, c.wMarks);
        EXPECT_EQ(std::u16string(pNext->pUserLists->pWatermark->pEntries[0].szText), u"Mark 1");
        EXPECT_TRUE(bSaveUserListsOnApply(pNext));
        EXPECT_EQ(pNext->dwStoredListFaults, 0u);
        vDestroyUiParamBlock(&pNext);
        DWORD count = 0;
        ASSERT_TRUE(printerfx::RegDword(printerfx::UserKey(kPrinter, u"WaterMark"), u"WMarkListNum", &count));
        EXPECT_EQ(count, 1u);
    }
    // A list out of range is still left as it is.
    printerfx::RegSetDword(printerfx::UserKey(kPrinter, u"WaterMark"), u"WMarkListNum", 1000);
    UIPARAMBLOCK* pOut = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &pOut, &dm, 0, hPrinter));
    EXPECT_EQ(dwStoredListsKept(pOut), 1u << REGLIST_WATERMARK);
    EXPECT_TRUE(bSaveUserListsOnApply(pOut));
    vDestroyUiParamBlock(&pOut);
    DWORD count = 0;
    ASSERT_TRUE(printerfx::RegDword(printerfx::UserKey(kPrinter, u"WaterMark"), u"WMarkListNum", &count));
    EXPECT_EQ(count, 1000u);
}

}  // namespace
