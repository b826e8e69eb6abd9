// A UI parameter block built from a printer's default DEVMODE with the
// shipped resource library, and a white 32-bit canvas to draw pictures on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "rx/wingdi.h"
#include "rx/winuser.h"
#include "setlib/previews.h"
#include "settings/papercat.h"

namespace previewsfx {

class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) {
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bm_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&px_), nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bm_);
        std::fill(px_, px_ + w_ * h_, 0xFFFFFFu);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bm_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0xFFFFFF;
        return px_[y * w_ + x] & 0xFFFFFF;
    }
    // Pixels of exactly the colour within [x0, x1) x [y0, y1).
    int Count(uint32_t rgb, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) == rgb;
        return n;
    }
    int Count(uint32_t rgb) const { return Count(rgb, 0, 0, w_, h_); }
    // Bounding box of the colour; empty when it does not occur.
    RECT Find(uint32_t rgb) const {
        RECT r{w_, h_, -1, -1};
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (At(x, y) == rgb) {
                    r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        if (r.right < 0) r = RECT{0, 0, 0, 0};
        return r;
    }
    int NotWhite(int x0, int y0, int x1, int y1) const { return (x1 - x0) * (y1 - y0) - Count(0xFFFFFF, x0, y0, x1, y1); }
    HDC dc() const { return dc_; }
    int w() const { return w_; }
    int h() const { return h_; }
    const uint32_t* pixels() const { return px_; }
    // Writes the canvas as a PNG into the build's bin folder.
    void SavePng(const std::string& name) const;

private:
    int w_, h_;
    HBITMAP bm_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* px_ = nullptr;
};

// 0xRRGGBB as the canvas holds it (its pixels are 0x00RRGGBB).
constexpr uint32_t C(uint32_t rgb) { return rgb; }

class Previews : public enginefx::EngineFixture {
protected:
    // The paper names as the property sheets load them.
    void SetUp() override {
        enginefx::EngineFixture::SetUp();
        vLoadPaperNames();
    }
    DRAWITEMSTRUCT Item(const Canvas& c, int w, int h, UINT id = 0) const {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_STATIC;
        d.CtlID = id;
        d.hDC = c.dc();
        d.rcItem = RECT{0, 0, w, h};
        return d;
    }
    void SetList(OPTIONLIST* l, int v) {
        ASSERT_NE(l, nullptr);
        l->sCurrent = static_cast<SHORT>(v);
    }
    void SetList(VALUELIST* l, int v) {
        ASSERT_NE(l, nullptr);
        l->sCurrent = static_cast<SHORT>(v);
    }
    static void SetCheck(SCALARITEM& s, int v) { s.sCurrent = static_cast<SHORT>(v); }
    static void SetRange(RANGEITEM& r, int v) { r.sCurrent = static_cast<SHORT>(v); }
};

}  // namespace previewsfx
