// The draw watcher of RxSetDrawWatcher: one watched DC in the process, told
// of every text and bitmap copy that lands on it, with the clip it meets.
#include <atomic>
#include <mutex>

#include "dcint.h"
#include "rx/drawwatch.h"

namespace rx::gdi::dc {

namespace {

struct Watcher {
    std::mutex lock;
    HDC hdc = nullptr;
    RXDRAWWATCHPROC proc = nullptr;
    void* ctx = nullptr;
};

Watcher& TheWatcher() {
    static Watcher w;
    return w;
}
std::atomic<HDC> gWatched{nullptr};

RECT ToRect(const RECTL& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

bool DrawWatched(HDC hdc) { return hdc != nullptr && gWatched.load(std::memory_order_acquire) == hdc; }

void NoteDrawn(HDC hdc, const WCHAR* text, UINT cch, const RECTL& extent, const Region& clip) {
    if (!DrawWatched(hdc) || extent.right <= extent.left || extent.bottom <= extent.top) return;
    // Inside when the clip keeps every pixel of the extent.
    long long area = 0;
    for (const RECTL& r : clip.intersect(extent).rects())
        area += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
    const long long whole = static_cast<long long>(extent.right - extent.left) * (extent.bottom - extent.top);
    RXDRAWNOTE note{hdc, text != nullptr, text, text != nullptr ? cch : 0, ToRect(extent), ToRect(clip.bounds()),
                    area == whole};
    Watcher& w = TheWatcher();
    RXDRAWWATCHPROC proc = nullptr;
    void* ctx = nullptr;
    {
        std::lock_guard g(w.lock);
        if (w.hdc != hdc) return;
        proc = w.proc;
        ctx = w.ctx;
    }
    if (proc) proc(ctx, &note);
}

}  // namespace rx::gdi::dc

void RxSetDrawWatcher(HDC hdc, RXDRAWWATCHPROC proc, void* ctx) {
    using namespace rx::gdi::dc;
    Watcher& w = TheWatcher();
    std::lock_guard g(w.lock);
    w.hdc = proc ? hdc : nullptr;
    w.proc = proc;
    w.ctx = ctx;
    gWatched.store(w.hdc, std::memory_order_release);
}
