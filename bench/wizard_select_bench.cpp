// The printer selection page and the web update's download beside what they
// are made of:
// - BM_SelectAdd2000 (2,000 found printers in two result messages: copied,
//   sorted and filled into the three views) against BM_PlainFill2000 (the
//   same 2,000 rows of five cells put into one bare list view); target: at
//   most 3 times.
// - BM_SelectColumnSort (a column click on the basic view with 2,000 rows)
//   against BM_PlainSort (std::sort of the same texts with wcscmp, then the
//   list view's own reordering by the ranks); target: at most 2 times.
// - BM_WupDownload (50 MB from the loopback https server through WUPSession
//   with progress) against BM_CurlToFile (libcurl writing the same body
//   straight to a file); target: at most 1.5 times.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drvmang.h"
#include "pagemang.h"
#include "pagetable.h"
#include "rx/afxwin.h"
#include "rx/commctrl.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/wstr.h"
#include "selectprtpages.h"
#include "setupmang.h"
#include "updatefixtures.h"
#include "wizardtemplates.h"
#include "wupsession.h"

namespace {

// Times the printer selection page and the https download, each beside a plain baseline that does
// the bare work. F() builds the shared wizard, its window and the 2,000 records at its first call,
// and D() adds the served file and the https server on top of it. The benchmarks call these before
// their loops, so that setup stays out of the measured time. The selection page is one object
// shared by the benchmarks, so those that use it reset it and send the records again instead of
// relying on what an earlier one left.
INT_PTR CALLBACK Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

constexpr int kPrinters = 2000;

// The constructor's order matters: the state root is set before a path is mapped, the media is
// copied before the setup manager loads, and the templates are registered before the main dialog
// and the pages are made from them.
struct Fixture {
    HINSTANCE module = AfxGetResourceHandle();
    std::string root;
    HWND main = nullptr;
    std::unique_ptr<PageMang> mang;
    // Sized once and not resized afterwards, because AddAll sends raw pointers into this array.
    std::vector<PRINTERENTRY> records = std::vector<PRINTERENTRY>(kPrinters);
    Fixture() {
        // mkdtemp writes the folder's real name over the six X's, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/rx-bench-select-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("RX_ROOT", root.c_str(), 1);
        rx::ResetStateRoot();
        std::filesystem::create_directories(root + "/temp");
        std::filesystem::copy(RX_MEDIA_ROOT, rx::MapPath(u"D:\\"), std::filesystem::copy_options::recursive);
        RxSetProgramPathW(u"D:\\Setup.exe");
        if (!TheSetupMang().Load(nullptr)) std::abort();
        RegisterWizardTemplates(module);
        main = CreateDialogParamW(module, MAKEINTRESOURCEW(102), nullptr, Quiet, 0);
        mang = std::make_unique<PageMang>(WizardPageTable());
        mang->Start(main, GetDlgItem(main, 1001), GetDlgItem(main, 1002), WizardRunFlags{});
        for (int i = 0; i < kPrinters; ++i) {
            PRINTERENTRY& e = records[i];
            e.kind = i % 7 == 0 ? PRTKIND_USB : PRTKIND_SNMP;
            // 7919 and 5000 share no factor, so the 2,000 numbers are all different and come in
            // scattered order: 0, 2919, 838, 3757. The sorts thus get unsorted input without
            // duplicate names. They compare text, so "RXA 3757" comes before "RXA 838".
            std::string model = "RXA " + std::to_string((i * 7919) % 5000);
            std::string address = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                                  std::to_string(i % 256);
            e.displayName = DupStrW(rx::FromUtf8(model).c_str());
            e.address = DupStrW(rx::FromUtf8(address).c_str());
            e.deviceDesc = DupStrW(u"VARSEL TORDANE RXA network printer");
            e.deviceLocation = DupStrW(rx::FromUtf8("Floor " + std::to_string(i % 12)).c_str());
            e.installed = i % 11 == 0;
            e.ippLevel = i % 3;
        }
    }
    HWND Page() const { return TheSelectPrt().GetSafeHwnd(); }
};

// Built at the first call. Download's constructor calls F(), so the fixture is complete before the
// download data exists and is destroyed after it.
Fixture& F() {
    static Fixture f;
    return f;
}

// Sends the records as two messages, each with a count and a pointer to its first record: 0 to
// 999, then 1000 to 1999. SendMessageW returns only when the page has handled the message, so the
// caller's timing covers the page's work. kPrinters has to stay even, or the last record is left
// out.
void AddAll(Fixture& f) {
    const DrvMangMessages& m = GetDrvMangMessages();
    SendMessageW(f.Page(), m.srchUSB, kPrinters / 2, reinterpret_cast<LPARAM>(f.records.data()));
    SendMessageW(f.Page(), m.srchSNMP, kPrinters / 2, reinterpret_cast<LPARAM>(f.records.data() + kPrinters / 2));
}

void BM_SelectAdd2000(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        state.PauseTiming();
        // Without this reset each pass would add to the rows of the one before; it runs with the
        // timer paused so that only the adding is measured.
        TheSelectPrt().ResetSelectSetting();
        state.ResumeTiming();
        AddAll(f);
    }
}
BENCHMARK(BM_SelectAdd2000)->Unit(benchmark::kMillisecond);

void BM_PlainFill2000(benchmark::State& state) {
    Fixture& f = F();
    HWND view = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | LVS_REPORT, 0, 0, 500, 300, f.main, nullptr, nullptr,
                                nullptr);
    // The first argument is the mask of styles to change, so only the check box style is touched.
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    for (int c = 0; c < 5; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_WIDTH;
        col.cx = 100;
        SendMessageW(view, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
    }
    for (auto _ : state) {
        // Emptying the view is part of the measured time here, while the page's reset in
        // BM_SelectAdd2000 is not.
        SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
        for (int i = 0; i < kPrinters; ++i) {
            const PRINTERENTRY& e = f.records[i];
            LVITEMW it{};
            it.mask = LVIF_TEXT | LVIF_PARAM;
            it.iItem = i;
            it.pszText = e.displayName;
            it.lParam = i;
            SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
            const WCHAR* cells[] = {e.address, e.installed ? u"Installed" : u"Not installed", e.deviceDesc,
                                    e.deviceLocation};
            // The insert above has set column 0, so the four remaining texts go to subitems 1 to
            // 4.
            for (int c = 0; c < 4; ++c) {
                LVITEMW cell{};
                cell.iSubItem = c + 1;
                cell.pszText = const_cast<WCHAR*>(cells[c]);
                SendMessageW(view, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&cell));
            }
        }
    }
    DestroyWindow(view);
}
BENCHMARK(BM_PlainFill2000)->Unit(benchmark::kMillisecond);

void BM_SelectColumnSort(benchmark::State& state) {
    Fixture& f = F();
    TheSelectPrt().ResetSelectSetting();
    AddAll(f);
    HWND view = TheSelectPrt().GetDlgItem(kBasicView);
    for (auto _ : state) {
        // Built by hand as a list view would send it to its parent: a column click has no row,
        // hence item -1, and the subitem names the column.
        NMLISTVIEW nm{};
        nm.hdr.hwndFrom = view;
        nm.hdr.idFrom = kBasicView;
        nm.hdr.code = LVN_COLUMNCLICK;
        nm.iItem = -1;
        nm.iSubItem = 0;
        SendMessageW(f.Page(), WM_NOTIFY, kBasicView, reinterpret_cast<LPARAM>(&nm));
    }
}
BENCHMARK(BM_SelectColumnSort)->Unit(benchmark::kMillisecond);

int Wcscmp(const std::u16string& a, const std::u16string& b) { return a.compare(b); }

void BM_PlainSort(benchmark::State& state) {
    Fixture& f = F();
    TheSelectPrt().ResetSelectSetting();
    AddAll(f);
    HWND view = TheSelectPrt().GetDlgItem(kBasicView);
    std::vector<std::u16string> texts(kPrinters);
    for (int i = 0; i < kPrinters; ++i) texts[i] = f.records[i].displayName;
    // Turned round after each pass, so that the list view has rows to move each time and is not
    // handed an order it already has.
    int dir = 1;
    for (auto _ : state) {
        std::vector<int> order(kPrinters);
        for (int i = 0; i < kPrinters; ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return Wcscmp(texts[a], texts[b]) * dir < 0; });
        // Turns the sorted order into a rank for each record, so the list view compares two
        // integers instead of two texts. An order of {2, 0, 1} gives the ranks {1, 2, 0}.
        std::vector<int> rank(kPrinters);
        for (int i = 0; i < kPrinters; ++i) rank[order[i]] = i;
        // Captures nothing, so the unary plus below can turn it into a plain function pointer; the
        // ranks arrive through the user value.
        auto cmp = [](LPARAM a, LPARAM b, LPARAM user) -> int {
            const auto& r = *reinterpret_cast<std::vector<int>*>(user);
            // The page chose the rows' parameters, so the remainder keeps the lookup inside the
            // ranks whatever they are: 2005 reads entry 5.
            size_t ia = static_cast<size_t>(a) % r.size(), ib = static_cast<size_t>(b) % r.size();
            return r[ia] - r[ib];
        };
        SendMessageW(view, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&rank), reinterpret_cast<LPARAM>(+cmp));
        dir = -dir;
    }
}
BENCHMARK(BM_PlainSort)->Unit(benchmark::kMillisecond);

// ---- the download ----------------------------------------------------------------------

void Write(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

struct Download {
    std::string dir;
    std::unique_ptr<wutest::Server> server;
    std::u16string url;
    Download() {
        dir = F().root + "/srv";
        std::filesystem::create_directories(dir);
        if (!wutest::MakeCert(dir, "ca")) std::abort();
        std::string body(50u << 20, 'x');
        // Puts the low byte of the offset at each 4093rd position, so the 52,428,800 bytes are not
        // one single run: offset 4093 gets 0xFD.
        for (size_t i = 0; i < body.size(); i += 4093) body[i] = static_cast<char>(i);
        Write(dir + "/big.bin", body);
        // Names the certificate file that BM_CurlToFile hands to libcurl directly; BM_WupDownload
        // sets none on its session.
        Write(F().root + "/system.ini", "[System]\nInternetCAFile=" + dir + "/ca.pem\n");
        server = std::make_unique<wutest::Server>("https", dir, dir + "/ca.pem", dir + "/ca.key");
        url = server->Url("files", "big.bin");
    }
};

Download& D() {
    static Download d;
    return d;
}

void BM_WupDownload(benchmark::State& state) {
    Download& d = D();
    const std::string out = d.dir + "/out.bin";
    static const volatile LONG kNoStop = 0;
    DWORD last = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(out.c_str(), "w+b");
        WUPSession s;
        // The callback captures nothing and reaches `last` through the user pointer, so `last` has
        // to outlive the session.
        s.progress = [](void* user, DWORD p) { *static_cast<DWORD*>(user) = p; };
        s.user = &last;
        s.stopFlag = &kNoStop;
        // SkipWithError does not leave the body, so the file is still closed below; the loop then
        // ends.
        if (s.DownloadHttp(d.url.c_str(), f) != 1) state.SkipWithError("download failed");
        std::fclose(f);
    }
    // Holds the last value reported, so this checks that the final report was 100, not merely that
    // 100 came up once.
    if (last != 100) state.SkipWithError("progress did not reach 100");
}
BENCHMARK(BM_WupDownload)->Unit(benchmark::kMillisecond);

void BM_CurlToFile(benchmark::State& state) {
    Download& d = D();
    const std::string out = d.dir + "/out.bin";
    const std::string url = rx::ToUtf8(d.url);
    const std::string ca = d.dir + "/ca.pem";
    for (auto _ : state) {
        std::FILE* f = std::fopen(out.c_str(), "w+b");
        // A new handle for each pass has no open connection to reuse, so connecting and the TLS
        // handshake are part of each measured pass.
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        // With no write function set, libcurl's default one passes the body to fwrite on this
        // FILE.
        curl_easy_setopt(c, CURLOPT_WRITEDATA, f);
        if (curl_easy_perform(c) != CURLE_OK) state.SkipWithError("curl failed");
        curl_easy_cleanup(c);
        std::fclose(f);
    }
}
BENCHMARK(BM_CurlToFile)->Unit(benchmark::kMillisecond);

}  // namespace
