// The HTTP probe of a typed printer URL.
#include <cstring>

#include "drvnet.h"
#include "rx/wininet.h"

namespace {

struct Closer {
    HINTERNET h;
    ~Closer() {
        if (h) InternetCloseHandle(h);
    }
};

}  // namespace

int ProbeHttpUrl(const char* url) {
    if (!url) return 0;
    Closer session{InternetOpenA("Mozilla/4.0 (compatible; MSIE 6.0)", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)};
    if (!session.h) return 0;

    char host[256] = {}, path[2048] = {}, user[256] = {}, password[256] = {};
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszUserName = user;
    parts.dwUserNameLength = sizeof user;
    parts.lpszPassword = password;
    parts.dwPasswordLength = sizeof password;
    if (!InternetCrackUrlA(url, 0, 0, &parts)) return 0;
    if (std::strcmp(path, "/") == 0) return 0;  // the URL must name a resource

    Closer connect{InternetConnectA(session.h, host, parts.nPort, user, password, INTERNET_SERVICE_HTTP, 0, 1)};
    if (!connect.h) return 0;
    bool secure = std::strncmp(url, "https", 5) == 0;
    DWORD flags = INTERNET_FLAG_EXISTING_CONNECT | (secure ? INTERNET_FLAG_SECURE : 0);
    Closer request{HttpOpenRequestA(connect.h, "GET", path, nullptr, nullptr, nullptr, flags, 1)};
    if (!request.h) return 0;
    // Certificate errors are not waved through: a peer that fails the check
    // is not taken for a printer.
    if (!HttpSendRequestA(request.h, nullptr, 0, nullptr, 0)) return 0;
    DWORD status = 0, size = sizeof status;
    if (!HttpQueryInfoA(request.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) return 0;
    return status == 200;
}
