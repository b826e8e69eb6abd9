// Image lists: the image handles a list view shows, by index.
#include <algorithm>
#include <map>

#include "internal.h"

namespace rx::ui::detail {

namespace {

// Keeps image lists in one process-wide map, keyed by the address of each list, which is also the
// handle callers get. The other functions look the handle up through Get and answer a failure
// value when it is not in the map. Images are stored as the bitmap or icon handles passed in,
// without copying pixels, and are addressed by their position in the vector. Drawing either goes
// straight to DrawIconEx or through DrawImage, and GetImageListView hands out a copy of a list's
// state.
struct ImageList {
    int cx = 0, cy = 0;
    UINT flags = 0;
    int grow = 0;
    COLORREF bk = CLR_NONE;
    std::vector<ImageListView::Image> images;
};

// The map owns the lists, and mu guards the map.
struct ImageLists {
    std::mutex mu;
    std::map<UINT_PTR, std::unique_ptr<ImageList>> map;
};
ImageLists& Lists() {
    static ImageLists l;
    return l;
}

// Compares the handle only as a key and never dereferences it, so a null or stale value gives
// null. The pointer is good until ImageList_Destroy erases the list.
ImageList* Get(HIMAGELIST h) {
    ImageLists& l = Lists();
    std::lock_guard lock(l.mu);
    auto it = l.map.find(reinterpret_cast<UINT_PTR>(h));
    return it == l.map.end() ? nullptr : it->second.get();
}

// Checked wherever a list can grow, so the highest index is 65535.
constexpr size_t kMaxImages = 65536;

}  // namespace

}  // namespace rx::ui::detail

using namespace rx::ui::detail;
using namespace rx::ui;

void InitCommonControls() {}
// Only the structure's size is checked; the requested classes do not affect the answer.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    return (picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX)) ? TRUE : FALSE;
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096 || cInitial < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto il = std::make_unique<ImageList>();
    il->cx = cx;
    il->cy = cy;
    il->flags = flags;
    il->grow = cGrow;
    // The initial count only reserves room: 5000 reserves 1024 entries, and the list still starts
    // empty.
    il->images.reserve(static_cast<size_t>(std::min(cInitial, 1024)));
    // The handle has to be taken before the move below, which leaves il null.
    auto h = reinterpret_cast<HIMAGELIST>(il.get());
    ImageLists& l = Lists();
    std::lock_guard lock(l.mu);
    l.map[reinterpret_cast<UINT_PTR>(h)] = std::move(il);
    return h;
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
    ImageLists& l = Lists();
    std::lock_guard lock(l.mu);
    // Erase answers 1 or 0, so destroying the same handle twice gives FALSE the second time.
    return l.map.erase(reinterpret_cast<UINT_PTR>(himl)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST himl) {
    ImageList* il = Get(himl);
    return il ? static_cast<int>(il->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount) {
    ImageList* il = Get(himl);
    if (!il || uNewCount > kMaxImages) return FALSE;
    // Growing from 3 to 5 adds default images at 3 and 4, for ImageList_Replace to fill; shrinking
    // drops images from the end.
    il->images.resize(uNewCount);
    return TRUE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
    ImageList* il = Get(himl);
    if (!il || !hbmImage || il->images.size() >= kMaxImages) return -1;
    ImageListView::Image img;
    img.image = hbmImage;
    img.mask = hbmMask;
    il->images.push_back(img);
    // The new image is last, so its index is the old count: 0 for the first one.
    return static_cast<int>(il->images.size() - 1);
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
    ImageList* il = Get(himl);
    if (!il || !hbmImage || il->images.size() >= kMaxImages) return -1;
    ImageListView::Image img;
    img.image = hbmImage;
    // Records the transparent colour in place of a mask bitmap.
    img.maskColor = crMask;
    il->images.push_back(img);
    return static_cast<int>(il->images.size() - 1);
}

int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
    ImageList* il = Get(himl);
    // Index -1 means append; any other index must already exist.
    if (!il || !hicon || i < -1 || i >= static_cast<int>(il->images.size())) return -1;
    ImageListView::Image img;
    img.image = hicon;
    img.icon = true;
    if (i == -1) {
        // Only an append can pass the limit; replacing keeps the count.
        if (il->images.size() >= kMaxImages) return -1;
        il->images.push_back(img);
        return static_cast<int>(il->images.size() - 1);
    }
    il->images[static_cast<size_t>(i)] = img;
    return i;
}

BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask) {
    ImageList* il = Get(himl);
    if (!il || i < 0 || i >= static_cast<int>(il->images.size())) return FALSE;
    // Starts from a fresh image, so an icon flag or mask colour of the old entry does not carry
    // over.
    ImageListView::Image img;
    img.image = hbmImage;
    img.mask = hbmMask;
    il->images[static_cast<size_t>(i)] = img;
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i) {
    ImageList* il = Get(himl);
    if (!il) return FALSE;
    // Index -1 empties the list but keeps its handle, sizes and background.
    if (i == -1) {
        il->images.clear();
        return TRUE;
    }
    if (i < 0 || i >= static_cast<int>(il->images.size())) return FALSE;
    // Later images move down one: after removing 1 from 0, 1, 2, the former 2 is found at 1.
    // Indexes held elsewhere have to follow.
    il->images.erase(il->images.begin() + i);
    return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
    ImageList* il = Get(himl);
    if (!il || !cx || !cy) return FALSE;
    *cx = il->cx;
    *cy = il->cy;
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) {
    ImageList* il = Get(himl);
    // CLR_NONE is also the background a new list starts with, so this answer alone does not tell
    // an unknown handle from an unset colour.
    if (!il) return CLR_NONE;
    COLORREF old = il->bk;
    il->bk = clrBk;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl) {
    ImageList* il = Get(himl);
    return il ? il->bk : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) {
    ImageList* il = Get(himl);
    if (!il || i < 0 || i >= static_cast<int>(il->images.size())) return FALSE;
    // An icon draws itself (mask, then colour) at the list's image size.
    const ImageListView::Image& im = il->images[static_cast<size_t>(i)];
    // Icons ignore fStyle. Bitmaps, and icons without a device context, go to DrawImage.
    if (im.icon && hdcDst)
        return DrawIconEx(hdcDst, x, y, static_cast<HICON>(im.image), il->cx, il->cy, 0, nullptr, DI_NORMAL);
    return DrawImage(himl, i, hdcDst, x, y, fStyle) ? TRUE : FALSE;
}

namespace rx::ui {

bool GetImageListView(HIMAGELIST himl, ImageListView& out) {
    ImageList* il = Get(himl);
    if (!il) return false;
    out = ImageListView{};
    out.cx = il->cx;
    out.cy = il->cy;
    out.flags = il->flags;
    out.bkColor = il->bk;
    // Copies the vector, so later adds or removes do not show in the view, though the handles in
    // it are the same ones.
    out.images = il->images;
    return true;
}

}  // namespace rx::ui

namespace rx::ui::detail {

// Leaves cx and cy untouched when the handle is unknown.
bool ImageListSize(HIMAGELIST himl, int& cx, int& cy) {
    ImageList* il = Get(himl);
    if (!il) return false;
    cx = il->cx;
    cy = il->cy;
    return true;
}

}  // namespace rx::ui::detail
