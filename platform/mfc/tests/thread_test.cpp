// Worker threads: the function runs with its parameter, a suspended worker
// waits for ResumeThread, and a worker kept after its end gives its result.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "rx/afxthread.h"

namespace {

UINT Count(LPVOID p) {
    ++*static_cast<std::atomic<int>*>(p);
    return 7;
}

TEST(AfxBeginThread, RunsSuspendsAndKeepsItsResult) {
    std::atomic<int> n{0};
    CWinThread* t = AfxBeginThread(Count, &n, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    t->m_bAutoDelete = FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(n.load(), 0) << "suspended";
    EXPECT_EQ(t->ResumeThread(), 1u);
    EXPECT_EQ(t->Join(), 7u);
    EXPECT_EQ(n.load(), 1);
    EXPECT_EQ(t->GetThreadPriority(), THREAD_PRIORITY_NORMAL);
    delete t;
    // Auto-delete: the worker goes by itself.
    ASSERT_NE(AfxBeginThread(Count, &n), nullptr);
    for (int i = 0; i < 15000 && n.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(n.load(), 2);
    EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
}

}  // namespace
