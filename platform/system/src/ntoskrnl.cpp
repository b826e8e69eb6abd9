// "NTOSKRNL.EXE": the native file services that NT 4.0 kernel-mode drivers
// find with EngFindImageProcAddress. A file handle is a descriptor of this
// library's own table; only synchronous I/O exists.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>

#include "rx/ntkernel.h"
#include "rx/paths.h"
#include "rx/winddi.h"
#include "rx/wstr.h"

namespace {

// The handle table shared by the Zw* calls below: a handle value maps to a Linux descriptor.
// ZwCreateFile adds entries, ZwClose removes them, and the mutex guards both the map and the
// counter.
struct OpenFiles {
    std::mutex mutex;
    std::unordered_map<ULONG_PTR, int> fds;
    // Rises by 4 for each open and is not wound back on close, so a stale handle value finds no
    // entry instead of somebody else's file. Starting above zero also keeps a null handle out of
    // the table.
    ULONG_PTR next = 0x104;
};
// Destroyed when the image is unloaded (the library is loaded and unloaded
// with each open file of a kernel image).
OpenFiles& Files() {
    static OpenFiles f;
    return f;
}

// Gives -1 for a handle the table does not hold, which callers turn into STATUS_INVALID_HANDLE.
// The lock covers only the lookup, so slow I/O does not block other handles.
int FdOf(HANDLE h) {
    OpenFiles& f = Files();
    std::lock_guard<std::mutex> lock(f.mutex);
    auto it = f.fds.find(reinterpret_cast<ULONG_PTR>(h));
    return it == f.fds.end() ? -1 : it->second;
}

// Errors without a case of their own, such as ENOSPC or EIO, come out as STATUS_INVALID_PARAMETER.
NTSTATUS FromErrno(int e) {
    switch (e) {
        case ENOENT: return STATUS_OBJECT_NAME_NOT_FOUND;
        case ENOTDIR: return STATUS_OBJECT_PATH_NOT_FOUND;
        case EEXIST: return STATUS_OBJECT_NAME_COLLISION;
        case EISDIR: return STATUS_FILE_IS_A_DIRECTORY;
        case EACCES:
        case EPERM:
        case EROFS: return STATUS_ACCESS_DENIED;
        default: return STATUS_INVALID_PARAMETER;
    }
}

// The Linux path of an object name "\??\X:\...", or empty.
std::string ObjectPath(const UNICODE_STRING* name, bool mayExist) {
    // Length counts bytes, not characters, so an odd value cannot be UTF-16 text. The text is
    // bounded by Length alone; no terminator is needed.
    if (!name || !name->Buffer || name->Length % 2 != 0) return std::string();
    std::u16string_view text(name->Buffer, name->Length / 2);
    constexpr std::u16string_view kPrefix = u"\\??\\";
    // The shortest accepted name is 7 units, 4 of prefix plus "C:\" (Length 14). The size test
    // must come first, because rest[0] to rest[2] are read below without another check.
    if (text.size() < kPrefix.size() + 3 || text.substr(0, kPrefix.size()) != kPrefix) return std::string();
    std::u16string_view rest = text.substr(kPrefix.size());
    char16_t drive = rest[0];
    bool letter = (drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z');
    if (!letter || rest[1] != u':' || rest[2] != u'\\') return std::string();
    // A counted string may hold a null, but a Linux path ends at the first one, so the name would
    // silently open a shorter path.
    if (rest.find(u'\0') != std::u16string_view::npos) return std::string();
    return mayExist ? rx::MapExistingPath(rest) : rx::MapPath(rest);
}

// Pointer shares its storage with Status in the Windows structure, so it is cleared first; the
// other order would wipe the status.
void SetStatus(PIO_STATUS_BLOCK iosb, NTSTATUS status, ULONG_PTR information) {
    if (!iosb) return;
    iosb->Pointer = nullptr;
    iosb->Status = status;
    iosb->Information = information;
}

}  // namespace

// Copies no text: Buffer points at the caller's string, which must outlive the UNICODE_STRING. A
// null source gives zero lengths and a null Buffer.
RX_EXPORT void RtlInitUnicodeString(PUNICODE_STRING DestinationString, const WCHAR* SourceString) {
    if (!DestinationString) return;
    size_t n = SourceString ? rx::WLen(SourceString) : 0;
    // The largest count whose byte sizes still fit a USHORT: 0x7FFE units give Length 0xFFFC and
    // MaximumLength 0xFFFE. One more unit would make MaximumLength 0x10000, which wraps to 0.
    if (n > 0x7FFE) n = 0x7FFE;
    DestinationString->Length = static_cast<USHORT>(n * 2);
    DestinationString->MaximumLength = SourceString ? static_cast<USHORT>(n * 2 + 2) : 0;
    DestinationString->Buffer = const_cast<PWSTR>(SourceString);
}

// Maps the NT disposition and access bits to open() flags, then enters the descriptor in the
// table. The handle is cleared before the name is looked at, so a later failure leaves it null.
RX_EXPORT NTSTATUS ZwCreateFile(PHANDLE FileHandle, ULONG DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                                PIO_STATUS_BLOCK IoStatusBlock, NT_LARGE_INTEGER* AllocationSize, ULONG FileAttributes,
                                ULONG ShareAccess, ULONG CreateDisposition, ULONG CreateOptions, PVOID EaBuffer,
                                ULONG EaLength) {
    (void)AllocationSize, (void)FileAttributes, (void)ShareAccess, (void)CreateOptions;
    // The dispositions are consecutive numbers with FILE_OVERWRITE_IF the highest, so one
    // comparison refuses unknown values and the switch below needs no default.
    if (!FileHandle || !ObjectAttributes || !IoStatusBlock || EaBuffer || EaLength ||
        CreateDisposition > FILE_OVERWRITE_IF)
        return STATUS_INVALID_PARAMETER;
    *FileHandle = nullptr;
    if (ObjectAttributes->RootDirectory) return STATUS_OBJECT_PATH_SYNTAX_BAD;
    bool creates = CreateDisposition != FILE_OPEN && CreateDisposition != FILE_OVERWRITE;
    // Dispositions that can meet an existing file ask for the existing-path mapping; FILE_CREATE
    // and FILE_SUPERSEDE take the plain one.
    std::string path = ObjectPath(ObjectAttributes->ObjectName, !creates || CreateDisposition == FILE_OPEN_IF ||
                                                                    CreateDisposition == FILE_OVERWRITE_IF);
    if (path.empty()) {
        SetStatus(IoStatusBlock, STATUS_OBJECT_PATH_SYNTAX_BAD, 0);
        return STATUS_OBJECT_PATH_SYNTAX_BAD;
    }
    bool reads = DesiredAccess & (FILE_READ_DATA | 0x80000000u);
    bool writes = DesiredAccess & (FILE_WRITE_DATA | FILE_APPEND_DATA | 0x40000000u);
    // With neither reading nor writing asked for, the descriptor is read-only. FILE_APPEND_DATA
    // counts as ordinary writing; O_APPEND is not set.
    int flags = O_CLOEXEC | (writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY);
    struct stat st{};
    // Sampled before open(), which does not tell whether O_CREAT made the file; the information
    // value for the caller depends on it.
    bool existed = ::stat(path.c_str(), &st) == 0;
    ULONG_PTR information = FILE_OPENED;
    switch (CreateDisposition) {
        case FILE_OPEN: break;
        case FILE_CREATE: flags |= O_CREAT | O_EXCL; information = FILE_CREATED; break;
        case FILE_OPEN_IF: flags |= O_CREAT; information = existed ? FILE_OPENED : FILE_CREATED; break;
        case FILE_OVERWRITE: flags |= O_TRUNC; information = FILE_OVERWRITTEN; break;
        case FILE_OVERWRITE_IF:
        case FILE_SUPERSEDE:
            flags |= O_CREAT | O_TRUNC;
            information = existed ? (CreateDisposition == FILE_SUPERSEDE ? FILE_SUPERSEDED : FILE_OVERWRITTEN)
                                  : FILE_CREATED;
            break;
    }
    // Truncation needs a writable descriptor, whatever was asked.
    if ((flags & O_TRUNC) && !writes) flags = (flags & ~O_RDONLY) | O_RDWR;
    // Linux would open a directory read-only without complaint, so it is refused here. This also
    // means FILE_CREATE over a directory reports the directory, not a name collision.
    if (existed && S_ISDIR(st.st_mode)) {
        SetStatus(IoStatusBlock, STATUS_FILE_IS_A_DIRECTORY, 0);
        return STATUS_FILE_IS_A_DIRECTORY;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        NTSTATUS status = FromErrno(errno);
        SetStatus(IoStatusBlock, status, 0);
        return status;
    }
    OpenFiles& f = Files();
    std::lock_guard<std::mutex> lock(f.mutex);
    ULONG_PTR h = f.next;
    f.next += 4;
    f.fds[h] = fd;
    *FileHandle = reinterpret_cast<HANDLE>(h);
    SetStatus(IoStatusBlock, STATUS_SUCCESS, information);
    return STATUS_SUCCESS;
}

// With ByteOffset the read leaves the descriptor's own position alone; without it, it starts there
// and moves it on. A short read is a success: Length 16 at offset 4 of a 10-byte file reports 6
// bytes.
RX_EXPORT NTSTATUS ZwReadFile(HANDLE FileHandle, HANDLE Event, PVOID ApcRoutine, PVOID ApcContext,
                              PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length, NT_LARGE_INTEGER* ByteOffset,
                              PULONG Key) {
    (void)Key;
    if (Event || ApcRoutine || ApcContext || !IoStatusBlock || (!Buffer && Length)) return STATUS_INVALID_PARAMETER;
    int fd = FdOf(FileHandle);
    if (fd < 0) return STATUS_INVALID_HANDLE;
    ssize_t n = ByteOffset ? ::pread(fd, Buffer, Length, static_cast<off_t>(ByteOffset->QuadPart))
                           : ::read(fd, Buffer, Length);
    if (n < 0) {
        // The handle was found in the table, so EBADF here means a descriptor that was not opened
        // for reading.
        NTSTATUS status = errno == EBADF ? STATUS_ACCESS_DENIED : FromErrno(errno);
        SetStatus(IoStatusBlock, status, 0);
        return status;
    }
    // Zero bytes mean end of file only if some were asked for; a read of Length 0 succeeds.
    if (n == 0 && Length) {
        SetStatus(IoStatusBlock, STATUS_END_OF_FILE, 0);
        return STATUS_END_OF_FILE;
    }
    SetStatus(IoStatusBlock, STATUS_SUCCESS, static_cast<ULONG_PTR>(n));
    return STATUS_SUCCESS;
}

RX_EXPORT NTSTATUS ZwWriteFile(HANDLE FileHandle, HANDLE Event, PVOID ApcRoutine, PVOID ApcContext,
                               PIO_STATUS_BLOCK IoStatusBlock, const void* Buffer, ULONG Length,
                               NT_LARGE_INTEGER* ByteOffset, PULONG Key) {
    (void)Key;
    if (Event || ApcRoutine || ApcContext || !IoStatusBlock || (!Buffer && Length)) return STATUS_INVALID_PARAMETER;
    int fd = FdOf(FileHandle);
    if (fd < 0) return STATUS_INVALID_HANDLE;
    ULONG done = 0;
    const auto* p = static_cast<const unsigned char*>(Buffer);
    // Linux may write less than asked, so the rest is sent again. With offset 100 and 30 of 50
    // bytes taken, the next round writes 20 bytes at 130. Length 0 skips the loop and succeeds.
    while (done < Length) {
        ssize_t n = ByteOffset ? ::pwrite(fd, p + done, Length - done, static_cast<off_t>(ByteOffset->QuadPart + done))
                               : ::write(fd, p + done, Length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            NTSTATUS status = n < 0 && errno == EBADF ? STATUS_ACCESS_DENIED : FromErrno(errno);
            // Reports the bytes already written before the failure, as they stay in the file.
            SetStatus(IoStatusBlock, status, done);
            return status;
        }
        done += static_cast<ULONG>(n);
    }
    SetStatus(IoStatusBlock, STATUS_SUCCESS, done);
    return STATUS_SUCCESS;
}

// The entry leaves the table under the lock before the descriptor is closed. A second close of the
// same handle therefore gets STATUS_INVALID_HANDLE and cannot close a descriptor number that Linux
// has since given to another file.
RX_EXPORT NTSTATUS ZwClose(HANDLE Handle) {
    OpenFiles& f = Files();
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        auto it = f.fds.find(reinterpret_cast<ULONG_PTR>(Handle));
        if (it == f.fds.end()) return STATUS_INVALID_HANDLE;
        fd = it->second;
        f.fds.erase(it);
    }
    ::close(fd);
    return STATUS_SUCCESS;
}

RX_EXPORT NTSTATUS ZwQueryInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation,
                                          ULONG Length, ULONG FileInformationClass) {
    if (!IoStatusBlock || !FileInformation) return STATUS_INVALID_PARAMETER;
    if (FileInformationClass != FileStandardInformation) return STATUS_INVALID_INFO_CLASS;
    if (Length < sizeof(FILE_STANDARD_INFORMATION)) return STATUS_INFO_LENGTH_MISMATCH;
    int fd = FdOf(FileHandle);
    if (fd < 0) return STATUS_INVALID_HANDLE;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        NTSTATUS status = FromErrno(errno);
        SetStatus(IoStatusBlock, status, 0);
        return status;
    }
    FILE_STANDARD_INFORMATION info{};
    info.EndOfFile.QuadPart = st.st_size;
    // Rounds up to whole 4096-byte blocks: 5000 becomes 8192, 4096 stays 4096 and 0 stays 0. It is
    // derived from the size, not from the blocks really in use.
    info.AllocationSize.QuadPart = (st.st_size + 4095) / 4096 * 4096;
    info.NumberOfLinks = static_cast<ULONG>(st.st_nlink);
    info.Directory = S_ISDIR(st.st_mode) ? 1 : 0;
    *static_cast<FILE_STANDARD_INFORMATION*>(FileInformation) = info;
    SetStatus(IoStatusBlock, STATUS_SUCCESS, sizeof info);
    return STATUS_SUCCESS;
}
