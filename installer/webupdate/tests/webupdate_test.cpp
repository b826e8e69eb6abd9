// The web update against loopback http, https and ftp servers: the session's
// downloads with their failures, the signature and digest checks, the
// unpacking rules, and the newest-driver check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drvini.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "updatecheck.h"
#include "updatefixtures.h"
#include "wupsession.h"

namespace fs = std::filesystem;
using wutest::Entry;
using wutest::Server;

namespace {

// Fills n bytes with lowercase letters that depend on the position alone. The i / 13 term shifts
// the pattern by one letter every 13 bytes, so it repeats after 169 bytes rather than 26. 4096 is
// no multiple of 169, so a transfer block that is lost or written twice makes a comparison fail.
std::string Body(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

// The common ground of the tests: a served folder, a key folder and a system.ini under one
// temporary root. Certificates and signing keys are made anew for each test. srv_ and keys_ are
// filled in SetUp, so the helpers below work from there on.
class WebUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        srv_ = root_.path() + "/srv";
        keys_ = root_.path() + "/keys";
        fs::create_directories(srv_);
        fs::create_directories(keys_);
        // Two certificates and two signing keys, one of each named in system.ini. "ca" and
        // "publisher" are the accepted ones; "other" and "stranger" are equally well formed, so a
        // refusal of them can come only from the trust setting.
        ASSERT_TRUE(wutest::MakeCert(keys_, "ca"));
        ASSERT_TRUE(wutest::MakeCert(keys_, "other"));
        ASSERT_TRUE(wutest::MakeSigningKey(keys_, "publisher"));
        ASSERT_TRUE(wutest::MakeSigningKey(keys_, "stranger"));
        Profile("");
    }
    // Rewrites the whole system.ini, so settings of an earlier call are gone. The extra text lands
    // at the end of the [System] section and needs its own line ends. The stall timeout of 2 keeps
    // the stalled-server cases short.
    void Profile(const std::string& extra) {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\nInternetCAFile=" + keys_ + "/ca.pem\n" +
                                                            "UpdateKey=" + keys_ + "/publisher.pub\n" +
                                                            "InternetStallTimeout=2\n" + extra);
    }
    void Serve(const std::string& name, const std::string& bytes) { rxtest::WriteFile(srv_ + "/" + name, bytes); }

    // Downloads url into a file; the file's bytes, or "<fail>" for 0 and
    // "<exception>" for a thrown internet error.
    std::string Fetch(const std::u16string& url) {
        // One file name serves all fetches. Opening it with "w+b" empties it, so bytes of an
        // earlier download cannot pass for those of this one.
        std::string out = root_.path() + "/fetched";
        std::FILE* f = std::fopen(out.c_str(), "w+b");
        int ok = 0;
        try {
            WUPSession s;
            // rfind with start position 0 can match only at the front, which makes it a test for
            // the ftp prefix. Every other address goes to DownloadHttp, https included.
            ok = url.rfind(u"ftp", 0) == 0 ? s.DownloadFtp(url.c_str(), f) : s.DownloadHttp(url.c_str(), f);
        } catch (const CInternetException&) {
            // The session leaves the file open when it throws, so each way out closes it here.
            // Other exception types are not caught and fail the test.
            std::fclose(f);
            return "<exception>";
        }
        // Closed before it is read back, since bytes still in the stdio buffer would be missing
        // from ReadFile's result.
        std::fclose(f);
        return ok ? rxtest::ReadFile(out) : "<fail>";
    }

    rxtest::TempRoot root_;
    std::string srv_, keys_;
};

// Tells three outcomes apart: the full body, a return of 0, and a thrown exception. A 404 is an
// answer and gives 0, while a broken transfer, a refused certificate or a missing ftp file throws.
TEST_F(WebUpdateTest, DownloadsOverEachSchemeAndRefusesBrokenTransfers) {
    const std::string body = Body(10000);
    Serve("pkg.bin", body);
    Server http("http", srv_), https("https", srv_, keys_ + "/ca.pem", keys_ + "/ca.key"), ftp("ftp", srv_);
    // Serves the same folder as the https server above, so its row differs from the good one in
    // the certificate alone.
    Server wrong("https", srv_, keys_ + "/other.pem", keys_ + "/other.key");
    ASSERT_GT(http.port(), 0);
    ASSERT_GT(https.port(), 0);
    ASSERT_GT(ftp.port(), 0);
    struct Case {
        const char* what;
        std::u16string url;
        std::string expect;
    } cases[] = {
        {"http", http.Url("files", "pkg.bin"), body},
        {"https", https.Url("files", "pkg.bin"), body},
        {"ftp", ftp.Url("", "pkg.bin"), body},
        {"no length: read to its end", https.Url("chunked", "pkg.bin"), body},
        {"404", https.Url("files", "missing.bin"), "<fail>"},
        {"body shorter than its length", http.Url("short", "pkg.bin"), "<exception>"},
        {"certificate of another CA", wrong.Url("files", "pkg.bin"), "<exception>"},
        {"http spoken to an https server", https.Url("files", "pkg.bin", "http"), "<exception>"},
        {"stalled server", https.Url("stall", "pkg.bin"), "<exception>"},
        {"ftp file that does not exist", ftp.Url("", "missing.bin"), "<exception>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Fetch(c.url), c.expect) << c.what;
}

// A body of 50000 bytes against a limit of 20000. It must fail both when the server states the
// length and when the size shows only as the bytes arrive.
TEST_F(WebUpdateTest, BodiesOverTheLimitFail) {
    Serve("big.bin", Body(50000));
    Profile("InternetMaxBody=20000\n");
    Server http("http", srv_);
    EXPECT_EQ(Fetch(http.Url("files", "big.bin")), "<exception>");
    EXPECT_EQ(Fetch(http.Url("chunked", "big.bin")), "<exception>");
}

TEST_F(WebUpdateTest, ProgressRisesToOneHundredInBlocks) {
    // Three full blocks of 4096 and a rest of 100, 12388 bytes in all. The percentages after each
    // block are then 33, 66, 99 and 100, which is why at least four reports are expected below.
    const std::string body = Body(3 * 4096 + 100);
    Serve("pkg.bin", body);
    Server https("https", srv_, keys_ + "/ca.pem", keys_ + "/ca.key");
    std::vector<DWORD> seen;
    // The session is handed the flag's address, not its value, so the flag has to live as long as
    // the download. Zero means that no stop is asked for.
    static const volatile LONG kNoStop = 0;
    WUPSession s;
    // The callback captures nothing; it reaches the vector through the user pointer set on the
    // next line.
    s.progress = [](void* user, DWORD p) { static_cast<std::vector<DWORD>*>(user)->push_back(p); };
    s.user = &seen;
    s.stopFlag = &kNoStop;
    std::string out = root_.path() + "/fetched";
    std::FILE* f = std::fopen(out.c_str(), "w+b");
    EXPECT_EQ(s.DownloadHttp(https.Url("files", "pkg.bin").c_str(), f), 1);
    std::fclose(f);
    EXPECT_EQ(rxtest::ReadFile(out), body);
    EXPECT_EQ(s.expectedSize, body.size());
    ASSERT_GE(seen.size(), 4u);
    // Equal neighbours are allowed, as two blocks of a large file can round to the same
    // percentage. Falling back is not.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
    EXPECT_EQ(seen.back(), 100u);
    // Integer division: 4096 * 100 / 12388 is 33. It shows that the first report comes after one
    // block and not at the end.
    EXPECT_EQ(seen.front(), 4096u * 100 / body.size());
}

// Walks one Driver.ini through the ways its check can end. Each step signs again or rewrites what
// the step before it changed, so the order of the blocks matters.
TEST_F(WebUpdateTest, SignaturesAreCheckedAgainstThePublisherKey) {
    const std::string ini = rx::TempDirectory() + "/Driver.ini";
    rxtest::WriteFile(ini, "[Common]\nDriverDate=2007-0101\n");
    ASSERT_TRUE(wutest::Sign(ini, keys_ + "/publisher.key"));
    const std::u16string win = rx::UnmapPath(ini);
    std::string bytes;
    EXPECT_TRUE(ReadSignedDriverIni(win, &bytes));
    // The returned bytes are the very ones the signature was checked over, so the caller need not
    // read the file a second time.
    EXPECT_EQ(bytes, "[Common]\nDriverDate=2007-0101\n");
    // Signed by someone else.
    ASSERT_TRUE(wutest::Sign(ini, keys_ + "/stranger.key"));
    EXPECT_FALSE(ReadSignedDriverIni(win, nullptr));
    // Changed after signing.
    ASSERT_TRUE(wutest::Sign(ini, keys_ + "/publisher.key"));
    // Writing the ini leaves the .sig file of the old text in place: the signature is well formed
    // and from the right key, but covers other bytes.
    rxtest::WriteFile(ini, "[Common]\nDriverDate=2099-0101\n");
    EXPECT_FALSE(ReadSignedDriverIni(win, nullptr));
    // No signature.
    fs::remove(ini + ".sig");
    EXPECT_FALSE(ReadSignedDriverIni(win, nullptr));
    // No key.
    ASSERT_TRUE(wutest::Sign(ini, keys_ + "/publisher.key"));
    Profile("");
    // UpdateKey is set but names a file that does not exist. A setting that is not empty is taken
    // as it stands, so no other key is looked for and even a correct signature is refused.
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\nUpdateKey=" + keys_ + "/none.pub\n");
    EXPECT_FALSE(ReadSignedDriverIni(win, nullptr));
}

TEST_F(WebUpdateTest, DigestsComeFromTheComponentSections) {
    // The second digest is in capitals, so a comparison with it would also have to reckon with the
    // lowering ComponentDigests does.
    const std::string a(64, 'a'), b(64, 'B'), c(64, 'c');
    const std::string ini = "[Comp.1]\nCompURL=http://h/one.zip\nCompSHA256=" + a +
                            "\n[Comp.1.OS1100]\nCompURL=http://h/one-xp.zip\n"   // inherits the base digest
                            "[Comp.2]\nCompURL=http://h/two.zip\nCompSHA256=" + b +
                            "\n[Comp.3]\nCompURL=http://h/two.zip\nCompSHA256=" + c +  // two digests: none
                            "\n[Comp.4]\nCompURL=http://h/four.zip\nCompSHA256=1234\n"  // not a digest
                            "[Comp.5]\nCompURL=http://h/five.zip\n";
    auto d = ComponentDigests(ini);
    // Indexing is fine for addresses that must be there. For the absent ones count is used,
    // because operator[] would insert an empty entry.
    EXPECT_EQ(d[u"http://h/one.zip"], a);
    EXPECT_EQ(d[u"http://h/one-xp.zip"], a);
    EXPECT_EQ(d.count(u"http://h/two.zip"), 0u);
    EXPECT_EQ(d.count(u"http://h/four.zip"), 0u);
    EXPECT_EQ(d.count(u"http://h/five.zip"), 0u);
}

TEST_F(WebUpdateTest, PackagesUnpackWithTheirSubFolders) {
    for (bool zip : {false, true}) {
        const std::string pkg = root_.path() + (zip ? "/p.zip" : "/p.tar"), out = root_.path() + "/out";
        // The folder is emptied between the tar and the zip round. UnpackPackage never replaces a
        // file, so leftovers of the first round would make the second one fail.
        fs::remove_all(out);
        fs::create_directories(out);
        // "sub" has a folder entry of its own while "deep/er" appears only inside a file's path.
        // Both ways must end in the folders being made.
        ASSERT_TRUE(wutest::MakeArchive(pkg,
                                        {{"RXPCL.INF", "inf"}, {"sub", "", AE_IFDIR}, {"sub/RUVA6G2.DLL", "dll"},
                                         {"deep/er/file.txt", "text"}},
                                        zip));
        EXPECT_EQ(UnpackPackage(pkg, out), UNPACK_OK);
        EXPECT_EQ(rxtest::ReadFile(out + "/RXPCL.INF"), "inf");
        EXPECT_EQ(rxtest::ReadFile(out + "/sub/RUVA6G2.DLL"), "dll");
        EXPECT_EQ(rxtest::ReadFile(out + "/deep/er/file.txt"), "text");
        struct stat st;
        ASSERT_EQ(stat((out + "/deep").c_str(), &st), 0);
        // Group and others have no rights on a folder the unpacking made, in line with the 0700 it
        // passes to mkdir.
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
}

// Each case holds one entry that must stop the unpacking. Entries before it, such as ok.txt, may
// already be written; the test asks only about the result and about what must not exist.
TEST_F(WebUpdateTest, HostileArchiveEntriesAreRefused) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        int expect;
    } cases[] = {
        {"parent folder", {{"ok.txt", "x"}, {"../evil.txt", "x"}}, UNPACK_REFUSED},
        {"parent inside", {{"a/../../evil.txt", "x"}}, UNPACK_REFUSED},
        {"absolute", {{"/tmp/evil.txt", "x"}}, UNPACK_REFUSED},
        {"backslash root", {{"\\evil.txt", "x"}}, UNPACK_REFUSED},
        {"drive", {{"C:evil.txt", "x"}}, UNPACK_REFUSED},
        {"symlink", {{"link", "", AE_IFLNK, "/etc/passwd"}}, UNPACK_REFUSED},
        {"hardlink", {{"ok.txt", "x"}, {"hard", "", AE_IFREG, "/etc/passwd", true}}, UNPACK_REFUSED},
        {"device", {{"dev", "", AE_IFCHR}}, UNPACK_REFUSED},
        {"fifo", {{"fifo", "", AE_IFIFO}}, UNPACK_REFUSED},
        {"the same name twice", {{"a.txt", "1"}, {"a.txt", "2"}}, UNPACK_REFUSED},
    };
    for (const Case& c : cases) {
        // The output folder lies one level below base, so "../evil.txt" and "a/../../evil.txt"
        // would both land at base/evil.txt, the path looked at after each case.
        const std::string base = root_.path() + "/case", out = base + "/out", pkg = base + "/p.tar";
        fs::remove_all(base);
        fs::create_directories(out);
        ASSERT_TRUE(wutest::MakeArchive(pkg, c.entries));
        EXPECT_EQ(UnpackPackage(pkg, out), c.expect) << c.what;
        EXPECT_FALSE(fs::exists(base + "/evil.txt")) << c.what;
        EXPECT_FALSE(fs::is_symlink(out + "/link")) << c.what;
    }
    // Begins like a program and matches none of the enabled formats, so the answer is "not an
    // archive" and not "refused".
    const std::string junk = root_.path() + "/junk.exe";
    rxtest::WriteFile(junk, "MZ this is a program, not an archive");
    EXPECT_EQ(UnpackPackage(junk, root_.path()), UNPACK_NOT_ARCHIVE);
    // Replaces the fixture's whole system.ini, which is enough here because unpacking reads no
    // key. The 5000 byte entry is then five times the limit.
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\nUpdateUnpackLimit=1000\n");
    const std::string big = root_.path() + "/big.tar";
    ASSERT_TRUE(wutest::MakeArchive(big, {{"big.bin", Body(5000)}}));
    fs::create_directories(root_.path() + "/bigout");
    EXPECT_EQ(UnpackPackage(big, root_.path() + "/bigout"), UNPACK_TOO_LARGE);
}

// ---- the newest-driver check -------------------------------------------------------

std::string DriverIni(const std::string& date) {
    return "[Common]\nPrinterName=VARSEL TORDANE RXA\nURL=\nDriverDate=" + date +
           "\nDriverCodes=0409\nComponentNum=1\nCompMandatory=1\nCompDefault=1\nSearchUSBID=1A2B,0C01\n"
           "SearchSNMPID=1.3.6.1.4.1.98009.1.1.1\n\n[Comp.1]\nType=INF\nDriverName=RXA PCL Driver\nName=PCL "
           "Driver\nCompVer=2.57.0.1\nInfPath=RXPCL\nUninstInfo=RXPCL.UNF\n";
}

TEST_F(WebUpdateTest, NewestDriverCheckAnswersNewerNoneOrNotFound) {
    // The replaced lookup outlives this test, so the last line sets it back to null.
    SetInstalledCodeLookup([](int, const std::u16string&, int) -> DWORD { return 0; });
    Server https("https", srv_, keys_ + "/ca.pem", keys_ + "/ca.key");
    Server wrong("https", srv_, keys_ + "/other.pem", keys_ + "/other.key");
    Server http("http", srv_), ftp("ftp", srv_);
    // Signs after writing, since the signature covers the served bytes. A failed ASSERT in the
    // lambda leaves only the lambda, and the test goes on.
    auto publish = [&](const std::string& name, const std::string& date, const char* key = "publisher") {
        Serve(name, DriverIni(date));
        ASSERT_TRUE(wutest::Sign(srv_ + "/" + name, keys_ + "/" + key + ".key"));
    };
    publish("newer.ini", "2006-0801");
    publish("revision.ini", "2006-0716");
    publish("older.ini", "2006-0630");
    publish("stranger.ini", "2007-0101", "stranger");
    Serve("unsigned.ini", DriverIni("2007-0101"));
    // Dates read one way: two numbers, the second after a dash; anything
    // else is no date and is named.
    publish("shortrev.ini", "2007-1");
    publish("banana.ini", "banana");
    publish("twodashes.ini", "2007-08-01");
    // Signed with the right key but short of most entries, so the fault must come from loading the
    // file and not from its signature.
    Serve("damaged.ini", "[Common]\nPrinterName=VARSEL TORDANE RXA\nDriverDate=2007-0101\n");
    ASSERT_TRUE(wutest::Sign(srv_ + "/damaged.ini", keys_ + "/publisher.key"));
    // The media's record: DriverDate 2006-0715.
    DRVINI_DATA media;
    media.dateFirst = 2006;
    // The part after the dash counts as a plain decimal number: "0715" is 715. Against it 0801 and
    // 0716 are later and 0630 is not.
    media.dateSecond = 715;
    media.driverCodeCount = 1;
    media.driverCodes[0] = 0x0409;
    const std::string latest = rx::TempDirectory() + "/latest";
    fs::create_directories(latest);
    const std::u16string folder = rx::UnmapPath(latest);
    enum { kNone = 0, kNewer = 1, kNotFound = 2 };
    using F = SignedIniFault;
    struct Case {
        const char* what;
        std::u16string url;
        int expect;
        F fault = F::None;
    } cases[] = {
        {"newer date", https.Url("files", "newer.ini"), kNewer},
        {"newer over http: the signature carries the trust", http.Url("files", "newer.ini"), kNewer},
        {"newer over ftp", ftp.Url("", "newer.ini"), kNewer},
        {"same date, higher revision", https.Url("files", "revision.ini"), kNewer},
        {"lower date, higher revision", https.Url("files", "older.ini"), kNone},
        {"a later year, a shorter revision", https.Url("files", "shortrev.ini"), kNewer},
        {"404", https.Url("files", "gone.ini"), kNotFound, F::NotFound},
        {"truncated", https.Url("short", "newer.ini"), kNotFound, F::Transfer},
        {"wrong certificate", wrong.Url("files", "newer.ini"), kNotFound, F::Certificate},
        {"http:// to the https server", https.Url("files", "newer.ini", "http"), kNotFound, F::Transfer},
        {"stalled", https.Url("stall", "newer.ini"), kNotFound, F::Transfer},
        {"signed by another key", https.Url("files", "stranger.ini"), kNotFound, F::Mismatch},
        {"no signature", https.Url("files", "unsigned.ini"), kNotFound, F::NotSigned},
        {"a Driver.ini that does not load", https.Url("files", "damaged.ini"), kNotFound, F::Damaged},
        {"no date", https.Url("files", "banana.ini"), kNotFound, F::BadDate},
        {"a date of three numbers", https.Url("files", "twodashes.ini"), kNotFound, F::BadDate},
    };
    // All cases share one media record and one download folder, and the folder is not emptied in
    // between. A refused case must therefore also leave no Driver.ini from an earlier one.
    for (const Case& c : cases) {
        media.url = c.url;
        // Starts at -1, which counts as an error below, so a call that never sets it cannot pass
        // for "newer" or "none".
        int error = -1;
        NewestDriverProblem problem;
        int newer = GetNewestDriverInfo(&media, folder.c_str(), &error, 1, &problem);
        int got = error ? kNotFound : newer;
        EXPECT_EQ(got, c.expect) << c.what;
        EXPECT_EQ(problem.fault, c.fault) << c.what << ": " << problem.reason;
        if (c.fault == F::NotFound) EXPECT_EQ(problem.code, 404u) << c.what;
        if (c.fault == F::BadDate) {
            EXPECT_EQ(problem.file, c.url) << c.what;
            EXPECT_FALSE(problem.date.empty()) << c.what;
        }
        if (c.fault == F::Damaged) EXPECT_NE(problem.reason.find("is missing"), std::string::npos) << problem.reason;
        // A refused file is not left for the loader.
        if (c.expect == kNotFound) {
            EXPECT_FALSE(fs::exists(latest + "/Driver.ini")) << c.what;
        }
    }
    // A media whose own DriverDate is no date: named, whatever the web has.
    media.url = https.Url("files", "newer.ini");
    media.iniPath = u"D:\\Drivers\\Driver.ini";
    media.dateText = u"banana";
    media.dateReadable = false;
    int error = -1;
    NewestDriverProblem problem;
    EXPECT_EQ(GetNewestDriverInfo(&media, folder.c_str(), &error, 1, &problem), 0);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(problem.fault, SignedIniFault::BadDate);
    EXPECT_EQ(problem.file, u"D:\\Drivers\\Driver.ini");
    EXPECT_EQ(problem.date, u"banana");
    SetInstalledCodeLookup(nullptr);
}

// The one reading of a DriverDate.
TEST(DriverDateTest, TwoNumbersJoinedByADashOrOne) {
    struct Case {
        const char16_t* text;
        bool reads;
        uint32_t first, second;
    } cases[] = {
        {u"2006-0715", true, 2006, 715}, {u"2007-1", true, 2007, 1},    {u"20060715", true, 20060715, 0},
        {u" 2006-0715\t", true, 2006, 715}, {u"banana", false, 0, 0},   {u"2006-", false, 0, 0},
        {u"-0715", false, 0, 0},         {u"2007-08-01", false, 0, 0},  {u"2006 - 0715", false, 0, 0},
        {u"99999999999", false, 0, 0},   {u"", false, 0, 0},           {u"+2006-0715", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both start at 7, so the zeros expected of unreadable texts prove that a failed reading
        // clears them.
        uint32_t a = 7, b = 7;
        EXPECT_EQ(ReadDriverDate(c.text, a, b), c.reads) << rx::ToUtf8(c.text);
        EXPECT_EQ(a, c.first) << rx::ToUtf8(c.text);
        EXPECT_EQ(b, c.second) << rx::ToUtf8(c.text);
    }
    // The first number decides and the second counts only between equal first ones: 2007-1 beats
    // 2006-715, and 2005-9999 loses to 2006-0. Equal dates are not later.
    EXPECT_TRUE(IsLaterDriverDate(2007, 1, 2006, 715));
    EXPECT_TRUE(IsLaterDriverDate(2006, 716, 2006, 715));
    EXPECT_FALSE(IsLaterDriverDate(2006, 715, 2006, 715));
    EXPECT_FALSE(IsLaterDriverDate(2005, 9999, 2006, 0));
}

// Fixes the length and the alphabet of the name, lowercase hex, but not its value.
TEST(MakeDownloadNameTest, EightHexDigits) {
    std::u16string n = MakeDownloadName(u"C:\\WINDOWS\\Temp\\Quillet0001\\");
    ASSERT_EQ(n.size(), 8u);
    for (char16_t c : n) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
}

}  // namespace
