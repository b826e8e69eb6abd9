// Helpers shared by the sources of rxbase; not part of its interface.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "rx/paths.h"
#include "rx/winbase.h"

namespace rx::detail {

// UTF-8 -> UTF-16 by the Windows rules: an overlong form, an encoded
// surrogate, a value past U+10FFFF, a stray or missing continuation byte are
// invalid; each invalid byte becomes U+FFFD, so that the result is always
// well-formed UTF-16 (ToUtf8 gives it back byte for byte). Appends to out;
// with strict it stops at the first invalid byte and returns false.
bool DecodeUtf8(std::string_view s, bool strict, std::u16string& out);

// Process-wide state that must outlive every static destructor (a library
// may still free memory or close handles while the process exits).
template <class T>
T& Immortal() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* object = ::new (static_cast<void*>(storage)) T();
    return *object;
}

// Windows error code for an errno value of a file operation.
DWORD WinErrorFromErrno(int err);

// Kernel-object handles (CloseHandle closes them). The table keeps a shared
// reference, so an object stays alive while a call is using it even when
// another thread closes its handle meanwhile.
HANDLE AddObject(const char* kind, std::shared_ptr<void> object);
std::shared_ptr<void> FindObject(HANDLE h, const char* kind);

// Changes whenever ResetStateRoot is called: what a caller kept of
// StateRoot() is still the root while this stays the same.
unsigned StateRootGeneration();

// Directory of the running program (no trailing slash).
std::string ProgramDirectory();
// The state root's time scale (system.ini [System] TimeScale, default 1):
// Sleep waits 1/scale of the time asked, GetTickCount runs scale times faster.
unsigned TimeScale();
// Linux path of the running program.
std::string ProgramPath();
// The program's Windows path a test set (RxSetProgramPathW), or empty.
std::u16string ProgramPathOverride();
// True when the OS profile hides this export of the system libraries.
bool ExportHidden(const char* name);

// The last path component matched without regard to case when the exact
// name does not exist (Windows file names are case-insensitive). Returns
// the path unchanged when nothing better is found.
std::string ResolveCase(const std::string& path);
// The same for a path the caller has just found missing under its exact
// name (stat failed with ENOENT): the exact name is not looked at again.
// *state, when given, says what was found (rx::OtherCase).
std::string ResolveMissingCase(const std::string& path, OtherCase* state = nullptr);

// ASCII case folding of UTF-16 units, as the profile and module calls use.
inline char16_t FoldW(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

}  // namespace rx::detail
