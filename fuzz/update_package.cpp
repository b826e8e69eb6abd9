// Fuzz target of the update downloads' checks. Input: a little-endian u16
// length, that many bytes of a Driver.ini, and the rest a package archive.
// - Every digest the Driver.ini names is 64 lower-case hex digits.
// - The Driver.ini signed with the fuzzer's key verifies, beside it as
//   Driver.ini.sig too; with one bit of the signature changed, or the
//   archive's first 64 bytes as its signature, it does not.
// - The archive unpacks into a fresh folder or is refused: nothing but
//   plain files and folders below that folder, within the size limit.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzzroot.h"
#include "updatecheck.h"

using fuzzsupport::Check;
namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kLimit = 1 << 20;  // the unpack limit set for the run

EVP_PKEY* Key(const std::string& pemFile) {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!c || EVP_PKEY_keygen_init(c) != 1 || EVP_PKEY_keygen(c, &key) != 1) std::abort();
    EVP_PKEY_CTX_free(c);
    FILE* f = std::fopen(pemFile.c_str(), "wb");
    if (!f || PEM_write_PUBKEY(f, key) != 1) std::abort();
    std::fclose(f);
    return key;
}

std::string Sign(EVP_PKEY* key, const std::string& data) {
    unsigned char sig[64];
    size_t len = sizeof sig;
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    if (!c || EVP_DigestSignInit(c, nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(c, sig, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        std::abort();
    EVP_MD_CTX_free(c);
    return std::string(reinterpret_cast<char*>(sig), len);
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = fuzzsupport::StateRoot("update_package");
    static const std::string pem = root + "/UpdateKey.pem";
    static EVP_PKEY* const key = [] {
        Put(root + "/system.ini", "[System]\r\nUpdateUnpackLimit=" + std::to_string(kLimit) + "\r\n");
        fs::create_directories(root + "/drive_c/dl");
        return Key(pem);
    }();
    if (size < 2) return 0;
    size_t iniLen = data[0] | static_cast<size_t>(data[1]) << 8;
    if (iniLen > size - 2) iniLen = size - 2;
    const std::string ini(reinterpret_cast<const char*>(data) + 2, iniLen);
    const std::string archive(reinterpret_cast<const char*>(data) + 2 + iniLen, size - 2 - iniLen);

    for (const auto& [url, digest] : ComponentDigests(ini)) {
        Check(!url.empty() && digest.size() == 64);
        for (char c : digest) Check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }

    const std::string sig = Sign(key, ini);
    Check(VerifyUpdateSignature(ini, sig, pem));
    std::string bent = sig;
    bent[data[0] % 64] ^= static_cast<char>(1 << (data[1] & 7));
    Check(!VerifyUpdateSignature(ini, bent, pem));
    Put(root + "/drive_c/dl/Driver.ini", ini);
    Put(root + "/drive_c/dl/Driver.ini.sig", sig);
    std::string bytes;
    Check(ReadSignedDriverIni(u"C:\\dl\\Driver.ini", &bytes, &pem) && bytes == ini);
    Put(root + "/drive_c/dl/Driver.ini.sig", archive.substr(0, 64));
    Check(!ReadSignedDriverIni(u"C:\\dl\\Driver.ini", &bytes, &pem) || archive.substr(0, 64) == sig);

    const std::string pkg = root + "/package.bin";
    Put(pkg, archive);
    Check(Sha256OfFile(pkg).size() == 64);
    const std::string folder = root + "/unpacked";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directory(folder);
    std::string why;
    const int r = UnpackPackage(pkg, folder, &why);
    Check(r <= UNPACK_OK && r >= UNPACK_WRITE_FAILED && (r == UNPACK_OK) == why.empty());
    uintmax_t total = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status st = it->symlink_status();
        Check(fs::is_regular_file(st) || fs::is_directory(st));
        if (fs::is_regular_file(st)) total += it->file_size();
    }
    Check(total <= kLimit);
    fs::remove_all(folder, ec);
    return 0;
}
