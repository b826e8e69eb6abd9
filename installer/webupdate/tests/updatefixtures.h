// Loopback download servers (updateserver.py), a test CA and certificates,
// an Ed25519 signing key and archives for the web update tests; all made at
// test time with the openssl command and libarchive.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


namespace wutest {

inline bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A self-signed certificate for 127.0.0.1 (it is its own CA).
inline bool MakeCert(const std::string& dir, const std::string& name) {
    return Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 "
               "-addext subjectAltName=IP:127.0.0.1 -keyout " +
               dir + "/" + name + ".key -out " + dir + "/" + name + ".pem");
}

// An Ed25519 key pair: dir/name.key (private), dir/name.pub (public, PEM).
inline bool MakeSigningKey(const std::string& dir, const std::string& name) {
    return Run("openssl genpkey -algorithm ed25519 -out " + dir + "/" + name + ".key") &&
           Run("openssl pkey -in " + dir + "/" + name + ".key -pubout -out " + dir + "/" + name + ".pub");
}

// Writes file.sig beside the file.
inline bool Sign(const std::string& file, const std::string& key) {
    return Run("openssl pkeyutl -sign -rawin -inkey " + key + " -in " + file + " -out " + file + ".sig");
}

inline std::string Sha256(const std::string& file) {
    std::string out;
    FILE* p = popen(("sha256sum " + file).c_str(), "r");
    if (!p) return out;
    char line[200] = {};
    if (std::fgets(line, sizeof line, p)) out.assign(line, 64);
    pclose(p);
    return out;
}

class Server {
public:
    // mode: "http", "https" (cert and key given) or "ftp".
    Server(const std::string& mode, const std::string& folder, const std::string& cert = {},
           const std::string& key = {}) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string cmd = "exec /usr/bin/python3 " RX_UPDATESERVER_PY " " + mode + " " + folder;
            if (!cert.empty()) cmd += " " + cert + " " + key;
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        FILE* f = fdopen(out[0], "r");
        if (f && std::fgets(line, sizeof line, f)) port_ = std::atoi(line);
        if (f) std::fclose(f);
        scheme_ = mode;
    }
    ~Server() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    int port() const { return port_; }
    // kind: "files", "short", "chunked", "stall", "closed" (the connection
    // ends before an answer) (http); ignored for ftp.
    std::u16string Url(const std::string& kind, const std::string& name, const std::string& scheme = {}) const {
        std::string s = scheme.empty() ? scheme_ : scheme;
        std::string path = scheme_ == "ftp" ? "/" + name : "/" + kind + "/" + name;
        std::string u = s + "://127.0.0.1:" + std::to_string(port_) + path;
        return std::u16string(u.begin(), u.end());
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string scheme_;
};

struct Entry {
    Entry(std::string n, std::string c, mode_t t = AE_IFREG, std::string l = {}, bool h = false)
        : name(std::move(n)), content(std::move(c)), type(t), link(std::move(l)), hard(h) {}
    std::string name;
    std::string content;
    mode_t type;
    std::string link;  // symlink or hardlink target
    bool hard;
};

// A tar (or zip) archive of the entries.
inline bool MakeArchive(const std::string& path, const std::vector<Entry>& entries, bool zip = false) {
    archive* a = archive_write_new();
    if (zip)
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_pax_restricted(a);
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
        archive_write_free(a);
        return false;
    }
    for (const Entry& e : entries) {
        archive_entry* en = archive_entry_new();
        archive_entry_set_pathname(en, e.name.c_str());
        archive_entry_set_filetype(en, e.type);
        archive_entry_set_perm(en, e.type == AE_IFDIR ? 0755 : 0644);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(en, e.link.c_str());
        if (e.hard) archive_entry_set_hardlink(en, e.link.c_str());
        if (e.type == AE_IFCHR) archive_entry_set_rdev(en, makedev(1, 3));
        archive_entry_set_size(en, e.type == AE_IFREG && !e.hard ? static_cast<la_int64_t>(e.content.size()) : 0);
        archive_write_header(a, en);
        if (e.type == AE_IFREG && !e.hard && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(en);
    }
    archive_write_close(a);
    archive_write_free(a);
    return true;
}

}  // namespace wutest
