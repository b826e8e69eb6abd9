// The document-event chain end to end: the sample document printed through
// a printer DC with RUVA6U2.DLL as the configuration file, the graphics
// library and the PCL 5e renderer; the escapes the library sends are
// recorded at the DC and the delivered job is decoded.
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "docevents_fixture.h"
#include "rx/winreg.h"
#include "ruvaqbc.h"

namespace {

using namespace rxpi;

class Chain : public ChainFixture {};

TEST_F(Chain, PlainJobSendsTheTableSizesInOrder) {
    std::string job = Print();
    ASSERT_FALSE(job.empty());
    // The page count and orientation escapes of the page-event drawing answer values.
    for (const Sent& s : sent_)
        if (s.code != 0x7FFFFFFD && s.code != 0x7FFFFFFE)
            EXPECT_EQ(s.result, 1) << std::hex << s.code << " at event " << std::dec << s.event;
    using V = std::vector<unsigned>;
    // The chain's own escapes; the page-event drawing's (0x7FFF....) are
    // checked with the drawing, except that the font substitution table goes
    // out once, at the first page.
    auto chainCodes = [&](int ev) {
        V r;
        for (unsigned c : Codes(ev))
            if (c < 0x7FFF0000u) r.push_back(c);
        return r;
    };
    EXPECT_EQ(std::count_if(sent_.begin(), sent_.end(),
                            [](const Sent& x) { return x.code == 0x7FFFFFEAu && x.event == DOCUMENTEVENT_STARTPAGE; }),
              1);
    EXPECT_EQ(Codes(DOCUMENTEVENT_STARTDOC),
              (V{0x6FFFFF02, 0x6FFFFF03, 0x6FFFFF07, 0x6FFFFE10, 0x6FFFFC00, 0x6FFFFF00, 0x6FFFFF00}));
    EXPECT_EQ(Codes(DOCUMENTEVENT_STARTDOCPOST),
              (V{0x6FFFFF00, 0x6FFFFF01, 0x6FFFFF00, 0x6FFFFF01, 0x6FFFFA00}));
    // Two pages: the recipient list step only before the job header.
    EXPECT_EQ(chainCodes(DOCUMENTEVENT_STARTPAGE),
              (V{0x6FFFFF05, 0x6FFFFE10, 0x6FFFFE02, 0x6FFFFE10, 0x6FFFFE10,  // first page: fax steps
                 0x6FFFFF01, 0x6FFFFF00, 0x6FFFFD0F, 0x6FFFFF00, 0x6FFFFD0E,  // no page program, no tabs
                 0x6FFFFF05, 0x6FFFFE10, 0x6FFFFF01, 0x6FFFFD0F}));            // second page
    EXPECT_EQ(Codes(DOCUMENTEVENT_ENDDOC), (V{0x6FFFFE15}));
    EXPECT_EQ(Codes(DOCUMENTEVENT_ENDDOCPOST), (V{0x6FFFFE10, 0x6FFFFF00, 0x6FFFFF01}));
    struct Size {
        unsigned code;
        int in, out;
    };
    const Size sizes[] = {{0x6FFFFF00, 0, 9801}, {0x6FFFFF01, 0, 28332}, {0x6FFFFF02, 510, 0}, {0x6FFFFF03, 1, 0},
                          {0x6FFFFF05, 120, 0},  {0x6FFFFE10, 0, 16},    {0x6FFFFE02, 0, 4},   {0x6FFFFA00, 64, 0}};
    for (const Sent& s : sent_)
        for (const Size& z : sizes)
            if (s.code == z.code) {
                EXPECT_EQ(s.cbIn, z.in) << std::hex << s.code;
                EXPECT_EQ(s.cbOut, z.out) << std::hex << s.code;
            }
    EXPECT_EQ(boxes_, 0);
}

TEST_F(Chain, JobHeaderCarriesUserJobIdAndUserPapers) {
    // User paper 3 (code 515) stored in millimetres.
    USERPAPER up{};
    up.lWidth = 8000;   // 1/1000 inch
    up.lLength = 12000;
    up.sUnit = 1;
    std::memcpy(up.szName, u"Tabloid cut", 24);
    HANDLE h = Open();
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"UDPaper3"), REG_BINARY, reinterpret_cast<LPBYTE>(&up),
                              sizeof up),
              ERROR_SUCCESS);
    // The device query library's receiver listens on the print-notification mailslot.
    static std::mutex gotLock;
    static std::vector<std::pair<std::string, std::string>> got;
    got.clear();
    Cztbdprtntfyrcv receiver;
    ASSERT_EQ(receiver.BeginNotifyPrint(
                  [](const char* a, const char* b, LONG) {
                      std::lock_guard<std::mutex> lock(gotLock);
                      got.emplace_back(a, b);
                      return 1;
                  },
                  0),
              0);
    std::string job = Print();
    // The receiver's thread reports the job: waited for (up to 30 s on a
    // loaded machine), not a moment.
    for (int i = 0; i < 3000; ++i) {
        {
            std::lock_guard<std::mutex> lock(gotLock);
            if (!got.empty()) break;
        }
        Sleep(10);
    }
    receiver.EndNotifyPrint();
    pcltok::Scan s = pcltok::ScanJob(job);
    EXPECT_TRUE(s.errors.empty()) << pcltok::Summary(s);
    EXPECT_TRUE(HasLine(s, "@PJL SET USERNAME = \"alice\"")) << pcltok::Summary(s);
    std::regex id("@PJL SET DRIVERJOBID = \"[0-9A-F]{26}\"");
    int ids = 0, papers = 0;
    for (const std::string& l : s.pjl) {
        if (std::regex_match(l, id)) ++ids;
        if (l.rfind("@PJL SET CUSTOMPAPER", 0) == 0) ++papers;
    }
    EXPECT_EQ(ids, 1);
    EXPECT_EQ(papers, 10);
    // The same identifier was registered with the notification library.
    std::string reg = rxtest::ReadFile(rx::StateRoot() + "/notify/registrations.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(reg, m, std::regex("([0-9A-F]{26})\tRXA Test\n"))) << reg;
    EXPECT_TRUE(HasLine(s, "@PJL SET DRIVERJOBID = \"" + m[1].str() + "\""));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, m[1].str());
    EXPECT_EQ(got[0].second, "RXA Test");
    // 8.000 x 12.000 inch in tenths of a millimetre.
    EXPECT_TRUE(HasLine(s, "@PJL SET CUSTOMPAPER2 = \"M,2032,3048\"")) << pcltok::Summary(s);
}

TEST_F(Chain, SecurePrintConfirmation) {
    // The settings name the same user as the job, so the confirmation shows.
    ENVEXTRA& env = Drv().priv.env;
    (void)env;
    BYTE* b = dm_.data();
    const char16_t user[] = u"alice";
    std::memcpy(b + 2879, user, sizeof user);
    DWORD sum = 0;
    for (char16_t c : std::u16string(user)) sum += c;
    std::memcpy(b + 3011, &sum, 4);
    b[3015] = 5;
    b[1968] = 2;  // secure print
    std::memcpy(b + 1545, u"4711", 10);
    const char16_t pw[] = u"1234";
    for (int i = 0; i < 4; ++i) {
        char16_t c = static_cast<char16_t>(~pw[i]);
        std::memcpy(b + 1481 + 2 * i, &c, 2);
    }
    std::memset(b + 1481 + 8, 0, 2);
    b[1458] = 0;  // the display flag does not matter: never in clear
    // The cipher's key table the password is enciphered with (a job
    // without it is refused): its closing row alone, whose key serves all.
    const BYTE table[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"CipherKeyTable", 0, REG_BINARY, table, sizeof table), ERROR_SUCCESS);
    RegCloseKey(key);
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        answer_ = answer;
        boxes_ = 0;
        bool printed = false;
        std::string job = Print(&printed);
        EXPECT_EQ(boxes_, 1);
        EXPECT_NE(lastBox_.find(u"****"), std::u16string::npos) << rx::ToUtf8(lastBox_);
        EXPECT_EQ(lastBox_.find(u"1234"), std::u16string::npos);
        EXPECT_NE(lastBox_.find(u"4711"), std::u16string::npos) << rx::ToUtf8(lastBox_);
        pcltok::Scan s = pcltok::ScanJob(job);
        if (answer == IDOK) {
            EXPECT_TRUE(printed);
            EXPECT_EQ(s.formFeeds, 2);
        } else {
            // The job is cancelled at the confirmation: its output dropped,
            // the document fails (never taken for printed) and the port gets
            // nothing.
            EXPECT_FALSE(printed);
            EXPECT_TRUE(job.empty()) << pcltok::Summary(s);
            std::vector<unsigned> post = Codes(DOCUMENTEVENT_STARTDOCPOST);
            EXPECT_NE(std::find(post.begin(), post.end(), 0x6FFFFF04u), post.end());
        }
    }
}

// Settings of a secure print without its ID, or of box storage without its
// box number (kept by an earlier version, or a program's own DEVMODE): the
// job is refused with what is missing, whatever the person would answer,
// and nothing of it reaches the port; with the ID or number the same
// settings print.
TEST_F(Chain, HeldJobWithoutItsIdOrBoxNumberIsRefused) {
    struct Case {
        const char* name;
        BYTE method;
        int field;  // DEVMODE offset of the text the job lacks
        const char16_t* given;
        const char16_t* told;
    };
    const Case cases[] = {
        {"secure print", 2, 1545, u"4711", u"no secure print ID"},
        {"box storage", 3, 1525, u"0042", u"no box number"},
        {"box storage and print", 4, 1525, u"0042", u"no box number"},
    };
    const BYTE table[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"CipherKeyTable", 0, REG_BINARY, table, sizeof table), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::vector<BYTE> plain = dm_;
    for (const Case& c : cases)
        for (bool given : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (given ? " with its text" : " without it"));
            dm_ = plain;
            BYTE* b = dm_.data();
            const char16_t user[] = u"alice";
            std::memcpy(b + 2879, user, sizeof user);
            DWORD sum = 0;
            for (char16_t ch : std::u16string(user)) sum += ch;
            std::memcpy(b + 3011, &sum, 4);
            b[3015] = 5;
            b[1968] = c.method;
            std::memset(b + 1545, 0, 34);
            std::memset(b + 1525, 0, 20);
            if (given) std::memcpy(b + c.field, c.given, 10);
            answer_ = IDOK;
            boxes_ = 0;
            lastBox_.clear();
            bool printed = false;
            std::string job = Print(&printed);
            EXPECT_EQ(boxes_, 1);
            if (given) {
                EXPECT_TRUE(printed);
                EXPECT_NE(lastBox_.find(c.given), std::u16string::npos) << rx::ToUtf8(lastBox_);
                EXPECT_EQ(pcltok::ScanJob(job).formFeeds, 2);
                continue;
            }
            EXPECT_FALSE(printed);
            EXPECT_TRUE(job.empty()) << pcltok::Summary(pcltok::ScanJob(job));
            EXPECT_NE(lastBox_.find(c.told), std::u16string::npos) << rx::ToUtf8(lastBox_);
            EXPECT_NE(lastBox_.find(u"Nothing was printed"), std::u16string::npos) << rx::ToUtf8(lastBox_);
        }
}

TEST_F(Chain, BoxStorageConfirmation) {
    BYTE* b = dm_.data();
    const char16_t user[] = u"alice";
    std::memcpy(b + 2879, user, sizeof user);
    DWORD sum = 0;
    for (char16_t c : std::u16string(user)) sum += c;
    std::memcpy(b + 3011, &sum, 4);
    b[3015] = 5;
    b[1968] = 3;  // box storage
    std::memcpy(b + 1525, u"0042", 10);
    std::memcpy(b + 1579, u"minutes", 16);
    answer_ = IDOK;
    std::string job = Print();
    EXPECT_EQ(boxes_, 1);
    EXPECT_NE(lastBox_.find(u"minutes"), std::u16string::npos) << rx::ToUtf8(lastBox_);
    EXPECT_NE(lastBox_.find(u"0042"), std::u16string::npos) << rx::ToUtf8(lastBox_);
    EXPECT_EQ(pcltok::ScanJob(job).formFeeds, 2);
}

// A box file name kept from settings made before the box dialog refused
// control characters (or given by a program): the confirmation shows it as
// the printer stores it, each control character a blank, as the job's
// header carries it; the characters themselves are not shown.
TEST_F(Chain, BoxStorageConfirmationShowsControlCharactersAsTheBlanksThePrinterGets) {
    BYTE* b = dm_.data();
    const char16_t user[] = u"alice";
    std::memcpy(b + 2879, user, sizeof user);
    DWORD sum = 0;
    for (char16_t c : std::u16string(user)) sum += c;
    std::memcpy(b + 3011, &sum, 4);
    b[3015] = 5;
    b[1968] = 3;
    std::memcpy(b + 1525, u"7", 4);
    const char16_t name[] = u"a\rb\x1b" u"c\x07";
    std::memcpy(b + 1579, name, sizeof name);
    answer_ = IDOK;
    std::string job = Print();
    EXPECT_EQ(boxes_, 1);
    EXPECT_NE(lastBox_.find(u"a b c "), std::u16string::npos) << rx::ToUtf8(lastBox_);
    for (char16_t c : {u'\r', u'\x1b', u'\x07'}) EXPECT_EQ(lastBox_.find(c), std::u16string::npos);
    EXPECT_NE(job.find("\n@PJL SET BOXFILENAME = \"a b c \"\n"), std::string::npos);
}

TEST_F(Chain, PaperlessOutputFileLivesForTheJob) {
    Drv().priv.env.PaperLess_Check = 1;
    Print();
    std::vector<unsigned> post = Codes(DOCUMENTEVENT_STARTDOCPOST);
    if (std::find(post.begin(), post.end(), 0x6FFFFB01u) == post.end())
        GTEST_SKIP() << "the graphics library keeps no paperless output for these settings";
    EXPECT_EQ(Codes(DOCUMENTEVENT_ENDDOCPOST).back(), 0x6FFFFB00u);
    for (const auto& e : std::filesystem::directory_iterator(rx::TempDirectory()))
        EXPECT_NE(e.path().filename().string().rfind("eco", 0), 0u) << e.path();
    std::u16string name(kTestPrinter);
    EXPECT_EQ(dwGetFaxTempFileCount(name.c_str(), 0), 0u);
}

TEST_F(Chain, FormCreationOnVectorPcl5IsRefused) {
    Drv().priv.lpOverlay = 2;
    Drv().priv.lpGraphicsMode = 2;
    Drv().priv.bGraphicsClass = 2;
    std::memcpy(Drv().priv.szOverlayFile, u"C:\\forms\\new.frm", 34);
    bool printed = false;
    std::string job = Print(&printed);
    // The notice, then the job fails at its start: nothing reaches the port.
    EXPECT_FALSE(printed) << "a cancelled job is no printed one";
    EXPECT_EQ(boxes_, 1);
    EXPECT_TRUE(job.empty()) << pcltok::Summary(pcltok::ScanJob(job));
    std::vector<unsigned> start = Codes(DOCUMENTEVENT_STARTDOC);
    EXPECT_NE(std::find(start.begin(), start.end(), 0x6FFFFF04u), start.end());
}

TEST_F(Chain, BookModeStaysZeroOutsideExcel) {
    Print();
    HKEY k = nullptr;
    DWORD disp = 0;
    std::u16string name(kTestPrinter);
    ASSERT_TRUE(bOpenBookModeKey(name.c_str(), &k, &disp));
    for (const char16_t* v : {u"bGFXMode", u"bPDLType", u"bEnableBPPChange"}) {
        DWORD x = 7, type = 0, cb = 4;
        EXPECT_EQ(RegQueryValueExW(k, v, nullptr, &type, reinterpret_cast<BYTE*>(&x), &cb), ERROR_SUCCESS);
        EXPECT_EQ(x, 0u);
    }
    RegCloseKey(k);
}

TEST(ChainHelpers, ShortenPathForDisplay) {
    struct Case {
        const char16_t* path;
        const char16_t* expect;
    };
    const Case cases[] = {
        {u"", u""},
        {u"C:\\forms\\a.frm", u"C:\\forms\\a.frm"},
        {u"abcdefghijklmnopqrstuvwxyz0123456789.frm", u"abcdefghijklmnopqrstuvwxyz012..."},
        {u"C:\\a very long directory name of many letters\\x.frm",
         u"C:\\a very long directory name...x.frm"},
        {u"0123456789012345678901234567890", u"0123456789012345678901234567890"},  // 31 characters stay
    };
    for (const Case& c : cases) {
        WCHAR out[MAX_PATH];
        vShortenPathForDisplay(out, MAX_PATH, c.path);
        EXPECT_EQ(std::u16string(out), std::u16string(c.expect)) << rx::ToUtf8(c.path);
    }
}

TEST(ChainHelpers, JobIdentifierAndScrambledText) {
    WCHAR id[32];
    ASSERT_EQ(MakeJobIdentifier(id, 32), 1);
    std::string s = rx::ToUtf8(id);
    EXPECT_TRUE(std::regex_match(s, std::regex("[0-9A-F]{26}"))) << s;
    WCHAR small[5];
    MakeJobIdentifier(small, 5);
    EXPECT_EQ(rx::ToUtf8(small), s.substr(0, 4));
    const char16_t clear[] = u"secret12345678";
    WCHAR scrambled[32], back[32];
    CopyScrambledText(clear, scrambled, 0);
    CopyScrambledText(scrambled, back, 0);
    EXPECT_EQ(std::u16string(back), std::u16string(clear));
    CopyScrambledText(scrambled, back, 1);
    EXPECT_EQ(std::u16string(back), u"secret1234");  // 10 characters and the terminator
}

}  // namespace
