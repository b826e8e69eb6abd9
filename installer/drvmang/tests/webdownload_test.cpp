// The checks of the update download: the Ed25519 signature of Driver.ini,
// the SHA-256 of a package, the unpacking rules and the transfers' failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "httpserver.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "updatecheck.h"
#include "wupsession.h"

namespace fs = std::filesystem;

namespace {

// One entry of a test archive.
struct Entry {
    // Only the name is required, so `{"B.txt", AE_IFREG, "b"}` is a file with one byte. A link
    // leaves the data empty and gives its target fourth, as in `{"RXPCL/link", AE_IFLNK, "",
    // "/etc/passwd"}`.
    Entry(std::string n, mode_t t = AE_IFREG, std::string d = {}, std::string l = {})
        : name(std::move(n)), type(t), data(std::move(d)), link(std::move(l)) {}
    std::string name;
    mode_t type;
    std::string data;  // a file's bytes
    std::string link;  // a link's target
};

// Builds the archive in memory and returns its bytes. Names go in exactly as given, "../" and a
// leading "/" included, which the unpacking cases depend on. The whole archive has to fit in the 1
// MiB buffer.
std::string Zip(const std::vector<Entry>& entries) {
    std::vector<char> buf(1 << 20);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, buf.data(), buf.size(), &used);
    for (const Entry& e : entries) {
        archive_entry* ae = archive_entry_new();
        archive_entry_set_pathname(ae, e.name.c_str());
        archive_entry_set_filetype(ae, e.type);
        archive_entry_set_perm(ae, 0644);
        if (!e.link.empty()) archive_entry_set_symlink(ae, e.link.c_str());
        // Folders and links get size 0 because no data follows their header; only a regular file
        // has a body written below.
        archive_entry_set_size(ae, e.type == AE_IFREG ? static_cast<la_int64_t>(e.data.size()) : 0);
        archive_write_header(a, ae);
        if (e.type == AE_IFREG) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(ae);
    }
    // Closing writes the zip's central directory, so the count in `used` is complete only after
    // this call.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buf.data(), used);
}

// The package as a file, as the update downloads it.
std::string PackageFile(const std::string& dir, const std::string& bytes) {
    // The counter lasts for the whole process, so each call writes a new file (package1.zip,
    // package2.zip, ...) and no case overwrites the package of an earlier one.
    static int n = 0;
    const std::string path = dir + "/package" + std::to_string(++n) + ".zip";
    rxtest::WriteFile(path, bytes);
    return path;
}

// A URL's body fetched whole by the update's session; 0 and why on failure.
int Fetch(const std::string& url, std::string& body, std::string& error, unsigned timeoutMs = 60000) {
    std::FILE* f = std::tmpfile();
    int ok = f && FetchUrlToFile(rx::FromUtf8(url), f, &error, timeoutMs);
    // Cleared whatever the result, so a caller that reuses one string over several fetches never
    // sees the bytes of the previous one.
    body.clear();
    if (f) {
        // The stream was just written to; C requires a reposition before reading from it, and the
        // read has to start at the first byte.
        std::rewind(f);
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, f)) body.append(buf, n);
        std::fclose(f);
    }
    return ok;
}

}  // namespace

TEST(UpdateChecks, Sha256OfKnownTexts) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/empty", "");
    rxtest::WriteFile(root.path() + "/abc", "abc");
    EXPECT_EQ(Sha256OfFile(root.path() + "/empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256OfFile(root.path() + "/abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(UpdateChecks, Ed25519SignatureOfTheDriverIni) {
    rxtest::TempRoot root;
    const std::string dir = root.path(), priv = dir + "/k.pem", pub = dir + "/pub.pem", other = dir + "/o.pem",
                      otherPub = dir + "/opub.pem", rsa = dir + "/rsa.pem", rsaPub = dir + "/rsapub.pem";
    // Fresh keys for each run: the signing pair, a second Ed25519 pair and an RSA pair that serves
    // only as a key of the wrong type. The steps are joined by &&, so the first one that fails
    // makes the result non-zero and ends the test here.
    ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " + priv + " && openssl pkey -in " + priv +
                           " -pubout -out " + pub + " && openssl genpkey -algorithm ed25519 -out " + other +
                           " && openssl pkey -in " + other + " -pubout -out " + otherPub +
                           " && openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:1024 -out " + rsa +
                           " 2>/dev/null && openssl pkey -in " + rsa + " -pubout -out " + rsaPub)
                              .c_str()),
              0);
    const std::string message = "[Common]\r\nDriverDate=2007-0801\r\n";
    rxtest::WriteFile(dir + "/m", message);
    // With -rawin openssl takes the file as the message itself, not as a digest made beforehand.
    ASSERT_EQ(std::system(("openssl pkeyutl -sign -inkey " + priv + " -rawin -in " + dir + "/m -out " + dir + "/s").c_str()),
              0);
    const std::string sig = rxtest::ReadFile(dir + "/s");
    // An Ed25519 signature is always 64 bytes; the case below that keeps 63 of them is therefore
    // exactly one byte short.
    ASSERT_EQ(sig.size(), 64u);
    std::string error;
    EXPECT_TRUE(VerifyUpdateSignature(message, sig, pub, &error)) << error;
    struct Case {
        std::string message, signature, key, why;
    };
    std::string flipped = sig;
    // One changed bit keeps the length at 64, so this case fails on the signature's content and
    // not on its size.
    flipped[10] ^= 1;
    // Each row changes one part of the triple accepted above. A wrong message, signature or key
    // pair gives the same reason, while a key of another type and a missing key file each have
    // their own.
    const Case cases[] = {
        {message + " ", sig, pub, "does not match"},
        {message, flipped, pub, "does not match"},
        {message, sig.substr(0, 63), pub, "does not match"},
        {message, "", pub, "does not match"},
        {message, sig, otherPub, "does not match"},
        {message, sig, rsaPub, "no Ed25519 public key"},
        {message, sig, dir + "/none.pem", "cannot be read"},
    };
    for (const Case& c : cases) {
        // Emptied before each case, so that the reason left by the previous one cannot satisfy the
        // search below.
        error.clear();
        EXPECT_FALSE(VerifyUpdateSignature(c.message, c.signature, c.key, &error)) << c.why;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(UpdateChecks, UnpackTakesRegularFilesInsideTheFolderOnly) {
    rxtest::TempRoot root;
    const std::string out = root.path() + "/latest";
    std::string error;
    fs::create_directories(out);
    ASSERT_EQ(UnpackPackage(PackageFile(root.path(), Zip({{"RXPCL/", AE_IFDIR},
                                                           {"RXPCL/A.DLL", AE_IFREG, "aaa"},
                                                           {"B.txt", AE_IFREG, "b"}})),
                            out, &error),
              UNPACK_OK)
        << error;
    EXPECT_EQ(rxtest::ReadFile(out + "/RXPCL/A.DLL"), "aaa");
    EXPECT_EQ(rxtest::ReadFile(out + "/B.txt"), "b");

    struct Case {
        std::vector<Entry> entries;
        const char* why;
    };
    // The first two names both lead to evil.txt beside the "latest" folder: the second enters
    // RXPCL, then climbs two levels. One check after the loop thus covers both.
    const Case cases[] = {
        {{{"../evil.txt", AE_IFREG, "x"}}, "leaves its folder"},
        {{{"RXPCL/../../evil.txt", AE_IFREG, "x"}}, "leaves its folder"},
        {{{"/tmp/rx-unpack-evil.txt", AE_IFREG, "x"}}, "leaves its folder"},
        {{{"RXPCL/link", AE_IFLNK, "", "/etc/passwd"}}, "is a link"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_NE(UnpackPackage(PackageFile(root.path(), Zip(c.entries)), out, &error), UNPACK_OK) << c.why;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(root.path() + "/evil.txt"));
    EXPECT_FALSE(fs::exists("/tmp/rx-unpack-evil.txt"));
    // fs::exists follows links, so a link that had been made would be reported as present through
    // its existing target.
    EXPECT_FALSE(fs::exists(out + "/RXPCL/link"));
    error.clear();
    EXPECT_NE(UnpackPackage(PackageFile(root.path(), "not an archive"), out, &error), UNPACK_OK);
    EXPECT_NE(error.find("no zip or cabinet"), std::string::npos) << error;

    // A link made in the folder beforehand is never followed.
    fs::create_directory_symlink("/tmp", out + "/outside");
    error.clear();
    // Written through the link, this entry would land in /tmp/evil.txt, although its name holds no
    // ".." and is not absolute.
    EXPECT_NE(UnpackPackage(PackageFile(root.path(), Zip({{"outside/evil.txt", AE_IFREG, "x"}})), out, &error),
              UNPACK_OK);
    EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
}

TEST(UpdateChecks, TransfersFailClearly) {
    rxtest::TempRoot root;
    const std::string served = root.path() + "/served";
    fs::create_directories(served);
    // 5000 bytes are more than one 4096-byte read, so Fetch has to join two pieces, 4096 and 904
    // bytes.
    rxtest::WriteFile(served + "/file.bin", std::string(5000, 'z'));
    // fileserver.py of the front door's tests serves the folder.
    int out[2];
    // The server's standard output comes back through this pipe; its first line is the port it
    // serves on.
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execlp("python3", "python3", RX_FILESERVER_PY, served.c_str(), static_cast<char*>(nullptr));
        // Reached only when python3 cannot be started; _exit leaves without running the exit
        // handlers copied from the test process.
        _exit(127);
    }
    // The parent's copy of the write end must go, or the fgets below would wait forever if the
    // child ended without printing a line.
    close(out[1]);
    char line[32] = {};
    FILE* f = fdopen(out[0], "r");
    ASSERT_TRUE(f && std::fgets(line, sizeof line, f));
    std::fclose(f);
    // The last character of the line is its newline, so "8080\n" gives the port "8080".
    const std::string base = "http://127.0.0.1:" + std::string(line, std::strlen(line) - 1);

    std::string body, error;
    EXPECT_EQ(Fetch(base + "/file.bin", body, error), 1) << error;
    EXPECT_EQ(body, std::string(5000, 'z'));
    struct Case {
        std::string url;
        const char* why;
    };
    const Case cases[] = {
        {base + "/nothing.bin", "not found (404)"},
        {base + "/short/file.bin", "cut short"},
        {base + "/hang/file.bin", "no answer within the time limit"},
        {"file:///etc/passwd", "cannot be fetched"},
        {"http://127.0.0.1:1/x", "cannot be fetched"},
    };
    for (const Case& c : cases) {
        error.clear();
        auto start = std::chrono::steady_clock::now();
        // The limit of 1500 ms keeps the hanging address short; the 10 seconds allowed below leave
        // ample room for a slow machine.
        EXPECT_EQ(Fetch(c.url, body, error, 1500), 0) << c.url;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.url << ": " << error;
        // The code is told once: "not found (404)", never "(404) (404)".
        EXPECT_EQ(std::count(error.begin(), error.end(), '('), 1) << error;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.url;
    }
    // The cases above need the server, so it is stopped only now; waitpid then collects it so that
    // no zombie process stays behind.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);

    // An https peer whose certificate is not trusted is refused.
    LoopbackHttpServer tls(true);
    ASSERT_GT(tls.port(), 0);
    error.clear();
    EXPECT_EQ(Fetch("https://127.0.0.1:" + std::to_string(tls.port()) + "/ok", body, error), 0);
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;
}
