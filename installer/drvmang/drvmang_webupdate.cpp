// The download step of the wizard's update: the worker fetches and checks
// the newer driver packages while the download page runs; the program
// restarts when nothing newer was found.
#include <thread>

#include "drvmang.h"
#include "drvupdate.h"
#include "ltconfig.h"
#include "ltlib.h"
#include "progresspages.h"
#include "quilletapp.h"
#include "rx/afxwin.h"
#include "rx/paths.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "updatecheck.h"
#include "wupsession.h"

namespace {

void AppRestart() {
    if (auto* app = dynamic_cast<CQuilletApp*>(AfxGetApp())) RestartSelf(*app);
}

RestartHandler g_restart = AppRestart;

void PageProgress(void* page, int percent) {
    static_cast<PageDownloading*>(page)->SetProgress(static_cast<DWORD>(percent));
}
void PageProgressOfRun(void* page, DWORD percent) { PageProgress(page, static_cast<int>(percent)); }

std::string Linux(const std::u16string& windowsPath) { return rx::MapPath(windowsPath); }

// The request with the setup manager's values where the caller gave none.
WebDownloadRequest Complete(const WebDownloadRequest* given) {
    WebDownloadRequest r = given ? *given : WebDownloadRequest{};
    SetupMang& setup = TheSetupMang();
    if (r.url.empty()) r.url = rx::ToUtf8(setup.GetDriverListURL());
    if (r.keyFile.empty()) r.keyFile = UpdateKeyFile();
    if (r.mediaDrivers.empty()) r.mediaDrivers = Linux(setup.GetDrvDir());
    if (r.latest.empty()) r.latest = Linux(setup.GetLatestDriverDir());
    return r;
}

std::u16string Text(int id, const char16_t* def) {
    const WCHAR* lang = TheSetupMang().GetLangIniPath();
    WCHAR buf[1024] = {};
    if (!lang || !ReadLangText(lang, id, buf, 1024, def) || !buf[0]) return def;
    return buf;
}

}  // namespace

void SetRestartHandler(RestartHandler handler) { g_restart = handler ? handler : AppRestart; }

namespace {

// The wizard's run: the newer packages of the Driver.ini in use, over the
// media's driver folder in the LatestDriver folder.
void RunWizardDownload(DOWNLOADRECORD* record) {
    int newer = 0, errorShown = 0;
    int result = record->manager ? DownloadNewestDriver(TheSetupMang(), *record->manager,
                                                        static_cast<UnfMang*>(record->arg), PageProgressOfRun,
                                                        record->page, &errorShown, &newer)
                                 : 0;
    record->newer = newer;
    record->netError = errorShown;
    record->page->SetProgress(static_cast<DWORD>(-1));
    record->result = result;
}

}  // namespace

DWORD threadWebDownload(DOWNLOADRECORD* record) {
    if (!record->request) {
        RunWizardDownload(record);
        return 0;
    }
    WebDownloadRequest* given = record->request;
    WebDownloadRequest r = Complete(given);
    int newer = 0, netError = 0;
    int result = 0;
    if (r.url.empty()) {
        r.error = "no update source is set";
    } else {
        result = DownloadUpdateFrom(r, &newer, r.error, PageProgress, record->page, &netError);
        if (result && newer && record->manager) {
            std::u16string ini = rx::UnmapPath(r.latest) + u"\\Driver.ini";
            if (!record->manager->LoadLatestDriverIni(ini.c_str(), DriverLangId(TheSetupMang(), *record->manager))) {
                r.error = "the downloaded Driver.ini cannot be read";
                result = 0;
                netError = 1;
            }
        }
        if (!result) {
            // Every failure is told once, here, with what went wrong.
            LTtrace(2, "threadWebDownload() %s\n", r.error.c_str());
            MessageBoxLang(rx::FromUtf8(r.error).c_str(), MB_OK | MB_ICONERROR, 0);
            netError = 1;
        }
    }
    if (given) given->error = r.error;
    record->newer = newer;
    record->netError = netError;
    record->page->SetProgress(0xFFFFFFFFu);
    record->result = result;
    return 0;
}

int DrvMang::WebDownloadFrom(WebDownloadRequest& request) { return RunWebDownload(nullptr, &request); }

int DrvMang::WebDownload(void* arg) { return RunWebDownload(arg, nullptr); }

int DrvMang::RunWebDownload(void* arg, WebDownloadRequest* request) {
    PageDownloading page(nullptr);
    page.SetOwner(nullptr, 1);
    DOWNLOADRECORD record{&page, arg, 0, 0, 0, this, request};
    bool started = false;
    try {
        std::thread worker([&record] { threadWebDownload(&record); });
        started = true;
        page.DoModal();
        worker.join();
    } catch (...) {
        started = false;
    }
    const int result = started ? record.result : 0;
    const int newer = record.newer, netError = started ? record.netError : 0;
    // A named source with nothing newer: the caller says so; no program
    // starts again for it.
    if (request && result && !newer) {
        request->nothingNewer = true;
        return 0;
    }
    if (result && !newer) {
        MessageBoxLang(Text(279, u"(Newer Driver NOT found.)").c_str(), MB_OK | MB_ICONINFORMATION, 0);
        g_restart();
        return 0;
    }
    if (result) return 1;
    if (!netError) {
        // The package whose server refused it first, when one did.
        const std::u16string refused = request ? std::u16string() : TakePackageFailureText();
        MessageBoxLang(((refused.empty() ? u"" : refused + u"\r\n\r\n") + Text(280, u"(Newer Driver NOT found.)")).c_str(),
                       MB_OK | MB_ICONINFORMATION, 0);
        g_restart();
    }
    return 0;
}
