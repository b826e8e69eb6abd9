// The common file dialogs, answered by the responder; the checks the flags
// ask for run here against the state root's files (rx::MapPath).
#include <filesystem>
#include <system_error>
#include <vector>

#include "rx/commdlg.h"
#include "rx/paths.h"
#include "rx/process.h"

#include "internal.h"
#include "question.h"

namespace rx::ui::detail {

namespace {

thread_local DWORD g_commDlgError = 0;

bool Exists(const std::u16string& winPath, bool folder) {
    std::string p = rx::MapPath(std::u16string_view(winPath));
    if (p.empty()) return false;
    std::error_code ec;
    return folder ? std::filesystem::is_directory(p, ec) : std::filesystem::is_regular_file(p, ec);
}

size_t NameStart(const std::u16string& path) {
    size_t s = path.find_last_of(u"\\/:");
    return s == std::u16string::npos ? 0 : s + 1;
}

std::u16string Extension(const std::u16string& path) {
    size_t name = NameStart(path);
    size_t dot = path.rfind(u'.');
    return (dot == std::u16string::npos || dot < name) ? std::u16string() : path.substr(dot + 1);
}

std::u16string Bounded(LPCWSTR s, size_t max) {
    std::u16string out;
    if (!s) return out;
    for (size_t i = 0; i < max && s[i]; ++i) out += s[i];
    return out;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
bool HasDrive(const std::u16string& p) {
    return p.size() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
}

// The folder part of a path ("C:\forms" of "C:\forms\a.ztf", "C:\" of
// "C:\a.ztf"); empty when the path names no folder.
std::u16string FolderOf(const std::u16string& path) {
    const size_t nameAt = NameStart(path);
    if (nameAt == 0) return {};
    std::u16string folder = path.substr(0, nameAt);
    if (folder.size() > 1 && IsSeparator(folder.back()) && !(folder.size() == 3 && HasDrive(folder)))
        folder.pop_back();
    return folder;
}

// The folder the dialog shows first, as the system chooses it: the folder
// of the file name it was given, else its initial folder, else the
// process's current folder.
std::u16string ShownFolder(const std::u16string& file, LPCWSTR initialDir) {
    std::u16string folder = FolderOf(file);
    if (folder.empty()) folder = Bounded(initialDir, 32768);
    if (folder.empty()) {
        WCHAR cur[MAX_PATH] = {};
        const DWORD n = GetCurrentDirectoryW(MAX_PATH, cur);
        if (n > 0 && n < MAX_PATH) folder.assign(cur, n);
    }
    return folder;
}

// What a typed name stands for in the dialog's folder: a full path stays as
// it is; a name, or a relative path, is joined to the folder, and "." and
// ".." are resolved as the file system would (never above the folder's
// root); a path from the root ("\x") takes the drive of the folder.
std::u16string Resolved(const std::u16string& typed, const std::u16string& folder) {
    const bool unc = typed.size() >= 2 && IsSeparator(typed[0]) && IsSeparator(typed[1]);
    if (HasDrive(typed) || unc || folder.empty()) return typed;
    if (!typed.empty() && typed[0] == u'/') return typed;  // a path of the host's file system
    const char16_t sep = folder.find(u'\\') != std::u16string::npos || HasDrive(folder) ? u'\\' : u'/';
    // The root the result keeps: "C:\", "\\server\share\" or "/".
    std::u16string root, rest;
    if (HasDrive(folder)) {
        root = folder.substr(0, 2) + sep;
        rest = folder.substr(2);
    } else if (folder.size() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
        size_t share = folder.find_first_of(u"\\/", 2);
        share = share == std::u16string::npos ? folder.size() : folder.find_first_of(u"\\/", share + 1);
        if (share == std::u16string::npos) share = folder.size();
        root = folder.substr(0, share) + sep;
        rest = share < folder.size() ? folder.substr(share) : std::u16string();
    } else if (!folder.empty() && IsSeparator(folder[0])) {
        root = std::u16string(1, sep);
        rest = folder;
    } else {
        rest = folder;  // a relative folder: kept as it is
    }
    std::u16string joined = !typed.empty() && IsSeparator(typed[0]) ? typed : rest + sep + typed;
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i <= joined.size()) {
        size_t j = i;
        while (j < joined.size() && !IsSeparator(joined[j])) ++j;
        std::u16string part = joined.substr(i, j - i);
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::u16string out = root;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += sep;
        out += parts[k];
    }
    return out;
}

bool HasWildcard(const std::u16string& name) { return name.find_first_of(u"*?") != std::u16string::npos; }

BOOL FileDialog(LPOPENFILENAMEW ofn, bool save) {
    g_commDlgError = 0;
    if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)) {
        g_commDlgError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        g_commDlgError = CDERR_INITIALIZATION;
        return FALSE;
    }
    HWND owner = (ofn->hwndOwner && IsWindow(ofn->hwndOwner)) ? ofn->hwndOwner : nullptr;
    Request q;
    q.kind = save ? RequestKind::SaveFile : RequestKind::OpenFile;
    q.window = owner;
    q.title = ofn->lpstrTitle ? FromW(ofn->lpstrTitle) : (save ? u"名前を付けて保存" : u"開く");
    q.path = Bounded(ofn->lpstrFile, ofn->nMaxFile);
    q.directory = ShownFolder(q.path, ofn->lpstrInitialDir);
    q.defaultExtension = Bounded(ofn->lpstrDefExt, 260);
    q.filterIndex = ofn->nFilterIndex;
    q.style = ofn->Flags;
    if (ofn->lpstrFilter) {
        // Pairs of texts (description, pattern), ended by an empty text.
        const WCHAR* f = ofn->lpstrFilter;
        for (int n = 0; n < 1000 && *f; ++n) {
            std::u16string desc = Bounded(f, 32768);
            f += desc.size() + 1;
            if (!*f) {
                q.filters.emplace_back(std::move(desc), std::u16string());
                break;
            }
            std::u16string pattern = Bounded(f, 32768);
            f += pattern.size() + 1;
            q.filters.emplace_back(std::move(desc), std::move(pattern));
        }
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        Response a;
        {
            Question box(owner, q.title, u"", {IDOK, IDCANCEL}, IDOK);
            q.window = box.Window() ? box.Window() : owner;
            a = Ask(q);
        }
        if (a.answer == 0 || a.path.empty()) return FALSE;
        // A name typed without its folder is a file of the folder shown.
        std::u16string path = Resolved(a.path, q.directory);
        // A pattern chooses what the folder shows, and a folder is opened:
        // the dialog stays, for the name.
        if (HasWildcard(path.substr(NameStart(path)))) {
            if (!FolderOf(path).empty()) q.directory = FolderOf(path);
            q.path = path.substr(NameStart(path));
            continue;
        }
        if (Exists(path, true)) {
            q.directory = path;
            continue;
        }
        std::u16string ext = Extension(path);
        if (ext.empty() && !q.defaultExtension.empty() && path.back() != u'.') path += u"." + q.defaultExtension;
        size_t nameAt = NameStart(path);
        std::u16string folder = FolderOf(path);
        q.path = path;
        if ((ofn->Flags & OFN_PATHMUSTEXIST) && !folder.empty() && !Exists(folder, true)) {
            MessageBoxW(owner, (path + u"\nパスが存在しません。\nパスを確認してください。").c_str(), q.title.c_str(),
                        MB_OK | MB_ICONWARNING);
            continue;
        }
        bool exists = Exists(path, false);
        if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
            MessageBoxW(owner, (path + u"\nファイルが見つかりません。\nファイル名を確認してください。").c_str(),
                        q.title.c_str(), MB_OK | MB_ICONWARNING);
            continue;
        }
        if (!save && (ofn->Flags & OFN_CREATEPROMPT) && !exists &&
            MessageBoxW(owner, (path + u" は存在しません。\n作成しますか?").c_str(), q.title.c_str(),
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
            continue;
        if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists &&
            MessageBoxW(owner, (path + u" は既に存在します。\n上書きしますか?").c_str(), q.title.c_str(),
                        MB_YESNO | MB_ICONWARNING) != IDYES)
            continue;
        if (path.size() + 1 > ofn->nMaxFile || path.size() > 0xFFFF) {
            g_commDlgError = FNERR_BUFFERTOOSMALL;
            if (ofn->nMaxFile >= 1) ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(path.size() + 1, 0xFFFF));
            return FALSE;
        }
        CopyOut(path, ofn->lpstrFile, static_cast<int>(ofn->nMaxFile));
        ofn->nFileOffset = static_cast<WORD>(nameAt);
        std::u16string finalExt = Extension(path);
        ofn->nFileExtension = finalExt.empty() ? 0 : static_cast<WORD>(path.size() - finalExt.size());
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0)
            CopyOut(path.substr(nameAt), ofn->lpstrFileTitle, static_cast<int>(std::min<DWORD>(ofn->nMaxFileTitle, 0x7FFFFFFF)));
        if (a.filterIndex) ofn->nFilterIndex = a.filterIndex;
        ofn->Flags &= ~static_cast<DWORD>(OFN_EXTENSIONDIFFERENT | OFN_READONLY);
        if (!q.defaultExtension.empty() && !EqualsNoCase(finalExt, q.defaultExtension))
            ofn->Flags |= OFN_EXTENSIONDIFFERENT;
        return TRUE;
    }
    return FALSE;
}

}  // namespace

}  // namespace rx::ui::detail

BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return rx::ui::detail::FileDialog(lpofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return rx::ui::detail::FileDialog(lpofn, true); }
DWORD CommDlgExtendedError() { return rx::ui::detail::g_commDlgError; }
