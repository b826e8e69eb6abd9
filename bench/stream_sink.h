// A PCL 5e raster sink for the benchmarks: the adaptive block writer's
// commands and data go into one output buffer, as the renderer's writes would.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "raster/rastercomp.h"

struct StreamSink {
    std::vector<BYTE> out;
    size_t used = 0;
    RASTERSINK sink{};
    StreamSink() : out(16u << 20) {
        sink.pdev = this;
        sink.pfnCompressionMethod = [](PVOID p, INT m) -> BOOL { return static_cast<StreamSink*>(p)->Text("\x1b*b", m, 'M'); };
        sink.pfnTransferByRow = [](PVOID p, INT n) -> BOOL { return static_cast<StreamSink*>(p)->Text("\x1b*b", n, 'W'); };
        sink.pfnWrite = [](PVOID p, const BYTE* b, DWORD n) -> BOOL {
            auto* s = static_cast<StreamSink*>(p);
            std::memcpy(s->out.data() + s->used, b, n);
            s->used += n;
            return TRUE;
        };
        sink.pfnEndRaster = [](PVOID p) -> INT { return static_cast<StreamSink*>(p)->Text("\x1b*r", -1, 'B'); };
    }
    BOOL Text(const char* prefix, int v, char term) {
        int n = v < 0 ? std::snprintf(reinterpret_cast<char*>(out.data() + used), 32, "%s%c", prefix, term)
                      : std::snprintf(reinterpret_cast<char*>(out.data() + used), 32, "%s%d%c", prefix, v, term);
        used += static_cast<size_t>(n);
        return TRUE;
    }
};
