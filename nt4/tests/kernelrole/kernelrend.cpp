// RXKREND.DLL: the renderer image of RXKGFX.DLL. It writes each spool record
// whole with EngWritePrinter, as the NT 4.0 kernel renderers do.
#include <cstring>
#include <vector>

#include "kernelrole.h"

RX_EXPORT BOOL RxkRecord(HANDLE hPrinter, BYTE type, const void* payload, DWORD cb) {
    BYTE header = type == SR_OPEN ? static_cast<BYTE>(sizeof(SPOOLREC) + cb) : SR_HEADER_SIZE;
    WORD data = type == SR_OPEN ? 0 : static_cast<WORD>(cb);
    std::vector<BYTE> record(sizeof(SPOOLREC) + cb);
    SPOOLREC hdr{type, header, data};
    std::memcpy(record.data(), &hdr, sizeof hdr);
    if (cb) std::memcpy(record.data() + sizeof hdr, payload, cb);
    DWORD written = 0;
    return EngWritePrinter(hPrinter, record.data(), static_cast<DWORD>(record.size()), &written) &&
           written == record.size();
}
