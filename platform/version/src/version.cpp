// GetFileVersionInfo and VerQueryValue over the resource tables of files.
#include "rx/winver.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace rx::gdi {
RXAPI const void* ResourceInImage(const unsigned char* data, size_t size, uint32_t type, uint32_t name,
                                  uint32_t* outSize);
}

namespace {

// With its terminator the key is 16 characters or 32 bytes, so kFixedOffset comes to (6 + 32 + 3)
// & ~3 = 40. A block with the 52 bytes of fixed information is therefore at least 92 bytes long.
constexpr char16_t kKey[] = u"VS_VERSION_INFO";
// wLength, wValueLength, wType, the key with its terminator, padded to 4.
constexpr size_t kFixedOffset = (6 + sizeof kKey + 3) & ~size_t{3};

// Reads a little-endian word byte by byte, so p needs no alignment: the bytes 5C 00 give 92.
uint16_t Rd16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The fixed information of a block, or null when it is no version block.
const VS_FIXEDFILEINFO* FixedInfo(const void* block, size_t bytes) {
    auto* p = static_cast<const unsigned char*>(block);
    // Must come before the reads below, which reach into the first 92 bytes of the block.
    if (!p || bytes < kFixedOffset + sizeof(VS_FIXEDFILEINFO)) return nullptr;
    size_t length = Rd16(p);
    // The block states its own length. It may be shorter than the bytes at hand, which can include
    // padding, but not longer, and it must still cover the fixed information.
    if (length > bytes || length < kFixedOffset + sizeof(VS_FIXEDFILEINFO)) return nullptr;
    if (Rd16(p + 2) != sizeof(VS_FIXEDFILEINFO)) return nullptr;
    if (std::memcmp(p + 6, kKey, sizeof kKey) != 0) return nullptr;
    // The result points into the caller's block and lives no longer than that block.
    auto* fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(p + kFixedOffset);
    if (fixed->dwSignature != VS_FFI_SIGNATURE) return nullptr;
    return fixed;
}

// The version block of a file.
bool ReadBlock(const std::string& winPath, std::string& block) {
    std::ifstream f(rx::MapPath(std::string_view(winPath)), std::ios::binary);
    if (!f) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    uint32_t size = 0;
    const void* r = rx::gdi::ResourceInImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                             RT_VERSION_ID, VS_VERSION_INFO_ID, &size);
    if (!r || !FixedInfo(r, size)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    // r points into bytes, which is gone when this function returns, so the block is copied out.
    // The length comes from the block's own first word, which FixedInfo has found to be no more
    // than size.
    block.assign(static_cast<const char*>(r), Rd16(static_cast<const unsigned char*>(r)));
    return true;
}

std::string Narrow(LPCWSTR s) { return rx::ToUtf8(s); }

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR name, LPDWORD handle) {
    if (handle) *handle = 0;
    std::string block;
    if (!name || !ReadBlock(name, block)) return 0;
    return static_cast<DWORD>(block.size());
}

DWORD GetFileVersionInfoSizeW(LPCWSTR name, LPDWORD handle) {
    if (!name) return GetFileVersionInfoSizeA(nullptr, handle);
    return GetFileVersionInfoSizeA(Narrow(name).c_str(), handle);
}

BOOL GetFileVersionInfoA(LPCSTR name, DWORD, DWORD len, LPVOID data) {
    std::string block;
    if (!name || !data || !ReadBlock(name, block)) return FALSE;
    // A shorter buffer gets the start of the block and a longer one keeps its remaining bytes
    // unchanged; both answer TRUE. The file is read afresh, so nothing is carried over from the
    // size call.
    std::memcpy(data, block.data(), std::min<size_t>(len, block.size()));
    return TRUE;
}

BOOL GetFileVersionInfoW(LPCWSTR name, DWORD handle, DWORD len, LPVOID data) {
    if (!name) return FALSE;
    return GetFileVersionInfoA(Narrow(name).c_str(), handle, len, data);
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR sub, LPVOID* out, UINT* len) {
    if (!block || !sub || !out) return FALSE;
    if (std::strcmp(sub, "\\") != 0) return FALSE;
    auto* p = static_cast<const unsigned char*>(block);
    const VS_FIXEDFILEINFO* fixed = FixedInfo(block, Rd16(p));
    if (!fixed) return FALSE;
    *out = const_cast<VS_FIXEDFILEINFO*>(fixed);
    if (len) *len = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR sub, LPVOID* out, UINT* len) {
    if (!sub) return FALSE;
    return VerQueryValueA(block, Narrow(sub).c_str(), out, len);
}

namespace rx {

std::string BuildVersionResource(WORD major, WORD minor, WORD build, WORD revision) {
    // Filling with zeros also sets the two padding bytes at 38 and 39, between the end of the key
    // and the fixed information.
    std::string out(kFixedOffset + sizeof(VS_FIXEDFILEINFO), '\0');
    auto put16 = [&](size_t at, uint16_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8);
    };
    put16(0, static_cast<uint16_t>(out.size()));
    put16(2, sizeof(VS_FIXEDFILEINFO));
    put16(4, 0);
    std::memcpy(out.data() + 6, kKey, sizeof kKey);
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    // The first part goes into the high word: version 2.57 gives 0x00020039, and build 1234 with
    // revision 5 gives 0x04D20005 in the LS word.
    fixed.dwFileVersionMS = fixed.dwProductVersionMS = (static_cast<DWORD>(major) << 16) | minor;
    fixed.dwFileVersionLS = fixed.dwProductVersionLS = (static_cast<DWORD>(build) << 16) | revision;
    fixed.dwFileOS = 0x40004;  // VOS_NT_WINDOWS32
    fixed.dwFileType = 2;      // VFT_DLL
    std::memcpy(out.data() + kFixedOffset, &fixed, sizeof fixed);
    return out;
}

}  // namespace rx
