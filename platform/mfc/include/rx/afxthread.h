// MFC's worker threads: AfxBeginThread and CWinThread. A worker runs its
// function with its parameter on a thread of its own; with auto-delete (the
// default) its CWinThread goes when the function has returned.
#pragma once

#include "rx/winbase.h"
#include "rx/wintypes.h"

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004
#endif

typedef UINT (*AFX_THREADPROC)(LPVOID);

struct WinThreadState;

class RXAPI CWinThread {
public:
    ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;
    // Starts a worker made with CREATE_SUSPENDED; the previous suspend count.
    DWORD ResumeThread();
    // The priority is kept and answered; the threads of this system all run alike.
    BOOL SetThreadPriority(int priority);
    int GetThreadPriority() const { return priority_; }
    // Waits for the function's end (a worker without auto-delete); its result.
    UINT Join();

    BOOL m_bAutoDelete = TRUE;
    DWORD m_nThreadID = 0;

private:
    CWinThread() = default;
    friend RXAPI CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD, LPSECURITY_ATTRIBUTES);
    WinThreadState* state_ = nullptr;
    int priority_ = THREAD_PRIORITY_NORMAL;
};

// Null when the thread cannot be started.
RXAPI CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                                 UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
