// The verified update download: a newer Driver.ini and its packages, each
// checked before anything of the installation changes.
//
// - The Driver.ini at the URL is taken only with a detached Ed25519
//   signature of its bytes at the URL followed by ".sig" (64 raw bytes),
//   checked against a public key file (PEM).
// - It is newer when its [Common] DriverDate is later than the media's.
// - Each [Comp.N] with a CompURL is taken only when the SHA-256 of the
//   downloaded package equals the signed Driver.ini's CompSHA256.
// - Packages are zip or cabinet archives unpacked over a copy of the media's
//   driver folder: regular files and folders only, no absolute or ".." path,
//   at most kMaxUnpackedBytes in all. No downloaded program is run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "rx/wintypes.h"

inline constexpr uint64_t kMaxUnpackedBytes = uint64_t{256} << 20;
inline constexpr int kMaxArchiveEntries = 10000;

// Lowercase hexadecimal SHA-256 of the bytes.
std::string Sha256Hex(const std::string& bytes);
// 1 when signature is a valid Ed25519 signature of message under the PEM
// public key file; else 0 and why in error.
int VerifyEd25519(const std::string& message, const std::string& signature, const std::string& keyFile,
                  std::string& error);
// Unpacks an archive (bytes) below folder (a Linux path) by the rules above;
// 0 and why in error on the first refused entry (what was unpacked stays:
// the caller empties the folder).
int UnpackPackage(const std::string& archive, const std::string& folder, std::string& error);
// Fetches a URL whole over the WinINet layer; 0 and why in error.
int FetchUrl(const std::string& url, std::string& body, std::string& error, unsigned timeoutMs = 60000);

// The newer Driver.ini at url, taken only with its valid signature at
// url + ".sig" under keyFile; 0 with why in error (and *netError set when a
// transfer failed).
int GetNewestDriverInfo(const std::string& url, const std::string& keyFile, std::string& ini, std::string& error,
                        unsigned timeoutMs = 60000, int* netError = nullptr);

// The update download. mediaDrivers: the media's driver folder (Linux path);
// latest: the LatestDriver work folder (Linux path, emptied first). *newer
// gets the number of newer components. 1 when the newer Driver.ini and its
// packages are checked and unpacked into latest (or nothing is newer, with
// *newer 0); 0 with a clear message in error, latest emptied. Every
// transfer has timeoutMs.
// progress (when given) gets percentages as the steps end. *netError is set
// when a transfer failed (rather than a check).
using DownloadProgressFn = void (*)(void* context, int percent);
int DownloadNewestDriver(const std::string& url, const std::string& keyFile, const std::string& mediaDrivers,
                         const std::string& latest, int* newer, std::string& error, unsigned timeoutMs = 60000,
                         DownloadProgressFn progress = nullptr, void* context = nullptr, int* netError = nullptr);

// ---- the download step of the wizard's update --------------------------------------

// What DrvMang::WebDownload fetches; empty fields take the setup manager's
// values (Setup.ini DriverListURL, the key file "UpdateKey.pem" beside the
// setup INI or the state root's [System] UpdateKey, the driver folder, the
// LatestDriver work folder).
struct WebDownloadRequest {
    std::string url, keyFile, mediaDrivers, latest;
    unsigned timeoutMs = 60000;
    std::string error;  // out: why the download failed
};

// The download page of the wizard (installer/pages, progresspages.h).
class PageDownloading;

// The record the download worker shares with DrvMang::WebDownload.
struct DOWNLOADRECORD {
    PageDownloading* page;
    void* arg;  // a WebDownloadRequest, or null
    int result;
    int netError;
    int newer;
    class DrvMang* manager;
};
DWORD threadWebDownload(DOWNLOADRECORD* record);

// How the program restarts itself after an update found nothing newer: the
// application's RestartSelf by default; a front door installs its own.
using RestartHandler = void (*)();
void SetRestartHandler(RestartHandler handler);
