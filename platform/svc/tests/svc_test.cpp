// The service control manager over the spooler store: the one service it
// knows, access rights, and a stopped spooler as every process sees it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rx/sqlitedb.h"
#include "rx/winspool.h"
#include "rx/winsvc.h"
#include "rxtest.h"

namespace {

// OpenPrinterW of an unknown printer in another process: 1 when it failed
// because the spooler is stopped, 2 for any other failure, 0 when it opened.
int OtherProcessOpenError() {
    pid_t pid = fork();
    if (pid == 0) {
        HANDLE h = nullptr;
        WCHAR name[] = u"Any";
        BOOL ok = OpenPrinterW(name, &h, nullptr);
        _exit(ok ? 0 : GetLastError() == RPC_S_SERVER_UNAVAILABLE ? 1 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

DWORD State(SC_HANDLE service) {
    SERVICE_STATUS s{};
    EXPECT_TRUE(QueryServiceStatus(service, &s));
    return s.dwCurrentState;
}

}  // namespace

TEST(ServiceControl, StopsAndStartsTheSpoolerForEveryProcess) {
    rxtest::TempRoot root;
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(scm, nullptr);
    SC_HANDLE svc = OpenServiceA(scm, "spooler", SERVICE_ALL_ACCESS);
    ASSERT_NE(svc, nullptr);
    EXPECT_EQ(State(svc), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_FALSE(StartServiceA(svc, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
    EXPECT_EQ(OtherProcessOpenError(), 2);  // running: an unknown printer is just unknown

    SERVICE_STATUS st{};
    ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(st.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(OtherProcessOpenError(), 1);
    DWORD need = 0, count = 0;
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_FALSE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));

    ASSERT_TRUE(StartServiceA(svc, 0, nullptr));
    EXPECT_EQ(State(svc), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(OtherProcessOpenError(), 2);
    EXPECT_TRUE(CloseServiceHandle(svc));
    EXPECT_FALSE(CloseServiceHandle(svc));
    EXPECT_TRUE(CloseServiceHandle(scm));
}

TEST(ServiceControl, KnowsOnlyTheSpoolerAndChecksAccess) {
    rxtest::TempRoot root;
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    ASSERT_NE(scm, nullptr);
    EXPECT_EQ(OpenServiceA(scm, "cups", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    SC_HANDLE query = OpenServiceA(scm, "Spooler", SERVICE_QUERY_STATUS);
    ASSERT_NE(query, nullptr);
    EXPECT_FALSE(ControlService(query, SERVICE_CONTROL_STOP, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(OpenServiceA(reinterpret_cast<SC_HANDLE>(query), "Spooler", SERVICE_ALL_ACCESS));
    EXPECT_EQ(OpenSCManagerA("\\\\elsewhere", nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    CloseServiceHandle(query);
    CloseServiceHandle(scm);
}

// A spooler stopped by a process that then ended (killed in the middle of an
// uninstall) runs again for everyone, and so does one a store of an older
// build keeps stopped without naming who stopped it; one stopped by a
// process that still runs stays stopped.
TEST(ServiceControl, AStoppedSpoolerDoesNotOutliveTheProcessThatStoppedIt) {
    rxtest::TempRoot root;
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE svc = OpenServiceA(scm, "Spooler", SERVICE_ALL_ACCESS);
    ASSERT_NE(svc, nullptr);
    EXPECT_EQ(State(svc), static_cast<DWORD>(SERVICE_RUNNING));
    int stop[2], go[2];
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        SC_HANDLE m = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE s = OpenServiceA(m, "Spooler", SERVICE_ALL_ACCESS);
        SERVICE_STATUS st{};
        const char done = ControlService(s, SERVICE_CONTROL_STOP, &st) ? 'y' : 'n';
        (void)!write(stop[1], &done, 1);
        char wait = 0;
        (void)!read(go[0], &wait, 1);
        raise(SIGKILL);
    }
    char done = 0;
    ASSERT_EQ(read(stop[0], &done, 1), 1);
    EXPECT_EQ(done, 'y');
    EXPECT_EQ(State(svc), static_cast<DWORD>(SERVICE_STOPPED)) << "its stopper still runs";
    EXPECT_EQ(OtherProcessOpenError(), 1);
    (void)!write(go[1], "k", 1);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(State(svc), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(OtherProcessOpenError(), 2);
    SERVICE_STATUS st{};
    ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
    ASSERT_TRUE(StartServiceA(svc, 0, nullptr));

    // A store of an older build: stopped, no stopper named.
    {
        rx::sql::Db db(root.path() + "/spooler/spooler.db", "");
        db.Write([&] { db.Exec("UPDATE service SET state = 1, owner = ''"); });
    }
    EXPECT_EQ(State(svc), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(OtherProcessOpenError(), 2);
    for (int fd : {stop[0], stop[1], go[0], go[1]}) close(fd);
    CloseServiceHandle(svc);
    CloseServiceHandle(scm);
}
