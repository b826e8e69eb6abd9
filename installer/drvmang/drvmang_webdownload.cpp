// The update download: the newer Driver.ini (signed) and the packages it
// lists (by their SHA-256), fetched over the WinINet layer and unpacked into
// the LatestDriver work folder only after every check passed.
#include "drvupdate.h"

#include <fcntl.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "rx/ini.h"
#include "rx/winbase.h"
#include "rx/wininet.h"
#include "rx/wstr.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The digits of a DriverDate ("2006-0715" is 20060715).
std::string DateDigits(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        if (c >= u'0' && c <= u'9') out += static_cast<char>(c);
    return out;
}

std::u16string IniValue(const rx::IniFile& ini, const std::u16string& section, const std::u16string& key) {
    const std::u16string* v = ini.Find(section, key);
    return v ? *v : std::u16string();
}

bool PlainRelative(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part == "..") return false;
    return true;
}

}  // namespace

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr)) return {};
    std::string out;
    char hex[3];
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

int VerifyEd25519(const std::string& message, const std::string& signature, const std::string& keyFile,
                  std::string& error) {
    FILE* f = std::fopen(keyFile.c_str(), "rb");
    if (!f) {
        error = "the update key " + keyFile + " cannot be read";
        return 0;
    }
    EVP_PKEY* key = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!key || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        error = "the update key " + keyFile + " is no Ed25519 public key";
        return 0;
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    int ok = ctx && signature.size() == 64 && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
             EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                              reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (!ok) error = "the signature of the downloaded Driver.ini does not match";
    return ok ? 1 : 0;
}

int FetchUrl(const std::string& url, std::string& body, std::string& error, unsigned timeoutMs) {
    body.clear();
    HINTERNET session = InternetOpenA("Quillet update", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!session) {
        error = "no network session";
        return 0;
    }
    DWORD limit = timeoutMs;
    InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &limit, sizeof limit);
    HINTERNET file = InternetOpenUrlA(session, url.c_str(), nullptr, 0, INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (!file) {
        DWORD e = GetLastError();
        const char* why = e == ERROR_FILE_NOT_FOUND                ? "not found (404)"
                          : e == ERROR_INTERNET_TIMEOUT            ? "no answer within the time limit"
                          : e == ERROR_INTERNET_CONNECTION_ABORTED ? "cut short"
                          : e == ERROR_INTERNET_SEC_CERT_ERRORS    ? "the server's certificate failed the check"
                          : e == ERROR_NOT_ENOUGH_MEMORY           ? "too big"
                                                                   : "cannot be fetched";
        error = "the download of " + url + " failed: " + why + " (" + std::to_string(e) + ")";
        InternetCloseHandle(session);
        return 0;
    }
    char buf[65536];
    DWORD n = 0;
    while (InternetReadFile(file, buf, sizeof buf, &n) && n) body.append(buf, n);
    InternetCloseHandle(file);
    InternetCloseHandle(session);
    return 1;
}

int UnpackPackage(const std::string& bytes, const std::string& folder, std::string& error) {
    std::unique_ptr<archive, decltype(&archive_read_free)> in(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(in.get());
    archive_read_support_format_cab(in.get());
    if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        error = "the package is no zip or cabinet archive";
        return 0;
    }
    // The entries are written by this code rather than by libarchive's disk
    // writer, which takes paths relative to the process's current folder:
    // the same rules hold (no "..", no absolute path, no link followed or
    // made), checked on the entry's name before anything is written.
    uint64_t total = 0;
    int entries = 0;
    archive_entry* e = nullptr;
    int rc;
    while ((rc = archive_read_next_header(in.get(), &e)) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
        const mode_t type = archive_entry_filetype(e);
        if (++entries > kMaxArchiveEntries) {
            error = "the package holds too many entries";
            return 0;
        }
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(e) || archive_entry_symlink(e)) {
            error = "the package entry " + name + " is a link or device: refused";
            return 0;
        }
        while (!name.empty() && name.back() == '/') name.pop_back();
        if (!PlainRelative(name)) {
            error = "the package entry " + name + " leaves its folder: refused";
            return 0;
        }
        if (archive_entry_size_is_set(e)) {
            total += static_cast<uint64_t>(archive_entry_size(e));
            if (total > kMaxUnpackedBytes) {
                error = "the package unpacks beyond the size limit";
                return 0;
            }
        }
        const fs::path target = fs::path(folder) / name;
        std::error_code ec;
        // Every folder on the way is a real folder of the tree, never a link.
        fs::path walk = folder;
        for (const auto& part : fs::path(name).parent_path()) {
            walk /= part;
            if (fs::is_symlink(walk, ec)) {
                error = "the package entry " + name + " passes a link: refused";
                return 0;
            }
            fs::create_directory(walk, ec);
        }
        if (type == AE_IFDIR) {
            if (fs::is_symlink(target, ec) || (!fs::create_directory(target, ec) && !fs::is_directory(target, ec))) {
                error = "the package folder " + name + " cannot be made";
                return 0;
            }
            continue;
        }
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "the package entry " + name + " cannot be written";
            return 0;
        }
        const void* block;
        size_t size;
        la_int64_t offset;
        int r;
        uint64_t written = 0;
        bool ok = true;
        while ((r = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            written += size;
            if (written > kMaxUnpackedBytes || (!archive_entry_size_is_set(e) && total + written > kMaxUnpackedBytes)) {
                error = "the package unpacks beyond the size limit";
                ok = false;
                break;
            }
            if (::pwrite(fd, block, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) {
                error = "the package entry " + name + " cannot be written";
                ok = false;
                break;
            }
        }
        if (::close(fd) != 0 && ok) {
            error = "the package entry " + name + " cannot be written";
            ok = false;
        }
        if (!ok) return 0;
        if (r != ARCHIVE_EOF) {
            error = "the package is damaged at " + name;
            return 0;
        }
        if (!archive_entry_size_is_set(e)) total += written;
    }
    if (rc != ARCHIVE_EOF) {
        error = "the package is damaged";
        return 0;
    }
    return 1;
}

int GetNewestDriverInfo(const std::string& url, const std::string& keyFile, std::string& ini, std::string& error,
                        unsigned timeoutMs, int* netError) {
    std::string sig;
    ini.clear();
    if (!FetchUrl(url, ini, error, timeoutMs) || !FetchUrl(url + ".sig", sig, error, timeoutMs)) {
        if (netError) *netError = 1;
        if (!ini.empty()) error = "the Driver.ini is not signed: " + error;
        ini.clear();
        return 0;
    }
    if (!VerifyEd25519(ini, sig, keyFile, error)) {
        ini.clear();
        return 0;
    }
    return 1;
}

int DownloadNewestDriver(const std::string& url, const std::string& keyFile, const std::string& mediaDrivers,
                         const std::string& latest, int* newer, std::string& error, unsigned timeoutMs,
                         DownloadProgressFn progress, void* context, int* netError) {
    if (newer) *newer = 0;
    if (netError) *netError = 0;
    auto report = [&](int percent) {
        if (progress) progress(context, percent);
    };
    auto fetch = [&](const std::string& from, std::string& body) {
        if (FetchUrl(from, body, error, timeoutMs)) return true;
        if (netError) *netError = 1;
        return false;
    };
    std::error_code ec;
    auto empty = [&] {
        fs::remove_all(latest, ec);
        fs::create_directories(latest, ec);
    };
    auto fail = [&](const std::string& why) {
        error = why;
        empty();
        return 0;
    };
    empty();
    if (ec) return fail("the LatestDriver folder " + latest + " cannot be made");
    // 1. The newer Driver.ini and its signature, both checked.
    std::string ini;
    if (!GetNewestDriverInfo(url, keyFile, ini, error, timeoutMs, netError)) return fail(error);
    report(20);
    const rx::IniFile fresh = rx::IniFile::Parse(ini);
    const rx::IniFile media = rx::IniFile::Parse(ReadAll(mediaDrivers + "/Driver.ini"));
    const std::string freshDate = DateDigits(IniValue(fresh, u"Common", u"DriverDate"));
    const std::string mediaDate = DateDigits(IniValue(media, u"Common", u"DriverDate"));
    if (freshDate.empty() || freshDate.size() != mediaDate.size() || freshDate <= mediaDate) return 1;
    // 2. Every listed package, by its digest; nothing is unpacked before
    // all of them passed.
    struct Package {
        std::string url, bytes;
    };
    std::vector<Package> packages;
    for (int n = 1; n <= 20; ++n) {
        const std::u16string section = u"Comp." + rx::FromUtf8(std::to_string(n));
        if (!fresh.HasSection(section)) continue;
        const std::string compUrl = rx::ToUtf8(IniValue(fresh, section, u"CompURL"));
        if (compUrl.empty()) continue;
        const std::string want = Lower(rx::ToUtf8(IniValue(fresh, section, u"CompSHA256")));
        if (want.size() != 64) return fail("component " + std::to_string(n) + " lists no CompSHA256 digest");
        Package p{compUrl, {}};
        if (!fetch(compUrl, p.bytes)) return fail(error);
        report(20 + 60 * n / 20);
        if (Sha256Hex(p.bytes) != want)
            return fail("the package " + compUrl + " does not match its digest in the signed Driver.ini");
        packages.push_back(std::move(p));
    }
    if (packages.empty()) return 1;
    // 3. The media's driver folder, with every package unpacked over it.
    fs::copy(mediaDrivers, latest, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("the media's driver folder cannot be copied: " + ec.message());
    for (const Package& p : packages)
        if (!UnpackPackage(p.bytes, latest, error)) return fail(p.url + ": " + error);
    std::ofstream(latest + "/Driver.ini", std::ios::binary | std::ios::trunc) << ini;
    if (newer) *newer = static_cast<int>(packages.size());
    report(100);
    return 1;
}
