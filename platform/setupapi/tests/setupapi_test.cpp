// SetupAPI stand-in: the INF syntax, the line and field calls, file queues
// with their notifications, and the OEM INF copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/setupapi.h"
#include "rx/uiresponder.h"
#include "rx/winreg.h"
#include "rxtest.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

// Tests the SetupAPI calls against files in a temporary root, where D: and E: paths, C:\WINDOWS
// and the spool driver folder appear as plain host folders. A test builds INF text on top of
// kHead, gives it CR LF line ends, opens it and reads fields back, or fills a file queue and
// commits it with a callback that records what it is told. The outcome is then checked twice:
// through the API's results and on the host's disk. Checks of GetLastError stand right after the
// call they judge, because a later call may replace the value.
std::string Dos(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A failed read comes back as "<fail N>" with the error code, so that a mismatch in an EXPECT_EQ
// shows the reason. The buffer limits this to fields of up to 511 characters.
std::string Str(const INFCONTEXT& c, DWORD i) {
    char buf[512];
    DWORD need = 0;
    if (!SetupGetStringFieldA(&c, i, buf, sizeof buf, &need)) return "<fail " + std::to_string(GetLastError()) + ">";
    return buf;
}

// googletest builds a new fixture object for each test, so each has its own root and starts
// without the files of another. Within one test, opening the same name again writes over the
// earlier file.
class SetupApi : public ::testing::Test {
protected:
    // Writes an INF under E:\inf and opens it.
    HINF Open(const std::string& name, const std::string& bytes, const char* cls = "Printer") {
        fs::create_directories(Dir());
        rxtest::WriteFile((Dir() / name).string(), bytes);
        return SetupOpenInfFileA(("E:\\inf\\" + name).c_str(), cls, INF_STYLE_WIN4, &errorLine_);
    }
    fs::path Dir() const { return fs::path(root_.path()) / "drive_e/inf"; }

    rxtest::TempRoot root_;
    // Holds the line number that the last Open reported. Open does not clear it beforehand.
    UINT errorLine_ = 0;
};

// Three lines, ending while [Version] is still the current section. Text added directly behind it
// can thus add a [Version] entry, as the LayoutFile test does, or start a section of its own.
constexpr char kHead[] = "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n";

TEST_F(SetupApi, ReadsTheSyntax) {
    std::string text = std::string(kHead) +
                       "; a comment\n"
                       "[models]\n"
                       "\"Quoted, with \"\"quotes\"\"\" = Sec , \"  spaced  \", %S1% ; comment \"not a quote\n"
                       "plain line,second\n"
                       "Key = a,\\\n"
                       "  b\n"
                       "[MODELS]\n"
                       "Merged = yes\n"
                       "Percent = 100%%,%missing%\n"
                       "[Strings]\nS1=\"from strings\"\n"
                       "[Strings.0409]\nS1=\"from English\"\n";
    HINF h = Open("syntax.inf", Dos(text));
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError() << " line " << errorLine_;
    // The five are the quoted line, the plain line, Key, Merged and Percent. The comment counts
    // for nothing, the continued line counts once, and [MODELS] is merged into [models] because
    // section names ignore case.
    EXPECT_EQ(SetupGetLineCountA(h, "Models"), 5);
    EXPECT_EQ(SetupGetLineCountA(h, "Absent"), -1);
    INFCONTEXT c;
    ASSERT_TRUE(SetupFindFirstLineA(h, "models", nullptr, &c));
    EXPECT_EQ(Str(c, 0), "Quoted, with \"quotes\"");
    // The count leaves out the key, which is field 0.
    EXPECT_EQ(SetupGetFieldCount(&c), 3u);
    EXPECT_EQ(Str(c, 1), "Sec");
    // Quotes keep the outer spaces, while the unquoted "Sec " before it loses its own.
    EXPECT_EQ(Str(c, 2), "  spaced  ");
    // Both values are accepted, since which [Strings] section wins depends on the language in use.
    EXPECT_TRUE(Str(c, 3) == "from English" || Str(c, 3) == "from strings") << Str(c, 3);
    // The same context serves as input and output, so the call must cope with writing over the
    // position it reads from.
    ASSERT_TRUE(SetupFindNextLine(&c, &c));
    EXPECT_EQ(Str(c, 0), "plain line");  // no key: field 0 is the first field
    // Values count from 1 even on a line without a key, so "second" is field 2 and not field 1.
    EXPECT_EQ(Str(c, 2), "second");
    ASSERT_TRUE(SetupFindFirstLineA(h, "Models", "key", &c));
    EXPECT_EQ(Str(c, 2), "b");
    // The search goes on from the line the context stands at, here Key, and crosses into the lines
    // merged from the later section.
    ASSERT_TRUE(SetupFindNextMatchLineA(&c, "merged", &c));  // from the second [MODELS]
    EXPECT_EQ(Str(c, 1), "yes");
    ASSERT_TRUE(SetupFindFirstLineA(h, "Models", "Percent", &c));
    // A doubled percent sign stands for one. A name that no [Strings] section defines stays as
    // written, with its percent signs.
    EXPECT_EQ(Str(c, 1), "100%");
    EXPECT_EQ(Str(c, 2), "%missing%");
    EXPECT_FALSE(SetupFindFirstLineA(h, "Models", "nothing", &c));
    EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);

    // Sizes: the required size with the zero; a short buffer copies nothing.
    ASSERT_TRUE(SetupGetLineByIndexA(h, "Models", 0, &c));
    DWORD need = 0;
    // A null buffer of size 0 is a question for the size and succeeds: "Sec" has 3 characters, and
    // the zero makes 4.
    EXPECT_TRUE(SetupGetStringFieldA(&c, 1, nullptr, 0, &need));
    EXPECT_EQ(need, 4u);
    char small[3] = "xy";
    // Three bytes would hold the letters but not the zero, so the call fails. The old "xy" shows
    // that no part was copied.
    EXPECT_FALSE(SetupGetStringFieldA(&c, 1, small, sizeof small, &need));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(small, "xy");
    INT v = 0;
    ASSERT_TRUE(SetupFindFirstLineA(h, "Version", "Class", &c));
    // The field holds "Printer", which is no number; the call fails instead of giving 0.
    EXPECT_FALSE(SetupGetIntField(&c, 1, &v));
    SetupCloseInfFile(h);
}

TEST_F(SetupApi, OpensUtf16AndChecksStyleAndClass) {
    std::u16string w = u"\xFEFF[Version]\r\nSignature=$Chicago$\r\nClass=Printer\r\n[S]\r\nK=Caf\u00e9\r\n";
    std::string bytes;
    // Writes each UTF-16 unit low byte first, so the leading U+FEFF becomes the bytes FF FE that
    // mark the file as little-endian.
    for (char16_t ch : w) {
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>(ch >> 8);
    }
    HINF h = Open("utf16.inf", bytes);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    INFCONTEXT c;
    ASSERT_TRUE(SetupFindFirstLineA(h, "S", "K", &c));
    EXPECT_EQ(Str(c, 1), "Caf\xE9");  // in the ANSI code page
    SetupCloseInfFile(h);

    // What makes a file unreadable, with the line and what it has.
    const UINT head = static_cast<UINT>(std::count(kHead, kHead + std::strlen(kHead), '\n'));
    // The lengths in the expected texts count the whole line without its line end: "A=" and
    // 1048576 characters make 1048578. The field case counts the value alone, which gives 5000. In
    // the continued case each physical line counts: "[S]" is 4, the two halves are 5 and 6, and
    // the long line is head + 4 = 7.
    struct Case {
        const char* name;
        std::string text;
        const char* cls;
        DWORD error;
        UINT line;            // 0: none
        std::string problem;  // InfReadProblem
    } cases[] = {
        {"another class", kHead, "USB", ERROR_CLASS_MISMATCH, 0, ""},
        {"no [Version]", "[Other]\nA=1\n", nullptr, ERROR_WRONG_INF_STYLE, 0, ""},
        {"no signature", "[Version]\nClass=Printer\n", nullptr, ERROR_WRONG_INF_STYLE, 0, ""},
        {"an unterminated quote", std::string(kHead) + "[S]\nA=\"open\n", nullptr, ERROR_GENERAL_SYNTAX, head + 2,
         "has a quote (\") that is not closed"},
        {"a line of 1 MB", std::string(kHead) + "[S]\nA=" + std::string(1 << 20, 'x') + "\n", nullptr,
         ERROR_GENERAL_SYNTAX, head + 2, "has 1048578 characters, more than the 65536 that an INF file allows"},
        {"a long line after a continued one", std::string(kHead) + "[S]\nA=1,\\\n2\n" + std::string(70000, ';') + "\n",
         nullptr, ERROR_GENERAL_SYNTAX, head + 4, "has 70000 characters, more than the 65536 that an INF file allows"},
        {"a field of 5000 characters", std::string(kHead) + "[S]\nA=" + std::string(5000, 'f') + "\n", nullptr,
         ERROR_GENERAL_SYNTAX, head + 2, "has a field of 5000 characters, more than the 4096 that an INF file allows"},
        {"a section name not closed", std::string(kHead) + "[S\nA=1\n", nullptr, ERROR_BAD_SECTION_NAME_LINE, head + 1,
         "has a section name that is not closed by \"]\""},
        {"a line before any section", "A=1\n" + std::string(kHead), nullptr, ERROR_EXPECTED_SECTION_NAME, 1,
         "comes before the first section"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Open("bad.inf", Dos(c.text), c.cls), INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        // The fixture's line number is not reset between cases. The three cases that expect 0
        // stand first, before any case has put a line number there, and new ones without a line
        // belong with them.
        EXPECT_EQ(errorLine_, c.line) << c.name;
        EXPECT_EQ(rx::InfReadProblem(), c.problem) << c.name;
    }
    // A file that is read again tells no problem of the last one.
    HINF again = Open("good.inf", Dos(std::string(kHead) + "[S]\nA=1\n"));
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_EQ(rx::InfReadProblem(), "");
    SetupCloseInfFile(again);
}

TEST_F(SetupApi, AppendsLayoutAndNamedFilesInsideTheirFolders) {
    rxtest::WriteFile((Dir() / "layout.inf").string(), Dos(std::string(kHead) + "[SourceDisksFiles]\nA.DLL=1\n"));
    HINF h = Open("main.inf", Dos(std::string(kHead) + "LayoutFile=LAYOUT.INF\n"));
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // With no name given, the file comes from LayoutFile in the [Version] section of the open INF.
    // "LAYOUT.INF" finds layout.inf, so the lookup ignores case on a host file system that does
    // not.
    ASSERT_TRUE(SetupOpenAppendInfFileA(nullptr, h, nullptr)) << GetLastError();
    // The appended sections are read through the same handle as those of the main file.
    EXPECT_EQ(SetupGetLineCountA(h, "SourceDisksFiles"), 1);
    // A parent step, a drive, a leading backslash and a folder are refused as invalid data. A
    // plain name that does not exist gets a different error, ERROR_FILE_NOT_FOUND, below.
    for (const char* bad : {"..\\x.inf", "C:\\x.inf", "\\x.inf", "a/b.inf"}) {
        EXPECT_FALSE(SetupOpenAppendInfFileA(bad, h, nullptr)) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << bad;
    }
    EXPECT_FALSE(SetupOpenAppendInfFileA("absent.inf", h, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SetupCloseInfFile(h);

    DWORD need = 0;
    // The first call asks for the size only, and the second fills a buffer of exactly that size.
    ASSERT_TRUE(SetupGetInfFileListA("E:\\inf", INF_STYLE_WIN4, nullptr, 0, &need));
    std::string list(need, '\0');
    ASSERT_TRUE(SetupGetInfFileListA("E:\\inf", INF_STYLE_WIN4, list.data(), need, &need));
    // The list ends each name with a zero and has one more at its end: 11 + 9 + 1 = 21. The length
    // is passed explicitly because the string would otherwise stop at the first zero.
    EXPECT_EQ(list, std::string("layout.inf\0main.inf\0\0", 21));
}

// Passed to the commit as the callback's context. A test sets needMedia to choose the answer to a
// media request. The default aborts, so a test that expects none does not carry on past one.
struct Recorder {
    std::vector<std::string> events;
    UINT needMedia = FILEOP_ABORT;
    std::string newPath;
};

// The meaning of the two parameters depends on the notification code, so each case casts them for
// itself. Notifications without a case are let through and leave no event.
UINT Record(PVOID ctx, UINT n, UINT_PTR p1, UINT_PTR p2) {
    auto* r = static_cast<Recorder*>(ctx);
    switch (n) {
    case SPFILENOTIFY_STARTCOPY:
        r->events.push_back(std::string("start ") + reinterpret_cast<FILEPATHS_A*>(p1)->Target);
        return FILEOP_DOIT;
    case SPFILENOTIFY_ENDCOPY:
        // The start event logs the target and the end event the source, so that one pair shows
        // both sides of a copy.
        r->events.push_back(std::string("end ") + reinterpret_cast<FILEPATHS_A*>(p1)->Source);
        return FILEOP_DOIT;
    case SPFILENOTIFY_NEEDMEDIA: {
        auto* m = reinterpret_cast<SOURCE_MEDIA_A*>(p1);
        r->events.push_back(std::string("need ") + m->SourcePath + " " + m->SourceFile + " " + m->Description);
        // For a new path the second parameter is the caller's buffer of MAX_PATH characters, and
        // the queue takes the folder from it.
        if (r->needMedia == FILEOP_NEWPATH) std::snprintf(reinterpret_cast<char*>(p2), MAX_PATH, "%s", r->newPath.c_str());
        // The callback sets the reason for its abort itself, before it returns.
        if (r->needMedia == FILEOP_ABORT) SetLastError(ERROR_CANCELLED);
        return r->needMedia;
    }
    case SPFILENOTIFY_COPYERROR:
        r->events.push_back("error " + std::to_string(reinterpret_cast<FILEPATHS_A*>(p1)->Win32Error));
        return FILEOP_ABORT;
    default:
        return FILEOP_DOIT;
    }
}

TEST_F(SetupApi, QueuesAndCommitsASection) {
    const fs::path src = fs::path(root_.path()) / "drive_d/pkg";
    fs::create_directories(src / "disk1/sub");
    // Stored in lower case while the INF says A.DLL, so this copy also checks that sources are
    // found without regard to case.
    rxtest::WriteFile((src / "disk1/sub/a.dll").string(), "AAAA");
    rxtest::WriteFile((src / "B.DAT").string(), "BB");
    rxtest::WriteFile((src / "c.icm").string(), "CC");
    // A.DLL is on disk 1, whose path is \disk1, in the subfolder sub, which gives
    // D:\pkg\disk1\sub\A.DLL. "TARGET.DAT,B.DAT" names the target first and the source second.
    // "@c.icm" is a single file outside any section, so it goes to the default folder 66003, while
    // the Files section goes to Stage under 66000.
    std::string inf = std::string(kHead) +
                      "[Install]\nCopyFiles=Files,@c.icm\n"
                      "[Files]\nA.DLL\nTARGET.DAT,B.DAT\n"
                      "[DestinationDirs]\nDefaultDestDir=66003\nFiles=66000,Stage\n"
                      "[SourceDisksNames]\n1=\"Disk One\",tag,,\\disk1\n2=\"Root\",,,\n"
                      "[SourceDisksFiles]\nA.DLL=1,sub\nB.DAT=2\nc.icm=2\n";
    rxtest::WriteFile((src / "pkg.inf").string(), Dos(inf));
    HINF h = SetupOpenInfFileA("D:\\pkg\\pkg.inf", "Printer", INF_STYLE_WIN4, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Both ids have to be known before the section is queued, because the targets are resolved
    // from them.
    ASSERT_TRUE(SetupSetDirectoryIdA(h, 66000, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86"));
    ASSERT_TRUE(SetupSetDirectoryIdA(h, 66003, "C:\\WINDOWS\\system32\\spool\\drivers\\color"));
    HSPFILEQ q = SetupOpenFileQueue();
    ASSERT_TRUE(SetupInstallFilesFromInfSectionA(h, nullptr, q, "Install", "D:\\pkg", SP_COPY_NOSKIP)) << GetLastError();

    // The scan reports every queued copy with its full paths.
    std::vector<std::string> scanned;
    // Starts at a value other than 0, so the later check proves that the scan wrote the result.
    DWORD result = 7;
    // Captures nothing, so that it converts to a plain callback pointer; the list travels through
    // the context. Returning 0 lets the scan go on.
    auto scan = [](PVOID ctx, UINT n, UINT_PTR p1, UINT_PTR) -> UINT {
        if (n == SPFILENOTIFY_QUEUESCAN_EX)
            static_cast<std::vector<std::string>*>(ctx)->push_back(reinterpret_cast<FILEPATHS_SIGNERINFO_A*>(p1)->Source);
        return 0;
    };
    ASSERT_TRUE(SetupScanFileQueueA(q, SPQ_SCAN_USE_CALLBACKEX, nullptr, scan, &scanned, &result));
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(scanned, (std::vector<std::string>{"D:\\pkg\\disk1\\sub\\A.DLL", "D:\\pkg\\B.DAT", "D:\\pkg\\c.icm"}));

    Recorder rec;
    ASSERT_TRUE(SetupCommitFileQueueA(nullptr, q, Record, &rec)) << GetLastError();
    const std::string stage = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\Stage\\";
    // Shows the order as well as the paths: one copy ends before the next starts, in the order in
    // which they were queued.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start " + stage + "A.DLL", "end D:\\pkg\\disk1\\sub\\A.DLL",
                                                     "start " + stage + "TARGET.DAT", "end D:\\pkg\\B.DAT",
                                                     "start C:\\WINDOWS\\system32\\spool\\drivers\\color\\c.icm",
                                                     "end D:\\pkg\\c.icm"}));
    const fs::path drivers = fs::path(root_.path()) / "drivers";
    EXPECT_EQ(rxtest::ReadFile((drivers / "w32x86/Stage/A.DLL").string()), "AAAA");
    EXPECT_EQ(rxtest::ReadFile((drivers / "w32x86/Stage/TARGET.DAT").string()), "BB");
    EXPECT_EQ(rxtest::ReadFile((drivers / "color/c.icm").string()), "CC");
    // Only asks, as the third argument is TRUE, and 0 means that the queue needs no restart.
    EXPECT_EQ(SetupPromptReboot(q, nullptr, TRUE), 0);
    SetupCloseFileQueue(q);

    // Unsafe names refuse the whole section; nothing is queued.
    const char* bad[] = {"[Files]\nA.DLL\n..\\x.dll\n", "Files=66000,..\\..\n", "A.DLL=1,..\\..\n",
                         "1=\"Disk One\",tag,,..\\..\n"};
    for (const char* b : bad) {
        std::string changed = inf;
        // The first line of the entry decides how it is put in. One that starts with a section
        // name replaces the start of [Files]; the others replace the line that has the same key.
        std::string key = std::string(b).substr(0, std::string(b).find('\n') + 1);
        if (key[0] == '[') {
            // 14 is the length of the text sought: 8 for "[Files]" and its line feed, 6 for
            // "A.DLL" and its own.
            changed.replace(changed.find("[Files]\nA.DLL\n"), 14, b);
        } else {
            std::string lineStart = std::string(b).substr(0, std::string(b).find_first_of("=,"));
            // The line feed in front and the "=" behind pin the search to a whole key. "Files"
            // thus does not match inside "CopyFiles=", and "A.DLL" passes over its entry in
            // [Files]. The + 1 steps past that line feed.
            size_t at = changed.find("\n" + lineStart + "=") + 1;
            changed.replace(at, changed.find('\n', at) + 1 - at, b);
        }
        // Lies next to the good INF and uses the same sources, so the changed line is the only
        // reason left for a refusal.
        rxtest::WriteFile((src / "bad.inf").string(), Dos(changed));
        HINF hb = SetupOpenInfFileA("D:\\pkg\\bad.inf", "Printer", INF_STYLE_WIN4, nullptr);
        ASSERT_NE(hb, INVALID_HANDLE_VALUE) << b;
        SetupSetDirectoryIdA(hb, 66000, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86");
        SetupSetDirectoryIdA(hb, 66003, "C:\\WINDOWS\\system32\\spool\\drivers\\color");
        HSPFILEQ qb = SetupOpenFileQueue();
        EXPECT_FALSE(SetupInstallFilesFromInfSectionA(hb, nullptr, qb, "Install", "D:\\pkg", 0)) << b;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << b;
        DWORD scanResult = 0;
        std::vector<std::string> none;
        // In the first case A.DLL is valid and stands before the bad name. An empty scan shows
        // that it was not queued either.
        SetupScanFileQueueA(qb, SPQ_SCAN_USE_CALLBACKEX, nullptr, scan, &none, &scanResult);
        EXPECT_TRUE(none.empty()) << b;
        SetupCloseFileQueue(qb);
        SetupCloseInfFile(hb);
    }
    SetupCloseInfFile(h);
}

TEST_F(SetupApi, TakesSourcesOutOfACabinet) {
    if (std::system("command -v gcab > /dev/null 2>&1") != 0) RX_CANNOT_RUN() << "gcab (Debian package gcab) is not installed";
    const fs::path src = fs::path(root_.path()) / "drive_d/pkg";
    fs::create_directories(src / "build/sub");
    // At 100000 bytes the file is larger than the 32768 bytes that one cabinet data block can
    // hold, so unpacking has to join several blocks.
    rxtest::WriteFile((src / "build/sub/A.DLL").string(), std::string(100000, 'a'));
    rxtest::WriteFile((src / "build/B.DAT").string(), "bee");
    // Runs inside the build folder so that the members are stored as "sub/A.DLL" and "B.DAT",
    // matching the subfolder given in [SourceDisksFiles].
    std::string cmd = "cd '" + (src / "build").string() + "' && gcab -c '" + (src / "disk.cab").string() +
                      "' sub/A.DLL B.DAT > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // With the loose files gone, only the cabinet can supply the sources.
    fs::remove_all(src / "build");
    rxtest::WriteFile((src / "pkg.inf").string(),
                      Dos(std::string(kHead) + "[Install]\nCopyFiles=Files\n[Files]\nA.DLL\nB.DAT\nC.DLL\n"
                                               "[DestinationDirs]\nDefaultDestDir=66000\n"
                                               "[SourceDisksNames]\n1=\"Cab Disk\",disk.cab,,\n"
                                               "[SourceDisksFiles]\nA.DLL=1,sub\nB.DAT=1\nC.DLL=1\n"));
    HINF h = SetupOpenInfFileA("D:\\pkg\\pkg.inf", "Printer", INF_STYLE_WIN4, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetupSetDirectoryIdA(h, 66000, "C:\\WINDOWS\\out"));
    HSPFILEQ q = SetupOpenFileQueue();
    ASSERT_TRUE(SetupInstallFilesFromInfSectionA(h, nullptr, q, "Install", "D:\\pkg", 0)) << GetLastError();
    // C.DLL is not in the cabinet: the copy fails and nothing is put in place.
    Recorder rec;
    EXPECT_FALSE(SetupCommitFileQueueA(nullptr, q, Record, &rec));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A.DLL is in the cabinet and comes first, yet it must not appear: one failed copy holds back
    // the whole queue.
    EXPECT_FALSE(fs::exists(fs::path(root_.path()) / "windows/out/A.DLL"));
    SetupCloseFileQueue(q);
    SetupCloseInfFile(h);

    std::string inf = rxtest::ReadFile((src / "pkg.inf").string());
    // Removes the [Files] entry, 5 characters and CR LF. The one in [SourceDisksFiles] reads
    // "C.DLL=1" and does not match, so it stays as a source that nothing asks for.
    inf.replace(inf.find("C.DLL\r\n"), 7, "");
    rxtest::WriteFile((src / "pkg.inf").string(), inf);
    h = SetupOpenInfFileA("D:\\pkg\\pkg.inf", "Printer", INF_STYLE_WIN4, nullptr);
    // Directory ids belong to the open handle, so the reopened INF needs them again.
    SetupSetDirectoryIdA(h, 66000, "C:\\WINDOWS\\out");
    q = SetupOpenFileQueue();
    ASSERT_TRUE(SetupInstallFilesFromInfSectionA(h, nullptr, q, "Install", "D:\\pkg", 0));
    ASSERT_TRUE(SetupCommitFileQueueA(nullptr, q, Record, &rec)) << GetLastError();
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/windows/out/A.DLL"), std::string(100000, 'a'));
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/windows/out/B.DAT"), "bee");
    SetupCloseFileQueue(q);
    SetupCloseInfFile(h);
}

TEST_F(SetupApi, AMissingSourceAsksForTheMedium) {
    const fs::path src = fs::path(root_.path()) / "drive_d/pkg";
    fs::create_directories(src / "elsewhere");
    rxtest::WriteFile((src / "elsewhere/a.dll").string(), "moved");
    rxtest::WriteFile((src / "old.dll").string(), "old");
    fs::create_directories(fs::path(root_.path()) / "windows/target");
    rxtest::WriteFile(root_.path() + "/windows/target/b.dll", "keep me");

    // Queues the file that exists before the one that is missing. When the second is cancelled,
    // the first is already found, which tests that it is held back too. The null target name for
    // a.dll keeps the source name.
    auto queue = [&] {
        HSPFILEQ q = SetupOpenFileQueue();
        EXPECT_TRUE(SetupQueueCopyA(q, "D:\\pkg", nullptr, "old.dll", "Disk", nullptr, "C:\\WINDOWS\\target", "b.dll",
                                    SP_COPY_SOURCEPATH_ABSOLUTE));
        EXPECT_TRUE(SetupQueueCopyA(q, "D:\\pkg", nullptr, "a.dll", "Disk", nullptr, "C:\\WINDOWS\\target", nullptr,
                                    SP_COPY_SOURCEPATH_ABSOLUTE));
        return q;
    };
    // A new path: the copy goes on from there.
    Recorder rec;
    rec.needMedia = FILEOP_NEWPATH;
    // Holds a.dll but not old.dll, which is found at its first place and needs no request.
    rec.newPath = "D:\\pkg\\elsewhere";
    HSPFILEQ q = queue();
    ASSERT_TRUE(SetupCommitFileQueueA(nullptr, q, Record, &rec)) << GetLastError();
    SetupCloseFileQueue(q);
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/windows/target/a.dll"), "moved");
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/windows/target/b.dll"), "old");

    // Cancelled through the default callback and the responder: nothing of
    // the queue is put in place, not even the file that was found.
    rxtest::WriteFile(root_.path() + "/windows/target/b.dll", "keep me");
    // Together with the rewritten b.dll this restores the target folder. Removing the moved source
    // as well leaves a.dll nowhere to be found.
    fs::remove(root_.path() + "/windows/target/a.dll");
    fs::remove(src / "elsewhere/a.dll");
    std::vector<std::u16string> asked;
    // Stands in for the user: it keeps the text of the request and answers Cancel.
    rx::ui::ScopedResponder scoped([&](const rx::ui::Request& r) {
        asked.push_back(r.text);
        rx::ui::Response a;
        a.answer = IDCANCEL;
        return a;
    });
    // The default callback works on this context, so it is made before the commit and released
    // only after it.
    PVOID def = SetupInitDefaultQueueCallback(nullptr);
    q = queue();
    EXPECT_FALSE(SetupCommitFileQueueA(nullptr, q, SetupDefaultQueueCallbackA, def));
    EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
    SetupTermDefaultQueueCallback(def);
    SetupCloseFileQueue(q);
    // One request in all: old.dll was found and a.dll is not asked for again after the cancel.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(u"'a.dll'"), std::u16string::npos);
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/windows/target/b.dll"), "keep me");
    EXPECT_EQ(fs::directory_iterator(root_.path() + "/windows/target")->path().filename(), "b.dll");
}

TEST_F(SetupApi, AFullFileSystemFailsTheCommitAndKeepsTheOldFiles) {
    if (geteuid() != 0) RX_CANNOT_RUN() << "needs root to mount a small tmpfs";
    const fs::path target = fs::path(root_.path()) / "windows/small";
    fs::create_directories(target);
    // The file system holds 262144 bytes and the source has 1048576, so the copy must run out of
    // space part of the way.
    if (::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=256k") != 0)
        RX_CANNOT_RUN() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Written after the mount, because a mount hides what the folder held before.
    rxtest::WriteFile((target / "big.bin").string(), "old");
    const fs::path src = fs::path(root_.path()) / "drive_d/pkg";
    fs::create_directories(src);
    rxtest::WriteFile((src / "big.bin").string(), std::string(1 << 20, 'x'));
    HSPFILEQ q = SetupOpenFileQueue();
    ASSERT_TRUE(SetupQueueCopyA(q, "D:\\pkg", nullptr, "big.bin", nullptr, nullptr, "C:\\WINDOWS\\small", nullptr,
                                SP_COPY_SOURCEPATH_ABSOLUTE));
    Recorder rec;
    EXPECT_FALSE(SetupCommitFileQueueA(nullptr, q, Record, &rec));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    SetupCloseFileQueue(q);
    EXPECT_EQ(rxtest::ReadFile((target / "big.bin").string()), "old");
    // One entry means that neither a partial copy nor a temporary file is left next to the old
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
    ::umount(target.c_str());
}

TEST_F(SetupApi, CopiesOemInfsUnderOneNameEach) {
    const fs::path src = fs::path(root_.path()) / "drive_d/pkg";
    fs::create_directories(src);
    rxtest::WriteFile((src / "a.inf").string(), Dos(std::string(kHead) + "[A]\n"));
    rxtest::WriteFile((src / "b.inf").string(), Dos(std::string(kHead) + "[B]\n"));
    char name[MAX_PATH];
    PSTR part = nullptr;
    ASSERT_TRUE(SetupCopyOEMInfA("D:\\pkg\\a.inf", nullptr, SPOST_PATH, 0, name, MAX_PATH, nullptr, &part));
    EXPECT_STREQ(name, "C:\\WINDOWS\\inf\\oem0.inf");
    // The last argument receives a pointer to the file name part of the full path.
    EXPECT_STREQ(part, "oem0.inf");
    ASSERT_TRUE(SetupCopyOEMInfA("D:\\pkg\\b.inf", nullptr, SPOST_PATH, 0, name, MAX_PATH, nullptr, nullptr));
    EXPECT_STREQ(name, "C:\\WINDOWS\\inf\\oem1.inf");
    ASSERT_TRUE(SetupCopyOEMInfA("D:\\pkg\\a.inf", nullptr, SPOST_PATH, 0, name, MAX_PATH, nullptr, nullptr));
    EXPECT_STREQ(name, "C:\\WINDOWS\\inf\\oem0.inf");
    // A copy gets a companion file of the same base name, which the removal test expects to
    // disappear with it.
    EXPECT_TRUE(fs::exists(fs::path(root_.path()) / "windows/inf/oem1.PNF"));
    DWORD need = 0;
    EXPECT_FALSE(SetupCopyOEMInfA("D:\\pkg\\a.inf", nullptr, SPOST_PATH, 0, name, 5, &need, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The path "C:\WINDOWS\inf\oem0.inf" has 23 characters, and the zero makes 24. The buffer of 5
    // is refused, but the size is still reported.
    EXPECT_EQ(need, 24u);
}

// A copy cut short by the kernel at its write (here: the write beyond the
// process's file size limit ends it, as a kill would) leaves no empty or
// half "oem<n>.inf" that no later copy takes the place of.
TEST_F(SetupApi, OemInfCopyEndedAtItsWriteLeavesNoCopy) {
    const fs::path src = fs::path(root_.path()) / "drive_d/pkg";
    fs::create_directories(src);
    // The comment line of 4096 characters takes the file far beyond the 64 bytes that the child
    // may write.
    rxtest::WriteFile((src / "a.inf").string(), Dos(std::string(kHead) + "[A]\n" + std::string(4096, ';') + "\n"));
    const fs::path inf = fs::path(root_.path()) / "windows/inf";
    // Made in advance so that the loop over the folder below has something to open even if the
    // child creates nothing.
    fs::create_directories(inf);
    // The file size limit and the signal apply to a whole process, so a child takes them and the
    // test process goes on.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit small{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &small);
        char name[MAX_PATH];
        // The result is not needed. If the copy does return, the child exits with 0 and the
        // parent's check for the signal fails. _exit skips the cleanup that belongs to the parent.
        SetupCopyOEMInfA("D:\\pkg\\a.inf", nullptr, SPOST_PATH, 0, name, MAX_PATH, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the copy was not ended at its write";
    // Reports each entry of any name, so a temporary file counts as left behind just as a
    // half-written INF does.
    for (const auto& e : fs::directory_iterator(inf)) ADD_FAILURE() << "left behind: " << e.path().filename();
    char name[MAX_PATH];
    ASSERT_TRUE(SetupCopyOEMInfA("D:\\pkg\\a.inf", nullptr, SPOST_PATH, 0, name, MAX_PATH, nullptr, nullptr));
    // Number 0 is still free, so the interrupted copy did not use it up.
    EXPECT_STREQ(name, "C:\\WINDOWS\\inf\\oem0.inf");
    EXPECT_EQ(rxtest::ReadFile((inf / "oem0.inf").string()), rxtest::ReadFile((src / "a.inf").string()));
}

TEST_F(SetupApi, InstallsRegistrySectionsAndRemovesOemCopies) {
    HKEY old = nullptr, rel = nullptr;
    // Creates a subkey as well, so that the DelReg entry has to remove a key that is not empty.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\RX Old\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &old,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(old);
    // This key is handed to the install as the root that HKR entries refer to.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\RX Rel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &rel, nullptr),
              ERROR_SUCCESS);
    // The fourth field of an AddReg entry selects the type: none gives text, 1 binary, 0x10000 a
    // list of strings and 0x10001 a DWORD. The value 2 keeps an existing value, so the second Name
    // entry must change nothing.
    HINF h = Open("reg.inf", Dos(std::string(kHead) +
                                 "[Inst]\nDelReg=Del\nAddReg=Add\n"
                                 "[Add]\nHKLM,\"Software\\RX Test\",Name,,\"text\"\n"
                                 "HKLM,\"Software\\RX Test\",Count,0x10001,42\n"
                                 "HKLM,\"Software\\RX Test\",Multi,0x10000,a,b\n"
                                 "HKLM,\"Software\\RX Test\",Bin,1,01,ff\n"
                                 "HKLM,\"Software\\RX Test\",Name,2,\"not this\"\n"
                                 "HKR,,Rel,,\"relative\"\n"
                                 "[Del]\nHKLM,\"Software\\RX Old\"\n"));
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetupInstallFromInfSectionA(nullptr, h, "Inst", SPINST_REGISTRY, rel, nullptr, 0, nullptr, nullptr,
                                            nullptr, nullptr))
        << GetLastError();
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\RX Test", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    BYTE buf[64];
    DWORD type = 0, size = sizeof buf;
    ASSERT_EQ(RegQueryValueExW(k, u"Name", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), u"text");  // NOCLOBBER kept it
    // The query reads the size as the buffer's capacity and writes the value's length to it, so it
    // is set again before each use.
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExW(k, u"Count", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // A DWORD is stored low byte first, so 42 stands in the first byte.
    EXPECT_EQ(buf[0], 42);
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExW(k, u"Multi", nullptr, &type, buf, &size), ERROR_SUCCESS);
    // The size is in bytes and is halved to count 16-bit units. The list is a, zero, b, zero and a
    // final zero: 5 units, or 10 bytes.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf), size / 2), std::u16string(u"a\0b\0\0", 5));
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExW(k, u"Bin", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(buf[1], 0xFF);
    RegCloseKey(k);
    size = sizeof buf;
    // The HKR entry has an empty subkey, so its value lands directly in the key that was passed
    // in.
    EXPECT_EQ(RegQueryValueExW(rel, u"Rel", nullptr, &type, buf, &size), ERROR_SUCCESS);
    RegCloseKey(rel);
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\RX Old", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    // A kind of section that is not handled is refused with an error instead of being passed over
    // as done.
    EXPECT_FALSE(SetupInstallFromInfSectionA(nullptr, h, "Inst", SPINST_INIFILES, nullptr, nullptr, 0, nullptr, nullptr,
                                             nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    SetupCloseInfFile(h);

    // The OEM copy goes with its companion; only a bare "oem<n>.inf" name.
    char name[MAX_PATH];
    ASSERT_TRUE(SetupCopyOEMInfA("E:\\inf\\reg.inf", nullptr, SPOST_PATH, 0, name, MAX_PATH, nullptr, nullptr));
    // The driver store is laid out by hand: the INF under its own name in a numbered folder. The
    // lookup starts from the oem name and has to lead back to this file.
    const fs::path store = fs::path(root_.path()) / "driverstore/reg.inf_1";
    fs::create_directories(store);
    fs::copy_file(Dir() / "reg.inf", store / "reg.inf");
    char where[MAX_PATH];
    ASSERT_TRUE(SetupGetInfDriverStoreLocationA(name, nullptr, nullptr, where, MAX_PATH, nullptr));
    EXPECT_EQ(std::string(where), (store / "reg.inf").string());
    // Only a bare oem name with a number is accepted. Even the full path of the real copy is
    // refused, so a caller must cut the folder off first.
    for (const char* bad : {"..\\oem0.inf", "C:\\WINDOWS\\inf\\oem0.inf", "oemx.inf", "other.inf"}) {
        EXPECT_FALSE(SetupUninstallOEMInfA(bad, SUOI_FORCEDELETE, nullptr)) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << bad;
    }
    // Upper case finds the copy. The empty folder checked next shows that the companion file went
    // too.
    ASSERT_TRUE(SetupUninstallOEMInfA("OEM0.INF", SUOI_FORCEDELETE, nullptr));
    EXPECT_TRUE(fs::is_empty(fs::path(root_.path()) / "windows/inf"));
    EXPECT_FALSE(SetupUninstallOEMInfA("oem0.inf", 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace

TEST_F(SetupApi, DeletesTheFilesADelFilesSectionNames) {
    const fs::path drivers = fs::path(root_.path()) / "drivers/w32x86";
    fs::create_directories(drivers / "Sub");
    // Each file holds its own name as content. "b.dat" is in lower case on purpose, as the INF
    // lists B.DAT.
    for (const char* f : {"A.DLL", "b.dat", "KEEP.DLL", "other.txt"}) rxtest::WriteFile((drivers / f).string(), f);
    rxtest::WriteFile(root_.path() + "/outside.txt", "x");
    std::string inf = std::string(kHead) +
                      "[Uninstall]\nDelFiles=Files,@other.txt\n"
                      "[Files]\nA.DLL\nB.DAT\nKEEP.DLL\nSub\nMISSING.DLL\n"
                      "[DestinationDirs]\nDefaultDestDir=66000\n";
    HINF h = Open("u.inf", Dos(inf));
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetupSetDirectoryIdA(h, 66000, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86"));
    HSPFILEQ q = SetupOpenFileQueue();
    // No source folder is given, because deletions need none.
    ASSERT_TRUE(SetupInstallFilesFromInfSectionA(h, nullptr, q, "Uninstall", nullptr, 0)) << GetLastError();
    // The callback keeps KEEP.DLL; names match without regard to case.
    struct Seen {
        std::vector<std::string> deletes;
    } seen;
    // Records and decides only at the start of a deletion. Answering FILEOP_SKIP for KEEP.DLL
    // leaves that file without failing the commit.
    auto callback = [](PVOID ctx, UINT n, UINT_PTR p1, UINT_PTR) -> UINT {
        if (n != SPFILENOTIFY_STARTDELETE) return FILEOP_DOIT;
        std::string target = reinterpret_cast<FILEPATHS_A*>(p1)->Target;
        static_cast<Seen*>(ctx)->deletes.push_back(target.substr(target.rfind('\\') + 1));
        return target.find("KEEP") != std::string::npos ? FILEOP_SKIP : FILEOP_DOIT;
    };
    ASSERT_TRUE(SetupCommitFileQueueA(nullptr, q, callback, &seen)) << GetLastError();
    // Four of the six listed names reach the callback: Sub is a folder and MISSING.DLL does not
    // exist, and neither one is an error. The names come in the INF's spelling, so b.dat appears
    // as B.DAT.
    EXPECT_EQ(seen.deletes, (std::vector<std::string>{"A.DLL", "B.DAT", "KEEP.DLL", "other.txt"}));
    EXPECT_FALSE(fs::exists(drivers / "A.DLL"));
    EXPECT_FALSE(fs::exists(drivers / "b.dat"));
    EXPECT_FALSE(fs::exists(drivers / "other.txt"));
    EXPECT_TRUE(fs::exists(drivers / "KEEP.DLL"));
    EXPECT_TRUE(fs::is_directory(drivers / "Sub"));  // a folder is never removed
    SetupCloseFileQueue(q);
    SetupCloseInfFile(h);

    // A name that leaves its folder refuses the whole section.
    for (const char* bad : {"..\\..\\..\\..\\outside.txt", "C:\\outside.txt", "\\outside.txt"}) {
        std::string changed = std::string(kHead) + "[Uninstall]\nDelFiles=Files\n[Files]\nKEEP.DLL\n" + bad +
                              "\n[DestinationDirs]\nDefaultDestDir=66000\n";
        HINF hb = Open("bad.inf", Dos(changed));
        ASSERT_NE(hb, INVALID_HANDLE_VALUE);
        SetupSetDirectoryIdA(hb, 66000, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86");
        HSPFILEQ qb = SetupOpenFileQueue();
        EXPECT_FALSE(SetupInstallFilesFromInfSectionA(hb, nullptr, qb, "Uninstall", nullptr, 0)) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << bad;
        // The queue is empty after the refusal, and committing an empty queue succeeds.
        EXPECT_TRUE(SetupCommitFileQueueA(nullptr, qb, SetupDefaultQueueCallbackA, nullptr));
        SetupCloseFileQueue(qb);
        SetupCloseInfFile(hb);
    }
    EXPECT_TRUE(fs::exists(root_.path() + "/outside.txt"));
    // Its entry was valid, so its survival shows that nothing of the refused section was carried
    // out.
    EXPECT_TRUE(fs::exists(drivers / "KEEP.DLL"));
}
