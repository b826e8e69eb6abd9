// The job identifier and its print-notification registration (see
// jobident.h).
#include "jobident.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

#include "rx/keptlibrary.h"
#include "rx/nb30.h"
#include "settings/regpath.h"
#include "settings/strcache.h"

namespace rxpi {

namespace {

// A value of 32 or less counts as a failure code, as in the old LoadLibrary convention, and not as
// a handle.
bool Loaded(HMODULE h) { return reinterpret_cast<UINT_PTR>(h) > 32; }

// The libraries are kept ones (rx/keptlibrary.h): loaded at their first use
// and reused while their files are the same, since every job asks for them.
HMODULE Load(LPCWSTR name)
{
    // Each handle gained here is owed one ReleaseKeptLibrary, which vUnbindNotifyFunctions gives.
    HMODULE h = rx::AcquireKeptLibrary(name);
    return Loaded(h) ? h : nullptr;
}

// Numbers from 0 to 32767 of a generator seeded once per process.
int NextRandom()
{
    // Each draw changes the generator's state, so jobs on several threads must take turns.
    static std::mutex m;
    static std::minstd_rand g(static_cast<std::minstd_rand::result_type>(std::random_device{}() ^
                                                                         static_cast<unsigned>(std::time(nullptr))));
    std::lock_guard<std::mutex> lock(m);
    // The mask keeps the low 15 bits, which bounds the number at 0x7FFF.
    return static_cast<int>(g() & 0x7FFF);
}

}  // namespace

int BindNotifyFunctions(NOTIFYFUNCS* f, LPCWSTR pszNotifyPath)
{
    if (f == nullptr)
        return static_cast<int>(sizeof(NOTIFYFUNCS));
    // Cleared first, so whatever is not found stays null and callers can test each pointer.
    // Handles already in the block would be lost, so a bound block has to be unbound before it is
    // bound again.
    std::memset(f, 0, sizeof *f);
    if (pszNotifyPath != nullptr && (f->hNotify = Load(pszNotifyPath)) != nullptr)
        f->pfnSetNotifyPrint = reinterpret_cast<int (*)(const char*, const char*)>(
            GetProcAddress(f->hNotify, "BdcSetNotifyPrint"));
    if ((f->hNetapi32 = Load(u"netapi32.dll")) != nullptr)
        f->pfnNetbios = GetProcAddress(f->hNetapi32, "Netbios");
    if ((f->hKernel32 = Load(u"Kernel32.dll")) != nullptr)
        f->pfnGetLocalTime = reinterpret_cast<void (*)(SYSTEMTIME*)>(GetProcAddress(f->hKernel32, "GetLocalTime"));
    // The answer is 1 here too: it says nothing of what was found.
    if ((f->hMsvcrt = Load(u"MSVCRT.dll")) == nullptr)
        return 1;
    f->pfnSrand = GetProcAddress(f->hMsvcrt, "srand");
    f->pfnRand = GetProcAddress(f->hMsvcrt, "rand");
    f->pfnTime = GetProcAddress(f->hMsvcrt, "time");
    return 1;
}

void vUnbindNotifyFunctions(NOTIFYFUNCS* f)
{
    if (f == nullptr)
        return;
    for (HMODULE h : {f->hNotify, f->hKernel32, f->hNetapi32, f->hMsvcrt})
        if (h != nullptr)
            rx::ReleaseKeptLibrary(h);
    // The entry points must not outlive the released libraries; with the handles cleared as well,
    // a second call releases nothing.
    std::memset(f, 0, sizeof *f);
}

BOOL bHasNetbiosAndLocalTime(const NOTIFYFUNCS* f)
{
    return f != nullptr && f->pfnNetbios != nullptr && f->pfnGetLocalTime != nullptr;
}

BOOL bGetNetbiosAdapterAddress(WCHAR (&out)[13])
{
    // On FALSE the caller finds an empty text.
    out[0] = 0;
    NOTIFYFUNCS f{};
    BindNotifyFunctions(&f, nullptr);
    BOOL ok = FALSE;
    if (bHasNetbiosAndLocalTime(&f)) {
        auto netbios = reinterpret_cast<UCHAR (*)(NCB*)>(f.pfnNetbios);
        LANA_ENUM lanas{};
        NCB n{};
        n.ncb_command = NCBENUM;
        n.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
        n.ncb_length = sizeof lanas;
        // NCBENUM fills lanas with the adapter numbers and their count.
        if (netbios(&n) == NRC_GOODRET) {
            for (int i = 0; i < lanas.length && i <= MAX_LANA; ++i) {
                // The block is cleared before each command, so nothing left by the last call goes
                // into the next one. NetBIOS on Windows NT wants an adapter reset before other
                // commands use it.
                n = NCB{};
                n.ncb_command = NCBRESET;
                n.ncb_lana_num = lanas.lana[i];
                if (netbios(&n) != NRC_GOODRET)
                    break;   // an adapter that cannot be reset ends the search
                // The status of the adapter itself ("*" and 15 blanks), with
                // room for its names.
                UCHAR status[600] = {};
                n = NCB{};
                n.ncb_command = NCBASTAT;
                n.ncb_lana_num = lanas.lana[i];
                std::memset(n.ncb_callname, ' ', NCBNAMSZ);
                n.ncb_callname[0] = '*';
                n.ncb_buffer = status;
                n.ncb_length = sizeof status;
                // Unlike a failed reset, a failed status only passes on to the next adapter.
                if (netbios(&n) != NRC_GOODRET)
                    continue;
                // The status block begins with the six address bytes: 00 1A 2B 3C 4D 5E become
                // "001A2B3C4D5E", whose 12 digits and terminator fill the 13 characters.
                RxFormatW(out, 13, u"%02X%02X%02X%02X%02X%02X", status[0], status[1], status[2], status[3],
                          status[4], status[5]);
                ok = TRUE;
                break;
            }
        }
    }
    vUnbindNotifyFunctions(&f);
    return ok;
}

void vMakeRandomAdapterPart(WCHAR (&out)[13])
{
    // The number is padded to six digits to keep the part at 12: 32767 gives "ACDE48007FFF".
    RxFormatW(out, 13, u"ACDE48%06X", NextRandom());
}

void vFormatTimePart(const SYSTEMTIME& t, WCHAR (&out)[15])
{
    // Five fields of two digits and one of four make 14. 5 March, 14:07:09.250 gives
    // "03050E070900FA". The year is not in it.
    RxFormatW(out, 15, u"%02X%02X%02X%02X%02X%04X", t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

BOOL bMakeTimePart(WCHAR (&out)[15])
{
    // Only the local time is needed: NetBIOS plays no part in it.
    NOTIFYFUNCS f{};
    BindNotifyFunctions(&f, nullptr);
    BOOL ok = FALSE;
    if (f.pfnGetLocalTime != nullptr) {
        SYSTEMTIME t{};
        f.pfnGetLocalTime(&t);
        vFormatTimePart(t, out);
        ok = TRUE;
    }
    vUnbindNotifyFunctions(&f);
    return ok;
}

int MakeJobIdentifier(LPWSTR pOut, int cchMax)
{
    if (pOut == nullptr || cchMax <= 0)
        return 0;
    WCHAR adapter[13] = {}, time[15] = {}, result[32] = {};
    if (!bGetNetbiosAdapterAddress(adapter))
        vMakeRandomAdapterPart(adapter);
    // Without a time part there is no identifier, and pOut is left untouched.
    if (!bMakeTimePart(time))
        return 0;
    RxFormatW(result, 32, u"%s%s", adapter, time);
    // The whole identifier needs room for 27 characters; a smaller buffer gets a cut one, and the
    // result is still 1.
    lstrcpynW(pOut, result, cchMax);
    return 1;
}

int RegisterJobNotification(HANDLE hPrinter, LPCWSTR pJobId, LPCWSTR pPrinterName)
{
    if (pJobId == nullptr || *pJobId == 0 || pPrinterName == nullptr || *pPrinterName == 0)
        return 0;
    WCHAR szPath[MAX_PATH] = {};
    if (LPWSTR pDir = pAllocDriverDirectory(hPrinter)) {
        lstrcpynW(szPath, pDir, MAX_PATH);
        // The directory text is this function's to free once copied.
        GlobalFree(pDir);
    } else {
        return 0;   // without the driver directory there is no library to ask
    }
    pAppendBounded(szPath, u"RUVAQPN.DLL", MAX_PATH);
    NOTIFYFUNCS f{};
    BindNotifyFunctions(&f, szPath);
    int r = 0;
    // The registration needs the library's entry alone: NetBIOS plays no
    // part in it.
    if (f.pfnSetNotifyPrint != nullptr) {
        char id[32] = {}, name[441] = {};
        // The room given is one byte less than each buffer, and the last byte is set to zero
        // below, so both texts end properly even when a conversion runs out of room.
        WideCharToMultiByte(CP_ACP, 0, pJobId, -1, id, 31, nullptr, nullptr);
        WideCharToMultiByte(CP_ACP, 0, pPrinterName, -1, name, 440, nullptr, nullptr);
        id[31] = 0;
        name[440] = 0;
        // A text that converts to nothing is not registered, and the result stays 0.
        if (id[0] != 0 && name[0] != 0)
            r = f.pfnSetNotifyPrint(id, name);
    }
    // The library is let go only after its entry has returned.
    vUnbindNotifyFunctions(&f);
    return r;
}

}  // namespace rxpi
