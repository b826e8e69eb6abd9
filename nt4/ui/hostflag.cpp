// The host-program flag of the NT 4.0 printer-interface library.
#include "nt4/hostflag.h"

#include "rx/winbase.h"
#include "rx/wingdi.h"

namespace rx::nt4 {

// The first pass finds the character after the last backslash and the second copies from there;
// both stop at length or at a terminator. For C:\A\B.EXE with length 6, start becomes 5 and only
// "B" is copied.
WCHAR* pszCopyFileNamePart(const WCHAR* path, WCHAR* destination, std::size_t length) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < length && path[i] != 0; ++i)
        if (path[i] == u'\\') start = i + 1;
    std::size_t n = 0;
    for (std::size_t i = start; i < length && path[i] != 0; ++i) destination[n++] = path[i];
    destination[n] = 0;
    return destination;
}

BOOL bIsHostMsarn11j() {
    WCHAR path[260] = {};
    WCHAR name[260] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, 260);
    // A result of 260 means the path was cut off, so its file name cannot be relied on. The check
    // also keeps n + 1 characters within name.
    if (n == 0 || n >= 260) return FALSE;
    pszCopyFileNamePart(path, name, n);
    return lstrcmpiW(name, u"MSARN11J.EXE") == 0 ? TRUE : FALSE;
}

namespace {
// The value of byte 179: the flag has been set.
BYTE bHostFlagValid() { return 1; }
}  // namespace

void vSendHostFlagEscapes(HostEscapeProc escape, void* ctx, int event) {
    DWORD kind = 1;  // a failed escape leaves it non-zero: no branch
    escape(ctx, kEscRendererKind, 0, nullptr, sizeof kind, reinterpret_cast<char*>(&kind));
    if (event != DOCUMENTEVENT_STARTDOC || kind != 0) return;
    char devmode[kRenderDevmodeBytes] = {};
    // Without this return, a failed read would send back a block of zeros over the renderer's
    // settings.
    if (escape(ctx, kEscGetRenderDevmode, 0, nullptr, kRenderDevmodeBytes, devmode) <= 0) return;
    devmode[kHostFlagByte] = static_cast<char>(bIsHostMsarn11j() ? 1 : 0);
    devmode[kHostFlagValidByte] = static_cast<char>(bHostFlagValid());
    escape(ctx, kEscSetRenderDevmode, kRenderDevmodeBytes, devmode, 0, nullptr);
}

}  // namespace rx::nt4
