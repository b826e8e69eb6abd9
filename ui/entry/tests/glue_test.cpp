// The exports and the DEVMODE glue: the export table of the built file,
// document properties, DrvConvertDevMode, the no-dialog property sheets,
// the printer events and the spooler-side companion value.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rx/compstui.h"
#include "entry.h"
#include "printer_fixture.h"
#include "rx/wstr.h"
#include "settings/regpath.h"
#include "settings/regstore.h"
#include "settings/country.h"
#include "settings/optiondb.h"
#include "rx/wingdi.h"
#include "rx/winreg.h"
#include "rx/uiresponder.h"
#include "rx/wstr.h"

namespace {

using namespace rxpi;

std::set<std::string> ExportedNames(const std::string& file) {
    std::set<std::string> names;
    FILE* p = popen(("nm -D --defined-only '" + file + "'").c_str(), "r");
    if (!p) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        char addr[64], type[8], name[900];
        if (std::sscanf(line, "%63s %7s %899s", addr, type, name) == 3 && std::strchr("TtWwDdBbRrVv", type[0]))
            names.insert(name);
    }
    pclose(p);
    return names;
}

TEST(Exports, TheBuiltLibraryExportsItsEntriesAndNothingElse) {
    const std::set<std::string> expected = {
        "DllInitialize", "DevQueryPrintEx", "PrinterProperties", "RV_GetEnvExtraSize", "DrvDocumentPropertySheets",
        "DrvDevicePropertySheets", "DrvDeviceCapabilities", "DrvDocumentEvent", "DrvDocumentProperties",
        "DrvAdvancedDocumentProperties", "DrvConvertDevMode", "DrvPrinterEvent",
        "DllEntryPoint"};  // the deliverable's own entry routine
    std::set<std::string> got = ExportedNames(rxtest::BinDir() + "/RUVA6U2.DLL");
    std::set<std::string> own;
    for (const std::string& n : got)
        if (n.rfind("_", 0) != 0 && n.find("@") == std::string::npos) own.insert(n);
    EXPECT_EQ(own, expected);
    void* dl = dlopen((rxtest::BinDir() + "/RUVA6U2.DLL").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(dl, nullptr) << dlerror();
    for (const std::string& n : expected) EXPECT_NE(dlsym(dl, n.c_str()), nullptr) << n;
    dlclose(dl);
}

class Glue : public PrinterFixture {
protected:
    void SetUp() override {
        PrinterFixture::SetUp();
        AddPrinter();
        h_ = Open();
    }
    HANDLE h_ = nullptr;
    std::u16string name_ = kTestPrinter;
};

TEST_F(Glue, DocumentPropertiesWithoutDialog) {
    auto props = Proc<PFN_DrvDocumentProperties>("DrvDocumentProperties");
    ASSERT_NE(props, nullptr);
    // fMode 0: the size, nothing touched.
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0xA5);
    EXPECT_EQ(props(nullptr, h_, name_.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr, 0), 3328);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xA5), static_cast<long>(out.size()));
    // DM_COPY without an output.
    EXPECT_EQ(props(nullptr, h_, name_.data(), nullptr, nullptr, DM_COPY), -1);
    // DM_PROMPT shows nothing and fills the output.
    EXPECT_EQ(props(nullptr, h_, name_.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr, DM_PROMPT | DM_COPY), 1);
    const auto* dm = reinterpret_cast<const DRVDEVMODE*>(out.data());
    EXPECT_TRUE(bIsValidDevmode(dm));
    EXPECT_EQ(std::u16string(dm->dm.dmDeviceName), name_);
    // Through the spooler's call (which opens the sheet for DM_PROMPT).
    std::vector<BYTE> out2(DRVDEVMODE_SIZE, 0);
    EXPECT_EQ(DocumentPropertiesW(nullptr, h_, name_.data(), nullptr, nullptr, 0), 3328);
    EXPECT_EQ(DocumentPropertiesW(nullptr, h_, name_.data(), reinterpret_cast<DEVMODEW*>(out2.data()), nullptr,
                                  DM_OUT_BUFFER),
              1);
    EXPECT_TRUE(bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(out2.data())));
    std::vector<BYTE> out3(DRVDEVMODE_SIZE, 0);
    EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, h_, name_.data(), reinterpret_cast<DEVMODEW*>(out3.data()),
                                          reinterpret_cast<DEVMODEW*>(out2.data())),
              1);
    EXPECT_EQ(out3, out2);
}

TEST_F(Glue, ConvertDevMode) {
    auto convert = Proc<PFN_DrvConvertDevMode>("DrvConvertDevMode");
    ASSERT_NE(convert, nullptr);
    std::vector<BYTE> full(DRVDEVMODE_SIZE, 0);
    ASSERT_EQ(DocumentPropertiesW(nullptr, h_, name_.data(), reinterpret_cast<DEVMODEW*>(full.data()), nullptr,
                                  DM_OUT_BUFFER),
              1);
    auto* src = reinterpret_cast<DEVMODEW*>(full.data());
    struct Case {
        const char* what;
        DWORD mode;
        LONG size;
        BOOL result;
        LONG needed;
        DWORD error;
    };
    const Case cases[] = {
        {"3.51, enough", CDM_CONVERT351, 188, TRUE, 188, 0},
        {"3.51, too small", CDM_CONVERT351, 187, FALSE, 188, ERROR_INSUFFICIENT_BUFFER},
        {"driver default, too small", CDM_DRIVER_DEFAULT, 3327, FALSE, 3328, ERROR_INSUFFICIENT_BUFFER},
        {"driver default", CDM_DRIVER_DEFAULT, 3328, TRUE, 3328, 0},
        {"other mode", 8, 3328, FALSE, 3328, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
        LONG size = c.size;
        SetLastError(0);
        EXPECT_EQ(convert(name_.data(), src, reinterpret_cast<DEVMODEW*>(out.data()), &size, c.mode), c.result);
        EXPECT_EQ(size, c.needed);
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        if (c.result && c.mode == CDM_CONVERT351) {
            const auto* o = reinterpret_cast<const DEVMODEW*>(out.data());
            EXPECT_EQ(o->dmSpecVersion, 0x0320);
            EXPECT_EQ(o->dmSize, 188);
            EXPECT_EQ(o->dmDriverVersion, 0x0351);
            EXPECT_EQ(o->dmDriverExtra, 0);
            EXPECT_EQ(std::memcmp(o->dmDeviceName, src->dmDeviceName, 64), 0);
            EXPECT_EQ(out[188], 0) << "nothing beyond the 188 bytes";
        }
        if (c.result && c.mode == CDM_DRIVER_DEFAULT) {
            EXPECT_TRUE(bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(out.data())));
        }
    }
    // A null size pointer.
    SetLastError(0);
    EXPECT_FALSE(convert(name_.data(), src, src, nullptr, CDM_CONVERT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CopyDevmodeParts, SizesAndVersions) {
    // A 212-byte public DEVMODE into a driver DEVMODE.
    std::vector<BYTE> src(212, 0x11), dst(DRVDEVMODE_SIZE, 0);
    auto* s = reinterpret_cast<DEVMODEW*>(src.data());
    s->dmSize = 212;
    s->dmDriverExtra = 0;
    s->dmSpecVersion = 0x0400;
    auto* d = reinterpret_cast<DEVMODEW*>(dst.data());
    d->dmSize = 220;
    d->dmDriverExtra = DRVDEVMODE_EXTRA_SIZE;
    d->dmDriverVersion = 0x8257;
    EXPECT_EQ(CopyDevmodeParts(s, d), 212);
    EXPECT_EQ(d->dmSpecVersion, 0x0401);
    EXPECT_EQ(d->dmSize, 220);
    EXPECT_EQ(d->dmDriverExtra, DRVDEVMODE_EXTRA_SIZE);
    EXPECT_EQ(d->dmDriverVersion, 0x8257);
    EXPECT_EQ(dst[211], 0x11);
    EXPECT_EQ(dst[212], 0);
    // A 156-byte DEVMODE of dmSpecVersion 0 cannot be converted.
    std::vector<BYTE> odd(156, 0);
    auto* o = reinterpret_cast<DEVMODEW*>(odd.data());
    o->dmSize = 156;
    EXPECT_EQ(CopyDevmodeParts(o, d), -1);
    EXPECT_EQ(DevmodeVersionOfSize(nullptr), 0);
}

TEST_F(Glue, NoUiSheetsNeverWritePastTheCallersSize) {
    auto sheets = Proc<PFN_DrvDocumentPropertySheets>("DrvDocumentPropertySheets");
    ASSERT_NE(sheets, nullptr);
    for (DWORD cb : {DWORD{3328}, DWORD{1000}, DWORD{220}, DWORD{150}}) {
        SCOPED_TRACE(cb);
        // Exactly cb bytes on the heap: a write beyond them is caught.
        std::unique_ptr<BYTE[]> out(new BYTE[cb]());
        DOCUMENTPROPERTYHEADER h{sizeof h, 0, h_, name_.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.get()), cb,
                                 DM_COPY};
        EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
        EXPECT_EQ(h.cbOut, 3328u);
        const auto* dm = reinterpret_cast<const DEVMODEW*>(out.get());
        EXPECT_LE(DWORD{dm->dmSize} + dm->dmDriverExtra, cb);
        EXPECT_EQ(std::u16string(dm->dmDeviceName), name_);
    }
    // fMode 0 answers the size; a null header and a sheet request fail.
    DOCUMENTPROPERTYHEADER h{sizeof h, 0, h_, name_.data(), nullptr, nullptr, 0, 0};
    EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&h)), 3328);
    EXPECT_EQ(sheets(nullptr, 0), -1);
    // A sheet request without its header fails; the device sheet export
    // shows no sheet.
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(sheets(&info, reinterpret_cast<LPARAM>(&h)), -1);
    EXPECT_EQ(Proc<LONG (*)(void*, LPARAM)>("DrvDevicePropertySheets")(&info, 0), -1);
}

TEST_F(Glue, ForeignDevmodeGetsTheSmallerSizes) {
    auto sheets = Proc<PFN_DrvDocumentPropertySheets>("DrvDocumentPropertySheets");
    std::vector<BYTE> foreign(212 + 40, 0);
    auto* in = reinterpret_cast<DEVMODEW*>(foreign.data());
    in->dmSpecVersion = 0x0400;
    in->dmSize = 212;
    in->dmDriverExtra = 40;
    in->dmDriverVersion = 0x0100;
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    DOCUMENTPROPERTYHEADER h{sizeof h, 0, h_, name_.data(), in, reinterpret_cast<DEVMODEW*>(out.data()), 3328,
                             DM_COPY};
    EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&h)), 1);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
    // Not EXCEL.EXE: the smaller of the caller's and the driver's sizes.
    EXPECT_EQ(dm->dmSize, 212);
    EXPECT_EQ(dm->dmDriverExtra, 40);
}

TEST_F(Glue, InitializeStoresTheCountrysDefault) {
    for (int country : {1, 49}) {
        SCOPED_TRACE(country);
        RxDeletePrinter(kTestPrinter);
        AddPrinter(std::to_string(country).c_str());
        std::vector<BYTE> stored = StoredDefault();
        ASSERT_EQ(stored.size(), size_t{DRVDEVMODE_SIZE});
        HANDLE h = Open();
        DRVDEVMODE expect{};
        OPTIONDB* pdb = pOpenOptionDB(static_cast<DWORD>(country));
        ASSERT_TRUE(bInitDefaultDevmode(pdb, &expect, name_.c_str(), h));
        vCloseOptionDB(pdb);
        EXPECT_EQ(std::memcmp(stored.data(), &expect, DRVDEVMODE_SIZE), 0);
    }
    // A printer that exists keeps its data: no event, no new default.
    HANDLE h = Open();
    BYTE marker[4] = {1, 2, 3, 4};
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, marker, 4), ERROR_SUCCESS);
    AddPrinter();
    EXPECT_EQ(StoredDefault().size(), 4u);
    // Other events answer TRUE and do nothing.
    auto ev = Proc<PFN_DrvPrinterEvent>("DrvPrinterEvent");
    EXPECT_TRUE(ev(name_.data(), PRINTER_EVENT_DELETE, 0, 0));
    EXPECT_TRUE(ev(name_.data(), PRINTER_EVENT_ADD_CONNECTION, 0, 0));
    EXPECT_EQ(StoredDefault().size(), 4u);
}

// Settings kept with a finisher and a two-sided unit (the person's
// preferences, or an application's DEVMODE), the units then taken away in
// the device sheet: every merge gives them as the document sheet shows them
// (no stapling, one-sided), and so does a DC made straight from the kept
// DEVMODE, whose job asks the printer for neither.
TEST_F(Glue, KeptSettingsFollowTheUnitsTakenAway) {
    std::vector<BYTE> stored = StoredDefault();
    ASSERT_EQ(stored.size(), static_cast<size_t>(DRVDEVMODE_SIZE));
    auto* units = reinterpret_cast<DRVDEVMODE*>(stored.data());
    units->priv.lpPDLType = 1;  // PCL 5e, whose renderer the printer has
    auto store = [&](BYTE unit) {
        units->priv.env.lpOutputUnit = unit;
        units->priv.env.lpAutoDuplexUnit = unit;
        ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, stored.data(), DRVDEVMODE_SIZE),
                  static_cast<DWORD>(ERROR_SUCCESS));
    };
    store(2);
    std::vector<BYTE> kept(DRVDEVMODE_SIZE, 0);
    auto* dm = reinterpret_cast<DRVDEVMODE*>(kept.data());
    ASSERT_EQ(DocumentPropertiesW(nullptr, h_, name_.data(), &dm->dm, nullptr, DM_OUT_BUFFER), 1);
    dm->priv.env.Staple_Check = 1;
    dm->priv.env.lpPRNType = 2;
    dm->dm.dmDuplex = DMDUP_VERTICAL;
    // With the units the merge keeps them.
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    auto* merged = reinterpret_cast<DRVDEVMODE*>(out.data());
    ASSERT_EQ(DocumentPropertiesW(nullptr, h_, name_.data(), &merged->dm, &dm->dm, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
    EXPECT_EQ(merged->priv.env.Staple_Check, 1);
    EXPECT_EQ(merged->priv.env.lpPRNType, 2);

    store(1);
    ASSERT_EQ(DocumentPropertiesW(nullptr, h_, name_.data(), &merged->dm, &dm->dm, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
    EXPECT_EQ(merged->priv.env.Staple_Check, 0);
    EXPECT_EQ(merged->priv.env.lpPRNType, 1);
    EXPECT_EQ(merged->dm.dmDuplex, DMDUP_SIMPLEX);
    EXPECT_EQ(merged->priv.env.lpOutputUnit, 1);

    // A DC of the kept DEVMODE itself.
    std::remove(PortPath().c_str());
    HDC hdc = CreateDCW(u"WINSPOOL", name_.c_str(), nullptr, &dm->dm);
    ASSERT_NE(hdc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"kept", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
    const std::string job = rxtest::ReadFile(PortPath());
    EXPECT_NE(job.find("@PJL SET DUPLEX = OFF"), std::string::npos) << job.substr(0, 2000);
    EXPECT_EQ(job.find("@PJL SET FINISH = LEFT1POINT"), std::string::npos) << job.substr(0, 2000);
}

// The same kept settings meet their job: what the units taken away changed
// is told at each document, as the document sheet tells it when it opens on
// them (the staple, which only its unit keeps off, named as well), whether
// the DC was made from the kept DEVMODE or from the person's printing
// preferences through the merge; once the units are back, or the
// preferences kept again with the printer's units, nothing is told.
TEST_F(Glue, KeptSettingsChangedForTheUnitsAreToldAtEachDocument) {
    std::vector<BYTE> stored = StoredDefault();
    ASSERT_EQ(stored.size(), static_cast<size_t>(DRVDEVMODE_SIZE));
    auto* units = reinterpret_cast<DRVDEVMODE*>(stored.data());
    units->priv.lpPDLType = 1;
    auto store = [&](BYTE unit) {
        units->priv.env.lpOutputUnit = unit;
        units->priv.env.lpAutoDuplexUnit = unit;
        ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, stored.data(), DRVDEVMODE_SIZE),
                  static_cast<DWORD>(ERROR_SUCCESS));
    };
    store(2);
    std::vector<BYTE> kept(DRVDEVMODE_SIZE, 0);
    auto* dm = reinterpret_cast<DRVDEVMODE*>(kept.data());
    ASSERT_EQ(DocumentPropertiesW(nullptr, h_, name_.data(), &dm->dm, nullptr, DM_OUT_BUFFER), 1);
    dm->priv.env.Staple_Check = 1;
    dm->priv.env.lpPRNType = 2;
    dm->dm.dmDuplex = DMDUP_VERTICAL;
    std::vector<std::string> told;
    rx::ui::SetResponder([&](const rx::ui::Request& q) {
        if (q.kind == rx::ui::RequestKind::MessageBox) told.push_back(rx::ToUtf8(q.title) + ": " + rx::ToUtf8(q.text));
        return rx::ui::DefaultResponse(q);
    });
    // Documents on a DC of `from`, each told what it is told.
    auto print = [&](const DEVMODEW* from, int documents) {
        told.clear();
        HDC hdc = CreateDCW(u"WINSPOOL", name_.c_str(), nullptr, from);
        EXPECT_NE(hdc, nullptr);
        if (!hdc) return;
        for (int d = 0; d < documents; ++d) {
            DOCINFOW di{sizeof(DOCINFOW), u"kept", nullptr, nullptr, 0};
            EXPECT_GT(StartDocW(hdc, &di), 0);
            EXPECT_GT(StartPage(hdc), 0);
            EXPECT_GT(EndPage(hdc), 0);
            EXPECT_GT(EndDoc(hdc), 0);
        }
        DeleteDC(hdc);
    };
    auto changed = [&](const std::string& t) {
        return t.find("changed to match the printer") != std::string::npos && t.find("Staple => ") != std::string::npos;
    };
    // With the units, nothing to tell.
    print(&dm->dm, 1);
    EXPECT_TRUE(told.empty()) << told.front();

    store(1);
    print(&dm->dm, 2);
    ASSERT_EQ(told.size(), 2u);
    for (const std::string& t : told) EXPECT_TRUE(changed(t)) << t;

    // The person's printing preferences, kept with the units: the merge
    // settles them, and the job says so.
    PRINTER_INFO_9W nine{&dm->dm};
    ASSERT_TRUE(SetPrinterW(h_, 9, reinterpret_cast<LPBYTE>(&nine), 0));
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    auto* merged = reinterpret_cast<DRVDEVMODE*>(out.data());
    ASSERT_EQ(DocumentPropertiesW(nullptr, h_, name_.data(), &merged->dm, nullptr, DM_OUT_BUFFER), 1);
    EXPECT_EQ(merged->priv.env.Staple_Check, 0);
    print(&merged->dm, 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(changed(told[0])) << told[0];
    EXPECT_NE(told[0].find("1-Sided"), std::string::npos) << told[0];

    // Kept again with the printer's units: nothing told.
    nine.pDevMode = &merged->dm;
    ASSERT_TRUE(SetPrinterW(h_, 9, reinterpret_cast<LPBYTE>(&nine), 0));
    print(&merged->dm, 1);
    EXPECT_TRUE(told.empty()) << told.front();
    // The units back, the preferences of before: nothing told either.
    nine.pDevMode = &dm->dm;
    ASSERT_TRUE(SetPrinterW(h_, 9, reinterpret_cast<LPBYTE>(&nine), 0));
    store(2);
    print(&dm->dm, 1);
    EXPECT_TRUE(told.empty()) << told.front();
    rx::ui::SetResponder({});
}

TEST(JobLookups, FormCaptionPlacesOnlyTheFirstPlaceholder) {
    struct Case {
        const char16_t* format;
        const char16_t* expect;
    };
    const Case cases[] = {
        {u"Use form %s?", u"Use form a.frm?"},
        {u"%s and %s", u"a.frm and %s"},
        {u"%n%d%%", u"%n%d%%"},
        {u"no place", u"no place"},
        {u"%", u"%"},
    };
    for (const Case& c : cases) {
        WCHAR out[64];
        vFormatFormCaption(c.format, u"a.frm", out, 64);
        EXPECT_EQ(std::u16string(out), std::u16string(c.expect));
    }
    WCHAR small[6];
    vFormatFormCaption(u"%s!", u"abcdefgh", small, 6);
    EXPECT_EQ(std::u16string(small), u"abcde");
}

TEST(JobLookups, WatermarkIndexOutsideTheList) {
    rxtest::TempRoot root;
    DRVDEVMODE dm{};
    std::memcpy(dm.priv.dmPublic.dmDeviceName, u"RXA Test", 18);
    WATERMARKINFO info;
    std::memset(&info, 0x5A, sizeof info);
    for (BYTE index : {BYTE{51}, BYTE{200}, BYTE{255}}) {
        dm.priv.bWatermarkIndex = index;
        EXPECT_FALSE(GetWatermarkForJob(&dm.priv, &info));
        EXPECT_EQ(reinterpret_cast<BYTE*>(&info)[0], 0x5A);
    }
    dm.priv.bWatermarkIndex = 0;
    EXPECT_TRUE(GetWatermarkForJob(&dm.priv, &info));
}

// A watermark list whose count names twelve entries, the last three lost
// (a save cut short): an entry of the part stored whole is the job's; one
// past it is not, and the lookup says what is missing and how many entries
// the list holds.
TEST(JobLookups, APartlyStoredWatermarkListGivesItsWholePart) {
    rxtest::TempRoot root;
    const char16_t* printer = u"RXA Test";
    REGENTRYTABLE table{};
    ASSERT_TRUE(bWriteDefaultUserLists(&table, printer));
    for (int i = 9; i < 12; ++i) {
        const std::u16string sub = u"WMarkListData" + rx::FromUtf8(std::to_string(i));
        WCHAR key[RV_REGISTRY_PATH_CCH] = {};
        ASSERT_TRUE(bBuildPrinterUserKey(key, printer, u"WaterMark", sub.c_str(), RV_REGISTRY_PATH_CCH));
        ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, key), ERROR_SUCCESS);
    }
    DRVDEVMODE dm{};
    std::memcpy(dm.priv.dmPublic.dmDeviceName, printer, 18);
    const struct {
        BYTE index;
        BOOL found;
    } cases[] = {{0, TRUE}, {3, TRUE}, {8, TRUE}, {9, FALSE}, {11, FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.index));
        dm.priv.bWatermarkIndex = c.index;
        WATERMARKINFO info{};
        REGLISTFAULT fault{};
        int entries = 0;
        EXPECT_EQ(GetWatermarkForJobChecked(&dm.priv, &info, &fault, &entries), c.found);
        EXPECT_EQ(GetWatermarkForJob(&dm.priv, &info), c.found);
        EXPECT_EQ(entries, 9);
        EXPECT_EQ(fault.wKind, REGLIST_FAULT_MISSING);
        EXPECT_EQ(rx::ToUtf8(fault.szKey), "WaterMark\\WMarkListData9");
    }
}

// A watermark entry with a value of another type or size than its field's
// (the registry changed outside the driver) holds nothing in that field: it
// is not the job's, and the lookup says which value; the other entries are.
TEST(JobLookups, AWatermarkEntryWithAnUnreadableValueIsNotTheJobs) {
    const char16_t* printer = u"RXA Test";
    std::vector<BYTE> longText;
    for (const char16_t c : std::u16string(60, u'W') + u'\0') {
        longText.push_back(static_cast<BYTE>(c & 0xFF));
        longText.push_back(static_cast<BYTE>(c >> 8));
    }
    const struct {
        const char* what;
        const char16_t* value;
        DWORD type;
        std::vector<BYTE> data;
        WORD kind;
    } faults[] = {
        {"another type", u"Watermark Size", REG_BINARY, {1, 2, 3, 4}, REGLIST_FAULT_TYPE},
        {"a text longer than its field", u"Watermark String", REG_SZ, longText, REGLIST_FAULT_SIZE},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        rxtest::TempRoot root;
        REGENTRYTABLE table{};
        ASSERT_TRUE(bWriteDefaultUserLists(&table, printer));
        WCHAR key[RV_REGISTRY_PATH_CCH] = {};
        ASSERT_TRUE(bBuildPrinterUserKey(key, printer, u"WaterMark", u"WMarkListData5", RV_REGISTRY_PATH_CCH));
        HKEY h = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(h, f.value, 0, f.type, f.data.data(), static_cast<DWORD>(f.data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(h);
        DRVDEVMODE dm{};
        std::memcpy(dm.priv.dmPublic.dmDeviceName, printer, 18);
        const struct {
            BYTE index;
            BOOL found;
        } cases[] = {{4, TRUE}, {5, FALSE}, {6, TRUE}};
        for (const auto& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.index));
            dm.priv.bWatermarkIndex = c.index;
            WATERMARKINFO info{};
            REGLISTFAULT fault{};
            int entries = 0;
            EXPECT_EQ(GetWatermarkForJobChecked(&dm.priv, &info, &fault, &entries), c.found);
            EXPECT_EQ(fault.wKind, f.kind);
            EXPECT_EQ(rx::ToUtf8(fault.szKey), "WaterMark\\WMarkListData5");
            EXPECT_EQ(rx::ToUtf8(fault.szValue), rx::ToUtf8(f.value));
            if (c.found) EXPECT_GT(info.lSize, 0);
        }
    }
}

}  // namespace

namespace {

std::u16string ReadCompanion(HANDLE h) {
    WCHAR buf[64] = {};
    DWORD type = 0, need = 0;
    if (GetPrinterDataW(h, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), &type, reinterpret_cast<LPBYTE>(buf),
                        sizeof buf - 2, &need) != ERROR_SUCCESS)
        return u"<missing>";
    return buf;
}

TEST_F(Glue, CompanionValueIsWrittenOnceThroughTheRegistry) {
    auto sheets = Proc<PFN_DrvDocumentPropertySheets>("DrvDocumentPropertySheets");
    // The spooler asked the driver for the new printer's default DEVMODE,
    // which wrote the value; without it, the next call writes it again.
    EXPECT_EQ(ReadCompanion(h_), u"RUVA6F1.DLL");
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\RXA Test\\PrinterDriverData", 0,
                            KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(k, u"SPLUserModePrinterDriver"), ERROR_SUCCESS);
    EXPECT_EQ(ReadCompanion(h_), u"<missing>");
    std::vector<BYTE> out(DRVDEVMODE_SIZE);
    DOCUMENTPROPERTYHEADER hdr{sizeof hdr, 0, h_, name_.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                               DRVDEVMODE_SIZE, DM_COPY};
    ASSERT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&hdr)), 1);
    // Written through HKEY_LOCAL_MACHINE, read back as printer data.
    EXPECT_EQ(ReadCompanion(h_), u"RUVA6F1.DLL");
    // The same name in other letters counts as present: nothing is written.
    const char16_t other[] = u"ruva6f1.dll";
    ASSERT_EQ(RegSetValueExW(k, u"SPLUserModePrinterDriver", 0, REG_SZ, reinterpret_cast<const BYTE*>(other),
                             sizeof other),
              ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&hdr)), 1);
    EXPECT_EQ(ReadCompanion(h_), u"ruva6f1.dll");
}

}  // namespace
