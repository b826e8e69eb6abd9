#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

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

// Committed pages read as zero and take memory only when touched; a
// reservation is released whole, by its base.
TEST(VirtualMemory, CommittedPagesAreZeroAndCostNothingUntilTouched) {
    constexpr SIZE_T kSize = 8u << 20;
    auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    unsigned char resident[2048] = {};
    const long page = sysconf(_SC_PAGESIZE);
    ASSERT_LE(kSize / page, sizeof resident);
    auto touched = [&] {
        size_t n = 0;
        if (mincore(p, kSize, resident) != 0) return size_t(-1);
        for (size_t i = 0; i < kSize / page; ++i) n += resident[i] & 1;
        return n;
    };
    EXPECT_EQ(touched(), 0u);
    p[0] = 1;
    p[kSize - 1] = 2;
    EXPECT_EQ(touched(), 2u);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[kSize / 2], 0);

    // Decommitted pages are given back and read as zero once committed again.
    EXPECT_TRUE(VirtualFree(p, 0, MEM_DECOMMIT));
    EXPECT_EQ(touched(), 0u);
    EXPECT_EQ(VirtualAlloc(p + page + 1, 10, MEM_COMMIT, PAGE_READWRITE), p + page);
    EXPECT_EQ(p[page], 0);

    // Release: only the base, only with size 0, only once.
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(p + page, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
    EXPECT_FALSE(VirtualFree(p, kSize, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST(VirtualMemory, BadRequestsFailClearly) {
    struct Case {
        const char* what;
        SIZE_T size;
        DWORD type, protect;
        DWORD error;
    } cases[] = {
        {"no size", 0, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"no kind", 4096, 0, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"unknown kind", 4096, MEM_COMMIT | 0x100000, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"unknown protection", 4096, MEM_COMMIT, 0x40, ERROR_INVALID_PARAMETER},
        {"beyond any address space", SIZE_T(1) << 50, MEM_RESERVE, PAGE_NOACCESS, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(VirtualAlloc(nullptr, c.size, c.type, c.protect), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Committing outside any reservation.
    int local = 0;
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(&local, 4, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
    // A reserved range is committed in part.
    auto* r = static_cast<unsigned char*>(VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(r, nullptr);
    auto* c = static_cast<unsigned char*>(VirtualAlloc(r + 8192, 100, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_EQ(c, r + 8192);
    c[99] = 7;
    EXPECT_EQ(c[99], 7);
    EXPECT_TRUE(VirtualFree(r, 0, MEM_RELEASE));
}

// Large blocks have pages of their own: they read as zero, take memory only
// where written, and keep their contents and the zero fill of
// GMEM_ZEROINIT through every move across the size where that starts.
TEST(GlobalMemory, LargeBlocksTakeOnlyTheirWrittenPages) {
    const long page = sysconf(_SC_PAGESIZE);
    constexpr SIZE_T kBig = 2u << 20;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, kBig);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    std::vector<unsigned char> resident(kBig / page + 1);
    auto touched = [&](const unsigned char* base, SIZE_T size) {
        auto start = reinterpret_cast<uintptr_t>(base) & ~static_cast<uintptr_t>(page - 1);
        size_t n = 0, pages = (reinterpret_cast<uintptr_t>(base) + size - start + page - 1) / page;
        if (mincore(reinterpret_cast<void*>(start), pages * page, resident.data()) != 0) return size_t(-1);
        for (size_t i = 0; i < pages; ++i) n += resident[i] & 1;
        return n;
    };
    EXPECT_LE(touched(p, kBig), 1u);
    p[kBig / 2] = 7;
    EXPECT_LE(touched(p, kBig), 3u);
    EXPECT_EQ(p[kBig - 1], 0);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);

    auto pattern = [](SIZE_T i) { return static_cast<unsigned char>(i * 31 + 5); };
    auto check = [&](HGLOBAL m, SIZE_T kept, SIZE_T size, const char* what) {
        ASSERT_EQ(GlobalSize(m), size) << what;
        auto* q = static_cast<unsigned char*>(GlobalLock(m));
        ASSERT_NE(q, nullptr) << what;
        SIZE_T bad = 0;
        for (SIZE_T i = 0; i < size; ++i) bad += q[i] != (i < kept ? pattern(i) : 0);
        EXPECT_EQ(bad, 0u) << what;
        GlobalUnlock(m);
    };
    // Small, grown onto pages of its own, grown further, shrunk and grown
    // again (the rest of a page it kept must read as zero), back to small.
    HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, 1000);
    ASSERT_NE(m, nullptr);
    auto* q = static_cast<unsigned char*>(GlobalLock(m));
    for (SIZE_T i = 0; i < 1000; ++i) q[i] = pattern(i);
    GlobalUnlock(m);
    ASSERT_EQ(GlobalReAlloc(m, 1u << 20, GMEM_MOVEABLE | GMEM_ZEROINIT), m);
    check(m, 1000, 1u << 20, "small to large");
    q = static_cast<unsigned char*>(GlobalLock(m));
    for (SIZE_T i = 0; i < (1u << 20); ++i) q[i] = pattern(i);
    GlobalUnlock(m);
    ASSERT_EQ(GlobalReAlloc(m, 3u << 20, GMEM_MOVEABLE | GMEM_ZEROINIT), m);
    check(m, 1u << 20, 3u << 20, "large to larger");
    ASSERT_EQ(GlobalReAlloc(m, 600001, GMEM_MOVEABLE), m);
    check(m, 600001, 600001, "shrunk");
    ASSERT_EQ(GlobalReAlloc(m, 900000, GMEM_MOVEABLE | GMEM_ZEROINIT), m);
    check(m, 600001, 900000, "grown after a shrink");
    ASSERT_EQ(GlobalReAlloc(m, 500, GMEM_MOVEABLE), m);
    check(m, 500, 500, "large to small");
    EXPECT_EQ(GlobalFree(m), nullptr);

    // A fixed large block is its own handle and zeroed on request.
    HGLOBAL f = GlobalAlloc(GPTR, kBig);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GlobalLock(f), f);
    EXPECT_EQ(GlobalHandle(f), f);
    EXPECT_EQ(static_cast<unsigned char*>(f)[kBig - 1], 0);
    HGLOBAL g = GlobalReAlloc(f, kBig * 2, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GlobalHandle(g), g);
    EXPECT_EQ(static_cast<unsigned char*>(g)[kBig * 2 - 1], 0);
    EXPECT_EQ(GlobalFree(g), nullptr);
}
