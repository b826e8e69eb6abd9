// Kernel images of the engine (EngLoadImage and its pair): loaded through the
// platform's module loader, which counts loads per path. The engine also
// keeps which image loaded which (the caller of EngLoadImage), so that the
// device context of an NT 4.0 driver finds the renderer image its graphics
// image bound.
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "gdiint.h"
#include "rx/winbase.h"
#include "rx/winddi.h"
#include "rx/wstr.h"

namespace {

struct LoadedImage {
    std::u16string file;    // its file name
    std::u16string loader;  // the file name of the image that loaded it
    int count = 0;
};
struct Images {
    std::mutex mutex;
    std::map<HANDLE, LoadedImage> loaded;
};
Images& TheImages() {
    static Images* i = new Images;
    return *i;
}

std::u16string FileNameOf(std::u16string_view path) {
    size_t slash = path.find_last_of(u"\\/");
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

namespace rx::gdi {

std::u16string ImageFileOf(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return std::u16string();
    return FileNameOf(rx::FromUtf8(info.dli_fname));
}

std::vector<std::u16string> ImagesLoadedBy(std::u16string_view loader) {
    Images& im = TheImages();
    std::lock_guard<std::mutex> lock(im.mutex);
    std::vector<std::u16string> files;
    for (const auto& [handle, image] : im.loaded)
        if (rx::WIEquals(image.loader, loader)) files.push_back(image.file);
    return files;
}

}  // namespace rx::gdi

HANDLE EngLoadImage(LPWSTR pwszDriver) {
    if (!pwszDriver || !*pwszDriver) return nullptr;
    std::u16string path(pwszDriver);
    if (path.find(u'\\') == std::u16string::npos && path.find(u'/') == std::u16string::npos &&
        path.find(u':') == std::u16string::npos)
        path = u"C:\\WINDOWS\\system32\\" + path;
    HMODULE h = LoadLibraryW(path.c_str());
    if (!h) return nullptr;
    std::u16string loader = rx::gdi::ImageFileOf(__builtin_extract_return_addr(__builtin_return_address(0)));
    Images& im = TheImages();
    std::lock_guard<std::mutex> lock(im.mutex);
    LoadedImage& image = im.loaded[h];
    if (image.count++ == 0) {
        image.file = FileNameOf(path);
        image.loader = loader;
    }
    return h;
}

PVOID EngFindImageProcAddress(HANDLE hModule, LPSTR lpProcName) {
    if (!hModule || !lpProcName) return nullptr;
    return reinterpret_cast<PVOID>(GetProcAddress(static_cast<HMODULE>(hModule), lpProcName));
}

void EngUnloadImage(HANDLE hModule) {
    if (!hModule) return;
    {
        Images& im = TheImages();
        std::lock_guard<std::mutex> lock(im.mutex);
        auto it = im.loaded.find(hModule);
        if (it != im.loaded.end() && --it->second.count == 0) im.loaded.erase(it);
    }
    FreeLibrary(static_cast<HMODULE>(hModule));
}
