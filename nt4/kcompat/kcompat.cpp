// The kernel forms of the Win32 calls of the shared sources (nt4/kcompat.h).
// The run time first: its formatters keep their names.
#include "nt4/krt.h"
#include "nt4/kcompat.h"

#undef snprintf
#undef vsnprintf

#include "nt4/ztfile.h"
#include "rx/ntkernel.h"
#include "rx/winddi.h"

namespace {

// Carries out the renamed Win32 calls with engine and kernel services, or answers them with a
// fixed failure or neutral result where there is no such service. Memory blocks carry a marked
// head in front of the caller's bytes, and lock, size and free go through that mark. A file handle
// is the address of a KFile, which must stand in the table of open files before a call reads it;
// opening enters it there and closing takes it out. Failures are mostly reported through the
// engine's last error, while the registry calls return their codes directly.
constexpr ULONG kPoolTag = 'D' | ('h' << 8) | ('v' << 16) | (static_cast<ULONG>('d') << 24);

// A Local or Global block: its size before the caller's bytes (16 bytes, so
// that the bytes keep the allocator's alignment).
struct BlockHead {
    // The size the caller asked for, without the head; RxkGlobalSize answers it.
    SIZE_T size;
    // Equals kBlockMagic while the block is allocated; Free wipes it.
    SIZE_T magic;
};
constexpr SIZE_T kBlockMagic = 0x6B636D70;

// Serves both the Global and the Local calls. The address returned is the first byte after the
// head, so it must go back through Free and not straight to EngFreeMem.
void* Alloc(UINT flags, SIZE_T bytes) {
    // Keeps the head plus the bytes within a ULONG, the size type EngAllocMem takes; a larger
    // request would wrap round to a small block.
    if (bytes > 0xFFFFFFF0u - sizeof(BlockHead)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Zeroing is the one flag looked at, and GMEM_ZEROINIT has the same value as LMEM_ZEROINIT.
    // Movable blocks are not told apart: each block stays at its address.
    auto* h = static_cast<BlockHead*>(EngAllocMem((flags & LMEM_ZEROINIT) ? FL_ZERO_MEMORY : 0,
                                                  static_cast<ULONG>(sizeof(BlockHead) + bytes), kPoolTag));
    if (!h) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    h->size = bytes;
    h->magic = kBlockMagic;
    return h + 1;
}

// Steps back from the caller's address to the head and checks the mark. The bytes before p must be
// readable, and only the start of a block passes, not an address inside it.
BlockHead* Head(const void* p) {
    if (!p) return nullptr;
    auto* h = static_cast<BlockHead*>(const_cast<void*>(p)) - 1;
    return h->magic == kBlockMagic ? h : nullptr;
}

// Follows the Win32 convention: null means freed, or nothing to free, and the unchanged pointer
// means refused.
void* Free(void* p) {
    if (!p) return nullptr;
    BlockHead* h = Head(p);
    if (!h) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return p;
    }
    // The mark has to go before EngFreeMem, as the head is no longer ours to write afterwards.
    h->magic = 0;
    EngFreeMem(h);
    return nullptr;
}

// An open file: the kernel image's file services and the position.
struct KFile : rx::nt4::ZtKernelFiles {
    // The kernel's own handle, filled in by the create service. Callers get the address of the
    // KFile instead.
    HANDLE file;
    // The byte offset of the next read or write. It is kept here because each transfer passes its
    // offset to the kernel explicitly.
    std::int64_t position;
};
// KFile objects have a pool tag of their own and no BlockHead, so they are freed with EngFreeMem
// directly and not through Free.
constexpr ULONG kFileTag = 'D' | ('h' << 8) | ('v' << 16) | (static_cast<ULONG>('f') << 24);

// The open files of the image: a handle that is not one of them is refused
// unread. A fixed table under an engine semaphore (made by the first thread
// that needs it; one made at the same moment by another is given back).
constexpr int kOpenFiles = 64;
// A null entry is a free slot. With all 64 taken, the next open fails with
// ERROR_TOO_MANY_OPEN_FILES.
KFile* g_openFiles[kOpenFiles] = {};
// Stays null until the first call of FilesLock; use that function rather than reading the
// variable.
HSEMAPHORE g_filesLock = nullptr;

// Makes the semaphore on first use without needing another lock. Two threads may both create one,
// but the exchange lets a single one into g_filesLock.
HSEMAPHORE FilesLock() {
    HSEMAPHORE h = __atomic_load_n(&g_filesLock, __ATOMIC_ACQUIRE);
    if (h) return h;
    HSEMAPHORE made = EngCreateSemaphore();
    HSEMAPHORE expected = nullptr;
    if (__atomic_compare_exchange_n(&g_filesLock, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return made;
    // The failed exchange has put the winner's semaphore into expected, so ours is deleted and the
    // winner's is returned.
    EngDeleteSemaphore(made);
    return expected;
}

// Given back when the engine unloads the image.
__attribute__((destructor)) void DeleteFilesLock() {
    if (g_filesLock) EngDeleteSemaphore(g_filesLock);
    g_filesLock = nullptr;
}

// The slot of f in the table (null: a free slot), or -1.
int FileSlot(const KFile* f) {
    // The caller must hold the files lock, since the answer is valid only while no other thread
    // changes the table.
    for (int i = 0; i < kOpenFiles; ++i)
        if (g_openFiles[i] == f) return i;
    return -1;
}

// Compares the address with the table and does not read through it, so a stale or foreign handle
// gives null. The lock covers only the lookup: a file must not be closed while another call is
// still using it.
KFile* AsFile(HANDLE h) {
    auto* f = static_cast<KFile*>(h);
    if (!f) return nullptr;
    EngAcquireSemaphore(FilesLock());
    const bool open = FileSlot(f) >= 0;
    EngReleaseSemaphore(FilesLock());
    return open ? f : nullptr;
}

// Enters f into the table; false when the table is full.
bool AddFile(KFile* f) {
    // Finding the free slot and filling it happen under one hold of the lock; otherwise two
    // threads could pick the same slot.
    EngAcquireSemaphore(FilesLock());
    const int slot = FileSlot(nullptr);
    if (slot >= 0) g_openFiles[slot] = f;
    EngReleaseSemaphore(FilesLock());
    return slot >= 0;
}

// Takes f out of the table; false when it was not in it.
bool RemoveFile(KFile* f) {
    // Null must be refused here: FileSlot(nullptr) finds a free slot, and the function would
    // report a file removed.
    if (!f) return false;
    EngAcquireSemaphore(FilesLock());
    const int slot = FileSlot(f);
    if (slot >= 0) g_openFiles[slot] = nullptr;
    EngReleaseSemaphore(FilesLock());
    return slot >= 0;
}

// Maps the statuses callers are likely to tell apart; each other one becomes
// ERROR_INVALID_PARAMETER.
DWORD ErrorOf(NTSTATUS s) {
    switch (s) {
        case STATUS_OBJECT_NAME_NOT_FOUND: return ERROR_FILE_NOT_FOUND;
        case STATUS_OBJECT_PATH_NOT_FOUND: return ERROR_PATH_NOT_FOUND;
        case STATUS_OBJECT_NAME_COLLISION: return ERROR_FILE_EXISTS;
        case STATUS_ACCESS_DENIED: return ERROR_ACCESS_DENIED;
        default: return ERROR_INVALID_PARAMETER;
    }
}

// Asks the kernel afresh on each call, so growth through writes is seen. A failed query gives -1,
// which callers test as a negative size.
std::int64_t FileSize(KFile* f) {
    FILE_STANDARD_INFORMATION info{};
    IO_STATUS_BLOCK io{};
    if (f->query(f->file, &io, &info, sizeof info, FileStandardInformation) != STATUS_SUCCESS) return -1;
    return info.EndOfFile.QuadPart;
}

// GetLocaleInfoW reports failure by returning 0 characters.
constexpr DWORD kLocaleFailure = 0;

}  // namespace


// ---- memory: a handle is the block's address -------------------------------
HGLOBAL RxkGlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return static_cast<HGLOBAL>(Alloc(uFlags, dwBytes)); }
// The handle already is the address, so locking only checks the mark and keeps no count.
LPVOID RxkGlobalLock(HGLOBAL hMem) { return Head(hMem) ? hMem : nullptr; }
// With no lock count kept, the answer is that of a block which is no longer locked.
BOOL RxkGlobalUnlock(HGLOBAL) { return FALSE; }
HGLOBAL RxkGlobalFree(HGLOBAL hMem) { return static_cast<HGLOBAL>(Free(hMem)); }
// A block asked for with 100 bytes answers 100, though the head was allocated on top. An address
// without the mark gives 0.
SIZE_T RxkGlobalSize(HGLOBAL hMem) {
    BlockHead* h = Head(hMem);
    return h ? h->size : 0;
}
// Handle and pointer are the same value, so this is only the check of the mark.
HGLOBAL RxkGlobalHandle(LPCVOID pMem) { return Head(pMem) ? const_cast<void*>(pMem) : nullptr; }
HLOCAL RxkLocalAlloc(UINT uFlags, SIZE_T uBytes) { return static_cast<HLOCAL>(Alloc(uFlags, uBytes)); }
LPVOID RxkLocalLock(HLOCAL hMem) { return Head(hMem) ? hMem : nullptr; }
BOOL RxkLocalUnlock(HLOCAL) { return FALSE; }
HLOCAL RxkLocalFree(HLOCAL hMem) { return static_cast<HLOCAL>(Free(hMem)); }

// ---- files over the kernel image's services --------------------------------
HANDLE RxkCreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                      DWORD dwCreationDisposition, DWORD, HANDLE) {
    WCHAR objectPath[rx::nt4::kZtObjectPathChars];
    // The kernel opens objects by object path and not by Win32 path, so the name is converted
    // first.
    if (!rx::nt4::ZtObjectPath(lpFileName, objectPath)) {
        EngSetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    ULONG disposition;
    // Each Win32 disposition has one kernel counterpart. CREATE_ALWAYS, for example, becomes
    // FILE_OVERWRITE_IF, which empties an existing file and creates a missing one.
    switch (dwCreationDisposition) {
        case CREATE_NEW: disposition = FILE_CREATE; break;
        case CREATE_ALWAYS: disposition = FILE_OVERWRITE_IF; break;
        case OPEN_EXISTING: disposition = FILE_OPEN; break;
        case OPEN_ALWAYS: disposition = FILE_OPEN_IF; break;
        case TRUNCATE_EXISTING: disposition = FILE_OVERWRITE; break;
        default: EngSetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // Zeroed memory also sets the position to 0, the start of the file.
    auto* f = static_cast<KFile*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(KFile), kFileTag));
    if (!f) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    // The services are loaded for each open file separately, so every later way out that frees f
    // must unload them first.
    if (!rx::nt4::ZtLoadKernelFiles(*f)) {
        EngFreeMem(f);
        EngSetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING name{};
    // The name refers to the objectPath buffer, which therefore has to live until the create call
    // has returned.
    f->initString(&name, objectPath);
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &name;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    // Only data reading and writing are carried over. GENERIC_READ | GENERIC_WRITE sets both
    // kernel masks; other bits of dwDesiredAccess are dropped.
    ULONG access = 0;
    if (dwDesiredAccess & (GENERIC_READ | FILE_READ_DATA)) access |= FILE_GENERIC_READ_ACCESS;
    if (dwDesiredAccess & (GENERIC_WRITE | FILE_WRITE_DATA)) access |= FILE_GENERIC_WRITE_ACCESS;
    IO_STATUS_BLOCK io{};
    // The synchronous option makes later reads and writes finish before they return, which lets
    // them keep their status block and offset on the stack. The share bits have the same values in
    // Win32 and the kernel, so they pass unchanged.
    NTSTATUS s = f->create(&f->file, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, dwShareMode,
                           disposition, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, nullptr, 0);
    if (s != STATUS_SUCCESS) {
        rx::nt4::ZtUnloadKernelFiles(*f);
        EngFreeMem(f);
        // Set after the clean-up, so that nothing done there can replace the error the caller
        // sees.
        EngSetLastError(ErrorOf(s));
        return INVALID_HANDLE_VALUE;
    }
    // The file enters the table only once it is open. If no slot is free, the steps are undone in
    // reverse: close while the services are loaded, then unload, then free.
    if (!AddFile(f)) {
        f->close(f->file);
        rx::nt4::ZtUnloadKernelFiles(*f);
        EngFreeMem(f);
        EngSetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    return f;
}

BOOL RxkReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD n, LPDWORD lpRead, LPOVERLAPPED) {
    KFile* f = AsFile(hFile);
    // Cleared before any check, so a refused handle, an error and the end of the file all report 0
    // bytes.
    if (lpRead) *lpRead = 0;
    if (!f) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (n == 0) return TRUE;
    IO_STATUS_BLOCK io{};
    NT_LARGE_INTEGER at{};
    // The offset is passed with the read, so the position in KFile decides where it starts.
    at.QuadPart = f->position;
    NTSTATUS s = f->read(f->file, nullptr, nullptr, nullptr, &io, lpBuffer, n, &at, nullptr);
    if (s == STATUS_END_OF_FILE) return TRUE;  // reading at the end: 0 bytes, success
    if (s != STATUS_SUCCESS) {
        EngSetLastError(ErrorOf(s));
        return FALSE;
    }
    // Moves by the bytes delivered, not those asked for: at 100, a request for 50 that yields 20
    // leaves the position at 120.
    f->position += static_cast<std::int64_t>(io.Information);
    if (lpRead) *lpRead = static_cast<DWORD>(io.Information);
    return TRUE;
}

// Works like RxkReadFile and shares its position, so a write after a read continues where the read
// stopped.
BOOL RxkWriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD n, LPDWORD lpWritten, LPOVERLAPPED) {
    KFile* f = AsFile(hFile);
    if (lpWritten) *lpWritten = 0;
    if (!f) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (n == 0) return TRUE;
    IO_STATUS_BLOCK io{};
    NT_LARGE_INTEGER at{};
    at.QuadPart = f->position;
    NTSTATUS s = f->write(f->file, nullptr, nullptr, nullptr, &io, lpBuffer, n, &at, nullptr);
    if (s != STATUS_SUCCESS) {
        EngSetLastError(ErrorOf(s));
        return FALSE;
    }
    // The position moves only after success; a failed write leaves it for the caller to try again.
    f->position += static_cast<std::int64_t>(io.Information);
    if (lpWritten) *lpWritten = static_cast<DWORD>(io.Information);
    return TRUE;
}

DWORD RxkGetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    KFile* f = AsFile(hFile);
    std::int64_t size = f ? FileSize(f) : -1;
    // A refused handle and a failed size query look the same to the caller.
    if (size < 0) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    // A size of 0x100000010 gives 1 here and 0x10 as the result. Without the high pointer the
    // upper half is lost.
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

DWORD RxkSetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    KFile* f = AsFile(hFile);
    if (!f) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part, the two halves form one signed 64-bit distance: -1 and -16 join to -16.
    // The DWORD cast keeps a negative low half from overwriting the high half with ones. Without a
    // high part, the low one is sign-extended.
    std::int64_t distance = lpDistanceToMoveHigh
                                ? static_cast<std::int64_t>((static_cast<std::uint64_t>(*lpDistanceToMoveHigh) << 32) |
                                                            static_cast<DWORD>(lDistanceToMove))
                                : lDistanceToMove;
    std::int64_t base = 0;
    if (dwMoveMethod == FILE_CURRENT) {
        base = f->position;
    } else if (dwMoveMethod == FILE_END) {
        // A failed size query gives -1 and ends in the same refusal as the unknown move method
        // below.
        base = FileSize(f);
    } else if (dwMoveMethod != FILE_BEGIN) {
        base = -1;
    }
    // A target before the start is refused and the position stays as it was; a target past the end
    // is accepted.
    if (base < 0 || base + distance < 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // No kernel call is made: the new position takes effect with the next read or write.
    f->position = base + distance;
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(f->position >> 32);
    return static_cast<DWORD>(f->position);
}

BOOL RxkCloseHandle(HANDLE hObject) {
    auto* f = static_cast<KFile*>(hObject);
    // Leaving the table comes first, so a second close of the same handle fails here, before the
    // KFile is read. From here on, this call alone owns f.
    if (!RemoveFile(f)) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The close service must be called while the services are still loaded, and f can be freed
    // only after both steps.
    f->close(f->file);
    rx::nt4::ZtUnloadKernelFiles(*f);
    EngFreeMem(f);
    return TRUE;
}

// The kernel's file services delete nothing and keep no temporary folder.
BOOL RxkDeleteFileW(LPCWSTR) {
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
DWORD RxkGetTempPathW(DWORD, LPWSTR) {
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}
UINT RxkGetTempFileNameW(LPCWSTR, LPCWSTR, UINT, LPWSTR) {
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

// ---- images -----------------------------------------------------------------
HMODULE RxkLoadLibraryW(LPCWSTR lpLibFileName) {
    if (!lpLibFileName) return nullptr;
    // EngLoadImage takes a non-const name, hence the cast. The handle returned is the engine's
    // image handle, to be given back through RxkFreeLibrary.
    return reinterpret_cast<HMODULE>(EngLoadImage(const_cast<LPWSTR>(lpLibFileName)));
}
FARPROC RxkGetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (!hModule || !lpProcName) return nullptr;
    return reinterpret_cast<FARPROC>(EngFindImageProcAddress(hModule, const_cast<LPSTR>(lpProcName)));
}
BOOL RxkFreeLibrary(HMODULE hLibModule) {
    if (!hLibModule) return FALSE;
    // The engine call returns nothing, so any non-null handle is answered with TRUE.
    EngUnloadImage(hLibModule);
    return TRUE;
}
DWORD RxkGetModuleFileNameW(HMODULE, LPWSTR lpFilename, DWORD nSize) {
    // Leaves an empty string for callers that use the buffer without checking the result.
    if (lpFilename && nSize) lpFilename[0] = 0;
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

// ---- errors and debug output ------------------------------------------------
void RxkSetLastError(DWORD dwErrCode) { EngSetLastError(dwErrCode); }
DWORD RxkGetLastError() { return EngGetLastError(); }
namespace {
// EngDebugPrint wants a va_list, and this variadic wrapper exists to build one.
void DebugPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A local array, because the engine's parameter is not const.
    char prefix[] = "";
    EngDebugPrint(prefix, const_cast<char*>(format), args);
    va_end(args);
}
}  // namespace
void RxkOutputDebugStringA(LPCSTR lpOutputString) {
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it stands.
    if (lpOutputString) DebugPrint("%s", lpOutputString);
}

// ---- characters and text ----------------------------------------------------
UINT RxkGetACP() {
    // The engine reports the OEM and ANSI code pages together; only the ANSI one is wanted.
    USHORT oem = 0, ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    return ansi;
}
BOOL RxkIsDBCSLeadByteEx(UINT, BYTE TestChar) {
    // The kernel knows lead bytes only through its ANSI conversion: a lead
    // byte followed by a trail byte is taken as one character.
    UCHAR pair[3] = {TestChar, 0x40, 0};
    // The conversion advances p past the bytes it used: two for a lead byte, one otherwise. It
    // works in the current ANSI code page, whatever CodePage is asked for.
    UCHAR* p = pair;
    RtlAnsiCharToUnicodeChar(&p);
    return p - pair == 2;
}

// The kernel converts in the ANSI code page only: UTF-8 is refused rather
// than converted wrongly.
int RxkMultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                           int cchWideChar) {
    if (CodePage == CP_UTF8 || !lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative length means null-ended text, and the null is converted too: "ab" with -1 is 3
    // bytes and yields 3 characters.
    ULONG cb = cbMultiByte < 0 ? static_cast<ULONG>(__builtin_strlen(lpMultiByteStr) + 1) : static_cast<ULONG>(cbMultiByte);
    if (cchWideChar == 0) {
        // The size: every byte gives at most one character.
        auto* tmp = static_cast<WCHAR*>(EngAllocMem(0, cb * sizeof(WCHAR), kPoolTag));
        if (!tmp) return 0;
        ULONG out = 0;
        // Counts by really converting into a scratch buffer, since in a double-byte code page two
        // bytes may give one character.
        NTSTATUS s = RtlMultiByteToUnicodeN(tmp, cb * sizeof(WCHAR), &out, lpMultiByteStr, cb);
        EngFreeMem(tmp);
        return s == STATUS_SUCCESS ? static_cast<int>(out / sizeof(WCHAR)) : 0;
    }
    ULONG out = 0;
    // The kernel measures the buffer in bytes, Win32 in characters; the count is scaled here and
    // scaled back on return.
    NTSTATUS s = RtlMultiByteToUnicodeN(lpWideCharStr, static_cast<ULONG>(cchWideChar) * sizeof(WCHAR), &out,
                                        lpMultiByteStr, cb);
    if (s != STATUS_SUCCESS) {
        EngSetLastError(s == STATUS_BUFFER_OVERFLOW ? ERROR_INSUFFICIENT_BUFFER : ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return static_cast<int>(out / sizeof(WCHAR));
}

namespace {
// The ANSI form of the characters as Win32 gives it: a character the code
// page does not hold becomes the default character "?" (a surrogate pair is
// one character). cbOut 0: only counts. The bytes, or -1 when they do not
// fit.
int AnsiWithDefault(const WCHAR* text, ULONG cch, char* out, ULONG cbOut, BOOL* usedDefault) {
    ULONG done = 0;
    for (ULONG i = 0; i < cch;) {
        // Two units only for a high surrogate followed by its low half within the text; a lone
        // half is handled as a single unit.
        ULONG n = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < cch && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ? 2 : 1;
        char piece[4];
        ULONG got = 0;
        // Converting one character at a time lets a failure be replaced by "?" without losing its
        // neighbours.
        if (RtlUnicodeToMultiByteN(piece, sizeof piece, &got, text + i, n * sizeof(WCHAR)) != STATUS_SUCCESS || got == 0) {
            piece[0] = '?';
            got = 1;
            if (usedDefault) *usedDefault = TRUE;
        }
        if (cbOut) {
            // Checked for the whole character before its first byte is copied, so a double-byte
            // character is not split at the end of the buffer.
            if (done + got > cbOut) return -1;
            for (ULONG k = 0; k < got; ++k) out[done + k] = piece[k];
        }
        done += got;
        i += n;
    }
    return static_cast<int>(done);
}
}  // namespace

int RxkWideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                           int cbMultiByte, LPCSTR, LPBOOL lpUsedDefaultChar) {
    // Cleared before the parameters are checked, so the flag is defined on failure as well.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
    if (CodePage == CP_UTF8 || !lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative length takes in the terminating null, so the result then counts it.
    ULONG cch = cchWideChar < 0 ? static_cast<ULONG>(rx::krt::wcslen(lpWideCharStr) + 1) : static_cast<ULONG>(cchWideChar);
    // A size of 0 asks for the count alone, and the output pointer is dropped so that nothing is
    // written through it.
    int n = AnsiWithDefault(lpWideCharStr, cch, cbMultiByte ? lpMultiByteStr : nullptr, static_cast<ULONG>(cbMultiByte),
                            lpUsedDefaultChar);
    if (n < 0) {
        EngSetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return n;
}

int RxkGetLocaleInfoW(LCID, DWORD, LPWSTR lpLCData, int cchData) {
    if (lpLCData && cchData > 0) lpLCData[0] = 0;
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<int>(kLocaleFailure);
}

int RxklstrlenW(LPCWSTR s) { return s ? static_cast<int>(rx::krt::wcslen(s)) : 0; }
int RxklstrcmpW(LPCWSTR a, LPCWSTR b) {
    // Null sorts before any string, even an empty one, and two nulls are equal.
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return rx::krt::wcscmp(a, b);
}
LPWSTR RxklstrcpynW(LPWSTR dst, LPCWSTR src, int cch) {
    if (!dst || cch <= 0) return dst;
    int i = 0;
    // Stops at cch - 1 to leave room for the null: "hello" with cch 3 becomes "he". A null source
    // gives an empty string.
    for (; src && i < cch - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

int RxkFormatW(LPWSTR buf, size_t cch, LPCWSTR fmt, ...) {
    if (!buf || cch == 0) return 0;
    va_list args;
    va_start(args, fmt);
    int n = rx::krt::vsnwprintf(buf, cch, fmt, args);
    va_end(args);
    // A negative result is replaced by the length of what is in buf, so callers can add it to a
    // position. This relies on the formatter having ended buf with a null.
    return n < 0 ? static_cast<int>(rx::krt::wcslen(buf)) : n;
}

int RxkVsnprintf(char* buffer, size_t size, const char* format, va_list args) {
    va_list again;
    // A va_list can be walked only once, so the copy for a second pass has to be made before the
    // first.
    va_copy(again, args);
    int n = rx::krt::vsnprintf(buffer, size, format, args);
    if (n < 0 || size == 0) {
        // The C form answers the length the whole text needs.
        char wide[4096];
        n = rx::krt::vsnprintf(wide, sizeof wide, format, again);
        // Text that does not fit the scratch buffer either is answered as 4095, so larger lengths
        // are not exact.
        if (n < 0) n = static_cast<int>(sizeof wide - 1);
    }
    va_end(again);
    return n;
}
int RxkSnprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = RxkVsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

namespace rx {
size_t RxkWLen(const WCHAR* s) { return s ? krt::wcslen(s) : 0; }
}  // namespace rx

// ---- 32-bit handles: the engine's table, shared by all images ---------------
DWORD RxkHandleFromPointer(void* p) { return RxEngHandleFromPointer(p); }
void* RxkPointerFromHandle(DWORD h) { return RxEngPointerFromHandle(h); }
void RxkReleaseHandle(DWORD h) { RxEngReleaseHandle(h); }

// ---- registry: none in kernel mode -------------------------------------------
LONG RxkRegOpenKeyExW(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY phkResult) {
    // Cleared so that a caller who ignores the error does not go on with an old key.
    if (phkResult) *phkResult = nullptr;
    return ERROR_FILE_NOT_FOUND;
}
LONG RxkRegCreateKeyExW(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                        LPDWORD) {
    if (phkResult) *phkResult = nullptr;
    return ERROR_ACCESS_DENIED;
}
// No call here hands out a key, so there is none to close.
LONG RxkRegCloseKey(HKEY) { return ERROR_INVALID_HANDLE; }
LONG RxkRegQueryValueExW(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_FILE_NOT_FOUND; }
LONG RxkRegSetValueExW(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_ACCESS_DENIED; }
LONG RxkRegEnumKeyExW(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPWSTR, LPDWORD, FILETIME*) {
    // An enumeration loop ends at its first step, as over a key without subkeys.
    return ERROR_NO_MORE_ITEMS;
}
LONG RxkRegDeleteKeyW(HKEY, LPCWSTR) { return ERROR_ACCESS_DENIED; }
LONG RxkRegDeleteValueW(HKEY, LPCWSTR) { return ERROR_ACCESS_DENIED; }
// Nothing is written, so nothing is to be made one.
LONG RxkRegBeginTransaction() { return ERROR_SUCCESS; }
// Commit and rollback succeed alike, as there are no changes to keep or undo.
LONG RxkRegEndTransaction(BOOL) { return ERROR_SUCCESS; }

// ---- INI files: the kernel reader ---------------------------------------------
DWORD RxkGetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                                  DWORD nSize, LPCWSTR lpFileName) {
    return rx::nt4::HV_GETPRIVATEPROFILESTRING(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, lpFileName);
}
UINT RxkGetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
    // The cast keeps the bits, so a negative default such as -1 reaches the caller as 0xFFFFFFFF.
    return static_cast<UINT>(rx::nt4::ZTAPI_GetPrivateProfileInt(lpAppName, lpKeyName, nDefault, lpFileName));
}
BOOL RxkWritePrivateProfileStringW(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR) {
    EngSetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// ---- printer and job: the engine's printer calls -----------------------------
BOOL RxkOpenPrinterW(LPWSTR, HANDLE* phPrinter, LPPRINTER_DEFAULTSW) {
    // No printer can be opened by name; the handles for the calls below have to come from the
    // engine.
    if (phPrinter) *phPrinter = nullptr;
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
BOOL RxkClosePrinter(HANDLE) {
    EngSetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
BOOL RxkGetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    return EngGetPrinter(hPrinter, Level, pPrinter, cbBuf, pcbNeeded);
}
DWORD RxkGetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                         LPDWORD pcbNeeded) {
    return EngGetPrinterData(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}
// Like the Win32 call, this returns the error code itself and does not set the last error.
DWORD RxkSetPrinterDataW(HANDLE, LPWSTR, DWORD, LPBYTE, DWORD) { return ERROR_ACCESS_DENIED; }
BOOL RxkGetPrinterDriverW(HANDLE, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD pcbNeeded) {
    // A caller asking for the size first gets 0 and no stale number to allocate by.
    if (pcbNeeded) *pcbNeeded = 0;
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
BOOL RxkWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    return EngWritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}
// The engine tells the spooler of the pages itself.
BOOL RxkStartPagePrinter(HANDLE) { return TRUE; }
BOOL RxkEndPagePrinter(HANDLE) { return TRUE; }
// Fails openly, unlike the two page calls above, because the job change really is not made.
BOOL RxkSetJobW(HANDLE, DWORD, DWORD, LPBYTE, DWORD) {
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

// ---- user interface and resources: none in kernel mode -----------------------
int RxkLoadStringW(HINSTANCE, UINT, LPWSTR lpBuffer, int cchBufferMax) {
    // A caller that ignores the 0 finds an empty string in its buffer.
    if (lpBuffer && cchBufferMax > 0) lpBuffer[0] = 0;
    EngSetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
}
HANDLE RxkLoadImageW(HINSTANCE, LPCWSTR, UINT, int, int, UINT) { return nullptr; }
HBITMAP RxkLoadBitmapW(HINSTANCE, LPCWSTR) { return nullptr; }
HICON RxkLoadIconW(HINSTANCE, LPCWSTR) { return nullptr; }
HCURSOR RxkLoadCursorW(HINSTANCE, LPCWSTR) { return nullptr; }
// No message box can be shown: the answer of a box closed without a choice.
int RxkMessageBoxW(HWND, LPCWSTR, LPCWSTR, UINT) { return IDCANCEL; }
HWND RxkGetActiveWindow() { return nullptr; }
