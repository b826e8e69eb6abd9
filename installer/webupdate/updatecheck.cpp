// Signature, digest and unpacking checks of update downloads.
#include "updatecheck.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "wizardtext.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/wstr.h"
#include "setupmang.h"

namespace {

// Takes a setting only when it is a whole decimal number above zero. An empty value, "0", "-5" and
// "10M" all give the fallback, so a limit cannot be switched off by setting it to zero.
long long Setting(const char16_t* key, long long fallback) {
    std::string v = rx::ToUtf8(rx::SystemSetting(key));
    char* end = nullptr;
    long long n = v.empty() ? 0 : std::strtoll(v.c_str(), &end, 10);
    return v.empty() || (end && *end) || n <= 0 ? fallback : n;
}

// False means that the file could not be opened. An empty file is a success with empty text, so
// callers must judge the length themselves.
bool ReadAll(const std::string& path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *out = s.str();
    return true;
}

std::string Lower(std::string s) {
    // The cast matters: tolower is undefined for negative values, which plain char can hold for
    // bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// 64 hex digits are the 32 bytes of a SHA-256. Either letter case passes.
bool IsDigest(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// An archive name is taken only as a plain relative path.
bool SafeName(const std::string& name, std::vector<std::string>* parts) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    // Catches drive forms such as "C:evil.txt", which have no leading slash.
    if (name.size() > 1 && name[1] == ':') return false;
    std::string cur;
    auto flush = [&]() {
        if (cur.empty() || cur == ".") {
            cur.clear();
            return true;
        }
        if (cur == "..") return false;
        parts->push_back(cur);
        cur.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!flush()) return false;
        } else {
            cur += c;
        }
    }
    // The last part has no slash after it and is flushed here. A name made only of dots and
    // slashes, such as "./", leaves no parts and is refused, so callers can rely on parts.back().
    return flush() && !parts->empty();
}

}  // namespace

// The UpdateKey setting wins over the UpdateKey.pem beside the setup ini. The file is not looked
// for here; an empty result makes LoadUpdateKey report that the key cannot be read.
std::string UpdateKeyFile() {
    std::u16string named = rx::SystemSetting(u"UpdateKey");
    if (!named.empty()) return rx::MapPath(named);
    std::u16string ini = TheSetupMang().GetSetupIniPath();
    size_t slash = ini.find_last_of(u"\\/");
    if (slash == std::u16string::npos) return {};
    return rx::MapPath(ini.substr(0, slash + 1) + u"UpdateKey.pem");
}

namespace {

// The staging's folder name, when it is one of plain letters, digits, '_',
// '-' and '.' (as the installer names its work folders); else empty.
std::string StagingName(const std::u16string& staging) {
    std::u16string s = staging;
    while (!s.empty() && (s.back() == u'\\' || s.back() == u'/')) s.pop_back();
    const size_t slash = s.find_last_of(u"\\/");
    const std::string name = rx::ToUtf8(slash == std::u16string::npos ? s : s.substr(slash + 1));
    // "." and ".." consist of allowed characters and would pass the loop below, so they are turned
    // away here.
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return {};
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            return {};
    return name;
}

}  // namespace

// Builds the path without asking whether the file exists. Only the last part of the staging path
// counts, so two work folders of the same name share one kept key.
std::string KeptUpdateKeyFile(const std::u16string& staging) {
    const std::string name = StagingName(staging);
    if (name.empty()) return {};
    return rx::StateRoot() + "/installer/update-keys/" + name + ".pem";
}

// Copies the key file to the place KeptUpdateKeyFile names, so that StagedUpdateKeyFile can find
// it later. The bytes are not checked to be a key; UpdateKeyReads does that. A key already kept is
// replaced only by the final rename, so a failure before it leaves the old one whole.
bool KeepUpdateKey(const std::u16string& staging, const std::string& keyFile, std::string* why) {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    const std::string kept = KeptUpdateKeyFile(staging);
    if (kept.empty())
        return fail(WizardText(449, u"the work folder %FOLDER% is none this installer names", {{u"FOLDER", staging}}));
    std::string bytes;
    {
        std::ifstream in(keyFile, std::ios::binary);
        if (!in) return fail(WizardText(401, u"the update key %FILE% cannot be read", {{u"FILE", rx::FromUtf8(keyFile)}}));
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string folder = kept.substr(0, kept.rfind('/'));
    ::mkdir((rx::StateRoot() + "/installer").c_str(), 0755);
    // An existing folder is fine. mkdir makes one level at a time, which is why the installer
    // folder comes first; if that one could not be made, the failure shows up here.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return fail(WizardText(450, u"the folder %FOLDER% cannot be made: %CAUSE%",
                               {{u"FOLDER", rx::FromUtf8(folder)}, {u"CAUSE", rx::FromUtf8(WizardSystemCause(errno))}}));
    // Written beside it under this run's temporary name; what a run killed
    // before its rename left goes first.
    rx::RemoveAbandonedTemporaries(folder);
    // The temporary file lies in the same folder as its target, because rename cannot cross file
    // systems.
    const std::string temp = folder + "/" + rx::OwnedTempPrefix() + kept.substr(folder.size() + 1);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(WizardText(451, u"the update key cannot be kept as %FILE%: %CAUSE%",
                               {{u"FILE", rx::FromUtf8(kept)}, {u"CAUSE", rx::FromUtf8(WizardSystemCause(errno))}}));
    size_t done = 0;
    // write may take fewer bytes than asked, so it is repeated from where it stopped.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // A full write still has to pass fsync, so the rename never gives the final name to data that
    // has not reached the disk. For a write cut short the cause is errno, or ENOSPC when none is
    // set.
    const int error = done == bytes.size() ? (::fsync(fd) == 0 ? 0 : errno) : (errno ? errno : ENOSPC);
    ::close(fd);
    if (error || ::rename(temp.c_str(), kept.c_str()) != 0) {
        // The cause is kept before unlink, which may change errno.
        const int e = error ? error : errno;
        ::unlink(temp.c_str());
        return fail(WizardText(451, u"the update key cannot be kept as %FILE%: %CAUSE%",
                               {{u"FILE", rx::FromUtf8(kept)}, {u"CAUSE", rx::FromUtf8(WizardSystemCause(e))}}));
    }
    return true;
}

// Removes the key of this work folder and then those of work folders that no longer exist. A
// staging name that StagingName refuses ends the call before either step.
void DropKeptUpdateKey(const std::u16string& staging) {
    const std::string kept = KeptUpdateKeyFile(staging);
    if (kept.empty()) return;
    ::unlink(kept.c_str());
    // The keys of work folders that are gone beside it (a run stopped
    // before its own went with them).
    const std::string folder = kept.substr(0, kept.rfind('/'));
    rx::RemoveAbandonedTemporaries(folder);
    const std::string work = rx::MapPath(staging);
    const std::string parent = work.substr(0, work.find_last_of('/'));
    std::error_code ec;
    // With the error code a missing key folder gives an empty loop instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // The length test comes first because size() - 4 would wrap around for shorter names; it
        // also skips a bare ".pem".
        if (name.size() <= 4 || name[0] == '.' || name.compare(name.size() - 4, 4, ".pem") != 0) continue;
        // A key belongs to the folder of the same name next to the staging: "Quillet0001.pem"
        // stays as long as Quillet0001 exists there.
        if (!std::filesystem::exists(parent + "/" + name.substr(0, name.size() - 4), ec)) ::unlink(e.path().c_str());
    }
}

// Looks in order at the setting, the kept key and the installed folder. When none of the files
// exists, the kept path is returned all the same, so the later error names the file that was
// expected. It is empty if the staging name was refused.
std::string StagedUpdateKeyFile(const std::u16string& staging, const std::string& installedFolder) {
    const std::u16string named = rx::SystemSetting(u"UpdateKey");
    if (!named.empty()) return rx::MapPath(named);
    const std::string kept = KeptUpdateKeyFile(staging);
    struct stat st {};
    if (!kept.empty() && ::stat(kept.c_str(), &st) == 0) return kept;
    if (!installedFolder.empty()) {
        const std::string installed = installedFolder + (installedFolder.back() == '/' ? "" : "/") + "UpdateKey.pem";
        if (::stat(installed.c_str(), &st) == 0) return installed;
    }
    return kept;
}

namespace {

// The Ed25519 public key of the PEM file, or null with why.
EVP_PKEY* LoadUpdateKey(const std::string& keyFile, std::string* why) {
    FILE* f = keyFile.empty() ? nullptr : std::fopen(keyFile.c_str(), "rb");
    if (!f) {
        if (why) *why = WizardText(401, u"the update key %FILE% cannot be read", {{u"FILE", rx::FromUtf8(keyFile)}});
        return nullptr;
    }
    EVP_PKEY* key = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        // The key is null when the PEM could not be read; EVP_PKEY_free accepts that.
        EVP_PKEY_free(key);
        if (why)
            *why = WizardText(402, u"the update key %FILE% is no Ed25519 public key", {{u"FILE", rx::FromUtf8(keyFile)}});
        return nullptr;
    }
    return key;
}

}  // namespace

// Tells in advance whether a key file can be used, with the same reasons in why as a real check
// would give.
bool UpdateKeyReads(const std::string& keyFile, std::string* why) {
    EVP_PKEY* key = LoadUpdateKey(keyFile, why);
    EVP_PKEY_free(key);
    return key != nullptr;
}

// Checks a raw Ed25519 signature over the whole of data. When the key does not load, why keeps
// LoadUpdateKey's reason; every later failure gives the one text about a signature that does not
// match.
bool VerifyUpdateSignature(const std::string& data, const std::string& sig, const std::string& keyFile,
                           std::string* why) {
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    EVP_PKEY* key = LoadUpdateKey(keyFile, why);
    if (!key) return false;
    bool ok = false;
    // An Ed25519 signature is exactly 64 bytes. Hex text or a single added line end, 65 bytes, is
    // refused without asking OpenSSL.
    if (sig.size() == 64) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // The digest argument stays null because Ed25519 hashes the message itself and OpenSSL
        // accepts no other digest with it. Results are compared with 1, as errors can be negative
        // and would otherwise count as true.
        ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
             EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                              reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
        EVP_MD_CTX_free(ctx);
    }
    EVP_PKEY_free(key);
    return ok ? true : fail(WizardText(399, u"the signature of the downloaded Driver.ini does not match"));
}

// Reads the ini once, checks those bytes and hands out the same buffer, so what the caller parses
// is what was signed. On failure bytes is left untouched. Without keyFile the key comes from
// UpdateKeyFile.
bool ReadSignedDriverIni(const std::u16string& iniPath, std::string* bytes, const std::string* keyFile,
                         std::string* why) {
    std::string path = rx::MapPath(iniPath), data, sig;
    if (path.empty() || !ReadAll(path, &data)) {
        if (why) *why = WizardText(397, u"the Driver.ini cannot be read");
        return false;
    }
    // Kept apart from a failed check, so that a file without a signature gets a reason of its own.
    if (!ReadAll(path + ".sig", &sig)) {
        if (why) *why = WizardText(398, u"the Driver.ini is not signed");
        return false;
    }
    if (!VerifyUpdateSignature(data, sig, keyFile ? *keyFile : UpdateKeyFile(), why)) return false;
    if (bytes) *bytes = std::move(data);
    return true;
}

// Maps each CompURL to its lowercase digest and leaves out any address without exactly one valid
// digest. An address missing from the map therefore means "no digest known", not "nothing to
// check".
std::map<std::u16string, std::string> ComponentDigests(const std::string& iniBytes) {
    rx::IniFile ini = rx::IniFile::Parse(iniBytes);
    std::map<std::u16string, std::string> out;
    std::map<std::u16string, bool> conflict;
    for (const std::u16string& section : ini.Sections()) {
        if (section.size() < 6 || !rx::IniFile::NameEquals(section.substr(0, 5), u"Comp.")) continue;
        const std::u16string* url = ini.Find(section, u"CompURL");
        if (!url || url->empty()) continue;
        const std::u16string* digest = ini.Find(section, u"CompSHA256");
        if (!digest) {
            // Searching from position 5 skips the dot in "Comp.". "Comp.1.OS1100" has its next dot
            // at 6 and falls back to "Comp.1"; "Comp.1" itself has none. A section's own malformed
            // digest does not fall back, as the entry was found.
            size_t dot = section.find(u'.', 5);
            if (dot != std::u16string::npos) digest = ini.Find(section.substr(0, dot), u"CompSHA256");
        }
        std::string d = digest ? Lower(rx::ToUtf8(*digest)) : std::string();
        if (!IsDigest(d)) d.clear();
        // A missing digest is recorded as empty text and compared like the others. Two sections
        // with the same address, one with a digest and one without, are thus in conflict too.
        auto it = out.find(*url);
        if (it == out.end())
            out[*url] = d;
        else if (it->second != d)
            conflict[*url] = true;
    }
    // Cleared after the loop, so that every section is compared with the first digest seen and a
    // later one cannot bring a disputed address back.
    for (const auto& c : conflict) out[c.first].clear();
    for (auto it = out.begin(); it != out.end();) it = it->second.empty() ? out.erase(it) : std::next(it);
    return out;
}

// Returns 64 lowercase hex digits, the form ComponentDigests gives, so the two can be compared
// directly. Every failure gives empty text, which callers must not take for a digest.
std::string Sha256OfFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buf(1 << 16);
    size_t n;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0) ok = EVP_DigestUpdate(ctx, buf.data(), n) == 1;
    // fread returns 0 at the end of the file and on an error alike. Without this test a file read
    // halfway would get a digest of its first part.
    ok = ok && !std::ferror(f);
    std::fclose(f);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, md, &len) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // The high half of each byte comes first: 0xAF becomes "af".
    for (unsigned i = 0; i < len; ++i) {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

// Unpacks entry by entry and stops at the first that breaks a rule. Files written before that stay
// in folder, so any result but UNPACK_OK leaves it partly filled. The folder itself has to exist
// already.
int UnpackPackage(const std::string& archivePath, const std::string& folder, std::string* why,
                  UnpackProblem* problem) {
    // The default is 256 << 20, or 268435456 bytes, for all entries together. The steady clock
    // keeps the time limit independent of changes to the system time.
    const long long maxBytes = Setting(u"UpdateUnpackLimit", 256LL << 20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Setting(u"UpdateUnpackTimeout", 600));
    constexpr int kMaxEntries = 20000;
    archive* a = archive_read_new();
    // Packing formats only: never mtree, whose entries can name local files.
    archive_read_support_format_zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_cab(a);
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    std::string entryName;
    UnpackRule kind = UnpackRule::None;
    int writeError = 0;
    // Turns the outcome into text and problem fields in one place. It reads entryName, kind and
    // writeError as they stand when called, so they must be set before.
    auto done = [&](int result, const char* text) {
        // Overrides the kind set in the loop: a first header that cannot be read is noted there as
        // damaged but reported as no archive.
        if (result == UNPACK_NOT_ARCHIVE) kind = UnpackRule::NotArchive;
        if (why && result != UNPACK_OK) {
            if (result == UNPACK_NOT_ARCHIVE)
                *why = "the package is no zip or cabinet archive";
            else if (entryName.empty())
                *why = std::string("the package ") + text;
            else
                *why = "the package entry " + entryName + " " + text;
            if (writeError) *why += std::string(": ") + std::strerror(writeError);
        }
        if (problem) {
            problem->rule = result == UNPACK_OK ? UnpackRule::None : kind;
            problem->entry = entryName;
            problem->error = writeError;
        }
        return result;
    };
    if (archive_read_open_filename(a, archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
        archive_read_free(a);
        return done(UNPACK_NOT_ARCHIVE, "");
    }
    const char* rule = "";
    int result = UNPACK_OK, entries = 0;
    long long total = 0;
    archive_entry* e = nullptr;
    std::vector<char> buf(1 << 16);
    for (;;) {
        int rc = archive_read_next_header(a, &e);
        if (rc == ARCHIVE_EOF) break;
        // A warning still delivers a usable header, so the entry goes on to the checks below.
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            // entries counts the headers read so far. A failure on the very first means this is no
            // archive; after at least one it means a damaged archive.
            result = entries ? UNPACK_REFUSED : UNPACK_NOT_ARCHIVE;
            rule = "is damaged";
            kind = UnpackRule::Damaged;
            break;
        }
        if (++entries > kMaxEntries) {
            result = UNPACK_TOO_LARGE;
            // The count concerns the whole package, so the name of the previous entry must not
            // appear in the message.
            entryName.clear();
            rule = "holds too many entries";
            kind = UnpackRule::TooManyEntries;
            break;
        }
        std::vector<std::string> parts;
        const char* name = archive_entry_pathname(e);
        entryName = name ? name : "";
        mode_t type = archive_entry_filetype(e);
        if (!name || !SafeName(name, &parts)) {
            result = UNPACK_REFUSED;
            rule = "leaves its folder: refused";
            kind = UnpackRule::LeavesFolder;
            break;
        }
        // Hard links are asked for separately because their file type can read as a regular file.
        if (archive_entry_hardlink(e) || archive_entry_symlink(e) || (type != AE_IFREG && type != AE_IFDIR)) {
            result = UNPACK_REFUSED;
            rule = "is a link or device: refused";
            kind = UnpackRule::LinkOrDevice;
            break;
        }
        // Every folder along the way: made owner-only, or an existing real
        // folder (never a link).
        std::string path = folder;
        // In a folder entry every part is a folder; in a file entry the last part is the file:
        // "deep/er/file.txt" makes two folders. SafeName has ensured at least one part, so the
        // subtraction cannot wrap.
        size_t folders = type == AE_IFDIR ? parts.size() : parts.size() - 1;
        for (size_t i = 0; i < folders && result == UNPACK_OK; ++i) {
            path += "/" + parts[i];
            struct stat st;
            // lstat does not follow links, so a link to a folder is refused here where stat would
            // accept it.
            if (mkdir(path.c_str(), 0700) != 0 && !(lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
                result = UNPACK_WRITE_FAILED;
                rule = "passes a link or cannot be made: refused";
                kind = UnpackRule::FolderRefused;
            }
        }
        if (result != UNPACK_OK) break;
        if (type == AE_IFDIR) continue;
        path += "/" + parts.back();
        // The stated size is compared with what is left of the limit, before the file is made.
        // Subtracting avoids an overflow with a huge stated size. Some entries state none, so the
        // real bytes are counted below as well.
        if (archive_entry_size_is_set(e) && archive_entry_size(e) > maxBytes - total) {
            result = UNPACK_TOO_LARGE;
            rule = "unpacks beyond the size limit";
            kind = UnpackRule::TooLarge;
            break;
        }
        // O_EXCL makes a second entry of the same name fail with EEXIST instead of replacing the
        // first.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int e = errno;
            result = e == EEXIST ? UNPACK_REFUSED : UNPACK_WRITE_FAILED;
            rule = e == EEXIST ? "would replace a file: refused" : "cannot be written";
            kind = e == EEXIST ? UnpackRule::WouldReplace : UnpackRule::NotWritten;
            if (e != EEXIST) writeError = e;
            break;
        }
        for (;;) {
            la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
            if (n == 0) break;
            // Every negative result ends the unpacking, libarchive's warnings included, unlike for
            // headers above.
            if (n < 0) {
                result = UNPACK_REFUSED;
                rule = "is damaged";
                kind = UnpackRule::Damaged;
                break;
            }
            total += n;
            // Checked before the block is written, so the data on disk never exceeds the limit.
            // Reaching it exactly is allowed.
            if (total > maxBytes) {
                result = UNPACK_TOO_LARGE;
                rule = "unpacks beyond the size limit";
                kind = UnpackRule::TooLarge;
                break;
            }
            // The time is looked at once per data block, so a run can pass the deadline by the
            // work on one block.
            if (std::chrono::steady_clock::now() > deadline) {
                result = UNPACK_TIMEOUT;
                rule = "takes longer to unpack than allowed";
                kind = UnpackRule::TooSlow;
                break;
            }
            for (la_ssize_t off = 0; off < n;) {
                ssize_t w = write(fd, buf.data() + off, static_cast<size_t>(n - off));
                if (w <= 0) {
                    result = UNPACK_WRITE_FAILED;
                    rule = "cannot be written";
                    kind = UnpackRule::NotWritten;
                    // A write that returns 0 sets no errno, so a full disk is reported in its
                    // place.
                    writeError = w < 0 ? errno : ENOSPC;
                    break;
                }
                off += w;
            }
            if (result != UNPACK_OK) break;
        }
        // Some file systems report a failed write only at close. The file is closed on every path,
        // but an earlier failure keeps its own reason.
        if (close(fd) != 0 && result == UNPACK_OK) {
            result = UNPACK_WRITE_FAILED;
            rule = "cannot be written";
            kind = UnpackRule::NotWritten;
            writeError = errno;
        }
        if (result != UNPACK_OK) break;
    }
    archive_read_free(a);
    // An archive that opens but holds no entries counts as no archive, so an empty package cannot
    // pass as unpacked.
    if (result == UNPACK_OK && entries == 0) result = UNPACK_NOT_ARCHIVE;
    return done(result, rule);
}
