// The wizard's start and language change beside what they are made of:
// BM_StartWizard (PageMang::Start up to the first page shown, over a main
// dialog of template 102) against BM_BareTemplates (the same dialog and the
// templates of every page and bar that Start creates, bare through the
// dialog layer); and
// BM_ChangeLanguage (between English and Japanese) against BM_ReadLangTexts
// (the Lang.ini texts of the pages, bars and caption read with ReadLangText
// in both languages). Targets: each at most twice its companion.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "installtemplates.h"
#include "ltconfig.h"
#include "pagecore.h"
#include "pagemang.h"
#include "pagetable.h"
#include "rx/afxwin.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "setupmang.h"
#include "wizardtemplates.h"

namespace {

INT_PTR CALLBACK Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

struct Fixture {
    HINSTANCE module = AfxGetResourceHandle();
    Fixture() {
        char tmpl[] = "/tmp/rx-bench-wizard-XXXXXX";
        std::string root = mkdtemp(tmpl);
        setenv("RX_ROOT", root.c_str(), 1);
        rx::ResetStateRoot();
        std::filesystem::create_directories(root + "/temp");
        std::filesystem::copy(RX_MEDIA_ROOT, rx::MapPath(u"D:\\"), std::filesystem::copy_options::recursive);
        RxSetProgramPathW(u"D:\\Setup.exe");
        if (!TheSetupMang().Load(nullptr)) std::abort();
        RegisterWizardTemplates(module);
        // The install, finish, update and uninstall pages register theirs
        // when first built: registered here, the bare companion creates
        // every template of the table whichever benchmark runs first.
        EnsureInstallTemplates();
    }
    HWND Main() const { return CreateDialogParamW(module, MAKEINTRESOURCEW(102), nullptr, Quiet, 0); }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void BM_StartWizard(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        HWND main = f.Main();
        PageMang mang(WizardPageTable());
        mang.Start(main, GetDlgItem(main, 1001), GetDlgItem(main, 1002), WizardRunFlags{});
        DestroyWindow(main);
    }
}
BENCHMARK(BM_StartWizard);

// The same with Lang.ini read through the installer's cache of parsed INI
// files (what it uses on NT 4.0).
void BM_StartWizardCachedIni(benchmark::State& state) {
    SetIniReadMode(IniReadMode::Cache);
    BM_StartWizard(state);
    SetIniReadMode(IniReadMode::Auto);
}
BENCHMARK(BM_StartWizardCachedIni);

// The templates of every page and bar that PageMang::Start creates.
std::vector<int> StartTemplates() {
    std::vector<int> ids;
    for (const PAGEENTRY* e = WizardPageTable(); e->id != -1; ++e)
        if (e->kind == PAGEKIND_PAGE && e->page && e->bar) {
            ids.push_back(e->page->GetTemplateId());
            ids.push_back(e->bar->GetTemplateId());
        }
    return ids;
}

void BM_BareTemplates(benchmark::State& state) {
    Fixture& f = F();
    const std::vector<int> ids = StartTemplates();
    state.counters["templates"] = static_cast<double>(ids.size());
    for (auto _ : state) {
        HWND main = f.Main();
        for (int id : ids) CreateDialogParamW(f.module, MAKEINTRESOURCEW(id), main, Quiet, 0);
        DestroyWindow(main);
    }
}
BENCHMARK(BM_BareTemplates);

void BM_ChangeLanguage(benchmark::State& state) {
    Fixture& f = F();
    HWND main = f.Main();
    PageMang& mang = ThePageMang();
    mang.Start(main, GetDlgItem(main, 1001), GetDlgItem(main, 1002), WizardRunFlags{});
    WORD lang = 0x0411;
    for (auto _ : state) {
        mang.ChangeLanguage(lang);
        lang = lang == 0x0411 ? 0x0409 : 0x0411;
    }
    mang.ChangeLanguage(0x0409);
    DestroyWindow(main);
}
BENCHMARK(BM_ChangeLanguage);

void BM_ReadLangTexts(benchmark::State& state) {
    F();
    // The caption, the licence bar, the readme bar, the title and help file.
    const int ids[] = {2, 3, 4, 5, 6, 8, 10, 11, 12, 255, 258};
    const std::u16string paths[] = {u"D:\\Lang\\0411\\Lang.ini", u"D:\\Lang\\0409\\Lang.ini"};
    int which = 0;
    WCHAR buf[1024];
    for (auto _ : state) {
        for (int id : ids) ReadLangText(paths[which].c_str(), id, buf, 1024, u"");
        benchmark::DoNotOptimize(buf);
        which ^= 1;
    }
}
BENCHMARK(BM_ReadLangTexts);

}  // namespace
