/*
 * Provides a printer device that exists only in memory, and readers that turn its output back into
 * comparable text. Device fills in a PDEV whose write callback appends to one static buffer, and
 * Take empties that buffer, so output belongs to whoever calls Take next and not to a particular
 * Device. StartPage has to run before drawing and throws away the setup output. Tokenize splits
 * the captured bytes into instructions, and Joined prints them with PE data decoded. Weak
 * functions at the end fill in for the renderer core.
 */
#include "vecfixture.h"

#include <cstring>

// A weak definition gives way at link time to an ordinary one of the same name, so linking the
// real module needs no change here.
#define RX_WEAK __attribute__((weak))

namespace vectest {

std::string& Captured()
{
    static std::string s;
    return s;
}

std::string Take()
{
    std::string s;
    s.swap(Captured());
    return s;
}

namespace {
BOOL CaptureWrite(FRONTPDEV*, const void* pv, LONG cb)
{
    // Appends by length, so zero bytes in binary pattern data survive. Null or empty writes are
    // ignored but still count as success.
    if (pv && cb > 0) Captured().append(static_cast<const char*>(pv), static_cast<size_t>(cb));
    return 1;
}

const BYTE* GrayTable()
{
    static BYTE t[64 * 8];
    return t;
}
}  // namespace

Device::Device() : pdev(std::make_unique<PCL5PDEV>())
{
    PCL5PDEV* p = pdev.get();
    // Both tags have to be set, or bValidatePDEV rejects the device.
    p->dwTag = PCL5PDEV_TAG;
    p->dwTag2 = PCL5PDEV_TAG;
    RENDERDEVMODE_PCL5& r = p->rdm;
    r.dmPublic.dmOrientation = 1;
    r.dmPublic.dmPaperSize = 1;
    // Paper size is in tenths of a millimetre: 2794 is 11 inches, and 11 * 600 gives the 6600 rows
    // used below.
    r.dmPublic.dmPaperWidth = 2159;
    r.dmPublic.dmPaperLength = 2794;
    r.dmPublic.dmPrintQuality = 600;
    r.dmPublic.dmYResolution = 600;
    r.sGraphicsMode = OUTPUT_VECTOR;
    r.sPagesPerSheet = 1;
    r.bOverlayMode = OVERLAY_NONE;
    r.rcR2 = r.rcR3 = RECTL{0, 0, 4800, 6600};
    r.s500 = 4800;
    r.s502 = 6600;
    r.dwNoZoom = 2;
    r.sZoom = 100;
    p->lScale = 10000;
    p->lDensity = 0;
    p->pbHTTableA = GrayTable();
    p->devext.pfnWrite = CaptureWrite;
    so.dhpdev = p;
    so.iType = STYPE_DEVICE;
    so.sizlBitmap = SIZEL{4800, 6600};
    so.iBitmapFormat = BMF_24BPP;
}

Device::~Device()
{
    // The pointer is only a marker to the PDEV itself, so it is cleared before anything could
    // treat it as a memory block.
    pdev->pool.pbBlock = nullptr;
    FreePclinfo(&pdev->gl2);
}

void Device::StartPage(LONG cPage)
{
    PCL5PDEV* p = pdev.get();
    p->cPages = cPage;
    p->flState |= PDEVF_PAGESTARTED;
    // Marks the work pool as set up: the fill services then leave it alone
    // (these tests need no scratch space). Cleared again by the destructor.
    p->pool.pbBlock = reinterpret_cast<BYTE*>(p);
    InitPclinfo(&p->gl2, p);
    SetPclinfo(&p->gl2, p);
    Take();
}

// ---- readers ---------------------------------------------------------------------------------

std::vector<Instr> Tokenize(const std::string& s)
{
    std::vector<Instr> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // An escape sequence ends at its first character from '@' to 'Z'; lower-case letters
        // continue a combined one. Binary data after it is not skipped, so tests with such data
        // search the raw string.
        if (c == 0x1b) {
            size_t j = i + 1;
            while (j < s.size() && !(s[j] >= '@' && s[j] <= 'Z')) ++j;
            out.push_back({s.substr(i, j + 1 - i), ""});
            i = j + 1;
            continue;
        }
        if (c == ';' || c == ' ' || c == '\n') {
            ++i;
            continue;
        }
        if (i + 1 < s.size() && std::isupper(c) && std::isupper(static_cast<unsigned char>(s[i + 1]))) {
            Instr in{s.substr(i, 2), ""};
            size_t j = i + 2;
            // PE data may contain capital letters, so only the semicolon ends it. Other
            // instructions also end at an escape or the next capital, as their semicolon is
            // optional.
            if (in.op == "PE") {
                while (j < s.size() && s[j] != ';') ++j;
            } else {
                while (j < s.size() && s[j] != ';' && s[j] != 0x1b && !std::isupper(static_cast<unsigned char>(s[j])))
                    ++j;
            }
            in.args = s.substr(i + 2, j - i - 2);
            out.push_back(in);
            i = j;
            continue;
        }
        out.push_back({std::string(1, static_cast<char>(c)), "?"});   // stray byte
        ++i;
    }
    return out;
}

std::string Joined(const std::vector<Instr>& v, const std::vector<std::string>& keep)
{
    std::string s;
    for (const Instr& in : v) {
        // Escape sequences are dropped even when keep is empty, which otherwise lets everything
        // through.
        if (in.op.empty() || in.op[0] == 0x1b) continue;
        if (!keep.empty()) {
            bool found = false;
            for (const std::string& k : keep) found = found || k == in.op;
            if (!found) continue;
        }
        if (in.op == "PE") {
            s += "PE[";
            bool first = true;
            for (const PEPoint& p : DecodePE(in.args)) {
                if (!first) s += ' ';
                first = false;
                s += p.absolute ? (p.penUp ? "=<" : "=") : (p.penUp ? "<" : "");
                s += std::to_string(p.x) + "," + std::to_string(p.y);
            }
            s += "];";
        } else {
            s += in.op + in.args + ";";
        }
    }
    return s;
}

std::vector<PEPoint> DecodePE(const std::string& args)
{
    std::vector<PEPoint> out;
    bool abs = false, up = false;
    std::vector<long> nums;
    unsigned long long acc = 0;
    int shift = 0;
    // Numbers are base 64, lowest digit first; codes from 191 mark the last digit and the lowest
    // bit is the sign. Bytes 80 and 197 are 17 + 6 * 64 = 401, odd, so -200. The '=' and '<' flags
    // hold for one pair only.
    for (unsigned char c : args) {
        if (c == '=') {
            abs = true;
        } else if (c == '<') {
            up = true;
        } else if (c >= 63 && c <= 126) {
            acc |= static_cast<unsigned long long>(c - 63) << shift;
            shift += 6;
        } else if (c >= 191 && c <= 254) {
            acc |= static_cast<unsigned long long>(c - 191) << shift;
            long v = static_cast<long>(acc >> 1);
            nums.push_back((acc & 1) ? -v : v);
            acc = 0;
            shift = 0;
            if (nums.size() == 2) {
                out.push_back({abs, up, nums[0], nums[1]});
                nums.clear();
                abs = up = false;
            }
        }
    }
    return out;
}

std::string EncodePENumber(long n)
{
    // The inverse of DecodePE: 100 becomes 200 = 8 + 3 * 64, sent as 71 and 194. Zero still gives
    // one byte, 191.
    unsigned long long e = n >= 0 ? 2ull * static_cast<unsigned long long>(n) : 2ull * static_cast<unsigned long long>(-n) + 1;
    std::string s;
    while (e >= 64) {
        s += static_cast<char>(63 + e % 64);
        e >>= 6;
    }
    s += static_cast<char>(191 + e);
    return s;
}

}  // namespace vectest

// ---- stand-ins for the renderer core, used while it is not linked in -------------------------------

RX_WEAK BOOL bValidatePDEV(const PCL5PDEV* pdev)
{
    return pdev && pdev->dwTag == PCL5PDEV_TAG && pdev->dwTag2 == PCL5PDEV_TAG;
}

RX_WEAK BOOL WritePrinter(PCL5PDEV* pdev, const void* pv, DWORD cb)
{
    // The callback's result is not passed on; the caller sees success in any case.
    if (pdev && pdev->devext.pfnWrite) pdev->devext.pfnWrite(pdev->pFrontPdev, pv, static_cast<LONG>(cb));
    return 1;
}

RX_WEAK BOOL pcl_write(PCL5PDEV* pdev, const char* psz)
{
    // Stops at the first zero byte, so binary data has to go through WritePrinter.
    return WritePrinter(pdev, psz, static_cast<DWORD>(std::strlen(psz)));
}

RX_WEAK BOOL GetRenderingArea(PCL5PDEV* pdev, LONG* pcx, LONG* pcy)
{
    if (pcx) *pcx = pdev->rdm.s500;
    if (pcy) *pcy = pdev->rdm.s502;
    return 1;
}

RX_WEAK void InitPatternCache(PCLINFO*) {}
RX_WEAK BOOL BuffInit(PCL5PDEV*) { return 1; }
RX_WEAK BOOL pcl_CursorPosUniCmd(PCL5PDEV*, LONG, LONG, BOOL) { return 1; }
RX_WEAK BOOL Pcl_RasterResolutionCmd(PCL5PDEV*, INT) { return 1; }
RX_WEAK BOOL Pcl_RasterPresentationModeCmd(PCL5PDEV*, INT) { return 1; }
RX_WEAK BOOL Pcl_StartRasterGraphicsCmds(PCL5PDEV*, INT, INT, INT) { return 1; }
RX_WEAK BOOL Pcl_CompressionMethodCmd(PCL5PDEV*, INT) { return 1; }
RX_WEAK BOOL Pcl_EndRasterCmd(PCL5PDEV*) { return 1; }
