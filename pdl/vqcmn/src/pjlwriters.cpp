// The PJL option writers: one per row of PjlOptionTable. Each reads the
// job's DEVMODE copy and JOBDATA, maps the setting to the printer's PJL
// vocabulary and writes its line, its group of lines, an error comment or
// nothing.
#include <cstdio>
#include <cstring>

#include "rx/winbase.h"
#include "settings/pagelist.h"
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

// The job's printer, whose cipher settings the key lines use: the handle
// GDI gave the renderer's DrvEnablePDEV (the first field of its service
// table, kept at offset 16).
HANDLE JobPrinter(FRONTPDEV* pfp) { return pvFromHandle(pfp->hd.dwRenderContext); }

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
// that held the secret is cleared before returning. A secret that cannot
// be written (no key table is set) refuses the job: the printer would take
// the job without the secret that guards it.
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
    BOOL ok = EncipherSecret(buf, 64, 1, &cbOut, 3, Env(pfp).lpEngine, JobPrinter(pfp));
    SHORT result;
    if (!ok || cbOut != PJL_CIPHER_BYTES) {
        vStreamPrintf(pfp, "@PJL COMMENT \"Error (%s):No cipher key is set. %s was not set.\"\n", key, key);
        vRefuseJob(pfp);
        result = 0;
    } else if (ContainsUel(buf, cbOut)) {
        // The printer would leave PJL in the middle of the value.
        vStreamPrintf(pfp, "@PJL COMMENT \"Error (%s):Enciphered value not writable. %s was not set.\"\n", key, key);
        vRefuseJob(pfp);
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
        // Without the setting the public box's key line cannot be written:
        // a box job that has one is refused, as one without its cipher key.
        if (!bLoadPublicBoxKey(plain, SECRET_MAX_UNITS + 1, JobPrinter(pfp)) && pfp->job.adwIdentityFlags[4] == 1) {
            vStreamPrintf(pfp, "@PJL COMMENT \"Error (ZTUSERKEY):No public box key is set. ZTUSERKEY was not set.\"\n");
            vRefuseJob(pfp);
            return 0;
        }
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

// ---- rows the seventh model column never selects ------------------------------------------
//
// No model of this family selects these rows, so no job writes them; each
// writer is built as the row list names it and follows the family's shape:
// one setting (or one group of settings), one value-name mapping, and the
// row's error comment for a value outside the mapping.

// "ON" for 1, "OFF" for 0, null for anything else.
const char* OnOff(BYTE v) { return v == 1 ? "ON" : (v == 0 ? "OFF" : nullptr); }

// A check setting written as "ON"/"OFF".
SHORT CheckLine(FRONTPDEV* pfp, const char* key, BYTE v) {
    const char* name = OnOff(v);
    return name ? SetLine(pfp, key, name) : Error(pfp, key, key);
}

// The name of value v in a table of n names starting at value first, or null.
const char* NameOf(int v, int first, const char* const* names, int n) {
    return v >= first && v < first + n ? names[v - first] : nullptr;
}

// One cover's per-page set line (row 11): the cover's print mode, the
// job's binding, one-sided, its tray and that tray's paper-type entry, no
// tab, the job's finishing and punching, and the cover named as its page.
void CoverPerPageSet(FRONTPDEV* pfp, int line, BYTE mode, SHORT tray, const char* page) {
    ENVEXTRA& e = Env(pfp);
    const SOURCEMEDIA& entry = EntryForTray(pfp, tray);
    const char* binding = e.bBindPosition == 3 ? "RIGHT" : (e.bBindPosition == 4 ? "TOP" : "LEFT");
    vStreamPrintf(pfp, "@PJL SET PERPAGESET%d = \"%s,%s,OFF,%s,%s,%s,%s,%s,NONE,%s,%s,CONT,%s\"\n", line,
                  mode == 3 ? "PRINT" : "BLANK", binding, pszMediaSourceName(tray),
                  pszMediaTypeName(entry.bMediaType), pszMediaWeightName(entry.bMediaType),
                  pszMediaColorName(entry.bMediaType), entry.bPunch == 1 ? "ON" : "OFF", JobFinish(pfp, "OFF"),
                  e.Punch_Check == 1 ? pszPunchCount(e.lpPunchHoles) : "OFF", page);
}

// Row 11: the per-page set lines of the front and back covers (nothing for
// a cover of mode 1, "NONE").
SHORT sPjlCoverPerPageSet(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (!CoverModeName(e.lpFrontCover) || !CoverModeName(e.lpBackCover)) return Error(pfp, "PERPAGESET", "PERPAGESET");
    int line = 1;
    if (e.lpFrontCover != 1) CoverPerPageSet(pfp, line++, e.lpFrontCover, e.lpFrontCoverTray, "FRONTCOVER");
    if (e.lpBackCover != 1) CoverPerPageSet(pfp, line, e.lpBackCover, e.lpBackCoverTray, "BACKCOVER");
    return 1;
}

// Row 17: the output face by lpOutputOrder (1 face down, 2 face up), and
// the reversed page order that face-up output needs.
SHORT sPjlOutputMode(FRONTPDEV* pfp) {
    switch (Env(pfp).lpOutputOrder) {
        case 1: SetLine(pfp, "OUTPUTMODE", "FACEDOWN"); return SetLine(pfp, "NTO1", "OFF");
        case 2: SetLine(pfp, "OUTPUTMODE", "FACEUP"); return SetLine(pfp, "NTO1", "ON");
        default: return Error(pfp, "OUTPUTMODE", "OUTPUTMODE");
    }
}

// Row 18: with Density_Check 1, Density 1 to 7 as "LEVEL1" to "LEVEL7".
SHORT sPjlLowDensity(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.Density_Check != 1) return 1;
    if (e.Density < 1 || e.Density > 7) return Error(pfp, "LOWDENSITY", "LOWDENSITY");
    vStreamPrintf(pfp, "@PJL SET LOWDENSITY = LEVEL%d\n", static_cast<int>(e.Density));
    return 1;
}

// Row 19: the printer's own toner save (EngSaveToner_Check).
SHORT sPjlTonerSave(FRONTPDEV* pfp) { return CheckLine(pfp, "TONERSAVE", Env(pfp).EngSaveToner_Check); }

// One side of row 21: the inserter tray (301 "PITRAY1", 302 "PITRAY2") and
// the number of inserted sheets, or "OFF".
SHORT InserterLines(FRONTPDEV* pfp, const char* key, const char* pagesKey, BYTE check, SHORT tray, BYTE sheets) {
    if (check != 1) return SetLine(pfp, key, "OFF");
    const char* name = tray == 301 ? "PITRAY1" : (tray == 302 ? "PITRAY2" : nullptr);
    if (!name) return Error(pfp, key, key);
    SetLine(pfp, key, name);
    vStreamPrintf(pfp, "@PJL SET %s = %d\n", pagesKey, static_cast<int>(sheets));
    return 1;
}

// Row 21: the inserter's front and back sheets.
SHORT sPjlInserter(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    SHORT front = InserterLines(pfp, "PIFRONT", "PIFRONTPAGES", e.FrontCoverSheet_Check, e.lpFrontPITray, e.FrontMaisu);
    SHORT back = InserterLines(pfp, "PIBACK", "PIBACKPAGES", e.BackCoverSheet_Check, e.lpBackPITray, e.BackMaisu);
    return front && back ? 1 : 0;
}

// Row 22: who shifts the image (lpImgShiftMode 0 the controller, 1 the
// engine), or "OFF".
SHORT sPjlImageShift(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.ImageShift_Check != 1) return SetLine(pfp, "IMAGESHIFT", "OFF");
    static const char* const kModes[] = {"CONTROLLER", "ENGINE"};
    const char* name = NameOf(e.lpImgShiftMode, 0, kModes, 2);
    return name ? SetLine(pfp, "IMAGESHIFT", name) : Error(pfp, "IMAGESHIFT", "IMAGESHIFT");
}

// Row 23: the controller's shift of the front and back sides: direction
// (left/right 0 "LEFT", 1 "RIGHT"; up/down 0 "UP", 1 "DOWN") and amount of
// each, page interval and output offset; the back "AUTO" when it follows
// the front.
SHORT sPjlImageShiftInfo(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.ImageShift_Check != 1 || e.lpImgShiftMode != 0) return 1;
    static const char* const kLr[] = {"LEFT", "RIGHT"};
    static const char* const kUd[] = {"UP", "DOWN"};
    const char* lrF = NameOf(e.lpImgShiftDirectLRF, 0, kLr, 2);
    const char* udF = NameOf(e.lpImgShiftDirectUDF, 0, kUd, 2);
    const char* lrB = NameOf(e.lpImgShiftDirectLRB, 0, kLr, 2);
    const char* udB = NameOf(e.lpImgShiftDirectUDB, 0, kUd, 2);
    if (!lrF || !udF || (e.ImgShiftBackAuto_Check != 1 && (!lrB || !udB)))
        return Error(pfp, "IMAGESHIFTINFO", "IMAGESHIFTINFO");
    vStreamPrintf(pfp, "@PJL SET IMAGESHIFTINFO = \"%s,%d,%s,%d,%d,%d,", lrF, static_cast<int>(e.ImgShiftValueLRF),
                  udF, static_cast<int>(e.ImgShiftValueUDF), static_cast<int>(e.ImgShiftPageIntervalF),
                  static_cast<int>(e.ImgShiftOutOffsetF));
    if (e.ImgShiftBackAuto_Check == 1)
        vStreamPrintf(pfp, "AUTO\"\n");
    else
        vStreamPrintf(pfp, "%s,%d,%s,%d,%d,%d\"\n", lrB, static_cast<int>(e.ImgShiftValueLRB), udB,
                      static_cast<int>(e.ImgShiftValueUDB), static_cast<int>(e.ImgShiftPageIntervalB),
                      static_cast<int>(e.ImgShiftOutOffsetB));
    return 1;
}

// Row 24: where a wide paper prints (lpWidePaperPos 0 to 2).
SHORT sPjlPrintPosition(FRONTPDEV* pfp) {
    static const char* const kNames[] = {"LEFT", "MIDDLE", "RIGHT"};
    const char* name = NameOf(Env(pfp).lpWidePaperPos, 0, kNames, 3);
    return name ? SetLine(pfp, "PRINTPOSITION", name) : Error(pfp, "PRINTPOSITION", "PRINTPOSITION");
}

// Rows 27 and 28: the selected paper-type entry punched, or letterhead
// (media type 9) as preprinted paper.
SHORT sPjlMediaPrepunched(FRONTPDEV* pfp) {
    return SetLine(pfp, "MEDIAPREPUNCHED", SelectedEntry(pfp).bPunch == 1 ? "ON" : "OFF");
}

SHORT sPjlMediaPreprinted(FRONTPDEV* pfp) {
    return SetLine(pfp, "MEDIAPREPRINTED", SelectedEntry(pfp).bMediaType == 9 ? "ON" : "OFF");
}

// Row 29 (print jobs): no PC fax.
SHORT sPjlPcFaxOff(FRONTPDEV* pfp) {
    SetLine(pfp, "PCFAXMODE", "OFF");
    SetLine(pfp, "PCFAXPAS", "OFF");
    return SetLine(pfp, "PCFAXDLY", "OFF");
}

// Rows 30 and 31 (fax jobs): PC fax on; its code for the recipient's box
// ("PAS") on when the job sends a sub-address or a sender id.
SHORT sPjlPcFaxMode(FRONTPDEV* pfp) { return SetLine(pfp, "PCFAXMODE", "ON"); }

SHORT sPjlPcFaxPas(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    return SetLine(pfp, "PCFAXPAS", e.SubAddress == 1 || e.SenderID == 1 ? "ON" : "OFF");
}

// A quoted fax text of the DEVMODE (20 characters), at most 20 bytes.
void FaxTextLine(FRONTPDEV* pfp, const char* key, const WCHAR* field) {
    WCHAR text[21];
    CopyField(field, 20, text);
    char ansi[21];
    cbPjlSafeAnsi(text, ansi, 20);
    vStreamPrintf(pfp, "@PJL SET %s = \"%s\"\n", key, ansi);
}

// Row 32: the delayed transmission (bTimeH:bTimeM; 0:00 sends at once), the
// sub-address and the sender id when the job gives them.
SHORT sPjlPcFaxDelay(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    SHORT r = 1;
    if (e.bTimeH > 23 || e.bTimeM > 59) {
        r = Error(pfp, "PCFAXTIM", "PCFAXTIM");
    } else if (e.bTimeH == 0 && e.bTimeM == 0) {
        SetLine(pfp, "PCFAXDLY", "OFF");
    } else {
        SetLine(pfp, "PCFAXDLY", "ON");
        // The stream's formatter has no widths: two digits each by hand.
        vStreamPrintf(pfp, "@PJL SET PCFAXTIM = \"%d%d:%d%d\"\n", e.bTimeH / 10, e.bTimeH % 10, e.bTimeM / 10,
                      e.bTimeM % 10);
    }
    if (e.SubAddress == 1) FaxTextLine(pfp, "PCFAXSA", e.szSubAddress);
    if (e.SenderID == 1) FaxTextLine(pfp, "PCFAXSID", e.szSenderID);
    return r;
}

// Row 33: the fax number of each recipient (bytes 44 to 87 of its record,
// in the ANSI code page), numbered from 1.
SHORT sPjlPcFaxNumbers(FRONTPDEV* pfp) {
    const JOBDATA& jd = pfp->job;
    const DWORD n = jd.dwRecipientCount <= 100 ? jd.dwRecipientCount : 100;
    for (DWORD i = 0; i < n; ++i) {
        char number[45];
        std::memcpy(number, jd.abRecipients[i] + 44, 44);
        number[44] = 0;
        WCHAR wide[45] = {};
        pszAnsiToWide(wide, number, 44);
        char safe[45];
        cbPjlSafeAnsi(wide, safe, 44);
        vStreamPrintf(pfp, "@PJL SET PCFAXNUM%d = \"%s\"\n", static_cast<int>(i + 1), safe);
    }
    return 1;
}

// Pages of a stamp: 1 every page, 2 the first page only.
const char* StampPages(BYTE v) { return v == 1 ? "ALLPAGES" : (v == 2 ? "FIRSTPAGE" : nullptr); }

// Row 34: the date stamp and its pages, or "OFF".
SHORT sPjlDateStamp(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.Date_Time_Check != 1) return SetLine(pfp, "DATESTAMP", "OFF");
    const char* pages = StampPages(e.lpPrintPageD);
    return pages ? SetLine(pfp, "DATESTAMP", pages) : Error(pfp, "DATESTAMP", "DATESTAMP");
}

// Row 35: the page-number stamp: its pages, the first number and the page
// it starts on; or "OFF".
SHORT sPjlPageStamp(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.PageNo_Check != 1) return SetLine(pfp, "PAGESTAMP", "OFF");
    const char* pages = StampPages(e.lpPrintPageP);
    if (!pages) return Error(pfp, "PAGESTAMP", "PAGESTAMP");
    vStreamPrintf(pfp, "@PJL SET PAGESTAMP = \"%s,%d,%d\"\n", pages, static_cast<int>(e.PageNo_WM_StartP),
                  static_cast<int>(e.PageNo_WM_PrintStartP));
    return 1;
}

// Row 37: the stamp mode: its background pattern (lpJimonPattern, 0 none),
// the date and time, and its stamp (lpJimonStamp 0 a common stamp, 1 a
// registered one, by number); or "OFF".
SHORT sPjlJimonMode(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.JimonMode_Check != 1) return SetLine(pfp, "JIMONMODE", "OFF");
    const char* dateTime = OnOff(e.JimonDateTime_Check);
    const bool stamp = e.JimonStamp_Check == 1;
    if (!dateTime || (stamp && e.lpJimonStamp > 1)) return Error(pfp, "JIMONMODE", "JIMONMODE");
    SetLine(pfp, "JIMONMODE", "ON");
    SetLine(pfp, "JIMONPATTERN", e.lpJimonPattern != 0 ? "ON" : "OFF");
    if (e.lpJimonPattern != 0)
        vStreamPrintf(pfp, "@PJL SET JIMONPATTERNINDEX = %d\n", static_cast<int>(e.lpJimonPattern));
    SetLine(pfp, "JIMONDATETIME", dateTime);
    if (!stamp) return SetLine(pfp, "JIMONCHARACTER", "OFF");
    vStreamPrintf(pfp, "@PJL SET JIMONCHARACTER = %s%d\n", e.lpJimonStamp == 0 ? "COMMON" : "REGISTERED",
                  static_cast<int>(e.lpJimonStamp == 0 ? e.lpJimonComStamp : e.lpJimonRegStamp));
    return 1;
}

// Row 38: the wait mode (lpWaitMode 1 or 2), or "OFF".
SHORT sPjlWait(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.WaitMode_Check != 1) return SetLine(pfp, "WAIT", "OFF");
    static const char* const kNames[] = {"TYPE1", "TYPE2"};
    const char* name = NameOf(e.lpWaitMode, 1, kNames, 2);
    return name ? SetLine(pfp, "WAIT", name) : Error(pfp, "WAIT", "WAIT");
}

// Rows 48, 49, 51, 57 and 60: one check each.
SHORT sPjlCenterErase(FRONTPDEV* pfp) { return CheckLine(pfp, "CENTERERASE", Env(pfp).CenterErase_Check); }
SHORT sPjlTrim(FRONTPDEV* pfp) { return CheckLine(pfp, "TRIM", Env(pfp).Trim_Check); }
SHORT sPjlReprintable(FRONTPDEV* pfp) { return CheckLine(pfp, "REPRINTABLE", Env(pfp).RePrint_Check); }
SHORT sPjlPileMode(FRONTPDEV* pfp) { return CheckLine(pfp, "PILEMODE", Env(pfp).PilePermit_Check); }
SHORT sPjlGlossyMode(FRONTPDEV* pfp) { return CheckLine(pfp, "GLOSSYMODE", Env(pfp).GlossMode_Check); }

// Row 53: chapters: the pages that start one (slot 2 of the page lists, at
// most 30), or "OFF".
SHORT sPjlChapter(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.Chapter_Check != 1) return SetLine(pfp, "CHAPTERMODE", "OFF");
    PAGELIST list;
    std::memcpy(&list, e.pagenumStr, sizeof(list));
    SHORT pages[30];
    int n = 0;
    if (!bGetPageListSlot(&list, 2, &n, pages) || n <= 0 || n > 30) return Error(pfp, "CHAPTER", "CHAPTER");
    SetLine(pfp, "CHAPTERMODE", "ON");
    vStreamPrintf(pfp, "@PJL SET CHAPTER = \"");
    vStreamPrintf(pfp, "%d", static_cast<int>(pages[0]));
    for (int i = 1; i < n; ++i) vStreamPrintf(pfp, ",%d", static_cast<int>(pages[i]));
    vStreamPrintf(pfp, "\"\n");
    return 1;
}

// Row 54: tandem printing on two engines, splitting the copies (lpTandemMode
// 0) or the pages (1); or "OFF".
SHORT sPjlTandem(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.TandemMode_Check != 1) return SetLine(pfp, "TANDEM", "OFF");
    static const char* const kNames[] = {"COPYSPLIT", "PAGESPLIT"};
    const char* name = NameOf(e.lpTandemMode, 0, kNames, 2);
    return name ? SetLine(pfp, "TANDEM", name) : Error(pfp, "TANDEM", "TANDEM");
}

// Row 56: the job delivered in parts of CyclePage pages (1 to 9999), or
// "OFF".
SHORT sPjlPageLoop(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.JobPartition_Check != 1) return SetLine(pfp, "PAGELOOP", "OFF");
    if (e.CyclePage < 1 || e.CyclePage > 9999) return Error(pfp, "PAGELOOP", "PAGELOOP");
    vStreamPrintf(pfp, "@PJL SET PAGELOOP = %d\n", static_cast<int>(e.CyclePage));
    return 1;
}

// Row 61: the exposure (lpExposureType 0 auto, 1 text, 2 photo).
SHORT sPjlExposure(FRONTPDEV* pfp) {
    static const char* const kNames[] = {"AUTO", "TEXT", "PHOTO"};
    const char* name = NameOf(Env(pfp).lpExposureType, 0, kNames, 3);
    return name ? SetLine(pfp, "EXPOSURE", name) : Error(pfp, "EXPOSURE", "EXPOSURE");
}

// Row 62: two-colour printing (lpColorMode 3) and its second colour
// (lp2Color 0 to 5); otherwise "OFF".
SHORT sPjlTwoColour(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.lpColorMode != 3) return SetLine(pfp, "MLT2COLOR", "OFF");
    static const char* const kNames[] = {"RED", "GREEN", "BLUE", "CYAN", "MAGENTA", "YELLOW"};
    const char* name = NameOf(e.lp2Color, 0, kNames, 6);
    if (!name) return Error(pfp, "MLT2COLOR", "MLT2COLORCOLOR");
    SetLine(pfp, "MLT2COLOR", "ON");
    return SetLine(pfp, "MLT2COLORCOLOR", name);
}

// Row 63: the quality adjustment (lpAdjustMode 0 automatic, 1 by the
// colour rows below).
SHORT sPjlQualityAdjustMode(FRONTPDEV* pfp) {
    static const char* const kNames[] = {"AUTO", "MANUAL"};
    const char* name = NameOf(Env(pfp).lpAdjustMode, 0, kNames, 2);
    return name ? SetLine(pfp, "QUALITYADJUSTMODE", name) : Error(pfp, "QUALITYADJUSTMODE", "QUALITYADJUSTMODE");
}

// The colour rows 64 to 97: one value of the graph data or of one of the
// three colour records (simple data: the key itself, text data: its "1"
// variant, photo data: its "2" variant).
const char* const kMatchingNames[] = {"AUTO", "VIVID", "NATURAL", "OFF"};
const char* const kScreenNames[] = {"AUTO", "DETAIL", "SMOOTH", "GRADATION"};
const char* const kOnOffNames[] = {"OFF", "ON"};

SHORT NamedColourLine(FRONTPDEV* pfp, const char* key, BYTE v, const char* const* names, int n) {
    const char* name = NameOf(v, 0, names, n);
    return name ? SetLine(pfp, key, name) : Error(pfp, key, key);
}

// An adjustment from -100 to 100.
SHORT LevelLine(FRONTPDEV* pfp, const char* key, SHORT v) {
    if (v < -100 || v > 100) return Error(pfp, key, key);
    vStreamPrintf(pfp, "@PJL SET %s = %d\n", key, static_cast<int>(v));
    return 1;
}

const COLORADJUST& Record(FRONTPDEV* pfp, int r) {
    ENVEXTRA& e = Env(pfp);
    return r == 0 ? e.caSimple : (r == 1 ? e.caText : e.caPhoto);
}

template <int R>
SHORT sPjlMatching(FRONTPDEV* pfp) {
    static const char* const kKeys[] = {"COLORMATCHING", "COLORMATCHING1", "COLORMATCHING2"};
    return NamedColourLine(pfp, kKeys[R], Record(pfp, R).Matching, kMatchingNames, 4);
}
template <int R>
SHORT sPjlScreen(FRONTPDEV* pfp) {
    static const char* const kKeys[] = {"SCREEN", "SCREEN1", "SCREEN2"};
    return NamedColourLine(pfp, kKeys[R], Record(pfp, R).Screen, kScreenNames, 4);
}
template <int R>
SHORT sPjlNeutralGray(FRONTPDEV* pfp) {
    static const char* const kKeys[] = {"NEUGRAY", "NEUGRAY1", "NEUGRAY2"};
    return NamedColourLine(pfp, kKeys[R], Record(pfp, R).PureBlack, kOnOffNames, 2);
}
template <int R>
SHORT sPjlColourSmoothing(FRONTPDEV* pfp) {
    return NamedColourLine(pfp, R == 0 ? "SMOOTHING" : "SMOOTHING2", Record(pfp, R).Smoothing, kOnOffNames, 2);
}

enum LevelField { kBright, kContrast, kChroma, kCyan, kMagenta, kYellow, kBlack };

template <LevelField F, int R>
SHORT sPjlLevel(FRONTPDEV* pfp) {
    static const char* const kKeys[7][3] = {{"BRIGHTNESS", "BRIGHTNESS1", "BRIGHTNESS2"},
                                            {"CONTRAST", "CONTRAST1", "CONTRAST2"},
                                            {"CHROMA", "CHROMA1", "CHROMA2"},
                                            {"ADJUSTCYAN", "ADJUSTCYAN1", "ADJUSTCYAN2"},
                                            {"ADJUSTMAGENTA", "ADJUSTMAGENTA1", "ADJUSTMAGENTA2"},
                                            {"ADJUSTYELLOW", "ADJUSTYELLOW1", "ADJUSTYELLOW2"},
                                            {"ADJUSTBLACK", "ADJUSTBLACK1", "ADJUSTBLACK2"}};
    const COLORADJUST& c = Record(pfp, R);
    const SHORT values[7] = {c.Bright, c.Contrast, c.Saturation, c.Cyan, c.Mgenta, c.Yellow, c.Black};
    return LevelLine(pfp, kKeys[F][R], values[F]);
}

// Rows 64 and 65: the colour matching and the screen of graphs.
SHORT sPjlGraphMatching(FRONTPDEV* pfp) {
    return NamedColourLine(pfp, "COGRP", Env(pfp).GraphColor, kMatchingNames, 4);
}
SHORT sPjlGraphScreen(FRONTPDEV* pfp) { return NamedColourLine(pfp, "SSGRP", Env(pfp).GraphScreen, kScreenNames, 4); }

// Row 98: the image shift of tab sheets (TabIShiftSize), or "OFF".
SHORT sPjlTabImageShift(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.TabIShift_Check != 1) return SetLine(pfp, "TABIMAGESHIFT", "OFF");
    SetLine(pfp, "TABIMAGESHIFT", "ON");
    vStreamPrintf(pfp, "@PJL SET TABIMAGESHIFTINFO = %d\n", static_cast<int>(e.TabIShiftSize));
    return 1;
}

// Row 99: perfect binding: its cover printed (lpPbCoverPrintMode 1) or
// blank (0), two-sided, from which tray, trimmed, and the width of the
// back; or "OFF".
SHORT sPjlPerfectBind(FRONTPDEV* pfp) {
    ENVEXTRA& e = Env(pfp);
    if (e.PerfectBind_Check != 1) return SetLine(pfp, "PERFECTBINDMODE", "OFF");
    static const char* const kCover[] = {"BLANK", "PRINT"};
    const char* cover = NameOf(e.lpPbCoverPrintMode, 0, kCover, 2);
    const char* duplex = OnOff(e.PbCoverDuplex_Check);
    const char* trim = OnOff(e.PbCoverTrim_Check);
    const char* tray = pszCoverTrayName(e.lpPbCoverTray);
    if (!cover || !duplex || !trim || !tray) return Error(pfp, "PERFECTBINDMODE", "PERFECTBINDMODE");
    SetLine(pfp, "PERFECTBINDMODE", "ON");
    SetLine(pfp, "PERFECTBINDCOVER", cover);
    SetLine(pfp, "PERFECTBINDCOVERDUPLEX", duplex);
    SetLine(pfp, "PERFECTBINDCOVERTRAY", tray);
    SetLine(pfp, "PERFECTBINDCOVERTRIM", trim);
    vStreamPrintf(pfp, "@PJL SET PERFECTBINDBACKWIDTH = %d\n", static_cast<int>(e.PbBackCoverWidth));
    return 1;
}

// Writer numbers are row + 1.
const PFNPJLWRITER kWriters[PJL_ROWS] = {
    sPjlStringCodeSet,    // 0
    sPjlJobName,          // 1
    sPjlUserName,         // 2
    sPjlZtCoe,            // 3
    sPjlResolution,       // 4
    sPjlCopies,           // 5
    sPjlPaper,            // 6
    sPjlOrientation,      // 7
    sPjlMediaSource,      // 8
    sPjlJobOffset,        // 9
    sPjlOutBin,           // 10
    sPjlCoverPerPageSet,  // 11
    sPjlFrontCoverMode,   // 12
    sPjlBackCoverMode,    // 13
    sPjlFrontCoverTray,   // 14
    sPjlBackCoverTray,    // 15
    sPjlMediaType,        // 16
    sPjlOutputMode,       // 17
    sPjlLowDensity,       // 18
    sPjlTonerSave,        // 19
    sPjlSmoothing,        // 20
    sPjlInserter,         // 21
    sPjlImageShift,       // 22
    sPjlImageShiftInfo,   // 23
    sPjlPrintPosition,    // 24
    sPjlMediaWeight,      // 25
    sPjlMediaColor,       // 26
    sPjlMediaPrepunched,  // 27
    sPjlMediaPreprinted,  // 28
    sPjlPcFaxOff,         // 29
    sPjlPcFaxMode,        // 30
    sPjlPcFaxPas,         // 31
    sPjlPcFaxDelay,       // 32
    sPjlPcFaxNumbers,     // 33
    sPjlDateStamp,        // 34
    sPjlPageStamp,        // 35
    sPjlNumbering,        // 36
    sPjlJimonMode,        // 37
    sPjlWait,             // 38
    sPjlHold,             // 39
    sPjlBoxHoldType,      // 40
    sPjlBinding,          // 41
    sPjlDuplex,           // 42
    sPjlLayout,           // 43
    sPjlFinish,           // 44
    sPjlPunch,            // 45
    sPjlPunchNum,         // 46
    sPjlFolding,          // 47
    sPjlCenterErase,      // 48
    sPjlTrim,             // 49
    sPjlFeedDirection,    // 50
    sPjlReprintable,      // 51
    sPjlInfoNin1,         // 52
    sPjlChapter,          // 53
    sPjlTandem,           // 54
    sPjlPerPageSet,       // 55
    sPjlPageLoop,         // 56
    sPjlPileMode,         // 57
    sPjlSectionName,      // 58
    sPjlSectionKey,       // 59
    sPjlGlossyMode,       // 60
    sPjlExposure,         // 61
    sPjlTwoColour,        // 62
    sPjlQualityAdjustMode,  // 63
    sPjlGraphMatching,    // 64
    sPjlGraphScreen,      // 65
    sPjlMatching<0>, sPjlMatching<1>, sPjlMatching<2>,  // 66 .. 68
    sPjlLevel<kBright, 0>, sPjlLevel<kBright, 1>, sPjlLevel<kBright, 2>,        // 69 .. 71
    sPjlLevel<kContrast, 0>, sPjlLevel<kContrast, 1>, sPjlLevel<kContrast, 2>,  // 72 .. 74
    sPjlLevel<kChroma, 0>, sPjlLevel<kChroma, 1>, sPjlLevel<kChroma, 2>,        // 75 .. 77
    sPjlLevel<kCyan, 0>, sPjlLevel<kCyan, 1>, sPjlLevel<kCyan, 2>,              // 78 .. 80
    sPjlLevel<kMagenta, 0>, sPjlLevel<kMagenta, 1>, sPjlLevel<kMagenta, 2>,     // 81 .. 83
    sPjlLevel<kYellow, 0>, sPjlLevel<kYellow, 1>, sPjlLevel<kYellow, 2>,        // 84 .. 86
    sPjlLevel<kBlack, 0>, sPjlLevel<kBlack, 1>, sPjlLevel<kBlack, 2>,           // 87 .. 89
    sPjlNeutralGray<0>, sPjlNeutralGray<1>, sPjlNeutralGray<2>,  // 90 .. 92
    sPjlScreen<0>, sPjlScreen<1>, sPjlScreen<2>,                 // 93 .. 95
    sPjlColourSmoothing<0>, sPjlColourSmoothing<2>,              // 96, 97
    sPjlTabImageShift,    // 98
    sPjlPerfectBind,      // 99
    sPjlDriverJobId,      // 100
};

}  // namespace

PFNPJLWRITER pfnPjlWriter(DWORD dwWriter) {
    if (dwWriter < 1 || dwWriter > PJL_ROWS) return nullptr;
    return kWriters[dwWriter - 1];
}
