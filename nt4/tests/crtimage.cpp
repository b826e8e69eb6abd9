// A library that imports what a kernel image must not: memory, a lock and a
// string function of the C run time, and the C++ run time's new and delete.
// The kernel-image check must refuse it.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" __attribute__((visibility("default"))) int RxCrtImageWork(const char* text) {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    std::vector<int> values(static_cast<size_t>(std::strlen(text)) + 1);
    void* block = std::malloc(16);
    const char* at = std::strchr(text, 'x');
    std::free(block);
    return static_cast<int>(values.size()) + (at ? 1 : 0);
}
