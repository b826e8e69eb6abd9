// Handle table and state-root helpers shared by the sources of rxipc.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rx/ipc.h"

namespace rx::ipc {

// An object behind a handle of this library.
class Object {
public:
    virtual ~Object() = default;
    // Called once when its handle is closed (the object may live on while a
    // call on another thread still holds it).
    virtual void Close() {}
};

// A handle for the object (closed with CloseHandle); null when none can be made.
HANDLE AddObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindObject(HANDLE h);
template <class T>
std::shared_ptr<T> Find(HANDLE h) {
    return std::dynamic_pointer_cast<T>(FindObject(h));
}

// <root>/ipc/<sub>, created with mode 0700 (as are the folders above it
// below the state root).
std::string IpcFolder(std::string_view sub);
// Creates every folder of path below base with mode 0700; false on failure
// (errno set).
bool MakeFolders(const std::string& base, const std::vector<std::string>& parts);

// Sets the last error from an errno value.
void SetErrno(int err);
// UTF-16 or narrow (UTF-8) text of a name argument.
std::string NameUtf8(LPCWSTR w);

}  // namespace rx::ipc
