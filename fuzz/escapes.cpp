// Fuzz target of the private escape receiver: each input is a short job
// context (renderer kind, output kind, page program on or off) and a list
// of escape calls with codes (the front's own, the settings codes, the
// renderer codes or any other), sizes and data, sent through the body of
// DrvEscape against a front record bound to a stub renderer. Buffers always
// have the sizes the call names, as the engine's ExtEscape guarantees.
// Each call also sends one of the PCL XL renderer's codes, with the same
// sizes and data, to a live device record of that renderer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pclxl/xlrender.h"
#include "renderfw/renderfw.h"
#include "rx/winbase.h"
#include "vqcmn/binding.h"
#include "vqcmn/escapes.h"
#include "vqcmn/frontend.h"

namespace {

// What the front's renderer handle points to: the way back to the front record and the settings
// image that the stub services hand out.
struct STUB {
    DWORD dwTag;
    FRONTPDEV* pfp;
    RENDERDEVMODE image;
};

STUB* Stub(DHPDEV d) { return static_cast<STUB*>(d); }
FRONTPDEV* FrontOf(DHPDEV d) { return d ? Stub(d)->pfp : nullptr; }
// The stub services accept everything and report success, so that the front carries on after each
// call to them.
BOOL Write(DHPDEV, const void*, USHORT) { return TRUE; }
BOOL Plain(DHPDEV) { return TRUE; }
BOOL WithPoint(DHPDEV, LONG*) { return TRUE; }
BOOL WithArg(DHPDEV, ULONG_PTR) { return TRUE; }
BOOL Fill(DHPDEV, ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR) { return TRUE; }
RENDERDEVMODE* Image(DHPDEV d) { return &Stub(d)->image; }
// Returns 0, which for an escape means not supported, whatever code reaches the renderer.
ULONG RendererEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) { return 0; }

DRVFN g_fn = {INDEX_DrvEscape, reinterpret_cast<PFN>(&RendererEscape)};

// An escape code with the byte counts of its input and output, used when the fuzz input does not
// choose sizes of its own.
struct CODE {
    ULONG code, in, out;
};
const CODE kCodes[] = {
    {0x6FFFFF00, 0, 9801}, {0x6FFFFF01, 0, 28332}, {0x6FFFFF02, 510, 0}, {0x6FFFFF03, 1, 0},
    {0x6FFFFF04, 0, 0},    {0x6FFFFF05, 120, 0},   {0x6FFFFF06, 1, 0},   {0x6FFFFF07, 0, 0},
    {0x6FFFFE00, 1996, 0}, {0x6FFFFE02, 0, 4},     {0x6FFFFE03, 0, 0},   {0x6FFFFE04, 18004, 0},
    {0x6FFFFE05, 4, 0},    {0x6FFFFE06, 4, 0},     {0x6FFFFE07, 4, 0},   {0x6FFFFE08, 4, 0},
    {0x6FFFFE09, 4, 0},    {0x6FFFFE0A, 520, 0},   {0x6FFFFE0C, 1, 0},   {0x6FFFFE0D, 0, 0},
    {0x6FFFFE0E, 0, 520},  {0x6FFFFE0F, 520, 0},   {0x6FFFFE10, 0, 16},  {0x6FFFFE11, 10, 0},
    {0x6FFFFE12, 0, 0},    {0x6FFFFE13, 0, 88},    {0x6FFFFE14, 0, 10},  {0x6FFFFE15, 0, 0},
    {0x6FFFFE16, 2, 0},    {0x6FFFFE17, 0, 0},     {0x6FFFFE18, 10, 0},  {0x6FFFFE19, 520, 0},
    {0x6FFFFE1A, 64, 0},   {0x6FFFFE1B, 60, 0},    {0x6FFFFE1C, 0, 48},  {0x6FFFFE1D, 48, 0},
    {0x6FFFFD00, 560, 0},  {0x6FFFFD01, 4, 0},     {0x6FFFFD02, 8, 0},   {0x6FFFFD03, 4, 0},
    {0x6FFFFD04, 2, 2},    {0x6FFFFD05, 0, 0},     {0x6FFFFD06, 0, 0},   {0x6FFFFD08, 4, 0},
    {0x6FFFFD09, 0, 4},    {0x6FFFFD0A, 0, 4},     {0x6FFFFD0B, 0, 0},   {0x6FFFFD0C, 0, 0},
    {0x6FFFFD0D, 0, 0},    {0x6FFFFD0E, 0, 0},     {0x6FFFFD0F, 0, 4},   {0x6FFFFD10, 0, 8},
    {0x6FFFFD11, 4, 0},    {0x6FFFFD12, 0, 0},     {0x6FFFFD13, 0, 0},   {0x6FFFFC00, 0, 0},
    {0x6FFFFC01, 0, 10},   {0x6FFFFC02, 0, 1},     {0x6FFFFB00, 0, 0},   {0x6FFFFB01, 520, 0},
    {0x6FFFFA00, 64, 0},   {0x7FFF0001, 0, 4},     {0x7FFF0002, 0, 4},   {0x7FFF0003, 0, 3328},
    {QUERYESCSUPPORT, 4, 0}, {0x7FFFFFF7, 0, 556}, {0x7FFFFFF6, 556, 0}, {0x7FFFFFFD, 0, 0},
};
// The selector is taken modulo this count: with 68 entries, 70 picks entry 2, 0x6FFFFF02 with 510
// bytes in. Adding entries therefore changes what saved inputs do, and those behind the 240th
// would not be reached.
constexpr size_t kCodeCount = sizeof(kCodes) / sizeof(kCodes[0]);

// The PCL XL renderer's codes with the sizes of their data.
const CODE kXlCodes[] = {
    {QUERYESCSUPPORT, 2, 0}, {SETCOPYCOUNT, 4, 4}, {GETTECHNOLOGY, 0, 7}, {0x7FFFFFE8, 1, 0},
    {0x7FFFFFE9, 0, 0},      {0x7FFFFFEA, 368, 0}, {0x7FFFFFEB, 148, 0},  {0x7FFFFFEC, 0, 148},
    {0x7FFFFFEE, 1, 0},      {0x7FFFFFEF, 1, 0},   {0x7FFFFFF0, 0, 0},    {0x7FFFFFF4, 64, 0},
    {0x7FFFFFF5, 0, 0},      {0x7FFFFFF6, 488, 0}, {0x7FFFFFF7, 0, 488},  {0x7FFFFFF8, 0, 0},
    {0x7FFFFFF9, 0, 0},      {0x7FFFFFFA, 528, 0}, {0x7FFFFFFB, 0, 0},    {0x7FFFFFFC, 0, 0},
    {0x7FFFFFFD, 0, 0},      {0x7FFFFFFE, 0, 0},
};
// Taken modulo the whole selector byte, so this renderer gets a listed code even when the front
// gets an arbitrary one.
constexpr size_t kXlCodeCount = sizeof(kXlCodes) / sizeof(kXlCodes[0]);

// A live PCL XL device record: core settings, a valid 600-dpi image, a
// document started or not.
struct LiveXl {
    XLPDEV* pdev = nullptr;
    SURFOBJ so{};
    explicit LiveXl(bool bDoc) {
        pdev = new XLPDEV();
        std::memset(pdev, 0, sizeof(XLPDEV));
        pdev->dwTag = pdev->dwTagEnd = XLPDEV_TAG;
        // The heap is made before the core is enabled and destroyed after the core is disabled;
        // keep the two orders mirrored.
        pdev->pHeap = HEAPCREATE();
        bEnableDEVEXTEND(&pdev->core, nullptr);
        RENDERDEVMODE_PCLXL& r = pdev->rdm;
        r.bPageMode = 7;
        r.sZoom = 100;
        r.bOverlayMode = 1;
        r.bGraphicsMode = XLOUT_VECTOR;
        r.dmPublic.dmPrintQuality = r.dmPublic.dmYResolution = 600;
        r.dmPublic.dmOrientation = 1;
        r.dmPublic.dmColor = 1;
        // The same page as the pixel sizes below: 5100 by 6600 pixels at 600 dpi are 8.5 by 11
        // inches, or 21590 by 27940 hundredths of a millimetre. Change the resolution, this
        // rectangle and the pixel sizes together.
        r.rcR1 = RECTL{0, 0, 21590, 27940};
        r.rcR2 = r.rcR3 = RECTL{100, 100, 5000, 6500};
        r.lPaperWidthPx = 5100;
        r.lPaperLengthPx = 6600;
        r.wFrontPdevSize = FRONTPDEV_SIZE;
        if (bDoc) pdev->flStatus |= XLS_DOCSTARTED;
        so.dhpdev = pdev;
        so.iType = STYPE_DEVICE;
    }
    ~LiveXl() {
        XlFreeRawBlock(pdev);
        // Set if an escape left a substitution table behind. Only the locked pointer is kept, so
        // the handle is looked up from it, unlocked and then freed.
        if (pdev->pSubst) {
            HGLOBAL h = GlobalHandle(pdev->pSubst);
            GlobalUnlock(h);
            GlobalFree(h);
        }
        bDisableDEVEXTEND(&pdev->core);
        HEAPDESTROY(pdev->pHeap);
        delete pdev;
    }
};

// Built once for the whole run: a temporary directory as RX_ROOT and the stub services in both
// renderer bindings. It must stay where it is, since so.dhpdev points to its own stub member.
struct Setup {
    STUB stub{};
    SURFOBJ so{};
    std::string root;
    Setup() {
        char tmpl[] = "/tmp/rxfuzz-escapes-XXXXXX";
        if (char* dir = mkdtemp(tmpl)) {
            root = dir;
            setenv("RX_ROOT", dir, 1);
        }
        // Both bindings get the stubs, so either one leads back to the stub whatever renderer kind
        // the input chooses.
        for (BOOL pcl5 : {FALSE, TRUE}) {
            RENDERERBINDING* pb = pGetRendererBinding(pcl5);
            pb->apfn[INDEX_RendererFrontPdev] = reinterpret_cast<PFN>(&FrontOf);
            pb->ded.c = 1;
            pb->ded.pdrvfn = &g_fn;
            RENDERSERVICES& s = pb->svc;
            s.pfnWritePrinter = Write;
            s.pfnStartDoc = Plain;
            s.pfnStartPage = WithPoint;
            s.pfnFormFeed = WithArg;
            s.pfnGetSettingsImage = Image;
            s.pfnFillRect = s.pfnFillRect2 = Fill;
            s.pfnInitClip = s.pfnInitPenBrush = s.pfnClearCache = s.pfnRemoveFont = Plain;
            s.pfnOrigin = WithPoint;
            RENDERSERVICESXL& x = pb->svcXL;
            x.pfnRawWrite = Write;
            x.pfnSessionStart = Plain;
            x.pfnPageStart = WithPoint;
            x.pfnEndPage = WithArg;
            x.pfnGetSettingsImage = Image;
            x.pfnFillRect = Fill;
            x.pfnClipReset = x.pfnPenBrushReset = x.pfnClearCache = x.pfnRemoveFonts = Plain;
            x.pfnOrigin = WithPoint;
        }
        so.dhpdev = &stub;
        so.iType = STYPE_DEVICE;
    }
    ~Setup() {
        std::error_code ec;
        // The root is empty when mkdtemp failed, and then there is nothing to remove.
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

// Hands out the input in little-endian order and gives zeros once it is used up, so callers need
// no length checks. Loops must test n themselves to end.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t Take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v |= static_cast<uint32_t>(n ? *p : 0) << (8 * i);
            if (n) ++p, --n;
        }
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    Reader r{data, size};
    // A fresh, zeroed record for each input, so that no front state carries over from the one
    // before.
    auto pfp = std::make_unique<FRONTPDEV>();
    std::memset(pfp.get(), 0, sizeof(FRONTPDEV));
    FRONTPDEV* fp = pfp.get();
    fp->hd.dwTag = fp->hd.dwTag2 = FRONTPDEV_TAG;
    fp->hd.wEnvExtraOffset = FRONT_ENVEXTRA_OFFSET;
    fp->hd.wRendererPdevOffset = FRONT_RENDERER_PDEV_OFFSET;
    fp->hd.cbStreamCapacity = STREAM_CAPACITY;
    PRIVATEDEVMODE& pv = fp->hd.dm.priv;
    // One byte sets the whole job: the renderer kind is the byte modulo 6, and single bits set the
    // rest, where 0x20 changes printer type and duplex together. 0x49 gives kind 1 with the PCL5
    // tag, output 1 and a started PCL XL document.
    const uint32_t job = r.Take(1);
    pv.lpPDLType = static_cast<BYTE>(job % 6);
    pv.env.lpOutput = (job & 0x08) ? 1 : 2;
    pv.env.InterSheet_Check = (job & 0x10) ? 1 : 0;
    pv.env.lpPRNType = (job & 0x20) ? 2 : 1;
    pv.dmPublic.dmDuplex = (job & 0x20) ? 2 : 1;
    pv.dmPublic.dmOrientation = 1;
    pv.dmPublic.dmCopies = 1;
    pv.dmPublic.dmYResolution = 600;
    pv.lpOutputPaper = 9;
    setup.stub.dwTag = pv.lpPDLType == 1 ? RENDERER_PCL5_TAG : 0;
    setup.stub.pfp = fp;
    // The handle stands for the stub until it is released at the end of the run; both must be in
    // place before the job starts.
    fp->hRendererPdev = dwToHandle(&setup.stub);
    vJobStartDoc(fp, u"fuzz");
    LiveXl xl((job & 0x40) != 0);

    // At most 16 calls, which bounds the time one input can take.
    for (int call = 0; call < 16 && r.n > 0; ++call) {
        const uint32_t sel = r.Take(1);
        const uint32_t how = r.Take(1);
        ULONG code, cjIn, cjOut;
        // Selectors 0xF0 to 0xFF read a raw four-byte code instead, with sizes of 0 unless the
        // bits of how set them.
        if (sel < 0xF0) {
            const CODE& c = kCodes[sel % kCodeCount];
            code = c.code;
            cjIn = c.in;
            cjOut = c.out;
        } else {
            code = r.Take(4);
            cjIn = cjOut = 0;
        }
        // Bits of how: 0x01 and 0x02 replace the input and output sizes (up to 19999 and 39999),
        // 0x04 and 0x08 pass null pointers while keeping the sizes, and 0x10 passes the vector's
        // own pointer even when its size is 0.
        if (how & 0x01) cjIn = r.Take(2) % 20000;
        if (how & 0x02) cjOut = r.Take(2) % 40000;
        std::vector<uint8_t> in(cjIn), out(cjOut);
        // Data beyond the end of the input stays zero.
        for (size_t i = 0; i < in.size() && r.n > 0; ++i) in[i] = static_cast<uint8_t>(r.Take(1));
        void* pvIn = (how & 0x04) ? nullptr : in.data();
        void* pvOut = (how & 0x08) ? nullptr : out.data();
        if (cjIn == 0 && !(how & 0x10)) pvIn = nullptr;
        if (cjOut == 0 && !(how & 0x10)) pvOut = nullptr;
        FrontDrvEscape(&setup.so, code, cjIn, pvIn, cjOut, pvOut);

        // The same sizes and data to the PCL XL renderer.
        const CODE& x = kXlCodes[sel % kXlCodeCount];
        const ULONG xlIn = (how & 0x01) ? cjIn : x.in;
        const ULONG xlOut = (how & 0x02) ? cjOut : x.out;
        std::vector<uint8_t> in2(xlIn), out2(xlOut);
        // The sizes can differ when the table sets them, so only the common part is copied and the
        // rest stays zero. The buffers are separate, so each one is exactly as long as the size
        // its call names.
        if (!in2.empty() && !in.empty()) std::memcpy(in2.data(), in.data(), std::min(in.size(), in2.size()));
        HV_Escape(&xl.so, x.code, xlIn, (how & 0x04) || !xlIn ? nullptr : in2.data(), xlOut,
                  (how & 0x08) || !xlOut ? nullptr : out2.data());
    }

    // The job is ended and its buffers are released while the renderer handle still works. The
    // stub outlives this record, so its pointer is cleared last and FrontOf does not return a
    // freed one.
    vJobEndDoc(fp);
    vJobReleaseBuffers(fp);
    RxReleaseHandle(fp->hRendererPdev);
    setup.stub.pfp = nullptr;
    return 0;
}
