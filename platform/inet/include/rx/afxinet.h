// MFC's internet classes (afxinet.h): a session that opens http, https and
// ftp URLs and yields file objects read in blocks. Transfers run over
// libcurl and are pulled as the caller reads.
//
// https peers are always checked: against the system's CA store and the CA
// file that the OS profile's "InternetCAFile" setting names (RX_CA_FILE in
// the environment for older tests). Time limits and the body limit come from
// the OS profile (<root>/system.ini, [System]):
//   InternetConnectTimeout  seconds to connect (30)
//   InternetStallTimeout    seconds without a byte before a transfer fails (60)
//   InternetTotalTimeout    seconds for a whole transfer (3600)
//   InternetMaxBody         bytes a body may have (536870912)
// A session's own limit (SetOption) comes on top of these.
// A body that ends before its Content-Length (or an ftp file before its
// size) fails its last read with an exception; so does one over the limit.
#pragma once

#include <memory>
#include <string>

#include "rx/wininet.h"

#define INTERNET_FLAG_TRANSFER_ASCII 0x00000001u
#define INTERNET_FLAG_TRANSFER_BINARY 0x00000002u
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_DONT_CACHE 0x04000000u

#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_INTERNET_INCORRECT_FORMAT 12027L

class CInternetSession;

// What an internet call throws: the WinINet error code and a text for the
// user.
class RXAPI CInternetException {
public:
    explicit CInternetException(DWORD error, std::u16string text = {});
    DWORD m_dwError;
    // The text, cut to max characters with its end; FALSE when there is none.
    BOOL GetErrorMessage(WCHAR* buffer, UINT max, UINT* helpContext = nullptr) const;
    const std::u16string& Text() const { return text_; }

private:
    std::u16string text_;
};

struct InternetTransfer;

// A file of an open URL, read from its start to its end.
class RXAPI CInternetFile {
public:
    virtual ~CInternetFile();
    CInternetFile(const CInternetFile&) = delete;
    CInternetFile& operator=(const CInternetFile&) = delete;
    // Up to count bytes; 0 at the end. Throws CInternetException when the
    // transfer failed, was cut short or grew over the limit.
    UINT Read(void* buffer, UINT count);
    // The announced length (Content-Length, ftp SIZE); 0 when unknown.
    ULONGLONG GetLength() const;
    // Whether a length was announced at all.
    bool HasLength() const;
    virtual void Close();

protected:
    explicit CInternetFile(std::unique_ptr<InternetTransfer> transfer);
    std::unique_ptr<InternetTransfer> t_;
    friend class CInternetSession;
};

class RXAPI CHttpFile : public CInternetFile {
public:
    // The response's status code; FALSE when none was received.
    BOOL QueryInfoStatusCode(DWORD& status) const;
    // HTTP_QUERY_CONTENT_LENGTH or HTTP_QUERY_STATUS_CODE as decimal text;
    // FALSE when the header is absent.
    BOOL QueryInfo(DWORD level, std::u16string& value) const;

private:
    using CInternetFile::CInternetFile;
    friend class CInternetSession;
};

class RXAPI CInternetSession {
public:
    explicit CInternetSession(const WCHAR* agent = nullptr, DWORD_PTR context = 1,
                              DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG, const WCHAR* proxy = nullptr,
                              const WCHAR* proxyBypass = nullptr, DWORD flags = 0);
    virtual ~CInternetSession();
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;
    virtual void Close();
    virtual void OnStatusCallback(DWORD_PTR context, DWORD status, void* info, DWORD infoLength);
    // INTERNET_OPTION_RECEIVE_TIMEOUT: milliseconds a whole transfer of this
    // session may take (0: the OS profile's limits alone). Other options:
    // FALSE.
    BOOL SetOption(DWORD option, DWORD value, DWORD flags = 0);

    // Opens an http, https or ftp URL and waits for the answer's head (http)
    // or the first bytes (ftp). The caller deletes the file. Throws
    // CInternetException when the peer cannot be reached, its certificate
    // is refused or the scheme is another; an http error status is no
    // exception (ask the file's status code).
    CInternetFile* OpenURL(const WCHAR* url, DWORD_PTR context = 1, DWORD flags = INTERNET_FLAG_TRANSFER_ASCII,
                           const WCHAR* headers = nullptr, DWORD headersLength = 0);

private:
    std::string agent_;
    bool open_ = true;
    DWORD timeoutMs_ = 0;
};
