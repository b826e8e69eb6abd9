// The kernel file access of the NT 4.0 kernel renderers over "NTOSKRNL.EXE".
#include "nt4/ztfile.h"

#include "nt4/krt.h"
#include "nt4/ztini.h"
#include "rx/ntkernel.h"
#include "rx/winddi.h"

namespace rx::nt4 {

// One open file: the record the renderers keep (taken with tag "DOIK").
struct ZTAPIFILE : ZtKernelFiles {
    // Filled in by ZwCreateFile. The record is allocated zeroed, so this stays null until a create
    // succeeds, and ZTAPI_CloseFile tests for that before it closes the handle.
    HANDLE file;
    DWORD flags;
    DWORD disposition;
    WCHAR objectPath[kZtObjectPathChars];
};

namespace {

// The whole-file blocks of the INI reader: "Dhvd".
constexpr ULONG kPoolTagDhvd = 'D' | ('h' << 8) | ('v' << 16) | (static_cast<ULONG>('d') << 24);
constexpr ULONG kFileAttributeNormal = 0x80;
constexpr ULONG kShareRead = 1, kShareWrite = 2;

// Stores the export's address in the typed pointer and reports whether it was there, so the caller
// can chain lookups and stop at the first missing one.
template <typename F>
bool Find(HANDLE image, const char* name, F& out) {
    out = reinterpret_cast<F>(EngFindImageProcAddress(image, const_cast<LPSTR>(name)));
    return out != nullptr;
}

// Unloading comes first because the image handle lives inside the record being freed. This does
// not close the file handle; ZTAPI_CloseFile does that beforehand.
void Release(ZTAPIFILE* f) {
    ZtUnloadKernelFiles(*f);
    EngFreeMem(f);
}

}  // namespace

// All or nothing: on success every entry point is set, on failure the image is unloaded again and
// the structure is left cleared.
bool ZtLoadKernelFiles(ZtKernelFiles& k) {
    k = ZtKernelFiles{};
    WCHAR kernelName[] = u"NTOSKRNL.EXE";
    k.kernel = EngLoadImage(kernelName);
    if (!k.kernel || !Find(k.kernel, "ZwCreateFile", k.create) || !Find(k.kernel, "ZwReadFile", k.read) ||
        !Find(k.kernel, "ZwWriteFile", k.write) || !Find(k.kernel, "ZwClose", k.close) ||
        !Find(k.kernel, "ZwQueryInformationFile", k.query) || !Find(k.kernel, "RtlInitUnicodeString", k.initString)) {
        ZtUnloadKernelFiles(k);
        return false;
    }
    return true;
}

// Clearing the structure makes a second call do nothing. ZTAPI_OpenFile depends on this: when
// loading fails, ZtLoadKernelFiles has already unloaded, and Release then comes here again.
void ZtUnloadKernelFiles(ZtKernelFiles& k) {
    if (k.kernel) EngUnloadImage(k.kernel);
    k = ZtKernelFiles{};
}

bool ZtObjectPath(const WCHAR* path, WCHAR* objectPath) {
    constexpr WCHAR kPrefix[] = u"\\??\\";
    // The sum must stay below the limit so that the terminator fits. "C:\A.INI" has 8 characters
    // and the prefix 4, so it takes 12 and a terminator.
    if (!path || krt::wcslen(path) + krt::wcslen(kPrefix) >= kZtObjectPathChars) return false;
    krt::wcscpy(objectPath, kPrefix);
    krt::wcscat(objectPath, path);
    return true;
}

// Returns a record that the caller must give back through ZTAPI_CloseFile, or null. Arguments and
// path length are checked before anything is allocated, so those early returns have nothing to
// release.
ZTAPIFILE* ZTAPI_OpenFile(const WCHAR* path, DWORD flags, DWORD disposition) {
    if (!path || !(flags & (kZtRead | kZtWrite)) || (flags & kZtUnsupportedAccess)) return nullptr;
    if (disposition != kZtOpenExisting && disposition != kZtOpenExisting2 && disposition != kZtReplace) return nullptr;
    WCHAR objectPath[kZtObjectPathChars];
    if (!ZtObjectPath(path, objectPath)) return nullptr;
    auto* f = static_cast<ZTAPIFILE*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(ZTAPIFILE), kPoolTagDoik));
    if (!f) return nullptr;
    f->flags = flags;
    f->disposition = disposition;
    krt::wcscpy(f->objectPath, objectPath);
    if (!ZtLoadKernelFiles(*f)) {
        Release(f);
        return nullptr;
    }
    UNICODE_STRING name{};
    // The string descriptor points into the record's own path and copies nothing, so the record
    // must outlive the create call.
    f->initString(&name, f->objectPath);
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &name;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    // Read access is requested even when the caller asks only for writing. A reader shares the
    // file with other readers; a writer also lets others write.
    ULONG access = FILE_GENERIC_READ_ACCESS, share = kShareRead;
    if (flags & kZtWrite) {
        access |= FILE_GENERIC_WRITE_ACCESS;
        share |= kShareWrite;
    }
    IO_STATUS_BLOCK status{};
    // Replacing creates the file or empties an existing one, while the other dispositions need it
    // to exist. Synchronous mode means a read has finished when it returns, so its status block
    // can live on the stack, and it makes the system keep a file position.
    NTSTATUS r = f->create(&f->file, access, &attributes, &status, nullptr, kFileAttributeNormal, share,
                           disposition == kZtReplace ? FILE_OVERWRITE_IF : FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT,
                           nullptr, 0);
    if (r != STATUS_SUCCESS) {
        Release(f);
        return nullptr;
    }
    return f;
}

DWORD ZTAPI_ReadFile(ZTAPIFILE* file, void* buffer, DWORD length, DWORD offset) {
    if (!file || !buffer || !length) return 0;
    NT_LARGE_INTEGER at{};
    at.QuadPart = offset;
    IO_STATUS_BLOCK status{};
    // An offset of 0 is passed as no offset, which reads from the current file position. That is
    // the start of the file only for the first read after opening.
    NTSTATUS r = file->read(file->file, nullptr, nullptr, nullptr, &status, buffer, length, offset ? &at : nullptr,
                            nullptr);
    // Failure and end of file both give 0, so callers compare the count with what they asked for.
    return r == STATUS_SUCCESS ? static_cast<DWORD>(status.Information) : 0;
}

DWORD ZTAPI_GetFileSize(ZTAPIFILE* file) {
    if (!file) return 0;
    FILE_STANDARD_INFORMATION info{};
    IO_STATUS_BLOCK status{};
    if (file->query(file->file, &status, &info, sizeof info, FileStandardInformation) != STATUS_SUCCESS) return 0;
    return info.EndOfFile.LowPart;
}

void ZTAPI_CloseFile(ZTAPIFILE* file) {
    if (!file) return;
    // The handle has to be closed before Release, since the close routine's pointer is in the
    // record and its code in the image that Release lets go.
    if (file->file) file->close(file->file);
    Release(file);
}

// Succeeds only when the whole file was read. An empty file counts as unreadable because size 0 is
// also the answer of a failed query, and on failure the output is left empty.
bool ZtReadWholeFile(const WCHAR* path, std::string& bytes) {
    bytes.clear();
    ZTAPIFILE* f = ZTAPI_OpenFile(path, kZtRead, kZtOpenExisting);
    if (!f) return false;
    DWORD size = ZTAPI_GetFileSize(f);
    bool ok = size != 0;
    if (ok) {
        auto* block = static_cast<char*>(EngAllocMem(0, size, kPoolTagDhvd));
        // A short read is a failure too, so the uninitialised rest of the block never reaches the
        // caller.
        ok = block && ZTAPI_ReadFile(f, block, size, 0) == size;
        if (ok) bytes.assign(block, size);
        if (block) EngFreeMem(block);
    }
    ZTAPI_CloseFile(f);
    return ok;
}

DWORD ZTAPI_GetPrivateProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultText, WCHAR* buffer,
                                    DWORD bufferBytes, const WCHAR* path) {
    std::string bytes;
    bool readable = ZtReadWholeFile(path, bytes);
    // An unreadable file is passed on as null, which makes the reader hand out the default text.
    // The file is opened and read afresh on each call.
    return IniReadString(readable ? &bytes : nullptr, section, key, defaultText, buffer, bufferBytes);
}

INT ZTAPI_GetPrivateProfileInt(const WCHAR* section, const WCHAR* key, INT defaultValue, const WCHAR* path) {
    std::string bytes;
    bool readable = ZtReadWholeFile(path, bytes);
    return IniReadInt(readable ? &bytes : nullptr, section, key, defaultValue);
}

DWORD HV_GETPRIVATEPROFILESTRING(const WCHAR* section, const WCHAR* key, const WCHAR* defaultText, WCHAR* buffer,
                                 DWORD bufferChars, const WCHAR* path) {
    // Keeps the doubling below from wrapping: 0x7FFFFFFF characters become 0xFFFFFFFE bytes,
    // whereas 0x80000000 would become 0.
    if (bufferChars > 0x7FFFFFFF) bufferChars = 0x7FFFFFFF;
    return ZTAPI_GetPrivateProfileString(section, key, defaultText, buffer, bufferChars * 2, path);
}

}  // namespace rx::nt4
