// The common file dialogs, answered by the responder; the checks the flags
// ask for run here against the state root's files (rx::MapPath).
#include <filesystem>
#include <system_error>

#include "rx/commdlg.h"
#include "rx/paths.h"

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
    q.directory = Bounded(ofn->lpstrInitialDir, 32768);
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
        std::u16string path = a.path;
        std::u16string ext = Extension(path);
        if (ext.empty() && !q.defaultExtension.empty() && path.back() != u'.') path += u"." + q.defaultExtension;
        size_t nameAt = NameStart(path);
        std::u16string folder = nameAt ? path.substr(0, nameAt - 1) : std::u16string();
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
