// Packed DIBs (a BITMAPINFO, its colour table and the bits) as the drawing
// calls read them: a header the engine cannot draw is refused, any other is
// drawn, stretched, used as a pattern and read back without reading or
// writing outside its buffers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dcint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    // Two bytes of the input choose the destination size; the rest is the DIB,
    // followed by zeros so that a header and colour table are always readable.
    int dw = static_cast<int8_t>(data[0]), dh = static_cast<int8_t>(data[1]);
    std::vector<uint64_t> buf((size + 2048) / 8 + 1, 0);
    std::memcpy(buf.data(), data + 2, size - 2);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(buf.data());
    rx::gdi::dc::DibInfo info;
    if (!rx::gdi::dc::ReadDibInfo(bmi, DIB_RGB_COLORS, info)) return 0;
    size_t need = info.headerBytes + info.stride * static_cast<size_t>(info.height);
    if (need > size - 2 || need > (1u << 22)) return 0;
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(buf.data()) + info.headerBytes;

    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO target{};
    target.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 64, -64, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    HBITMAP ds = CreateDIBSection(dc, &target, DIB_RGB_COLORS, &pixels, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, ds);
    SetStretchBltMode(dc, (data[0] & 3) + 1);
    StretchDIBits(dc, 3, 5, dw, dh, 0, 0, info.width, info.height, bits, bmi, DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(dc, -2, 1, static_cast<DWORD>(info.width), static_cast<DWORD>(info.height), 0, 0, 0,
                      static_cast<UINT>(info.height), bits, bmi, DIB_RGB_COLORS);
    if (info.width <= 64 && info.height <= 64) {
        HBRUSH b = CreateDIBPatternBrushPt(buf.data(), DIB_RGB_COLORS);
        if (b) {
            RECT r{0, 0, 64, 64};
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
    }
    // Read the target back in the DIB's own format (the header must describe
    // a 64 x 64 bitmap for that).
    if (bmi->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER)) {
        bmi->bmiHeader.biWidth = 64;
        bmi->bmiHeader.biHeight = 64;
        rx::gdi::dc::DibInfo out;
        if (rx::gdi::dc::ReadDibInfo(bmi, DIB_RGB_COLORS, out)) {
            std::vector<uint8_t> back(out.stride * 64 + 16);
            GetDIBits(dc, ds, 0, 64, back.data(), bmi, DIB_RGB_COLORS);
        }
    }
    SelectObject(dc, old);
    DeleteObject(ds);
    DeleteDC(dc);
    return 0;
}
