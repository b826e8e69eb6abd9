// The private escape receiver: every code with its size rule, the records
// it returns, the stores it makes, and what it passes to the renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakerenderer_fixture.h"
#include "vqcmn/escapes.h"
#include "vqcmn/pageprog.h"

namespace {

// Holds the code and "cjIn/cjOut" of each escape that reached the renderer. It is global because
// RendererEscape is a plain function without access to the fixture, so SetUp must clear it between
// tests.
std::vector<std::pair<ULONG, std::string>> g_rendererCalls;
ULONG RendererEscape(SURFOBJ*, ULONG iEsc, ULONG cjIn, PVOID, ULONG cjOut, PVOID) {
    g_rendererCalls.emplace_back(iEsc, std::to_string(cjIn) + "/" + std::to_string(cjOut));
    // The 5 for code 17 is a value the tests can recognise as the renderer's own answer; other
    // codes get 0.
    return iEsc == 17 ? 5 : 0;
}

// Puts a one-entry function table into both renderer bindings, so an escape that the front end
// passes on lands in RendererEscape whichever renderer is bound. The tests call through Esc and
// then look at the job record, the output buffer or the recorded calls.
class EscapeTest : public FakeRendererFixture {
protected:
    void SetUp() override {
        FakeRendererFixture::SetUp();
        g_rendererCalls.clear();
        for (BOOL pcl5 : {FALSE, TRUE}) {
            RENDERERBINDING* pb = pGetRendererBinding(pcl5);
            pb->ded.c = 1;
            // The binding keeps a pointer to the fixture's own member, so it is valid only while
            // this test object lives.
            pb->ded.pdrvfn = &fn_;
        }
    }
    ULONG Esc(ULONG code, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut) {
        return FrontDrvEscape(surface(), code, cjIn, const_cast<void*>(pvIn), cjOut, pvOut);
    }
    // Copies the raw bytes of the whole FRONTPDEV, so comparing two snapshots reveals a store to
    // any of its fields without naming them.
    std::vector<BYTE> Snapshot() {
        const BYTE* p = reinterpret_cast<const BYTE*>(fp());
        return std::vector<BYTE>(p, p + FRONTPDEV_SIZE);
    }
    DRVFN fn_{INDEX_DrvEscape, reinterpret_cast<PFN>(&RendererEscape)};
};

// Sizes are in bytes. A code without input or output has 0 there, and the test below then leaves
// out the "one byte less" check, since 0 - 1 would wrap to the largest ULONG.
struct SIZES {
    ULONG code, in, out;
};
// One size rule a code (the two variable inputs at their largest).
const SIZES kCodes[] = {
    {0x6FFFFF00, 0, 9801}, {0x6FFFFF01, 0, 28332}, {0x6FFFFF02, 510, 0}, {0x6FFFFF03, 1, 0},
    {0x6FFFFF04, 0, 0},    {0x6FFFFF05, 120, 0},   {0x6FFFFF06, 1, 0},   {0x6FFFFF07, 0, 0},
    {0x6FFFFE00, 1996, 0}, {0x6FFFFE02, 0, 4},     {0x6FFFFE03, 0, 0},   {0x6FFFFE04, 18004, 0},
    {0x6FFFFE05, 4, 0},    {0x6FFFFE06, 4, 0},     {0x6FFFFE07, 4, 0},   {0x6FFFFE08, 4, 0},
    {0x6FFFFE09, 4, 0},    {0x6FFFFE0A, 520, 0},   {0x6FFFFE0C, 1, 0},   {0x6FFFFE0D, 0, 0},
    {0x6FFFFE0E, 0, 520},  {0x6FFFFE0F, 520, 0},   {0x6FFFFE10, 0, 16},  {0x6FFFFE11, 10, 0},
    {0x6FFFFE12, 0, 0},    {0x6FFFFE13, 0, 88},    {0x6FFFFE14, 0, 10},  {0x6FFFFE15, 0, 0},
    {0x6FFFFE16, 2, 0},    {0x6FFFFE17, 0, 0},     {0x6FFFFE18, 10, 0},  {0x6FFFFE19, 520, 0},
    {0x6FFFFE1A, 64, 0},   {0x6FFFFE1B, 60, 0},    {0x6FFFFE1C, 0, 48},  {0x6FFFFE1D, 48, 0},
    {0x6FFFFD00, 8400, 0}, {0x6FFFFD01, 4, 0},     {0x6FFFFD02, 8, 0},   {0x6FFFFD03, 4, 0},
    {0x6FFFFD04, 2, 2},    {0x6FFFFD05, 0, 0},     {0x6FFFFD06, 0, 0},   {0x6FFFFD08, 4, 0},
    {0x6FFFFD09, 0, 4},    {0x6FFFFD0A, 0, 4},     {0x6FFFFD0B, 0, 0},   {0x6FFFFD0C, 0, 0},
    {0x6FFFFD0D, 0, 0},    {0x6FFFFD0E, 0, 0},     {0x6FFFFD0F, 0, 4},   {0x6FFFFD10, 0, 8},
    {0x6FFFFD11, 4, 0},    {0x6FFFFD12, 0, 0},     {0x6FFFFD13, 0, 0},   {0x6FFFFC00, 0, 0},
    {0x6FFFFC01, 0, 10},   {0x6FFFFC02, 0, 1},     {0x6FFFFB00, 0, 0},   {0x6FFFFB01, 520, 0},
    {0x6FFFFA00, 64, 0},   {0x7FFF0001, 0, 4},     {0x7FFF0002, 0, 4},
};

TEST_F(EscapeTest, OtherSizesAreRefusedAndChangeNothing) {
    // Both buffers are larger than the largest size tried, 28,332 + 1, so even a wrongly accepted
    // call stays inside them. The 0x5A fill helps a stray store show up in the snapshot.
    std::vector<BYTE> in(40000, 0x5A), out(40000, 0);
    for (const SIZES& c : kCodes) {
        // The two 0x7FFF codes at the end of the list are let through by the second condition; the
        // others must be recognised by bIsFrontEscape.
        EXPECT_TRUE(bIsFrontEscape(c.code) || c.code >= 0x7FFF0001) << std::hex << c.code;
        auto before = Snapshot();
        // One byte more in and out, one byte less, and a null buffer behind a size.
        EXPECT_EQ(Esc(c.code, c.in + 1, in.data(), c.out, out.data()), 0u) << std::hex << c.code;
        EXPECT_EQ(Esc(c.code, c.in, in.data(), c.out + 1, out.data()), 0u) << std::hex << c.code;
        // For these two codes one byte less than the maximum is still a valid size, so 0 is used
        // as the size that is too small.
        const bool variable = c.code == 0x6FFFFD00 || c.code == 0x6FFFFD02;  // 1 to 8,400 and 1 to 8 bytes
        if (c.in > 0) {
            EXPECT_EQ(Esc(c.code, variable ? 0 : c.in - 1, in.data(), c.out, out.data()), 0u) << std::hex << c.code;
            EXPECT_EQ(Esc(c.code, c.in, nullptr, c.out, out.data()), 0u) << std::hex << c.code;
        }
        if (c.out > 0) {
            EXPECT_EQ(Esc(c.code, c.in, in.data(), c.out - 1, out.data()), 0u) << std::hex << c.code;
            EXPECT_EQ(Esc(c.code, c.in, in.data(), c.out, nullptr), 0u) << std::hex << c.code;
        }
        // Compared once for each code, after its refused calls, so a difference names the code but
        // not which of the calls caused it.
        EXPECT_EQ(Snapshot(), before) << std::hex << c.code;
    }
    EXPECT_TRUE(g_rendererCalls.empty());  // owned codes never reach the renderer
}

// The handles get non-zero values first, so the zeros found in the copies show that they were
// blanked on the way out and were not zero to begin with.
TEST_F(EscapeTest, JobContextAndJobDataAreBytesWithoutHandles) {
    job().hSheetTable = 1234;
    job().hCaptureBuffer = 77;
    fp()->hd.hDocName = 99;
    std::vector<BYTE> ctx(JOBCONTEXT_SIZE), jd(JOBDATA_SIZE);
    ASSERT_EQ(Esc(0x6FFFFF00, 0, nullptr, JOBCONTEXT_SIZE, ctx.data()), 1u);
    EXPECT_EQ(0, std::memcmp(ctx.data() + JOBCONTEXT_DEVMODE_OFFSET, &fp()->hd.dm, DRVDEVMODE_SIZE));
    EXPECT_EQ(0, std::memcmp(ctx.data(), "DLXP", 4));
    DWORD h;
    // Byte offsets into the returned record, read with memcpy since the vector is plain bytes. If
    // the record's layout moves, these offsets must move with it.
    for (size_t off : {16u, 4136u, 4144u, 4148u, 6452u}) {
        std::memcpy(&h, ctx.data() + off, 4);
        EXPECT_EQ(h, 0u) << off;
    }
    ASSERT_EQ(Esc(0x6FFFFF01, 0, nullptr, JOBDATA_SIZE, jd.data()), 1u);
    for (size_t off : {612u, 2832u, 27432u, 27440u, 27476u, 27484u}) {
        std::memcpy(&h, jd.data() + off, 4);
        EXPECT_EQ(h, 0u) << off;
    }
    EXPECT_EQ(job().hSheetTable, 1234u);  // the record itself keeps them
    // The two numbers were made up by this test and stand for no allocation, so they are removed
    // before the fixture is torn down.
    job().hSheetTable = 0;
    job().hCaptureBuffer = 0;
    // 9,800 bytes is not the code's size.
    EXPECT_EQ(Esc(0x6FFFFF00, 0, nullptr, 9800, ctx.data()), 0u);
}

TEST_F(EscapeTest, UserNameAndJobId) {
    // 510 bytes are exactly 255 units, so the input has no room for a terminator and the receiver
    // must add it at index 255. The sum is that of the character codes: 255 * 110 = 28,050.
    std::vector<char16_t> name(255, u'n');  // 255 units, no terminator
    ASSERT_EQ(Esc(0x6FFFFF02, 510, name.data(), 0, nullptr), 1u);
    EXPECT_EQ(job().cchUserName, 255);
    EXPECT_EQ(job().dwUserNameSum, 255u * u'n');
    EXPECT_EQ(job().szUserName[255], 0);
    std::vector<char16_t> empty(255, 0);
    ASSERT_EQ(Esc(0x6FFFFF02, 510, empty.data(), 0, nullptr), 1u);
    EXPECT_EQ(job().cchUserName, 0);
    EXPECT_EQ(job().dwUserNameSum, 0u);
    // Index 100 held 'n' from the first call, so the 0 shows that the old name is cleared beyond
    // its first unit.
    EXPECT_EQ(job().szUserName[100], 0);
    char16_t id[32] = u"JOB-1";
    ASSERT_EQ(Esc(0x6FFFFA00, 64, id, 0, nullptr), 1u);
    // Twelve bytes are the five characters and the terminator.
    EXPECT_EQ(0, std::memcmp(job().szJobId, u"JOB-1", 12));
}

TEST_F(EscapeTest, FaxIndexesAndNames) {
    WORD i = 100;
    // The first unit of the last name is set so that clearing by index can be seen: index 100 is
    // refused, index 99 empties the name.
    job().aszFaxFileNames[99][0] = u'x';
    EXPECT_EQ(Esc(0x6FFFFE16, 2, &i, 0, nullptr), 0u);  // the table has 100 names
    i = 99;
    EXPECT_EQ(Esc(0x6FFFFE16, 2, &i, 0, nullptr), 1u);
    EXPECT_EQ(job().aszFaxFileNames[99][0], 0);
    BYTE rec[64] = {};
    DWORD idx = 100;
    std::memcpy(rec, &idx, 4);
    // The record is a 4-byte index followed by the name. Only the four letters are copied, and the
    // zeroed rest of rec ends the text.
    std::memcpy(rec + 4, u"name", 8);
    auto before = Snapshot();
    // Unlike code 0x6FFFFE16, this one reports success for an index outside the table; the equal
    // snapshots prove that nothing was stored.
    EXPECT_EQ(Esc(0x6FFFFE1A, 64, rec, 0, nullptr), 1u);  // a larger index is ignored
    EXPECT_EQ(Snapshot(), before);
    idx = 3;
    std::memcpy(rec, &idx, 4);
    EXPECT_EQ(Esc(0x6FFFFE1A, 64, rec, 0, nullptr), 1u);
    EXPECT_EQ(0, std::memcmp(job().aszFaxFileNames[3], u"name", 10));
    // One more than the 100 names. The limit holds for both count codes and for the count in the
    // first four bytes of the recipients record.
    DWORD count = 101;
    EXPECT_EQ(Esc(0x6FFFFE08, 4, &count, 0, nullptr), 0u);
    EXPECT_EQ(Esc(0x6FFFFE09, 4, &count, 0, nullptr), 0u);
    std::vector<BYTE> recipients(18004, 0);
    std::memcpy(recipients.data(), &count, 4);
    EXPECT_EQ(Esc(0x6FFFFE04, 18004, recipients.data(), 0, nullptr), 0u);
    count = 2;
    std::memcpy(recipients.data(), &count, 4);
    // Places ten single-byte characters 44 bytes after the count. They come back below through
    // 0x6FFFFE13 as 16-bit units, 88 bytes for 44 units.
    std::memcpy(recipients.data() + 4 + 44, "Cover text", 10);
    EXPECT_EQ(Esc(0x6FFFFE04, 18004, recipients.data(), 0, nullptr), 1u);
    char16_t wide[44];
    ASSERT_EQ(Esc(0x6FFFFE13, 0, nullptr, 88, wide), 1u);
    EXPECT_EQ(std::u16string(wide), u"Cover text");
    BYTE state[16];
    // The 0xEE fill tells bytes the call wrote from bytes it left alone. Offset 4 returns the
    // recipient count of 2 stored above.
    std::memset(state, 0xEE, sizeof(state));
    ASSERT_EQ(Esc(0x6FFFFE10, 0, nullptr, 16, state), 1u);
    DWORD got;
    std::memcpy(&got, state + 4, 4);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(state[2], 0xEE);  // bytes 2, 3 and 11 are not written
    EXPECT_EQ(state[11], 0xEE);
    // A path fills its field and stays terminated.
    std::vector<char16_t> path(260, u'p');
    // The input has 260 units and no terminator: the receiver keeps units 0 to 258 and puts 0 in
    // unit 259, so the last character is lost.
    ASSERT_EQ(Esc(0x6FFFFB01, 520, path.data(), 0, nullptr), 1u);
    EXPECT_EQ(job().szCapturePath[258], u'p');
    EXPECT_EQ(job().szCapturePath[259], 0);
}

// Sizes 1 and 121 are refused before anything is stored, and the accepted 120 bytes fill the field
// to its last byte without running into the next one.
TEST_F(EscapeTest, UserPapersTakeExactlyTheirSize) {
    BYTE papers[121];
    std::memset(papers, 7, sizeof(papers));
    EXPECT_EQ(Esc(0x6FFFFF05, 121, papers, 0, nullptr), 0u);
    EXPECT_EQ(Esc(0x6FFFFF05, 1, papers, 0, nullptr), 0u);
    EXPECT_EQ(job().abUserPapers[0], 0);
    EXPECT_EQ(Esc(0x6FFFFF05, 120, papers, 0, nullptr), 1u);
    EXPECT_EQ(job().abUserPapers[119], 7);
    EXPECT_EQ(job().ab27608[0], 0);  // the field after them
}

// An item takes 280 bytes, so 560 bytes need a count of 2 and the largest input of 8,400 bytes is
// 30 items. Items are accepted only when both a matching count and an item buffer exist, and each
// condition is tried alone first.
TEST_F(EscapeTest, PageProgramItemsAndCaptureGroups) {
    std::vector<BYTE> items(560, 1);
    EXPECT_EQ(Esc(0x6FFFFD00, 560, items.data(), 0, nullptr), 0u);  // no item count yet
    DWORD count = 2;
    ASSERT_EQ(Esc(0x6FFFFD01, 4, &count, 0, nullptr), 1u);
    EXPECT_EQ(Esc(0x6FFFFD00, 560, items.data(), 0, nullptr), 0u);  // no item buffer
    SetItems({});
    // Set again after SetItems so that the count matches the 560 bytes whatever the helper left
    // there.
    job().dwItemCount = 2;
    EXPECT_EQ(Esc(0x6FFFFD00, 560, items.data(), 0, nullptr), 1u);
    count = 31;
    EXPECT_EQ(Esc(0x6FFFFD01, 4, &count, 0, nullptr), 0u);
    EXPECT_EQ(job().dwItemCount, 2u);
    LONG groups = 31;
    EXPECT_EQ(Esc(0x6FFFFD08, 4, &groups, 0, nullptr), 0u);
    groups = -1;
    EXPECT_EQ(Esc(0x6FFFFD08, 4, &groups, 0, nullptr), 0u);
    // Neither refused group count, 31 or -1, may leave an allocation behind.
    EXPECT_EQ(job().hCaptureGroupEntries, 0u);
    groups = 30;
    ASSERT_EQ(Esc(0x6FFFFD08, 4, &groups, 0, nullptr), 1u);
    DWORD entries = job().hCaptureGroupEntries;
    ASSERT_NE(entries, 0u);
    // Repeating the call must keep the same handle; a second allocation would replace the first
    // one.
    ASSERT_EQ(Esc(0x6FFFFD08, 4, &groups, 0, nullptr), 1u);
    EXPECT_EQ(job().hCaptureGroupEntries, entries);  // allocated once
    DWORD v = 0;
    ASSERT_EQ(Esc(0x6FFFFD09, 0, nullptr, 4, &v), 1u);
    EXPECT_EQ(v, 30u);
    ASSERT_EQ(Esc(0x6FFFFD0A, 0, nullptr, 4, &v), 1u);
    EXPECT_EQ(v, 1u);
    // This call turns the value read through 0x6FFFFD0A from 1 back to 0.
    EXPECT_EQ(Esc(0x6FFFFD0B, 0, nullptr, 0, nullptr), 1u);
    ASSERT_EQ(Esc(0x6FFFFD0A, 0, nullptr, 4, &v), 1u);
    EXPECT_EQ(v, 0u);
    BYTE tabs[3] = {1, 2, 3};
    ASSERT_EQ(Esc(0x6FFFFD02, 3, tabs, 0, nullptr), 1u);
    EXPECT_EQ(job().abTabSettings[2], 3);
}

TEST_F(EscapeTest, SettingsCodesAndTheRenderer) {
    // A query for a code that the front end answers itself returns 1 and never reaches the
    // renderer. The next two queries are passed on, which is why exactly two calls are recorded,
    // and get the fake's 0.
    DWORD q = 0x7FFF0002, v = 0;
    EXPECT_EQ(Esc(QUERYESCSUPPORT, 4, &q, 0, nullptr), 1u);
    q = 0x6FFFFF00;  // private codes are not reported
    EXPECT_EQ(Esc(QUERYESCSUPPORT, 4, &q, 0, nullptr), 0u);
    q = 17;
    EXPECT_EQ(Esc(QUERYESCSUPPORT, 4, &q, 0, nullptr), 0u);
    ASSERT_EQ(g_rendererCalls.size(), 2u);
    EXPECT_EQ(g_rendererCalls[0].first, static_cast<ULONG>(QUERYESCSUPPORT));
    SHORT copies = pd().dmPublic.dmCopies;
    EXPECT_EQ(Esc(17, 2, &copies, 0, nullptr), 5u);  // SETCOPYCOUNT: the renderer's answer
    EXPECT_EQ(pd().dmPublic.dmCopies, copies);
    ASSERT_EQ(Esc(0x7FFF0001, 0, nullptr, 4, &v), 1u);
    EXPECT_EQ(v, 1u);
    // After this the code that returned 1 returns 0, so its answer follows the bound renderer. The
    // image sizes further down depend on this binding too.
    Bind(2);
    ASSERT_EQ(Esc(0x7FFF0001, 0, nullptr, 4, &v), 1u);
    EXPECT_EQ(v, 0u);
    ASSERT_EQ(Esc(0x7FFF0002, 0, nullptr, 4, &v), 1u);
    EXPECT_EQ(v, 3328u);
    // One byte more than the 3,328 just reported. Sizes 0 and 3,329 are refused, while 100 is
    // accepted and copies only the first 100 bytes, leaving byte 100 untouched.
    std::vector<BYTE> dm(3329, 0);
    EXPECT_EQ(Esc(0x7FFF0003, 0, nullptr, 3329, dm.data()), 0u);
    EXPECT_EQ(Esc(0x7FFF0003, 0, nullptr, 0, dm.data()), 0u);
    ASSERT_EQ(Esc(0x7FFF0003, 0, nullptr, 100, dm.data()), 1u);
    EXPECT_EQ(0, std::memcmp(dm.data(), &fp()->hd.dm, 100));
    EXPECT_EQ(dm[100], 0);
    // The settings image goes to the renderer whole or not at all.
    g_rendererCalls.clear();
    std::vector<BYTE> image(600, 0);
    EXPECT_EQ(Esc(0x7FFFFFF7, 0, nullptr, 556, image.data()), 0u);  // PCL XL: 488 bytes
    EXPECT_EQ(Esc(0x7FFFFFF6, 500, image.data(), 0, nullptr), 0u);
    EXPECT_TRUE(g_rendererCalls.empty());
    // The fake returns 0 here as it does for other codes, so the return value says nothing; the
    // recorded calls show that both escapes arrived.
    Esc(0x7FFFFFF7, 0, nullptr, 488, image.data());
    Esc(0x7FFFFFFD, 0, nullptr, 0, nullptr);
    ASSERT_EQ(g_rendererCalls.size(), 2u);
    // Without a FRONTPDEV the private codes fail and the rest still reach the renderer.
    SURFOBJ bare{};
    EXPECT_EQ(FrontDrvEscape(&bare, 0x6FFFFF07, 0, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(FrontDrvEscape(nullptr, 0x7FFFFFFD, 0, nullptr, 0, nullptr), 0u);
}

// The override saves the old overlay and prompt values in the job before replacing them: 3 and 1
// are kept, 1 and 0 take their place.
TEST_F(EscapeTest, OverlayOverrideAndPageState) {
    pd().lpOverlay = 3;
    pd().OverlayPrompt = 1;
    ASSERT_EQ(Esc(0x6FFFFF04, 0, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(job().bOverlayOverridden, 1);
    EXPECT_EQ(job().bSavedOverlay, 3);
    EXPECT_EQ(job().bSavedOverlayPrompt, 1);
    EXPECT_EQ(pd().lpOverlay, 1);
    EXPECT_EQ(pd().OverlayPrompt, 0);
    // The page state is built at fixed byte offsets, and memcpy writes the wider values into the
    // byte vector. Orientation and copies are LONGs in the record but end up in the settings'
    // DEVMODE fields.
    std::vector<BYTE> rec(1996, 0);
    LONG orientation = 2, copies = 4;
    std::memcpy(rec.data() + 36, &orientation, 4);
    std::memcpy(rec.data() + 104, &copies, 4);
    SHORT paper = 1;
    std::memcpy(rec.data() + 208, &paper, 2);
    rec[250] = 9;  // lpPDLType: the bound renderer stays
    rec[256] = 0x11;
    ASSERT_EQ(Esc(0x6FFFFE00, 1996, rec.data(), 0, nullptr), 1u);
    EXPECT_EQ(fp()->hd.dm.dm.dmOrientation, 2);
    EXPECT_EQ(pd().dmPublic.dmCopies, 4);
    EXPECT_EQ(pd().lpOutputPaper, 1);
    EXPECT_EQ(pd().lpPDLType, 1);
    // Only the low byte is compared, as the record supplies just the single byte at offset 256.
    EXPECT_EQ(fp()->hd.geom.lComputed & 0xFF, 0x11);
}

// The escape writes the job header at once, beginning with the nine bytes that bWriteUel produces,
// and takes the job name from the 260-unit input.
TEST_F(EscapeTest, HeaderNow) {
    env().lpOutput = 2;
    std::vector<char16_t> name(260, 0);
    std::memcpy(name.data(), u"Doc", 6);
    ASSERT_EQ(Esc(0x6FFFFE0A, 520, name.data(), 0, nullptr), 1u);
    std::string out = TakeOutput();
    EXPECT_EQ(out.compare(0, 9, "\x1B%-12345X"), 0);
    EXPECT_NE(out.find("@PJL SET JOBNAME = \"Doc\"\n"), std::string::npos);
    job().dwOverlayJob = 1;
    // Clearing the flag makes the header due again, so the empty output must come from
    // dwOverlayJob and not from the header having been written before. The escape still returns 1.
    job().dwHeaderWritten = 0;
    ASSERT_EQ(Esc(0x6FFFFE0A, 520, name.data(), 0, nullptr), 1u);
    EXPECT_TRUE(TakeOutput().empty());
}

}  // namespace
