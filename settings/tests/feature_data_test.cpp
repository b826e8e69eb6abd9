// Feature data blocks: the kind-converting field copy, user papers through
// printer data, and the fax cover data (switched off in this build).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../src/userlists_internal.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/features.h"
#include "printer_fixture.h"

namespace {

// Reads up to the terminating zero, so the text must already be terminated.
std::u16string Text(const WCHAR* p)
{
    return std::u16string(reinterpret_cast<const char16_t*>(p));
}

// lReadFieldValue copies a field into a caller's buffer and converts between the two kinds. It
// answers 0 on success, -2 for a pair of kinds it does not convert, 234 (ERROR_MORE_DATA) when the
// buffer is smaller than the field, and -1 for a null field.
TEST(DrvFieldValue, ReadConvertsByKind)
{
    // Each field sits in a LONG but is passed with its own width, so a narrow field is the LONG's
    // low-order bytes. 0xFFFE as U16 widens to 65534, -2 as I16 stays -2, and 0x12345 narrowed to
    // I16 keeps 0x2345.
    struct CASE {
        const char* what;
        LONG field;
        DWORD cbField;
        SHORT fieldKind;
        DWORD cbBuffer;
        SHORT bufferKind;
        LONG result;
        LONG value;
    } cases[] = {
        {"u8 to 32 bits", 0xF0, 1, FIELDKIND_U8, 4, FIELDKIND_U32, 0, 0xF0},
        {"u16 to 32 bits", 0xFFFE, 2, FIELDKIND_U16, 4, FIELDKIND_I32, 0, 0xFFFE},
        {"i16 to 32 bits", -2, 2, FIELDKIND_I16, 4, FIELDKIND_I32, 0, -2},
        {"32 bits to u8", 0x1234, 4, FIELDKIND_I32, 4, FIELDKIND_U8, 0, 0x34},
        {"32 bits to i16", 0x12345, 4, FIELDKIND_U32, 4, FIELDKIND_I16, 0, 0x2345},
        {"kind 32 to kind 16 is unsupported", 5, 4, FIELDKIND_S32, 4, FIELDKIND_U16, -2, 0},
        {"kind 0 copies the field's width", -7, 2, FIELDKIND_I16, 4, 0, 0, 0xFFF9},
        {"buffer smaller than the field", 7, 4, FIELDKIND_I32, 2, FIELDKIND_I16, 234, 7},
        {"number into a block", 7, 4, FIELDKIND_I32, 4, FIELDKIND_BLOCK, -2, 0},
    };
    for (const CASE& c : cases) {
        // Zeroed because kind 0 writes just the two bytes of -7: the upper half stays zero and out
        // becomes 0xFFF9, not -7.
        LONG out = 0;
        DWORD cb = c.cbBuffer;
        EXPECT_EQ(lReadFieldValue(&c.field, c.cbField, &out, &cb, c.fieldKind, c.bufferKind), c.result) << c.what;
        EXPECT_EQ(out, c.value) << c.what;
        // The count comes back unchanged even with 234: it stays 2 and does not report the 4 bytes
        // the field needs.
        EXPECT_EQ(cb, c.cbBuffer) << c.what;
    }
    LONG field = 1;
    DWORD cb = 0;
    // A null buffer asks for the size: the call succeeds and sets cb to the field's 4 bytes.
    EXPECT_EQ(lReadFieldValue(&field, 4, nullptr, &cb, FIELDKIND_I32, 0), 0);
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(lReadFieldValue(nullptr, 4, &field, &cb, FIELDKIND_I32, 0), -1);
}

// The destination and its size come first, then the source, its size and its kind, and last the
// destination's kind. Narrowing has no range check: 0x1FF written as U8 becomes 0xFF and still
// returns 0.
TEST(DrvFieldValue, WriteConvertsByKind)
{
    SHORT s = -3;
    LONG out = 0;
    EXPECT_EQ(lWriteFieldValue(&out, 4, &s, 2, FIELDKIND_I16, FIELDKIND_I32), 0);
    EXPECT_EQ(out, -3);
    BYTE b = 0;
    LONG big = 0x1FF;
    EXPECT_EQ(lWriteFieldValue(&b, 1, &big, 4, FIELDKIND_I32, FIELDKIND_U8), 0);
    EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(lWriteFieldValue(&out, 4, &big, 4, FIELDKIND_S32, FIELDKIND_U16), -2);
    EXPECT_EQ(lWriteFieldValue(nullptr, 0, &big, 4, FIELDKIND_I32, 0), -1);
    EXPECT_EQ(lWriteFieldValue(&out, 4, nullptr, 4, FIELDKIND_I32, 0), -1);
    WCHAR text[8];
    // The 0xFF fill makes the tail visible. The source is 8 bytes, four characters with the
    // terminator, so a zero in text[7] must come from the write clearing beyond what it copied.
    std::memset(text, 0xFF, sizeof(text));
    EXPECT_EQ(lWriteFieldValue(text, sizeof(text), u"abc", 8, FIELDKIND_TEXT, FIELDKIND_TEXT), 0);
    EXPECT_EQ(Text(text), u"abc");
    EXPECT_EQ(text[7], 0);
    // Text too long for its field is refused with -1, whereas a read into a short buffer copies
    // what fits and returns 234.
    EXPECT_EQ(lWriteFieldValue(text, 4, u"abcdef", 14, FIELDKIND_TEXT, 0), -1);
}

// bGetUserPaperField finds a field by its id and a zero-based entry index. lTransferUserPaperField
// takes the same ids and copies the field to a buffer, with the size query and the 234 result of
// lReadFieldValue.
TEST(DrvUserPaperFields, LookupsAndTransfer)
{
    USERPAPERLIST* pList = pAllocUserPaperList();
    ASSERT_NE(pList, nullptr);
    pList->aEntry[2].lWidth = 11000;
    std::memcpy(pList->aEntry[2].szName, u"Postcard", 18);
    // Id 93 is the whole list: 10 entries of 76 bytes (two LONGs, two SHORTs and a 64-byte name)
    // make 760. The other ids each name one field of the entry.
    struct CASE {
        WORD id;
        LONG size;
        SHORT kind;
        const void* address;
    } cases[] = {
        {93, 760, FIELDKIND_BLOCK, pList},
        {94, 4, FIELDKIND_I32, &pList->aEntry[2].lWidth},
        {95, 4, FIELDKIND_I32, &pList->aEntry[2].lLength},
        {96, 2, FIELDKIND_I16, &pList->aEntry[2].sUnit},
        {97, 64, FIELDKIND_TEXT, pList->aEntry[2].szName},
        {108, 2, FIELDKIND_I16, &pList->aEntry[2].sLongPaper},
    };
    for (const CASE& c : cases) {
        void* address = nullptr;
        LONG size = 0;
        SHORT kind = 0;
        ASSERT_TRUE(bGetUserPaperField(c.id, 2, &address, &size, &kind, pList)) << c.id;
        // The address points into the list itself, so it must not be used after the list is freed.
        EXPECT_EQ(address, c.address) << c.id;
        EXPECT_EQ(size, c.size) << c.id;
        EXPECT_EQ(kind, c.kind) << c.id;
    }
    // An unknown id, an index outside 0 to 9 and a null list each give FALSE.
    EXPECT_FALSE(bGetUserPaperField(98, 2, nullptr, nullptr, nullptr, pList));
    EXPECT_FALSE(bGetUserPaperField(94, 10, nullptr, nullptr, nullptr, pList));
    EXPECT_FALSE(bGetUserPaperField(94, -1, nullptr, nullptr, nullptr, pList));
    EXPECT_FALSE(bGetUserPaperField(94, 0, nullptr, nullptr, nullptr, nullptr));

    WCHAR name[16];
    DWORD cb = sizeof(name);
    // The buffer takes 32 of the name's 64 bytes, so 16 characters are copied without a cut being
    // hidden: 234 comes back. cb stays 32; the full 64 is reported by the null-buffer call below.
    EXPECT_EQ(lTransferUserPaperField(97, name, &cb, FIELDKIND_TEXT, 2, nullptr, nullptr, nullptr, pList), 234);
    EXPECT_EQ(std::memcmp(name, u"Postcard", 16), 0);
    EXPECT_EQ(cb, 32u);
    cb = 0;
    EXPECT_EQ(lTransferUserPaperField(97, nullptr, &cb, FIELDKIND_TEXT, 2, nullptr, nullptr, nullptr, pList), 0);
    EXPECT_EQ(cb, 64u);
    LONG width = 0;
    cb = 4;
    EXPECT_EQ(lTransferUserPaperField(94, &width, &cb, FIELDKIND_I32, 2, nullptr, nullptr, nullptr, pList), 0);
    EXPECT_EQ(width, 11000);
    EXPECT_EQ(lTransferUserPaperField(99, &width, &cb, FIELDKIND_I32, 2, nullptr, nullptr, nullptr, pList), -1);

    USERPAPERLIST* pCopy = pAllocUserPaperList();
    vCopyUserPaperList(pCopy, pList);
    EXPECT_EQ(std::memcmp(pCopy, pList, sizeof(USERPAPERLIST)), 0);
    // The free function takes the pointer's address so that it can set it to null.
    vFreeUserPaperList(&pCopy);
    EXPECT_EQ(pCopy, nullptr);
    vFreeUserPaperList(&pList);
    EXPECT_EQ(pList, nullptr);
}

// Sizes are in thousandths of an inch, so 8267 is 210 mm and each default paper is a square of
// that side. Names are kept as resource ids, 21550 to 21559, and become text when a list is
// loaded.
TEST(DrvUserPaperFields, BuiltinDefaults)
{
    const USERPAPERDEFAULT* p = pGetUserPaperDefaults();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(p[i].lWidth, 8267);
        EXPECT_EQ(p[i].lLength, 8267);
        EXPECT_EQ(p[i].sUnit, 1);
        EXPECT_EQ(p[i].lNameId, 21550 + i);
        EXPECT_EQ(p[i].sLongPaper, 0);
    }
}

// Of these calls, the one refused has both a name starting with two backslashes and a second
// argument of 1. A single backslash or a null name passes.
TEST(DrvUserPaperFields, WhoMaySave)
{
    EXPECT_FALSE(bCanSaveUserPapersFor(u"\\\\server\\queue", 1));
    EXPECT_TRUE(bCanSaveUserPapersFor(u"\\\\server\\queue", 0));
    EXPECT_TRUE(bCanSaveUserPapersFor(u"Local", 1));
    EXPECT_TRUE(bCanSaveUserPapersFor(u"\\single", 1));
    EXPECT_TRUE(bCanSaveUserPapersFor(nullptr, 1));
}

TEST(DrvFaxCover, SwitchedOff)
{
    ASSERT_EQ(IsFeatureEnabled(RV_FEATURE_FAXCOVER), 0);
    EXPECT_EQ(pAllocFaxCoverData(), nullptr);
    FAXCOVERDATA data = {};
    void* address = &data;
    LONG size = -1;
    // TRUE does not mean that a field was found: the outputs keep the values set above, which is
    // why size starts at -1. The transfer of the same id answers -1 instead.
    EXPECT_TRUE(bGetFaxCoverField(71, &address, &size, nullptr, &data));
    EXPECT_EQ(address, &data);  // nothing written
    EXPECT_EQ(size, -1);
    DWORD cb = 130;
    WCHAR buf[65];
    EXPECT_EQ(lTransferFaxCoverField(71, buf, &cb, FIELDKIND_TEXT, nullptr, nullptr, nullptr, &data), -1);
    EXPECT_TRUE(vSetFaxCoverDefaults(&data));
    EXPECT_EQ(data.dwZoom, 0u);
    FAXCOVERDATA* p = &data;
    // The data is on the stack, so the call must not release it; the pointer is not set to null
    // either.
    vFreeFaxCoverData(&p);
    EXPECT_EQ(p, &data);

    rxtest::TempRoot root;
    REGENTRYLIST rows = {};
    EXPECT_TRUE(bResetFaxCoverData(&rows, printerfx::kPrinter));
    EXPECT_TRUE(bWriteFaxCoverData(&data, &rows, printerfx::kPrinter));
    EXPECT_FALSE(printerfx::KeyExists(printerfx::UserKey(printerfx::kPrinter, u"Fax Cover Sheet")));
}

// bTransferFaxCoverWithRegistry works even with the feature switched off, so the layout can be
// tested in this build. Mode 2 writes the data to the registry and mode 1 reads it back.
TEST(DrvFaxCover, RegistryLayoutRoundTrip)
{
    rxtest::TempRoot root;
    FAXCOVERDATA data = {};
    std::memcpy(data.szSubject, u"Quarterly", 20);
    std::memcpy(data.szSenderTelnum, u"555-0100", 18);
    data.dwPagenum = 3;
    data.dwZoom = 80;
    data.dwLineNum = 2;
    std::memcpy(data.szText, u"line one", 18);
    ASSERT_TRUE(bTransferFaxCoverWithRegistry(&data, printerfx::kPrinter, 2));
    const std::u16string key = printerfx::UserKey(printerfx::kPrinter, u"Fax Cover Sheet");
    std::u16string t;
    ASSERT_TRUE(printerfx::RegText(key, u"Subject", &t));
    EXPECT_EQ(t, u"Quarterly");
    ASSERT_TRUE(printerfx::RegText(key, u"Sender Telnum", &t));
    EXPECT_EQ(t, u"555-0100");
    DWORD dw = 0;
    ASSERT_TRUE(printerfx::RegDword(key, u"Zoom", &dw));
    EXPECT_EQ(dw, 80u);
    ASSERT_TRUE(printerfx::RegDword(printerfx::UserKey(printerfx::kPrinter, u"Fax Cover Sheet", u"Comment"), u"LineNum", &dw));
    EXPECT_EQ(dw, 2u);

    FAXCOVERDATA back = {};
    ASSERT_TRUE(bTransferFaxCoverWithRegistry(&back, printerfx::kPrinter, 1));
    // Both structures start zeroed, so this also covers members not looked up above, such as
    // dwPagenum and szText, and the unused ends of the texts.
    EXPECT_EQ(std::memcmp(&back, &data, sizeof(data)), 0);
}

// ---- user papers through printer data --------------------------------------------------------------

class DrvUserPapers : public printerfx::PrinterFixture {
protected:
    // The resource library has to be there before papers are loaded, because the default names are
    // resource strings. TearDown undoes the steps in reverse order.
    void SetUp() override
    {
        printerfx::PrinterFixture::SetUp();
        LoadResourceLibrary();
    }
    void TearDown() override
    {
        FreeResourceLibrary();
        printerfx::PrinterFixture::TearDown();
    }
    // Reads the printer data value directly, past bLoadUserPapers, to show what is really stored.
    // n counts from 1, while aEntry counts from 0: UDPaper1 holds aEntry[0].
    bool StoredEntry(int n, USERPAPER* p, DWORD* pType = nullptr, DWORD* pSize = nullptr)
    {
        WCHAR name[16];
        RxFormatW(name, 16, u"UDPaper%d", n);
        DWORD type = 0;
        DWORD needed = 0;
        std::vector<BYTE> buf(256);
        if (GetPrinterDataW(hPrinter, name, &type, buf.data(), 256, &needed) != ERROR_SUCCESS)
            return false;
        // A value shorter than a USERPAPER leaves the rest of *p as it was.
        std::memcpy(p, buf.data(), needed < sizeof(*p) ? needed : sizeof(*p));
        if (pType)
            *pType = type;
        if (pSize)
            *pSize = needed;
        return true;
    }
    // Plants a raw value, so that a test can store lengths, types and contents that
    // bStoreUserPapers would not write.
    void SetStored(int n, const void* p, DWORD cb, DWORD type = REG_BINARY)
    {
        WCHAR name[16];
        RxFormatW(name, 16, u"UDPaper%d", n);
        ASSERT_EQ(SetPrinterDataW(hPrinter, name, type, static_cast<LPBYTE>(const_cast<void*>(p)), cb),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
};

TEST_F(DrvUserPapers, WithoutStoredValuesTheDefaultsLoad)
{
    USERPAPERLIST list;
    // The fill shows that the load itself sets the fields checked below.
    std::memset(&list, 0x33, sizeof(list));
    ASSERT_TRUE(bLoadUserPapers(hPrinter, &list));
    for (int n = 1; n <= 10; ++n) {
        const USERPAPER& e = list.aEntry[n - 1];
        EXPECT_EQ(e.lWidth, 8267);
        EXPECT_EQ(e.lLength, 8267);
        EXPECT_EQ(e.sUnit, 1);
        EXPECT_EQ(e.sLongPaper, 0);
        // szName holds 32 characters with its terminator, so a longer resource string is cut to
        // 31.
        EXPECT_EQ(Text(e.szName), std::u16string(GetResourceString(21549 + n)).substr(0, 31)) << n;
    }
    USERPAPER unused;
    EXPECT_FALSE(StoredEntry(1, &unused));
}

TEST_F(DrvUserPapers, RoundTripThroughPrinterData)
{
    USERPAPERLIST list;
    ASSERT_TRUE(bLoadUserPapers(hPrinter, &list));
    list.aEntry[0].lWidth = 4000;
    list.aEntry[0].lLength = 6000;
    list.aEntry[0].sUnit = 2;
    list.aEntry[9].sLongPaper = 1;
    // Clears what would remain of the default name behind the shorter new one, since the compare
    // below covers all 64 bytes.
    std::memset(list.aEntry[9].szName, 0, 64);
    std::memcpy(list.aEntry[9].szName, u"Banner", 12);
    ASSERT_TRUE(bStoreUserPapers(hPrinter, &list));

    USERPAPER stored;
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_TRUE(StoredEntry(1, &stored, &type, &size));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 76u);
    EXPECT_EQ(stored.lWidth, 4000);

    USERPAPERLIST back;
    std::memset(&back, 0, sizeof(back));
    ASSERT_TRUE(bLoadUserPapers(hPrinter, &back));
    EXPECT_EQ(std::memcmp(&back, &list, sizeof(list)), 0);

    // Through the DEVMODE: user paper 10 is the custom size 256.
    LONG w = 0, l = 0;
    // User paper n has the paper number 512 + n, so 513 is aEntry[0].
    vGetUserPaperSize(513, &w, &l, printerfx::kPrinter);
    EXPECT_EQ(w, 4000);
    EXPECT_EQ(l, 6000);
    SHORT sw = 0, sl = 0, unit = 0;
    vGetUserPaperSizeTenthMm(513, &sw, &sl, printerfx::kPrinter, &unit);
    // Thousandths of an inch become tenths of a millimetre, rounded: 4000 gives 1016500 / 1000 =
    // 1016, and 6000 gives 1524.
    EXPECT_EQ(sw, (4000 * 254 + 500) / 1000);
    EXPECT_EQ(sl, (6000 * 254 + 500) / 1000);
    EXPECT_EQ(unit, 2);
    WCHAR name[4];
    // Papers count from 1 here, so 10 is aEntry[9]. The four-character buffer cuts the name to
    // three and a terminator.
    ASSERT_TRUE(bGetUserPaperEntry(printerfx::kPrinter, 0, 10, &w, &l, name, sizeof(name)));
    EXPECT_EQ(Text(name), u"Ban");
}

TEST_F(DrvUserPapers, OnlyChangedEntriesAreWritten)
{
    USERPAPERLIST list;
    ASSERT_TRUE(bLoadUserPapers(hPrinter, &list));
    // Stored as the default but with another registry type: an unchanged
    // entry is not rewritten, so the type stays.
    for (int n = 1; n <= 10; ++n)
        SetStored(n, &list.aEntry[n - 1], sizeof(USERPAPER), REG_NONE);
    ASSERT_TRUE(bStoreUserPapers(hPrinter, &list));
    for (int n = 1; n <= 10; ++n) {
        USERPAPER e;
        // REG_NONE is 0, so a start value of 99 proves that the type was read.
        DWORD type = 99;
        ASSERT_TRUE(StoredEntry(n, &e, &type));
        EXPECT_EQ(type, static_cast<DWORD>(REG_NONE)) << n;
    }
    std::memcpy(list.aEntry[2].szName, u"Renamed", 16);
    ASSERT_TRUE(bStoreUserPapers(hPrinter, &list));
    for (int n = 1; n <= 10; ++n) {
        USERPAPER e;
        DWORD type = 99;
        ASSERT_TRUE(StoredEntry(n, &e, &type));
        // The renamed aEntry[2] is stored as UDPaper3; its type alone changes, which shows that
        // the other nine were not written.
        EXPECT_EQ(type, static_cast<DWORD>(n == 3 ? REG_BINARY : REG_NONE)) << n;
    }
}

TEST_F(DrvUserPapers, SizesOfZeroOrLessAreRefusedAndKept)
{
    USERPAPER bad = {};
    bad.lWidth = 0;
    bad.lLength = 5000;
    bad.sUnit = 1;
    SetStored(2, &bad, sizeof(bad));
    USERPAPER negative = {};
    negative.lWidth = 5000;
    negative.lLength = -1;
    SetStored(3, &negative, sizeof(negative));
    // Both extents are valid here; the stored length of 40 bytes instead of 76 is what makes the
    // load fall back to the default.
    USERPAPER shortValue = {};
    shortValue.lWidth = 5000;
    shortValue.lLength = 5000;
    SetStored(4, &shortValue, 40);
    // An unterminated name does not make the load refuse the entry: the last of its 32 characters
    // is replaced by the terminator.
    USERPAPER unterminated = {};
    unterminated.lWidth = 7000;
    unterminated.lLength = 7000;
    for (WCHAR& c : unterminated.szName)
        c = u'n';
    SetStored(5, &unterminated, sizeof(unterminated));

    USERPAPERLIST list;
    ASSERT_TRUE(bLoadUserPapers(hPrinter, &list));
    for (int n : {2, 3, 4}) {
        EXPECT_EQ(list.aEntry[n - 1].lWidth, 8267) << n;
        EXPECT_EQ(list.aEntry[n - 1].lLength, 8267) << n;
    }
    EXPECT_EQ(list.aEntry[4].lWidth, 7000);
    EXPECT_EQ(list.aEntry[4].szName[31], 0);
    EXPECT_EQ(Text(list.aEntry[4].szName).size(), 31u);
    // The stored values are left as they are.
    USERPAPER stored;
    ASSERT_TRUE(StoredEntry(2, &stored));
    EXPECT_EQ(stored.lWidth, 0);

    // A list entry of no extent is not written over the stored value.
    list.aEntry[5].lWidth = -4;
    // Skipping an entry of no extent is not a failure: the store still returns TRUE.
    ASSERT_TRUE(bStoreUserPapers(hPrinter, &list));
    EXPECT_FALSE(StoredEntry(6, &stored));

    // A DEVMODE on user paper 2 gets the default size, not 0.
    DRVDEVMODE dm = printerfx::DefaultDevmode(49, printerfx::kPrinter);
    dm.dm.dmPaperSize = 514;
    OPTIONDB* pdb = pOpenOptionDB(49);
    ASSERT_TRUE(bValidateDevmode(pdb, &dm, printerfx::kPrinter));
    vCloseOptionDB(pdb);
    // Both divisions truncate: 20998180 / 1000 = 20998, then / 10 = 2099. The rounding formula of
    // the round-trip test would give 2100, so the two are not interchangeable.
    EXPECT_EQ(+dm.dm.dmPaperWidth, 8267 * 2540 / 1000 / 10);
    EXPECT_GT(+dm.priv.lPaperWidthPx, 0);
}

TEST_F(DrvUserPapers, ListReadAndWriteNeedTheirArguments)
{
    USERPAPERLIST list = {};
    REGENTRYLIST none = {};
    EXPECT_FALSE(bReadUserPaperList(&list, &none, hPrinter));
    EXPECT_FALSE(bWriteUserPaperList(&list, nullptr, hPrinter));
    // The pointer is the list's own address, not real registry rows, so this works only while the
    // two calls do not depend on what the rows contain.
    REGENTRYLIST rows = {reinterpret_cast<REGENTRY*>(&list), 6};
    EXPECT_FALSE(bReadUserPaperList(nullptr, &rows, hPrinter));
    EXPECT_FALSE(bReadUserPaperList(&list, &rows, nullptr));
    EXPECT_TRUE(bReadUserPaperList(&list, &rows, hPrinter));
    EXPECT_EQ(list.aEntry[0].lWidth, 8267);
    EXPECT_TRUE(bWriteUserPaperList(&list, &rows, hPrinter));
    USERPAPER stored;
    // Nothing was stored before, so the entry is written although it equals the default: a change
    // is measured against the stored value.
    EXPECT_TRUE(StoredEntry(1, &stored));
}

}  // namespace
