#include <gtest/gtest.h>

#include <string>

#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace {

class UserResource : public ::testing::Test {
protected:
    void SetUp() override {
        std::u16string path = rx::FromUtf8(rxtest::BinDir() + "/rxuser_sample_module.so");
        module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    rxtest::TempRoot root_;
    HMODULE module_ = nullptr;
};

TEST_F(UserResource, LoadStringCopiesCutsAndTerminates) {
    WCHAR buf[16];
    EXPECT_EQ(LoadStringW(module_, 100, buf, 16), 5);
    EXPECT_EQ(std::u16string(buf), u"Hello");
    // Cut to cch - 1 characters.
    EXPECT_EQ(LoadStringW(module_, 101, buf, 4), 3);
    EXPECT_EQ(std::u16string(buf), u"012");
    EXPECT_EQ(LoadStringW(module_, 101, buf, 1), 0);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(UserResource, MissingTextGivesEmptyTextAndZero) {
    WCHAR buf[8] = {u'x', u'y', 0};
    EXPECT_EQ(LoadStringW(module_, 999, buf, 8), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(UserResource, ZeroSizeGivesTheModulesOwnCopy) {
    const WCHAR* p = nullptr;
    EXPECT_EQ(LoadStringW(module_, 101, reinterpret_cast<LPWSTR>(&p), 0), 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::u16string(p), u"0123456789");
    EXPECT_EQ(LoadStringW(module_, 999, reinterpret_cast<LPWSTR>(&p), 0), 0);
    EXPECT_EQ(p, nullptr);
}

TEST_F(UserResource, BadArgumentsAndModulesWithoutTexts) {
    WCHAR buf[8];
    EXPECT_EQ(LoadStringW(module_, 100, nullptr, 8), 0);
    EXPECT_EQ(LoadStringW(module_, 100, buf, -1), 0);
    // The running program exports no texts.
    buf[0] = u'x';
    EXPECT_EQ(LoadStringW(nullptr, 100, buf, 8), 0);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(UserResource, ImageLoadsAnswerNullUntilBitmapsExist) {
    EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(100)), nullptr);
    EXPECT_EQ(LoadIconW(module_, MAKEINTRESOURCEW(100)), nullptr);
    EXPECT_EQ(LoadCursorW(module_, MAKEINTRESOURCEW(100)), nullptr);
    EXPECT_EQ(LoadImageW(module_, MAKEINTRESOURCEW(100), IMAGE_BITMAP, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCEW(100)));
}

}  // namespace
