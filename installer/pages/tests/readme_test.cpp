// The licence and readme texts as the pages read them again: a text file
// kept from an earlier read is read anew once it changed on disk, and the
// readme follows the language and the licence while its files stay.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <unistd.h>

#include "licensepages.h"
#include "pagemang.h"
#include "pagetable.h"
#include "wizard_fixture.h"

namespace {

using rx::ui::Request;
using rx::ui::RequestKind;

// Overwrites a file's bytes in place: same inode, same size when the
// text is as long, and no time for the clock to move.
void Overwrite(const std::string& linuxPath, const std::string& bytes) {
    FILE* f = std::fopen(linuxPath.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

class TextFileTest : public WizardTest {};

TEST_F(TextFileTest, AKeptTextIsReadAgainWhenItsFileChanges) {
    const std::u16string path = u"D:\\Texts\\a.txt";
    const std::string linux = Linux(path);
    std::u16string text;
    auto read = [&] {
        text.clear();
        return ReadUtf16File(path.c_str(), text);
    };
    Write(path, Utf16File(u"first text", true));
    ASSERT_TRUE(read());
    EXPECT_EQ(text, u"first text");
    ASSERT_TRUE(read());
    EXPECT_EQ(text, u"first text");
    // The same size, rewritten in place at once.
    Overwrite(linux, Utf16File(u"other text", true));
    ASSERT_TRUE(read());
    EXPECT_EQ(text, u"other text");
    // Replaced by another file renamed over it.
    rxtest::WriteFile(linux + ".new", Utf16File(u"renamed over", false));
    std::filesystem::rename(linux + ".new", linux);
    ASSERT_TRUE(read());
    EXPECT_EQ(text, u"renamed over");
    // Grown and shrunk.
    std::u16string big(70000, u'x');
    big[0] = u'\u00e9';
    big.back() = u'\u65e5';
    Write(path, Utf16File(big, true));
    ASSERT_TRUE(read());
    EXPECT_EQ(text, big);
    Write(path, Utf16File(u"s", false));
    ASSERT_TRUE(read());
    EXPECT_EQ(text, u"s");
    // An odd last byte is dropped; a byte-order mark alone is an empty text.
    Write(path, Utf16File(u"ab", false) + "c");
    ASSERT_TRUE(read());
    EXPECT_EQ(text, u"ab");
    Write(path, "\xFF\xFE");
    ASSERT_TRUE(read());
    EXPECT_EQ(text, u"");
    // Removed: not readable, and not answered from what was kept.
    std::filesystem::remove(linux);
    EXPECT_FALSE(read());
    // A folder is no text file.
    std::filesystem::create_directories(linux);
    EXPECT_FALSE(read());
    std::filesystem::remove(linux);
    // Unreadable (unless the tests run as root, who reads everything).
    Write(path, Utf16File(u"closed", true));
    ASSERT_TRUE(read());
    if (::geteuid() != 0) {
        std::filesystem::permissions(linux, std::filesystem::perms::none);
        EXPECT_FALSE(read());
        std::filesystem::permissions(linux, std::filesystem::perms::owner_read);
        ASSERT_TRUE(read());
        EXPECT_EQ(text, u"closed");
    }
}

// Lang.ini's licence file per language, an EULA.ini listing both licences
// and a readme per language.
class ReadmeTest : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        LicenceFileOf(u"D:\\Lang\\0409\\Lang.ini", "en.txt");
        LicenceFileOf(u"D:\\Lang\\0411\\Lang.ini", "ja.txt");
        Write(u"D:\\Lang\\EULA\\EULA.ini",
              "[Common]\nNum=2\nEULA1=English\nFile1=en.txt\nEULACode1=0409\n"
              "EULA2=Japanese\nFile2=ja.txt\nEULACode2=0411\n");
        Write(u"D:\\Lang\\EULA\\en.txt", Utf16File(u"English licence", true));
        Write(u"D:\\Lang\\EULA\\ja.txt", Utf16File(u"Japanese licence", true));
        Write(u"D:\\Readme\\0409\\Readme.txt", Utf16File(u"English readme", true));
        Write(u"D:\\Readme\\0411\\Readme.txt", Utf16File(u"Japanese readme", true));
    }
    // Lang.ini's LicenseFile, in its 8-bit or UTF-16 form.
    void LicenceFileOf(const std::u16string& langIni, const std::string& file) {
        const std::string bytes = rxtest::ReadFile(Linux(langIni));
        const bool wide = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
        std::u16string text;
        if (wide)
            for (size_t i = 2; i + 1 < bytes.size(); i += 2)
                text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8);
        else
            text = rx::FromUtf8(bytes);
        const std::u16string key = u"\nLicenseFile=";
        size_t at = text.find(key);
        ASSERT_NE(at, std::u16string::npos);
        size_t end = text.find_first_of(u"\r\n", at + key.size());
        text.replace(at + key.size(), end - at - key.size(), rx::FromUtf8(file));
        rxtest::WriteFile(Linux(langIni), wide ? Utf16File(text, true) : rx::ToUtf8(text));
    }
    void Run(std::function<void(HWND)> act) {
        rx::ui::ScriptedResponder r;
        r.Then(RequestKind::Dialog, [act](const Request& q) {
            act(q.window);
            return Answered();
        });
        rx::ui::ScopedResponder scope(r.AsResponder());
        RunApp();
    }
    static std::string Licence() { return WindowText(WizardPageTable()[0].page->GetDlgItem(1003)); }
    static std::string Readme() { return WindowText(WizardPageTable()[32].page->GetDlgItem(1186)); }
    // Back to the licence and on to the readme, which reads its file as it
    // is shown.
    static void ShowReadmeAgain() {
        PageCore* bar = WizardPageTable()[32].bar;
        SendMessageW(bar->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(1142, BN_CLICKED),
                     reinterpret_cast<LPARAM>(bar->GetDlgItem(1142)));
        ASSERT_EQ(ThePageMang().GetCurrent(), 0);
        SendMessageW(WizardPageTable()[0].page->GetSafeHwnd(), DM_GETDEFID, 0, 0);
        ASSERT_EQ(ThePageMang().GetCurrent(), 32);
    }
};

TEST_F(ReadmeTest, TheReadmeFollowsTheLanguageAndItsFileOnDisk) {
    Profile("Profile=xp");
    Run([&](HWND main) {
        EXPECT_EQ(Licence(), "English licence");
        EXPECT_EQ(Readme(), "English readme");
        // A language change: the licence follows the new Lang.ini and the
        // readme the licence's language.
        ThePageMang().ChangeLanguage(0x0411);
        EXPECT_EQ(Licence(), "Japanese licence");
        EXPECT_EQ(Readme(), "Japanese readme");
        ThePageMang().ChangeLanguage(0x0409);
        EXPECT_EQ(Licence(), "English licence");
        EXPECT_EQ(Readme(), "English readme");
        // On to the readme; its file rewritten in place (same size, same
        // moment) is shown as it is now when the page is shown again.
        SendMessageW(WizardPageTable()[0].page->GetSafeHwnd(), DM_GETDEFID, 0, 0);
        ASSERT_EQ(ThePageMang().GetCurrent(), 32);
        Overwrite(Linux(u"D:\\Readme\\0409\\Readme.txt"), Utf16File(u"Changed readme", true));
        ShowReadmeAgain();
        EXPECT_EQ(Readme(), "Changed readme");
        // And so is a licence file, at the next language change.
        Overwrite(Linux(u"D:\\Lang\\EULA\\ja.txt"), Utf16File(u"Revised licence.", true));
        ThePageMang().ChangeLanguage(0x0411);
        EXPECT_EQ(Licence(), "Revised licence.");
        EXPECT_EQ(Readme(), "Japanese readme");
        // Readme.ini changed: the Japanese code now names another file.
        Write(u"D:\\Readme\\Readme.ini",
              "[Common]\nReadmeDate=2007/01/15\nReadmeCodes=0409,0411\n"
              "[Readme.ALL.0409]\nReadmePath=0409\\Readme.txt\n[Readme.ALL.0411]\nReadmePath=0411\\Other.txt\n");
        Write(u"D:\\Readme\\0411\\Other.txt", Utf16File(u"Other Japanese readme", false));
        ShowReadmeAgain();
        EXPECT_EQ(Readme(), "Other Japanese readme");
        // No candidate's file opens: the page keeps the text it shows.
        std::filesystem::remove(Linux(u"D:\\Readme\\0411\\Other.txt"));
        std::filesystem::remove(Linux(u"D:\\Readme\\0409\\Readme.txt"));
        ShowReadmeAgain();
        EXPECT_EQ(Readme(), "Other Japanese readme");
        ThePageMang().ChangeLanguage(0x0409);
        EXPECT_EQ(Readme(), "Other Japanese readme");
        // Back on disk: shown again.
        Write(u"D:\\Readme\\0409\\Readme.txt", Utf16File(u"English again", true));
        ShowReadmeAgain();
        EXPECT_EQ(Readme(), "English again");
        EndDialog(main, IDCANCEL);
    });
}

// The media's readmes tell a person only what Setup on these media does:
// every system that Setup.ini offers is named, and the offers that the
// product's Setup switches off whatever Setup.ini says (the economy
// printers of the install settings, sharing on the finish page) are not
// promised.
class MediaReadmeTest : public WizardTest {};

TEST_F(MediaReadmeTest, TheMediaReadmesNameTheOfferedSystemsAndPromiseNoSwitchedOffScreen) {
    SetupMang m;
    ASSERT_EQ(m.Load(u"D:\\Setup.ini"), 1);
    struct Readme {
        const char16_t* path;
        const char* economy;  // the economy printers' offer
        const char* sharing;  // sharing on the last page
    } const readmes[] = {
        {u"D:\\Readme\\0409\\Readme.txt", "printers that save paper", "rename, share"},
        {u"D:\\Readme\\0411\\Readme.txt", "用紙を節約するプリンター", "名前の変更、\n   共有"},
    };
    // The supported-system flags of the setup manager, in their order, and
    // the name a readme gives each system.
    const std::pair<int, const char*> systems[] = {{1, "Windows NT 4.0"},       {2, "Windows 2000"},
                                                   {3, "Windows XP"},           {4, "Windows Vista"},
                                                   {5, "Windows Server 2003"}};
    for (const Readme& r : readmes) {
        std::u16string wide;
        ASSERT_TRUE(ReadUtf16File(r.path, wide)) << rx::ToUtf8(r.path);
        std::string text = rx::ToUtf8(wide);
        for (size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
        SCOPED_TRACE(rx::ToUtf8(r.path));
        for (const auto& [flag, name] : systems)
            if (m.IsOSSupported(flag)) EXPECT_NE(text.find(name), std::string::npos) << name << " is offered";
        if (!m.PrePrintSettingAllowed()) EXPECT_EQ(text.find(r.economy), std::string::npos) << r.economy;
        if (!m.FinishPageAllowed(1)) EXPECT_EQ(text.find(r.sharing), std::string::npos) << r.sharing;
    }
}

}  // namespace
