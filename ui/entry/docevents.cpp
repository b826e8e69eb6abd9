// The document-event chain: eight handlers in a fixed order, talking to
// the graphics library on the same printer DC through its private escapes.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "docevents_int.h"
#include "entry.h"
#include "entry/formclaims.h"
#include "rx/losses.h"
#include "rx/persons.h"
#include "rx/sqlitedb.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/formforeign.h"
#include "settings/feature_data.h"
#include "settings/formcopies.h"
#include "settings/userpaper.h"
#include "settings/optiondb.h"
#include "settings/regpath.h"
#include "settings/strcache.h"

namespace rxpi {

// ---- escapes -----------------------------------------------------------------------

bool Escape(HDC hdc, ULONG code, int cbIn, const void* pIn, int cbOut, void* pOut) {
    return ExtEscape(hdc, static_cast<int>(code), cbIn, static_cast<LPCSTR>(pIn), cbOut, static_cast<LPSTR>(pOut)) >
           0;
}

bool EscapeByte(HDC hdc, ULONG code, BYTE b) { return Escape(hdc, code, 1, &b, 0, nullptr); }

bool EscapeU32(HDC hdc, ULONG code, DWORD v) { return Escape(hdc, code, 4, &v, 0, nullptr); }

std::unique_ptr<BYTE[]> ReadJobContext(HDC hdc) {
    std::unique_ptr<BYTE[]> p(new (std::nothrow) BYTE[kJobContextSize]());
    if (p && !Escape(hdc, ESC_GET_JOBCONTEXT, 0, nullptr, kJobContextSize, p.get())) p.reset();
    return p;
}

std::unique_ptr<BYTE[]> ReadJobData(HDC hdc) {
    std::unique_ptr<BYTE[]> p(new (std::nothrow) BYTE[kJobDataSize]());
    if (p && !Escape(hdc, ESC_GET_JOBDATA, 0, nullptr, kJobDataSize, p.get())) p.reset();
    return p;
}

bool CancelJob(HDC hdc) { return EscapeByte(hdc, ESC_DROP_OUTPUT, 1) && Escape(hdc, ESC_OVERLAY_OFF, 0, nullptr, 0, nullptr); }

bool FormOff(HDC hdc, bool bPcl5) {
    if (!Escape(hdc, ESC_OVERLAY_OFF, 0, nullptr, 0, nullptr)) return false;
    if (!bPcl5) return true;
    // The PCL 5e renderer took its settings with the form when the DC was
    // made: it runs no macro either (one the printer still holds would print).
    BYTE image[kPcl5SettingsImageSize] = {};
    if (!Escape(hdc, ESC_READ_SETTINGS_IMAGE, 0, nullptr, sizeof image, image)) return false;
    if (image[kPcl5ImageOverlayMode] == 1) return true;
    image[kPcl5ImageOverlayMode] = 1;
    return Escape(hdc, ESC_WRITE_SETTINGS_IMAGE, sizeof image, image, 0, nullptr);
}

namespace {
// The printer's name, asked once per document event.
struct NameCache {
    HANDLE h = nullptr;
    bool valid = false;
    bool ok = false;
    WCHAR name[128] = {};
};
thread_local NameCache t_name;
}  // namespace

bool PrinterNameOf(HANDLE hPrinter, WCHAR* pName, DWORD cch) {
    if (!hPrinter || !pName || cch == 0) return false;
    if (!t_name.valid || t_name.h != hPrinter) {
        t_name = NameCache{};
        t_name.h = hPrinter;
        t_name.ok = bGetPrinterNameOfHandle(hPrinter, t_name.name, 128) != FALSE;
        t_name.valid = true;
    }
    if (!t_name.ok) return false;
    lstrcpynW(pName, t_name.name, static_cast<int>(cch));
    return true;
}

namespace {

// ---- the handlers ------------------------------------------------------------------------

int OnDocEventUserAndPapers(HANDLE hPrinter, HDC hdc, int ev, ULONG, PVOID, ULONG, PVOID) {
    if (ev == DOCUMENTEVENT_STARTDOC) {
        WCHAR szUser[256] = {};
        DWORD cch = 256;
        GetUserNameW(szUser, &cch);
        if (!Escape(hdc, ESC_USER_NAME, 510, szUser, 0, nullptr)) return -1;
        if (!EscapeByte(hdc, ESC_DROP_OUTPUT, 0)) return -1;
        if (!Escape(hdc, ESC_OVERLAY_ON, 0, nullptr, 0, nullptr)) return -1;
    } else if (ev == DOCUMENTEVENT_STARTPAGE) {
        USERPAPERSLOT slots[10] = {};
        // The printer's user papers, each its built-in default unless the
        // user stored one (one read of the list per page).
        USERPAPERLIST list{};
        bLoadUserPapers(hPrinter, &list);
        for (int i = 0; i < 10; ++i) {
            const USERPAPER& up = list.aEntry[i];
            slots[i].lUnit = up.sUnit;
            if (up.sUnit == 2) {
                slots[i].lWidth = up.lWidth;
                slots[i].lLength = up.lLength;
            } else {
                slots[i].lWidth = static_cast<LONG>((static_cast<int64_t>(up.lWidth) * 254 + 500) / 1000);
                slots[i].lLength = static_cast<LONG>((static_cast<int64_t>(up.lLength) * 254 + 500) / 1000);
            }
        }
        if (!Escape(hdc, ESC_USER_PAPERS, sizeof slots, slots, 0, nullptr)) return -1;
    }
    return 1;
}

constexpr const char16_t* kBookModeValues[3] = {u"bGFXMode", u"bPDLType", u"bEnableBPPChange"};
constexpr int kBookModeOffsets[3] = {778, 1410, 1419};

DWORD ReadBookModeValue(LPCWSTR pPrinter, LPCWSTR pValue) {
    HKEY hKey = nullptr;
    DWORD disposition = 0;
    if (!bOpenBookModeKey(pPrinter, &hKey, &disposition)) return 0;
    DWORD v = 0;
    if (disposition == REG_CREATED_NEW_KEY) {
        RegSetValueExW(hKey, pValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    } else {
        DWORD type = 0, cb = sizeof v;
        if (RegQueryValueExW(hKey, pValue, nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb) != ERROR_SUCCESS ||
            type != REG_DWORD)
            v = 0;
    }
    RegCloseKey(hKey);
    return v;
}

int OnDocEventBookMode(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    if (!hPrinter) return 1;
    if (ev != DOCUMENTEVENT_STARTDOC && ev != DOCUMENTEVENT_ABORTDOC && ev != DOCUMENTEVENT_ENDDOCPOST &&
        ev != DOCUMENTEVENT_RESETDCPRE && ev != DOCUMENTEVENT_RESETDCPOST)
        return 1;
    WCHAR szName[CCHDEVICENAME] = {};
    if (!PrinterNameOf(hPrinter, szName, CCHDEVICENAME)) return -1;
    if (ev == DOCUMENTEVENT_RESETDCPRE) {
        // The application's DEVMODE is not ours to change: the changed copy
        // goes out through pvOut and is freed at RESETDCPOST.
        if (cbIn != sizeof(void*) || !pvIn) return 1;
        const DEVMODEW* pIn = *static_cast<DEVMODEW* const*>(pvIn);
        if (!pIn || pIn->dmSize != DRVDEVMODE_PUBLIC_SIZE || pIn->dmDriverExtra != DRVDEVMODE_EXTRA_SIZE ||
            !bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(pIn)))
            return 1;
        BYTE values[3];
        bool any = false;
        for (int i = 0; i < 3; ++i) {
            values[i] = static_cast<BYTE>(ReadBookModeValue(szName, kBookModeValues[i]));
            any = any || values[i];
        }
        if (!any || cbOut != sizeof(void*) || !pvOut) return 1;
        auto* pCopy = static_cast<DRVDEVMODE*>(::operator new(sizeof(DRVDEVMODE), std::nothrow));
        if (!pCopy) return -1;
        std::memcpy(static_cast<void*>(pCopy), pIn, sizeof(DRVDEVMODE));
        for (int i = 0; i < 3; ++i)
            if (values[i]) reinterpret_cast<BYTE*>(pCopy)[kBookModeOffsets[i]] = values[i];
        DRVDEVMODE** slots = BookModeCopies();
        int free = 0;
        while (free < kBookModeCopySlots && slots[free]) ++free;
        if (free == kBookModeCopySlots) {
            ::operator delete(static_cast<void*>(pCopy));
            return 1;  // every slot taken: the DEVMODE stays as given
        }
        slots[free] = pCopy;
        *static_cast<DEVMODEW**>(pvOut) = &pCopy->dm;
        return 1;
    }
    if (ev == DOCUMENTEVENT_RESETDCPOST) {
        if (cbIn == sizeof(void*) && pvIn) {
            DEVMODEW* pGiven = *static_cast<DEVMODEW**>(pvIn);
            DRVDEVMODE** slots = BookModeCopies();
            for (int i = 0; i < kBookModeCopySlots; ++i)
                if (slots[i] && &slots[i]->dm == pGiven) {
                    ::operator delete(static_cast<void*>(slots[i]));
                    slots[i] = nullptr;
                    break;
                }
        }
        return 1;
    }
    DWORD values[3] = {0, 0, 0};
    if (ev == DOCUMENTEVENT_STARTDOC && bIsHostExcel()) {
        auto ctx = ReadJobContext(hdc);
        if (!ctx) return -1;
        const BYTE* dm = ctx.get() + JOBCONTEXT_DEVMODE_OFFSET;
        for (int i = 0; i < 3; ++i) values[i] = dm[kBookModeOffsets[i]];
    }
    HKEY hKey = nullptr;
    DWORD disposition = 0;
    if (bOpenBookModeKey(szName, &hKey, &disposition)) {
        for (int i = 0; i < 3; ++i) {
            // A value that holds what it would get is left alone: most jobs
            // write three zeros over three zeros.
            DWORD stored = 0, type = 0, cb = sizeof stored;
            if (RegQueryValueExW(hKey, kBookModeValues[i], nullptr, &type, reinterpret_cast<BYTE*>(&stored), &cb) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD && cb == sizeof stored && stored == values[i])
                continue;
            RegSetValueExW(hKey, kBookModeValues[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]),
                           sizeof(DWORD));
        }
        RegCloseKey(hKey);
    }
    return 1;
}

int OnDocEventTempFiles(HANDLE hPrinter, HDC hdc, int ev, ULONG, PVOID, ULONG, PVOID) {
    if (ev == DOCUMENTEVENT_ABORTDOC) {
        vDeleteRecordedTempFiles(hPrinter);
        return 1;
    }
    if (ev != DOCUMENTEVENT_STARTDOCPOST && ev != DOCUMENTEVENT_ENDDOCPOST) return 1;
    auto ctx = ReadJobContext(hdc);
    auto data = ReadJobData(hdc);
    if (!ctx || !data) return 0;
    if (!data[kJobDataPaperless]) return 1;
    WCHAR szName[CCHDEVICENAME] = {};
    PrinterNameOf(hPrinter, szName, CCHDEVICENAME);
    if (ev == DOCUMENTEVENT_STARTDOCPOST) {
        WCHAR szDir[MAX_PATH] = {};
        if (!GetTempPathW(MAX_PATH, szDir)) return 0;
        WCHAR szPath[MAX_PATH] = {};
        if (!GetTempFileNameW(szDir, u"eco", 0, szPath)) return 0;
        if (!Escape(hdc, ESC_SET_OUTPUT_FILE, 520, szPath, 0, nullptr)) return 0;
        vSetFaxTempFileCount(szName, 1);
        vSetFaxTempFileName(szName, 0, szPath);
    } else {
        WCHAR szPath[MAX_PATH] = {};
        std::memcpy(szPath, data.get() + kJobDataOutputFile, sizeof szPath);
        szPath[MAX_PATH - 1] = 0;
        bDeleteFileIfPresent(szPath);
        Escape(hdc, ESC_CLEAR_OUTPUT_FILE, 0, nullptr, 0, nullptr);
        vForgetRecordedTempFiles(hPrinter);
    }
    return 1;
}

// Appends a text to a bounded message.
void Append(std::u16string& msg, LPCWSTR p) {
    if (p) msg += p;
}

// Clears a buffer that held a secret (not left to the optimiser).
void WipeText(WCHAR* p, size_t n) {
    volatile WCHAR* v = p;
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}

LPCWSTR TextOr21006(LPCWSTR p) { return p && *p ? p : GetResourceString(21006); }

int OnDocEventSecurePrompt(HANDLE, HDC hdc, int ev, ULONG, PVOID, ULONG, PVOID) {
    if (ev == DOCUMENTEVENT_STARTDOC)
        return Escape(hdc, ESC_USER_CHECK, 0, nullptr, 0, nullptr) ? 1 : -1;
    if (ev != DOCUMENTEVENT_STARTDOCPOST) return 1;
    auto ctx = ReadJobContext(hdc);
    auto data = ReadJobData(hdc);
    if (!ctx || !data) return -1;
    const BYTE* dm = ctx.get() + JOBCONTEXT_DEVMODE_OFFSET;
    const BYTE method = dm[1968];
    DWORD secureOk = 0, boxOk = 0;
    std::memcpy(&secureOk, data.get() + kJobDataSecureConfirm, 4);
    std::memcpy(&boxOk, data.get() + kJobDataBoxConfirm, 4);
    const bool secure = method == 2 && secureOk == 1;
    const bool box = (method == 3 || method == 4) && boxOk == 1;
    if (!secure && !box) return 1;
    if (!LoadResourceLibrary()) return -1;
    auto text = [&](int offset, int cch) {
        std::u16string s(reinterpret_cast<const char16_t*>(dm + offset),
                         reinterpret_cast<const char16_t*>(dm + offset) + cch);
        s.resize(std::char_traits<char16_t>::length(s.c_str()));
        return s;
    };
    // Settings that hold secure print without its ID, or box storage
    // without its box number (kept by an earlier version, or a program's
    // own DEVMODE; the sheet's dialogs refuse both): the printer would hold
    // a job nobody can release, or store it in no box. The job is refused
    // with what is missing and where it is given; nothing of it goes out.
    const bool lacking = secure ? text(1545, 17).empty() : text(1525, 10).empty();
    if (lacking) {
        MessageBoxW(GetActiveWindow(), GetResourceString(secure ? 32030 : 32031),
                    GetResourceString(secure ? 32008 : 32012), MB_OK | MB_ICONSTOP);
        FreeResourceLibrary();
        CancelJob(hdc);
        return -1;
    }
    std::u16string caption, msg;
    if (secure) {
        // The password is never shown: one "*" per character. The buffer that
        // held it in clear is wiped as soon as its length is known.
        WCHAR szPassword[11] = {};
        WCHAR szStored[11] = {};
        std::memcpy(szStored, dm + 1481, sizeof szStored - sizeof(WCHAR));
        CopyScrambledText(szStored, szPassword, 1);
        size_t n = std::char_traits<char16_t>::length(szPassword);
        WipeText(szPassword, 11);
        WipeText(szStored, 11);
        std::u16string shown = n ? std::u16string(n, u'*') : std::u16string(TextOr21006(nullptr));
        caption = GetResourceString(32008);
        Append(msg, GetResourceString(32009));
        Append(msg, GetResourceString(32028));
        Append(msg, TextOr21006(text(1545, 17).c_str()));
        Append(msg, GetResourceString(32011));
        msg += shown;
        Append(msg, GetResourceString(32001));
    } else {
        caption = GetResourceString(32012);
        Append(msg, GetResourceString(32013));
        Append(msg, GetResourceString(method == 3 ? 32014 : 32015));
        Append(msg, GetResourceString(32029));
        // The file name as the printer gets it: a control character (from a
        // program's settings; the box dialog refuses them), which the job's
        // header cannot carry, shows as the blank it becomes there.
        std::u16string boxName = text(1579, 31);
        for (char16_t& ch : boxName)
            if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) ch = u' ';
        Append(msg, TextOr21006(boxName.c_str()));
        Append(msg, GetResourceString(32017));
        Append(msg, TextOr21006(text(1525, 10).c_str()));
        Append(msg, GetResourceString(32001));
    }
    int answer = MessageBoxW(GetActiveWindow(), msg.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION);
    FreeResourceLibrary();
    if (answer != IDCANCEL) return 1;
    // The person cancelled the job: nothing of it goes out, and the job
    // fails (the application's StartDoc), so that it is never taken for a
    // printed one and its port keeps what it had.
    CancelJob(hdc);
    return -1;
}

// The notice of a form the job prints without: the form's language, class,
// colour or its damage, each with the form's path.
UINT FormDroppedText(bool info, INT other, INT cmp, bool damaged) {
    if (damaged) return 29536;
    if (other != 0) return other == DRIVERINFO_LANGUAGE_PCL5 ? 29532 : 29533;
    if (cmp == 2) return 29535;
    return info && bDriverInfoHigherClass() ? 29534 : 29537;
}

// The file opens for reading, or is there but in use.
bool FormFileThere(LPCWSTR path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return true;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

int OnDocEventFormCheck(HANDLE, HDC hdc, int ev, ULONG, PVOID, ULONG, PVOID) {
    if (ev != DOCUMENTEVENT_STARTDOC) return 1;
    auto ctx = ReadJobContext(hdc);
    if (!ctx) return -1;
    const BYTE* dm = ctx.get() + JOBCONTEXT_DEVMODE_OFFSET;
    const BYTE overlay = dm[879], pdl = dm[1410], graphics = dm[778];
    if (overlay != 2 && overlay != 3 && overlay != 4) return 1;
    if (!LoadResourceLibrary()) return -1;
    int r = 1;
    auto notice = [&](UINT id, UINT caption, const WCHAR* path) {
        WCHAR szShown[MAX_PATH] = {};
        vShortenPathForDisplay(szShown, MAX_PATH, path);
        std::unique_ptr<WCHAR[]> msg(new (std::nothrow) WCHAR[16384]());
        if (msg) {
            RxFormatW(msg.get(), 16384, GetResourceString(id), szShown);
            MessageBoxW(GetActiveWindow(), msg.get(), GetResourceString(caption), MB_ICONINFORMATION);
        }
    };
    if (overlay == 2 && pdl == 1 && graphics == 2) {
        // No form is made in PCL 5e vector output: the job is cancelled, and
        // fails, so that it is never taken for printed (nothing reaches the
        // printer, an earlier file at its port stays as it was).
        MessageBoxW(GetActiveWindow(), GetResourceString(29546), GetResourceString(29511), MB_ICONINFORMATION);
        CancelJob(hdc);
        r = -1;
    } else if (overlay == 2) {
        // A job writes over a file at the path of its form only when its
        // digest is one this person holds for the path (settings/
        // formclaims.h): a file their own job made there, or the one they
        // said yes to replacing, as it was then. Any other (a form another
        // job made since the path was chosen) stops the job: nothing
        // reaches the printer, the file stays as it is.
        WCHAR szPath[MAX_PATH] = {};
        std::memcpy(szPath, dm + 882, sizeof szPath - sizeof(WCHAR));
        if (szPath[0] != 0 && FormFileThere(szPath) && iFormClaim(szPath) == FORMCLAIM_NONE) {
            notice(29557, 29511, szPath);
            CancelJob(hdc);
            r = -1;
        }
    } else if (overlay == 3 || overlay == 4) {
        WCHAR szPath[MAX_PATH] = {};
        std::memcpy(szPath, dm + 882, sizeof szPath - sizeof(WCHAR));
        // Working copies that jobs killed while they made a form left beside
        // it go (settings/formcopies.h).
        rxform::RemoveAbandonedFormCopies(szPath);
        INT cmp = 0, other = 0;
        const bool info =
            vFillDriverInfoFromJob(reinterpret_cast<JOBCONTEXT*>(ctx.get())) && bReadDriverInfoFromFile(0, szPath);
        if (info) {
            cmp = iCompareDriverInfo();
            other = iDriverInfoOtherLanguage();
        }
        // A form the printer would refuse with the whole job (the other
        // printer language, a higher PCL XL class, colour this job lacks,
        // another driver's) or could not print (cut short): the job prints
        // without it, and says so.
        WCHAR szForeign[96] = {};
        const bool damaged = info && cmp != 0 && iCheckFormFile(szPath) == FORMFILE_DAMAGED;
        if (damaged && bFormFileHoldsForeign(szPath, szForeign, 96)) {
            // A form that holds more than drawing is named with what it
            // holds: it never reaches the job.
            WCHAR szShown[MAX_PATH] = {};
            vShortenPathForDisplay(szShown, MAX_PATH, szPath);
            std::unique_ptr<WCHAR[]> msg(new (std::nothrow) WCHAR[16384]());
            if (msg) {
                RxFormatW(msg.get(), 16384, GetResourceString(29555), szForeign, szShown);
                MessageBoxW(GetActiveWindow(), msg.get(), GetResourceString(29510), MB_ICONINFORMATION);
            }
            if (!FormOff(hdc, pdl == 1)) r = -1;
        } else if (other != 0 || cmp == 0 || cmp == 2 || damaged) {
            notice(FormDroppedText(info, other, cmp, damaged), 29510, szPath);
            if (!FormOff(hdc, pdl == 1)) r = -1;
        }
    }
    FreeResourceLibrary();
    return r;
}

int OnDocEventJobNotify(HANDLE hPrinter, HDC hdc, int ev, ULONG, PVOID, ULONG, PVOID) {
    if (ev != DOCUMENTEVENT_STARTDOCPOST) return 1;
    WCHAR szId[32] = {};
    MakeJobIdentifier(szId, 32);
    WCHAR szName[128] = {};
    PrinterNameOf(hPrinter, szName, 128);
    RegisterJobNotification(hPrinter, szId, szName);
    return Escape(hdc, ESC_JOB_ID, sizeof szId, szId, 0, nullptr) ? 1 : -1;
}

using Handler = int (*)(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID);

// DEVMODEs given out at CREATEDCPRE until their CREATEDCPOST (blocks of
// MergeCallerDevMode; one per DC being created at the same time), with what
// settling them changed. No heap of its own: the library may be unloaded
// with nothing pending.
constexpr int kSettledSlots = 16;
struct SettledCopy {
    DRVDEVMODE* pBlock;
    SETTLENOTICE* pNotice;
};
SettledCopy* SettledCopies() {
    static SettledCopy copies[kSettledSlots] = {};
    return copies;
}
// What settling a DC's DEVMODE changed, from its CREATEDCPOST to its
// DELETEDC: told at each document the DC starts.
struct DcNotice {
    HDC hdc;
    SETTLENOTICE* pNotice;
};
DcNotice* DcNotices() {
    static DcNotice notices[kSettledSlots] = {};
    return notices;
}

// A DC made with a DEVMODE of the driver's own kind whose settings were kept
// with other installed units than the printer has now (a finisher or
// two-sided unit taken away since): the DC gets the same settings settled as
// the document sheet settles them (the merge of devmode_glue), so that its
// job asks for nothing a unit no longer there gives; what that changed is
// kept for the DC's documents (TellSettledSettings).
void OnCreateDcUnits(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    if (ev == DOCUMENTEVENT_CREATEDCPOST) {
        if (cbIn != sizeof(void*) || !pvIn) return;
        DEVMODEW* pGiven = *static_cast<DEVMODEW**>(pvIn);
        SettledCopy* slots = SettledCopies();
        for (int i = 0; pGiven && i < kSettledSlots; ++i)
            if (slots[i].pBlock && &slots[i].pBlock->dm == pGiven) {
                vFreeMergedBlock(slots[i].pBlock);
                SETTLENOTICE* pNotice = slots[i].pNotice;
                slots[i] = SettledCopy{};
                // Kept with the DC that was made; none made, none kept.
                DcNotice* dcs = DcNotices();
                int free = 0;
                while (free < kSettledSlots && dcs[free].pNotice) ++free;
                if (pNotice && hdc && free < kSettledSlots) dcs[free] = DcNotice{hdc, pNotice};
                else delete pNotice;
                break;
            }
        return;
    }
    if (cbIn < sizeof(DOCEVENT_CREATEDCPRE) || !pvIn || cbOut != sizeof(void*) || !pvOut) return;
    DEVMODEW* pIn = static_cast<DOCEVENT_CREATEDCPRE*>(pvIn)->pdm;
    if (!pIn || pIn->dmSize != DRVDEVMODE_PUBLIC_SIZE || pIn->dmDriverExtra != DRVDEVMODE_EXTRA_SIZE ||
        !bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(pIn)))
        return;
    auto stored = std::make_unique<DRVDEVMODE>();
    DWORD type = 0, cb = 0;
    if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), &type, reinterpret_cast<LPBYTE>(stored.get()),
                        sizeof(DRVDEVMODE), &cb) != ERROR_SUCCESS ||
        cb != sizeof(DRVDEVMODE) || !bIsValidDevmode(stored.get()) ||
        bSameInstalledUnits(reinterpret_cast<const DRVDEVMODE*>(pIn), stored.get()))
        return;
    SettledCopy* slots = SettledCopies();
    int free = 0;
    while (free < kSettledSlots && slots[free].pBlock) ++free;
    if (free == kSettledSlots) return;  // every slot taken: the DEVMODE stays as given
    std::unique_ptr<SETTLENOTICE> notice(new (std::nothrow) SETTLENOTICE);
    DRVDEVMODE* pSettled = MergeCallerDevMode(hPrinter, nullptr, pIn, notice.get());
    if (!pSettled) return;
    if (notice && notice->szText[0] == 0) notice.reset();
    slots[free] = SettledCopy{pSettled, notice.release()};
    *static_cast<DEVMODEW**>(pvOut) = &pSettled->dm;
}

// A document's settings that the installed options the printer has now no
// longer allow were changed to match it where the job's DEVMODE was made
// (the merge of the DC's DEVMODE, or of the application's copy of the
// printer's settings): the person is told at each document, as the
// document sheet tells it when it opens on them, until the settings are
// kept again with the printer's units (or the units come back).
bool TellSettledSettings(HANDLE hPrinter, HDC hdc, int ev) {
    DcNotice* dcs = DcNotices();
    if (ev == DOCUMENTEVENT_DELETEDC) {
        for (int i = 0; hdc && i < kSettledSlots; ++i)
            if (dcs[i].pNotice && dcs[i].hdc == hdc) {
                delete dcs[i].pNotice;
                dcs[i] = DcNotice{};
            }
        return false;
    }
    if (ev != DOCUMENTEVENT_STARTDOC) return false;
    const SETTLENOTICE* pShown = nullptr;
    for (int i = 0; hdc && i < kSettledSlots && !pShown; ++i)
        if (dcs[i].pNotice && dcs[i].hdc == hdc) pShown = dcs[i].pNotice;
    std::unique_ptr<SETTLENOTICE> kept;
    if (!pShown) {
        kept.reset(new (std::nothrow) SETTLENOTICE);
        WCHAR szName[MAX_PATH] = {};
        if (kept && bGetPrinterNameOfHandle(hPrinter, szName, MAX_PATH) &&
            bKeptSettingsNotice(hPrinter, szName, kept.get()))
            pShown = kept.get();
    }
    if (pShown) MessageBoxW(GetActiveWindow(), pShown->szText, pShown->szTitle, MB_OK | MB_ICONINFORMATION);
    return pShown != nullptr;
}

// Settings kept with the printer's units (nothing settled above): the
// entries of the job's per-page list may still ask for what the printer has
// no more (a list kept before a unit went, a list recalled). The page
// program fits them (pageprog.cpp); the person is told here, at the
// document's start, as the document sheet tells it when it opens.
void TellFittedPageList(HANDLE hPrinter, const BYTE* pJobContext) {
    INT iList = 0;
    LONG lCount = 0;
    if (!bJobPageListEntries(pJobContext, &iList, &lCount) || iList == 0 || lCount < 1) return;
    auto dm = std::make_unique<DRVDEVMODE>();
    std::memcpy(static_cast<void*>(dm.get()), pJobContext + JOBCONTEXT_DEVMODE_OFFSET, sizeof(DRVDEVMODE));
    std::unique_ptr<SETTLENOTICE> notice(new (std::nothrow) SETTLENOTICE);
    if (!notice || !bIsValidDevmode(dm.get())) return;
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    if (!pdb) return;
    const bool fitted = bFitPageListAsDocumentSheet(pdb, hPrinter, dm.get(), nullptr, 0, notice.get()) &&
                        notice->szText[0] != 0;
    vCloseOptionDB(pdb);
    if (fitted) MessageBoxW(GetActiveWindow(), notice->szText, notice->szTitle, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

DRVDEVMODE** BookModeCopies() {
    // No heap of its own: the library may be unloaded with nothing pending.
    static DRVDEVMODE* copies[kBookModeCopySlots] = {};
    return copies;
}

bool bDeleteFileIfPresent(LPCWSTR pPath) {
    if (!pPath || !*pPath) return false;
    HANDLE h = CreateFileW(pPath, GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return DeleteFileW(pPath) != FALSE;
}

void vDeleteRecordedTempFiles(HANDLE hPrinter) {
    WCHAR szName[CCHDEVICENAME] = {};
    if (!PrinterNameOf(hPrinter, szName, CCHDEVICENAME)) return;
    DWORD n = dwGetFaxTempFileCount(szName, 0);
    for (DWORD i = 0; i < n && i < 1000; ++i) {
        WCHAR szPath[MAX_PATH] = {};
        vGetFaxTempFileName(szName, static_cast<INT>(i), szPath);
        bDeleteFileIfPresent(szPath);
        vDeleteFaxTempFileName(szName, static_cast<INT>(i), 1);
    }
    // Nothing recorded and no names: nothing to write (every job passes here).
    WCHAR szFirst[MAX_PATH] = {};
    vGetFaxTempFileName(szName, 0, szFirst);
    if (n == 0 && !szFirst[0] && !bFaxTempNameKeyExists(szName)) return;
    vDeleteFaxTempFileName(szName, 0, 2);
    vSetFaxTempFileCount(szName, 0);
}

bool bFaxTempNameKeyExists(LPCWSTR pPrinterName) {
    WCHAR szKey[RV_REGISTRY_PATH_CCH];
    if (!bBuildPrinterUserKey(szKey, pPrinterName, u"Fax Cover Sheet", u"Tempfile Name", RV_REGISTRY_PATH_CCH))
        return false;
    HKEY k = nullptr;
    if (RegOpenKeyExW(hGetUserSettingsRoot(), szKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

void vForgetRecordedTempFiles(HANDLE hPrinter) {
    WCHAR szName[CCHDEVICENAME] = {};
    if (!PrinterNameOf(hPrinter, szName, CCHDEVICENAME)) return;
    vSetFaxTempFileCount(szName, 0);
    vDeleteFaxTempFileName(szName, 0, 2);
}

void vShortenPathForDisplay(LPWSTR pOut, int cchOut, LPCWSTR pPath) {
    if (!pOut || cchOut <= 0) return;
    pOut[0] = 0;
    if (!pPath || !*pPath) return;
    std::u16string path(pPath);
    size_t slash = path.rfind(u'\\');
    std::u16string dir = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
    std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
    auto cut = [](std::u16string& s) {
        if (s.size() >= 32) s = s.substr(0, 29) + u"...";
    };
    cut(dir);
    cut(file);
    lstrcpynW(pOut, (dir + file).c_str(), cchOut);
}

void CopyScrambledText(LPCWSTR pSource, LPWSTR pDest, int iKind) {
    if (!pDest) return;
    // The authentication (3) and account track (4) passwords: at most 32 or
    // 8 units, a zero unit only after a shorter text.
    if (iKind == 3 || iKind == 4) {
        const int n = iKind == 3 ? 32 : 8;
        for (int i = 0; i < n; ++i) {
            const WCHAR ch = pSource ? pSource[i] : 0;
            pDest[i] = ch ? static_cast<WCHAR>(~ch) : 0;
            if (!ch) return;
        }
        return;
    }
    const int limit = iKind == 1 ? 11 : 0x7FFFFFFF;
    int n = 0;
    if (pSource)
        for (; n < limit - 1 && pSource[n]; ++n) pDest[n] = static_cast<WCHAR>(~pSource[n]);
    pDest[n] = 0;
}

namespace {

// A job whose kept watermark is not stored for its printer any more (its
// list entry lost, or the list not stored whole and the entry past the part
// stored whole, or past the entries the list holds) prints without it: the
// person is told which watermark and why (25841, caption 25790), with the
// string library loaded. One whose entry is there while the lists kept for
// the printer went with a registry lost (the list made again from the
// driver's own entries, whose text at that place may be another than the
// person kept) prints the entry as it is now, and the person is told which
// text that is and why (25851).
void TellLostWatermark(const PRIVATEDEVMODE* pJob) {
    WATERMARKINFO wm{};
    REGLISTFAULT fault{};
    int entries = 0;
    const BOOL found = GetWatermarkForJobChecked(pJob, &wm, &fault, &entries);
    // A list that cannot be read now (no memory) tells nothing of what is stored.
    if (entries < 0) return;
    WCHAR number[16], count[16];
    RxFormatW(number, 16, u"%d", static_cast<int>(pJob->bWatermarkIndex) + 1);
    if (found && pJob->bWatermarkIndex < entries) {
        for (const rx::Loss& l : rx::LossesOf(rx::UserName()))
            if (l.topic == "lists") {
                std::u16string why(1024, u'\0');
                RxFormatW(why.data(), why.size(), GetResourceString(rx::sql::FoundMissing(l.aside) ? 25848 : 25846),
                          rx::FromUtf8(l.source).c_str(), rx::FromUtf8(l.since).c_str());
                WCHAR text33[34] = {};
                for (int i = 0; i < 33 && wm.szText[i] != 0; ++i) text33[i] = wm.szText[i] >= 0x20 ? wm.szText[i] : u'?';
                std::u16string text(4096, u'\0');
                RxFormatW(text.data(), text.size(), GetResourceString(25851), number, why.c_str(), text33);
                MessageBoxW(GetActiveWindow(), text.c_str(), GetResourceString(25790), MB_OK | MB_ICONINFORMATION);
                break;
            }
        return;
    }
    RxFormatW(count, 16, u"%d", entries);
    std::u16string why(1024, u'\0');
    if (fault.wKind != REGLIST_FAULT_NONE)
        why = StoredListFaultText(fault);
    else
        RxFormatW(why.data(), why.size(), GetResourceString(25842), count);
    std::u16string text(4096, u'\0');
    RxFormatW(text.data(), text.size(), GetResourceString(25841), number, why.c_str());
    MessageBoxW(GetActiveWindow(), text.c_str(), GetResourceString(25790), MB_OK | MB_ICONINFORMATION);
}

// A job that keeps its per-page list on while the list stored for its
// printer holds no entries (they went with a registry lost, or were never
// stored) prints without the list's pages: the person is told which list
// and why (25844, caption 25790), with the string library loaded. So does a
// job whose list holds an entry that cannot be read (25847).
void TellLostPageList(const BYTE* pJobContext) {
    INT iList = 0;
    LONG lCount = 0;
    if (!bJobPageListEntries(pJobContext, &iList, &lCount)) return;
    REGLISTFAULT fault{};
    if (lCount > 0 && bJobPageListUnreadable(pJobContext, &fault)) {
        // An entry that cannot be read is no page of the job: said with
        // the value and why (25847).
        WCHAR number[16];
        RxFormatW(number, 16, u"%d", static_cast<int>(iList));
        std::u16string text(4096, u'\0');
        RxFormatW(text.data(), text.size(), GetResourceString(25847), number, StoredListFaultText(fault).c_str());
        MessageBoxW(GetActiveWindow(), text.c_str(), GetResourceString(25790), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (lCount > 0) return;
    std::u16string why(1024, u'\0');
    RxFormatW(why.data(), why.size(), GetResourceString(25845));
    for (const rx::Loss& l : rx::LossesOf(rx::UserName()))
        if (l.topic == "lists") {
            // A registry removed is told as found missing, one damaged as
            // found damaged, as every door tells it.
            RxFormatW(why.data(), why.size(), GetResourceString(rx::sql::FoundMissing(l.aside) ? 25848 : 25846),
                      rx::FromUtf8(l.source).c_str(), rx::FromUtf8(l.since).c_str());
            break;
        }
    WCHAR number[16];
    RxFormatW(number, 16, u"%d", static_cast<int>(iList));  // the lists are numbered from 1
    std::u16string text(4096, u'\0');
    RxFormatW(text.data(), text.size(), GetResourceString(25844), number, why.c_str());
    MessageBoxW(GetActiveWindow(), text.c_str(), GetResourceString(25790), MB_OK | MB_ICONINFORMATION);
}

// A job on a custom paper size whose size the person's printing
// preferences keep otherwise than the printer stores it now prints on the
// size stored: the person is told the size they kept and the one the job
// takes (25849, caption 21008), every job, until the size is defined again
// or the preferences are kept with it.
void TellChangedCustomSize(HANDLE hPrinter, const PRIVATEDEVMODE* pJob) {
    std::u16string text(2048, u'\0');
    if (bChangedCustomSizeText(hPrinter, pJob->dmPublic.dmPaperSize, 25849, text.data(), static_cast<int>(text.size())))
        MessageBoxW(GetActiveWindow(), text.c_str(), GetResourceString(21008), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int DocumentEventDispatch(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    static constexpr Handler kChain[] = {OnDocEventUserAndPapers, OnDocEventBookMode, OnDocEventFax,
                                         OnDocEventTempFiles,     OnDocEventPageProgram, OnDocEventSecurePrompt,
                                         OnDocEventFormCheck,     OnDocEventJobNotify};
    const int ev = static_cast<SHORT>(iEsc);
    t_name.valid = false;  // a printer may be renamed between events
    // The job's readers know the printer by the DEVMODE's device name (31
    // characters): its whole name makes their keys the sheet's.
    WCHAR szWhole[MAX_PATH] = {};
    const CallerPrinterScope caller(bGetPrinterNameOfHandle(hPrinter, szWhole, MAX_PATH) ? szWhole : nullptr);
    bInitDriverDirectory(hPrinter);
    if (ev == DOCUMENTEVENT_CREATEDCPRE || ev == DOCUMENTEVENT_CREATEDCPOST)
        OnCreateDcUnits(hPrinter, hdc, ev, cbIn, pvIn, cbOut, pvOut);
    const bool settled = TellSettledSettings(hPrinter, hdc, ev);
    for (Handler h : kChain) {
        int r = h(hPrinter, hdc, ev, cbIn, pvIn, cbOut, pvOut);
        if (r != 1) return r;
    }
    bool loaded = false;
    if (ev == DOCUMENTEVENT_STARTDOC) {
        loaded = LoadResourceLibrary() != nullptr;
        auto ctx = ReadJobContext(hdc);
        if (!ctx) {
            if (loaded) FreeResourceLibrary();
            return -1;
        }
        PRIVATEDEVMODE* pJob = pGetJobPrivateDevmode(reinterpret_cast<JOBCONTEXT*>(ctx.get()));
        // The job's kept watermark, before the check below settles its copy.
        const BYTE bWatermarkUse = pJob->Watermark_Use, bWatermarkIndex = pJob->bWatermarkIndex;
        // The printer's first use writes its default lists: lists that
        // cannot be stored (the disk full) are told, and the job prints
        // without them; the next use stores them.
        if (!bCheckDriverVersion(pJob)) {
            const DWORD why = GetLastError();
            WCHAR reason[512] = {};
            DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, why, 0,
                                     reason, 512, nullptr);
            while (n > 0 && (reason[n - 1] == u'\r' || reason[n - 1] == u'\n' || reason[n - 1] == u' ' ||
                             reason[n - 1] == u'.'))
                reason[--n] = 0;
            if (n == 0) wsprintfW(reason, u"error %lu", static_cast<unsigned long>(why));
            std::u16string text(2048, u'\0');
            RxFormatW(text.data(), text.size(), GetResourceString(25801), reason);
            MessageBoxW(GetActiveWindow(), text.c_str(), GetResourceString(25790), MB_OK | MB_ICONWARNING);
        }
        if (bWatermarkUse != 0) {
            pJob->Watermark_Use = bWatermarkUse;
            pJob->bWatermarkIndex = bWatermarkIndex;
            TellLostWatermark(pJob);
        }
        TellLostPageList(ctx.get());
        if (!settled) TellFittedPageList(hPrinter, ctx.get());
        TellChangedCustomSize(hPrinter, pJob);
    }
    // The last step: the page-event drawing, with what the library's build
    // adds to it (laststep.h).
    int r = DocEventLastStep(hPrinter, hdc, ev, cbIn, pvIn, cbOut, pvOut);
    if (loaded) FreeResourceLibrary();
    return r;
}

}  // namespace rxpi
