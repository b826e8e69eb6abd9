// The licence and readme pages with their button bars.
#include "licensepages.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "ltconfig.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "rx/paths.h"
#include "setupmang.h"

namespace {

const PAGETEXT kLicenseTexts[] = {{1003, 4, kNoText, 2}, {0, 0, 0, 0}};
const PAGETEXT kLicenseSTexts[] = {{1006, 5, kNoText, 0}, {1007, 6, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kReadmeTexts[] = {{0, 0, 0, 0}};
const PAGETEXT kReadmeSTexts[] = {{1143, 10, kNoText, 0}, {1142, 11, kNoText, 0}, {1144, 12, kNoText, 0}, {0, 0, 0, 0}};

const PAGELAYOUT kLicenseLayout[] = {{1003, 0, 1, 1, 25, 18}, {1184, 1, 15, 19.5, 11, 0}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kLicenseSLayout[] = {
    {1005, 1, 2, 1, 16, 0}, {1006, 1, 25, 1, 7, 0}, {1007, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kReadmeLayout[] = {{1186, 0, 0.1, 1, 37, 18}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kReadmeSLayout[] = {
    {1142, 1, 18, 1, 7, 0}, {1143, 1, 25, 1, 7, 0}, {1144, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};

std::u16string IniText(const WCHAR* ini, const std::u16string& key, DWORD size) {
    std::u16string buf(size + 1, u'\0');
    ReadIniString(u"Common", key.c_str(), u"", buf.data(), size, ini);
    buf.resize(std::char_traits<char16_t>::length(buf.c_str()));
    return buf;
}

std::u16string Num(int n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

std::vector<EulaEntry> ReadEulaList(const WCHAR* ini, bool rtlInterface) {
    std::vector<EulaEntry> list;
    std::u16string numText = IniText(ini, u"Num", 32);
    long n = 0;
    for (char16_t c : numText) {
        if (c == u'-' && n == 0) {
            n = -1;
            break;
        }
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c - u'0');
        if (n > kMaxEulaEntries) n = kMaxEulaEntries;
    }
    if (n < 0) n = 0;
    for (int i = 1; i <= n; ++i) {
        EulaEntry e;
        e.name = IniText(ini, u"EULA" + Num(i), 1023);
        e.file = IniText(ini, u"File" + Num(i), 259);
        std::u16string code = IniText(ini, u"EULACode" + Num(i), 9);
        e.lang = ParseLangId(code.c_str());
        if (e.file.empty()) continue;
        if (IsRTLLangId(e.lang) && !rtlInterface) continue;
        list.push_back(std::move(e));
    }
    return list;
}

bool ReadUtf16File(const WCHAR* path, std::u16string& out) {
    std::ifstream f(rx::MapPath(path), std::ios::binary);
    if (!f) return false;
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    out.clear();
    size_t i = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        i = 2;
    for (; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return true;
}

// ---- licence page -----------------------------------------------------------

const PAGETEXT* PageLicense::GetTextTable() const { return kLicenseTexts; }

BOOL PageLicense::CreateChild(HWND parent, const RECT& area) {
    RECT r = area;
    r.left = 196;
    if (!PageCore::CreateChild(parent, r)) return FALSE;
    LayoutControls(kLicenseLayout);
    return TRUE;
}

void PageLicense::RefreshExtraTexts() {
    if (!hwnd_) return;
    SetupMang& setup = TheSetupMang();
    std::u16string ini = setup.GetLangDir() + u"\\EULA\\EULA.ini";
    list_ = ReadEulaList(ini.c_str(), setup.IsRTLLanguage() != 0);
    HWND combo = GetDlgItem(1184);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    WORD want = setup.licenceLang ? setup.licenceLang : setup.GetCurLangId();
    preselected_ = -1;
    for (size_t i = 0; i < list_.size(); ++i) {
        LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list_[i].name.c_str()));
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        if (list_[i].lang == want) preselected_ = static_cast<int>(i);  // the later of equal codes
    }
    if (preselected_ < 0)
        for (size_t i = 0; i < list_.size(); ++i)
            if ((list_[i].lang & 0x3FF) == (want & 0x3FF)) {
                preselected_ = static_cast<int>(i);
                break;
            }
    if (preselected_ < 0 && !list_.empty()) preselected_ = 0;
    int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int k = 0; k < count; ++k)
        if (SendMessageW(combo, CB_GETITEMDATA, k, 0) == preselected_) SendMessageW(combo, CB_SETCURSEL, k, 0);
    ShowLicense(preselected_);
}

void PageLicense::ShowLicense(int index) {
    std::u16string text;
    if (index >= 0 && index < static_cast<int>(list_.size())) {
        std::u16string path = TheSetupMang().GetLangDir() + u"\\EULA\\" + list_[index].file;
        ReadUtf16File(path.c_str(), text);
        TheSetupMang().licenceLang = list_[index].lang;
    }
    SetWindowTextW(GetDlgItem(1003), text.c_str());
}

BOOL PageLicense::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR*) {
    if (msg == WM_SHOWWINDOW && wp) SetHeaderText(WizardMainWindow(), 3);
    return FALSE;
}

BOOL PageLicense::OnCommand(WORD id, WORD code, HWND) {
    if (id == 1184 && code == CBN_SELCHANGE) {
        HWND combo = GetDlgItem(1184);
        LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (sel >= 0) ShowLicense(static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, sel, 0)));
        return TRUE;
    }
    return FALSE;
}

// ---- licence bar ------------------------------------------------------------

const PAGETEXT* PageLicenseS::GetTextTable() const { return kLicenseSTexts; }

BOOL PageLicenseS::CreateChild(HWND parent, const RECT& area) {
    if (!PageCore::CreateChild(parent, area)) return FALSE;
    LayoutControls(kLicenseSLayout);
    return TRUE;
}

BOOL PageLicenseS::OnInitDialog() {
    PageCore::OnInitDialog();
    SetupMang& setup = TheSetupMang();
    HWND combo = GetDlgItem(1005);
    for (const LANGINFO* l = setup.GetLangList(); l; l = l->next) {
        LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l->name));
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), l->langId);
        if (l->langId == setup.GetCurLangId()) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    auto* app = static_cast<CQuilletApp*>(AfxGetApp());
    if (app && app->m_fixedLanguage) EnableWindow(combo, FALSE);
    SetDefaultButton(this, 1006);
    return TRUE;
}

BOOL PageLicenseS::OnCommand(WORD id, WORD code, HWND) {
    if ((id == 1006 || id == 1007) && code == BN_CLICKED) {
        SendCommand(id);
        return TRUE;
    }
    if (id == 1005 && code == CBN_SELCHANGE) {
        HWND combo = GetDlgItem(1005);
        LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (sel >= 0 && owner_) {
            owner_->ChangeLanguage(static_cast<WORD>(SendMessageW(combo, CB_GETITEMDATA, sel, 0)));
            if (partner) partner->RefreshTexts();
        }
        return TRUE;
    }
    return FALSE;
}

// ---- readme -------------------------------------------------------------------

const PAGETEXT* PageReadme::GetTextTable() const { return kReadmeTexts; }

BOOL PageReadme::CreateChild(HWND parent, const RECT& area) {
    RECT r = area;
    r.left = 38;
    if (!PageCore::CreateChild(parent, r)) return FALSE;
    LayoutControls(kReadmeLayout);
    return TRUE;
}

BOOL PageReadme::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR*) {
    if (msg == WM_SHOWWINDOW && wp) {
        SetHeaderText(WizardMainWindow(), 9);
        RefreshExtraTexts();
    }
    return FALSE;
}

// The readme of the licence's language, else of the interface language,
// else the first one Readme.ini lists.
void PageReadme::RefreshExtraTexts() {
    if (!hwnd_) return;
    SetupMang& setup = TheSetupMang();
    std::u16string ini = setup.GetReadmeDir() + u"\\Readme.ini";
    const DWORD dest = static_cast<DWORD>(setup.GetDestination()) << 16;
    std::vector<DWORD> codes;
    if (setup.licenceLang) codes.push_back(dest | setup.licenceLang);
    codes.push_back(dest | setup.GetCurLangId());
    WCHAR first[64] = {};
    ReadIniString(u"Common", u"ReadmeCodes", u"", first, 64, ini.c_str());
    for (WCHAR* p = first; *p; ++p)
        if (*p == u',') *p = 0;
    codes.push_back(dest | ParseLangId(first));
    std::u16string text;
    for (DWORD code : codes) {
        WCHAR rel[260];
        if (!GetReadmePath(ini.c_str(), rel, code, 260) && !GetReadmePath(ini.c_str(), rel, code & 0xFFFF, 260)) continue;
        std::u16string path = setup.GetReadmeDir() + u"\\" + rel;
        if (ReadUtf16File(path.c_str(), text)) break;
    }
    SetWindowTextW(GetDlgItem(1186), text.c_str());
}

const PAGETEXT* PageReadmeS::GetTextTable() const { return kReadmeSTexts; }

BOOL PageReadmeS::CreateChild(HWND parent, const RECT& area) {
    if (!PageCore::CreateChild(parent, area)) return FALSE;
    LayoutControls(kReadmeSLayout);
    return TRUE;
}

BOOL PageReadmeS::OnCommand(WORD id, WORD code, HWND) {
    if ((id == 1142 || id == 1143 || id == 1144) && code == BN_CLICKED) {
        SendCommand(id);
        return TRUE;
    }
    return FALSE;
}
