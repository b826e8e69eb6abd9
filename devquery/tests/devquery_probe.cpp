// A second process for the receiver tests. Usage:
//   devquery_probe begin     starts a receiver; exit code = its result + 10
//   devquery_probe send TEXT1 TEXT2
//                            writes TEXT1, NUL, TEXT2, NUL to the mailslot;
//                            exit 0 when written
#include <string>

#include "ruvaqbc.h"
#include "rx/ipc.h"

namespace {
int Ignore(const char*, const char*, LONG) { return 1; }
}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "begin") {
        Cztbdprtntfyrcv receiver;
        int rc = receiver.BeginNotifyPrint(Ignore, 0);
        receiver.EndNotifyPrint();
        return rc + 10;
    }
    if (argc == 4 && std::string(argv[1]) == "send") {
        std::string message = std::string(argv[2]) + '\0' + argv[3] + '\0';
        HANDLE h = RxMailslotOpenA("\\\\.\\mailslot\\qhvn\\ptfyown");
        if (h == INVALID_HANDLE_VALUE) return 1;
        DWORD written = 0;
        BOOL ok = RxMailslotWrite(h, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
        CloseHandle(h);
        return ok && written == message.size() ? 0 : 2;
    }
    return 64;
}
