// The controls of the image quality and fonts pages change the job as
// their captions say, or are not available where the job's output cannot
// follow them; each job printed through the print command and read back by
// the interpreter where the control changes the page:
// - print in black (637) with "text and graphics" (638) or "all" (639) in
//   raster output of both languages: a gray fill prints black, a picture
//   keeps its tones unless all is black;
// - the pattern pitch (671 dense, 672 coarse) in PCL XL vector output: the
//   hatch of the sample prints at the device's pitch or four times wider;
// - the pattern pitch and the download format of fonts (713) are not
//   available in raster output nor in PCL 5e, whose jobs they cannot reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "pxltok.h"
#include "rx/wingdi.h"
#include "rxtest.h"
#include "sample_document.h"

namespace {

using e2e::PageGeometry;

class LiveControls : public ::testing::Test {
protected:
    e2e::PrintedRun Print(const std::string& name, std::vector<std::string> args) {
        e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/jobs/" + name + ".prn", std::move(args));
        EXPECT_EQ(r.run.status, 0) << r.run.output;
        EXPECT_TRUE(r.geometry) << r.run.output;
        return r;
    }

    rxtest::TempRoot root_;
};

// The mean gray of the middle half of a part of a sample page, as printed
// (the page's printable area at its offset on the paper).
double LiveMeanOfPart(const rxtest::GrayPage& printed, const PageGeometry& g, const RECT& part) {
    const int w = part.right - part.left, h = part.bottom - part.top;
    return printed.Mean(g.offsetX + part.left + w / 4, g.offsetY + part.top + h / 4, g.offsetX + part.right - w / 4,
                        g.offsetY + part.bottom - h / 4);
}

// Print in black in raster output: off, "text and graphics" and "all". The
// gray rounded rectangle of page 2 (a gray brush) prints black with either
// choice; the picture of page 1 keeps its tones with "text and graphics"
// and prints black with "all".
class LivePrintInBlack : public LiveControls, public ::testing::WithParamInterface<const char*> {};

TEST_P(LivePrintInBlack, RasterOutputPrintsInBlackAsTheCaptionsSay) {
    RX_NEED_INTERPRETER();
    const std::string pdl = GetParam();
    struct Choice {
        const char* name;
        std::vector<std::string> settings;
    } const choices[] = {
        {"off", {}},
        {"text-and-graphics", {"--set", "637=on", "--set", "638=on"}},
        {"all", {"--set", "637=on", "--set", "639=on"}},
    };
    double fill[3] = {}, picture[3] = {};
    std::string jobs[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(choices[i].name);
        std::vector<std::string> args = {"--pdl", pdl, "--mode", "raster"};
        args.insert(args.end(), choices[i].settings.begin(), choices[i].settings.end());
        const e2e::PrintedRun r = Print(pdl + "-black-" + choices[i].name, args);
        ASSERT_TRUE(r.printed.accepted) << r.printed.report;
        ASSERT_EQ(r.printed.pages.size(), 2u);
        const SIZE size{r.geo.width, r.geo.height};
        fill[i] = LiveMeanOfPart(r.printed.pages[1], r.geo, rx::sample::SamplePageLayout(1, size).roundRect);
        picture[i] = LiveMeanOfPart(r.printed.pages[0], r.geo, rx::sample::SamplePageLayout(0, size).image);
        jobs[i] = e2e::MaskedJob(r.job);
        std::printf("%s raster, print in black %s: the gray fill at gray %.0f, the picture at %.0f\n", pdl.c_str(),
                    choices[i].name, fill[i], picture[i]);
    }
    EXPECT_NE(jobs[0], jobs[1]) << "print in black changes nothing";
    EXPECT_NE(jobs[1], jobs[2]) << "\"all\" changes nothing more";
    EXPECT_GT(fill[0], 80) << "the gray fill prints gray";
    EXPECT_LT(fill[1], 20) << "text and graphics: the gray fill prints black";
    EXPECT_LT(fill[2], 20) << "all: the gray fill prints black";
    EXPECT_GT(picture[0], 60) << "the picture prints in its tones";
    EXPECT_NEAR(picture[1], picture[0], 6) << "text and graphics: the picture keeps its tones";
    EXPECT_LT(picture[2], 20) << "all: the picture prints black";
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LivePrintInBlack, ::testing::Values("pcl5e", "pclxl"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The ink runs along row y between x0 and x1: each stretch of dots darker
// than mid gray counts once.
int LiveInkRuns(const rxtest::GrayPage& page, int y, int x0, int x1) {
    int runs = 0;
    bool ink = false;
    for (int x = x0; x < x1; ++x) {
        const bool now = page.At(x, y) < 128;
        if (now && !ink) ++runs;
        ink = now;
    }
    return runs;
}

// The pattern pitch in PCL XL vector output: the hatch of the sample (a
// diagonal cross) goes as a pattern at the device's pitch (dense) or four
// times enlarged (coarse, the default), and prints so: four times as many
// lines cross a row of the hatched rectangle.
TEST_F(LiveControls, PatternPitchSetsTheHatchPitchOfPclXlVectorOutput) {
    RX_NEED_INTERPRETER();
    int runs[2] = {};
    const char* values[2] = {"671=on", "672=on"};   // dense, coarse
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(values[i]);
        const e2e::PrintedRun r = Print(std::string("pitch-") + (i ? "coarse" : "dense"),
                                        {"--pdl", "pclxl", "--mode", "vector", "--set", values[i]});
        ASSERT_TRUE(r.printed.accepted) << r.printed.report;
        ASSERT_FALSE(r.printed.pages.empty());
        // The job: the patterns drawn at their size, or four times it.
        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result x = pxltok::Tokenize(r.job, o);
        ASSERT_TRUE(x.ok()) << x.Errors();
        int patterns = 0;
        for (const pxltok::Op* op : x.All("BeginRastPattern")) {
            ++patterns;
            EXPECT_EQ(op->Num("DestinationSize", 0), op->Num("SourceWidth") * (i ? 4 : 1)) << op->Text();
        }
        EXPECT_GT(patterns, 0) << "no pattern in the job";
        const SIZE size{r.geo.width, r.geo.height};
        const RECT h = rx::sample::SamplePageLayout(0, size).hatched;
        const int y = r.geo.offsetY + (h.top + h.bottom) / 2;
        runs[i] = LiveInkRuns(r.printed.pages[0], y, r.geo.offsetX + h.left + 8, r.geo.offsetX + h.right - 8);
        std::printf("pattern pitch %s: %d lines cross the hatched rectangle's middle row\n", values[i], runs[i]);
    }
    EXPECT_GT(runs[1], 4) << "the coarse hatch prints";
    EXPECT_GE(runs[0], 3 * runs[1]) << "the dense hatch is not denser";
}

// The pattern pitch and the download format of fonts where the job's
// output cannot follow them: not available in the document sheet (the
// print command lists them so and refuses them), print in black is.
TEST_F(LiveControls, PitchAndFontFormatOnlyWhereTheOutputFollowsThem) {
    struct Case {
        const char* pdl;
        const char* mode;
        bool xlVector;
    } const cases[] = {{"pcl5e", "raster", false}, {"pcl5e", "vector", false}, {"pclxl", "raster", false},
                       {"pclxl", "vector", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pdl) + " " + c.mode);
        const e2e::CommandResult list = e2e::RunPrint({"--pdl", c.pdl, "--mode", c.mode, "--list-settings"});
        ASSERT_EQ(list.status, 0) << list.output;
        auto line = [&](const std::string& id) {
            const size_t at = list.output.find("\n  " + id + " ");
            return at == std::string::npos ? std::string() : list.output.substr(at + 1, list.output.find('\n', at + 1) - at - 1);
        };
        for (const char* id : {"671", "672", "713"}) {
            ASSERT_FALSE(line(id).empty()) << id << " is not listed:\n" << list.output;
            EXPECT_EQ(line(id).find("(not available now)") == std::string::npos, c.xlVector) << line(id);
        }
        EXPECT_EQ(line("637").find("(not available now)"), std::string::npos) << line("637");
        if (!c.xlVector) {
            const e2e::CommandResult set = e2e::RunPrint({"--pdl", c.pdl, "--mode", c.mode, "--set", "671=on", "--output",
                                                          root_.path() + "/jobs/refused.prn"});
            EXPECT_NE(set.status, 0) << "the pattern pitch was taken:\n" << set.output;
        }
    }
}

}  // namespace
