// The NT 4.0 graphics image's side of the DDI layer's renderer binding
// (customnt/rvddigfx/src/rvddigfx.h): the kernel renderers bound with
// pLoadRendererNt4 and released with vFwdDisablePDEVNt4, their entries
// mirrored into the front end's binding record (vqcmn/binding.h), where the
// forwarding of the 2000/XP library finds them.
#include <cstring>

#include "nt4/binding.h"
#include "src/rvddigfx.h"
#include "vqcmn/binding.h"
#include "vqcmn/renderdm.h"

namespace {

void vMirrorRendererNt4(BOOL bPcl5) {
    RENDERERBINDING* pb = pGetRendererBinding(bPcl5);
    pb->cUse = rx::nt4::usRendererLoadsNt4(bPcl5);
    const DRVENABLEDATA* pded = pb->cUse ? rx::nt4::pRendererEnableDataNt4(bPcl5) : nullptr;
    if (!pded) {
        std::memset(&pb->ded, 0, sizeof(pb->ded));
        std::memset(pb->apfn, 0, sizeof(pb->apfn));
        return;
    }
    pb->ded = *pded;
    vLookupRendererEntries(pb);
}

void vBuildImageNt4(const DRVDEVMODE* pdm, RENDERDEVMODE* pImage, BOOL bPcl5) {
    vBuildRendererDevmode(const_cast<PRIVATEDEVMODE*>(&pdm->priv), pImage, bPcl5);
}

BOOL bInitFrontNt4(DRVDEVMODE* pdm, const RENDERDEVMODE* pImage, DHPDEV dhpdev, BOOL bPcl5) {
    vMirrorRendererNt4(bPcl5);
    return vInitFrontPdev(pdm, pImage, dhpdev, bPcl5);
}

}  // namespace

DHPDEV pLoadRenderer(DRVDEVMODE* pJob, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hDriver) {
    const rx::nt4::FRONTBINDINGNT4 front{&vBuildImageNt4, &bInitFrontNt4};
    DHPDEV dhpdev = rx::nt4::pLoadRendererNt4(pJob, front, pwszLogAddress, cPat, phsurfPatterns, cjCaps, pdevcaps,
                                              cjDevInfo, pdi, hdev, pwszDeviceName, hDriver);
    vMirrorRendererNt4(pJob->priv.lpPDLType == 1);
    if (!dhpdev) vDebugFailed(__LINE__, "pLoadRendererNt4");
    return dhpdev;
}

void vReleaseRenderer(BOOL bPcl5, DHPDEV dhpdev) {
    rx::nt4::vFwdDisablePDEVNt4(bPcl5, dhpdev);
    vMirrorRendererNt4(bPcl5);
}
