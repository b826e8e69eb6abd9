// The path rasteriser's library: Cairo is mapped when a wide stroke is
// first drawn, not with the engine nor for fills, and without it a wide
// stroke fails with ERROR_MOD_NOT_FOUND while fills and one-pixel lines are
// still drawn.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gdi_test_util.h"
#include "objects.h"
#include "rx/winbase.h"
#include "rxtest.h"

extern char** environ;

using namespace gditest;

namespace {

bool CairoMapped() {
    void* h = dlopen("libcairo.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

PathPtr Triangle() {
    PathPtr p = CreatePath();
    POINTFIX pts[2] = {Fx(60, 30), Fx(10, 30)};
    PATHOBJ_bMoveTo(p.get(), Fx(35, 2));
    PATHOBJ_bPolyLineTo(p.get(), pts, 2);
    PATHOBJ_bCloseFigure(p.get());
    return p;
}

PathPtr Segment(double x0, double y0, double x1, double y1) {
    PathPtr p = CreatePath();
    POINTFIX end = Fx(x1, y1);
    PATHOBJ_bMoveTo(p.get(), Fx(x0, y0));
    PATHOBJ_bPolyLineTo(p.get(), &end, 1);
    return p;
}

LINEATTRS Wide() {
    LINEATTRS la{};
    la.fl = LA_GEOMETRIC;
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_BUTT;
    la.elWidth.e = 6;
    la.eMiterLimit = 10;
    return la;
}

}  // namespace

// Run by CairoIsMappedWhenAShapeNeedsIt in a process of its own.
TEST(GdiRasteriserChild, Lazy) {
    if (!std::getenv("RX_GDI_RASTERISER_CHILD")) GTEST_SKIP() << "run by GdiRasteriser.CairoIsMappedWhenAShapeNeedsIt";
    EXPECT_FALSE(CairoMapped()) << "mapped before any shape was drawn";
    Bitmap bm(64, 40, BMF_1BPP);
    bm.fill(1);
    BrushPtr ink = rx::gdi::CreateSolidBrush(0);
    // One-pixel lines and fills need no Cairo.
    LINEATTRS cosmetic{};
    cosmetic.elWidth.l = 1;
    PathPtr line = Segment(2, 36, 62, 36);
    ASSERT_TRUE(EngStrokePath(bm.so(), line.get(), nullptr, nullptr, ink.get(), nullptr, &cosmetic, 0x0D0D));
    ASSERT_TRUE(EngLineTo(bm.so(), nullptr, ink.get(), 2, 38, 62, 38, nullptr, 0x0D0D));
    EXPECT_EQ(bm.count(0), 120);
    PathPtr tri = Triangle();
    ASSERT_TRUE(EngFillPath(bm.so(), tri.get(), nullptr, ink.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
    EXPECT_NEAR(bm.count(0, RECTL{0, 0, 64, 32}), 50 * 28 / 2, 40);
    EXPECT_EQ(bm.get(35, 20), 0u);
    PathPtr square = RectPath(50, 2, 60, 12);
    ASSERT_TRUE(EngFillPath(bm.so(), square.get(), nullptr, ink.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
    EXPECT_EQ(bm.count(0, RECTL{50, 2, 60, 12}), 100);
    EXPECT_FALSE(CairoMapped());
    // A wide stroke maps it.
    LINEATTRS la = Wide();
    XformPtr world = CreateXform(XFORML{1, 0, 0, 1, 0, 0});
    PathPtr wide = Segment(5, 20, 60, 20);
    ASSERT_TRUE(EngStrokePath(bm.so(), wide.get(), nullptr, world.get(), ink.get(), nullptr, &la, 0x0D0D));
    EXPECT_TRUE(CairoMapped());
}

// Run by WithoutCairoWideStrokesFail in a process whose loader
// finds an unusable libcairo.so.2 first.
TEST(GdiRasteriserChild, WithoutCairo) {
    if (!std::getenv("RX_GDI_RASTERISER_CHILD")) GTEST_SKIP() << "run by GdiRasteriser.WithoutCairoWideStrokesFail";
    Bitmap bm(64, 40, BMF_1BPP);
    bm.fill(1);
    BrushPtr ink = rx::gdi::CreateSolidBrush(0);
    // A wide stroke needs Cairo.
    LINEATTRS la = Wide();
    XformPtr world = CreateXform(XFORML{1, 0, 0, 1, 0, 0});
    PathPtr wide = Segment(5, 20, 60, 20);
    SetLastError(0);
    EXPECT_FALSE(EngStrokePath(bm.so(), wide.get(), nullptr, world.get(), ink.get(), nullptr, &la, 0x0D0D));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(bm.count(0), 0);
    // Fills and the one-pixel line still draw; the wide stroke fails again.
    PathPtr tri = Triangle();
    EXPECT_TRUE(EngFillPath(bm.so(), tri.get(), nullptr, ink.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
    const long triangle = bm.count(0);
    EXPECT_NEAR(triangle, 50 * 28 / 2, 40);
    PathPtr square = RectPath(50, 2, 60, 12);
    EXPECT_TRUE(EngFillPath(bm.so(), square.get(), nullptr, ink.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
    ASSERT_TRUE(EngLineTo(bm.so(), nullptr, ink.get(), 2, 38, 62, 38, nullptr, 0x0D0D));
    EXPECT_EQ(bm.count(0), triangle + 100 + 60);
    EXPECT_FALSE(EngStrokePath(bm.so(), wide.get(), nullptr, world.get(), ink.get(), nullptr, &la, 0x0D0D));
    EXPECT_EQ(bm.count(0), triangle + 100 + 60);
}

namespace {

// Runs one GdiRasteriserChild test in a process of its own (with a library
// folder searched first when given) and expects it to pass.
void RunChild(const std::string& test, const std::string& libraryDir) {
    rxtest::TempRoot dir;
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=GdiRasteriserChild." + test;
    std::string out = dir.path() + "/child.txt";
    std::vector<std::string> env = {"RX_GDI_RASTERISER_CHILD=1"};
    if (!libraryDir.empty()) env.push_back("LD_LIBRARY_PATH=" + libraryDir);
    for (char** e = environ; *e; ++e) {
        std::string s(*e);
        if (s.rfind("LD_LIBRARY_PATH=", 0) != 0 || libraryDir.empty()) env.push_back(s);
    }
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    ASSERT_TRUE(WIFEXITED(status)) << text.str();
    EXPECT_EQ(WEXITSTATUS(status), 0) << text.str();
    EXPECT_NE(text.str().find("[       OK ] GdiRasteriserChild." + test), std::string::npos) << text.str();
}

}  // namespace

TEST(GdiRasteriser, CairoIsMappedWhenAShapeNeedsIt) { RunChild("Lazy", ""); }

TEST(GdiRasteriser, WithoutCairoWideStrokesFail) {
    rxtest::TempRoot dir;
    std::ofstream(dir.path() + "/libcairo.so.2") << "not a library\n";
    RunChild("WithoutCairo", dir.path());
}
