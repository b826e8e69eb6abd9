// What the PCL XL writer tests share: a zeroed XLPDEV with the settings the
// front end gives, its write callback captured into a string (optionally
// failing at a byte offset), and hex helpers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pclxl/xlwriter.h"
#include "pxltok.h"

namespace xltest {

// "C0 00 F8 28" -> bytes; spaces are ignored.
std::string H(const std::string& hex);
// Bytes -> "C0 00 F8 28".
std::string Hex(const std::string& bytes);

class Writer : public ::testing::Test {
protected:
    void SetUp() override;
    // The bytes captured since the last call.
    std::string Take();
    // Fails the write that would pass byte offset n (the bytes before it are kept).
    void FailAt(long n) { failAt_ = n; }
    void NoCallback() { pdev->core.cb.pfnWrite = nullptr; }
    // A fresh record and capture.
    void Restart() {
        out.clear();
        calls.clear();
        callsAfterFailure = 0;
        failAt_ = -1;
        failed_ = false;
        SetUp();
    }

    std::unique_ptr<XLPDEV> pdev;
    std::string out;
    std::vector<LONG> calls;       // the length of every callback call
    long callsAfterFailure = 0;

private:
    static BOOL Write(FRONTPDEV* pfp, const void* pv, LONG cb);
    long failAt_ = -1;
    bool failed_ = false;
};

}  // namespace xltest
