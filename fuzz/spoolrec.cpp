// The spool-record interpreter on arbitrary record streams.
//
// Input: a control byte, then records framed by a little-endian u16 length
// (a frame longer than what is left gives the rest, at its real length).
// When the control byte has bit 0 set, a valid SR_OPEN comes first (despool mode and options from that
// byte), so that the stored modes are reached; bit 5 makes it the 16-byte
// SR_OPEN of the PCL XL generation (records 17 to 19 read the other way). Paths of SR_FILEOPEN point
// at one file inside the fuzzer's own state root, and replay counts are
// kept small, so that a run stays short and touches nothing else.
// After every input no temporary file of the interpreter may be left.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pcl5e/gsrd.h"
#include "pcl5e/spoolrec.h"
#include "rx/paths.h"

namespace {

struct Sink {
    uint64_t bytes = 0;
};

BOOL CountingSink(HANDLE h, LPVOID, DWORD cb, LPDWORD pcbWritten) {
    static_cast<Sink*>(h)->bytes += cb;
    *pcbWritten = cb;
    return TRUE;
}

std::string g_root;
const char16_t kFuzzFile[] = u"C:\\WINDOWS\\Temp\\fuzzfile.bin";

void RemoveRoot() {
    std::error_code ec;
    if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

void SetUpOnce() {
    if (!g_root.empty()) return;
    char tmpl[] = "/tmp/rxfuzz-spoolrec-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    if (!dir) std::abort();
    g_root = dir;
    ::setenv("RX_ROOT", dir, 1);
    rx::ResetStateRoot();
    std::atexit(RemoveRoot);
}

size_t LeftoverTempFiles() {
    size_t n = 0;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(rx::TempDirectory(), ec))
        if (e.path().filename().string().rfind("spl", 0) == 0) ++n;
    return n;
}

void Feed(GSRD* g, std::vector<uint8_t>& rec) {
    if (rec.size() == sizeof(SPOOLREC_FILEOPEN) && rec[0] == SR_FILEOPEN) {
        std::memset(rec.data() + offsetof(SPOOLREC_FILEOPEN, wszPath), 0, SR_PATH_CCH * sizeof(WCHAR));
        std::memcpy(rec.data() + offsetof(SPOOLREC_FILEOPEN, wszPath), kFuzzFile, sizeof kFuzzFile);
    }
    if (rec.size() == sizeof(SPOOLREC_EMIT) && rec[0] == SR_EMIT) {
        rec[4] &= 3;
        rec[5] = 0;
    }
    if (rec.size() == sizeof(SPOOLREC_OVLCHECK) && rec[0] == SR_STAMPSETTINGS) {
        std::memset(rec.data() + offsetof(SPOOLREC_OVLCHECK, wszPath), 0, SR_PATH_CCH * sizeof(WCHAR));
        std::memcpy(rec.data() + offsetof(SPOOLREC_OVLCHECK, wszPath), kFuzzFile, sizeof kFuzzFile);
    }
    DWORD accepted = 0;
    HV_DrvSplWritePrinter(g, rec.data(), static_cast<DWORD>(rec.size()), &accepted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    Sink sink;
    GSRD* g = HV_DrvSplStartDoc(&sink, 0, CountingSink);
    if (!g) return 0;
    if (size == 0) {
        HV_DrvSplEndDoc(g);
        return 0;
    }
    size_t pos = 1;
    if (data[0] & 1) {
        SPOOLREC_OPEN open{};
        open.hdr = SPOOLREC{SR_OPEN, sizeof(SPOOLREC_OPEN), 0};
        BYTE mode = static_cast<BYTE>((data[0] >> 1) % 6 + 1);
        BYTE options = static_cast<BYTE>((data[0] >> 4) & 0x0D);
        open.wMode = static_cast<WORD>(mode | options << 8);
        open.cbBuffer = (data[0] & 0x80) ? 7 : 4096;
        std::vector<uint8_t> rec(reinterpret_cast<uint8_t*>(&open), reinterpret_cast<uint8_t*>(&open) + sizeof open);
        if (data[0] & 0x20) {
            rec.resize(sizeof(SPOOLREC_OPEN_XL));
            rec[1] = sizeof(SPOOLREC_OPEN_XL);
        }
        Feed(g, rec);
    }
    while (pos + 2 <= size) {
        size_t len = data[pos] | static_cast<size_t>(data[pos + 1]) << 8;
        pos += 2;
        if (len > size - pos) len = size - pos;
        // exactly the frame's bytes, so that a read past the record shows
        std::vector<uint8_t> rec(data + pos, data + pos + len);
        Feed(g, rec);
        pos += len;
    }
    HV_DrvSplEndDoc(g);
    if (LeftoverTempFiles() != 0) std::abort();
    return 0;
}
