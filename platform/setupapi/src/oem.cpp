// OEM INF copies in the system's INF folder.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "rx/faults.h"
#include "rx/paths.h"
#include "setupint.h"

using namespace rx::setup;

namespace {

// Copies an INF into the system's INF folder as "oem<n>.inf" and hands back the resulting Windows
// path. The source is read and parsed before the folder is touched; a scan of the folder then
// yields either the number of an identical copy or the highest number in use. A new copy takes a
// number above that, and in both cases a companion .PNF is written before the name is returned.
// Failures set the last error, except that a failed companion does not fail the copy.
bool ReadAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A write may take only part of the bytes, so the loop goes on from where it stopped, and repeats
// a call interrupted by a signal. After a failed write, errno tells the caller why.
bool WriteAll(int fd, const std::string& bytes) {
    for (size_t off = 0; off < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// "oem<n>.inf" -> n, or -1.
long OemNumber(const std::string& name) {
    if (name.size() < 8 || !EqualNoCase(name.substr(0, 3), "oem") || !EqualNoCase(name.substr(name.size() - 4), ".inf"))
        return -1;
    // Seven characters are prefix and extension, so "oem12.inf" leaves 9 - 7 = 2 digits.
    std::string digits = name.substr(3, name.size() - 7);
    // Five digits at most keeps the number below 100000, the bound of the naming loops further
    // down.
    if (digits.empty() || digits.size() > 5) return -1;
    long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

BOOL SetupCopyOEMInfA(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation, DWORD OEMSourceMediaType, DWORD CopyStyle,
                      PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize, PDWORD RequiredSize,
                      PSTR* DestinationInfFileNameComponent) {
    // Cleared first, so that each failure return leaves the caller with null.
    if (DestinationInfFileNameComponent) *DestinationInfFileNameComponent = nullptr;
    if (!SourceInfFileName || OEMSourceMediaType > SPOST_URL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string src = ToLinux(SourceInfFileName), bytes;
    if (src.empty() || !ReadAll(src, bytes)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    InfFile check;
    UINT line = 0;
    // Parsing serves only as a check: a file that does not parse is refused with the parser's code
    // before anything is written.
    if (DWORD rc = ParseInf(bytes, check, &line); rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return FALSE;
    }
    const std::string dir = rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\inf"));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // An identical INF keeps the name it was given before.
    long found = -1, highest = -1;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            long n = OemNumber(e->d_name);
            if (n < 0) continue;
            if (n > highest) highest = n;
            std::string other;
            // Files are read only until the first match, but the highest number is still taken
            // over the whole folder.
            if (found < 0 && ReadAll(dir + "/" + e->d_name, other) && other == bytes) found = n;
        }
        ::closedir(d);
    }
    // With this style an identical copy is reported as an error, and the destination buffer is
    // left alone.
    if (found >= 0 && (CopyStyle & SP_COPY_NOOVERWRITE)) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    long number = found;
    if (number < 0) {
        // The copy is written whole into an unnamed file of the folder first
        // and then given the first free name: a copy cut short (killed, the
        // disk full) leaves no empty or half "oem<n>.inf" behind, which no
        // later copy would take the place of. Where the folder's file system
        // has no unnamed files, the name is taken first and removed again
        // when the write fails.
        int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        const bool unnamed = fd >= 0;
        if (unnamed) {
            bool ok = !rx::FaultWrite(dir + "/oem" + std::to_string(highest + 1) + ".inf") && WriteAll(fd, bytes);
            if (!ok) {
                // Saved before the close, which may overwrite errno.
                const int e = errno;
                ::close(fd);
                SetLastError(e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
                return FALSE;
            }
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            // Gaps are not reused: with oem3.inf and oem7.inf present, the first try is oem8.inf.
            for (long n = highest + 1; n < 100000; ++n) {
                std::string path = dir + "/oem" + std::to_string(n) + ".inf";
                // Following the /proc link gives the open unnamed file a name. linkat does not
                // replace an existing file, so a number taken since the scan gives EEXIST and the
                // next one is tried.
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    number = n;
                    break;
                }
                if (errno == EEXIST) continue;
                const int e = errno;
                ::close(fd);
                SetLastError(e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
                return FALSE;
            }
            ::close(fd);
        }
        for (long n = highest + 1; !unnamed && n < 100000; ++n) {
            std::string path = dir + "/oem" + std::to_string(n) + ".inf";
            // O_EXCL makes creating the file and claiming its name one step, so two copies running
            // at once cannot share a number.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) {
                SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
                return FALSE;
            }
            bool ok = !rx::FaultWrite(path) && WriteAll(fd, bytes);
            int e = errno;
            // The close stands first in the condition so that it runs even after a failed write;
            // an error it reports also fails the copy.
            ok = ::close(fd) == 0 && ok;
            if (!ok) {
                ::unlink(path.c_str());
                SetLastError(e == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
                return FALSE;
            }
            number = n;
            break;
        }
        // Reached when no number below 100000 was free.
        if (number < 0) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
    }
    // The precompiled companion records where the INF came from.
    std::string location = OEMSourceMediaType == SPOST_PATH && OEMSourceMediaLocation ? OEMSourceMediaLocation
                           : OEMSourceMediaType == SPOST_NONE                          ? std::string()
                                                                                        : std::string(SourceInfFileName);
    {
        std::string pnf = dir + "/oem" + std::to_string(number) + ".PNF";
        // Written aside and renamed, so the .PNF name never shows a half-written file. A reused
        // INF gets its companion rewritten with the source of this call.
        std::string tmp = pnf + ".new";
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (rx::FaultWrite(pnf)) out.setstate(std::ios::failbit);
        out << "RXPNF1\r\nSource=" << SourceInfFileName << "\r\nLocation=" << location << "\r\n";
        // Closing flushes the stream, so a late write error is seen by the test below.
        out.close();
        if (!out || ::rename(tmp.c_str(), pnf.c_str()) != 0) ::unlink(tmp.c_str());
    }
    std::string name = "C:\\WINDOWS\\inf\\oem" + std::to_string(number) + ".inf";
    // For oem12.inf the path has 24 characters, so 25 is reported. When the buffer is too small
    // the installed copy stays, and a repeated call finds it as identical.
    if (RequiredSize) *RequiredSize = static_cast<DWORD>(name.size() + 1);
    if (DestinationInfFileName) {
        if (DestinationInfFileNameSize < name.size() + 1) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(DestinationInfFileName, name.c_str(), name.size() + 1);
        // The component points into the caller's own buffer, just past the last backslash, and so
        // lives only as long as that buffer.
        if (DestinationInfFileNameComponent)
            *DestinationInfFileNameComponent = DestinationInfFileName + name.rfind('\\') + 1;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
