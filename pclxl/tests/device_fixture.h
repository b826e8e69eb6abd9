// The renderer linked into the test, driven through a DDI table of its own
// implementations the way GDI drives it, on settings images made by hand or
// by the front end's vBuildRendererDevmode. The spool records of every
// stream opened go to a tap; a minimal front (only the write callback)
// hands the renderer's bytes on as data records.
#pragma once

#include <string>
#include <vector>

#include "pclxl/xlrender.h"
#include "printer_fixture.h"

struct TappedRecord {
    BYTE bType;
    std::string bytes;   // the whole record
    std::string Payload() const { return bytes.size() > 4 ? bytes.substr(bytes[1] == 4 ? 4 : bytes[1]) : ""; }
};

class XlDevice : public XlPrinter {
protected:
    void SetUp() override;
    void TearDown() override;

    // 600-dpi portrait letter, vector, monochrome, plain layout, with the
    // zeroed front record behind it.
    static std::vector<BYTE> Image();
    static RENDERDEVMODE_PCLXL& Rdm(std::vector<BYTE>& b) { return *reinterpret_cast<RENDERDEVMODE_PCLXL*>(b.data()); }

    struct Device {
        HDEV hdev = nullptr;
        XLPDEV* pdev = nullptr;
        HSURF hsurf = nullptr;
        SURFOBJ* pso = nullptr;
        GDIINFO gi{};
        DEVINFO di{};
    };
    // Enables a device (and its surface); pdev null when enabling failed.
    Device Enable(std::vector<BYTE>& image, bool bFront = true);
    void Disable(Device& d);

    // Records the tap kept, and the data payloads of records 5 as one stream.
    std::string DataStream() const;
    std::vector<BYTE> Types() const;

    static DRVENABLEDATA Table();
    HANDLE hPrinter_ = nullptr;
    std::vector<TappedRecord> records_;
    bool failOpen_ = false;
    long dataLimit_ = -1;   // data bytes the tap takes before it refuses (-1: no limit)
    // A record type the tap refuses, as a spooler whose disk is full refuses
    // it: with refuseError_ as the thread's error (0: refuses none). Every
    // record it takes leaves the thread's error at 0, as a call that
    // succeeds may.
    BYTE refuseType_ = 0;
    DWORD refuseError_ = 0;
};
