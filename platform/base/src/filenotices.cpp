// Kept looks at files, kept good by the kernel's change notices (inotify):
// one notice queue for the process, a watch on every folder from the state
// root down to a file looked at, and any notice about one of them makes
// every kept look stale. Folders that move or go away (and a queue that
// overflowed) drop every watch, so that a path is never taken as watched
// while its watch follows a folder that now lies elsewhere.
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "rx/filestamp.h"
#include "rx/paths.h"

namespace rx {

namespace {

constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr size_t kMaxLooks = 512;
constexpr size_t kMaxFolders = 512;

struct Look {
    int result = -1;
    int error = 0;
    struct stat st {};
    unsigned long long generation = 0;
};

struct Notices {
    std::mutex mu;
    int fd = -2;                        // -2: not opened yet; -1: the kernel gives no notices
    unsigned long long generation = 1;  // moves on with every notice about a watched folder
    std::unordered_map<std::string, int> folders;  // folder -> its watch
    std::unordered_map<int, std::string> watches;  // watch -> its folder
    std::unordered_map<std::string, Look> looks;
};

// Never destroyed: looks may come until the process ends. A forked child
// gets a fresh one (ForgetInChild).
Notices* g_notices = new Notices;

thread_local int tScopeDepth = 0;
thread_local bool tTakenIn = false;  // the notices taken in for this thread's outermost scope

// The child of a fork shares the parent's notice queue: notices it took in
// would be lost to the parent. It lets go of the queue and starts afresh
// (the old state's lock may be held by a thread the child does not have).
void ForgetInChild() {
    if (g_notices->fd >= 0) ::close(g_notices->fd);
    g_notices = new Notices;
}

bool Open(Notices& n) {
    if (n.fd == -2) {
        static std::once_flag once;
        std::call_once(once, [] { pthread_atfork(nullptr, nullptr, ForgetInChild); });
        n.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (n.fd < 0) n.fd = -1;
    }
    return n.fd >= 0;
}

void DropAll(Notices& n) {
    // The removals queue notices of their own, for watches no longer known.
    for (const auto& [wd, folder] : n.watches) ::inotify_rm_watch(n.fd, wd);
    n.watches.clear();
    n.folders.clear();
    n.looks.clear();
}

void TakeIn(Notices& n) {
    alignas(struct inotify_event) char buf[8192];
    constexpr size_t kLargest = sizeof(struct inotify_event) + NAME_MAX + 1;
    for (;;) {
        const ssize_t got = ::read(n.fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;  // none left
        bool changed = false, moved = false;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                changed = moved = true;
                continue;
            }
            if (!n.watches.count(e->wd)) continue;  // a watch dropped before
            changed = true;
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) moved = true;
            if ((e->mask & IN_ISDIR) && (e->mask & (IN_MOVED_FROM | IN_DELETE))) moved = true;
        }
        if (moved) DropAll(n);
        if (changed) ++n.generation;
        // A read that left room for the largest notice emptied the queue.
        if (static_cast<size_t>(got) + kLargest <= sizeof buf) return;
    }
}

// Watches every folder from the state root's own folder down to the file's.
// False when a look at the file cannot be kept: a folder that could not be
// watched for another reason than being missing (the last one there
// notices its making), or too many folders.
bool WatchFolders(Notices& n, const std::string& path, size_t rootLength, bool& folderMissing) {
    folderMissing = false;
    for (size_t slash = path.find('/', rootLength + 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (n.folders.count(folder)) continue;
        if (n.folders.size() >= kMaxFolders) return false;
        const int wd = ::inotify_add_watch(n.fd, folder.c_str(), kWatchMask);
        if (wd < 0) {
            // A symbolic link (IN_DONT_FOLLOW) or a file in the way gives
            // ENOTDIR: what lies behind it is not watched.
            if (errno != ENOENT) return false;
            folderMissing = true;
            return true;
        }
        n.folders[folder] = wd;
        n.watches[wd] = folder;
    }
    return true;
}

// A plain, absolute path below the state root's own folder: no "." or ".."
// parts and no empty ones, so that its folders are the ones watched.
bool Watchable(const std::string& path, const std::string& root) {
    if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/' || path.back() == '/')
        return false;
    for (size_t i = root.size(); i < path.size(); ++i) {
        if (path[i] != '/') continue;
        const size_t next = i + 1;
        if (next >= path.size() || path[next] == '/') return false;
        if (path[next] == '.' && (next + 1 == path.size() || path[next + 1] == '/' ||
                                  (path[next + 1] == '.' && (next + 2 == path.size() || path[next + 2] == '/'))))
            return false;
    }
    return true;
}

int Answer(const Look& look, struct stat& st) {
    if (look.result == 0) {
        st = look.st;
        return 0;
    }
    errno = look.error;
    return -1;
}

}  // namespace

FileLookScope::FileLookScope() {
    if (tScopeDepth++ == 0) tTakenIn = false;
}

FileLookScope::~FileLookScope() { --tScopeDepth; }

int NoticedStat(const std::string& linuxPath, struct stat& st) {
    if (tScopeDepth == 0) return ::stat(linuxPath.c_str(), &st);
    const std::string root = StateRoot();
    if (!Watchable(linuxPath, root)) return ::stat(linuxPath.c_str(), &st);
    Notices& n = *g_notices;
    std::lock_guard lock(n.mu);
    if (!Open(n)) return ::stat(linuxPath.c_str(), &st);
    if (!tTakenIn) {
        TakeIn(n);
        tTakenIn = true;
    }
    auto it = n.looks.find(linuxPath);
    if (it != n.looks.end() && it->second.generation == n.generation) return Answer(it->second, st);
    // The folders are watched before the file is looked at: a change made
    // after the look below sends a notice.
    bool folderMissing = false;
    const bool keep = WatchFolders(n, linuxPath, root.size(), folderMissing);
    Look look;
    look.generation = n.generation;
    // The file itself is looked at without following a link: a link's
    // target may change where no watched folder notices it.
    look.result = ::lstat(linuxPath.c_str(), &look.st);
    look.error = look.result == 0 ? 0 : errno;
    const bool link = look.result == 0 && S_ISLNK(look.st.st_mode);
    if (link) {
        look.result = ::stat(linuxPath.c_str(), &look.st);
        look.error = look.result == 0 ? 0 : errno;
    }
    // A missing folder is only kept as missing when the file is missing too.
    if (keep && !link && (!folderMissing || look.result != 0)) {
        if (n.looks.size() >= kMaxLooks) n.looks.clear();
        n.looks[linuxPath] = look;
    }
    return Answer(look, st);
}

}  // namespace rx
