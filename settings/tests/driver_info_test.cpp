// Driver-version stamp, host checks, driver information of form files,
// number parsing and the per-printer registry helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/wstr.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/formcheck.h"
#include "settings/userlists.h"
#include "printer_fixture.h"

namespace {

using printerfx::KeyExists;
using printerfx::kPrinter;
using printerfx::UserKey;

std::u16string Text(const WCHAR* p)
{
    return std::u16string(reinterpret_cast<const char16_t*>(p));
}

PRIVATEDEVMODE* PrivOf(DRVDEVMODE& dm, WORD version)
{
    // The private part opens with the copy of the public header.
    dm.priv.dmPublic = dm.dm;
    dm.priv.dmPublic.dmDriverVersion = version;
    return &dm.priv;
}

TEST(DrvVersion, StampTable)
{
    rxtest::TempRoot root;
    struct CASE {
        const char* what;
        bool store;
        DWORD stored;
        WORD version;
        INT result;
    } cases[] = {
        {"missing", false, 0, 0x8257, 3},
        {"equal", true, 0x8257, 0x8257, 1},
        {"NT 4.0 build", true, 0x4257, 0x8257, 1},
        {"top bits only", true, 0xC257, 0x0257, 1},
        {"older version", true, 0x0256, 0x8257, 2},
        {"newer version", true, 0x8258, 0x8257, 2},
    };
    for (const CASE& c : cases) {
        const std::u16string printer = u"Stamp " + rx::FromUtf8(c.what);
        if (c.store)
            printerfx::RegSetDword(UserKey(printer.c_str()), u"DriverVersion", c.stored);
        EXPECT_EQ(iCompareDriverVersion(printer.c_str(), c.version), c.result) << c.what;
    }
    EXPECT_EQ(iCompareDriverVersion(nullptr, 0x8257), 3);
}

class DrvStamp : public printerfx::PrinterFixture {};

TEST_F(DrvStamp, FirstUseWritesVersionAndDefaultLists)
{
    DRVDEVMODE dm = printerfx::DefaultDevmode(49, kPrinter);
    dm.priv.lpOverlay = 3;
    dm.priv.bOverlayIndex = 4;
    dm.priv.bWatermarkIndex = 5;
    vCheckDriverVersion(PrivOf(dm, 0x8257));
    DWORD dw = 0;
    ASSERT_TRUE(printerfx::RegDword(UserKey(kPrinter), u"DriverVersion", &dw));
    EXPECT_EQ(dw, 0x8257u);
    EXPECT_TRUE(KeyExists(UserKey(kPrinter, u"InterSheet", u"InterSheetList10")));
    ASSERT_TRUE(printerfx::RegDword(UserKey(kPrinter, u"WaterMark"), u"WMarkListNum", &dw));
    EXPECT_EQ(dw, 12u);
    ASSERT_TRUE(printerfx::RegDword(UserKey(kPrinter, u"FontSubTbl"), u"FontSubTblNum", &dw));
    EXPECT_EQ(dw, 30u);
    EXPECT_EQ(+dm.priv.lpOverlay, 1);
    EXPECT_EQ(+dm.priv.bOverlayIndex, 0);
    // The kept watermark names an entry the list written holds: it stays.
    EXPECT_EQ(+dm.priv.bWatermarkIndex, 5);
}

// Lists not stored (a new printer, the registry lost) are written with the
// driver's own entries by whichever use comes first: a kept watermark keeps
// its entry when the list written holds it, as every later use finds it;
// lists of another driver version go, and the watermark with them.
TEST_F(DrvStamp, AKeptWatermarkKeepsItsEntryWhenTheListsAreWrittenAnew)
{
    struct CASE {
        const char* what;
        DWORD stored;   // the version stamp found (0: none)
        BYTE index;
        BYTE result;
    } cases[] = {
        {"no lists, the second entry", 0, 1, 1},
        {"no lists, the last entry", 0, 11, 11},
        {"no lists, past the entries written", 0, 12, 0},
        {"no lists, none", 0, 0, 0},
        {"another version's lists, the second entry", 0x0256, 1, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, UserKey(kPrinter).c_str());
        if (c.stored != 0)
            printerfx::RegSetDword(UserKey(kPrinter), u"DriverVersion", c.stored);
        DRVDEVMODE dm = printerfx::DefaultDevmode(49, kPrinter);
        dm.priv.bWatermarkIndex = c.index;
        vCheckDriverVersion(PrivOf(dm, 0x8257));
        EXPECT_EQ(+dm.priv.bWatermarkIndex, c.result);
        DWORD dw = 0;
        ASSERT_TRUE(printerfx::RegDword(UserKey(kPrinter), u"DriverVersion", &dw));
        EXPECT_EQ(dw, 0x8257u);
    }
}

TEST_F(DrvStamp, ChangedVersionRenewsTheLists)
{
    // An older driver left its lists and the keys of other parts.
    printerfx::RegSetDword(UserKey(kPrinter), u"DriverVersion", 0x0256);
    printerfx::RegSetDword(UserKey(kPrinter, u"WaterMark"), u"WMarkListNum", 40);
    printerfx::CreateKey(UserKey(kPrinter, u"WaterMark", u"WMarkListData39"));
    printerfx::CreateKey(UserKey(kPrinter, u"Obsolete", u"Deep"));
    printerfx::RegSetDword(UserKey(kPrinter, u"IP_UIPROFILE", u"Entry"), u"x", 1);
    printerfx::CreateKey(UserKey(kPrinter, u"BookMode"));
    DRVDEVMODE dm = printerfx::DefaultDevmode(49, kPrinter);
    dm.priv.lpOverlay = 2;
    vCheckDriverVersion(PrivOf(dm, 0x8257));
    DWORD dw = 0;
    ASSERT_TRUE(printerfx::RegDword(UserKey(kPrinter), u"DriverVersion", &dw));
    EXPECT_EQ(dw, 0x8257u);
    ASSERT_TRUE(printerfx::RegDword(UserKey(kPrinter, u"WaterMark"), u"WMarkListNum", &dw));
    EXPECT_EQ(dw, 12u);
    EXPECT_FALSE(KeyExists(UserKey(kPrinter, u"WaterMark", u"WMarkListData39")));
    EXPECT_FALSE(KeyExists(UserKey(kPrinter, u"Obsolete")));
    EXPECT_TRUE(KeyExists(UserKey(kPrinter, u"IP_UIPROFILE", u"Entry")));
    EXPECT_TRUE(KeyExists(UserKey(kPrinter, u"BookMode")));
    EXPECT_EQ(+dm.priv.lpOverlay, 1);
}

TEST_F(DrvStamp, SameVersionTouchesNothing)
{
    printerfx::RegSetDword(UserKey(kPrinter), u"DriverVersion", 0x4257);
    printerfx::CreateKey(UserKey(kPrinter, u"Obsolete"));
    DRVDEVMODE dm = printerfx::DefaultDevmode(49, kPrinter);
    dm.priv.lpOverlay = 2;
    vCheckDriverVersion(PrivOf(dm, 0x8257));
    EXPECT_TRUE(KeyExists(UserKey(kPrinter, u"Obsolete")));
    EXPECT_FALSE(KeyExists(UserKey(kPrinter, u"WaterMark")));
    EXPECT_EQ(+dm.priv.lpOverlay, 2);
    DWORD dw = 0;
    ASSERT_TRUE(printerfx::RegDword(UserKey(kPrinter), u"DriverVersion", &dw));
    EXPECT_EQ(dw, 0x4257u);
}

TEST_F(DrvStamp, WatermarkIndexMustNameAStoredWatermark)
{
    printerfx::RegSetDword(UserKey(kPrinter), u"DriverVersion", 0x8257);
    for (const char16_t* k : {u"WMarkListData0", u"WMarkListData1", u"WMarkListData2"})
        printerfx::CreateKey(UserKey(kPrinter, u"WaterMark", k));
    struct CASE {
        BYTE index;
        BYTE result;
    } cases[] = {{3, 0}, {2, 2}, {1, 1}, {0, 0}, {200, 0}};
    for (const CASE& c : cases) {
        DRVDEVMODE dm = printerfx::DefaultDevmode(49, kPrinter);
        dm.priv.bWatermarkIndex = c.index;
        vCheckDriverVersion(PrivOf(dm, 0x8257));
        EXPECT_EQ(+dm.priv.bWatermarkIndex, c.result) << int(c.index);
    }
}

TEST(DrvVersionGuards, NullAndNamelessDevmodes)
{
    rxtest::TempRoot root;
    vCheckDriverVersion(nullptr);
    DRVDEVMODE dm = printerfx::DefaultDevmode(49, u"");
    dm.priv.dmPublic = dm.dm;
    dm.priv.lpOverlay = 2;
    vCheckDriverVersion(&dm.priv);
    EXPECT_EQ(+dm.priv.lpOverlay, 2);
    WCHAR base[RV_REGISTRY_PATH_CCH];
    vBuildUserBaseKey(base, RV_REGISTRY_PATH_CCH);
    std::u16string b(reinterpret_cast<const char16_t*>(base));
    while (!b.empty() && b.back() == u'\\')
        b.pop_back();
    EXPECT_FALSE(KeyExists(b + u"\\WaterMark"));
}

// ---- host checks --------------------------------------------------------------------------------

TEST(DrvHost, ProgramNameTable)
{
    struct CASE {
        const char16_t* name;
        bool result;
    } cases[] = {
        {u"settings_tests", true},  // this test program
        {u"SETTINGS_TESTS", true},
        {u"s_Tests", true},  // any tail of the path matches
        {u"EXCEL.EXE", false},
        {u"settings_tests.exe", false},
        {u"", true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(bIsHostProcess(c.name) != FALSE, c.result) << rx::ToUtf8(c.name);
    std::u16string longName(300, u'x');
    EXPECT_FALSE(bIsHostProcess(longName.c_str()));
    EXPECT_FALSE(bIsHostProcess(nullptr));
    EXPECT_FALSE(bIsHostExcel());
}

// ---- driver information ----------------------------------------------------------------------------

class DrvFormFiles : public ::testing::Test {
protected:
    // A form file: some PCL XL bytes, then the Comment operator with the
    // driver information, then padding to make it large enough.
    std::u16string Write(const std::string& name, const std::string& info, bool withComment = true,
                         size_t pad = 200)
    {
        std::string bytes = ") HP-PCL XL;2;0\n";
        bytes += std::string(8, '\x00');
        if (withComment) {
            bytes += '\xC8';
            bytes += '\xC1';
            bytes += static_cast<char>(info.size() & 0xFF);
            bytes += static_cast<char>(info.size() >> 8);
            bytes += info;
            bytes += "\xF8\x81\x47";
        }
        bytes += std::string(pad, '\x00');
        const std::string path = root.path() + "/" + name;
        rxtest::WriteFile(path, bytes);
        return rx::FromUtf8(path);
    }
    INT Compare(const std::string& info, BYTE ownPdl = 4, INT ownColor = 1)
    {
        vFillDriverInfoValues(ownPdl, ownColor);
        std::u16string path = Write("form.ztf", info);
        EXPECT_TRUE(bReadDriverInfoFromFile(0, path.c_str()));
        return iCompareDriverInfo();
    }

    rxtest::TempRoot root;
    const std::string same = "Model=VARSEL TORDANE RXA/RXB/RXC PCL;System=0;Destination=US;Reserved=0;";
};

TEST_F(DrvFormFiles, CompareTable)
{
    struct CASE {
        const char* what;
        std::string info;
        BYTE pdl;
        INT color;
        INT result;
        INT otherLanguage = 0;   // iDriverInfoOtherLanguage
    } cases[] = {
        {"older PCL XL class, colour wanted", same + "PDL=2;Color=2;", 4, 1, 2},
        // A form prints only in jobs of its own printer language; among the
        // PCL XL classes a lower class is taken.
        {"a PCL 5e form for PCL XL", same + "PDL=1;Color=2;", 4, 1, 0, DRIVERINFO_LANGUAGE_PCL5},
        {"a PCL 5e form for PCL XL class 1.1", same + "PDL=1;Color=1;", 2, 1, 0, DRIVERINFO_LANGUAGE_PCL5},
        {"a PCL XL form for PCL 5e", same + "PDL=2;Color=1;", 1, 1, 0, DRIVERINFO_LANGUAGE_PCLXL},
        {"a PCL XL 2.1 form for PCL 5e", same + "PDL=4;Color=1;", 1, 1, 0, DRIVERINFO_LANGUAGE_PCLXL},
        {"a PCL 5e form for PCL 5e", same + "PDL=1;Color=1;", 1, 1, 1},
        {"a PCL XL 2.1 form for class 2.0", same + "PDL=4;Color=1;", 3, 1, 0},
        {"a PCL XL 1.1 form for class 2.0", same + "PDL=2;Color=1;", 3, 1, 1},
        {"same PDL and colour", same + "PDL=4;Color=1;OS=2;Version=02.57;", 4, 1, 1},
        {"colour file on a colour setting", same + "PDL=4;Color=2;", 4, 2, 1},
        {"another destination", "Model=VARSEL TORDANE RXA/RXB/RXC PCL;System=0;Destination=JP;Reserved=0;PDL=1;Color=1;", 4, 1, 0},
        {"newer PDL", same + "PDL=5;Color=1;", 4, 1, 0},
        {"OS and version are not compared", same + "PDL=4;Color=1;OS=9;Version=99.99;", 4, 1, 1},
        {"a pair without ';' is not used", same + "PDL=4;Color=2", 4, 1, 1},
        {"missing model", "System=0;Destination=US;Reserved=0;PDL=4;Color=1;", 4, 1, 0},
        {"versions: 3.10 is below 4", same + "PDL=3.10;Color=1;", 4, 1, 1},
        {"versions: 4.1 is above 4", same + "PDL=4.1;Color=1;", 4, 1, 0},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Compare(c.info, c.pdl, c.color), c.result) << c.what;
        EXPECT_EQ(iDriverInfoOtherLanguage(), c.otherLanguage) << c.what;
    }
}

TEST_F(DrvFormFiles, OtherValuesAndRefusals)
{
    vFillDriverInfoValues(4, 1);
    std::u16string path = Write("a.ztf", same + "PDL=1;Color=2;");
    ASSERT_TRUE(bReadDriverInfoFromFile(0, path.c_str()));
    const DRIVERINFO* t = pGetDriverInfoTable();
    EXPECT_EQ(Text(t[0].szKey), u"Model");
    EXPECT_EQ(Text(t[0].szOwn), u"VARSEL TORDANE RXA/RXB/RXC PCL");
    EXPECT_EQ(Text(t[0].szOther), u"VARSEL TORDANE RXA/RXB/RXC PCL");
    EXPECT_EQ(Text(t[3].szKey), u"PDL");
    EXPECT_EQ(Text(t[3].szOwn), u"4");
    EXPECT_EQ(Text(t[3].szOther), u"1");
    EXPECT_EQ(Text(t[7].szOwn), u"02.57");

    // Without the Comment operator every other value is empty: refused.
    path = Write("b.ztf", "", false);
    EXPECT_FALSE(bReadDriverInfoFromFile(0, path.c_str()));
    EXPECT_EQ(Text(t[0].szOther), u"");
    EXPECT_EQ(iCompareDriverInfo(), 0);

    // A file of 163 bytes or less is not read.
    rxtest::WriteFile(root.path() + "/small.ztf", std::string(163, 'x'));
    EXPECT_FALSE(bReadDriverInfoFromFile(0, rx::FromUtf8(root.path() + "/small.ztf").c_str()));
    EXPECT_FALSE(bReadDriverInfoFromFile(0, rx::FromUtf8(root.path() + "/missing.ztf").c_str()));
    EXPECT_FALSE(bReadDriverInfoFromFile(0, nullptr));

    // A length that runs past the end of the file is not followed.
    std::string bytes(300, '\0');
    bytes[10] = '\xC8';
    bytes[11] = '\xC1';
    bytes[12] = '\xFF';
    bytes[13] = '\xFF';
    rxtest::WriteFile(root.path() + "/cut.ztf", bytes);
    EXPECT_FALSE(bReadDriverInfoFromFile(0, rx::FromUtf8(root.path() + "/cut.ztf").c_str()));

    // Long values are cut to 31 characters.
    path = Write("c.ztf", "Model=" + std::string(50, 'M') + ";");
    ASSERT_TRUE(bReadDriverInfoFromFile(0, path.c_str()));
    EXPECT_EQ(Text(t[0].szOther), std::u16string(31, u'M'));
}

TEST(DrvInfo, FromTheJob)
{
    std::vector<BYTE> job(9801, 0);
    DRVDEVMODE dm = printerfx::DefaultDevmode(1);
    dm.priv.lpPDLType = 1;
    dm.priv.dmPublic = dm.dm;
    dm.priv.dmPublic.dmColor = 2;
    std::memcpy(job.data() + 6472, &dm, sizeof(dm));
    ASSERT_TRUE(vFillDriverInfoFromJob(reinterpret_cast<JOBCONTEXT*>(job.data())));
    const DRIVERINFO* t = pGetDriverInfoTable();
    EXPECT_EQ(Text(t[3].szOwn), u"1");
    EXPECT_EQ(Text(t[4].szOwn), u"2");
    EXPECT_EQ(Text(t[2].szOwn), u"US");
    vClearDriverInfoColumn(0);
    EXPECT_EQ(Text(t[2].szOwn), u"");
    EXPECT_FALSE(vFillDriverInfoFromJob(nullptr));
}

TEST(DrvInfo, NumberTextOrder)
{
    struct CASE {
        const char16_t* a;
        const char16_t* b;
        INT result;
    } cases[] = {
        {u"1.5", u"1.10", -1}, {u"1.10", u"1.5", 1}, {u"4", u"4.0", 0},  {u"4", u"5", -1},
        {u"2", u"1", 1},       {u"", u"0", 0},       {u"-1", u"0", -1},  {u"02.57", u"2.57", 0},
        {u"3.10", u"4", -1},   {u"1.2.3", u"1.2.4", -1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(iCompareNumberText(c.a, c.b), c.result) << rx::ToUtf8(c.a) << " vs " << rx::ToUtf8(c.b);
}

// A PCL XL form as the renderer writes one: the stream header, the
// driver's comment, and in a graphics state of its own, in gray with a
// palette of two and from a cursor, an image of two one-bit rows of eight dots, in one block of PackBits (a run of eight
// bytes, each an escape byte).
std::string XlImageForm(const std::string& rows = std::string("\xF9\x1b", 2), char mode = '\x01')
{
    std::string xl = ") HP-PCL XL;2;0;\n";
    xl += std::string("\xC8\xC1\x04\x00PDL=\xF8\x81\x47", 11);        // the comment
    xl += "\x61";                                                         // PushGS
    xl += std::string("\xC0\x01\xF8\x03\xC0\x02\xF8\x02\xC8\xC0\x02\x00\xFF\xF8\x06\x6A", 16);   // gray, a palette of 2
    xl += std::string("\xD3\x00\x00\x00\x00\xF8\x4C\x6B", 8);              // SetCursor
    xl += std::string("\xC0\x01\xF8\x64\xC0\x00\xF8\x62", 8);              // indexed, one bit a dot
    xl += std::string("\xC1\x08\x00\xF8\x6C\xC1\x02\x00\xF8\x6B", 10);      // 8 x 2
    xl += std::string("\xD1\x08\x00\x02\x00\xF8\x67\xB0", 8);                   // drawn 8 x 2, BeginImage
    xl += std::string("\xC1\x00\x00\xF8\x6D\xC1\x02\x00\xF8\x63", 10);     // from row 0, 2 rows
    xl += std::string("\xC0", 1) + mode + std::string("\xF8\x65\xB1", 3);    // PackBits (or mode), ReadImage
    xl += std::string("\xFB", 1) + static_cast<char>(rows.size()) + rows;  // the rows
    xl += std::string("\xB2\x60", 2);                                     // EndImage, PopGS
    return xl;
}

// A form file is whole from its first command to its last: each prefix of a
// form (a file cut short) is refused, and the whole form is taken. The PCL
// 5e form: a macro definition with the driver's comment in HP-GL/2 (whose
// binary length bytes and the raster row's data hold an escape byte); the
// PCL XL form: the stream header, the comment, and a graphics state with an
// image in it.
TEST(FormFiles, EveryCutOfAFormIsRefused)
{
    const std::string pcl5 = std::string("\x1b&f16Y\x1b&f0X\x1b%0BCO\"\xC8\xC1\x1b\x00Model=VARSEL;PDL=1;Color=1;\xF8\x81\x47\";"
                                         "\x1b%0A\x1b*r1A\x1b*b3W\x01\x1b\x02\x1b*rB\x1b&f1X\x1b&f9X",
                                         85);
    const std::string xl = XlImageForm();
    struct CASE {
        const char* what;
        std::string form;
        size_t wholeFrom;  // the shortest prefix taken whole
    };
    const CASE cases[] = {
        // Without its last ESC&f9X the macro is defined all the same.
        {"PCL 5e", pcl5, pcl5.size() - 5},
        {"PCL XL", xl, xl.size()},
    };
    for (const CASE& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.form.data());
        EXPECT_EQ(rxform::CheckForm(p, c.form.size()), rxform::FormFault::None) << c.what;
        for (size_t n = 0; n < c.wholeFrom; ++n)
            EXPECT_NE(rxform::CheckForm(p, n), rxform::FormFault::None) << c.what << " cut to " << n << " bytes";
    }
    // Bytes of no language are no form.
    const std::string text = "a letter, not a form";
    EXPECT_EQ(rxform::CheckForm(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              rxform::FormFault::Garbled);
}

// The digest a form's maker writes: SHA-256, the same however its bytes
// come in pieces.
TEST(FormFiles, TheMakersDigestIsSha256)
{
    struct CASE {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const CASE& c : cases) {
        for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{1000}, c.text.size() + 1}) {
            if (piece == 1 && c.text.size() > 1000) continue;
            rxform::Sha256 sha;
            for (size_t at = 0; at < c.text.size(); at += piece)
                sha.Add(reinterpret_cast<const uint8_t*>(c.text.data()) + at, std::min(piece, c.text.size() - at));
            char hex[65];
            sha.FinishHex(hex);
            EXPECT_STREQ(hex, c.hex) << c.text.size() << " bytes in pieces of " << piece;
        }
    }
}

// A form file the driver made ends with its maker's digest: the form whole
// is taken, and a change of any one of its bytes (its size kept: a file
// changed in place) makes it damaged, in both languages. A form of an
// earlier maker (no digest) is read as commands only, as before.
TEST(FormFiles, AChangeAnywhereInASealedFormIsFound)
{
    const std::string pcl5 = std::string("\x1b&f16Y\x1b&f0X\x1b%0BCO\"\xC8\xC1\x04\x00PDL=\xF8\x81\x47\";"
                                         "\x1b%0A\x1b*r1A\x1b*b3W\x01\x1b\x02\x1b*rB\x1b&f1X\x1b&f9X",
                                         62);
    const std::string xl = XlImageForm();
    for (const std::string& form : {pcl5, xl}) {
        const rxform::FormLanguage language =
            rxform::LanguageOfForm(reinterpret_cast<const uint8_t*>(form.data()), form.size());
        ASSERT_NE(language, rxform::FormLanguage::Unknown);
        const char* what = language == rxform::FormLanguage::Pcl5 ? "PCL 5e" : "PCL XL";
        const auto* p = reinterpret_cast<const uint8_t*>(form.data());
        ASSERT_EQ(rxform::CheckForm(p, form.size()), rxform::FormFault::None) << what;
        rxform::Sha256 sha;
        sha.Add(p, form.size());
        char hex[65];
        sha.FinishHex(hex);
        uint8_t trailer[rxform::kFormDigestTrailerMax];
        const size_t n = rxform::FormDigestTrailer(language, hex, trailer);
        ASSERT_EQ(n, rxform::FormDigestTrailerSize(language));
        const std::string sealed = form + std::string(reinterpret_cast<const char*>(trailer), n);
        const auto* q = reinterpret_cast<const uint8_t*>(sealed.data());
        EXPECT_EQ(rxform::CheckFormDigest(q, sealed.size(), language), rxform::FormDigest::Matches) << what;
        EXPECT_EQ(rxform::CheckForm(q, sealed.size()), rxform::FormFault::None) << what;
        EXPECT_EQ(rxform::CheckFormDigest(p, form.size(), language), rxform::FormDigest::None) << what;
        for (size_t at = 0; at < sealed.size(); ++at)
            for (const uint8_t flip : {uint8_t{0x01}, uint8_t{0x5A}}) {
                std::string changed = sealed;
                changed[at] = static_cast<char>(changed[at] ^ flip);
                EXPECT_NE(rxform::CheckForm(reinterpret_cast<const uint8_t*>(changed.data()), changed.size()),
                          rxform::FormFault::None)
                    << what << ": byte " << at << " of " << sealed.size() << " changed by " << int{flip};
            }
    }
}

// A PCL XL form of an earlier maker (no digest) is read whole: its images'
// rows decoding whole from exactly their blocks, an image's rows only in the
// image, data only after its operator. A changed byte that moves a run's
// length (which a printer refuses with the whole job) makes it damaged.
TEST(FormFiles, AnEarlierFormsImagesAreDecoded)
{
    struct CASE {
        const char* what;
        std::string form;
        rxform::FormFault fault;
    };
    const std::string whole = XlImageForm();
    const std::string image = std::string("\xB0", 1), read = std::string("\xB1", 1);
    // BeginImage gone with its attributes.
    std::string noBegin = whole;
    const size_t imageAt = noBegin.find("\xC0\x01\xF8\x64");
    noBegin.erase(imageAt, noBegin.find(image + std::string("\xC1\x00\x00", 3)) + 1 - imageAt);
    // The rows' block moved between a value and its attribute.
    std::string dataFirst = XlImageForm(std::string());
    dataFirst.erase(dataFirst.find(read + "\xFB"), 3);   // ReadImage and its empty block gone
    dataFirst.insert(dataFirst.find("\xC0\x01\xF8\x64") + 2, std::string("\xFB\x02\xF9\x1b", 4));
    const CASE cases[] = {
        {"whole", whole, rxform::FormFault::None},
        {"the run a byte longer", XlImageForm(std::string("\xF8\x1b", 2)), rxform::FormFault::Garbled},
        {"the run two bytes shorter", XlImageForm(std::string("\xFB\x1b", 2)), rxform::FormFault::Garbled},
        {"a literal run past the block", XlImageForm(std::string("\x07\x1b", 2)), rxform::FormFault::Garbled},
        {"a byte over", XlImageForm(std::string("\xF9\x1b\x00", 3)), rxform::FormFault::Garbled},
        {"rows without their image", noBegin, rxform::FormFault::Garbled},
        {"data after no operator", dataFirst, rxform::FormFault::Garbled},
        {"the image's data changed (still its rows)", XlImageForm(std::string("\xF9\x5A", 2)),
         rxform::FormFault::None},
        // Delta rows: the first row's byte replaced, the second row as the first.
        {"delta rows whole", XlImageForm(std::string("\x02\x00\x00\x1b\x00\x00", 6), '\x03'), rxform::FormFault::None},
        {"a delta row past its row", XlImageForm(std::string("\x02\x00\x01\x1b\x00\x00", 6), '\x03'),
         rxform::FormFault::Garbled},
        {"a delta row's length past the block", XlImageForm(std::string("\x02\x00\x00\x1b\x05\x00", 6), '\x03'),
         rxform::FormFault::Garbled},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(rxform::CheckForm(reinterpret_cast<const uint8_t*>(c.form.data()), c.form.size()), c.fault)
            << c.what;
}

TEST(FormFiles, TheFileIsCheckedAsItIsStored)
{
    rxtest::TempRoot root;
    const std::string form = std::string("\x1b&f16Y\x1b&f0X\x1b*r1A\x1b*b2W\x01\x02\x1b*rB\x1b&f1X\x1b&f9X", 37);
    rxtest::WriteFile(root.path() + "/whole.ztf", form);
    rxtest::WriteFile(root.path() + "/cut.ztf", form.substr(0, form.size() * 6 / 10));
    rxtest::WriteFile(root.path() + "/empty.ztf", "");
    EXPECT_EQ(iCheckFormFile(rx::FromUtf8(root.path() + "/whole.ztf").c_str()), FORMFILE_WHOLE);
    EXPECT_EQ(iCheckFormFile(rx::FromUtf8(root.path() + "/cut.ztf").c_str()), FORMFILE_DAMAGED);
    EXPECT_EQ(iCheckFormFile(rx::FromUtf8(root.path() + "/empty.ztf").c_str()), FORMFILE_DAMAGED);
    EXPECT_EQ(iCheckFormFile(rx::FromUtf8(root.path() + "/gone.ztf").c_str()), FORMFILE_UNREADABLE);
    // Sealed with its maker's digest, then changed in place.
    rxform::Sha256 sha;
    sha.Add(reinterpret_cast<const uint8_t*>(form.data()), form.size());
    char hex[65];
    sha.FinishHex(hex);
    uint8_t trailer[rxform::kFormDigestTrailerMax];
    const size_t n = rxform::FormDigestTrailer(rxform::FormLanguage::Pcl5, hex, trailer);
    std::string sealed = form + std::string(reinterpret_cast<const char*>(trailer), n);
    rxtest::WriteFile(root.path() + "/sealed.ztf", sealed);
    EXPECT_EQ(iCheckFormFile(rx::FromUtf8(root.path() + "/sealed.ztf").c_str()), FORMFILE_WHOLE);
    sealed[21] ^= 0x03;   // a raster byte: still commands, not what was made
    rxtest::WriteFile(root.path() + "/sealed.ztf", sealed);
    EXPECT_EQ(iCheckFormFile(rx::FromUtf8(root.path() + "/sealed.ztf").c_str()), FORMFILE_DAMAGED);
}

TEST(DrvNumbers, ParseSignedNumber)
{
    struct CASE {
        const char16_t* text;
        SHORT kind;
        BOOL ok;
        LONG value;
    } cases[] = {
        {u"-12", FIELDKIND_I16, TRUE, -12},  {u"12-", FIELDKIND_I16, TRUE, -120},
        {u"+", FIELDKIND_I16, FALSE, 0},     {u"1a", FIELDKIND_I16, FALSE, 0},
        {u"", FIELDKIND_I32, TRUE, 0},       {u"123456", FIELDKIND_I32, TRUE, 123456},
        {u"-5", FIELDKIND_S32, TRUE, 5},     {u"300", FIELDKIND_U8, TRUE, 44},
        {u"7", 64, FALSE, 0},                {u"--", FIELDKIND_I16, FALSE, 0},
        {u" 1", FIELDKIND_I16, FALSE, 0},    {u"-+7", FIELDKIND_I32, TRUE, 7},
    };
    for (const CASE& c : cases) {
        LONG out = 0;
        EXPECT_EQ(bParseSignedNumber(&out, c.kind, c.text), c.ok) << rx::ToUtf8(c.text);
        if (!c.ok)
            continue;
        LONG v = out;
        if (c.kind == FIELDKIND_U8)
            v = out & 0xFF;
        else if (c.kind == FIELDKIND_I16)
            v = static_cast<SHORT>(out & 0xFFFF);
        EXPECT_EQ(v, c.value) << rx::ToUtf8(c.text);
    }
    EXPECT_FALSE(bParseSignedNumber(nullptr, FIELDKIND_I16, u"1"));
    LONG out = 0;
    EXPECT_FALSE(bParseSignedNumber(&out, FIELDKIND_I16, nullptr));
}

// ---- fax temporary files, BookMode, InterSheet lookups -------------------------------------------------

TEST(DrvFaxTemp, CountsAndNames)
{
    rxtest::TempRoot root;
    vSetFaxTempFileCount(kPrinter, 3);
    EXPECT_EQ(dwGetFaxTempFileCount(kPrinter, 0), 3u);
    EXPECT_EQ(dwGetFaxTempFileCount(kPrinter, 1), 0u);
    EXPECT_TRUE(KeyExists(UserKey(kPrinter, u"Fax Cover Sheet", u"Tempfile Count")));
    vSetFaxTempFileCount(kPrinter, 0);
    EXPECT_FALSE(KeyExists(UserKey(kPrinter, u"Fax Cover Sheet", u"Tempfile Count")));
    EXPECT_EQ(dwGetFaxTempFileCount(kPrinter, 0), 0u);

    vSetFaxTempFileName(kPrinter, 1, u"C:\\temp\\kpb1.tmp");
    vSetFaxTempFileName(kPrinter, 2, u"C:\\temp\\kpb2.tmp");
    WCHAR path[MAX_PATH];
    vGetFaxTempFileName(kPrinter, 2, path);
    EXPECT_EQ(Text(path), u"C:\\temp\\kpb2.tmp");
    vDeleteFaxTempFileName(kPrinter, 2, 1);
    vGetFaxTempFileName(kPrinter, 2, path);
    EXPECT_EQ(Text(path), u"");
    vGetFaxTempFileName(kPrinter, 1, path);
    EXPECT_EQ(Text(path), u"C:\\temp\\kpb1.tmp");
    vDeleteFaxTempFileName(kPrinter, 0, 0);
    EXPECT_FALSE(KeyExists(UserKey(kPrinter, u"Fax Cover Sheet", u"Tempfile Name")));

    vCreateFaxTempCountKey(kPrinter);
    vCreateFaxTempNameKey(kPrinter);
    EXPECT_TRUE(KeyExists(UserKey(kPrinter, u"Fax Cover Sheet", u"Tempfile Count")));
    EXPECT_TRUE(KeyExists(UserKey(kPrinter, u"Fax Cover Sheet", u"Tempfile Name")));

    // A path longer than 260 characters is stored cut.
    std::u16string longPath(400, u'p');
    vSetFaxTempFileName(kPrinter, 3, longPath.c_str());
    vGetFaxTempFileName(kPrinter, 3, path);
    EXPECT_EQ(Text(path).size(), 259u);
}

TEST(DrvBookMode, CreateThenOpen)
{
    rxtest::TempRoot root;
    HKEY h = nullptr;
    DWORD disp = 0;
    ASSERT_TRUE(bOpenBookModeKey(kPrinter, &h, &disp));
    EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(h);
    ASSERT_TRUE(bOpenBookModeKey(kPrinter, &h, &disp));
    EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(h);
    EXPECT_FALSE(bOpenBookModeKey(nullptr, &h, &disp));
}

TEST(DrvInterSheet, SingleEntryLookups)
{
    rxtest::TempRoot root;
    REGENTRYTABLE table = {};
    LoadResourceLibrary();
    ASSERT_TRUE(bWriteDefaultUserLists(&table, kPrinter));
    FreeResourceLibrary();
    SHORT count = -1;
    ASSERT_TRUE(bGetInterSheetPageCount(kPrinter, 1, &count));
    EXPECT_EQ(count, 0);
    SHORT mixplex = -1;
    ASSERT_TRUE(bGetInterSheetMixplex(kPrinter, 10, &mixplex));
    EXPECT_EQ(mixplex, 0);
    LONG values[2] = {-1, -1};
    ASSERT_TRUE(bGetInterSheetListValues(kPrinter, 3, values));
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 0);

    const std::u16string key = UserKey(kPrinter, u"InterSheet", u"InterSheetList2");
    printerfx::RegSetDword(key, u"ISPageListNum", 2);
    BYTE record[280];
    for (int i = 0; i < 280; ++i)
        record[i] = static_cast<BYTE>(i);
    printerfx::RegSetBytes(key, u"ISPageListData1", record, 280);
    printerfx::RegSetBytes(key, u"ISPageListData5", record, 280);
    BYTE out[280];
    ASSERT_TRUE(bGetInterSheetPageData(kPrinter, 2, 1, out));
    EXPECT_EQ(std::memcmp(out, record, 280), 0);
    ASSERT_TRUE(bGetInterSheetPageData(kPrinter, 2, 5, out));  // beyond the count
    EXPECT_EQ(out[100], 0);
    EXPECT_FALSE(bGetInterSheetPageData(kPrinter, 2, 30, out));
    EXPECT_FALSE(bGetInterSheetPageData(kPrinter, 11, 0, out));
    EXPECT_FALSE(bGetInterSheetPageCount(kPrinter, 0, &count));
    // A stored count beyond the 30 pages of a list is bounded.
    printerfx::RegSetDword(key, u"ISPageListNum", 40);
    ASSERT_TRUE(bGetInterSheetPageCount(kPrinter, 2, &count));
    EXPECT_EQ(count, 30);
    ASSERT_TRUE(bGetInterSheetPageData(kPrinter, 2, 29, out));
}

}  // namespace
