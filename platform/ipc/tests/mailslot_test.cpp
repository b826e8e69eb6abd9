/*
 * Tests mailslots from both ends: a server handle made with CreateMailslot, and clients that open
 * the name and write messages. Send opens, writes and closes for each message, Receive turns a
 * failed read into text, and Count asks for the number of waiting messages and the size of the
 * next. Tests declare the temporary root before the server, so a Handle is closed before the root
 * is torn down. Some tests fork, to act as another user or as a server that dies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rx/ipc.h"
#include "rx/paths.h"
#include "rxtest.h"
#include "need.h"

namespace {

const char16_t kSlot[] = u"\\\\.\\mailslot\\qhvn\\ptfyown";

// Closes its handle at scope end. Both null and INVALID_HANDLE_VALUE count as no handle, and
// copying is barred because two owners would close the same handle twice.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE v) : h(v) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    }
    bool ok() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

// True means that the whole message was written, not that the server kept it: a message that is
// too long or comes from another user is dropped although Send succeeds.
bool Send(const std::u16string& name, const std::string& bytes) {
    Handle c(RxMailslotOpenW(reinterpret_cast<LPCWSTR>(name.c_str())));
    if (!c.ok()) return false;
    DWORD written = 0;
    return RxMailslotWrite(c.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string Receive(HANDLE server, DWORD room = 1 << 16) {
    std::string buf(room, '\0');
    DWORD read = 0;
    // The error code becomes part of the returned text, so a failed read shows its cause in the
    // EXPECT_EQ output instead of looking like an empty message.
    if (!RxMailslotRead(server, buf.data(), room, &read, nullptr)) return "<fail " + std::to_string(GetLastError()) + ">";
    buf.resize(read);
    return buf;
}

DWORD Count(HANDLE server, DWORD* next = nullptr) {
    // The odd start value keeps a call that fails to set the count from passing for an empty slot.
    DWORD count = 0xDEAD, size = 0;
    EXPECT_TRUE(GetMailslotInfo(server, nullptr, &size, &count, nullptr));
    if (next) *next = size;
    return count;
}

}  // namespace

TEST(Mailslot, MessagesArriveWholeInOrderWithSizeAndCount) {
    rxtest::TempRoot root;
    Handle server(CreateMailslotW(kSlot, 0, MAILSLOT_WAIT_FOREVER, nullptr));
    ASSERT_TRUE(server.ok()) << GetLastError();
    DWORD next = 0;
    EXPECT_EQ(Count(server.h, &next), 0u);
    EXPECT_EQ(next, MAILSLOT_NO_MESSAGE);

    // The explicit length keeps the embedded zeros: 5 + 1 + 9 + 1 = 16 bytes. Without it the
    // string would end after "job-1".
    const std::string first("job-1\0printer A\0", 16);
    ASSERT_TRUE(Send(kSlot, first));
    ASSERT_TRUE(Send(kSlot, std::string()));  // an empty message is a message
    ASSERT_TRUE(Send(kSlot, "third"));
    EXPECT_EQ(Count(server.h, &next), 3u);
    EXPECT_EQ(next, first.size());
    EXPECT_EQ(Receive(server.h), first);
    EXPECT_EQ(Count(server.h, &next), 2u);
    // A waiting empty message reports size 0, while a slot with nothing in it reports
    // MAILSLOT_NO_MESSAGE.
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(Receive(server.h), "");
    EXPECT_EQ(Receive(server.h), "third");
    EXPECT_EQ(Count(server.h), 0u);
}

TEST(Mailslot, OneWriterSendsSeveralMessagesAndNamesIgnoreCase) {
    rxtest::TempRoot root;
    Handle server(CreateMailslotA("\\\\.\\mailslot\\qhvn\\ptfyown", 0, 0, nullptr));
    ASSERT_TRUE(server.ok());
    Handle c(RxMailslotOpenW(u"\\\\.\\MAILSLOT\\Qhvn\\PTFYOWN"));
    ASSERT_TRUE(c.ok()) << GetLastError();
    // All 50 messages go through one open handle, so the boundaries between them must survive on a
    // single connection. The null argument also checks that the written count is optional.
    for (int i = 0; i < 50; ++i) {
        std::string m = "m" + std::to_string(i);
        ASSERT_TRUE(RxMailslotWrite(c.h, m.data(), static_cast<DWORD>(m.size()), nullptr, nullptr));
    }
    EXPECT_EQ(Count(server.h), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Receive(server.h), "m" + std::to_string(i));
}

TEST(Mailslot, MessagesLargerThanTheSocketBufferArriveIntact) {
    rxtest::TempRoot root;
    Handle server(CreateMailslotW(kSlot, 0, MAILSLOT_WAIT_FOREVER, nullptr));
    ASSERT_TRUE(server.ok());
    std::string big(5u << 20, '\0');
    // 8192 is a multiple of 256, so i * 131 alone would make all 8 KiB blocks alike. The shift
    // adds 1 per block: byte 0 is 0, byte 8192 is 1. Blocks that are swapped or lost therefore
    // show up.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 13));
    std::atomic<bool> sent{false};
    // Written on a second thread because a 5 MiB write may block until the server's side takes the
    // data, which happens while this thread reads.
    std::thread writer([&] { sent = Send(kSlot, big); });
    std::string got = Receive(server.h, static_cast<DWORD>(big.size()));
    writer.join();
    EXPECT_TRUE(sent);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not 5 MiB of bytes.
    EXPECT_TRUE(got == big) << "size " << got.size();
}

TEST(Mailslot, ReadWaitsForTheTimeOutAndKeepsAMessageTooBigForTheBuffer) {
    rxtest::TempRoot root;
    Handle server(CreateMailslotW(kSlot, 0, 80, nullptr));
    ASSERT_TRUE(server.ok());
    char buf[8];
    DWORD read = 99;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(RxMailslotRead(server.h, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
    // The slot's time-out is 80 ms; 5 ms of slack allows for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(75));
    // The failed read must overwrite the 99 set above.
    EXPECT_EQ(read, 0u);

    ASSERT_TRUE(Send(kSlot, "0123456789"));
    // Ten bytes do not fit into the 8-byte buffer. The read fails but leaves the message queued,
    // so the count stays 1 and a larger buffer still gets it whole.
    EXPECT_FALSE(RxMailslotRead(server.h, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(Count(server.h), 1u);
    EXPECT_EQ(Receive(server.h), "0123456789");

    // A message sent while the reader waits ends the wait.
    ASSERT_TRUE(SetMailslotInfo(server.h, MAILSLOT_WAIT_FOREVER));
    DWORD timeout = 0;
    ASSERT_TRUE(GetMailslotInfo(server.h, nullptr, nullptr, nullptr, &timeout));
    EXPECT_EQ(timeout, MAILSLOT_WAIT_FOREVER);
    std::thread late([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Send(kSlot, "late");
    });
    EXPECT_EQ(Receive(server.h), "late");
    late.join();
}

TEST(Mailslot, NamesAreCheckedAndHeldByOneServer) {
    rxtest::TempRoot root;
    // A serverError of 0 marks a name that is valid to create, so just the client side is tried.
    // For another host or for "*" the sides differ: creating reports an invalid name, opening a
    // bad network path.
    struct Case {
        const char16_t* name;
        DWORD serverError;
        DWORD clientError;
    } cases[] = {
        {u"\\\\*\\mailslot\\qhvn\\ptfyown", ERROR_INVALID_NAME, ERROR_BAD_NETPATH},
        {u"\\\\host\\mailslot\\x", ERROR_INVALID_NAME, ERROR_BAD_NETPATH},
        {u"\\\\.\\pipe\\x", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
        {u"\\\\.\\mailslot\\", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
        {u"\\\\.\\mailslot\\a\\\\b", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
        {u"C:\\mailslot\\x", ERROR_INVALID_NAME, ERROR_FILE_NOT_FOUND},
        {u"\\\\.\\mailslot\\nobody\\listens", 0, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Narrows each UTF-16 unit to one char, which is enough because these names are plain
        // ASCII.
        std::string label(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        if (c.serverError) {
            EXPECT_EQ(CreateMailslotW(c.name, 0, 0, nullptr), INVALID_HANDLE_VALUE) << label;
            EXPECT_EQ(GetLastError(), c.serverError) << label;
        }
        EXPECT_EQ(RxMailslotOpenW(c.name), INVALID_HANDLE_VALUE) << label;
        EXPECT_EQ(GetLastError(), c.clientError) << label;
    }

    {
        Handle first(CreateMailslotW(kSlot, 0, 0, nullptr));
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(CreateMailslotW(u"\\\\.\\MailSlot\\QHVN\\ptfyown", 0, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        // Related names do not collide with the files of this one.
        Handle a(CreateMailslotW(u"\\\\.\\mailslot\\qhvn", 0, 0, nullptr));
        Handle b(CreateMailslotW(u"\\\\.\\mailslot\\qhvn\\ptfyown.lock", 0, 0, nullptr));
        Handle d(CreateMailslotW(u"\\\\.\\mailslot\\qhvn\\ptfyown\\deeper", 0, 0, nullptr));
        EXPECT_TRUE(a.ok() && b.ok() && d.ok());
        ASSERT_TRUE(Send(kSlot, "x"));
        EXPECT_EQ(Count(first.h), 1u);
        // The message belongs to the first slot alone; a name that merely extends its name must
        // not receive it.
        EXPECT_EQ(Count(b.h), 0u);
    }
    // Closed: the name is free again and writers find no server.
    EXPECT_EQ(RxMailslotOpenW(kSlot), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    Handle again(CreateMailslotW(kSlot, 0, 0, nullptr));
    EXPECT_TRUE(again.ok());
}

TEST(Mailslot, SocketIsPrivateToTheUser) {
    rxtest::TempRoot root;
    Handle server(CreateMailslotW(kSlot, 0, 0, nullptr));
    ASSERT_TRUE(server.ok());
    struct stat st {};
    std::string folder = root.path() + "/ipc/mailslot/qhvn";
    // The parts of the slot name become folders below ipc/mailslot, and the last part names the
    // socket file.
    ASSERT_EQ(stat((folder + "/ptfyown.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((root.path() + "/ipc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Mailslot, WritersOfAnotherUserAreRefused) {
    // Changing to another user ID in the child takes root.
    if (geteuid() != 0) RX_CANNOT_RUN() << "needs root to write as another user";
    rxtest::TempRoot root;
    Handle server(CreateMailslotW(kSlot, 0, 0, nullptr));
    ASSERT_TRUE(server.ok());
    // Open the folders and the socket to everybody, so that only the check
    // of the peer's user stands in the way.
    for (const char* p : {"", "/ipc", "/ipc/mailslot", "/ipc/mailslot/qhvn"})
        chmod((root.path() + p).c_str(), 0777);
    chmod((root.path() + "/ipc/mailslot/qhvn/ptfyown.sock").c_str(), 0666);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once setuid has given up root, setgid would no longer be allowed.
        // Exit code 2 keeps this failure apart from a failed Send, which gives 1.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        // _exit skips destructors, so the child does not tear down its copies of root and server.
        _exit(Send(kSlot, "intruder") ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the write itself should reach the socket";
    // The bytes reached the socket, yet the server must not count a message from another user.
    EXPECT_EQ(Count(server.h), 0u);
    // A writer process of the same user is heard.
    pid = fork();
    if (pid == 0) _exit(Send(kSlot, "friend") ? 0 : 1);
    waitpid(pid, &status, 0);
    EXPECT_EQ(Count(server.h), 1u);
    EXPECT_EQ(Receive(server.h), "friend");
}

TEST(Mailslot, MessagesAboveTheMaximumSizeAreDropped) {
    rxtest::TempRoot root;
    Handle server(CreateMailslotW(kSlot, 16, 0, nullptr));
    ASSERT_TRUE(server.ok());
    // With a maximum of 16, a message of 17 bytes is dropped without an error for the writer, and
    // one of exactly 16 is kept.
    EXPECT_TRUE(Send(kSlot, std::string(17, 'x')));
    EXPECT_EQ(Count(server.h), 0u);
    EXPECT_TRUE(Send(kSlot, std::string(16, 'y')));
    EXPECT_EQ(Receive(server.h), std::string(16, 'y'));

    Handle c(RxMailslotOpenW(kSlot));
    ASSERT_TRUE(c.ok());
    // The buffer holds a single byte, so the size has to be refused before any data is read from
    // it.
    EXPECT_FALSE(RxMailslotWrite(c.h, "x", RX_MAILSLOT_SIZE_LIMIT + 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Mailslot, WriterSeesTheServerGo) {
    rxtest::TempRoot root;
    // Held by pointer so that the server can be closed in mid-test while the client stays open.
    auto server = std::make_unique<Handle>(CreateMailslotW(kSlot, 0, 0, nullptr));
    ASSERT_TRUE(server->ok());
    Handle c(RxMailslotOpenW(kSlot));
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(RxMailslotWrite(c.h, "a", 1, nullptr, nullptr));
    server.reset();
    BOOL ok = TRUE;
    // A write soon after the close may still succeed, so up to three are tried. The loop stops at
    // the first failure, which leaves its error code for the check below.
    for (int i = 0; i < 3 && ok; ++i) ok = RxMailslotWrite(c.h, "b", 1, nullptr, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST(Mailslot, CloseWakesAWaitingReader) {
    rxtest::TempRoot root;
    // A bare HANDLE, since the test closes it itself and a Handle would close it again at scope
    // end.
    HANDLE server = CreateMailslotW(kSlot, 0, MAILSLOT_WAIT_FOREVER, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::atomic<int> result{-1};
    std::thread reader([&] {
        char buf[4];
        DWORD read;
        result = RxMailslotRead(server, buf, sizeof buf, &read, nullptr) ? 1 : 0;
    });
    // Gives the reader time to enter its endless wait, so that the close has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(CloseHandle(server));
    reader.join();
    EXPECT_EQ(result, 0);
    // The closed value must now be unknown: closing it again and asking for its info both fail.
    EXPECT_FALSE(CloseHandle(server));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetMailslotInfo(server, nullptr, nullptr, nullptr, nullptr));
}

TEST(Mailslot, AServerThatDiedLeavesTheNameFree) {
    rxtest::TempRoot root;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HANDLE h = CreateMailslotW(kSlot, 0, 0, nullptr);
        _exit(h == INVALID_HANDLE_VALUE ? 1 : 0);  // exits without closing
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(root.path() + "/ipc/mailslot/qhvn/ptfyown.sock"));
    // The leftover socket file has no listener, so opening it must look the same as a missing
    // server.
    EXPECT_EQ(RxMailslotOpenW(kSlot), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A new server must take over the name despite the old socket file.
    Handle server(CreateMailslotW(kSlot, 0, 0, nullptr));
    ASSERT_TRUE(server.ok()) << GetLastError();
    ASSERT_TRUE(Send(kSlot, "fresh"));
    EXPECT_EQ(Receive(server.h), "fresh");
}

TEST(Mailslot, WorksUnderAStateRootWithALongPath) {
    rxtest::TempRoot root;
    // The two folder names alone add 120 characters, more than the 108 bytes that a Unix socket
    // address holds for its path on Linux.
    std::string deep = root.path() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    std::filesystem::create_directories(deep);
    setenv("RX_ROOT", deep.c_str(), 1);
    // Makes the library take up the changed RX_ROOT. The block below closes the server before the
    // root is switched back.
    rx::ResetStateRoot();
    {
        Handle server(CreateMailslotW(kSlot, 0, 0, nullptr));
        ASSERT_TRUE(server.ok()) << GetLastError();
        ASSERT_TRUE(Send(kSlot, "deep"));
        EXPECT_EQ(Receive(server.h), "deep");
    }
    setenv("RX_ROOT", root.path().c_str(), 1);
    rx::ResetStateRoot();
}
