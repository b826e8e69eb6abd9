/*
 * Runs the spooler and Finisher_Control for the tests and builds the streams they compare against.
 * SpoolJob sets up a printer whose port is a file, and what was printed is read back from there
 * after End. WriterContext wraps the control calls around one stream handle, which Open fills in
 * and Close clears; OpenIntoString sends its output to a string instead of a printer.
 * RecordNumberedJob and Expect share one set of marks, so a change to either needs the same change
 * in the other.
 */
#include "spoolfixture.h"

#include <filesystem>
#include <sstream>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace fs = std::filesystem;

namespace spooltest {

namespace {
constexpr char16_t kDriver[] = u"RX Spool Driver";
constexpr char16_t kPrinter[] = u"Spool Printer";
}  // namespace

// Each step needs the one before: the port's directory, the driver, the printer that names it, the
// handle, then the document. The checks are EXPECT because gtest's ASSERT macros return and cannot
// be used in a constructor, so a failed step does not stop the later ones.
SpoolJob::SpoolJob() {
    port_ = rx::StatePath("out/job.prn");
    fs::create_directories(fs::path(port_).parent_path());
    EXPECT_TRUE(RxAddPrinterDriver(kDriver, u"RUVA6G2.DLL", u"RXDATA.DAT", u"RUVA6U2.DLL"));
    std::u16string port = rx::FromUtf8(port_);
    EXPECT_TRUE(RxAddPrinter(kPrinter, kDriver, port.c_str(), nullptr)) << GetLastError();
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &hPrinter_, nullptr)) << GetLastError();
    DOC_INFO_1W di{const_cast<LPWSTR>(u"spool test"), nullptr, nullptr};
    jobId_ = StartDocPrinterW(hPrinter_, 1, reinterpret_cast<LPBYTE>(&di));
    EXPECT_NE(jobId_, 0u) << GetLastError();
}

// A job that never reached End is aborted, so a test that stops early leaves no open document
// behind.
SpoolJob::~SpoolJob() {
    if (hPrinter_) {
        if (!ended_) AbortPrinter(hPrinter_);
        ClosePrinter(hPrinter_);
    }
}

BOOL SpoolJob::End() {
    // Set before the call, so the destructor does not abort even if EndDocPrinter fails.
    ended_ = true;
    return EndDocPrinter(hPrinter_);
}

// A missing file also reads as empty; PortExists tells the two apart.
std::string SpoolJob::Delivered() const { return PortExists() ? rxtest::ReadFile(port_) : std::string(); }

bool SpoolJob::PortExists() const { return fs::exists(port_); }

static std::string DriverDir() { return rx::DriverDirectory(); }

std::string SpoolJob::IniPath() const { return DriverDir() + "/RUVA6G2.INI"; }
std::string SpoolJob::InstructionPath() const { return DriverDir() + "/RXDATA.prn"; }

// The first GetJobW call only fetches the needed size. On failure the result has all bits set, so
// a check that a flag is clear fails.
DWORD SpoolJob::JobStatus() const {
    DWORD cb = 0;
    GetJobW(hPrinter_, jobId_, 1, nullptr, 0, &cb);
    std::vector<BYTE> buf(cb ? cb : 1);
    if (!GetJobW(hPrinter_, jobId_, 1, buf.data(), cb, &cb)) return 0xFFFFFFFF;
    return reinterpret_cast<JOB_INFO_1W*>(buf.data())->Status;
}

BOOL WriterContext::Open(WORD wMode, DWORD cbBuffer) {
    FINCTRL_OPEN a{};
    a.hPrinter = hPrinter;
    a.wMode = wMode;
    a.w6 = 0;
    a.w8 = 1;
    a.w10 = 1;
    a.cbBuffer = cbBuffer;
    a.dwJobId = dwJobId;
    BOOL ok = Finisher_Control(SR_OPEN, &a);
    // Taken over even when the open fails, so hStream then holds whatever the call left in the
    // block.
    hStream = a.hStream;
    return ok;
}

BOOL WriterContext::Section(WORD wKind) {
    FINCTRL_SECTION a{hStream, wKind, 0};
    return Finisher_Control(SR_SECTION, &a);
}

BOOL WriterContext::PageSection(WORD wKind, WORD wSelector) {
    FINCTRL_SECTION a{hStream, wKind, wSelector};
    return Finisher_Control(SR_PAGESECTION, &a);
}

// Pointer and size are passed, so zero bytes survive. Callers hand in temporaries, so the bytes
// must be consumed before the call returns.
BOOL WriterContext::Data(const std::string& bytes, BYTE bType) {
    FINCTRL_DATA a{hStream, bytes.data(), static_cast<DWORD>(bytes.size()), 0};
    return Finisher_Control(bType, &a);
}

BOOL WriterContext::Flush() {
    FINCTRL_HANDLE a{hStream};
    return Finisher_Control(SR_FLUSH, &a);
}

BOOL WriterContext::Emit(WORD wCount) {
    FINCTRL_EMIT a{hStream, hPrinter, wCount, 1};
    return Finisher_Control(SR_EMIT, &a);
}

BOOL WriterContext::Close() {
    FINCTRL_HANDLE a{hStream};
    BOOL ok = Finisher_Control(SR_CLOSE, &a);
    hStream = nullptr;
    return ok;
}

BOOL WriterContext::Key(BYTE bType, DWORD dwKey) {
    FINCTRL_KEY a{hStream, dwKey};
    return Finisher_Control(bType, &a);
}

// The string's address travels as the printer handle, and StringSink casts it back. The sinks can
// be replaced only after Open, which creates the context, and must be in place before the first
// Data. The store is dereferenced in every mode, pass-through included.
BOOL OpenIntoString(WriterContext& w, WORD wMode, std::string* pOut, DWORD cbBuffer) {
    w.hPrinter = pOut;
    w.dwJobId = 0;
    if (!w.Open(wMode, cbBuffer)) return FALSE;
    GSRD* g = FinCtrl_GetContext(w.hStream);
    g->pfnSink = StringSink;
    g->pStore->pfnSink = StringSink;
    return TRUE;
}

// One page gives JH;DH;H1;B1;T1;t1;DT;JT;. The small t is written after Flush yet still belongs to
// that page's tail. The first failing call stops the recording.
BOOL RecordNumberedJob(WriterContext& w, DWORD nPages) {
    BOOL ok = w.Section(SEC_JOBHEAD) && w.Data("JH;") && w.Section(SEC_DOCHEAD) && w.Data("DH;");
    for (DWORD n = 1; n <= nPages && ok; ++n) {
        std::string s = std::to_string(n);
        ok = w.Section(SEC_PAGEHEAD) && w.Data("H" + s + ";") && w.Section(SEC_PAGEBODY) && w.Data("B" + s + ";") &&
             w.Section(SEC_PAGETAIL) && w.Data("T" + s + ";") && w.Flush() && w.Data("t" + s + ";");
    }
    return ok && w.Section(SEC_DOCTAIL) && w.Data("DT;") && w.Section(SEC_JOBTAIL) && w.Data("JT;");
}

// Items are separated by blanks: "3" is a whole page, "e2" a page without its body, "s1:2+3" gives
// H1;B2;B3;T1;t1; and "2-3" gives H2;B2;B3;T3;t3;. The e and s forms are tested by first letter,
// before the dash.
std::string Expect(const std::string& items, bool framed, const std::string& instruction) {
    auto head = [](const std::string& n) { return "H" + n + ";"; };
    auto body = [](const std::string& n) { return "B" + n + ";"; };
    auto tail = [](const std::string& n) { return "T" + n + ";t" + n + ";"; };
    std::string out = framed ? "JH;DH;" : "";
    std::istringstream in(items);
    std::string it;
    while (in >> it) {
        if (it == "|") {
            out += "DT;DH;";
        } else if (it == "I") {
            out += instruction;
        } else if (it == "DH" || it == "DT") {
            out += it + ";";
        } else if (it[0] == 'e') {
            std::string n = it.substr(1);
            out += head(n) + tail(n);
        } else if (it[0] == 's') {
            auto colon = it.find(':');
            std::string frame = it.substr(1, colon - 1);
            std::string rest = it.substr(colon + 1);
            // Without a plus, substr(0, npos) takes the whole rest, so "s1:2" has a single body.
            auto plus = rest.find('+');
            out += head(frame) + body(rest.substr(0, plus));
            if (plus != std::string::npos) out += body(rest.substr(plus + 1));
            out += tail(frame);
        } else if (auto dash = it.find('-'); dash != std::string::npos) {
            std::string a = it.substr(0, dash), b = it.substr(dash + 1);
            out += head(a) + body(a) + body(b) + tail(b);
        } else {
            out += head(it) + body(it) + tail(it);
        }
    }
    if (framed) out += "DT;JT;";
    return out;
}

BOOL StringSink(HANDLE h, LPVOID pv, DWORD cb, LPDWORD pcbWritten) {
    static_cast<std::string*>(h)->append(static_cast<const char*>(pv), cb);
    *pcbWritten = cb;
    return TRUE;
}

// Low byte first: 0x1234 becomes 34 12, and U32 puts the low word first as well.
std::string U16(WORD w) { return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }
std::string U32(DWORD d) { return U16(static_cast<WORD>(d & 0xFFFF)) + U16(static_cast<WORD>(d >> 16)); }

// The second byte is the record length including the four header bytes, so the fields may take at
// most 251 bytes.
std::string Rec(BYTE bType, const std::string& fields) {
    std::string r{static_cast<char>(bType), static_cast<char>((4 + fields.size()) & 0xFF), 0, 0};
    return r + fields;
}

// Here the length byte stays 4 and the payload size follows as a 16-bit word, which limits the
// payload to 65535 bytes.
std::string DataRec(BYTE bType, const std::string& payload) {
    return std::string{static_cast<char>(bType), 4} + U16(static_cast<WORD>(payload.size())) + payload;
}

// Sixteen bytes of fields in the order Open fills them, so the length byte comes to 20.
std::string OpenRec(WORD wMode, DWORD cbBuffer) {
    return Rec(SR_OPEN, U16(wMode) + U16(0) + U16(1) + U16(1) + U32(cbBuffer) + U32(0));
}

}  // namespace spooltest
