// A FRONTPDEV in memory bound to a fake renderer: private entry 89 answers
// the record, the services record what the front calls and writes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rxtest.h"
#include "vqcmn/binding.h"
#include "vqcmn/frontend.h"

struct FAKEPDEV {
    DWORD dwTag;                  // "VRDH" for PCL 5e
    FRONTPDEV* pfp;
    RENDERDEVMODE image;
    std::string out;              // raw writes
    std::vector<std::string> log;  // service calls
    BOOL bFailWrites = FALSE;
};

class FrontFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Binds the record to a fake renderer of the kind (lpPDLType 1 PCL 5e, 2 PCL XL).
    void Bind(BYTE bPdlType);
    FRONTPDEV* fp() { return pfp_.get(); }
    JOBDATA* job() { return &pfp_->job; }
    PRIVATEDEVMODE& pd() { return pfp_->hd.dm.priv; }
    SURFOBJ* surface() { return &so_; }
    std::string& out() { return pdev_.out; }
    std::vector<std::string>& log() { return pdev_.log; }
    FAKEPDEV pdev_{};

    rxtest::TempRoot root_;

private:
    std::unique_ptr<FRONTPDEV> pfp_;
    SURFOBJ so_{};
    RENDERERBINDING saved_[2];
};
