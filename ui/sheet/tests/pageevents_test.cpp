// The page-event drawing on jobs of the sample document, printed through
// the installed library: the escapes it sends at the start and end of each
// page, and what reaches the printer.
#include <algorithm>

#include "docevents_fixture.h"
#include "settings/paramtables.h"
#include "settings/regstore.h"
#include "settings/usertypes.h"
#include "rx/uiactions.h"
#include "sheet.h"

namespace {

using Chain = ChainFixture;

int CountAt(const std::vector<Sent>& sent, int ev, unsigned code)
{
    return static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                          [&](const Sent& s) { return s.event == ev && s.code == code; }));
}

TEST_F(Chain, FontTableGoesOutOnceAtTheFirstPage)
{
    reinterpret_cast<BYTE*>(Devmode())[1411] = 1;
    ASSERT_FALSE(Print().empty());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_STARTPAGE, 0x7FFFFFEA), 1);
    reinterpret_cast<BYTE*>(Devmode())[1411] = 0;
    ASSERT_FALSE(Print().empty());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_STARTPAGE, 0x7FFFFFEA), 0);
}

TEST_F(Chain, WatermarkStepsRunOnEveryPageOnlyWhenSwitchedOn)
{
    BYTE* dm = reinterpret_cast<BYTE*>(Devmode());
    dm[1407] = 0;
    ASSERT_FALSE(Print().empty());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_ENDPAGE, 0x7FFFFFF7), 0);
    dm[1407] = 1;
    dm[1408] = 0;
    const std::string job = Print();
    ASSERT_FALSE(job.empty());
    // Each of the two pages reads the renderer's image for its watermark.
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_ENDPAGE, 0x7FFFFFF7), 2);
    // An index outside the list draws nothing.
    dm[1408] = 200;
    ASSERT_FALSE(Print().empty());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_ENDPAGE, 0x7FFFFFF7), 0);
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_ENDPAGE, 0x7FFFFFF6), 0);
}

// Writes entry 0 of the user's watermark list of a printer (the test
// printer unless named), under the key its sheet's block writes.
void WriteWatermark(const char16_t* text, DWORD size, const char16_t* pPrinter = kTestPrinter)
{
    WATERMARKLIST* list = pAllocWatermarkList();
    REGENTRYLIST rows{};
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(bBuildWatermarkRegEntries(&rows));
    bLoadWatermarkList(list, &rows, pPrinter);
    if (list->wCount < 1)
        list->wCount = 1;
    WATERMARKENTRY& e = list->pEntries[0];
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.szText, text, (std::char_traits<char16_t>::length(text) + 1) * 2);
    std::memcpy(e.szFont, u"Arial", 12);
    e.dwStyle = 1;
    e.dwSize = size;
    e.dwColor = 128;
    EXPECT_TRUE(bSaveWatermarkList(list, &rows, pPrinter));
    vFreeWatermarkRegEntries(&rows);
    vFreeWatermarkList(&list);
}

// The vector variant draws the watermark's text into every page, or into
// the first page only.
TEST_F(Chain, WatermarkTextReachesThePages)
{
    BYTE* dm = reinterpret_cast<BYTE*>(Devmode());
    const pcltok::Scan plain = pcltok::ScanJob(Print());
    WriteWatermark(u"WMTEST", 48);
    dm[1407] = 1;
    dm[1408] = 0;
    const pcltok::Scan every = pcltok::ScanJob(Print());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_ENDPAGE, 0x7FFFFFFC), 2);
    dm[1409] = 1;
    const pcltok::Scan first = pcltok::ScanJob(Print());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_ENDPAGE, 0x7FFFFFFC), 1);
    EXPECT_TRUE(every.errors.empty());
    // Each page that carries the watermark adds its six characters.
    EXPECT_EQ(first.textBytes, plain.textBytes + 6) << pcltok::Summary(first);
    EXPECT_EQ(every.textBytes, plain.textBytes + 12) << pcltok::Summary(every);
    // A zoom of 0 scales nothing (and divides by nothing).
    dm[1409] = 0;
    dm[874] = 0;
    dm[875] = 0;
    EXPECT_EQ(pcltok::ScanJob(Print()).textBytes, plain.textBytes + 12);
}

// Two printers whose names share their first 40 characters, while a
// DEVMODE keeps only 31: each one's sheet block reads its own watermark
// list, and a job on each draws its own watermark text.
TEST_F(Chain, PrintersSharingFortyCharactersPrintTheirOwnWatermarks)
{
    const std::u16string stem = u"Accounting Floor 3 East Wing Printer Room";
    ASSERT_GE(stem.size(), 40u);
    const std::u16string names[2] = {stem + u" One", stem + u" Two"};
    const std::u16string texts[2] = {u"ALPHA", u"BRAVOBRAVO"};
    const std::vector<BYTE> stored = StoredDefault();
    ASSERT_EQ(stored.size(), size_t{DRVDEVMODE_SIZE});
    const std::u16string port = rx::FromUtf8(PortPath());
    HANDLE handles[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(RxAddPrinter(names[i].c_str(), u"RXA PCL Driver", port.c_str(), nullptr));
        std::u16string name = names[i];
        PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &handles[i], &def));
        open_.push_back(handles[i]);
        ASSERT_EQ(SetPrinterDataW(handles[i], const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY,
                                  const_cast<BYTE*>(stored.data()), DRVDEVMODE_SIZE),
                  ERROR_SUCCESS);
    }
    // Each printer's DEVMODE as the spooler hands it to a job: the device
    // name cut to 31 characters, the same for both.
    std::vector<BYTE> dms[2];
    for (int i = 0; i < 2; ++i) {
        dms[i].resize(DRVDEVMODE_SIZE);
        std::u16string name = names[i];
        ASSERT_EQ(DocumentPropertiesW(nullptr, handles[i], name.data(), reinterpret_cast<DEVMODEW*>(dms[i].data()),
                                      nullptr, DM_OUT_BUFFER),
                  1);
        reinterpret_cast<DRVDEVMODE*>(dms[i].data())->priv.lpPDLType = 1;
    }
    ASSERT_EQ(std::u16string(reinterpret_cast<DEVMODEW*>(dms[0].data())->dmDeviceName), names[0].substr(0, 31));
    ASSERT_EQ(std::u16string(reinterpret_cast<DEVMODEW*>(dms[1].data())->dmDeviceName), names[0].substr(0, 31));
    for (int i = 0; i < 2; ++i) {
        // The sheet's block of the printer is made (its version check
        // included), then its list is edited.
        OPTIONDB* db = pOpenOptionDB(1);
        UIPARAMBLOCK* block = nullptr;
        ASSERT_TRUE(bCreateUiParamBlock(db, &block, reinterpret_cast<DRVDEVMODE*>(dms[i].data()), 0, handles[i]));
        vDestroyUiParamBlock(&block);
        vCloseOptionDB(db);
        WriteWatermark(texts[i].c_str(), 48, names[i].c_str());
    }
    for (int i = 0; i < 2; ++i) {
        OPTIONDB* db = pOpenOptionDB(1);
        UIPARAMBLOCK* block = nullptr;
        ASSERT_TRUE(bCreateUiParamBlock(db, &block, reinterpret_cast<DRVDEVMODE*>(dms[i].data()), 0, handles[i]));
        EXPECT_EQ(std::u16string(block->pUserLists->pWatermark->pEntries[0].szText), texts[i]);
        vDestroyUiParamBlock(&block);
        vCloseOptionDB(db);
    }
    auto print = [&](int i) {
        std::remove(PortPath().c_str());
        HDC hdc = CreateDCW(u"WINSPOOL", names[i].c_str(), nullptr, reinterpret_cast<DEVMODEW*>(dms[i].data()));
        EXPECT_NE(hdc, nullptr);
        if (!hdc) return pcltok::Scan{};
        EXPECT_TRUE(rx::sample::PrintSampleDocument(hdc, u"Sample"));
        DeleteDC(hdc);
        return pcltok::ScanJob(rxtest::ReadFile(PortPath()));
    };
    const size_t plain = print(0).textBytes;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rx::ToUtf8(names[i]));
        dms[i][1407] = 1;
        dms[i][1408] = 0;
        const pcltok::Scan job = print(i);
        EXPECT_TRUE(job.errors.empty());
        // Each of the two pages carries the printer's own text.
        EXPECT_EQ(job.textBytes, plain + 2 * texts[i].size()) << pcltok::Summary(job);
    }
}

TEST_F(Chain, WithoutAnOverlayNothingIsAsked)
{
    BYTE* dm = reinterpret_cast<BYTE*>(Devmode());
    dm[879] = 1;
    ASSERT_FALSE(Print().empty());
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_STARTPAGE, 0x7FFFFFF7), 0);
    EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_STARTPAGE, 0x7FFFFFF4), 0);
    EXPECT_EQ(boxes_, 0);
}

}  // namespace

namespace {

// The spooler's DocumentPropertiesW with DM_PROMPT opens the document sheet;
// the person chooses A3 and presses OK or Cancel.
TEST_F(PrinterFixture, DocumentPropertiesWithPromptOpensTheSheet)
{
    AddPrinter();
    HANDLE h = Open();
    std::u16string name(kTestPrinter);
    for (bool ok : {true, false}) {
        std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
        bool chose = false;
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            rx::ui::Response r;
            if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet) {
                HWND page = rx::ui::SheetCurrentPage(q.window);
                HWND combo = GetDlgItem(page, 111);
                const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
                for (int i = 0; i < n && !chose; ++i)
                    if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == 8)
                        chose = rx::ui::SelectComboItem(combo, i);
                r.answer = rx::ui::ClickDlgItem(q.window, ok ? IDOK : IDCANCEL) ? 1 : 0;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        // IDOK after OK, IDCANCEL after Cancel.
        EXPECT_EQ(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                      DM_PROMPT | DM_COPY),
                  ok ? IDOK : IDCANCEL);
        EXPECT_TRUE(chose);
        const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
        if (ok)
            EXPECT_EQ(dm->dmPaperSize, 8);
        else
            EXPECT_EQ(dm->dmSize, 0);
    }
}

}  // namespace

namespace {

// The spooler's PrinterProperties opens the device sheet; an installed
// option changed on its page is stored with the printer's default.
TEST_F(PrinterFixture, PrinterPropertiesStoresTheChangedOption)
{
    AddPrinter();
    HANDLE h = Open();
    auto openSheet = [&](bool change) {
        SHORT value = -1;
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            rx::ui::Response r;
            if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet) {
                HWND combo = GetDlgItem(rx::ui::SheetCurrentPage(q.window), 804);
                if (change && SendMessageW(combo, CB_GETCOUNT, 0, 0) > 1)
                    rx::ui::SelectComboItem(combo, 1);
                const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
                value = static_cast<SHORT>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
                r.answer = rx::ui::ClickDlgItem(q.window, change ? IDOK : IDCANCEL) ? 1 : 0;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        EXPECT_TRUE(PrinterProperties(nullptr, h));
        return value;
    };
    const std::vector<BYTE> before = StoredDefault();
    const SHORT chosen = openSheet(true);
    ASSERT_GE(chosen, 0);
    EXPECT_NE(StoredDefault(), before);
    EXPECT_EQ(openSheet(false), chosen);
}

}  // namespace

namespace {

// A form file as the driver makes it: the macro opens, the driver's
// information goes first into it (its PCL XL comment record inside an
// HP-GL/2 comment, which prints nothing; the form check reads it), then the
// drawing. Files of fewer than 164 bytes hold no information.
std::string FormFile(const std::string& body, const char* color, const char* pdl = "1")
{
    std::string info = std::string("Model=VARSEL TORDANE RXA/RXB/RXC PCL;System=0;Destination=US;PDL=") + pdl +
                       ";Color=";
    info += color;
    info += ";Reserved=0;OS=2;Version=02.57;";
    std::string comment = "\x1b%0BCO\"";
    comment += std::string("\xC8\xC1", 2);
    comment += static_cast<char>(info.size() & 0xFF);
    comment += static_cast<char>(info.size() >> 8);
    comment += info;
    comment += "\xF8\x81\x47";
    comment += "\";\x1b%0A";
    const std::string open = "\033&f0X";
    const size_t at = body.find(open);
    if (at == std::string::npos) return comment + body;
    return body.substr(0, at + open.size()) + comment + body.substr(at + open.size());
}

// A PCL 5e job that uses a stored form: the path goes to the renderer at
// the first page and the form's bytes into the job; No in the confirmation
// prints the job without the form. A form the printer would refuse with the
// whole job (made for PCL XL, for colour, for another printer) or could not
// print (cut short) is not sent: the job prints without it, with a notice
// naming the file and why.
TEST_F(Chain, Pcl5JobUsesTheStoredForm)
{
    // The form's drawing: a raster block whose bytes tell it in the job.
    const std::string body =
        "\033&f16Y\033&f0X\033*r1A\033*b137WFORM-OVERLAY-BODY" + std::string(120, ' ') + "\033*rB\033&f1X";
    rxtest::WriteFile(rx::DriverDirectory() + "/FORM1.FRM", FormFile(body, "1"));
    rxtest::WriteFile(rx::DriverDirectory() + "/COLOUR.FRM", FormFile(body, "2"));
    rxtest::WriteFile(rx::DriverDirectory() + "/OTHER.FRM", body + std::string(200, ' '));
    rxtest::WriteFile(rx::DriverDirectory() + "/XLFORM.FRM", FormFile(body, "1", "2"));
    rxtest::WriteFile(rx::DriverDirectory() + "/CUT.FRM", FormFile(body.substr(0, body.size() - 4), "1"));
    struct Case {
        const char* what;
        const char16_t* file;
        BYTE confirm;
        int answer;
        bool withForm;     // the form's bytes and its use on every page
        int boxes;
        const char16_t* says;  // in the notice of a form left out
    };
    const Case cases[] = {
        {"not asked", u"FORM1.FRM", 0, IDOK, true, 0, nullptr},
        {"asked, yes", u"FORM1.FRM", 1, IDYES, true, 1, nullptr},
        {"asked, no", u"FORM1.FRM", 1, IDNO, false, 1, nullptr},
        {"made for colour", u"COLOUR.FRM", 0, IDOK, false, 1, u"colour"},
        {"not this driver's", u"OTHER.FRM", 0, IDOK, false, 1, u"printer driver"},
        {"made for PCL XL", u"XLFORM.FRM", 0, IDOK, false, 1, u"PCL XL"},
        {"cut short", u"CUT.FRM", 0, IDOK, false, 1, u"damaged"},
    };
    BYTE* dm = reinterpret_cast<BYTE*>(Devmode());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string path = rx::DriverDirectoryW() + u"\\" + c.file;
        dm[879] = 3;
        dm[880] = 0;  // the renderer looks up no form of its own
        dm[881] = c.confirm;
        std::memset(dm + 882, 0, 520);
        std::memcpy(dm + 882, path.data(), path.size() * 2);
        answer_ = c.answer;
        lastBox_.clear();
        boxes_ = 0;
        const std::string job = Print();
        EXPECT_EQ(boxes_, c.boxes);
        ASSERT_FALSE(job.empty()) << "every job prints";
        const size_t bodyAt = job.find("FORM-OVERLAY-BODY");
        EXPECT_EQ(bodyAt != std::string::npos, c.withForm);
        if (c.withForm)
            EXPECT_EQ(job.find("FORM-OVERLAY-BODY", bodyAt + 1), std::string::npos) << "sent once";
        const pcltok::Scan scan = pcltok::ScanJob(job);
        // Each of the two pages calls the form, or none does.
        const auto use = scan.commands.find("ESC&f X");
        EXPECT_EQ(use != scan.commands.end() && use->second >= 2, c.withForm) << pcltok::Summary(scan);
        EXPECT_EQ(scan.formFeeds, 2) << pcltok::Summary(scan);
        EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_STARTPAGE, 0x7FFFFFF4), c.withForm ? 1 : 0);
        if (c.says != nullptr) {
            // Not asked: the notice names the file and why, the form is off,
            // the job goes on.
            EXPECT_NE(lastBox_.find(c.file), std::u16string::npos) << rx::ToUtf8(lastBox_);
            EXPECT_NE(lastBox_.find(c.says), std::u16string::npos) << rx::ToUtf8(lastBox_);
            EXPECT_NE(lastBox_.find(u"the job prints without the form"), std::u16string::npos)
                << rx::ToUtf8(lastBox_);
            const std::vector<unsigned> start = Codes(DOCUMENTEVENT_STARTDOC);
            EXPECT_NE(std::find(start.begin(), start.end(), 0x6FFFFF04u), start.end());
            EXPECT_EQ(CountAt(sent_, DOCUMENTEVENT_STARTDOC, 0x6FFFFF03), 1) << "only the output's enabling";
        }
    }
}

}  // namespace

namespace {

std::vector<BYTE> ReadImage(HDC hdc)
{
    std::vector<BYTE> img(556, 0);
    EXPECT_GT(ExtEscape(hdc, 0x7FFFFFF7, 0, nullptr, 556, reinterpret_cast<LPSTR>(img.data())), 0);
    return img;
}

// The stamp text the renderer prints itself (vector graphics, the
// watermark under the page): a watermark whose list cannot be read (any of
// its allocations failing) leaves the renderer's settings as they were; a
// step never writes a half-read watermark.
TEST_F(Chain, UnreadableWatermarkListLeavesTheRenderersSettings)
{
    ASSERT_FALSE(Print().empty());  // the first job writes the printer's default lists
    WriteWatermark(u"WMTEST", 48);
    BYTE* dm = reinterpret_cast<BYTE*>(Devmode());
    dm[778] = 2;    // vector graphics
    dm[1406] = 2;   // the watermark under the page
    dm[1407] = 1;
    dm[1408] = 0;
    HDC hdc = CreateDCW(u"WINSPOOL", kTestPrinter, nullptr, Devmode());
    ASSERT_NE(hdc, nullptr);
    DOCINFOW di{sizeof di, u"Watermark", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    const std::vector<BYTE> before = ReadImage(hdc);
    auto stamp = [](const std::vector<BYTE>& img) {
        return std::u16string(reinterpret_cast<const char16_t*>(img.data() + 262));
    };
    const unsigned long calls0 = rx::GlobalAllocCalls();
    rxpi::PrintWatermarkOnPage(nullptr, hdc, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr);
    const unsigned long calls = rx::GlobalAllocCalls() - calls0;
    const std::vector<BYTE> full = ReadImage(hdc);
    ASSERT_EQ(stamp(full), u"WMTEST");
    ASSERT_NE(stamp(before), u"WMTEST");
    ASSERT_GT(calls, 0u);
    int untouched = 0;
    for (unsigned long k = 1; k <= calls; ++k) {
        SCOPED_TRACE(k);
        ASSERT_GT(ExtEscape(hdc, 0x7FFFFFF6, 556, reinterpret_cast<LPCSTR>(before.data()), 0, nullptr), 0);
        rx::FailNthGlobalAlloc(k);
        rxpi::PrintWatermarkOnPage(nullptr, hdc, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr);
        rx::FailNthGlobalAlloc(0);
        const std::vector<BYTE> after = ReadImage(hdc);
        EXPECT_TRUE(after == before || after == full) << rx::ToUtf8(stamp(after));
        untouched += after == before;
    }
    EXPECT_GT(untouched, 0);
    EndPage(hdc);
    EndDoc(hdc);
    DeleteDC(hdc);
}

}  // namespace

namespace {

// A device whose answers the test decides: every escape is passed on to the
// printer DC except the one made to fail (or to give a short DEVMODE size);
// the page count says the job has not started its first page.
struct FailingDevice {
    static inline unsigned failCode = 0;
    static inline std::vector<unsigned> sent;
    static int Escape(HDC hdc, int code, int cjIn, LPCSTR pIn, int cjOut, LPSTR pOut)
    {
        sent.push_back(static_cast<unsigned>(code));
        if (static_cast<unsigned>(code) == 0x7FFFFFFDu)
            return 0;
        if (static_cast<unsigned>(code) == failCode) {
            if (code == 0x7FFF0002 && pOut != nullptr && cjOut >= 4) {
                const DWORD small = 1000;  // fewer bytes than the steps read
                std::memcpy(pOut, &small, 4);
                return 1;
            }
            return 0;
        }
        return ExtEscape(hdc, code, cjIn, pIn, cjOut, pOut);
    }
};

// A step whose reads fail does nothing more: it writes no settings back to
// the renderer, sends no form, no font table and draws no watermark.
TEST_F(Chain, StepsWhoseReadsFailDoNothing)
{
    ASSERT_FALSE(Print().empty());  // the first job writes the printer's default lists
    WriteWatermark(u"WMTEST", 48);
    rxtest::WriteFile(rx::DriverDirectory() + "/FORM1.FRM",
                      FormFile("\033&f16Y\033&f0X\033*r1A\033*b200W" + std::string(200, ' ') + "\033*rB\033&f1X", "1"));
    const std::u16string form = rx::DriverDirectoryW() + u"\\FORM1.FRM";
    BYTE* dm = reinterpret_cast<BYTE*>(Devmode());
    dm[879] = 3;
    std::memset(dm + 882, 0, 520);
    std::memcpy(dm + 882, form.data(), form.size() * 2);
    dm[1406] = 2;  // the watermark under the page
    dm[1407] = 1;
    dm[1408] = 0;
    dm[1411] = 1;
    const unsigned acting[] = {0x7FFFFFF6, 0x7FFFFFF4, 0x7FFFFFEA, 0x7FFFFFE9, 0x7FFFFFFC, 0x7FFFFFFB, 0x7FFFFFFA};
    auto sentAny = [&](std::initializer_list<unsigned> codes) {
        for (unsigned c : codes)
            if (std::find(FailingDevice::sent.begin(), FailingDevice::sent.end(), c) != FailingDevice::sent.end())
                return true;
        return false;
    };
    for (BYTE graphics : {1, 2}) {  // raster (drawn here), vector (printed by the renderer)
        dm[778] = graphics;
        HDC hdc = CreateDCW(u"WINSPOOL", kTestPrinter, nullptr, Devmode());
        ASSERT_NE(hdc, nullptr);
        DOCINFOW di{sizeof di, u"Failing", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(hdc, &di), 0);
        ASSERT_GT(StartPage(hdc), 0);
        rxpi::vSetPageEventEscape(FailingDevice::Escape);
        for (unsigned fail : {0u, 0x7FFF0001u, 0x7FFF0002u, 0x7FFF0003u, 0x7FFFFFF7u}) {
            SCOPED_TRACE(testing::Message() << "graphics " << int(graphics) << ", failing " << std::hex << fail);
            FailingDevice::failCode = fail;
            FailingDevice::sent.clear();
            const std::vector<BYTE> before = ReadImage(hdc);
            EXPECT_EQ(rxpi::OnPageEventDraw(nullptr, hdc, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr), 1);
            EXPECT_EQ(rxpi::OnPageEventDraw(nullptr, hdc, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr), 1);
            if (fail == 0) {
                // The device answering, each step acts.
                EXPECT_TRUE(sentAny({0x7FFFFFF6})) << "settings written back";
                EXPECT_TRUE(sentAny({0x7FFFFFF4})) << "form path";
                EXPECT_TRUE(sentAny({0x7FFFFFEA})) << "font table";
                ASSERT_GT(ExtEscape(hdc, 0x7FFFFFF6, 556, reinterpret_cast<LPCSTR>(before.data()), 0, nullptr), 0);
            } else if (fail == 0x7FFFFFF7u) {
                // The font table needs no settings image; nothing else goes.
                EXPECT_FALSE(sentAny({0x7FFFFFF6, 0x7FFFFFF4, 0x7FFFFFE9, 0x7FFFFFFC, 0x7FFFFFFB, 0x7FFFFFFA}));
            } else {
                for (unsigned c : acting)
                    EXPECT_FALSE(sentAny({c})) << std::hex << c;
            }
            if (fail != 0)
                EXPECT_EQ(ReadImage(hdc), before);
        }
        rxpi::vSetPageEventEscape(nullptr);
        EndPage(hdc);
        EndDoc(hdc);
        DeleteDC(hdc);
    }
}

}  // namespace

namespace {

// The codes a page's end sends to the PCL XL renderer, from the reading of
// its settings to their restoring (the front end's own left out).
std::vector<std::vector<unsigned>> XlPageSteps(const std::vector<Sent>& sent)
{
    std::vector<std::vector<unsigned>> pages;
    for (const Sent& s : sent) {
        if (s.event != DOCUMENTEVENT_ENDPAGE || (s.code >= 0x7FFF0001u && s.code <= 0x7FFF0003u))
            continue;
        if (s.code == 0x7FFFFFF7u)
            pages.emplace_back();
        if (!pages.empty())
            pages.back().push_back(s.code);
    }
    return pages;
}

// The PCL XL watermark, end to end through the PCL XL renderer: at each
// page's end the renderer's settings are read, prepared, the watermark
// drawn (raster: its density, the band taken, the text in black; vector:
// between the begin and end marks) and the settings put back as they were;
// with the first page only, the later page is prepared and restored without
// a drawing. The printed job carries what was drawn.
TEST_F(Chain, PclXlWatermarkEndToEnd)
{
    rxtest::InstallDeliverable("RUVAXG2.DLL");
    ASSERT_FALSE(Print().empty());  // the first job writes the printer's default lists
    WriteWatermark(u"WMTEST", 48);
    HANDLE h = Open();
    std::vector<BYTE> stored = StoredDefault();
    reinterpret_cast<DRVDEVMODE*>(stored.data())->priv.lpPDLType = 2;  // PCL XL
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, stored.data(), DRVDEVMODE_SIZE),
              ERROR_SUCCESS);
    Drv().priv.lpPDLType = 2;
    BYTE* dm = reinterpret_cast<BYTE*>(Devmode());
    dm[1406] = 2;  // the watermark under the page
    dm[1408] = 0;
    using Codes = std::vector<unsigned>;
    const struct {
        BYTE graphics;
        Codes drawn;
    } cases[] = {
        {1, {0x7FFFFFF7, 0x7FFFFFFD, 0x7FFFFFF6, 0x7FFFFFFE, 0x7FFFFFE8, 0x7FFFFFE9, 0x7FFFFFF6}},
        {2, {0x7FFFFFF7, 0x7FFFFFFD, 0x7FFFFFF6, 0x7FFFFFFE, 0x7FFFFFFC, 0x7FFFFFFB, 0x7FFFFFF6}},
    };
    const Codes skipped = {0x7FFFFFF7, 0x7FFFFFFD, 0x7FFFFFF6, 0x7FFFFFF6};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "graphics " << int(c.graphics));
        dm[778] = c.graphics;
        dm[1407] = 0;
        dm[1409] = 0;
        const std::string plain = Print();
        ASSERT_FALSE(plain.empty());
        dm[1407] = 1;
        const std::string every = Print();
        EXPECT_EQ(XlPageSteps(sent_), (std::vector<Codes>{c.drawn, c.drawn}));
        EXPECT_NE(every, plain);
        dm[1409] = 1;
        const std::string first = Print();
        EXPECT_EQ(XlPageSteps(sent_), (std::vector<Codes>{c.drawn, skipped}));
        EXPECT_NE(first, plain);
        EXPECT_NE(first, every);
    }
    // The settings image the renderer keeps: the font bytes the drawing
    // clears come back as they were at the page's end.
    dm[778] = 1;
    dm[1409] = 0;
    HDC hdc = CreateDCW(u"WINSPOOL", kTestPrinter, nullptr, Devmode());
    ASSERT_NE(hdc, nullptr);
    DOCINFOW di{sizeof di, u"XL", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(hdc), 0);
        std::vector<BYTE> before(488), after(488);
        ASSERT_GT(ExtEscape(hdc, 0x7FFFFFF7, 0, nullptr, 488, reinterpret_cast<LPSTR>(before.data())), 0);
        sent_.clear();
        ASSERT_GT(EndPage(hdc), 0);
        ASSERT_GT(ExtEscape(hdc, 0x7FFFFFF7, 0, nullptr, 488, reinterpret_cast<LPSTR>(after.data())), 0);
        EXPECT_EQ(XlPageSteps(sent_).size(), 1u);
        EXPECT_EQ(after[50], before[50]);
        EXPECT_EQ(after[51], before[51] != 0 ? 1 : 0);
        EXPECT_EQ(after[52], before[52]);
    }
    EndDoc(hdc);
    DeleteDC(hdc);
}

}  // namespace

namespace {

// A PCL 5e renderer in raster mode whose answers the test decides, drawing
// into a bitmap: its settings image and the job DEVMODE are the test's.
struct RasterDevice {
    static inline std::vector<BYTE> dm;
    static inline std::vector<BYTE> image;
    static int Escape(HDC, int code, int, LPCSTR, int cjOut, LPSTR pOut)
    {
        const DWORD isPcl5 = 1, size = static_cast<DWORD>(dm.size());
        switch (static_cast<unsigned>(code)) {
        case 0x7FFF0001u: std::memcpy(pOut, &isPcl5, 4); return 1;
        case 0x7FFF0002u: std::memcpy(pOut, &size, 4); return 1;
        case 0x7FFF0003u: std::memcpy(pOut, dm.data(), std::min<size_t>(dm.size(), static_cast<size_t>(cjOut))); return 1;
        case 0x7FFFFFF7u: std::memcpy(pOut, image.data(), std::min<size_t>(image.size(), static_cast<size_t>(cjOut))); return 1;
        case 0x7FFFFFFDu: return 1;  // the first page
        case 0x7FFFFFFEu: return 1;  // portrait
        default: return 1;
        }
    }
};

// The raster watermark's clip area is the output sheet's printable area
// scaled by the job's zoom, while its centre offsets follow the renderer's
// zoom: with the job at 50 % and the renderer's zoom at 100 %, a sheet area
// 400 pixels wide gives a clip area 800 wide, and the text centred on the
// 1000-pixel page (centre 500) is drawn whole, not cut at 400.
TEST_F(Chain, RasterWatermarkClipFollowsTheJobZoom)
{
    ASSERT_FALSE(Print().empty());  // the first job writes the printer's default lists
    WriteWatermark(u"WMTEST", 24);
    RasterDevice::dm.assign(reinterpret_cast<const BYTE*>(Devmode()),
                            reinterpret_cast<const BYTE*>(Devmode()) + DRVDEVMODE_SIZE);
    BYTE* dm = RasterDevice::dm.data();
    auto put16 = [](BYTE* p, size_t at, SHORT v) { std::memcpy(p + at, &v, 2); };
    auto put32 = [](BYTE* p, size_t at, LONG v) { std::memcpy(p + at, &v, 4); };
    put16(dm, 310, 150);
    put16(dm, 316, 150);
    dm[781] = 0;
    put32(dm, 807, 0);
    put32(dm, 811, 0);
    put32(dm, 815, 1000);
    put32(dm, 819, 600);
    put16(dm, 874, 50);
    dm[1407] = 1;
    dm[1408] = 0;
    dm[1409] = 0;
    RasterDevice::image.assign(556, 0);
    BYTE* img = RasterDevice::image.data();
    put16(img, 76, 1);
    put16(img, 90, 150);
    put16(img, 96, 150);
    put16(img, 228, 1);   // raster
    put16(img, 256, 1);   // one page per sheet
    put32(img, 476, 0);
    put32(img, 480, 0);
    put32(img, 484, 400);
    put32(img, 488, 300);
    put32(img, 516, 2);   // not in zoom mode
    put16(img, 520, 100);
    img[538] = 1;         // drawn in black

    const int w = 1200, h = 600;
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    BYTE* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    rxpi::vSetPageEventEscape(RasterDevice::Escape);
    EXPECT_EQ(rxpi::PrintWatermarkOnPage(nullptr, dc, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr), 1);
    rxpi::vSetPageEventEscape(nullptr);
    const int stride = (w * 3 + 3) & ~3;
    int left = w, right = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (bits[y * stride + x * 3] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ASSERT_GE(right, 0) << "no watermark drawn";
    // Centred on x = 500 and whole: ink on both sides of the centre, none
    // cut at the unscaled sheet width.
    EXPECT_LT(left, 500);
    EXPECT_GT(right, 500);
    EXPECT_GT(right, 420);
    EXPECT_LT(right, 800);
}

}  // namespace
