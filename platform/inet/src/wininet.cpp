// WinINet's HTTP calls over libcurl. A session holds the agent, a connection
// the server, port and login, a request the verb, object and flags; the
// transfer runs in HttpSendRequestA and keeps the status and headers.
#include "rx/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rx/winbase.h"

namespace {

enum class Kind { Session, Connect, Request };

struct Handle {
    explicit Handle(Kind k) : kind(k) {}
    Kind kind;
    std::string agent;                       // session
    std::string server, user, password;      // connection
    INTERNET_PORT port = 0;
    Handle* parent = nullptr;
    std::string verb, object;                // request
    DWORD flags = 0;
    DWORD securityFlags = 0;
    long status = 0;
    curl_off_t contentLength = -1;
    bool sent = false;
    DWORD timeoutMs = 60000;                 // session: limit of a whole transfer
    std::string body;                        // a URL's body (InternetOpenUrlA)
    size_t readAt = 0;
};

Handle* As(HINTERNET h, Kind kind) {
    auto* p = static_cast<Handle*>(h);
    if (!p || p->kind != kind) {
        SetLastError(p ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return p;
}

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

constexpr size_t kMaxBody = size_t{256} << 20;

size_t Keep(char* data, size_t size, size_t n, void* user) {
    auto* body = static_cast<std::string*>(user);
    if (body->size() + size * n > kMaxBody) return 0;  // too big: the transfer fails
    body->append(data, size * n);
    return size * n;
}

// Copies [from, from + n) into a caller's field (buffer and length in,
// length out) or points into the URL when no buffer was given.
bool Put(const char* from, size_t n, char** field, DWORD* length) {
    if (!*length && !*field) return true;
    if (!*field) {
        *field = const_cast<char*>(from);
        *length = static_cast<DWORD>(n);
        return true;
    }
    if (n + 1 > *length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(*field, from, n);
    (*field)[n] = 0;
    *length = static_cast<DWORD>(n);
    return true;
}

DWORD CurlError(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR: return ERROR_INTERNET_SEC_CERT_ERRORS;
        default: return ERROR_INTERNET_CANNOT_CONNECT;
    }
}

}  // namespace

HINTERNET InternetOpenA(const char* agent, DWORD, const char*, const char*, DWORD) {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* h = new Handle(Kind::Session);
    if (agent) h->agent = agent;
    return h;
}

BOOL InternetCrackUrlA(const char* url, DWORD urlLength, DWORD, URL_COMPONENTSA* parts) {
    if (!url || !parts || parts->dwStructSize != sizeof(URL_COMPONENTSA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text = urlLength ? std::string(url, urlLength) : std::string(url);
    size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    std::string scheme = text.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    INTERNET_PORT port;
    if (scheme == "http") {
        parts->nScheme = INTERNET_SCHEME_HTTP;
        port = INTERNET_DEFAULT_HTTP_PORT;
    } else if (scheme == "https") {
        parts->nScheme = INTERNET_SCHEME_HTTPS;
        port = INTERNET_DEFAULT_HTTPS_PORT;
    } else {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    size_t start = colon + 3;
    size_t end = text.find_first_of("/?#", start);
    if (end == std::string::npos) end = text.size();
    size_t at = text.rfind('@', end);
    size_t hostStart = start, userEnd = start, passStart = start, passEnd = start;
    bool login = at != std::string::npos && at >= start;
    if (login) {
        size_t sep = text.find(':', start);
        userEnd = (sep != std::string::npos && sep < at) ? sep : at;
        passStart = userEnd < at ? userEnd + 1 : at;
        passEnd = at;
        hostStart = at + 1;
    }
    size_t hostEnd = end;
    if (hostStart < end && text[hostStart] == '[') {
        size_t close = text.find(']', hostStart);
        if (close == std::string::npos || close > end) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
        hostEnd = close + 1;
    } else {
        size_t p = text.find(':', hostStart);
        if (p != std::string::npos && p < end) hostEnd = p;
    }
    if (hostEnd < end) {
        if (text[hostEnd] != ':' || hostEnd + 1 == end) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
        char* stop = nullptr;
        std::string digits = text.substr(hostEnd + 1, end - hostEnd - 1);
        long value = std::strtol(digits.c_str(), &stop, 10);
        if (*stop || value <= 0 || value > 65535) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return FALSE;
        }
        port = static_cast<INTERNET_PORT>(value);
    }
    if (hostEnd == hostStart) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    parts->nPort = port;
    size_t pathEnd = text.find_first_of("?#", end);
    if (pathEnd == std::string::npos) pathEnd = text.size();
    const char* base = url;
    return Put(base, colon, &parts->lpszScheme, &parts->dwSchemeLength) &&
           Put(base + hostStart, hostEnd - hostStart, &parts->lpszHostName, &parts->dwHostNameLength) &&
           Put(base + start, login ? userEnd - start : 0, &parts->lpszUserName, &parts->dwUserNameLength) &&
           Put(base + passStart, login ? passEnd - passStart : 0, &parts->lpszPassword, &parts->dwPasswordLength) &&
           Put(base + end, pathEnd - end, &parts->lpszUrlPath, &parts->dwUrlPathLength) &&
           Put(base + pathEnd, text.size() - pathEnd, &parts->lpszExtraInfo, &parts->dwExtraInfoLength);
}

HINTERNET InternetConnectA(HINTERNET session, const char* server, INTERNET_PORT port, const char* user,
                           const char* password, DWORD service, DWORD, DWORD_PTR) {
    Handle* s = As(session, Kind::Session);
    if (!s) return nullptr;
    if (!server || !*server || service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* h = new Handle(Kind::Connect);
    h->parent = s;
    h->server = server;
    h->port = port;
    if (user) h->user = user;
    if (password) h->password = password;
    return h;
}

HINTERNET HttpOpenRequestA(HINTERNET connect, const char* verb, const char* object, const char*, const char*,
                           const char**, DWORD flags, DWORD_PTR) {
    Handle* c = As(connect, Kind::Connect);
    if (!c) return nullptr;
    auto* h = new Handle(Kind::Request);
    h->parent = c;
    h->verb = verb && *verb ? verb : "GET";
    h->object = object && *object ? object : "/";
    h->flags = flags;
    return h;
}

BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD* length) {
    Handle* r = As(handle, Kind::Request);
    if (!r) return FALSE;
    if (option != INTERNET_OPTION_SECURITY_FLAGS || !length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!buffer || *length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, &r->securityFlags, sizeof(DWORD));
    *length = sizeof(DWORD);
    return TRUE;
}

// The ignore-certificate flags are kept so a query answers what was set, but
// the transfer checks every https peer all the same.
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD length) {
    if (auto* h = static_cast<Handle*>(handle); h && h->kind == Kind::Session && option == INTERNET_OPTION_RECEIVE_TIMEOUT) {
        if (!buffer || length < sizeof(DWORD)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::memcpy(&h->timeoutMs, buffer, sizeof(DWORD));
        if (!h->timeoutMs) h->timeoutMs = 60000;
        return TRUE;
    }
    Handle* r = As(handle, Kind::Request);
    if (!r) return FALSE;
    if (option != INTERNET_OPTION_SECURITY_FLAGS || !buffer || length < sizeof(DWORD)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(&r->securityFlags, buffer, sizeof(DWORD));
    return TRUE;
}

BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, void* body, DWORD bodyLength) {
    Handle* r = As(request, Kind::Request);
    if (!r) return FALSE;
    Handle* c = r->parent;
    bool secure = r->flags & INTERNET_FLAG_SECURE;
    std::string host = c->server;
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    INTERNET_PORT port = c->port ? c->port : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    std::string url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) +
                      (r->object.front() == '/' ? "" : "/") + r->object;
    CURL* curl = curl_easy_init();
    if (!curl) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv("RX_CA_FILE"); ca && *ca) curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    Handle* s = c->parent;
    if (!s->agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, s->agent.c_str());
    if (!c->user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, c->user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, c->password.c_str());
    }
    if (r->verb == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (r->verb == "POST" || body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body ? static_cast<const char*>(body) : "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body ? bodyLength : 0));
    }
    if (r->verb != "GET" && r->verb != "HEAD" && r->verb != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r->verb.c_str());
    curl_slist* list = nullptr;
    if (headers) {
        std::string all = headersLength == static_cast<DWORD>(-1) || !headersLength
                              ? std::string(headers)
                              : std::string(headers, headersLength);
        size_t pos = 0;
        while (pos < all.size()) {
            size_t eol = all.find("\r\n", pos);
            if (eol == std::string::npos) eol = all.size();
            if (eol > pos) list = curl_slist_append(list, all.substr(pos, eol - pos).c_str());
            pos = eol + 2;
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    }
    CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r->status);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &r->contentLength);
        r->sent = true;
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        SetLastError(CurlError(rc));
        return FALSE;
    }
    return TRUE;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* length, DWORD*) {
    Handle* r = As(request, Kind::Request);
    if (!r) return FALSE;
    if (!length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long value;
    switch (infoLevel & 0xFFFF) {
        case HTTP_QUERY_STATUS_CODE: value = r->status; break;
        case HTTP_QUERY_CONTENT_LENGTH: value = static_cast<long>(r->contentLength); break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    if (!r->sent || value < 0) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
        if (!buffer || *length < sizeof(DWORD)) {
            *length = sizeof(DWORD);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        DWORD number = static_cast<DWORD>(value);
        std::memcpy(buffer, &number, sizeof(DWORD));
        *length = sizeof(DWORD);
        return TRUE;
    }
    std::string text = std::to_string(value);
    if (!buffer || *length < text.size() + 1) {
        *length = static_cast<DWORD>(text.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<DWORD>(text.size());
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<Handle*>(handle);
    return TRUE;
}

HINTERNET InternetOpenUrlA(HINTERNET session, const char* url, const char* headers, DWORD headersLength, DWORD,
                           DWORD_PTR) {
    Handle* s = As(session, Kind::Session);
    if (!s) return nullptr;
    if (!url || (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0 &&
                 std::strncmp(url, "ftp://", 6) != 0)) {
        SetLastError(url ? ERROR_INTERNET_UNRECOGNIZED_SCHEME : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* r = new Handle(Kind::Request);
    r->parent = s;
    r->verb = "GET";
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(s->timeoutMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s->timeoutMs));
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r->body);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv("RX_CA_FILE"); ca && *ca) curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    if (!s->agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, s->agent.c_str());
    curl_slist* list = nullptr;
    if (headers && *headers) {
        std::string all = headersLength == static_cast<DWORD>(-1) || !headersLength ? std::string(headers)
                                                                                    : std::string(headers, headersLength);
        for (size_t pos = 0; pos < all.size();) {
            size_t eol = all.find("\r\n", pos);
            if (eol == std::string::npos) eol = all.size();
            if (eol > pos) list = curl_slist_append(list, all.substr(pos, eol - pos).c_str());
            pos = eol + 2;
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    }
    CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r->status);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &r->contentLength);
        r->sent = true;
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    DWORD error = 0;
    if (rc == CURLE_WRITE_ERROR)
        error = ERROR_NOT_ENOUGH_MEMORY;  // over the size limit
    else if (rc == CURLE_PARTIAL_FILE)
        error = ERROR_INTERNET_CONNECTION_ABORTED;  // shorter than its Content-Length
    else if (rc != CURLE_OK)
        error = CurlError(rc);
    else if (std::strncmp(url, "ftp://", 6) != 0 && r->status >= 400)
        error = r->status == 404 ? ERROR_FILE_NOT_FOUND : ERROR_INTERNET_CANNOT_CONNECT;
    else if (r->contentLength >= 0 && static_cast<curl_off_t>(r->body.size()) != r->contentLength)
        error = ERROR_INTERNET_CONNECTION_ABORTED;
    if (error) {
        delete r;
        SetLastError(error);
        return nullptr;
    }
    return r;
}

BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD toRead, DWORD* read) {
    Handle* r = As(file, Kind::Request);
    if (!r) return FALSE;
    if (!read || (!buffer && toRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t n = std::min<size_t>(toRead, r->body.size() - r->readAt);
    if (n) std::memcpy(buffer, r->body.data() + r->readAt, n);
    r->readAt += n;
    *read = static_cast<DWORD>(n);
    return TRUE;
}
