// Stand-in of the print-notification library: hands each registration to
// the print-notification mailslot that the device query library's receiver
// reads, and records it.
#include <cstring>
#include <fstream>
#include <string>

#include "rx/ipc.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wintypes.h"
#include "rx/wstr.h"

namespace {

// One message: the job identifier and the printer name, each ended by NUL.
bool SendToReceiver(const std::string& id, const std::string& printer)
{
    HANDLE h = RxMailslotOpenA("\\\\.\\mailslot\\qhvn\\ptfyown");
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return false;
    std::string message = id;
    message.push_back('\0');
    message += printer;
    message.push_back('\0');
    DWORD written = 0;
    const BOOL ok = RxMailslotWrite(h, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == message.size();
}

// The UTF-8 of a text in the ANSI code page.
std::string Utf8(const std::string& ansi)
{
    if (ansi.empty())
        return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), w.data(), n);
    return rx::ToUtf8(w);
}

}  // namespace

// Both texts ANSI: the job identifier (at most 31 characters) and the
// printer name (at most 440). Empty or missing texts are refused with 0.
RX_EXPORT int BdcSetNotifyPrint(const char* pJobId, const char* pPrinterName) {
    if (!pJobId || !*pJobId || !pPrinterName || !*pPrinterName) return 0;
    std::string id(pJobId, strnlen(pJobId, 31));
    std::string printer(pPrinterName, strnlen(pPrinterName, 440));
    const bool sent = SendToReceiver(id, printer);   // no receiver running: only recorded
    // The record is a log: its texts in UTF-8, a control character blank.
    std::string shown[2] = {Utf8(id), Utf8(printer)};
    for (std::string& s : shown)
        for (char& c : s)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    std::ofstream out(rx::StatePath("notify/registrations.txt"), std::ios::app | std::ios::binary);
    out << shown[0] << '\t' << shown[1] << '\n';
    return (out || sent) ? 1 : 0;
}
