/*
 * Binds a bare FRONTPDEV to a renderer that records what it is asked to do. SetUp saves the global
 * bindings, zeroes the record and binds it as PCL XL; no default DEVMODE is loaded, so tests set
 * the fields they need. Calls and raw writes land in one log in the order they happen, and writes
 * can be made to fail. TearDown releases the buffers and restores the bindings.
 */
#include "frontfixture.h"

#include <cstring>

namespace {

FAKEPDEV* Fake(DHPDEV d) { return static_cast<FAKEPDEV*>(d); }

FRONTPDEV* FrontOf(DHPDEV d) { return d ? Fake(d)->pfp : nullptr; }
// Records the bytes and the log entry before looking at bFailWrites, so a failed write is still
// visible to the test.
BOOL Write(DHPDEV d, const void* pv, USHORT cb) {
    Fake(d)->out.append(static_cast<const char*>(pv), cb);
    Fake(d)->log.push_back("write " + std::to_string(cb));
    return Fake(d)->bFailWrites ? FALSE : TRUE;
}
BOOL Prologue(DHPDEV d) {
    Fake(d)->log.push_back("prologue");
    return TRUE;
}
BOOL PageStart(DHPDEV d, LONG* pl) {
    Fake(d)->log.push_back("pagestart " + std::to_string(pl[0]) + "," + std::to_string(pl[1]));
    return TRUE;
}
BOOL FormFeed(DHPDEV d, ULONG_PTR a) {
    Fake(d)->log.push_back("formfeed " + std::to_string(a));
    return TRUE;
}
RENDERDEVMODE* Image(DHPDEV d) { return &Fake(d)->image; }
// Stands in for the clip, pen/brush and font resets alike; the log shows that one ran, not which.
BOOL Simple(DHPDEV d) {
    Fake(d)->log.push_back("simple");
    return TRUE;
}
BOOL Cache(DHPDEV d) {
    Fake(d)->log.push_back("cache");
    return TRUE;
}
BOOL Fill(DHPDEV d, ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR) {
    Fake(d)->log.push_back("fill");
    return TRUE;
}
// Reads three values, so the caller's array must have at least three elements.
BOOL Origin(DHPDEV d, LONG* pl) {
    Fake(d)->log.push_back("origin " + std::to_string(pl[0]) + "," + std::to_string(pl[1]) + "," +
                           std::to_string(pl[2]));
    return TRUE;
}

}  // namespace

void FrontFixture::SetUp() {
    saved_[0] = *pGetRendererBinding(FALSE);
    saved_[1] = *pGetRendererBinding(TRUE);
    pfp_ = std::make_unique<FRONTPDEV>();
    std::memset(pfp_.get(), 0, sizeof(FRONTPDEV));
    pdev_.pfp = pfp_.get();
    Bind(2);
}

// Fills the record's header as well as the service table, so a test can call it again to change
// the renderer kind. Only the binding of the chosen kind is touched; the other keeps its contents
// until TearDown.
void FrontFixture::Bind(BYTE bPdlType) {
    const BOOL bPcl5 = bPdlType == 1;
    FRONTPDEV* p = pfp_.get();
    p->hd.dwTag = p->hd.dwTag2 = FRONTPDEV_TAG;
    p->hd.wEnvExtraOffset = FRONT_ENVEXTRA_OFFSET;
    p->hd.wRendererPdevOffset = FRONT_RENDERER_PDEV_OFFSET;
    p->hd.cbStreamCapacity = STREAM_CAPACITY;
    // The record was zeroed, so the DEVMODE sizes have to be given here.
    p->hd.dm.dm.dmSize = DRVDEVMODE_PUBLIC_SIZE;
    p->hd.dm.dm.dmDriverExtra = DRVDEVMODE_EXTRA_SIZE;
    p->hd.dm.priv.lpPDLType = bPdlType;
    p->hRendererPdev = dwToHandle(&pdev_);
    pdev_.dwTag = bPcl5 ? RENDERER_PCL5_TAG : 0;
    so_.dhpdev = &pdev_;
    so_.iType = STYPE_DEVICE;

    RENDERERBINDING* pb = pGetRendererBinding(bPcl5);
    pb->apfn[INDEX_RendererFrontPdev] = reinterpret_cast<PFN>(&FrontOf);
    if (bPcl5) {
        RENDERSERVICES& s = pb->svc;
        // Clears entries of an earlier binding; services not assigned below stay null.
        std::memset(&s, 0, sizeof(s));
        s.pfnWritePrinter = Write;
        s.pfnStartDoc = Prologue;
        s.pfnStartPage = PageStart;
        s.pfnFormFeed = FormFeed;
        s.pfnGetSettingsImage = Image;
        s.pfnFillRect = Fill;
        s.pfnFillRect2 = Fill;
        s.pfnInitClip = Simple;
        s.pfnInitPenBrush = Simple;
        s.pfnClearCache = Cache;
        s.pfnRemoveFont = Simple;
        s.pfnOrigin = Origin;
    } else {
        RENDERSERVICESXL& s = pb->svcXL;
        std::memset(&s, 0, sizeof(s));
        s.pfnRawWrite = Write;
        s.pfnSessionStart = Prologue;
        s.pfnPageStart = PageStart;
        s.pfnEndPage = FormFeed;
        s.pfnGetSettingsImage = Image;
        s.pfnFillRect = Fill;
        s.pfnClipReset = Simple;
        s.pfnPenBrushReset = Simple;
        s.pfnClearCache = Cache;
        s.pfnRemoveFonts = Simple;
        s.pfnOrigin = Origin;
    }
}

void FrontFixture::TearDown() {
    vJobReleaseBuffers(pfp_.get());
    // Gives back the handle made from pdev_ in Bind.
    RxReleaseHandle(pfp_->hRendererPdev);
    *pGetRendererBinding(FALSE) = saved_[0];
    *pGetRendererBinding(TRUE) = saved_[1];
}
