// What the spool-record tests share: a printer of the spooler store with a
// file port and a job on it, a writer driven with a small context of its
// own (the way the renderer drives it), and a job of numbered pages whose
// replay reads as tokens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcl5e/gsrd.h"
#include "pcl5e/pcl5api.h"
#include "pcl5e/spoolrec.h"
#include "rx/winspool.h"
#include "rxtest.h"

namespace spooltest {

// A printer "Spool Printer" on a file port under the state root, its
// driver's files in the driver directory (RUVA6G2.DLL, data file
// RXDATA.DAT), and one job started on it.
class SpoolJob {
public:
    SpoolJob();
    ~SpoolJob();
    HANDLE Printer() const { return hPrinter_; }
    DWORD JobId() const { return jobId_; }
    // Ends the job (EndDocPrinter): TRUE when it was delivered.
    BOOL End();
    // What reached the port ("" when nothing did).
    std::string Delivered() const;
    bool PortExists() const;
    // The renderer INI file and the instruction-page file of the driver.
    std::string IniPath() const;
    std::string InstructionPath() const;
    DWORD JobStatus() const;

private:
    std::string port_;
    HANDLE hPrinter_ = nullptr;
    DWORD jobId_ = 0;
    bool ended_ = false;
};

// The writer's context: the stream handle, as the renderer keeps it.
struct WriterContext {
    PVOID hStream = nullptr;
    HANDLE hPrinter = nullptr;
    DWORD dwJobId = 0;

    BOOL Open(WORD wMode, DWORD cbBuffer = SPOOL_WRITEBUF_SIZE);
    BOOL Section(WORD wKind);
    BOOL PageSection(WORD wKind, WORD wSelector);
    BOOL Data(const std::string& bytes, BYTE bType = SR_DATA);
    BOOL Flush();
    BOOL Emit(WORD wCount = 1);
    BOOL Close();
    BOOL Key(BYTE bType, DWORD dwKey);
};

// Opens the stream on a context whose output goes into *pOut instead of a
// printer.
BOOL OpenIntoString(WriterContext& w, WORD wMode, std::string* pOut, DWORD cbBuffer = SPOOL_WRITEBUF_SIZE);

// Records a job of n pages as the renderer orders its sections: job head
// "JH;", document head "DH;", per page head "Hn;", body "Bn;", tail "Tn;",
// the SR_FLUSH, a tail piece after it "tn;" (booked to the page just
// closed), document tail "DT;" and job tail "JT;".
BOOL RecordNumberedJob(WriterContext& w, DWORD nPages);

// Expected replay: items separated by blanks, framed by JH; DH; ... DT; JT;
//   "n"      page n whole (Hn;Bn;Tn;tn;)
//   "a-b"    pages a and b on one sheet side (Ha;Ba; then Bb;Tb;tb;)
//   "en"     an empty page with page n's set-up (Hn;Tn;tn;)
//   "sf:a+b" a booklet side framed by page f (Hf; Ba; Bb; Tf;tf;); "+b" may be missing
//   "|"      the document tail and head between passes (DT;DH;)
//   "I"      the instruction page's content
//   "DH", "DT" the document head / tail alone (manual duplex keeps them
//            where the passes put them)
std::string Expect(const std::string& items, bool framed = true, const std::string& instruction = "");

// A sink for contexts made without a spooler: appends to the std::string
// whose address is the handle.
BOOL StringSink(HANDLE h, LPVOID pv, DWORD cb, LPDWORD pcbWritten);

// One record as bytes.
std::string Rec(BYTE bType, const std::string& fields);
std::string DataRec(BYTE bType, const std::string& payload);
std::string U16(WORD w);
std::string U32(DWORD d);
std::string OpenRec(WORD wMode, DWORD cbBuffer);

}  // namespace spooltest
