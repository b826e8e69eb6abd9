// Stand-ins for the raster half's pattern selection, ROP table and raster
// workers and for the colour mapping, used only while those pieces are not
// linked in; their real definitions replace these.
#include "pcl5vec.h"

#define RX_WEAK __attribute__((weak))

RX_WEAK INT SelectPattern(PCL5PDEV* pdev, INT iKind, INT iLevel, SIZEL*, const BYTE*)
{
    PCLINFO* pi = &pdev->gl2;
    if (iLevel == 0) {
        if (iKind == 1) FT_command(pi, 1, 0);
        else if (iKind == 2) ESC_command(pi, "\x1b*v0T");
        else if (iKind == 3) SV_command(pi, 0, 0);
    } else if (iLevel == 255) {
        if (iKind == 1) FT_command(pi, 10, 0);
        else if (iKind == 2) ESC_command(pi, "\x1b*v1T");
        else if (iKind == 3) SV_command(pi, 1, 0);
    }
    return 0;
}

RX_WEAK BYTE mapbinaryrop(ULONG iMix)
{
    static const BYTE kRop[16] = {0, 5, 10, 15, 80, 85, 90, 95, 160, 165, 170, 175, 240, 245, 250, 255};
    return iMix >= 1 && iMix <= 16 ? kRop[iMix - 1] : 240;
}

RX_WEAK BOOL _pcl_BitBlt(PCL5PDEV*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                         BRUSHOBJ*, POINTL*, ROP4)
{
    return 1;
}

RX_WEAK BOOL _pcl_StretchBlt(PCL5PDEV*, SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                             POINTL*, RECTL*, RECTL*, POINTL*, ULONG)
{
    return 1;
}

RX_WEAK INT GrayScaleEX(BYTE r, BYTE g, BYTE b, PVOID pv)
{
    ULONG rgb = r | g << 8 | b << 16;
    PCL5PDEV* pdev = static_cast<PCL5PDEV*>(pv);
    if (pdev && pdev->devext.pfnMapColors) pdev->devext.pfnMapColors(pdev->pFrontPdev, &rgb, 1, 1);
    return static_cast<INT>(((rgb & 0xFF) * 30 + (rgb >> 8 & 0xFF) * 59 + (rgb >> 16 & 0xFF) * 11) / 100);
}
