// The working copy of a form file a job makes. The job writes the form
// beside its place, in a file named for the writing process (the platform's
// owned temporaries, rx::OwnedTempPrefix), and the copy takes the form's
// place whole when the job ends well (pcl5e/spool/src/gsrd.cpp). A copy
// whose process ended (a job killed while it made a form) is removed the
// next time a form of that folder is made or used, or the forms list is
// read; a copy of a process still running is never touched.
//
// Header-only: the spool-record interpreter that makes forms and the
// printer-interface library that lists and uses them.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace rxform {

// Earlier builds wrote the copy as "<form file>.~new"; no process of this
// build makes such a name, so those left in a forms folder are leftovers.
inline constexpr char16_t kEarlierCopyPattern[] = u"*.ztf.~new";
// The lead of the platform's owned temporaries (rx::OwnedTempPrefix).
inline constexpr std::u16string_view kOwnedLead = u".rxtmp-";

// The length of a path's folder part, its last backslash (or slash)
// included; 0 for a name without a folder.
inline size_t FormFolderLength(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? 0 : slash + 1;
}

// The working copy's Windows path for the form file at `path`, in the same
// folder: "<folder>.rxtmp-<process>-<n>-<name>.~new", or without the name
// when that is too long for a path; empty when neither fits in `cchMax`
// characters (the terminating zero included).
inline std::u16string FormWorkingCopyPath(const std::u16string& path, size_t cchMax) {
    static std::atomic<unsigned> counter{0};
    const size_t folder = FormFolderLength(path);
    const std::u16string lead = path.substr(0, folder) + rx::FromUtf8(rx::OwnedTempPrefix()) +
                                rx::FromUtf8(std::to_string(++counter));
    std::u16string copy = lead + u"-" + path.substr(folder) + u".~new";
    if (copy.size() < cchMax) return copy;
    copy = lead + u".~new";
    return copy.size() < cchMax ? copy : std::u16string();
}

// Removes the working copies that ended processes left in the folder of the
// form file at `path` (a Windows path), and the copies of earlier builds;
// the number removed.
inline int RemoveAbandonedFormCopies(const std::u16string& path) {
    const size_t folder = FormFolderLength(path);
    if (folder == 0) return 0;
    const std::u16string winFolder = path.substr(0, folder);
    const std::string linuxFolder = rx::MapPath(winFolder);
    if (linuxFolder.empty()) return 0;
    int removed = rx::RemoveAbandonedTemporaries(linuxFolder);
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW((winFolder + kEarlierCopyPattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return removed;
    do {
        // (A working copy of this build ends so too: its process decides.)
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (std::u16string_view(fd.cFileName).substr(0, kOwnedLead.size()) == kOwnedLead) continue;
        if (DeleteFileW((winFolder + fd.cFileName).c_str())) ++removed;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return removed;
}

}  // namespace rxform
