// The licence and readme pages with their button bars.
#include "licensepages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drvini.h"
#include "ltconfig.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "rx/filestamp.h"
#include "rx/paths.h"
#include "rx/wingdi.h"
#include "setupmang.h"
#include "selectprtpages.h"
#include "setupmenupages.h"

namespace {

// Each row pairs a control id with a language text id, and a row of zeros ends the table. Text 4,
// paired here with the licence control 1003, is also the file name that
// PageLicense::RefreshExtraTexts looks for after a language change.
const PAGETEXT kLicenseTexts[] = {{1003, 4, kNoText, 2}, {0, 0, 0, 0}};
const PAGETEXT kLicenseSTexts[] = {{1006, 5, kNoText, 0}, {1007, 6, kNoText, 0}, {0, 0, 0, 0}};
// There is only the end row: the readme text comes from a file through
// PageReadme::RefreshExtraTexts, not from the language texts.
const PAGETEXT kReadmeTexts[] = {{0, 0, 0, 0}};
const PAGETEXT kReadmeSTexts[] = {{1143, 10, kNoText, 0}, {1142, 11, kNoText, 0}, {1144, 12, kNoText, 0}, {0, 0, 0, 0}};

// Layout rows start with the control id, and the row with id 0 and -1 ends the table. A control
// left out here is not placed by LayoutControls.
const PAGELAYOUT kLicenseLayout[] = {{1003, 0, 1, 1, 25, 18}, {1184, 1, 15, 19.5, 11, 0}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kLicenseSLayout[] = {
    {1005, 1, 2, 1, 16, 0}, {1006, 1, 25, 1, 7, 0}, {1007, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kReadmeLayout[] = {{1186, 0, 0.1, 1, 37, 18}, {0, -1, 0, 0, 0, 0}};
const PAGELAYOUT kReadmeSLayout[] = {
    {1142, 1, 18, 1, 7, 0}, {1143, 1, 25, 1, 7, 0}, {1144, 1, 33, 1, 7, 0}, {0, -1, 0, 0, 0, 0}};

// Only A to Z are folded, by adding 32, so "EULA.TXT" equals "eula.txt" while accented letters
// must match exactly. That is enough for comparing licence file names.
bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
        char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
        if (x != y) return false;
    }
    return true;
}

// The digits are plain ASCII, so widening them one by one is a correct conversion. It builds the
// numbered ini keys, such as "EULA3".
std::u16string Num(int n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

// Reads up to four hex digits and stops at the first other character, so the value always fits a
// WORD. "0411" gives 0x0411, "9x" gives 9, and a null or empty text gives 0.
WORD ParseEulaCode(const WCHAR* text) {
    unsigned v = 0;
    int digits = 0;
    for (; text && *text && digits < 4; ++text, ++digits) {
        WCHAR c = *text;
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        if (d < 0) break;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return static_cast<WORD>(v);
}

// Builds the list from the numbered keys of the [Common] section, keeping only licences whose
// reading direction is that of the interface. Skipped entries leave no gap, so an index into the
// list is not the number in the ini file.
std::vector<EulaEntry> ReadEulaList(const WCHAR* iniPath, bool rtlInterface) {
    std::vector<EulaEntry> list;
    // Every entry is read from one look at the file.
    const IniFileView ini(iniPath);
    WCHAR numText[1024];
    DWORD len = 0;
    ini.Read(u"Common", u"Num", nullptr, numText, 1024, &len);
    if (len == 0) return list;
    // The count sizes the list: below 0 it is 0, above the cap it is the cap.
    long n = 0;
    const WCHAR* p = numText;
    bool negative = *p == u'-';
    if (negative) ++p;
    // The cap is applied after each digit, so a very long number cannot overflow. "12" goes
    // through 1 to 12, and "5x" stops at 5.
    for (; *p >= u'0' && *p <= u'9'; ++p) n = std::min<long>(n * 10 + (*p - u'0'), kMaxEulaEntries);
    if (negative) n = 0;
    for (int i = 1; i <= n; ++i) {
        EulaEntry e;
        DWORD l1 = 0, l2 = 0, l3 = 0;
        WCHAR name[1024], file[260], code[10];
        ini.Read(u"Common", (u"EULA" + Num(i)).c_str(), nullptr, name, 1024, &l1);
        ini.Read(u"Common", (u"File" + Num(i)).c_str(), nullptr, file, 260, &l2);
        ini.Read(u"Common", (u"EULACode" + Num(i)).c_str(), nullptr, code, 10, &l3);
        // An entry needs its name, file and code. The lengths are tested before the buffers are
        // used, because a key that gave nothing leaves no text to rely on.
        if (!l1 || !l2 || !l3) continue;
        e.name = name;
        e.file = file;
        e.code = code;
        e.lang = ParseEulaCode(code);
        // Both sides are reduced to true or false before they are compared, since IsRTLLangId may
        // return any nonzero value for yes.
        if ((IsRTLLangId(e.lang) != 0) != rtlInterface) continue;
        list.push_back(std::move(e));
    }
    return list;
}

// Ranks the entries in one pass: the chosen language itself, then one with the same primary
// language (the low 10 bits), then the default language. With 0x0409 chosen and 0x0411 as default,
// a list of 0x0809 and 0x0411 gives index 0, because 0x0809 shares primary language 9. Among
// entries of equal rank the later one wins, and -1 means that nothing matched.
int PreselectEula(const std::vector<EulaEntry>& list, WORD chosen, WORD defaultLang) {
    int exact = -1, primary = -1, byDefault = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        WORD l = list[i].lang;
        if (l == chosen)
            exact = static_cast<int>(i);
        else if ((l & 0x3FF) == (chosen & 0x3FF))
            primary = static_cast<int>(i);
        else if (l == defaultLang)
            byDefault = static_cast<int>(i);
    }
    return exact >= 0 ? exact : primary >= 0 ? primary : byDefault;
}

// The caller owns the font and must delete it; both pages keep it in font_ for that.
HFONT MakeLicenseFont(WORD language) {
    const bool russian = (language & 0x3FF) == 0x19;
    int dpi = ScreenCaps(LOGPIXELSY);
    if (dpi <= 0) dpi = 96;
    LOGFONTW lf{};
    // The sizes are in tenths of a point and 720 of them make an inch. At 96 dpi 90 gives 12
    // pixels and 85 gives 11. The minus sign asks for character height instead of cell height.
    lf.lfHeight = -((russian ? 85 : 90) * dpi / 720);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // copy() writes no terminator. The zeroed LOGFONTW supplies it, and the limit of LF_FACESIZE -
    // 1 keeps the last place free.
    std::u16string(russian ? u"Arial" : u"MS UI Gothic").copy(lf.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

namespace {

// The text files read last, each kept with the stamp its file had: a read
// of a file whose stamp on disk is still the same (inode, size,
// modification and change time) gives the kept text without reading it.
struct KeptText {
    // The key of an entry. ReadUtf16File removes the old entry of a path before it adds a new one,
    // so a path occurs at most once.
    std::string linuxPath;
    rx::FileStamp stamp;
    std::u16string text;
};
constexpr size_t kKeptTexts = 8;
// Guards g_kept. It is held for the lookup and for the update but not while a file is read, so a
// slow disk does not block other readers.
std::mutex g_keptLock;
std::vector<KeptText> g_kept;  // the most recent last

// The whole file in one go; false when it cannot be opened or read.
bool ReadWhole(int fd, size_t size, std::string& bytes) {
    // The size is only a starting guess, because the loop reads until the end of the file. For
    // 10000 bytes the buffer fills, grows to 14096, the next read returns 0, and the final resize
    // brings it back to 10000.
    bytes.resize(size);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(bytes.size() + 4096);  // grown since the stat
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // An interrupted read has taken nothing, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return true;
}

// Takes the bytes as little-endian and drops a leading FF FE mark. FF FE 41 00 becomes the single
// unit 0x0041. An odd byte at the end is ignored because the size is divided by two.
std::u16string DecodeUtf16(const std::string& bytes) {
    size_t i = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        i = 2;
    std::u16string out;
    out.resize((bytes.size() - i) / 2);
    for (size_t k = 0; k < out.size(); ++k, i += 2)
        out[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return out;
}

}  // namespace

// Returns false when the path maps to nothing, is a directory, or cannot be found or opened; out
// is then untouched, so callers can keep what they show. The kept texts are tried first, and only
// a path with an unchanged stamp is served from them.
bool ReadUtf16File(const WCHAR* path, std::u16string& out) {
    const std::string linuxPath = rx::MapPath(std::u16string_view(path ? path : u""));
    if (linuxPath.empty()) return false;
    struct stat st {};
    if (rx::NoticedStat(linuxPath, st) != 0 || S_ISDIR(st.st_mode)) return false;
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        for (const KeptText& k : g_kept)
            if (k.linuxPath == linuxPath && k.stamp == rx::StampOf(st)) {
                out = k.text;
                return true;
            }
    }
    int fd = ::open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The stamp is taken again from the open file: a change after it gives
    // a newer stamp, so the next read reads the file again.
    std::string bytes;
    // The stamp must be taken before the reading. Taken afterwards, it could cover a change made
    // during the read, and the old text would then be kept under the new stamp.
    const bool ok = ::fstat(fd, &st) == 0 && ReadWhole(fd, static_cast<size_t>(st.st_size), bytes);
    ::close(fd);
    // Nothing is added to the kept texts here, so the next call tries the file again.
    if (!ok) {  // opened but not read: an empty text
        out.clear();
        return true;
    }
    out = DecodeUtf16(bytes);
    std::lock_guard<std::mutex> lock(g_keptLock);
    // Another thread may have stored the same path while this one was reading, so the old entry is
    // looked for again under the lock.
    std::erase_if(g_kept, [&](const KeptText& k) { return k.linuxPath == linuxPath; });
    // A lookup that hits does not move its entry, so the one dropped is the one stored longest
    // ago, not the one used longest ago.
    if (g_kept.size() >= kKeptTexts) g_kept.erase(g_kept.begin());
    g_kept.push_back(KeptText{linuxPath, rx::StampOf(st), out});
    return true;
}

// ---- licence page -----------------------------------------------------------

const PAGETEXT* PageLicense::GetTextTable() const { return kLicenseTexts; }

// The left edge is moved to 196 in a copy of the area before the window is created, and the
// controls can be placed only once the window exists.
BOOL PageLicense::CreateChild(HWND parent, const RECT& area) {
    RECT r = area;
    r.left = 196;
    if (!PageCore::CreateChild(parent, r)) return FALSE;
    LayoutControls(kLicenseLayout);
    return TRUE;
}

// Fills the combo from the licence list and works out the starting entry. The starting entry is
// only noted in preselected_; selecting it and loading its text is left to RefreshExtraTexts.
BOOL PageLicense::OnInitDialog() {
    text_.SubclassWindow(GetDlgItem(1003));
    SetupMang& setup = TheSetupMang();
    std::u16string ini = setup.GetLangDir() + u"\\EULA\\EULA.ini";
    list_ = ReadEulaList(ini.c_str(), setup.IsRTLLanguage() != 0);
    HWND combo = GetDlgItem(1184);
    for (size_t i = 0; i < list_.size(); ++i) {
        LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list_[i].name.c_str()));
        // The item data holds the index into list_, so the position in the combo never has to
        // equal the position in the list.
        if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    preselected_ = PreselectEula(list_, setup.GetLangId(), setup.GetDefaultLangId());
    PageCore::OnInitDialog();
    UpdateControlStates();
    return TRUE;
}

// Selects the licence that fits the current texts, loads it and records its language. The
// preselected entry is used once; later calls take the file name from language text 4, so the
// licence follows a changed interface language.
void PageLicense::RefreshExtraTexts() {
    if (!hwnd_) return;
    SetupMang& setup = TheSetupMang();
    std::u16string fileName;
    if (preselected_ >= 0 && preselected_ < static_cast<int>(list_.size())) {
        fileName = list_[preselected_].file;
        // Cleared after one use, otherwise every later refresh would return to the starting
        // licence.
        preselected_ = -1;
    } else {
        WCHAR text[261];
        if (!LangText(4, text, 261)) return;
        fileName = text;
    }
    HWND combo = GetDlgItem(1184);
    int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int k = 0; k < count; ++k) {
        size_t i = static_cast<size_t>(SendMessageW(combo, CB_GETITEMDATA, k, 0));
        // The size check also covers a failed CB_GETITEMDATA, whose -1 turns into a huge index.
        if (i >= list_.size() || !EqualNoCase(list_[i].file, fileName)) continue;
        SendMessageW(combo, CB_SETCURSEL, k, 0);
        LoadLicenseFile(fileName);
        setup.SetEulaLangId(static_cast<WORD>(ParseDriverCode(list_[i].code.c_str()) & 0xFFFF));
    }
    WCHAR title[1024];
    if (LangText(255, title, 1024))
        if (auto* app = static_cast<CQuilletApp*>(AfxGetApp())) SetApplicationTitle(*app, title);
    SetHeaderText(WizardMainWindow(), 3);
}

void PageLicense::LoadLicenseFile(const std::u16string& fileName) {
    std::u16string path = TheSetupMang().GetLangDir() + u"\\EULA\\" + fileName;
    std::u16string text;
    if (!ReadUtf16File(path.c_str(), text)) return;  // the page keeps its text
    SetWindowTextW(GetDlgItem(1003), text.c_str());
}

// The page hands the cancel to its bar as if the bar's own cancel had been pressed. Without a bar
// window nothing happens.
void PageLicense::OnCancelRequest() {
    if (partner && partner->GetSafeHwnd()) SendMessageW(partner->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
}

// Enter on the page presses the bar's forward button.
static BOOL ForwardDefault(PageCore* page, int button, INT_PTR* result) {
    // DM_GETDEFID is how the dialog manager asks for the default button on Enter. The click is
    // sent to the bar while that question is being answered, with the same id, code and control
    // handle as a real click.
    PageCore* bar = page->partner;
    if (!bar || !bar->GetSafeHwnd()) return FALSE;
    SendMessageW(bar->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(bar->GetDlgItem(button)));
    *result = 1;
    return TRUE;
}

BOOL PageLicense::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR* result) {
    if (msg == DM_GETDEFID) return ForwardDefault(this, 1006, result);
    // wp is nonzero when the page is being shown, so hiding it resets nothing.
    if (msg == WM_SHOWWINDOW && wp) {
        SetHeaderText(WizardMainWindow(), 3);
        // Coming back to the licence starts the menu again with install.
        TheInstMenu().ResetChoice();
        TheSelectPrt().ResetSelectSetting();
    }
    return FALSE;
}

BOOL PageLicense::OnCommand(WORD id, WORD code, HWND) {
    if (id == 1184 && code == CBN_SELCHANGE) {
        OnLicenseChange();
        return TRUE;
    }
    return FALSE;
}

// A licence picked in the list: its text, its language and its font.
void PageLicense::OnLicenseChange() {
    HWND combo = GetDlgItem(1184);
    LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // A combo without a selection reports -1, and there is then nothing to load.
    if (sel < 0) return;
    size_t i = static_cast<size_t>(SendMessageW(combo, CB_GETITEMDATA, sel, 0));
    if (i >= list_.size()) return;
    LoadLicenseFile(list_[i].file);
    // The language has to be stored before the font is made, because MakeLicenseFont gets it back
    // through GetEulaLangId.
    TheSetupMang().SetEulaLangId(static_cast<WORD>(ParseDriverCode(list_[i].code.c_str()) & 0xFFFF));
    // The picked licence's font; the one shown at start keeps the dialog's.
    if (font_) DeleteObject(font_);
    font_ = MakeLicenseFont(TheSetupMang().GetEulaLangId());
    if (font_) SendMessageW(GetDlgItem(1003), WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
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
        // Only languages with the reading direction of the current interface are offered, the same
        // rule ReadEulaList applies to the licences.
        if ((IsRTLLangId(l->langId) != 0) != (setup.IsRTLLanguage() != 0)) continue;
        LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l->name));
        // The item data is the language id itself, which OnCommand passes straight to
        // ChangeLanguage.
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), l->langId);
        if (l->langId == setup.GetLangId()) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    auto* app = static_cast<CQuilletApp*>(AfxGetApp());
    // With a fixed language the combo still shows the selection but cannot be opened.
    if (app && app->m_fixedLanguage) EnableWindow(combo, FALSE);
    SetDefaultButton(this, 1006);
    // The list ends with 0. These are the two buttons that OnCommand passes on with SendCommand.
    static const int kSubscribed[] = {1006, 1007, 0};
    SubscribeCommands(kSubscribed);
    UpdateControlStates();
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
            // The language is changed first, then the licence page refreshes its texts, so that it
            // reads them in the new language.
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

BOOL PageReadme::OnInitDialog() {
    text_.SubclassWindow(GetDlgItem(1186));
    PageCore::OnInitDialog();
    UpdateControlStates();
    return TRUE;
}

void PageReadme::OnCancelRequest() {
    if (partner && partner->GetSafeHwnd()) SendMessageW(partner->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
}

BOOL PageReadme::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR* result) {
    if (msg == DM_GETDEFID) return ForwardDefault(this, 1143, result);
    // The refresh runs at each showing, because the licence language, the destination or the
    // interface language may have changed since the last one.
    if (msg == WM_SHOWWINDOW && wp) {
        SetHeaderText(WizardMainWindow(), 9);
        RefreshExtraTexts();
    }
    return FALSE;
}

// The readme of the first candidate language whose file opens (Readme.ini
// gives its first readme for a language it does not list). Readme.ini is
// looked at once for all candidates, and a file that did not open for one
// candidate is not tried again for the next; a file read before and not
// changed on disk since is not read again (ReadUtf16File). When no
// candidate's file opens, the page keeps the text it shows.
void PageReadme::RefreshExtraTexts() {
    if (!hwnd_) return;
    SetupMang& setup = TheSetupMang();
    const std::u16string dir = setup.GetReadmeDir();
    const IniFileView ini((dir + u"\\Readme.ini").c_str());
    // The destination goes in the high word and the language in the low word: destination 2 with
    // 0x0409 makes 0x00020409.
    const DWORD dest = static_cast<DWORD>(setup.GetDestination()) << 16;
    // The licence's language, the interface's, the chosen and the default.
    const WORD candidates[] = {setup.GetEulaLangId(), setup.GetCurLangId(), setup.GetLangId(), setup.GetDefaultLangId()};
    // Both arrays have one place for each candidate, and a pass of the loop adds at most one entry
    // to each. A longer candidate list needs larger arrays.
    DWORD tried[4];
    size_t triedCount = 0;
    std::u16string failed[4];
    size_t failedCount = 0;
    std::u16string text;
    for (WORD l : candidates) {
        const DWORD code = dest | l;
        // A code already tried gave no file that opens.
        if (std::find(tried, tried + triedCount, code) != tried + triedCount) continue;
        tried[triedCount++] = code;
        WCHAR rel[260];
        if (!GetReadmePath(ini, rel, code, 260)) continue;
        // Different languages may lead to the same readme, so file names are compared as well as
        // codes.
        if (std::find(failed, failed + failedCount, std::u16string_view(rel)) != failed + failedCount) continue;
        std::u16string path = dir + u"\\" + rel;
        if (!ReadUtf16File(path.c_str(), text)) {
            failed[failedCount++] = rel;
            continue;
        }
        // The font follows the candidate language, not the readme's own.
        if (font_) DeleteObject(font_);
        font_ = MakeLicenseFont(static_cast<WORD>(code & 0xFFFF));
        if (font_) SendMessageW(GetDlgItem(1186), WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        SetWindowTextW(GetDlgItem(1186), text.c_str());
        return;
    }
}

const PAGETEXT* PageReadmeS::GetTextTable() const { return kReadmeSTexts; }

BOOL PageReadmeS::CreateChild(HWND parent, const RECT& area) {
    return PageCore::CreateChild(parent, area);  // laid out by OnInitDialog
}

BOOL PageReadmeS::OnInitDialog() {
    PageCore::OnInitDialog();
    static const int kSubscribed[] = {1143, 1142, 1144, 0};
    SubscribeCommands(kSubscribed);
    // Unlike the other pages here, the controls are placed at this point and not in CreateChild.
    LayoutControls(kReadmeSLayout);
    UpdateControlStates();
    return TRUE;
}

BOOL PageReadmeS::OnCommand(WORD id, WORD code, HWND) {
    if ((id == 1142 || id == 1143 || id == 1144) && code == BN_CLICKED) {
        SendCommand(id);
        return TRUE;
    }
    return FALSE;
}
