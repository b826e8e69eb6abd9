// The search wait dialog and the search settings dialog.
#include "searchpages.h"

#include <string>
#include <vector>

#include "drvmang.h"
#include "octetfields.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace {

const PAGETEXT kSearchingTexts[] = {{101, kNoText, kNoText, 0}, {1093, 35, kNoText, 0}, {0, 0, 0, 0}};
const PAGETEXT kSrchSetTexts[] = {{101, 72, kNoText, 0},  {1045, 73, kNoText, 0}, {1046, 74, kNoText, 0},
                                  {1047, 75, kNoText, 0}, {1043, 76, kNoText, 0}, {1044, 78, kNoText, 0},
                                  {1042, 79, kNoText, 0}, {0, 0, 0, 0}};

// The ids run without gaps, so a box's id minus 1034 is its index in fields_: 1034 to 1037 hold
// the address (0 to 3), 1038 to 1041 the mask (4 to 7).
constexpr int kFirstField = 1034, kLastField = 1041, kFirstMask = 1038;

std::u16string Text(int id, const char16_t* fallback) {
    WCHAR buf[1024];
    if (LangText(id, buf, 1024)) return buf;
    return fallback;
}

}  // namespace

// Windows gives the same number for the same string throughout a session. Registration returns 0
// on failure, so m then stays 0 and the next call tries again.
UINT SearchEndMessage() {
    static UINT m = 0;
    if (m == 0) m = RegisterWindowMessageW(u"LTQUILLET-SRCHMSG-END");
    return m;
}

void SayUnreadAnswers() {
    const std::vector<std::string> unread = TheDrvMang().UnreadAnswers();
    if (!unread.empty()) MessageBoxLang(MessageSentences(unread).c_str(), MB_OK | MB_ICONINFORMATION, 0);
}

// ---- the wait dialog ------------------------------------------------------------

PageSearching::PageSearching() { SearchEndMessage(); }

const PAGETEXT* PageSearching::GetTextTable() const { return kSearchingTexts; }

// A pending end is posted rather than sent, so it is handled after this initialisation has
// returned.
BOOL PageSearching::OnInitDialog() {
    PageCore::OnInitDialog();
    // Both searches may have reported before this window existed.
    if (endPending_) PostMessageW(hwnd_, SearchEndMessage(), 0, 0);
    return TRUE;
}

// With a window the message is sent, so OnMessage has run by the time this returns. Without one,
// endPending_ keeps the end for OnInitDialog.
void PageSearching::End() {
    if (hwnd_ && IsWindow(hwnd_)) {
        SendMessageW(hwnd_, SearchEndMessage(), 0, 0);
        return;
    }
    endPending_ = true;
}

BOOL PageSearching::OnMessage(UINT msg, WPARAM, LPARAM, INT_PTR* result) {
    if (msg != SearchEndMessage()) return FALSE;
    endPending_ = false;
    // EndDialog marks the dialog as finished; the window goes after this handler has returned.
    EndDialog(hwnd_, IDOK);
    *result = 1;
    return TRUE;
}

// ---- the search settings dialog ------------------------------------------------------

PageSrchSet::PageSrchSet() { results_.owner = nullptr; }

const PAGETEXT* PageSrchSet::GetTextTable() const { return kSrchSetTexts; }

void PageSrchSet::ReadFields() {
    for (int i = 0; i < 8; ++i) {
        WCHAR buf[8] = {};
        GetDlgItemTextW(hwnd_, kFirstField + i, buf, 8);
        fields_[i] = buf;
    }
}

void PageSrchSet::WriteFields() {
    // Each write's change notice reads the controls back into the fields.
    const std::u16string values[8] = {fields_[0], fields_[1], fields_[2], fields_[3],
                                      fields_[4], fields_[5], fields_[6], fields_[7]};
    // A nonzero updating_ keeps OnFieldChange from moving the focus while three-digit values are
    // written. It is a counter because OnMaskFocus raises it around its own call of this method.
    ++updating_;
    for (int i = 0; i < 8; ++i) SetDlgItemTextW(hwnd_, kFirstField + i, values[i].c_str());
    --updating_;
}

BOOL PageSrchSet::OnInitDialog() {
    PageCore::OnInitDialog();
    for (int id = kFirstField; id <= kLastField; ++id) SendDlgItemMessageW(hwnd_, id, EM_LIMITTEXT, 3, 0);
    results_.owner = &TheDrvMang();
    char address[16] = {}, mask[16] = {};
    for (auto& f : fields_) f.clear();
    if (TheDrvMang().GetSNMPSearchSetting(address, mask)) {
        auto split = [&](const char* text, int first) {
            std::string s = text;
            size_t pos = 0;
            for (int i = 0; i < 4; ++i) {
                size_t dot = s.find('.', pos);
                std::string part = s.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
                fields_[first + i] = rx::FromUtf8(part);
                if (dot == std::string::npos) break;
                pos = dot + 1;
            }
        };
        split(address, 0);
        split(mask, 4);
    }
    WriteFields();
    OnFieldChange(0);
    return TRUE;
}

void PageSrchSet::OnFieldChange(int id) {
    ReadFields();
    // An id of 0 stands for no box: the fields are reread and nothing else happens.
    if (id == 0) return;
    FilterDigits(id, 1);
    if (updating_) return;
    WCHAR buf[8] = {};
    int n = GetDlgItemTextW(hwnd_, id, buf, 8);
    // Three characters complete a box: "192" in 1034 moves on to 1035, while "10" stays. Leaving
    // 1037 enters the mask and so triggers OnMaskFocus; 1041 has no successor.
    if (id >= kFirstField && id < kLastField && n >= 3) SetFocus(GetDlgItem(id + 1));
}

void PageSrchSet::OnMaskFocus() {
    ReadFields();
    if (!FillDefaultMask(fields_)) return;
    ++updating_;
    WriteFields();
    OnFieldChange(0);
    --updating_;
}

void PageSrchSet::OnSearch() {
    ReadFields();
    // One empty box out of the eight is enough to drop the given address and take the general
    // search below.
    bool all = true;
    for (const auto& f : fields_) all = all && !f.empty();
    DrvMang& dm = TheDrvMang();
    if (all) {
        found_ = 0;
        std::string address = rx::ToUtf8(fields_[0] + u"." + fields_[1] + u"." + fields_[2] + u"." + fields_[3]);
        std::string mask = rx::ToUtf8(fields_[4] + u"." + fields_[5] + u"." + fields_[6] + u"." + fields_[7]);
        if (dm.SetSNMPSearchUC(1, address.c_str(), mask.c_str())) {
            results_.Clear();
            // This has to precede StartSearch, since End() may be called before the wait dialog
            // has a window, and that end must survive until it opens.
            TheSearching().ForgetEnd();
            dm.StartSearch(hwnd_);
            SendCommand(103);
            SayUnreadAnswers();
        }
        // found_ is set by OnMessage when printers are reported. If the setting was refused or
        // nothing answered, the dialog stays open for another try.
        if (!found_) {
            std::u16string t = Text(77, u"*Printer Not Found*");
            MessageBoxLang(t.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
            return;
        }
        EndDialog(hwnd_, IDOK);
        return;
    }
    dm.SetSNMPSearchUC(0, nullptr, nullptr);
    results_.Clear();
    TheSearching().ForgetEnd();
    dm.StartSearch(hwnd_);
    SendCommand(103);
    SayUnreadAnswers();
    EndDialog(hwnd_, IDOK);
}

BOOL PageSrchSet::OnCommand(WORD id, WORD code, HWND) {
    if (id >= kFirstField && id <= kLastField) {
        if (code == EN_CHANGE) OnFieldChange(id);
        if (code == EN_SETFOCUS && id >= kFirstMask) OnMaskFocus();
        return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case 1043: OnSearch(); return TRUE;
    case 1044: EndDialog(hwnd_, IDCANCEL); return TRUE;
    case 1042: SendCommand(1042); return TRUE;
    default: return FALSE;
    }
}

BOOL PageSrchSet::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR*) {
    if (msg != GetDrvMangMessages().srchSNMP) return FALSE;
    // wp is the number of records at lp. A report of zero leaves found_ alone but still ends the
    // wait below.
    if (wp) {
        found_ = 1;
        if (const auto* records = reinterpret_cast<const PRINTERENTRY*>(lp))
            for (WPARAM i = 0; i < wp; ++i) results_.Add(&records[i]);
    }
    // The USB search is not waited for.
    TheSearching().End();
    return FALSE;
}
