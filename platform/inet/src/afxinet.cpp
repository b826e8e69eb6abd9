// The MFC-like internet session over libcurl's multi interface: a transfer
// runs only while its file is read, so a body is never held whole in memory.
#include "rx/afxinet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

// State of one download. The libcurl callbacks append to the buffer and set flags, Pump drives
// them, and CInternetFile::Read drains the buffer. The callbacks hold a raw pointer to this
// object, so it must stay at its heap address; handing on the unique_ptr does not move it.
struct InternetTransfer {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    std::string buffer;
    // Bytes before offset have been read already. It never passes buffer.size(), or Available
    // would wrap around.
    size_t offset = 0;
    bool done = false;
    // Ends the wait in OpenURL: set at the end of a final http head or at the first body bytes.
    bool headDone = false;
    bool http = false;
    CURLcode result = CURLE_OK;
    unsigned long long received = 0, maxBody = 0;
    bool overLimit = false;

    // The easy handle must leave the multi handle before either is cleaned up. The null checks
    // cover an OpenURL that got only one of the two.
    ~InternetTransfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }

    // Runs the transfer a step: waits up to a second for the socket.
    void Pump() {
        if (done) return;
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            // A failure of the multi handle carries no result for the transfer, so one is
            // supplied; otherwise Read would take this for a normal end.
            done = true;
            result = CURLE_RECV_ERROR;
            return;
        }
        if (!running) {
            int left = 0;
            // The transfer's outcome comes only through this message queue. Unread, result would
            // stay CURLE_OK and hide a failure.
            while (CURLMsg* m = curl_multi_info_read(multi, &left))
                if (m->msg == CURLMSG_DONE) result = m->data.result;
            done = true;
            return;
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    size_t Available() const { return buffer.size() - offset; }
};

namespace {

// Accepts only a whole positive decimal number: "60" gives 60, while "60s", "0", "-5" and an empty
// setting give the fallback.
long Setting(const char16_t* key, long fallback) {
    std::string v = rx::ToUtf8(rx::SystemSetting(key));
    char* end = nullptr;
    long n = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
    return v.empty() || (end && *end) || n <= 0 ? fallback : n;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<InternetTransfer*>(user);
    size_t bytes = size * n;
    t->headDone = true;
    t->received += bytes;
    if (t->maxBody && t->received > t->maxBody) {
        t->overLimit = true;
        // Taking fewer bytes than offered makes libcurl abort the transfer; overLimit remembers
        // the real reason for Throw.
        return 0;
    }
    // The part already read goes before the buffer grows.
    if (t->offset == t->buffer.size()) {
        t->buffer.clear();
        t->offset = 0;
    }
    // One Pump may deliver several blocks, so they are appended. Read pumps again only when the
    // buffer is drained, so it holds one step's data at most.
    t->buffer.append(data, bytes);
    return bytes;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<InternetTransfer*>(user);
    size_t bytes = size * n;
    // The empty line after a final (not 1xx) status ends the head.
    if (t->http && bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n')) {
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        // An interim 100 also ends with an empty line and keeps the wait going; 200, 302 or 404
        // ends it.
        if (code >= 200) t->headDone = true;
    }
    return bytes;
}

DWORD ErrorOf(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR: return ERROR_INTERNET_SEC_CERT_ERRORS;
        case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
        default: return ERROR_INTERNET_CONNECTION_RESET;
    }
}

[[noreturn]] void Throw(const InternetTransfer& t) {
    // Checked first because libcurl reports the abort from OnBody as a mere write error.
    if (t.overLimit) throw CInternetException(ERROR_INTERNET_INCORRECT_FORMAT, u"The download is larger than allowed.");
    // An ftp server that has no such file answers so (550), as WinINet
    // reports it: an extended error with the server's reply.
    if (!t.http && (t.result == CURLE_REMOTE_FILE_NOT_FOUND || t.result == CURLE_FTP_COULDNT_RETR_FILE)) {
        long reply = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &reply);
        // The retrieve error also covers other refusals, so it needs the 550 reply to count as a
        // missing file.
        if (reply == 550 || t.result == CURLE_REMOTE_FILE_NOT_FOUND)
            throw CInternetException(ERROR_INTERNET_EXTENDED_ERROR, u"550 The file is not on the server.");
    }
    throw CInternetException(ErrorOf(t.result), rx::FromUtf8(curl_easy_strerror(t.result)));
}

}  // namespace

CInternetException::CInternetException(DWORD error, std::u16string text) : m_dwError(error), text_(std::move(text)) {}

BOOL CInternetException::GetErrorMessage(WCHAR* buffer, UINT max, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    if (!buffer || !max) return FALSE;
    // A max of 0 was turned away above, so max - 1 cannot wrap. With max 5, "Out of memory."
    // becomes "Out " and the zero.
    size_t n = std::min<size_t>(text_.size(), max - 1);
    std::memcpy(buffer, text_.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    return text_.empty() ? FALSE : TRUE;
}

CInternetFile::CInternetFile(std::unique_ptr<InternetTransfer> transfer) : t_(std::move(transfer)) {}
// Defined here because the header only declares InternetTransfer, and deleting it needs the full
// type.
CInternetFile::~CInternetFile() = default;

// Drops the transfer even halfway; later reads return 0 and no length or status is known.
void CInternetFile::Close() { t_.reset(); }

// Waits only while nothing is buffered, then returns what is there, perhaps less than count: with
// 10 bytes buffered, reads of 4 yield 4, 4 and 2 before the next Pump.
UINT CInternetFile::Read(void* buffer, UINT count) {
    if (!t_ || !count) return 0;
    while (!t_->Available() && !t_->done) t_->Pump();
    if (size_t n = std::min<size_t>(t_->Available(), count)) {
        std::memcpy(buffer, t_->buffer.data() + t_->offset, n);
        t_->offset += n;
        return static_cast<UINT>(n);
    }
    // Reached only when the buffer is empty and the transfer is over, so bytes that came before a
    // failure are delivered first.
    if (t_->result != CURLE_OK || t_->overLimit) Throw(*t_);
    return 0;
}

ULONGLONG CInternetFile::GetLength() const {
    curl_off_t n = -1;
    if (t_) curl_easy_getinfo(t_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &n);
    return n > 0 ? static_cast<ULONGLONG>(n) : 0;
}

bool CInternetFile::HasLength() const {
    curl_off_t n = -1;
    if (t_) curl_easy_getinfo(t_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &n);
    // An announced length of 0 counts here, while GetLength gives 0 for both that and an unknown
    // length.
    return n >= 0;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& status) const {
    long code = 0;
    if (t_) curl_easy_getinfo(t_->easy, CURLINFO_RESPONSE_CODE, &code);
    status = static_cast<DWORD>(code);
    return code > 0 ? TRUE : FALSE;
}

BOOL CHttpFile::QueryInfo(DWORD level, std::u16string& value) const {
    // The mask drops modifier bits such as HTTP_QUERY_FLAG_NUMBER; the value is still decimal
    // text.
    switch (level & 0xFFFF) {
        case HTTP_QUERY_STATUS_CODE: {
            DWORD status = 0;
            if (!QueryInfoStatusCode(status)) return FALSE;
            value = rx::FromUtf8(std::to_string(status));
            return TRUE;
        }
        case HTTP_QUERY_CONTENT_LENGTH:
            if (!HasLength()) return FALSE;
            value = rx::FromUtf8(std::to_string(GetLength()));
            return TRUE;
        default: return FALSE;
    }
}

CInternetSession::CInternetSession(const WCHAR* agent, DWORD_PTR, DWORD, const WCHAR*, const WCHAR*, DWORD) {
    // The static makes libcurl's global setup run once per process, before the first handle is
    // created.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
    if (agent) agent_ = rx::ToUtf8(agent);
}

CInternetSession::~CInternetSession() { Close(); }

// Files already opened own their transfers and are not affected.
void CInternetSession::Close() { open_ = false; }

void CInternetSession::OnStatusCallback(DWORD_PTR, DWORD, void*, DWORD) {}

BOOL CInternetSession::SetOption(DWORD option, DWORD value, DWORD) {
    if (option != INTERNET_OPTION_RECEIVE_TIMEOUT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Applies to later OpenURL calls; transfers already running keep their limits.
    timeoutMs_ = value;
    return TRUE;
}

// Sets up the transfer, then pumps it in the calling thread until the head or first bytes arrive
// or it ends. Until the return the unique_ptr owns it, so every throw frees the handles.
CInternetFile* CInternetSession::OpenURL(const WCHAR* url, DWORD_PTR, DWORD, const WCHAR*, DWORD) {
    std::string u = url ? rx::ToUtf8(url) : std::string();
    std::string scheme = u.substr(0, u.find("://"));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool http = scheme == "http" || scheme == "https";
    if (u.find("://") == std::string::npos || (!http && scheme != "ftp"))
        throw CInternetException(ERROR_INTERNET_UNRECOGNIZED_SCHEME, u"The address has an unknown scheme.");
    auto t = std::make_unique<InternetTransfer>();
    t->http = http;
    t->maxBody = static_cast<unsigned long long>(Setting(u"InternetMaxBody", 512L << 20));
    t->easy = curl_easy_init();
    t->multi = curl_multi_init();
    if (!t->easy || !t->multi) throw CInternetException(ERROR_NOT_ENOUGH_MEMORY, u"Out of memory.");
    CURL* c = t->easy;
    curl_easy_setopt(c, CURLOPT_URL, u.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // Keeps libcurl from using signals for its time limits, which is unsuitable in threaded
    // programs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // A redirect is handed to the caller as its 3xx status.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, Setting(u"InternetConnectTimeout", 30));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, Setting(u"InternetStallTimeout", 60));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, Setting(u"InternetTotalTimeout", 3600));
    if (timeoutMs_) {
        const long total = Setting(u"InternetTotalTimeout", 3600) * 1000L;
        const long connect = Setting(u"InternetConnectTimeout", 30) * 1000L;
        // Replaces the limit in seconds set above, and can only shorten it: 5000 against 3600 s
        // gives min(3600000, 5000) = 5000 ms.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::min<long>(total, timeoutMs_));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(connect, timeoutMs_));
    }
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string ca = rx::ToUtf8(rx::SystemSetting(u"InternetCAFile"));
    if (ca.empty())
        if (const char* env = std::getenv("RX_CA_FILE")) ca = env;
    if (!ca.empty()) {
        // The named CA file comes on top of the system's store.
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
        std::error_code ec;
        // CAINFO replaces libcurl's default bundle, so the system's certificate folder has to be
        // named too.
        if (std::filesystem::is_directory("/etc/ssl/certs", ec)) curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    if (!agent_.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, agent_.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, t.get());
    if (!http) curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    curl_multi_add_handle(t->multi, c);
    while (!t->done && !t->headDone) t->Pump();
    // With bytes already buffered the failure is left to Read, which hands them out before
    // throwing.
    if (t->done && t->result != CURLE_OK && !t->Available()) Throw(*t);
    if (http) return new CHttpFile(std::move(t));
    return new CInternetFile(std::move(t));
}
