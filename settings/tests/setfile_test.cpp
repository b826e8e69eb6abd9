// Setting files: the walk over the settings items in its three directions,
// the strict reader and its text codec, and a reading of a written file by
// Python's configparser.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "printer_fixture.h"
#include "lists_fixture.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "settings/paramvalues.h"
#include "settings/setfile.h"
#include "settings/setfiletext.h"
#include "settings/features.h"
#include "settings/uiblock.h"
#include "need.h"

namespace {

using printerfx::kPrinter;

class SetFile : public printerfx::PrinterFixture {
protected:
    void SetUp() override
    {
        printerfx::PrinterFixture::SetUp();
        pdb = pOpenOptionDB(1);
        ASSERT_TRUE(bInitDefaultDevmode(pdb, &dm, kPrinter, hPrinter));
        ASSERT_TRUE(bCreateUiParamBlock(pdb, &a, &dm, 0, hPrinter));
        ASSERT_TRUE(bCreateUiParamBlock(pdb, &b, &dm, 0, hPrinter));
        std::filesystem::create_directories(root.path() + "/drive_c/settings");
    }
    void TearDown() override
    {
        vDestroyUiParamBlock(&a);
        vDestroyUiParamBlock(&b);
        vCloseOptionDB(pdb);
        printerfx::PrinterFixture::TearDown();
    }
    static std::u16string WinPath(const char16_t* name) { return std::u16string(u"C:\\settings\\") + name; }
    std::string LinuxPath(const char16_t* name) { return rx::MapPath(WinPath(name).c_str()); }
    // Values of block a that a setting file carries.
    void FillBlock(UIPARAMBLOCK* p)
    {
        listsfx::FillLists(p->pUserLists);
        p->Copies.sCurrent = 12;
        p->Zoom.sCurrent = 150;
        p->lpMediaSize->sCurrent = 9;
        p->lpOrientation->sCurrent = 2;
        p->Intensity.sCurrent = -2;
        p->SimpleData_Bright.sCurrent = -3;
        p->GraphScreen->sCurrent = 1;
        p->InterSheetListData_nCurrent = 3;
        p->bWatermarkFixed = 2;
        std::memcpy(p->szDevIPAddress, u"10.0.0.9", 18);
        std::memcpy(p->p294, u"grp", 8);
    }
    // The loaded file's reading of one key of a section, by the section's
    // name; "error" when missing.
    static std::u16string ReadKey(const LOADEDSETTINGFILE* pFile, const std::u16string& section,
                                  const std::u16string& key)
    {
        for (DWORD i = 0; i < pFile->cSections; ++i) {
            if (std::u16string(pFile->pSections[i].szName) != section)
                continue;
            SETFILEPATH path = {pFile->pSections[i].sRow, 0, pFile->pSections[i].j, 0};
            WCHAR out[1024];
            bReadLoadedKey(&path, key.c_str(), u"error", out, sizeof(out), pFile);
            return out;
        }
        return u"error";
    }

    OPTIONDB* pdb = nullptr;
    DRVDEVMODE dm = {};
    UIPARAMBLOCK* a = nullptr;
    UIPARAMBLOCK* b = nullptr;
};

TEST_F(SetFile, EveryValueAndListRoundTripsThroughAFile)
{
    FillBlock(a);
    a->pUserLists->pWatermark->pEntries[1].dwStyle = 0xFFFFFFFFu;
    const std::u16string path = WinPath(u"round.qsf");
    ASSERT_TRUE(bWriteSettingFile(a, path.c_str()));
    const std::string text = rxtest::ReadFile(LinuxPath(u"round.qsf"));
    EXPECT_NE(text.find("[IP_SETTING LIBRARY UIPARAM]\r\nlpOrientation=2\r\n"), std::string::npos);
    EXPECT_NE(text.find("Name2=*  spaced name  *\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Watermark Style]\r\n0=1\r\n1=-1\r\n"), std::string::npos);
    EXPECT_EQ(text.find("pagenumStr="), std::string::npos);  // a byte block never goes to a file
    EXPECT_EQ(text.find("Faxcover"), std::string::npos);     // switched off

    ASSERT_TRUE(bReadSettingFile(b, path.c_str()));
    listsfx::CompareScope scope;
    scope.bFontSubst = false;     // no settings item carries the font list
    scope.bFormMessages = false;  // nor the form messages
    scope.bUserPapers = true;
    listsfx::ExpectSameLists(a->pUserLists, b->pUserLists, scope);
    // Every parameter field the walk carries.
    int cCompared = 0;
    for (SHORT r = 0; r < a->cSetFileEntries; ++r) {
        const SETFILEENTRY& it = a->pSetFileEntries[r];
        if (it.sParamIndex < 0 || it.szKey[0] == 0 || IsSettingGroupEnabled(static_cast<WORD>(it.sGroup)) == 0)
            continue;
        const UIPARAMENTRY& e = a->pParams[it.sParamIndex];
        if (e.wRegEntryId != 0)
            continue;
        void* pa = nullptr;
        void* pb = nullptr;
        DWORD ca = 0;
        DWORD cb = 0;
        WORD ka = 0;
        WORD kb = 0;
        ASSERT_TRUE(bGetParamField(a, it.sParamIndex, PSLOT_CURRENT, &pa, &ca, &ka));
        ASSERT_TRUE(bGetParamField(b, it.sParamIndex, PSLOT_CURRENT, &pb, &cb, &kb));
        if (ka == PKIND_BLOCK)
            continue;
        ASSERT_EQ(ca, cb);
        EXPECT_EQ(std::memcmp(pa, pb, ca), 0) << rx::ToUtf8(reinterpret_cast<const char16_t*>(it.szKey));
        ++cCompared;
    }
    EXPECT_GT(cCompared, 250);
    EXPECT_EQ(b->Copies.sCurrent, 12);
    EXPECT_EQ(b->SimpleData_Bright.sCurrent, -3);
    EXPECT_EQ(b->pUserLists->pWatermark->pEntries[1].dwStyle, 0xFFFFFFFFu);
    EXPECT_EQ(std::u16string(b->pUserLists->pWatermark->pEntries[0].szText), u" CONFIDENTIAL ");
}

TEST_F(SetFile, ConfigParserReadsTheFileTheSameWay)
{
#ifndef RX_PYTHON3
    RX_CANNOT_RUN() << "python3 not found at configure time";
#else
    FillBlock(a);
    const std::u16string path = WinPath(u"python.qsf");
    ASSERT_TRUE(bWriteSettingFile(a, path.c_str()));
    const std::string file = LinuxPath(u"python.qsf");
    const std::string dump = root.path() + "/dump.txt";
    const std::string script = root.path() + "/dump.py";
    rxtest::WriteFile(script,
                      "import configparser, sys\n"
                      "p = configparser.RawConfigParser(strict=True, interpolation=None, delimiters=('=',))\n"
                      "p.optionxform = str\n"
                      "p.read(sys.argv[1], encoding='utf-8')\n"
                      "with open(sys.argv[2], 'w', encoding='utf-8', newline='') as out:\n"
                      "    for s in p.sections():\n"
                      "        for k, v in p.items(s):\n"
                      "            out.write(s + '\\x1f' + k + '\\x1f' + v + '\\n')\n");
    const std::string cmd = std::string(RX_PYTHON3) + " " + script + " " + file + " " + dump;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    LOADEDSETTINGFILE* pFile = pLoadSettingFile(a, path.c_str());
    ASSERT_NE(pFile, nullptr);
    std::istringstream lines(rxtest::ReadFile(dump));
    std::string line;
    int cKeys = 0;
    while (std::getline(lines, line)) {
        size_t p1 = line.find('\x1f');
        size_t p2 = line.find('\x1f', p1 + 1);
        ASSERT_NE(p2, std::string::npos) << line;
        const std::u16string section = rx::FromUtf8(line.substr(0, p1));
        const std::u16string key = rx::FromUtf8(line.substr(p1 + 1, p2 - p1 - 1));
        const std::u16string value = rx::FromUtf8(line.substr(p2 + 1));
        std::u16string mine = ReadKey(pFile, section, key);
        // configparser trims blanks around a value; the three text items
        // that must keep them are wrapped in stars.
        while (!mine.empty() && (mine.back() == u' ' || mine.back() == u'\t'))
            mine.pop_back();
        while (!mine.empty() && (mine.front() == u' ' || mine.front() == u'\t'))
            mine.erase(0, 1);
        EXPECT_EQ(mine, value) << line;
        ++cKeys;
    }
    vFreeLoadedSettingFile(pFile);
    // Every key of the file, none lost to duplicates: the main section's
    // keys less the fax ones (switched off) and pagenumStr, plus the lists.
    EXPECT_GT(cKeys, 400);
    std::string bytes = rxtest::ReadFile(file);
    int cLines = 0;
    for (size_t i = 0; (i = bytes.find("=", i)) != std::string::npos; ++i)
        ++cLines;
    EXPECT_EQ(cKeys, cLines);
#endif
}

TEST_F(SetFile, StrictReaderSyntax)
{
    const std::u16string path = WinPath(u"syntax.qsf");
    rxtest::WriteFile(LinuxPath(u"syntax.qsf"),
                      "[IP_SETTING LIBRARY UIPARAM]\r\n"
                      "Zoom = 120\r\n"
                      "  Copies=3\r\n"
                      "lpMediaSize=error\r\n"
                      "[Watermark]\r\n"
                      "[IP_SETTING LIBRARY UIPARAM]\r\n"
                      "Copies=9\r\n");
    LOADEDSETTINGFILE* pFile = pLoadSettingFile(a, path.c_str());
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(ReadKey(pFile, u"IP_SETTING LIBRARY UIPARAM", u"Zoom"), u"error");  // keys compare exactly
    EXPECT_EQ(ReadKey(pFile, u"IP_SETTING LIBRARY UIPARAM", u"Copies"), u"3");    // first section wins
    EXPECT_EQ(ReadKey(pFile, u"Watermark", u"WMarkListNum"), u"error");
    vFreeLoadedSettingFile(pFile);
    ASSERT_TRUE(bReadSettingFileGroup(b, path.c_str(), 0));
    EXPECT_EQ(b->Copies.sCurrent, 3);
    EXPECT_EQ(b->Zoom.sCurrent, 100);           // missing: the default
    EXPECT_EQ(b->lpMediaSize->sCurrent, 1);     // "error" is missing

    // A file with LF line ends reads as one with CR LF.
    rxtest::WriteFile(LinuxPath(u"lf.qsf"), "[IP_SETTING LIBRARY UIPARAM]\nCopies=5\n[Watermark]\nWMarkListNum=2\n");
    pFile = pLoadSettingFile(a, WinPath(u"lf.qsf").c_str());
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(ReadKey(pFile, u"IP_SETTING LIBRARY UIPARAM", u"Copies"), u"5");
    EXPECT_EQ(ReadKey(pFile, u"Watermark", u"WMarkListNum"), u"2");
    vFreeLoadedSettingFile(pFile);

    // Missing or empty files change nothing.
    rxtest::WriteFile(LinuxPath(u"empty.qsf"), "");
    b->pUserLists->pWatermark->wCount = 7;
    EXPECT_FALSE(bReadSettingFile(b, WinPath(u"empty.qsf").c_str()));
    EXPECT_FALSE(bReadSettingFile(b, WinPath(u"missing.qsf").c_str()));
    EXPECT_EQ(b->pUserLists->pWatermark->wCount, 7);
    EXPECT_FALSE(TransferListsWithSettingFile(nullptr, path.c_str(), nullptr, 0, SETXFER_READ));
    EXPECT_FALSE(TransferListsWithSettingFile(b, nullptr, nullptr, 0, SETXFER_READ));
    EXPECT_FALSE(TransferListsWithSettingFile(b, nullptr, nullptr, 0, SETXFER_COPY));
}

TEST_F(SetFile, CountsMissingOrHostileInTheFile)
{
    // The walk on its own (a recall group's read) takes what it can.
    auto emptyLists = [&]() {
        USERLISTS* pEmpty = pCreateUserLists();
        ASSERT_NE(pEmpty, nullptr);
        vCopyUserLists(b->pUserLists, pEmpty);
        vFreeUserLists(&pEmpty);
    };
    // Keys 0, 1 and 3 without "WMarkListNum": the range stops at 2, and the
    // number read becomes the count.
    rxtest::WriteFile(LinuxPath(u"marks.qsf"),
                      "[Watermark String]\r\n0=first\r\n1=second\r\n3=fourth\r\n"
                      "[ISListData 2]\r\nISListNum=500\r\nPage0=1-2\r\nPage1=3\r\n"
                      "[Overlay File]\r\nFormListNum=70000\r\n0=C:\\a.ztf\r\n");
    emptyLists();
    ASSERT_TRUE(bReadSettingFileGroup(b, WinPath(u"marks.qsf").c_str(), 0));
    const USERLISTS* p = b->pUserLists;
    EXPECT_EQ(p->pWatermark->wCount, 2);
    EXPECT_EQ(std::u16string(p->pWatermark->pEntries[1].szText), u"second");
    EXPECT_EQ(p->pWatermark->pEntries[3].szText[0], 0);
    // Hostile counts are held to the capacity of their lists.
    EXPECT_EQ(p->pInterSheet->pEntries[1].sPageCount, INTERSHEET_PAGES);
    EXPECT_EQ(std::u16string(p->pInterSheet->pEntries[1].pPages[1].szPage), u"3");
    // A count wider than its field (70000 in two bytes) is no count: the
    // list holds the entries the file holds.
    EXPECT_EQ(p->pForm->Files.wCount, 1);
    EXPECT_EQ(std::u16string(p->pForm->Files.pFiles[0]), u"C:\\a.ztf");
    // Texts longer than their field are cut and terminated; bad numbers
    // leave the field.
    std::string longName(200, 'N');
    rxtest::WriteFile(LinuxPath(u"long.qsf"), "[IP_SETTING LIBRARY UIPARAM]\r\nszDevIPAddress=" + longName +
                                                  "\r\nCopies=12x\r\n[Watermark]\r\nWMarkListNum=-5\r\n");
    b->Copies.sCurrent = 4;
    emptyLists();
    ASSERT_TRUE(bReadSettingFileGroup(b, WinPath(u"long.qsf").c_str(), 0));
    EXPECT_EQ(std::u16string(b->szDevIPAddress), std::u16string(63, u'N'));
    EXPECT_EQ(b->Copies.sCurrent, 4);
    EXPECT_EQ(b->pUserLists->pWatermark->wCount, WATERMARK_ENTRIES);  // WORD field: -5 is 65531, held to 51

    // Read as a whole file, neither is whole: refused, the block unchanged.
    SETFILEFAULT fault = {};
    b->pUserLists->pWatermark->wCount = 7;
    b->Copies.sCurrent = 4;
    // (The counts are read first: the first fault is a count beyond its
    // list; the sections the files lack take their defaults.)
    EXPECT_FALSE(bReadSettingFileChecked(b, WinPath(u"marks.qsf").c_str(), &fault));
    EXPECT_EQ(fault.wKind, SETFILE_FAULT_COUNT);
    EXPECT_EQ(std::u16string(fault.szSection), u"ISListData 2");
    EXPECT_EQ(std::u16string(fault.szKey), u"ISListNum");
    EXPECT_FALSE(bReadSettingFileChecked(b, WinPath(u"long.qsf").c_str(), &fault));
    EXPECT_EQ(fault.wKind, SETFILE_FAULT_COUNT);
    EXPECT_EQ(std::u16string(fault.szKey), u"WMarkListNum");
    EXPECT_EQ(b->pUserLists->pWatermark->wCount, 7);
    EXPECT_EQ(b->Copies.sCurrent, 4);
}

// A whole file read into a block: taken only whole, with LF line ends as
// with CR LF, its last line without a line end, with a UTF-8 byte order
// mark or in UTF-16 as Windows keeps Unicode profile files; a file cut
// inside a key or a section's name, missing a value its count promises,
// holding a count beyond its list or a number that is none is refused with
// its first fault, and the block keeps every value and list it had. Whole
// sections a file lacks (a file of an earlier version, or one cut after a
// line) take their defaults; the lists it lacks stay as the block had them.
TEST_F(SetFile, WholeFilesOnly)
{
    FillBlock(a);
    const std::u16string path = WinPath(u"whole.qsf");
    ASSERT_TRUE(bWriteSettingFile(a, path.c_str()));
    const std::string good = rxtest::ReadFile(LinuxPath(u"whole.qsf"));
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    std::string lf;
    for (char c : good)
        if (c != '\r')
            lf += c;
    const std::string marks = good.substr(good.find("[Watermark String]"));
    const std::string markSection = marks.substr(0, marks.find("\r\n[") + 2);
    const std::string colours = good.substr(good.find("[Photo Data]"));
    const std::string colourSection = colours.substr(0, colours.find("\r\n[") + 2);
    // The file as Windows' profile functions keep a Unicode file: UTF-16,
    // little-endian, with its byte order mark.
    std::string utf16 = "\xFF\xFE";
    for (char16_t ch : rx::FromUtf8(good)) {
        utf16 += static_cast<char>(ch & 0xFF);
        utf16 += static_cast<char>(ch >> 8);
    }
    // Cut inside the key of its last line, and inside a section's name.
    const size_t lastLine = good.rfind("\r\n", good.size() - 3) + 2;
    const std::string lastKey = good.substr(lastLine, 5);
    ASSERT_EQ(lastKey.find('='), std::string::npos);
    const size_t photo = good.find("[Photo Data]");
    struct Case {
        const char* name;
        std::string bytes;
        WORD wKind;
        const char16_t* section;
        std::u16string key;
        bool bAsWritten = true;  // read, it gives the lists written
    };
    const Case cases[] = {
        {"as written", good, SETFILE_FAULT_NONE, u"", u""},
        {"LF line ends", lf, SETFILE_FAULT_NONE, u"", u""},
        {"its last line without a line end", good.substr(0, good.size() - 2), SETFILE_FAULT_NONE, u"", u""},
        {"with the UTF-8 byte order mark", "\xEF\xBB\xBF" + good, SETFILE_FAULT_NONE, u"", u""},
        {"in UTF-16 with its byte order mark", utf16, SETFILE_FAULT_NONE, u"", u""},
        {"cut in the key of its last line", good.substr(0, lastLine + 5), SETFILE_FAULT_CUT, u"",
         rx::FromUtf8(lastKey)},
        {"cut in a section's name", good.substr(0, photo + 6), SETFILE_FAULT_CUT, u"", u"[Photo"},
        {"cut after a line", good.substr(0, good.find("\r\n", 1500) + 2), SETFILE_FAULT_NONE, u"", u"", false},
        {"a section missing", edit(colourSection, ""), SETFILE_FAULT_NONE, u"", u""},
        {"a counted section missing", edit(markSection, ""), SETFILE_FAULT_MISSING, u"Watermark String", u"0"},
        {"a counted value missing", edit("\r\n1=Mark 1\r\n", "\r\n"), SETFILE_FAULT_MISSING,
         u"Watermark String", u"1"},
        {"a count beyond its list", edit("WMarkListNum=3", "WMarkListNum=1000"), SETFILE_FAULT_COUNT, u"Watermark",
         u"WMarkListNum"},
        {"a number that is none", edit("Copies=12", "Copies=12x"), SETFILE_FAULT_VALUE,
         u"IP_SETTING LIBRARY UIPARAM", u"Copies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rxtest::WriteFile(LinuxPath(u"whole.qsf"), c.bytes);
        UIPARAMBLOCK* d = nullptr;
        ASSERT_TRUE(bCreateUiParamBlock(pdb, &d, &dm, 0, hPrinter));
        d->pUserLists->pWatermark->wCount = 5;
        d->Copies.sCurrent = 2;
        SETFILEFAULT fault = {};
        const BOOL bRead = bReadSettingFileChecked(d, path.c_str(), &fault);
        EXPECT_EQ(bRead != FALSE, c.wKind == SETFILE_FAULT_NONE);
        EXPECT_EQ(fault.wKind, c.wKind);
        if (c.section != nullptr)
            EXPECT_EQ(std::u16string(fault.szSection), c.section);
        EXPECT_EQ(std::u16string(fault.szKey), c.key);
        if (bRead && !c.bAsWritten) {
            // The lists the file lacks stay as the block had them.
            EXPECT_EQ(d->Copies.sCurrent, 12);
            EXPECT_EQ(d->pUserLists->pWatermark->wCount, 5);
        } else if (bRead) {
            EXPECT_EQ(d->Copies.sCurrent, 12);
            listsfx::CompareScope scope;
            scope.bFontSubst = false;
            scope.bFormMessages = false;
            scope.bUserPapers = true;
            listsfx::ExpectSameLists(a->pUserLists, d->pUserLists, scope);
        } else {
            EXPECT_EQ(d->Copies.sCurrent, 2);
            EXPECT_EQ(d->pUserLists->pWatermark->wCount, 5);
        }
        vDestroyUiParamBlock(&d);
    }
}

TEST_F(SetFile, MultiLineTextItems)
{
    const std::u16string path = WinPath(u"lines.qsf");
    ASSERT_TRUE(bWriteMultiLineText(u"Faxcoversheet Comment", 246, u"%d", u"first\tline\r\nsecond\r\n third",
                                    path.c_str()));
    EXPECT_EQ(rxtest::ReadFile(LinuxPath(u"lines.qsf")),
              "[Faxcoversheet Comment]\r\n0=*first line\r\n1=*second\r\n2=* third\r\n");
    EXPECT_EQ(wGetTextItemWrap(256), 4);
    EXPECT_TRUE(bIsNumberedTextItem(246));
    EXPECT_FALSE(bIsTabToSpaceItem(248));

    // Reading joins the lines with CR LF, through the section index.
    SHORT sRow = -1;
    for (SHORT r = 0; r < a->cSetFileEntries; ++r)
        if (std::u16string(a->pSetFileEntries[r].szSection) == u"Faxcoversheet Comment")
            sRow = r;
    ASSERT_GE(sRow, 0);
    LOADEDSETTINGFILE* pFile = pLoadSettingFile(a, path.c_str());
    ASSERT_NE(pFile, nullptr);
    SETFILEPATH sp = {sRow, 0, 1, 0};
    WCHAR out[64];
    ASSERT_TRUE(bReadMultiLineText(&sp, 246, u"Faxcoversheet Comment", u"%d", u"dflt", out, sizeof(out), pFile));
    EXPECT_EQ(std::u16string(out), u"first line\r\nsecond\r\n third");
    // A small output keeps what fits, terminated.
    WCHAR small[8];
    ASSERT_TRUE(bReadMultiLineText(&sp, 246, u"Faxcoversheet Comment", u"%d", u"dflt", small, sizeof(small), pFile));
    EXPECT_EQ(std::u16string(small), u"");
    vFreeLoadedSettingFile(pFile);
    rxtest::WriteFile(LinuxPath(u"lines.qsf"), "[Faxcoversheet Comment]\r\n");
    pFile = pLoadSettingFile(a, path.c_str());
    ASSERT_NE(pFile, nullptr);
    ASSERT_TRUE(bReadMultiLineText(&sp, 246, u"Faxcoversheet Comment", u"%d", u"dflt", out, sizeof(out), pFile));
    EXPECT_EQ(std::u16string(out), u"dflt");
    vFreeLoadedSettingFile(pFile);
}

TEST_F(SetFile, RecallGroupsAndCopies)
{
    FillBlock(a);
    const std::u16string path = WinPath(u"group.qsf");
    ASSERT_TRUE(bWriteSettingFile(a, path.c_str()));
    // Group 4 takes only the watermark list.
    ASSERT_TRUE(bReadSettingFileGroup(b, path.c_str(), RECALL_WATERMARKS));
    EXPECT_EQ(b->pUserLists->pWatermark->wCount, 3);
    EXPECT_EQ(b->Copies.sCurrent, 1);
    EXPECT_EQ(b->pUserLists->pInterSheet->pEntries[9].sPageCount, 0);
    // Group 2 takes paper, orientation and copies.
    ASSERT_TRUE(bReadSettingFileGroup(b, path.c_str(), RECALL_PAPER));
    EXPECT_EQ(b->Copies.sCurrent, 12);
    EXPECT_EQ(b->lpOrientation->sCurrent, 2);
    EXPECT_EQ(b->Zoom.sCurrent, 100);

    // Copying from another block takes byte blocks too.
    a->pagenumStr.abCount[0] = 2;
    a->pagenumStr.asPages[0][1] = 17;
    UIPARAMBLOCK* c = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &c, &dm, 0, hPrinter));
    ASSERT_TRUE(bRecallSettingsFromBlock(c, a, 0));
    EXPECT_EQ(c->pagenumStr.asPages[0][1], 17);
    EXPECT_EQ(c->Zoom.sCurrent, 150);
    listsfx::CompareScope scope;
    scope.bFontSubst = false;
    scope.bFormMessages = false;
    scope.bUserPapers = true;
    listsfx::ExpectSameLists(a->pUserLists, c->pUserLists, scope);
    vDestroyUiParamBlock(&c);
}

// The custom size of the document (its paper and media type, width, length
// and unit) is one of the general settings, recalled with them; the user
// paper sizes group holds the ten user paper entries only.
TEST_F(SetFile, CustomSizeOfTheDocumentIsRecalledWithTheGeneralSettings)
{
    FillBlock(a);
    a->UDPaperWidth.sCurrent = 1234;
    a->UDPaperLength.sCurrent = 2345;
    a->UDMediaWidth.sCurrent = 1111;
    a->lpUDPaperType->sCurrent = 4;
    const std::u16string path = WinPath(u"custom.qsf");
    ASSERT_TRUE(bWriteSettingFile(a, path.c_str()));

    const SHORT sWidth = b->UDPaperWidth.sCurrent;
    ASSERT_NE(sWidth, 1234);
    ASSERT_TRUE(bReadSettingFileGroup(b, path.c_str(), RECALL_USERPAPERS));
    EXPECT_EQ(b->UDPaperWidth.sCurrent, sWidth);
    EXPECT_EQ(b->lpUDPaperType->sCurrent, 1);
    EXPECT_EQ(b->pUserLists->pUserPapers->aEntry[2].lWidth, a->pUserLists->pUserPapers->aEntry[2].lWidth);

    ASSERT_TRUE(bReadSettingFileGroup(b, path.c_str(), RECALL_GENERAL));
    EXPECT_EQ(b->UDPaperWidth.sCurrent, 1234);
    EXPECT_EQ(b->UDPaperLength.sCurrent, 2345);
    EXPECT_EQ(b->UDMediaWidth.sCurrent, 1111);
    EXPECT_EQ(b->lpUDPaperType->sCurrent, 4);
}

}  // namespace
