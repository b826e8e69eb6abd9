// The PJL option writers: one per row of PjlOptionTable. Each reads the
// job's DEVMODE copy and JOBDATA, maps the setting to the printer's PJL
// vocabulary and writes its line, its group of lines, an error comment or
// nothing.
#include <cstdio>
#include <cstring>

#include "rx/winbase.h"
#include "settings/papercat.h"
#include "vqcmn/cipher.h"
#include "vqcmn/frontend.h"
#include "vqcmn/frontpdev.h"
#include "vqcmn/pageprog.h"
#include "vqcmn/pjlheader.h"
#include "vqcmn/pjlvalues.h"

namespace {

ENVEXTRA& Env(FRONTPDEV* pfp) { return pfp->hd.dm.priv.env; }
PRIVATEDEVMODE& Priv(FRONTPDEV* pfp) { return pfp->hd.dm.priv; }

SHORT Error(FRONTPDEV* pfp, const char* tag, const char* var) {
    vStreamPrintf(pfp, "@PJL COMMENT \"Error (%s):Recieved illegal value. %s was not set.\"\n", tag, var);
    return 0;
}

SHORT SetLine(FRONTPDEV* pfp, const char* key, const char* value) {
    vStreamPrintf(pfp, "@PJL SET %s = %s\n", key, value);
    return 1;
}

// A wide text field of the DEVMODE or JOBDATA (any alignment) into a
// terminated local buffer of cchField + 1 units.
void CopyField(const void* field, int cchField, WCHAR* out) {
    std::memcpy(out, field, static_cast<size_t>(cchField) * sizeof(WCHAR));
    out[cchField] = 0;
}

// "@PJL SET key = \"<text as UTF-8>\"\n" with the filtered text.
void QuotedUtf8Line(FRONTPDEV* pfp, const char* key, LPCWSTR text, int cchMax) {
    WCHAR safe[260];
    cchPjlSafeTextW(text, safe, cchMax < 259 ? cchMax : 259);
    vStreamPrintf(pfp, "@PJL SET %s = \"", key);
    vWriteUtf8Text(pfp, safe, 1);
    vStreamPrintf(pfp, "\"\n");
}

// The text cut to cbMax bytes of the ANSI code page and widened again.
void AnsiRoundTrip(LPCWSTR text, int cbMax, WCHAR* out, int cchOut) {
    char ansi[260];
    int cb = cbPjlSafeAnsi(text, ansi, cbMax < 259 ? cbMax : 259);
    int cch = cb > 0 ? MultiByteToWideChar(CP_ACP, 0, ansi, cb, out, cchOut - 1) : 0;
    out[cch > 0 ? cch : 0] = 0;
}

bool ContainsUel(const BYTE* pb, DWORD cb) {
    static const char kUel[] = "\x1B%-12345X";
    const DWORD n = sizeof(kUel) - 1;
    for (DWORD i = 0; i + n <= cb; ++i)
        if (std::memcmp(pb + i, kUel, n) == 0) return true;
    return false;
}

// The key line of a secret: its ANSI bytes filled with '+' to 64 bytes,
// enciphered to 72 bytes and written raw between the quotes. Every buffer
// that held the secret is cleared before returning.
SHORT CipherLine(FRONTPDEV* pfp, const char* key, LPCWSTR plain) {
    BYTE buf[73];
    std::memset(buf, '+', sizeof(buf));
    char ansi[129] = {};
    int cb = 0;
    if (plain && plain[0]) {
        cb = WideCharToMultiByte(CP_ACP, 0, plain, -1, ansi, sizeof(ansi), nullptr, nullptr);
        cb = cb > 0 ? cb - 1 : 0;  // without the terminator
    }
    std::memcpy(buf, ansi, static_cast<size_t>(cb < 64 ? cb : 64));
    vWipeSecret(ansi, sizeof(ansi));
    DWORD cbOut = 0;
    BOOL ok = EncipherSecret(buf, 64, 1, &cbOut, 3, Env(pfp).lpEngine);
    SHORT result;
    if (!ok || cbOut != PJL_CIPHER_BYTES) {
        vStreamPrintf(pfp, "@PJL COMMENT \"Error (%s):No cipher key is set. %s was not set.\"\n", key, key);
        result = 0;
    } else if (ContainsUel(buf, cbOut)) {
        // The printer would leave PJL in the middle of the value.
        vStreamPrintf(pfp, "@PJL COMMENT \"Error (%s):Enciphered value not writable. %s was not set.\"\n", key, key);
        result = 0;
    } else {
        vStreamPrintf(pfp, "@PJL SET %s = \"", key);
        bStreamWriteBytes(pfp, buf, static_cast<LONG>(cbOut));
        vStreamPrintf(pfp, "\"\n");
        result = 1;
    }
    vWipeSecret(buf, sizeof(buf));
    return result;
}

const SOURCEMEDIA& SelectedEntry(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    SHORT index = e.sSetting3172;
    // An index outside the ten entries reads entry 0.
    return e.aSourceMedia[(index >= 0 && index < 10) ? index : 0];
}

const char* JobStaplePosition(FRONTPDEV* pfp) {
    return pszStaplePosition(Env(pfp).bBindPosition, Env(pfp).lpStaple);
}

// Row 44's rule; pszNone stands for "no finishing".
const char* JobFinish(FRONTPDEV* pfp, const char* pszNone) {
    ENVEXTRA& e = Env(pfp);
    if (e.Staple_Check == 1) return JobStaplePosition(pfp);
    if (e.Saddle_Check == 1 || (e.FoldStaple_Check == 1 && (e.lpFoldStaple == 1 || e.lpFoldStaple == 2)))
        return "CENTER";
    return pszNone;
}

// ---- rows this build selects ---------------------------------------------------------------

SHORT sPjlStringCodeSet(FRONTPDEV* pfp) {
    vStreamPrintf(pfp, "@PJL SET STRINGCODESET = UTF8\n");
    return 1;
}

SHORT sPjlJobName(FRONTPDEV* pfp) {
    WCHAR name[257];
    CopyField(pfp->job.szDocName, 256, name);
    WCHAR wide[130];
    AnsiRoundTrip(name, 127, wide, 130);
    QuotedUtf8Line(pfp, "JOBNAME", wide, 129);
    return 1;
}

SHORT sPjlUserName(FRONTPDEV* pfp) {
    WCHAR name[257];
    CopyField(pfp->job.szUserName, 256, name);
    QuotedUtf8Line(pfp, "USERNAME", name, 65);
    return 1;
}

SHORT sPjlZtCoe(FRONTPDEV* pfp) {
    vStreamPrintf(pfp, "@PJL SET ZTCOE = 72\n");
    return 1;
}

SHORT sPjlResolution(FRONTPDEV* pfp) {
    if (Env(pfp).lpOutput == 1) {
        SHORT q = Env(pfp).lpQuality;
        if (q != 200 && q != 400 && q != 600) return Error(pfp, "RESOLUTION", "RESOLUTION");
        vStreamPrintf(pfp, "@PJL SET RESOLUTION = %d\n", static_cast<int>(q));
        return 1;
    }
    vStreamPrintf(pfp, "@PJL SET RESOLUTION = %d\n", static_cast<int>(Priv(pfp).dmPublic.dmYResolution));
    return 1;
}

SHORT sPjlCopies(FRONTPDEV* pfp) {
    int copies = Priv(pfp).dmPublic.dmCopies;
    if (Env(pfp).Sort_Check == 1)
        vStreamPrintf(pfp, "@PJL SET QTY = %d\n", copies);
    else
        vStreamPrintf(pfp, "@PJL SET COPIES = %d\n", copies);
    return 1;
}

SHORT sPjlPaper(FRONTPDEV* pfp) {
    SHORT code = Priv(pfp).lpOutputPaper;
    const PAPERENTRY* cat = pGetPaperCatalogue();
    char name[31] = "A4";
    for (int i = 0; cat && i < PAPERCAT_ROWS; ++i) {
        if (cat[i].sCode != code) continue;
        WCHAR wide[PAPERCAT_PJL_CCH + 1];
        CopyField(cat[i].szPjlName, PAPERCAT_PJL_CCH, wide);
        cbPjlSafeAnsi(wide, name, 30);
        break;
    }
    return SetLine(pfp, "PAPER", name);
}

SHORT sPjlOrientation(FRONTPDEV* pfp) {
    switch (Priv(pfp).dmPublic.dmOrientation) {
        case 1: return SetLine(pfp, "ORIENTATION", "PORTRAIT");
        case 2: return SetLine(pfp, "ORIENTATION", "LANDSCAPE");
        default: return Error(pfp, "ORIENTATION", "ORIENTATION");
    }
}

SHORT sPjlMediaSource(FRONTPDEV* pfp) { return SetLine(pfp, "MEDIASOURCE", pszMediaSourceName(Env(pfp).sPaperSource)); }

SHORT sPjlJobOffset(FRONTPDEV* pfp) {
    switch (Env(pfp).Collate_Check) {
        case 1: return SetLine(pfp, "JOBOFFSET", "ON");
        case 0: return SetLine(pfp, "JOBOFFSET", "OFF");
        default: return Error(pfp, "JOBOFFSET", "JOBOFFSET");
    }
}

SHORT sPjlOutBin(FRONTPDEV* pfp) {
    static const char* const kBins[] = {"DEFAULT", "BIN1", "BIN2", "BIN3", "BIN4"};
    SHORT tray = Env(pfp).lpOutputTray;
    if (tray < 1 || tray > 5) return Error(pfp, "OUTBIN", "OUTBIN");
    return SetLine(pfp, "OUTBIN", kBins[tray - 1]);
}

const char* CoverModeName(BYTE mode) {
    switch (mode) {
        case 1: return "NONE";
        case 2: return "BLANK";
        case 3: return "PRINT";
        default: return nullptr;
    }
}

SHORT sPjlFrontCoverMode(FRONTPDEV* pfp) {
    const char* name = CoverModeName(Env(pfp).lpFrontCover);
    return name ? SetLine(pfp, "FRONTCOVERMODE", name) : Error(pfp, "FRONTCOVER", "FRONTCOVER");
}

SHORT sPjlBackCoverMode(FRONTPDEV* pfp) {
    const char* name = CoverModeName(Env(pfp).lpBackCover);
    return name ? SetLine(pfp, "BACKCOVERMODE", name) : Error(pfp, "BACKCOVER", "BACKCOVER");
}

SHORT sPjlFrontCoverTray(FRONTPDEV* pfp) {
    const char* name = pszCoverTrayName(Env(pfp).lpFrontCoverTray);
    return name ? SetLine(pfp, "FRONTCOVERTRAY", name) : Error(pfp, "FRONTCOVERTRAY", "FRONTCOVERTRAY");
}

SHORT sPjlBackCoverTray(FRONTPDEV* pfp) {
    const char* name = pszCoverTrayName(Env(pfp).lpBackCoverTray);
    return name ? SetLine(pfp, "BACKCOVERTRAY", name) : Error(pfp, "BACKCOVERTRAY", "BACKCOVERTRAY");
}

SHORT sPjlMediaType(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    BYTE code = SelectedEntry(pfp).bMediaType;
    SetLine(pfp, "MEDIATYPE", pszMediaTypeName(code));
    if (code != 2) return 1;
    if (e.OHPInterLeave_Check != 1) return SetLine(pfp, "OHPINTERLEAVE", "NONE");
    if (e.lpOhpIntlvType == 0)
        SetLine(pfp, "OHPINTERLEAVE", "BLANK");
    else if (e.lpOhpIntlvType == 1)
        SetLine(pfp, "OHPINTERLEAVE", "PRINT");
    const char* tray;
    switch (e.lpOIPaperTray) {
        case 1: tray = "TRAY1"; break;
        case 2: tray = "TRAY2"; break;
        case 258:
        case 270: tray = "TRAY3"; break;
        case 259: tray = "TRAY4"; break;
        case 260: tray = "TRAY5"; break;
        case 4: tray = "MANUALFEED"; break;
        default: tray = "AUTO"; break;
    }
    return SetLine(pfp, "OHPOPTRAY", tray);
}

SHORT sPjlSmoothing(FRONTPDEV* pfp) {
    static const char* const kNames[] = {"OFF", "TYPE1", "TYPE2", "TYPE3"};
    BYTE v = Env(pfp).lpSmoothing;
    if (v < 1 || v > 4) return Error(pfp, "SMOOTHING", "SMOOTHING");
    return SetLine(pfp, "SMOOTHING", kNames[v - 1]);
}

SHORT sPjlMediaWeight(FRONTPDEV* pfp) { return SetLine(pfp, "MEDIAWEIGHT", pszMediaWeightName(SelectedEntry(pfp).bMediaType)); }

SHORT sPjlMediaColor(FRONTPDEV* pfp) { return SetLine(pfp, "MEDIACOLOR", pszMediaColorName(SelectedEntry(pfp).bMediaType)); }

SHORT sPjlNumbering(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.CopyNo_Check != 1) return 1;
    int density;
    switch (e.lpWMNumDensity) {
        case 1: density = 2; break;
        case 2: density = 3; break;
        case 3: density = 1; break;
        default: return Error(pfp, "PJL_DENSITY", "PJL_DENSITY");
    }
    int start = e.CopyNo_WM_StartC;
    if (e.lpType == 1) {
        const char* pages;
        if (e.lpPrintPageC == 1)
            pages = "ALLPAGES";
        else if (e.lpPrintPageC == 2)
            pages = "FRONTCOVER";
        else
            return Error(pfp, "PJL_PAGE", "PJL_PAGE");
        vStreamPrintf(pfp, "@PJL SET NUMBERING = \"%d,%s,%s,%d\"\n", density, "BLACK", pages, start);
        return 1;
    }
    if (e.lpType == 2) {
        vStreamPrintf(pfp, "@PJL SET WATERMARKNUMBER = %d\n", start);
        return 1;
    }
    Error(pfp, "WATERMARKNUMBER", "WATERMARKNUMBER");
    return Error(pfp, "NUMBERING", "NUMBERING");
}

SHORT sPjlHold(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    JOBDATA& jd = pfp->job;
    const DWORD securePrint = jd.adwIdentityFlags[0];  // 1776
    const DWORD boxStorage = jd.adwIdentityFlags[2];   // 1784

    if (securePrint != 0) {
        WCHAR id[12];
        CopyField(e.szParam221, 11, id);
        char ansi[49];
        if (cbPjlSafeAnsi(id, ansi, 48) > 0) SetLine(pfp, "USERID", ansi);
    }
    switch (e.lpOutputMethod) {
        case 1: return SetLine(pfp, "HOLD", "OFF");
        case 2: {
            if (securePrint == 0) return SetLine(pfp, "HOLD", "OFF");
            SetLine(pfp, "HOLD", "ON");
            SetLine(pfp, "HOLDTYPE", "PRIVATE");
            WCHAR jobId[18];
            CopyField(e.szParam293, 17, jobId);
            char ansi[17];
            if (cbPjlSafeAnsi(jobId, ansi, 16) > 0) vStreamPrintf(pfp, "@PJL SET ZTJOBID = \"%s\"\n", ansi);
            if (e.Secur_Check == 1) return 1;
            WCHAR stored[12], plain[12];
            CopyField(e.szParam211, 11, stored);
            UninvertText(stored, plain, SECRET_HOLDKEY);
            SHORT r = CipherLine(pfp, "HOLDKEY", plain);
            vWipeSecret(stored, sizeof(stored));
            vWipeSecret(plain, sizeof(plain));
            return r;
        }
        case 3:
        case 4: {
            if (boxStorage == 0) return SetLine(pfp, "HOLD", "OFF");
            SetLine(pfp, "BOXHOLD", e.lpOutputMethod == 3 ? "STORE" : "STOREANDPRINT");
            WCHAR num[11];
            CopyField(e.szParam222, 10, num);
            char ansi[10];
            if (cbPjlSafeAnsi(num, ansi, 9) > 0) SetLine(pfp, "BOXNUM", ansi);
            WCHAR file[257];
            CopyField(e.szParam294, 31, file);
            if (file[0] == 0) CopyField(jd.szDocName, 256, file);
            WCHAR cut[32];
            AnsiRoundTrip(file, 30, cut, 32);
            QuotedUtf8Line(pfp, "BOXFILENAME", cut, 31);
            if (e.UserAuth_Check != 1) SetLine(pfp, "BOXHOLDTYPE", "PUBLIC");
            return 1;
        }
        case 5: {
            SetLine(pfp, "HOLD", "OFF");
            bWriteTimerPrint(pfp);  // the reservation lines (vqcmn/runtime.h)
            return 1;
        }
        case 6:
            SetLine(pfp, "HOLD", "ZTWAITSTORE");
            return SetLine(pfp, "HOLDTYPE", "PUBLIC");
        case 7:
            SetLine(pfp, "HOLD", "ZTPROOF");
            return SetLine(pfp, "HOLDTYPE", "PUBLIC");
        default: return Error(pfp, "OutputMethod", "OUTPUTMETHOD");
    }
}

// The box of the printer's public user: its fixed name. Its key text is a
// setting (bLoadPublicBoxKey); the package installs the same text as the
// name.
const WCHAR kPublicBoxUser[] = u"Zeduda";

SHORT sPjlBoxHoldType(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.UserAuth_Check != 1) return 1;
    const bool isPublic = e.lpAuthUserMode == 1;
    SetLine(pfp, "BOXHOLDTYPE", isPublic ? "PUBLIC" : "PRIVATE");
    WCHAR user[66];
    if (isPublic)
        std::memcpy(user, kPublicBoxUser, sizeof(kPublicBoxUser));
    else
        CopyField(e.szParam300, 65, user);
    if (user[0] != 0) QuotedUtf8Line(pfp, "ZTUSERNAME", user, 65);
    if (e.Secur_Check == 1) return 1;
    WCHAR plain[SECRET_MAX_UNITS + 1] = {};
    if (isPublic) {
        bLoadPublicBoxKey(plain, SECRET_MAX_UNITS + 1);  // no setting: no key line
    } else if (pfp->job.adwIdentityFlags[4] == 1) {  // 1792 box password present
        WCHAR stored[66];
        CopyField(e.szParam302, 65, stored);
        UninvertText(stored, plain, SECRET_BOXKEY);
        vWipeSecret(stored, sizeof(stored));
    }
    SHORT r = 1;
    if (plain[0] != 0 && pfp->job.adwIdentityFlags[4] == 1) r = CipherLine(pfp, "ZTUSERKEY", plain);
    vWipeSecret(plain, sizeof(plain));
    return r;
}

SHORT sPjlBinding(FRONTPDEV* pfp) {
    switch (Env(pfp).bBindPosition) {
        case 2: return SetLine(pfp, "BINDING", "LEFT");
        case 3: return SetLine(pfp, "BINDING", "RIGHT");
        case 4: return SetLine(pfp, "BINDING", "TOP");
        default: return Error(pfp, "BINDING", "BINDING");
    }
}

SHORT sPjlDuplex(FRONTPDEV* pfp) { return SetLine(pfp, "DUPLEX", Env(pfp).lpPRNType == 2 ? "ON" : "OFF"); }

SHORT sPjlLayout(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    const char* name = nullptr;
    if (e.lpPRNType == 3) {
        name = e.POD_OnePerSheet_Check == 1 ? nullptr : "BOOKLET4IN1";
    } else if (e.POD_OnePerSheet_Check == 1) {
        switch (e.lpPOD_OnePerSheet) {
            case 1: name = "NORMAL2IN1"; break;
            case 2: name = "RPT2IN1"; break;
            case 3:
            case 6: name = "RPT2IN1REV2"; break;
            case 4:
            case 5: name = "RPT2IN1REV1"; break;
            default: break;
        }
    } else {
        name = e.AdhesiveBind_Check == 1 ? "ADHESIVE" : "NORMAL";
    }
    return name ? SetLine(pfp, "LAYOUT", name) : Error(pfp, "Layout", "LAYOUT");
}

SHORT sPjlFinish(FRONTPDEV* pfp) { return SetLine(pfp, "FINISH", JobFinish(pfp, "NONE")); }

SHORT sPjlPunch(FRONTPDEV* pfp) { return SetLine(pfp, "PUNCH", Env(pfp).Punch_Check == 1 ? "ON" : "OFF"); }

SHORT sPjlPunchNum(FRONTPDEV* pfp) {
    if (Env(pfp).Punch_Check != 1) return 1;
    return SetLine(pfp, "PUNCHNUM", pszPunchCount(Env(pfp).lpPunchHoles));
}

SHORT sPjlFolding(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    const char* name = "OFF";
    if (e.Saddle_Check == 1) {
        name = "CENTERFOLDIN";
    } else if (e.FoldStaple_Check == 1) {
        // Only 1 to 3 have a meaning; any other value folds nothing.
        name = (e.lpFoldStaple == 1 || e.lpFoldStaple == 3) ? "CENTERFOLDIN" : "OFF";
    } else if (e.Fold_Check == 1) {
        switch (e.lpFold) {
            case 11: name = "CENTERFOLDIN"; break;
            case 12: name = "CENTERFOLDOUT"; break;
            case 20:
            case 21:
            case 22: name = "ZFOLD"; break;
            case 31: name = "LETTERFOLDIN"; break;
            case 32: name = "LETTERFOLDOUT"; break;
            case 33: name = "ZIGZAGIN"; break;
            case 34: name = "ZIGZAGOUT"; break;
            case 41: name = "DOUBLEPARALLELIN"; break;
            case 42: name = "DOUBLEPARALLELOUT"; break;
            case 51: name = "GATEFOLDIN"; break;
            case 52: name = "GATEFOLDOUT"; break;
            case 111: name = "MULTILETTERFOLDIN"; break;
            case 112: name = "MULTILETTERFOLDOUT"; break;
            case 121: name = "MULTICENTERFOLD"; break;
            default: return Error(pfp, "FOLDING", "FOLDING");
        }
    }
    return SetLine(pfp, "FOLDING", name);
}

SHORT sPjlFeedDirection(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    const char* name = "AUTO";
    if (e.Fold_Check == 1 && e.lpFold >= 20 && e.lpFold <= 22) {
        static const char* const kZ[] = {"AUTO", "LEF", "SEF"};
        name = kZ[e.lpFold - 20];
    } else if (Priv(pfp).lpPDLType != 0 && bIsRotatedPaperCode(Priv(pfp).lpOutputPaper)) {
        name = "SEF";
    }
    return SetLine(pfp, "FEEDDIRECTION", name);
}

SHORT sPjlInfoNin1(FRONTPDEV* pfp) {
    if (Env(pfp).Nup_Check != 1) return SetLine(pfp, "INFONIN1", "NONE");
    switch (Priv(pfp).lpLayout) {
        case 5: return SetLine(pfp, "INFONIN1", "N6");
        case 6: return SetLine(pfp, "INFONIN1", "N9");
        case 7: return SetLine(pfp, "INFONIN1", "N16");
        case 8: return SetLine(pfp, "INFONIN1", "N2");
        case 10: return SetLine(pfp, "INFONIN1", "N4");
        default: return Error(pfp, "INFONIN1", "INFONIN1");
    }
}

SHORT sPjlSectionName(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.SecMana_Check != 1) return 1;
    WCHAR name[10];
    CopyField(e.szParam301, 9, name);
    char ansi[9];
    cbPjlSafeAnsi(name, ansi, 8);
    vStreamPrintf(pfp, "@PJL SET ZTSECTIONNAME = \"%s\"\n", ansi);
    return 1;
}

SHORT sPjlSectionKey(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.SecMana_Check != 1 || e.Secur_Check == 1) return 1;
    WCHAR stored[10], plain[10];
    CopyField(e.szParam303, 9, stored);
    UninvertText(stored, plain, SECRET_SECTIONKEY);
    SHORT r = CipherLine(pfp, "ZTSECTIONKEY", plain);
    vWipeSecret(stored, sizeof(stored));
    vWipeSecret(plain, sizeof(plain));
    return r;
}

SHORT sPjlDriverJobId(FRONTPDEV* pfp) {
    WCHAR id[33];
    CopyField(pfp->job.szJobId, 32, id);
    if (id[0] == 0) return 1;
    char ansi[32];
    cbPjlSafeAnsi(id, ansi, 31);
    vStreamPrintf(pfp, "@PJL SET DRIVERJOBID = \"%s\"\n", ansi);
    return 1;
}

// ---- per-page set lines (row 55) ----------------------------------------------------------

SHORT ItemShort(const BYTE* item, int off) {
    SHORT v;
    std::memcpy(&v, item + off, sizeof(v));
    return v;
}

// The item's page list with every page number raised by the tab sheets the
// program puts before it, at most 20 characters; FALSE when the line is
// left out.
bool RewritePageList(FRONTPDEV* pfp, const BYTE* item, bool bumpFirst, char* out) {
    WCHAR list[22];
    CopyField(item + PPI_PAGELIST, 21, list);
    char text[64];
    int len = 0;
    bool first = true;
    bool cut = false;
    for (int i = 0; list[i] != 0 && !cut;) {
        WCHAR c = list[i];
        if (c >= u'0' && c <= u'9') {
            long value = 0;
            while (list[i] >= u'0' && list[i] <= u'9') {
                if (value < 100000) value = value * 10 + (list[i] - u'0');
                ++i;
            }
            long raised = value + sTabSheetsBefore(pfp, static_cast<int>(value));
            if (first && bumpFirst) ++raised;
            if (raised > 9999) {
                bool endsRange = len > 0 && text[len - 1] == '-';
                if (!endsRange) {
                    if (first) return false;
                    cut = true;
                    break;
                }
                raised = 9999;
            }
            char num[8];
            int n = snprintf(num, sizeof(num), "%ld", raised);
            if (len + n > 20) return false;
            std::memcpy(text + len, num, static_cast<size_t>(n));
            len += n;
            first = false;
        } else {
            if (c < 0x20 || c >= 0x7F || c == u'"') return false;  // not a page-list character
            if (len + 1 > 20) return false;
            text[len++] = static_cast<char>(c);
            ++i;
        }
    }
    if (first) return false;  // no number at all
    text[len] = 0;
    std::memcpy(out, text, static_cast<size_t>(len) + 1);
    return true;
}

const SOURCEMEDIA& EntryForTray(FRONTPDEV* pfp, SHORT tray) {
    ENVEXTRA& e = Env(pfp);
    for (int i = 0; i < 10; ++i)
        if (e.aSourceMedia[i].sPaperSource == tray) return e.aSourceMedia[i];
    return e.aSourceMedia[0];
}

SHORT sPjlPerPageSet(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.InterSheet_Check != 1) return 1;
    DWORD count = 0;
    if (!bGetItemCount(&pfp->job, &pfp->hd.dm, &count) || count == 0 || count > PP_MAX_ITEMS) return 1;
    DWORD tab[2] = {};
    bGetTabSettings(&pfp->job, tab);
    const BYTE tabsPerSet = static_cast<BYTE>(tab[0] >> 16);
    for (DWORD i = 0; i < count; ++i) {
        BYTE item[PP_ITEM_SIZE];
        if (!bGetItem(&pfp->job, &pfp->hd.dm, static_cast<int>(i), item)) continue;
        if (item[PPI_ENABLED] != 1) continue;
        const SHORT kind = ItemShort(item, PPI_KIND);
        const bool tabFlag = ItemShort(item, PPI_HASTAB) != 0;
        WCHAR tabText[2];
        CopyField(item + PPI_TABTEXT, 1, tabText);
        const bool hasTabText = tabFlag && tabText[0] != 0;

        const char* mode = "PRINT";
        const char* duplex = "OFF";
        switch (kind) {
            case 2: break;
            case 3: duplex = "ON"; break;
            case 4: duplex = e.lpPRNType == 2 ? "ON" : "OFF"; break;
            default: mode = hasTabText ? "PRINT" : "BLANK"; break;
        }
        const char* binding = e.bBindPosition == 3 ? "RIGHT" : (e.bBindPosition == 4 ? "TOP" : "LEFT");
        SHORT tray = ItemShort(item, PPI_TRAY);
        if (tray == PP_TRAY_JOB) tray = e.sPaperSource;
        const SOURCEMEDIA& entry = EntryForTray(pfp, tray);
        char tabName[8] = "NONE";
        if (tabFlag) {
            if (tabsPerSet == 1)
                snprintf(tabName, sizeof(tabName), "TAB");
            else if (tabsPerSet >= 2 && tabsPerSet <= 15)
                snprintf(tabName, sizeof(tabName), "TAB%d", tabsPerSet);
            else
                snprintf(tabName, sizeof(tabName), "TAB5");
        }
        const SHORT finishCode = ItemShort(item, PPI_FINISH);
        const char* finish;
        if (finishCode >= 1 && finishCode <= 4)
            finish = pszStaplePosition(e.bBindPosition, finishCode);
        else if (finishCode == 11)
            finish = "OFF";
        else if (finishCode == 12)
            finish = JobStaplePosition(pfp);
        else
            finish = JobFinish(pfp, "OFF");
        const SHORT punchCode = ItemShort(item, PPI_PUNCH);
        const char* punch;
        if (punchCode == 11)
            punch = "OFF";
        else if (punchCode == 12)
            punch = pszPunchCount(e.lpPunchHoles);
        else
            punch = e.Punch_Check == 1 ? pszPunchCount(e.lpPunchHoles) : "OFF";
        const char* setEnd = ItemShort(item, PPI_SETEND) == 1 ? "END" : "CONT";
        char pages[24];
        if (!RewritePageList(pfp, item, kind == PPK_INSERT_AFTER && hasTabText, pages)) continue;

        char line[256];
        snprintf(line, sizeof(line), "@PJL SET PERPAGESET%d = \"%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\"\n",
                      static_cast<int>(i + 1), mode, binding, duplex, pszMediaSourceName(tray),
                      pszMediaTypeName(entry.bMediaType), pszMediaWeightName(entry.bMediaType),
                      pszMediaColorName(entry.bMediaType), entry.bPunch == 1 ? "ON" : "OFF", tabName, finish, punch,
                      setEnd, pages);
        vStreamPrintf(pfp, "%s", line);
    }
    return 1;
}

// Rows the seventh model column never selects: this build writes nothing for them.
SHORT sPjlNotInModel(FRONTPDEV*) { return 1; }

// Writer numbers are row + 1.
const PFNPJLWRITER kWriters[PJL_ROWS] = {
    sPjlStringCodeSet,   // 0
    sPjlJobName,         // 1
    sPjlUserName,        // 2
    sPjlZtCoe,           // 3
    sPjlResolution,      // 4
    sPjlCopies,          // 5
    sPjlPaper,           // 6
    sPjlOrientation,     // 7
    sPjlMediaSource,     // 8
    sPjlJobOffset,       // 9
    sPjlOutBin,          // 10
    sPjlNotInModel,      // 11 PERPAGESET (covers)
    sPjlFrontCoverMode,  // 12
    sPjlBackCoverMode,   // 13
    sPjlFrontCoverTray,  // 14
    sPjlBackCoverTray,   // 15
    sPjlMediaType,       // 16
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 17 .. 19
    sPjlSmoothing,       // 20
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 21 .. 24
    sPjlMediaWeight,     // 25
    sPjlMediaColor,      // 26
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 27 .. 31
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,                  // 32 .. 35
    sPjlNumbering,       // 36
    sPjlNotInModel, sPjlNotInModel,  // 37, 38
    sPjlHold,            // 39
    sPjlBoxHoldType,     // 40
    sPjlBinding,         // 41
    sPjlDuplex,          // 42
    sPjlLayout,          // 43
    sPjlFinish,          // 44
    sPjlPunch,           // 45
    sPjlPunchNum,        // 46
    sPjlFolding,         // 47
    sPjlNotInModel, sPjlNotInModel,  // 48, 49
    sPjlFeedDirection,   // 50
    sPjlNotInModel,      // 51
    sPjlInfoNin1,        // 52
    sPjlNotInModel, sPjlNotInModel,  // 53, 54
    sPjlPerPageSet,      // 55
    sPjlNotInModel, sPjlNotInModel,  // 56, 57
    sPjlSectionName,     // 58
    sPjlSectionKey,      // 59
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 60 .. 64
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 65 .. 69
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 70 .. 74
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 75 .. 79
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 80 .. 84
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 85 .. 89
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 90 .. 94
    sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel, sPjlNotInModel,  // 95 .. 99
    sPjlDriverJobId,     // 100
};

}  // namespace

PFNPJLWRITER pfnPjlWriter(DWORD dwWriter) {
    if (dwWriter < 1 || dwWriter > PJL_ROWS) return nullptr;
    return kWriters[dwWriter - 1];
}
