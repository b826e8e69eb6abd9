// The host-program flag: the program's name, and the escapes sent per event
// and per answer of the renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "nt4/hostflag.h"
#include "rx/wingdi.h"

using namespace rx::nt4;

// The lengths leave out the terminator: the first path has 8 characters up to its last backslash
// and 12 after it, hence 20.
TEST(HostFlag, FileNamePart) {
    struct Case {
        const WCHAR* path;
        std::size_t length;
        const WCHAR* expected;
    };
    const Case cases[] = {
        {u"C:\\APPS\\MSARN11J.EXE", 20, u"MSARN11J.EXE"},
        {u"MSARN11J.EXE", 12, u"MSARN11J.EXE"},
        {u"C:\\DIR\\", 7, u""},
        {u"C:\\A\\B.EXE", 6, u"B"},  // only length characters are read
    };
    for (const Case& c : cases) {
        // Room for the longest case, 20 characters and a terminator.
        WCHAR out[32];
        EXPECT_EQ(std::u16string(pszCopyFileNamePart(c.path, out, c.length)), c.expected);
    }
}

// The name examined is that of the running process, so each case starts a separate program under
// another file name and takes the answer from its exit code.
TEST(HostFlag, ProgramNameInAnyCase) {
    struct Case {
        const char* program;
        int expected;
    };
    for (const Case& c : {Case{"msarn11j.exe", 1}, Case{"MsArn11J.EXE", 1}, Case{"msarn11.exe", 0}}) {
        // The quotes keep a folder name with blanks as one word for the shell.
        std::string command = std::string("'") + RX_BIN_DIR + "/" + c.program + "'";
        int status = std::system(command.c_str());
        // The exit code has a meaning only after a normal exit. A program that cannot be found
        // gives the shell's 127, which matches neither expected answer.
        ASSERT_TRUE(WIFEXITED(status)) << c.program;
        EXPECT_EQ(WEXITSTATUS(status), c.expected) << c.program;
    }
    EXPECT_FALSE(bIsHostMsarn11j());  // this test program
}

namespace {
// A renderer on the far side of the escapes: answers the renderer kind and
// the RENDERDEVMODE, records every escape and the devmode written back.
struct Renderer {
    // The two results are the return values of the escapes, where 0 stands for failure; kind is
    // the answer itself.
    int kindResult = 1;
    DWORD kind = 0;
    int readResult = 1;
    std::vector<int> codes;
    std::string written;

    static int Escape(void* ctx, int code, int cbIn, const char* in, int cbOut, char* out) {
        auto* r = static_cast<Renderer*>(ctx);
        r->codes.push_back(code);
        if (code == kEscRendererKind) {
            // A failed escape leaves out untouched, so the caller keeps its non-zero preset. The
            // failed-kind case depends on this: its kind is 0 and would otherwise pass for PCL XL.
            if (r->kindResult > 0 && cbOut == 4) std::memcpy(out, &r->kind, 4);
            return r->kindResult;
        }
        if (code == kEscGetRenderDevmode) {
            // A fill other than 0 and 1 lets the test tell bytes that were kept from those the
            // caller sets.
            if (r->readResult > 0) std::memset(out, 0x22, static_cast<size_t>(cbOut));
            return r->readResult;
        }
        // Copied because the caller's buffer is local and gone when the checks run.
        if (code == kEscSetRenderDevmode) r->written.assign(in, static_cast<size_t>(cbIn));
        return 1;
    }
};
}  // namespace

TEST(HostFlag, EscapesPerEventAndAnswer) {
    const std::vector<int> kindOnly = {kEscRendererKind};
    const std::vector<int> all = {kEscRendererKind, kEscGetRenderDevmode, kEscSetRenderDevmode};
    struct Case {
        const char* what;
        int event;
        DWORD kind;
        int kindResult;
        int readResult;
        // Null stands for the sequence that stops after the read, with nothing written back.
        const std::vector<int>* expected;
    };
    const Case cases[] = {
        {"PCL XL at the start of a document", DOCUMENTEVENT_STARTDOC, 0, 1, 1, &all},
        {"PCL 5e bound", DOCUMENTEVENT_STARTDOC, 1, 1, 1, &kindOnly},
        {"start of a page", DOCUMENTEVENT_STARTPAGE, 0, 1, 1, &kindOnly},
        {"end of a page", DOCUMENTEVENT_ENDPAGE, 0, 1, 1, &kindOnly},
        {"end of the document", DOCUMENTEVENT_ENDDOC, 0, 1, 1, &kindOnly},
        {"failed renderer-kind escape", DOCUMENTEVENT_STARTDOC, 0, 0, 1, &kindOnly},
        {"failed read", DOCUMENTEVENT_STARTDOC, 0, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A new renderer for each case, so that recorded codes do not add up.
        Renderer r;
        r.kind = c.kind;
        r.kindResult = c.kindResult;
        r.readResult = c.readResult;
        vSendHostFlagEscapes(Renderer::Escape, &r, c.event);
        if (c.expected) {
            EXPECT_EQ(r.codes, *c.expected) << c.what;
        } else {
            EXPECT_EQ(r.codes, (std::vector<int>{kEscRendererKind, kEscGetRenderDevmode})) << c.what;
        }
        // Three codes mean the write-back took place; in the shorter sequences written is empty
        // and has no bytes to check.
        if (r.codes.size() == 3) {
            ASSERT_EQ(r.written.size(), static_cast<size_t>(kRenderDevmodeBytes));
            EXPECT_EQ(r.written[kHostFlagByte], 0) << "this program is not the host";
            EXPECT_EQ(r.written[kHostFlagValidByte], 1);
            EXPECT_EQ(r.written[0], 0x22) << "the rest as read";
        }
    }
}
