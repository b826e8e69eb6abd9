// LoadStringW, answered by the module's own resource entries (see
// rx/userres.h); the image loads are in images.cpp.
#include "rx/userres.h"

#include "rx/winbase.h"

namespace {

// A null instance stands for the running program; the result can still be null, so the caller
// tests it before looking up an entry.
HMODULE ModuleOrProgram(HINSTANCE hInstance) {
    return hInstance ? hInstance : GetModuleHandleW(nullptr);
}

}  // namespace

// Returns the length in characters without the terminator, or 0 with the last error set.
RXAPI int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HMODULE module = ModuleOrProgram(hInstance);
    // With size 0, lpBuffer is really the address of a pointer, so the caller must supply room for
    // one; no text is copied.
    if (cchBufferMax == 0) {
        // The buffer receives the address of the module's own copy.
        auto* slot = reinterpret_cast<const WCHAR**>(lpBuffer);
        *slot = nullptr;
        auto ref = module ? reinterpret_cast<PFN_RXRESOURCESTRINGREF>(
                                GetProcAddress(module, RX_RESOURCE_STRING_REF_ENTRY))
                          : nullptr;
        if (!ref) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return 0;
        }
        const WCHAR* text = nullptr;
        int len = ref(uID, &text);
        if (len <= 0 || !text) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        *slot = text;
        return len;
    }
    // Ending the string before the lookup leaves the caller an empty one if the module has no
    // entry.
    lpBuffer[0] = 0;
    auto get = module ? reinterpret_cast<PFN_RXRESOURCESTRING>(GetProcAddress(module, RX_RESOURCE_STRING_ENTRY))
                      : nullptr;
    if (!get) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    int len = get(uID, lpBuffer, cchBufferMax);
    if (len <= 0) {
        lpBuffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // The clamp keeps the terminator inside the buffer: with room for 8, a reported 12 becomes 7,
    // the last index.
    if (len > cchBufferMax - 1) len = cchBufferMax - 1;  // a library that overstates
    lpBuffer[len] = 0;
    return len;
}
