// WinINet (wininet.dll), the HTTP part: a session, a connection to a server,
// a request, its status code. Transfers run over libcurl; https peers are
// checked against the system's CA store.
#pragma once

#include "rx/wintypes.h"

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_SERVICE_HTTP 3
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_INVALID_PORT_NUMBER 0

#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u

#define INTERNET_OPTION_SECURITY_FLAGS 31
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6
#define SECURITY_FLAG_IGNORE_UNKNOWN_CA 0x00000100u
#define SECURITY_FLAG_IGNORE_CERT_CN_INVALID 0x00001000u
#define SECURITY_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000u

#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u

#define INTERNET_SCHEME_HTTP 3
#define INTERNET_SCHEME_HTTPS 4

#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_TIMEOUT 12002L
// The server answered with an error of its protocol; the exception's text
// begins with its reply ("550 ..." for an ftp file that is not there).
#define ERROR_INTERNET_EXTENDED_ERROR 12003L
#define ERROR_INTERNET_SEC_CERT_ERRORS 12055L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L

struct URL_COMPONENTSA {
    DWORD dwStructSize;
    char* lpszScheme;
    DWORD dwSchemeLength;
    int nScheme;
    char* lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    char* lpszUserName;
    DWORD dwUserNameLength;
    char* lpszPassword;
    DWORD dwPasswordLength;
    char* lpszUrlPath;
    DWORD dwUrlPathLength;
    char* lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

RXAPI HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy, const char* proxyBypass,
                        DWORD flags);
// Fills the caller's buffers (lengths in, copied lengths out); buffers left
// null with a non-zero length get a pointer into the URL and its length.
RXAPI BOOL InternetCrackUrlA(const char* url, DWORD urlLength, DWORD flags, URL_COMPONENTSA* parts);
RXAPI HINTERNET InternetConnectA(HINTERNET session, const char* server, INTERNET_PORT port, const char* user,
                           const char* password, DWORD service, DWORD flags, DWORD_PTR context);
RXAPI HINTERNET HttpOpenRequestA(HINTERNET connect, const char* verb, const char* object, const char* version,
                           const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR context);
RXAPI BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD* length);
RXAPI BOOL InternetSetOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD length);
RXAPI BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, void* body, DWORD bodyLength);
RXAPI BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* length, DWORD* index);
RXAPI BOOL InternetCloseHandle(HINTERNET handle);
