// The fax cover page: its working state and its layout on an A4-sized
// design area scaled to the page.
#pragma once

#include "fax_int.h"
#include "rx/wintypes.h"
#include "settings/feature_data.h"

namespace rxpi {

// The eighteen cover switches of the job's settings, by name.
enum CoverSwitch {
    CS_SUBJECT, CS_RECV_NAME, CS_RECV_COMPANY1, CS_RECV_COMPANY2, CS_RECV_SETUP, CS_RECV_PERSONAL,
    CS_RECV_FAXNUM, CS_SEND_NAME, CS_SEND_COMPANY1, CS_SEND_COMPANY2, CS_SEND_TELNUM, CS_SEND_FAXNUM,
    CS_SEND_EMAIL, CS_DATE, CS_PAGENUM, CS_IMAGE, CS_ZOOM, CS_A4PFIX, CS_COUNT
};

struct COVERSTATE {
    HDC hdc = nullptr;
    BYTE sw[CS_COUNT] = {};   // DEVMODE 2756..2773 in that order
    LONG lResolution = 0;     // dpi; the effective one while drawing
    LONG lZoom = 100;         // layout zoom, percent
    LONG lDesignW = 0, lDesignH = 0;  // 0.01 mm
    LONG alFrame[4] = {};     // frame offsets (all 0)
    LONG lImageZoom = 0;
    LONG lImageX = 0, lImageY = 0;  // 0.01 mm
    WCHAR szImage[260] = {};
    LONG lStyle = 0;          // 0 to 3
    const FAXRECIPIENT* pRecipients = nullptr;
    LONG lCount = 0, lFirst = 0, lEnd = 0;
    RECT rcFrame{}, rcInner{};
    LONG lResScale = 100;     // resolution against 200 dpi, percent
    BYTE bDate = 0;
    WORD wYear = 0, wMonth = 0, wDay = 0;
    FAXCOVERDATA* pData = nullptr;
};

// Fills the state from the job (JOBCONTEXT bytes), the recipients, the
// range and the send date. FALSE when a paper side is 0 or less.
BOOL bFillCoverState(const BYTE* ctx, COVERSTATE* st, HDC hdc, const FAXRECIPIENTS* pRecipients, int first, int end,
                     const FAXSENDDATE* pDate);
// Draws the page on st->hdc in MM_TEXT.
void vDrawFaxCover(COVERSTATE* st);

// Measures in pixels at resolution r: hundredths of a millimetre and
// ten-thousandths of an inch.
LONG CoverPx(LONG hundredthsMm, LONG r);
LONG CoverPxTenK(LONG tenThousandthsInch, LONG r);
// The design area's gray (bars) and the rules' black.
constexpr COLORREF kCoverGray = 0x646464;

}  // namespace rxpi
