// Fuzz target of the companions' front: the spooler hands it each write of
// a kernel renderer. Input: a control byte, then writes framed by a
// little-endian u16 length (a frame longer than what is left gives the
// rest). Bit 0 of the control byte puts a valid SR_OPEN first; the overlay
// file that SR_FILEOPEN records name starts (control byte >> 1) * 7 bytes
// long (a capture record writes it anew).
// A write is taken only when it holds exactly one record, and an overlay
// record only when its size is the file's; a context that was closed is
// never read again, and no temporary file stays behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzzroot.h"
#include "pcl5e/gsrd.h"
#include "pcl5e/spoolrec.h"
#include "rx/paths.h"

RX_EXPORT PVOID _DrvSplStartDoc(HANDLE hPrinter, DWORD jobId, PFNSPLSINK writeRoutine);
RX_EXPORT BOOL _DrvSplWritePrinter(PVOID context, PVOID buffer, DWORD cb, LPDWORD written);
RX_EXPORT PVOID _DrvSplClose(PVOID context);

using fuzzsupport::Check;

namespace {

const char16_t kOverlay[] = u"C:\\WINDOWS\\Temp\\overlay.bin";

BOOL Discard(HANDLE, LPVOID, DWORD cb, LPDWORD written) {
    *written = cb;
    return TRUE;
}

size_t LeftoverTempFiles() {
    size_t n = 0;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(rx::TempDirectory(), ec))
        if (e.path().filename().string().rfind("spl", 0) == 0) ++n;
    return n;
}

bool OneRecord(const std::vector<uint8_t>& w) {
    if (w.size() < sizeof(SPOOLREC)) return false;
    const size_t cbData = w[2] | static_cast<size_t>(w[3]) << 8;
    return w.size() >= cbData + sizeof(SPOOLREC) && ((w.size() - cbData) & 0xFF) == w[1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::StateRoot("companion_front");
    if (size == 0) return 0;
    const DWORD overlaySize = static_cast<DWORD>(data[0] >> 1) * 7;
    {
        std::ofstream out(rx::MapPath(std::u16string_view(kOverlay)), std::ios::binary | std::ios::trunc);
        out << std::string(overlaySize, '\x42');
    }
    int sink = 0;
    PVOID ctx = _DrvSplStartDoc(&sink, 1, Discard);
    if (!ctx) return 0;
    std::vector<std::vector<uint8_t>> writes;
    if (data[0] & 1) {
        SPOOLREC_OPEN open{};
        open.hdr = SPOOLREC{SR_OPEN, sizeof(SPOOLREC_OPEN), 0};
        open.wMode = 1;
        open.cbBuffer = 4096;
        writes.emplace_back(reinterpret_cast<uint8_t*>(&open), reinterpret_cast<uint8_t*>(&open) + sizeof open);
    }
    for (size_t pos = 1; pos + 2 <= size;) {
        size_t len = data[pos] | static_cast<size_t>(data[pos + 1]) << 8;
        pos += 2;
        if (len > size - pos) len = size - pos;
        writes.emplace_back(data + pos, data + pos + len);
        pos += len;
    }
    for (std::vector<uint8_t>& w : writes) {
        bool overlay = false;
        DWORD announced = 0;
        uintmax_t fileSize = 0;
        if (w.size() == sizeof(SPOOLREC_FILEOPEN) && w[0] == SR_FILEOPEN) {
            std::memset(w.data() + offsetof(SPOOLREC_FILEOPEN, wszPath), 0, SR_PATH_CCH * sizeof(WCHAR));
            std::memcpy(w.data() + offsetof(SPOOLREC_FILEOPEN, wszPath), kOverlay, sizeof kOverlay);
            std::memcpy(&announced, w.data() + offsetof(SPOOLREC_FILEOPEN, cbFile), sizeof announced);
            overlay = w[offsetof(SPOOLREC_FILEOPEN, bMode)] != SRFILE_CAPTURE && announced != 0;
            std::error_code ec;
            fileSize = std::filesystem::file_size(rx::MapPath(std::u16string_view(kOverlay)), ec);
        }
        // Exactly the write's bytes, so that a read past it shows.
        auto* buf = new uint8_t[w.size() ? w.size() : 1];
        if (!w.empty()) std::memcpy(buf, w.data(), w.size());
        DWORD written = 0xFFFFFFFF;
        const BOOL ok = _DrvSplWritePrinter(ctx, w.empty() ? nullptr : buf, static_cast<DWORD>(w.size()), &written);
        delete[] buf;
        if (ok) {
            Check(OneRecord(w) && written == w.size());
            if (overlay) Check(announced == fileSize);
        }
    }
    Check(_DrvSplClose(ctx) == nullptr);
    // Closed: neither read nor closed twice.
    uint8_t close[sizeof(SPOOLREC)] = {SR_CLOSE, sizeof(SPOOLREC), 0, 0};
    DWORD written = 0;
    Check(!_DrvSplWritePrinter(ctx, close, sizeof close, &written));
    Check(_DrvSplClose(ctx) == ctx);
    Check(LeftoverTempFiles() == 0);
    return 0;
}
