// Named mutexes: one object per name in this process, owned recursively by
// one thread; between processes the owner holds an exclusive flock on the
// name's lock file.
//
// Files of a name under <root>/ipc/mutex: "<name>.lock" (held exclusively by
// the owning process), "<name>.ref" (held shared by every process that has
// the name open; an exclusive try tells whether anyone has) and
// "<name>.guard" (held exclusively while a process opens the name, so the
// test and the registration of an opener are one step).
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "objects.h"

namespace rx::ipc {
namespace {

class MutexObject;

// The named mutexes open in this process.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<MutexObject>> byName;
};

Registry& GetRegistry() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = ::new (static_cast<void*>(storage)) Registry();
    return *registry;
}

class MutexObject {
public:
    explicit MutexObject(std::string key) : key_(std::move(key)) {}
    MutexObject(const MutexObject&) = delete;
    MutexObject& operator=(const MutexObject&) = delete;
    ~MutexObject() {
        if (lockFd_ >= 0) ::close(lockFd_);  // releases a lock still held
        if (refFd_ >= 0) ::close(refFd_);
        if (!key_.empty()) {
            Registry& r = GetRegistry();
            std::lock_guard<std::mutex> g(r.lock);
            auto it = r.byName.find(key_);
            if (it != r.byName.end() && it->second.expired()) r.byName.erase(it);
        }
    }

    // Opens the files of a named mutex; existed tells whether any process
    // had the name open before.
    // A new name with initialOwner is owned by the calling thread before
    // any other opener can see it.
    bool OpenNamed(const std::string& folder, const std::string& file, bool initialOwner, bool& existed) {
        std::string base = folder + "/" + file;
        int guard = ::open((base + ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (guard < 0) return false;
        while (::flock(guard, LOCK_EX) != 0 && errno == EINTR) {
        }
        bool ok = false;
        refFd_ = ::open((base + ".ref").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        lockFd_ = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (refFd_ >= 0 && lockFd_ >= 0) {
            existed = ::flock(refFd_, LOCK_EX | LOCK_NB) != 0;
            // Under the guard no other opener can slip in while the
            // exclusive lock becomes a shared one.
            ok = ::flock(refFd_, LOCK_SH) == 0;
            if (ok && !existed && initialOwner && ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
                owned_ = true;
                owner_ = std::this_thread::get_id();
                recursion_ = 1;
            }
        }
        int err = errno;
        ::close(guard);
        errno = err;
        return ok;
    }

    void SetKey(std::string key) { key_ = std::move(key); }

    // Opens the files of a name only when some process has it open; false
    // with errno ENOENT otherwise.
    bool OpenExisting(const std::string& folder, const std::string& file) {
        std::string base = folder + "/" + file;
        int guard = ::open((base + ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (guard < 0) return false;
        while (::flock(guard, LOCK_EX) != 0 && errno == EINTR) {
        }
        bool ok = false;
        int err = ENOENT;
        refFd_ = ::open((base + ".ref").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (refFd_ >= 0) {
            if (::flock(refFd_, LOCK_EX | LOCK_NB) == 0) {
                ::flock(refFd_, LOCK_UN);  // nobody has the name open
            } else {
                lockFd_ = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
                ok = lockFd_ >= 0 && ::flock(refFd_, LOCK_SH) == 0;
                if (!ok) err = errno;
            }
        }
        ::close(guard);
        errno = err;
        return ok;
    }

    DWORD Acquire(DWORD ms) {
        using Clock = std::chrono::steady_clock;
        const bool forever = ms == INFINITE;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : ms);
        const std::thread::id me = std::this_thread::get_id();
        std::unique_lock<std::mutex> g(lock_);
        if (owned_ && owner_ == me) {
            ++recursion_;
            return WAIT_OBJECT_0;
        }
        for (;;) {
            if (!owned_) {
                if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
                    owned_ = true;
                    owner_ = me;
                    recursion_ = 1;
                    return WAIT_OBJECT_0;
                }
                // Another process owns it: look again shortly.
                if (!forever && Clock::now() >= deadline) return WAIT_TIMEOUT;
                Clock::time_point next = Clock::now() + std::chrono::milliseconds(5);
                if (!forever && next > deadline) next = deadline;
                changed_.wait_until(g, next);
                continue;
            }
            if (forever) {
                changed_.wait(g);
            } else if (changed_.wait_until(g, deadline) == std::cv_status::timeout && owned_) {
                return WAIT_TIMEOUT;
            }
        }
    }

    bool Release() {
        std::lock_guard<std::mutex> g(lock_);
        if (!owned_ || owner_ != std::this_thread::get_id()) return false;
        if (--recursion_ == 0) {
            owned_ = false;
            if (lockFd_ >= 0) ::flock(lockFd_, LOCK_UN);
            changed_.notify_all();
        }
        return true;
    }

private:
    std::string key_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool owned_ = false;
    std::thread::id owner_;
    unsigned recursion_ = 0;
    int lockFd_ = -1;
    int refFd_ = -1;
};

// What a handle refers to: the shared mutex of the name.
class MutexHandle final : public Object {
public:
    explicit MutexHandle(std::shared_ptr<MutexObject> m) : mutex(std::move(m)) {}
    std::shared_ptr<MutexObject> mutex;
};

// "Global\x" and "Local\x" are the same mutex as "x"; every byte other than
// letters, digits, '-' and '_' is written as %XX in the file name (names of
// kernel objects are case-sensitive, so letters keep their case).
std::string FileName(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    for (std::string_view prefix : {std::string_view("Global\\"), std::string_view("Local\\")}) {
        if (name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

HANDLE Create(BOOL initialOwner, const char* name) {
    std::shared_ptr<MutexObject> object;
    bool existed = false;
    if (!name) {
        object = std::make_shared<MutexObject>(std::string());
    } else {
        if (std::char_traits<char>::length(name) > MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        std::string folder = IpcFolder("mutex");
        if (folder.empty()) {
            SetErrno(errno);
            return nullptr;
        }
        std::string file = FileName(name);
        std::string key = folder + "/" + file;  // one object per name in the process
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.byName.find(key);
        if (it != r.byName.end()) object = it->second.lock();
        if (object) {
            existed = true;
        } else {
            auto fresh = std::make_shared<MutexObject>(std::string());  // named once open (see Open)
            if (!fresh->OpenNamed(folder, file, initialOwner != FALSE, existed)) {
                SetErrno(errno);
                return nullptr;
            }
            fresh->SetKey(key);
            r.byName[key] = fresh;
            object = std::move(fresh);
        }
    }
    if (initialOwner && !name) object->Acquire(INFINITE);
    HANDLE h = AddObject(std::make_shared<MutexHandle>(object));
    if (!h) return nullptr;
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE Open(const char* name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (std::char_traits<char>::length(name) > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    std::string folder = IpcFolder("mutex");
    if (folder.empty()) {
        SetErrno(errno);
        return nullptr;
    }
    std::string file = FileName(name);
    std::string key = folder + "/" + file;
    std::shared_ptr<MutexObject> object;
    {
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.byName.find(key);
        if (it != r.byName.end()) object = it->second.lock();
        if (!object) {
            // Registered under its name only once it is open: a failed one
            // is destroyed while the registry is locked.
            auto fresh = std::make_shared<MutexObject>(std::string());
            if (!fresh->OpenExisting(folder, file)) {
                SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
                return nullptr;
            }
            fresh->SetKey(key);
            r.byName[key] = fresh;
            object = std::move(fresh);
        }
    }
    HANDLE h = AddObject(std::make_shared<MutexHandle>(object));
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

}  // namespace
}  // namespace rx::ipc

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
    if (!lpName) return rx::ipc::Open(nullptr);
    std::string name = rx::ipc::NameUtf8(lpName);
    return rx::ipc::Open(name.c_str());
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
    if (!lpName) return rx::ipc::Create(bInitialOwner, nullptr);
    std::string name = rx::ipc::NameUtf8(lpName);
    return rx::ipc::Create(bInitialOwner, name.c_str());
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    return rx::ipc::Create(bInitialOwner, lpName);
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto handle = rx::ipc::Find<rx::ipc::MutexHandle>(hMutex);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!handle->mutex->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto handle = rx::ipc::Find<rx::ipc::MutexHandle>(hHandle);
    if (!handle) {
        // Process and thread handles of the base library.
        DWORD r = RxWaitKernelObject(hHandle, dwMilliseconds);
        if (r != WAIT_FAILED) return r;
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return handle->mutex->Acquire(dwMilliseconds);
}
