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

namespace {

void AppRestart() {
    if (auto* app = dynamic_cast<CQuilletApp*>(AfxGetApp())) RestartSelf(*app);
}

RestartHandler g_restart = AppRestart;

void PageProgress(void* page, int percent) {
    static_cast<PageDownloading*>(page)->SetProgress(static_cast<DWORD>(percent));
}

std::string Linux(const std::u16string& windowsPath) { return rx::MapPath(windowsPath); }

// The request with the setup manager's values where the caller gave none.
WebDownloadRequest Complete(const WebDownloadRequest* given) {
    WebDownloadRequest r = given ? *given : WebDownloadRequest{};
    SetupMang& setup = TheSetupMang();
    if (r.url.empty()) r.url = rx::ToUtf8(setup.GetDriverListURL());
    if (r.keyFile.empty()) {
        std::u16string setting = rx::SystemSetting(u"UpdateKey");
        r.keyFile = !setting.empty() ? rx::MapPath(setting) : Linux(setup.GetSetupDir() + u"\\UpdateKey.pem");
    }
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

DWORD threadWebDownload(DOWNLOADRECORD* record) {
    auto* given = static_cast<WebDownloadRequest*>(record->arg);
    WebDownloadRequest r = Complete(given);
    int newer = 0, netError = 0;
    int result = 0;
    if (r.url.empty()) {
        r.error = "no update source is set";
    } else {
        result = DownloadNewestDriver(r.url, r.keyFile, r.mediaDrivers, r.latest, &newer, r.error, r.timeoutMs,
                                      PageProgress, record->page, &netError);
        if (result && newer && record->manager) {
            std::u16string ini = rx::UnmapPath(r.latest) + u"\\Driver.ini";
            if (!record->manager->LoadLatestDriverIni(ini.c_str(), TheSetupMang().GetLangId())) {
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

int DrvMang::WebDownload(void* arg) {
    PageDownloading page(nullptr);
    page.SetOwner(nullptr, 1);
    DOWNLOADRECORD record{&page, arg, 0, 0, 0, this};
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
    if (result && !newer) {
        MessageBoxLang(Text(279, u"(Newer Driver NOT found.)").c_str(), MB_OK | MB_ICONINFORMATION, 0);
        g_restart();
        return 0;
    }
    if (result) return 1;
    if (!netError) {
        MessageBoxLang(Text(280, u"(Newer Driver NOT found.)").c_str(), MB_OK | MB_ICONINFORMATION, 0);
        g_restart();
    }
    return 0;
}
