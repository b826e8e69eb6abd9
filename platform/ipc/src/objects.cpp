/*
 * Ties base-library handles to the shared objects behind them and holds helpers for folders, errno
 * values and names. AddObject stores an object under a new handle, FindObject hands out a further
 * reference, and closing the handle runs CloseToken, which takes the entry out and calls Close.
 * One mutex guards the map, so an object found just before the close stays alive until its last
 * user lets go.
 */
#include "objects.h"

#include <cerrno>
#include <mutex>
#include <new>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace rx::ipc {
namespace {

// The objects behind this library's handles. The handles themselves are
// kernel-object handles of the base library, so CloseHandle closes them; the
// base library keeps a token whose close procedure drops the object here.
struct Table {
    std::mutex lock;
    std::unordered_map<UINT_PTR, std::shared_ptr<Object>> objects;
};

// Never destroyed: handles may be closed while the process exits.
Table& GetTable() {
    alignas(Table) static unsigned char storage[sizeof(Table)];
    static Table* table = ::new (static_cast<void*>(storage)) Table();
    return *table;
}

struct Token {
    UINT_PTR handle = 0;
};

void CloseToken(void* p) {
    std::unique_ptr<Token> token(static_cast<Token*>(p));
    std::shared_ptr<Object> object;
    {
        Table& t = GetTable();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.objects.find(token->handle);
        if (it == t.objects.end()) return;
        // Moved out so that Close runs after the lock is released; a Close that looks up another
        // handle would otherwise deadlock on this non-recursive mutex.
        object = std::move(it->second);
        t.objects.erase(it);
    }
    object->Close();
}

}  // namespace

HANDLE AddObject(std::shared_ptr<Object> object) {
    Table& t = GetTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto token = std::make_unique<Token>();
    // The lock is already held here, so a close or lookup on another thread waits until the token
    // has its handle and the entry is in the map.
    HANDLE h = RxCreateObjectHandle("rx.ipc", token.get(), &CloseToken);
    if (!h) {
        object->Close();
        return nullptr;
    }
    // From here the handle owns the token; CloseToken takes it back into a unique_ptr and frees
    // it.
    token.release()->handle = reinterpret_cast<UINT_PTR>(h);
    t.objects.emplace(reinterpret_cast<UINT_PTR>(h), std::move(object));
    return h;
}

std::shared_ptr<Object> FindObject(HANDLE h) {
    Table& t = GetTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<UINT_PTR>(h));
    return it == t.objects.end() ? nullptr : it->second;
}
bool MakeFolders(const std::string& base, const std::vector<std::string>& parts) {
    std::string path = base;
    for (const std::string& part : parts) {
        path += '/';
        path += part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        struct stat st {};
        // EEXIST may mean a file or a link. lstat does not follow links, so even a link to a
        // folder ends in ENOTDIR.
        if (::lstat(path.c_str(), &st) != 0) return false;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

std::string IpcFolder(std::string_view sub) {
    std::string root = rx::StateRoot();
    if (!MakeFolders(root, {"ipc", std::string(sub)})) return {};
    // Folders made by an older run may carry a wider mode.
    ::chmod((root + "/ipc").c_str(), 0700);
    std::string folder = root + "/ipc/" + std::string(sub);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

void SetErrno(int err) {
    DWORD code = ERROR_INVALID_FUNCTION;
    switch (err) {
        case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
        case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
        case EACCES:
        case EPERM: code = ERROR_ACCESS_DENIED; break;
        case EEXIST:
        case EADDRINUSE: code = ERROR_ALREADY_EXISTS; break;
        case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
        case EMFILE:
        case ENFILE: code = ERROR_TOO_MANY_OPEN_FILES; break;
        case ENOSPC: code = ERROR_DISK_FULL; break;
        case EPIPE:
        case ECONNRESET: code = ERROR_BROKEN_PIPE; break;
        // A socket file whose server is gone refuses the connection; callers see the same error as
        // for a missing name.
        case ECONNREFUSED: code = ERROR_FILE_NOT_FOUND; break;
        case ENAMETOOLONG: code = ERROR_FILENAME_EXCED_RANGE; break;
        case EAGAIN:
        case ETIMEDOUT: code = ERROR_TIMEOUT; break;
        case EINVAL: code = ERROR_INVALID_PARAMETER; break;
        default: break;
    }
    SetLastError(code);
}

std::string NameUtf8(LPCWSTR w) { return w ? rx::ToUtf8(w) : std::string(); }

}  // namespace rx::ipc

