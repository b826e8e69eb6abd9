// The octet fields shared by the search settings and address setting dialogs.
#include "octetfields.h"

// Gives -1 for an empty field, more than three characters or a non-digit, otherwise 0 to 999.
int Octet(const std::u16string& f) {
    if (f.empty() || f.size() > 3) return -1;
    int n = 0;
    for (char16_t c : f) {
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

bool FillDefaultMask(std::u16string* fields) {
    for (int i = 4; i < 8; ++i)
        if (!fields[i].empty()) return false;
    for (int i = 0; i < 4; ++i)
        if (fields[i].empty()) return false;
    const int a = Octet(fields[0]), b = Octet(fields[1]);
    fields[4] = u"255";
    fields[5] = a == 10 ? u"0" : u"255";
    fields[6] = a == 10 || (a == 172 && b >= 16 && b <= 31) ? u"0" : u"255";
    fields[7] = u"0";
    return true;
}
