// AfxBeginThread over std::thread.
#include "rx/afxthread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Runs a caller's function on a std::thread behind a CWinThread object. AfxBeginThread starts the
// worker, which waits on the condition variable until the thread object is stored and no
// suspension is set, then runs the function and records its result. The mutex guards the flags and
// the result that ResumeThread and Join share with the worker. With m_bAutoDelete set, the worker
// deletes the CWinThread, and this state with it, as its last act.
struct WinThreadState {
    std::mutex mu;
    std::condition_variable cv;
    bool suspended = false;
    bool started = false;  // the std::thread is in place: the worker may run (and delete it)
    bool done = false;
    UINT result = 0;
    std::thread thread;
};

namespace {
std::atomic<DWORD> g_nextId{1};
}

CWinThread::~CWinThread() {
    if (!state_) return;
    if (state_->thread.joinable()) {
        // A worker deleting its own object cannot join itself, and destroying a joinable
        // std::thread would end the program, so it detaches.
        if (state_->thread.get_id() == std::this_thread::get_id())
            state_->thread.detach();
        else
            state_->thread.join();
    }
    delete state_;
}

DWORD CWinThread::ResumeThread() {
    std::lock_guard lock(state_->mu);
    DWORD previous = state_->suspended ? 1 : 0;
    state_->suspended = false;
    state_->cv.notify_all();
    return previous;
}

BOOL CWinThread::SetThreadPriority(int priority) {
    priority_ = priority;
    return TRUE;
}

UINT CWinThread::Join() {
    if (state_->thread.joinable() && state_->thread.get_id() != std::this_thread::get_id()) state_->thread.join();
    std::lock_guard lock(state_->mu);
    return state_->result;
}

// A caller that must keep the pointer starts with CREATE_SUSPENDED, clears m_bAutoDelete and then
// calls ResumeThread; otherwise the object may be gone once proc returns.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT, DWORD flags, LPSECURITY_ATTRIBUTES) {
    if (!proc) return nullptr;
    auto* t = new CWinThread;
    t->state_ = new WinThreadState;
    t->priority_ = priority;
    t->m_nThreadID = g_nextId++;
    t->state_->suspended = (flags & CREATE_SUSPENDED) != 0;
    WinThreadState* s = t->state_;
    try {
        s->thread = std::thread([t, s, proc, param] {
            {
                std::unique_lock lock(s->mu);
                s->cv.wait(lock, [s] { return s->started && !s->suspended; });
            }
            UINT r = proc(param);
            bool autoDelete;
            {
                std::lock_guard lock(s->mu);
                s->result = r;
                s->done = true;
                autoDelete = t->m_bAutoDelete != FALSE;
            }
            // Outside the lock, because the mutex is destroyed along with the object.
            if (autoDelete) delete t;
        });
    } catch (...) {
        delete t->state_;
        t->state_ = nullptr;
        delete t;
        return nullptr;
    }
    {
        // Notified under the lock: once it is released the worker may end
        // and delete the state.
        std::lock_guard lock(s->mu);
        s->started = true;
        s->cv.notify_all();
    }
    return t;
}
