// A printer whose library's escapes are recorded at the DC, answering
// message boxes as told, and a job DEVMODE for PCL 5e: prints the sample
// document and hands back the delivered job.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "entry.h"
#include "pcltokens.h"
#include "printer_fixture.h"
#include "rx/paths.h"
#include "rx/uiresponder.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "sample_document.h"
#include "settings/driver_info.h"
#include "settings/userpaper.h"
#include "settings/optiondb.h"
#include "rx/winreg.h"


struct Sent {
    int event;
    unsigned code;
    int cbIn, cbOut, result;
};

class ChainFixture : public PrinterFixture {
protected:
    // Runs before the printer is added (which loads the installed library).
    virtual void BeforePrinterAdded() {}
    void SetUp() override {
        PrinterFixture::SetUp();
        SetUserName("alice");
        BeforePrinterAdded();
        AddPrinter();
        RxSetEventEscapeRecorder(
            [](void* ctx, int ev, int code, int in, int out, int r) {
                static_cast<ChainFixture*>(ctx)->sent_.push_back({ev, static_cast<unsigned>(code), in, out, r});
            },
            this);
        boxes_ = 0;
        rx::ui::SetResponder([this](const rx::ui::Request& r) {
            rx::ui::Response a;
            if (r.kind == rx::ui::RequestKind::MessageBox) {
                ++boxes_;
                lastBox_ = r.text;
                a.answer = answer_;
            }
            return a;
        });
        dm_.resize(DRVDEVMODE_SIZE);
        HANDLE h = Open();
        std::u16string name(kTestPrinter);
        ASSERT_EQ(DocumentPropertiesW(nullptr, h, name.data(), Devmode(), nullptr, DM_OUT_BUFFER), 1);
        Drv().priv.lpPDLType = 1;  // PCL 5e
        // The printer speaks PCL 5e: jobs take the stored default's device
        // options, the printer language with them.
        std::vector<BYTE> stored = StoredDefault();
        ASSERT_EQ(stored.size(), size_t{DRVDEVMODE_SIZE});
        reinterpret_cast<DRVDEVMODE*>(stored.data())->priv.lpPDLType = 1;
        ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, stored.data(), DRVDEVMODE_SIZE),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RxSetEventEscapeRecorder(nullptr, nullptr);
        rx::ui::SetResponder({});
        PrinterFixture::TearDown();
    }
    DEVMODEW* Devmode() { return reinterpret_cast<DEVMODEW*>(dm_.data()); }
    DRVDEVMODE& Drv() { return *reinterpret_cast<DRVDEVMODE*>(dm_.data()); }

    // Prints the sample document and answers the delivered job (empty when
    // nothing was delivered).
    std::string Print(bool* printed = nullptr) {
        sent_.clear();
        std::remove(PortPath().c_str());
        HDC hdc = CreateDCW(u"WINSPOOL", kTestPrinter, nullptr, Devmode());
        EXPECT_NE(hdc, nullptr) << GetLastError();
        if (!hdc) return {};
        bool ok = rx::sample::PrintSampleDocument(hdc, u"Sample");
        if (printed) *printed = ok;
        DeleteDC(hdc);
        return std::filesystem::exists(PortPath()) ? rxtest::ReadFile(PortPath()) : std::string();
    }
    std::vector<std::pair<int, unsigned>> SentAt(int event) const {
        std::vector<std::pair<int, unsigned>> r;
        for (const Sent& s : sent_)
            if (s.event == event) r.push_back({s.event, s.code});
        return r;
    }
    std::vector<unsigned> Codes(int event) const {
        std::vector<unsigned> r;
        for (const Sent& s : sent_)
            if (s.event == event) r.push_back(s.code);
        return r;
    }
    static bool HasLine(const pcltok::Scan& s, const std::string& l) {
        for (const std::string& x : s.pjl)
            if (x == l) return true;
        return false;
    }

    std::vector<Sent> sent_;
    std::vector<BYTE> dm_;
    int boxes_ = 0;
    int answer_ = IDOK;
    std::u16string lastBox_;
};

