// A library that imports what a kernel image must not: memory, a lock, a
// string and a maths function of the C run time, and the C++ run time's new
// and delete. The kernel-image check must refuse it.
#include <cmath>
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
    double power = std::pow(static_cast<double>(values.size()), 0.5);
    return static_cast<int>(values.size() + static_cast<size_t>(power)) + (at ? 1 : 0);
}
