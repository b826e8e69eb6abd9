// A fresh state root with an OS profile, INI fixtures written on drive D:
// and the program placed at D:\Setup.exe.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "osinfo.h"
#include "ltconfig.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/wstr.h"
#include "rxtest.h"

class SetupAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetOsCode();
        SetIniReadMode(IniReadMode::Auto);
        ReleaseIdleIniCache();
        RxSetProgramPathW(u"D:\\Setup.exe");
        std::filesystem::create_directories(Linux(u"D:\\"));
    }
    void TearDown() override {
        RxSetProgramPathW(nullptr);
        RxSetCommandLineW(nullptr);
        ReleaseIdleIniCache();
        ForgetOsCode();
    }
    // [System] of system.ini (the OS profile and the test knobs).
    void Profile(const std::string& lines) {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\n" + lines + "\n");
        ForgetOsCode();
    }
    static std::string Linux(const std::u16string& win) { return rx::MapPath(win); }
    // Writes a file given by its Windows path (parents created).
    static void Write(const std::u16string& win, const std::string& text) {
        std::string p = Linux(win);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        rxtest::WriteFile(p, text);
    }
    static void Lang(const std::u16string& langFolder, const char* code, const char* name = "Language") {
        Write(langFolder + u"\\" + std::u16string(code, code + 4) + u"\\Lang.ini",
              std::string("[Common]\nLangCode=") + code + "\nLangName=" + name + "\n");
    }
    // A text of the media's Lang.ini on D: (English unless another language
    // folder is named), as the wizard shows it; a missing text fails.
    static std::string MediaText(int id, const char16_t* lang = u"0409") {
        WCHAR out[1024] = {};
        const std::u16string path = u"D:\\Lang\\" + std::u16string(lang) + u"\\Lang.ini";
        EXPECT_EQ(ReadLangText(path.c_str(), id, out, 1024, nullptr), 1) << "Lang.ini text " << id;
        return rx::ToUtf8(out);
    }
    // Copies the built media to D:\ as a CD carries it.
    void MediaOnD() {
        std::filesystem::copy(RX_MEDIA_ROOT, Linux(u"D:\\"),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

    rxtest::TempRoot root_;
};
