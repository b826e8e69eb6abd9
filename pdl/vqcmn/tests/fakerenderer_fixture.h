// A FRONTPDEV in memory with a default job DEVMODE, bound to a fake renderer
// whose services record the calls the front makes and collect its output.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rxtest.h"
#include "vqcmn/binding.h"
#include "vqcmn/frontend.h"

struct FAKERENDERER {
    DWORD dwTag;                   // "VRDH" for PCL 5e
    FRONTPDEV* pfp;
    RENDERDEVMODE image;
    std::string out;               // raw writes
    std::vector<std::string> log;  // service calls
};

class FakeRendererFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // lpPDLType and the fake renderer of its kind (1 PCL 5e, any other PCL XL).
    void Bind(BYTE bPdlType);
    // The stream flushed and the renderer's output taken.
    std::string TakeOutput();
    // Installs the shipped key table of the secret cipher.
    void InstallCipherKeys();
    // A 280-byte page-program item.
    static std::vector<BYTE> Item(const std::u16string& pages, SHORT kind, SHORT tray = 4096, SHORT mode = 1);
    // Gives the job the items (escapes 0x6FFFFD01 and 0x6FFFFD00 of the sender).
    void SetItems(const std::vector<std::vector<BYTE>>& items);

    FRONTPDEV* fp() { return pfp_.get(); }
    JOBDATA& job() { return pfp_->job; }
    PRIVATEDEVMODE& pd() { return pfp_->hd.dm.priv; }
    ENVEXTRA& env() { return pfp_->hd.dm.priv.env; }
    SURFOBJ* surface() { return &so_; }
    FAKERENDERER& renderer() { return fake_; }

    rxtest::TempRoot root_;

private:
    std::unique_ptr<FRONTPDEV> pfp_;
    FAKERENDERER fake_{};
    SURFOBJ so_{};
    RENDERERBINDING saved_[2];
};
