// The C++ run time that an NT 4.0 kernel image carries for itself (its C
// functions are image_c.c).
//
// A kernel image imports nothing of the C or C++ run-time libraries, yet the
// sources it is built from allocate with new and malloc (containers, owned
// buffers) and call a few C string functions. So each image links this
// library (rxkimage), whose definitions stay inside the image (hidden, and
// the archive linked with --exclude-libs): every block of new, new[] and
// malloc is an engine block with the pool tag "Dhvd" (EngAllocMem,
// EngFreeMem), and the C functions are the image's own copies.
//
// The kernel builds have no exceptions (-fno-exceptions): where the standard
// library would throw (a request it cannot serve, or new without memory), the
// image reports it through EngDebugPrint and stops, as a kernel stops on a
// driver fault. Code that can do without a block asks for it with the
// nothrow forms, which answer null.
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <new>

#include "rx/winddi.h"

#define RX_IMAGE_C extern "C" __attribute__((visibility("hidden")))

namespace {

constexpr ULONG kTagDhvd = 'D' | ('h' << 8) | ('v' << 16) | (static_cast<ULONG>('d') << 24);

void* Take(std::size_t size, ULONG flags) {
    if (size > 0xFFFFFFF0u) return nullptr;
    return EngAllocMem(flags, static_cast<ULONG>(size ? size : 1), kTagDhvd);
}

void DebugLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char prefix[] = "";
    EngDebugPrint(prefix, const_cast<char*>(format), args);
    va_end(args);
}

[[noreturn]] void Stop(const char* what) {
    DebugLine("kernel image: %s; the image stops.\n", what ? what : "");
    __builtin_trap();
}

void* TakeOrStop(std::size_t size) {
    void* p = Take(size, 0);
    if (!p) Stop("no memory for new");
    return p;
}

void Give(void* p) {
    if (p) EngFreeMem(p);
}

}  // namespace

// The blocks of image_c.c's malloc.
RX_IMAGE_C void* rx_image_take(std::size_t size, unsigned zero) { return Take(size, zero ? FL_ZERO_MEMORY : 0); }
RX_IMAGE_C void rx_image_give(void* p) { Give(p); }

// ---- new and delete: engine blocks -------------------------------------------------------------

void* operator new(std::size_t size) { return TakeOrStop(size); }
void* operator new[](std::size_t size) { return TakeOrStop(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size, 0); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

// ---- what the standard library's templates call --------------------------------------------------

// The throws of the standard library's containers and helpers: without
// exceptions they stop the image.
namespace std {
void __throw_bad_alloc() { Stop("a container found no memory"); }
void __throw_bad_array_new_length() { Stop("an array of impossible length"); }
void __throw_length_error(const char* what) { Stop(what); }
void __throw_logic_error(const char* what) { Stop(what); }
void __throw_out_of_range(const char* what) { Stop(what); }
void __throw_out_of_range_fmt(const char* what, ...) { Stop(what); }
void __throw_bad_function_call() { Stop("an empty function called"); }
void __throw_invalid_argument(const char* what) { Stop(what); }
}  // namespace std

// The allocator of narrow strings, which the library otherwise supplies
// from its own image.
template class std::allocator<char>;

// The tag object of the nothrow forms of new.
const std::nothrow_t std::nothrow{};
