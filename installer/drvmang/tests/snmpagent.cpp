/*
 * Starts a private snmpd per agent and holds construction until it answers a search or the wait
 * ends. The constructor writes a configuration under the test's root, spawns the daemon with its
 * output going to a log, watches that log for the version line, then searches the address
 * repeatedly. pid_ stays above zero only while there is a child to stop, which is what the
 * destructor goes by.
 */
#include "snmpagent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drvsnmp.h"
#include "rxtest.h"

extern char** environ;

Agent::Agent(const std::string& root, const char* address, int port, const std::string& name, const char* objectId,
             const std::string& extraConf, const std::vector<std::string>& extraArgs) {
        if (access("/usr/sbin/snmpd", X_OK) != 0) return;
        std::string dir = root + "/snmpd-" + address;
        mkdir(dir.c_str(), 0700);
        std::string conf = dir + "/snmpd.conf", log = dir + "/snmpd.log";
        rxtest::WriteFile(conf, "agentAddress udp:" + std::string(address) + ":" + std::to_string(port) +
                                    "\nrocommunity mervok\nsysName " + name + "\nsysDescr RX printer\nsysObjectID ." +
                                    objectId + "\n" + extraConf);
        // -f keeps snmpd in the foreground, so pid_ is the daemon itself, and -Lo sends its log to
        // stdout, which becomes the file searched below.
        std::vector<std::string> args = {"/usr/sbin/snmpd", "-f", "-Lo", "-C", "-M", dir, "-m", "", "-c", conf};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change from here until the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string persist = "SNMP_PERSISTENT_DIR=" + dir + "/persist";
        std::vector<char*> envp;
        // An inherited SNMP_PERSISTENT_DIR is dropped, since with two entries of one name either
        // could win.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "SNMP_PERSISTENT_DIR=", 20) != 0) envp.push_back(*e);
        envp.push_back(persist.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // File actions run in the order added: stdout is the log by the time stderr is duplicated
        // from it.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        in_addr a{};
        inet_pton(AF_INET, address, &a);
        // Waited for until it answers: a loaded machine may take long to
        // start snmpd. The wait ends early only when snmpd has ended (it
        // never comes up), and gives up after three minutes. It says its
        // version once it listens: a search before that would wait out its
        // whole time for an answer.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        bool ended = false;
        if (pid_ > 0 && !rxtest::WaitUntilSaid(log, "NET-SNMP version", pid_, 180, &ended) && ended) pid_ = -1;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            SNMPDEVINFO* records = nullptr;
            int n = DrvSNMP_SearchIPv4(&records, a.s_addr);
            std::free(records);
            if (n > 0) {
                ready_ = true;
                break;
            }
            int status = 0;
            // A child collected here is gone, so pid_ is cleared to keep the destructor from
            // signalling a number the system may reuse.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
        }
    }
Agent::~Agent() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
}

int FreeUdpPort() { return rxtest::ReservedPort(); }
