// Mailslot frames and print-notification messages. Each input is the raw
// byte stream of up to three writers on a mailslot server's socket
// (length-prefixed frames, cut anywhere, longer than the slot takes, ...),
// and messages sent through the client calls. The server must hand out
// whole messages only, each within the slot's maximum, in the order of
// each writer, and drop what is cut or too long; every message read goes to
// the print-notification receiver, which splits it into its two texts
// without reading beyond it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "fuzzroot.h"
#include "rx/ipc.h"
#include "ruvaqbc.h"

using fuzzsupport::Check;
using fuzzsupport::Reader;

namespace {

constexpr DWORD kSmallSlot = 424;

struct Seen {
    size_t size = 0;
    size_t calls = 0;
};
Seen g_seen;

int OnMessage(const char* first, const char* second, LONG value) {
    Check(value == 77);
    const size_t a = std::strlen(first), b = std::strlen(second);
    // The two texts and their terminator fit in the message.
    Check(a <= g_seen.size && (b == 0 || a + 1 + b <= g_seen.size));
    ++g_seen.calls;
    return 1;
}

// The receiver's message splitter, reached through a derived class.
class Receiver : public Cztbdprtntfyrcv {
public:
    Receiver() {
        callback = OnMessage;
        userValue = 77;
    }
    bool Deliver(const char* message, DWORD size) { return NotifyPrintStartData(message, size, userValue); }
};

struct Slot {
    const char16_t* name;
    std::string socket;
    HANDLE server = INVALID_HANDLE_VALUE;
    DWORD max;
};

struct State {
    Slot slots[2] = {{u"\\\\.\\mailslot\\fuzz\\any", "", INVALID_HANDLE_VALUE, 0},
                     {u"\\\\.\\mailslot\\fuzz\\small", "", INVALID_HANDLE_VALUE, kSmallSlot}};
    Receiver receiver;
    State() {
        const std::string root = fuzzsupport::StateRoot("mailslot");
        const char* files[2] = {"/ipc/mailslot/fuzz/any.sock", "/ipc/mailslot/fuzz/small.sock"};
        for (int i = 0; i < 2; ++i) {
            slots[i].server = CreateMailslotW(slots[i].name, slots[i].max, 0, nullptr);
            Check(slots[i].server != INVALID_HANDLE_VALUE);
            slots[i].socket = root + files[i];
        }
    }
};

int Connect(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Check(fd >= 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    Check(path.size() < sizeof sa.sun_path);
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    Check(::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0);
    return fd;
}

// Reads every waiting message; returns their number.
size_t Drain(State& state, const Slot& slot, Reader& r) {
    size_t count = 0;
    for (;;) {
        DWORD next = 0, waiting = 0;
        Check(GetMailslotInfo(slot.server, nullptr, &next, &waiting, nullptr) != FALSE);
        if (waiting == 0) {
            Check(next == MAILSLOT_NO_MESSAGE);
            return count;
        }
        Check(next != MAILSLOT_NO_MESSAGE);
        if (slot.max) Check(next <= slot.max);
        // Sometimes a buffer one byte short first: the message stays.
        std::vector<char> buffer(next + 1, '\x5A');
        DWORD read = 0;
        if (next > 0 && (r.Take(1) & 1)) {
            Check(RxMailslotRead(slot.server, buffer.data(), next - 1, &read, nullptr) == FALSE);
            Check(GetLastError() == ERROR_INSUFFICIENT_BUFFER && read == 0);
        }
        Check(RxMailslotRead(slot.server, buffer.data(), next, &read, nullptr) != FALSE);
        Check(read == next && buffer[next] == '\x5A');
        g_seen.size = read;
        g_seen.calls = 0;
        state.receiver.Deliver(buffer.data(), read);
        Check(g_seen.calls == 1);
        ++count;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static State state;
    Reader r{data, size};
    const uint32_t how = r.Take(1);
    const Slot& slot = state.slots[how & 1];

    // Raw writers: each a chunk of bytes as it comes; a writer that stays
    // connected keeps a cut frame pending until it goes.
    std::vector<int> open;
    const int writers = 1 + static_cast<int>((how >> 1) % 3);
    for (int w = 0; w < writers && r.More(); ++w) {
        const std::string bytes = r.Bytes(r.Take(3) % 200000);
        int fd = Connect(slot.socket);
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;  // the server dropped the writer
            sent += static_cast<size_t>(n);
        }
        if (how & (0x08 << w)) {
            open.push_back(fd);
        } else {
            ::close(fd);
        }
    }
    Drain(state, slot, r);
    for (int fd : open) ::close(fd);
    Drain(state, slot, r);

    // Messages through the client calls arrive whole (or are refused above
    // the slot's maximum).
    HANDLE client = RxMailslotOpenW(slot.name);
    Check(client != INVALID_HANDLE_VALUE);
    size_t sent = 0;
    while (r.More() && sent < 4) {
        const std::string message = r.Bytes(r.Take(2) % 2048);
        DWORD written = 0;
        if (RxMailslotWrite(client, message.data(), static_cast<DWORD>(message.size()), &written, nullptr)) {
            Check(written == message.size());
            ++sent;
        }
    }
    CloseHandle(client);
    const size_t got = Drain(state, slot, r);
    Check(slot.max != 0 || got == sent);
    Check(got <= sent);
    return 0;
}
