/*
 * Puts a recording renderer behind the front end. SetUp saves both global renderer bindings,
 * builds a zeroed FRONTPDEV with a default DEVMODE and calls Bind, which points the service tables
 * at the functions below. Those find their FAKERENDERER through the DHPDEV, log each drawing or
 * page call as text and collect raw bytes separately. TearDown releases the job's buffers and puts
 * the bindings back, so one test's fakes do not reach the next.
 */
#include "fakerenderer_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "vqcmn/cipher.h"
#include "vqcmn/pageprog.h"

namespace {

// Valid because SetUp hands out the address of fake_ as the DHPDEV, both in the surface and behind
// hRendererPdev.
FAKERENDERER* Fake(DHPDEV d) { return static_cast<FAKERENDERER*>(d); }
void Log(DHPDEV d, const std::string& s) { Fake(d)->log.push_back(s); }

FRONTPDEV* FrontOf(DHPDEV d) { return d ? Fake(d)->pfp : nullptr; }
// Raw bytes go to out without a log entry, so the log holds only the order of the other service
// calls.
BOOL Write(DHPDEV d, const void* pv, USHORT cb) {
    Fake(d)->out.append(static_cast<const char*>(pv), cb);
    return TRUE;
}
// The comma expression logs first and then yields TRUE; the other logging services do the same.
BOOL Prologue(DHPDEV d) { return Log(d, "prologue"), TRUE; }
BOOL PageStart(DHPDEV d, LONG* pl) {
    return Log(d, "pagestart " + std::to_string(pl[0]) + "," + std::to_string(pl[1])), TRUE;
}
BOOL FormFeed(DHPDEV d, ULONG_PTR a) { return Log(d, "formfeed " + std::to_string(a)), TRUE; }
// Hands out the fake's own image, so whatever the front end changes through the pointer stays
// visible to the test.
RENDERDEVMODE* Image(DHPDEV d) { return &Fake(d)->image; }
BOOL Clip(DHPDEV d) { return Log(d, "clip"), TRUE; }
BOOL PenBrush(DHPDEV d) { return Log(d, "penbrush"), TRUE; }
BOOL Cache(DHPDEV d) { return Log(d, "cache"), TRUE; }
BOOL Fonts(DHPDEV d) { return Log(d, "fonts"), TRUE; }
// Of the four arguments only the second is logged, so tests can tell fills apart by their mix
// alone.
BOOL Fill(DHPDEV d, ULONG_PTR, ULONG_PTR mix, ULONG_PTR, ULONG_PTR) {
    return Log(d, "fill " + std::to_string(mix)), TRUE;
}
BOOL Origin(DHPDEV d, LONG* pl) {
    return Log(d, "origin " + std::to_string(pl[0]) + "," + std::to_string(pl[1])), TRUE;
}

}  // namespace

void FakeRendererFixture::SetUp() {
    // Index 0 keeps the PCL XL binding and index 1 the PCL 5e one. Bind writes through the same
    // pointers, so the copies must be taken before it runs.
    saved_[0] = *pGetRendererBinding(FALSE);
    saved_[1] = *pGetRendererBinding(TRUE);
    pfp_ = std::make_unique<FRONTPDEV>();
    // Handles start as null, which SetItems relies on to see that no item buffer exists yet.
    std::memset(pfp_.get(), 0, sizeof(FRONTPDEV));
    fake_.pfp = pfp_.get();
    FRONTPDEV* p = pfp_.get();
    OPTIONDB* pdb = pOpenOptionDB(1);
    ASSERT_NE(pdb, nullptr);
    bInitDefaultDevmode(pdb, &p->hd.dm, u"RX Test Printer", nullptr);
    vCloseOptionDB(pdb);
    p->hd.dwTag = p->hd.dwTag2 = FRONTPDEV_TAG;
    p->hd.wEnvExtraOffset = FRONT_ENVEXTRA_OFFSET;
    p->hd.wRendererPdevOffset = FRONT_RENDERER_PDEV_OFFSET;
    p->hd.cbStreamCapacity = STREAM_CAPACITY;
    p->job.dwSelfOffset = JOBDATA_OFFSET;
    p->job.lCurrentPage = 1;
    p->job.dwSideCount = 1;
    p->job.bJobOutputState = 1;
    p->hd.dm.priv.env.lpOutput = 2;  // printing
    p->hRendererPdev = dwToHandle(&fake_);
    so_.dhpdev = &fake_;
    so_.iType = STYPE_DEVICE;
    // Comes last because it overwrites the lpPDLType that the default DEVMODE brought along. Tests
    // start as PCL 5e and may call Bind again to switch.
    Bind(1);
}

void FakeRendererFixture::Bind(BYTE bPdlType) {
    const BOOL bPcl5 = bPdlType == 1;
    pfp_->hd.dm.priv.lpPDLType = bPdlType;
    fake_.dwTag = bPcl5 ? RENDERER_PCL5_TAG : 0;
    RENDERERBINDING* pb = pGetRendererBinding(bPcl5);
    pb->apfn[INDEX_RendererFrontPdev] = reinterpret_cast<PFN>(&FrontOf);
    if (bPcl5) {
        RENDERSERVICES& s = pb->svc;
        // Services without a fake stay null after this, and entries from an earlier binding are
        // gone.
        std::memset(&s, 0, sizeof(s));
        s.pfnWritePrinter = Write;
        s.pfnStartDoc = Prologue;
        s.pfnStartPage = PageStart;
        s.pfnFormFeed = FormFeed;
        s.pfnGetSettingsImage = Image;
        s.pfnFillRect = Fill;
        // Shares the fake of pfnFillRect, so the log does not show which of the two was called.
        s.pfnFillRect2 = Fill;
        s.pfnInitClip = Clip;
        s.pfnInitPenBrush = PenBrush;
        s.pfnClearCache = Cache;
        s.pfnRemoveFont = Fonts;
        s.pfnOrigin = Origin;
    } else {
        RENDERSERVICESXL& s = pb->svcXL;
        std::memset(&s, 0, sizeof(s));
        s.pfnRawWrite = Write;
        s.pfnSessionStart = Prologue;
        s.pfnPageStart = PageStart;
        // Both renderer kinds use the same fakes, so a page end is logged as "formfeed" for PCL XL
        // too and one expected log can serve both.
        s.pfnEndPage = FormFeed;
        s.pfnGetSettingsImage = Image;
        s.pfnFillRect = Fill;
        s.pfnClipReset = Clip;
        s.pfnPenBrushReset = PenBrush;
        s.pfnClearCache = Cache;
        s.pfnRemoveFonts = Fonts;
        s.pfnOrigin = Origin;
    }
}

void FakeRendererFixture::TearDown() {
    // Needs the record alive, so it runs here and not after pfp_ is destroyed.
    vJobReleaseBuffers(pfp_.get());
    RxReleaseHandle(pfp_->hRendererPdev);
    *pGetRendererBinding(FALSE) = saved_[0];
    *pGetRendererBinding(TRUE) = saved_[1];
}

std::string FakeRendererFixture::TakeOutput() {
    // Bytes still waiting in the front end's stream reach out only through Write, so the flush
    // must come before the swap. The swap leaves out empty, and the next call returns only newer
    // bytes.
    vStreamFlush(pfp_.get());
    std::string s;
    s.swap(fake_.out);
    return s;
}

void FakeRendererFixture::InstallCipherKeys() {
    std::ifstream in(std::string(RX_SOURCE_DIR) + "/pdl/vqcmn/data/cipherkeys.txt");
    std::vector<CIPHERKEYROW> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        CIPHERKEYROW r{};
        std::string key;
        ls >> r.lFirstId >> r.lSecondId >> key;
        // Two hex digits make one byte: digits 0 and 1 give abKey[0], digits 14 and 15 give
        // abKey[7].
        for (int i = 0; i < 8; ++i) r.abKey[i] = static_cast<BYTE>(std::stoi(key.substr(2 * i, 2), nullptr, 16));
        rows.push_back(r);
    }
    ASSERT_TRUE(bStoreCipherKeyTable(rows.data(), static_cast<int>(rows.size())));
    // The public box user's key text as the package installs it.
    std::ifstream keyText(std::string(RX_SOURCE_DIR) + "/pdl/vqcmn/data/publicboxkey.txt");
    std::string text;
    while (std::getline(keyText, line))
        if (!line.empty() && line[0] != '#') {
            text = line;
            break;
        }
    ASSERT_FALSE(text.empty());
    // Widens the text character by character, which is right only for ASCII.
    ASSERT_TRUE(bStorePublicBoxKey(std::u16string(text.begin(), text.end()).c_str()));
}

std::vector<BYTE> FakeRendererFixture::Item(const std::u16string& pages, SHORT kind, SHORT tray, SHORT mode) {
    std::vector<BYTE> item(PP_ITEM_SIZE, 0);
    // Copies at most 20 UTF-16 units. A shorter list is ended by the zero fill; one of 20 or more
    // gets no terminator from here.
    std::memcpy(item.data() + PPI_PAGELIST, pages.data(), std::min<size_t>(pages.size(), 20) * 2);
    std::memcpy(item.data() + PPI_KIND, &kind, 2);
    std::memcpy(item.data() + PPI_TRAY, &tray, 2);
    item[PPI_ENABLED] = 1;
    std::memcpy(item.data() + PPI_MODE, &mode, 2);
    return item;
}

void FakeRendererFixture::SetItems(const std::vector<std::vector<BYTE>>& items) {
    JOBDATA& jd = pfp_->job;
    if (!jd.hProgramItems) jd.hProgramItems = dwToHandle(pvFrontAlloc(PP_ITEMS_BUFFER));
    auto* buf = static_cast<BYTE*>(pvFromHandle(jd.hProgramItems));
    // The buffer is reused between calls, so items of an earlier, longer list must be wiped.
    std::memset(buf, 0, PP_ITEMS_BUFFER);
    // Each element must hold at least PP_ITEM_SIZE bytes, as Item returns them, because the full
    // size is copied unchecked.
    for (size_t i = 0; i < items.size() && i < PP_MAX_ITEMS; ++i) std::memcpy(buf + i * PP_ITEM_SIZE, items[i].data(), PP_ITEM_SIZE);
    jd.dwItemCount = static_cast<DWORD>(items.size());
}
