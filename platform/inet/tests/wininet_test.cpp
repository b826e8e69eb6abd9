#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "httpserver.h"
#include "rx/winbase.h"
#include "rx/wininet.h"

namespace {

struct Cracked {
    BOOL ok;
    std::string host, path, user, password;
    INTERNET_PORT port;
};

Cracked Crack(const char* url) {
    char host[64] = {}, path[128] = {}, user[32] = {}, password[32] = {};
    URL_COMPONENTSA p = {};
    p.dwStructSize = sizeof p;
    p.lpszHostName = host;
    p.dwHostNameLength = sizeof host;
    p.lpszUrlPath = path;
    p.dwUrlPathLength = sizeof path;
    p.lpszUserName = user;
    p.dwUserNameLength = sizeof user;
    p.lpszPassword = password;
    p.dwPasswordLength = sizeof password;
    BOOL ok = InternetCrackUrlA(url, 0, 0, &p);
    return {ok, host, path, user, password, p.nPort};
}

TEST(InternetCrackUrl, SplitsServerPathPortAndLogin) {
    struct Case {
        const char* url;
        BOOL ok;
        const char* host;
        const char* path;
        const char* user;
        const char* password;
        INTERNET_PORT port;
    } cases[] = {
        {"http://printer/ipp", TRUE, "printer", "/ipp", "", "", 80},
        {"https://printer/ipp", TRUE, "printer", "/ipp", "", "", 443},
        {"http://10.0.0.5:631/printers/a?x=1", TRUE, "10.0.0.5", "/printers/a", "", "", 631},
        {"http://bob:secret@host:8080/p", TRUE, "host", "/p", "bob", "secret", 8080},
        {"http://[fe80::1]:631/ipp", TRUE, "[fe80::1]", "/ipp", "", "", 631},
        {"http://host", TRUE, "host", "", "", "", 80},
        {"http://host:99999/p", FALSE, "", "", "", "", 0},
        {"http://host:/p", FALSE, "", "", "", "", 0},
        {"http:///p", FALSE, "", "", "", "", 0},
        {"gopher://host/p", FALSE, "", "", "", "", 0},
        {"no scheme", FALSE, "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Cracked r = Crack(c.url);
        EXPECT_EQ(r.ok, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(r.host, c.host);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.user, c.user);
        EXPECT_EQ(r.password, c.password);
        EXPECT_EQ(r.port, c.port);
    }
}

// GET of host:port/path; the status, or -1 with the last error when the send fails.
long Get(int port, const char* path, bool secure, DWORD* error = nullptr) {
    HINTERNET s = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET c = InternetConnectA(s, "127.0.0.1", static_cast<INTERNET_PORT>(port), "", "", INTERNET_SERVICE_HTTP, 0, 1);
    HINTERNET r = HttpOpenRequestA(c, "GET", path, nullptr, nullptr, nullptr,
                                   INTERNET_FLAG_EXISTING_CONNECT | (secure ? INTERNET_FLAG_SECURE : 0), 1);
    long result = -1;
    if (HttpSendRequestA(r, nullptr, 0, nullptr, 0)) {
        DWORD status = 0, size = sizeof status;
        EXPECT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
        char text[16] = {};
        DWORD textSize = sizeof text;
        EXPECT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_CONTENT_LENGTH, text, &textSize, nullptr));
        EXPECT_STREQ(text, "3");
        result = status;
    } else if (error) {
        *error = GetLastError();
    }
    InternetCloseHandle(r);
    InternetCloseHandle(c);
    InternetCloseHandle(s);
    return result;
}

TEST(HttpSendRequest, StatusOfALoopbackServer) {
    LoopbackHttpServer server(false);
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(Get(server.port(), "/ok", false), 200);
    EXPECT_EQ(Get(server.port(), "/missing", false), 404);
}

TEST(HttpSendRequest, NoListenerIsACannotConnectError) {
    int port;
    {
        LoopbackHttpServer server(false);
        port = server.port();
    }
    DWORD error = 0;
    EXPECT_EQ(Get(port, "/ok", false, &error), -1);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

TEST(HttpSendRequest, SelfSignedCertificateIsRefusedEvenWithIgnoreFlags) {
    LoopbackHttpServer server(true);
    ASSERT_GT(server.port(), 0);
    HINTERNET s = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET c = InternetConnectA(s, "127.0.0.1", static_cast<INTERNET_PORT>(server.port()), nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0, 1);
    HINTERNET r = HttpOpenRequestA(c, "GET", "/ok", nullptr, nullptr, nullptr, INTERNET_FLAG_SECURE, 1);
    DWORD flags = 0, size = sizeof flags;
    ASSERT_TRUE(InternetQueryOptionA(r, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size));
    flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    ASSERT_TRUE(InternetSetOptionA(r, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
    EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_SEC_CERT_ERRORS));
    DWORD status = 0, statusSize = sizeof status;
    EXPECT_FALSE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &statusSize, nullptr));
    InternetCloseHandle(r);
    InternetCloseHandle(c);
    InternetCloseHandle(s);
}

TEST(HttpSendRequest, HttpsPeerTrustedThroughTheCaFileAnswers) {
    LoopbackHttpServer server(true);
    ASSERT_GT(server.port(), 0);
    setenv("RX_CA_FILE", server.cert().c_str(), 1);
    long status = Get(server.port(), "/ok", true);
    unsetenv("RX_CA_FILE");
    EXPECT_EQ(status, 200);
}

TEST(InternetHandles, WrongKindIsRefused) {
    HINTERNET s = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_EQ(HttpOpenRequestA(s, "GET", "/", nullptr, nullptr, nullptr, 0, 1), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    EXPECT_FALSE(HttpSendRequestA(s, nullptr, 0, nullptr, 0));
    EXPECT_FALSE(InternetCloseHandle(nullptr));
    InternetCloseHandle(s);
}

}  // namespace
