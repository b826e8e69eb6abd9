#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rx/winbase.h"

TEST(GlobalMemory, GlobalAndLocalBlocks) {
    HGLOBAL fixed = GlobalAlloc(GPTR, 64);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block is its own pointer
    EXPECT_EQ(GlobalSize(fixed), 64u);
    auto* bytes = static_cast<unsigned char*>(fixed);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(GlobalHandle(fixed), fixed);
    EXPECT_EQ(GlobalFree(fixed), nullptr);

    HGLOBAL movable = GlobalAlloc(GHND, 16);
    ASSERT_NE(movable, nullptr);
    auto* p = static_cast<char*>(GlobalLock(movable));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), movable);
    std::memcpy(p, "0123456789abcdef", 16);
    EXPECT_EQ(GlobalHandle(p), movable);
    EXPECT_FALSE(GlobalUnlock(movable));  // count back to 0
    HGLOBAL grown = GlobalReAlloc(movable, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT);
    EXPECT_EQ(grown, movable);  // a movable handle survives a move
    p = static_cast<char*>(GlobalLock(movable));
    EXPECT_EQ(std::string(p, 16), "0123456789abcdef");
    EXPECT_EQ(p[4095], 0);
    EXPECT_EQ(GlobalSize(movable), 4096u);
    GlobalUnlock(movable);
    EXPECT_EQ(GlobalFree(movable), nullptr);

    // Bad and freed handles are refused, not trusted.
    SetLastError(0);
    EXPECT_EQ(GlobalLock(movable), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalFree(movable), movable);
    EXPECT_EQ(GlobalSize(movable), 0u);

    HLOCAL local = LocalAlloc(LPTR, 10);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(LocalSize(local), 10u);
    EXPECT_EQ(LocalFree(local), nullptr);
}

TEST(SyncAndTime, CriticalSectionsSleepAndClock) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // recursive
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
    CRITICAL_SECTION zeroed{};  // a static one, never initialised
    EnterCriticalSection(&zeroed);
    LeaveCriticalSection(&zeroed);
    DeleteCriticalSection(&zeroed);

    ULONGLONG t0 = GetTickCount64();
    Sleep(20);
    EXPECT_GE(GetTickCount64() - t0, 19u);
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
    EXPECT_TRUE(st.wMonth >= 1 && st.wMonth <= 12);
    EXPECT_NE(GetCurrentProcessId(), 0u);
    EXPECT_NE(GetCurrentThreadId(), 0u);
}

TEST(DebugOutput, OutputGoesToTheSink) {
    std::vector<std::string> got;
    RxSetDebugSink([](const char* s, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(s); }, &got);
    OutputDebugStringW(u"wide \u20AC\n");
    OutputDebugStringA("ansi \x80\n");  // 1252: the euro sign
    RxSetDebugSink(nullptr, nullptr);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "wide \xE2\x82\xAC\n");
    EXPECT_EQ(got[1], "ansi \xE2\x82\xAC\n");
}

// Movable handles are a limited set: when all are in use an allocation fails
// with an error instead of hanging, and freed handles are used again.
TEST(GlobalMemory, MovableHandlesRunOutCleanly) {
    std::vector<HGLOBAL> blocks;
    HGLOBAL h;
    while ((h = GlobalAlloc(GMEM_MOVEABLE, 4)) != nullptr) {
        blocks.push_back(h);
        ASSERT_LT(blocks.size(), 100000u);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_GT(blocks.size(), 8000u);
    EXPECT_EQ(GlobalFree(blocks.back()), nullptr);
    blocks.pop_back();
    h = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(h, nullptr);
    blocks.push_back(h);
    for (HGLOBAL b : blocks) EXPECT_EQ(GlobalFree(b), nullptr);
}
