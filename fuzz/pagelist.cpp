// Fuzz target of the page-list parser: any text parses without a fault,
// the store stays within its limits, and a store of ordinary page numbers
// formats into a text that parses back into the same store. The range
// expansion and the range formatter are also run with small limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "settings/pagelist.h"

namespace {

// Most input bytes pick a character of the page-list syntax, so that random
// inputs reach deep; the rest give arbitrary UTF-16 units.
std::vector<WCHAR> TextOf(const uint8_t* data, size_t size) {
    static const char16_t kAlphabet[] = u"0123456789,-/C";
    std::vector<WCHAR> text;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = data[i];
        if (b < 0xE0) {
            text.push_back(kAlphabet[b % 14]);
        } else if (i + 1 < size) {
            text.push_back(static_cast<WCHAR>((b & 0x1F) << 8 | data[i + 1]));
            ++i;
        }
    }
    text.push_back(0);
    return text;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Ordinary(const PAGELIST& list) {
    for (int s = 0; s < PAGELIST_SLOTS; ++s)
        for (int i = 0; i < list.abCount[s]; ++i)
            if (list.asPages[s][i] < 0 || list.asPages[s][i] > 9999) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<WCHAR> text = TextOf(data, size);

    PAGELIST list;
    std::memset(&list, 0, sizeof(list));
    std::vector<WCHAR> work = text;
    vParsePageList(&list, work.data());
    for (int s = 0; s < PAGELIST_SLOTS; ++s) Check(list.abCount[s] <= PAGELIST_SLOT_PAGES);
    for (int s = 1; s <= PAGELIST_SLOTS; ++s) {
        SHORT pages[PAGELIST_SLOT_PAGES];
        int n = 0;
        bGetPageListSlot(&list, s, &n, pages);
        for (int i = 1; i < n; ++i) Check(pages[i - 1] <= pages[i]);
    }

    WCHAR formatted[158];
    vFormatPageList(&list, formatted, 158);
    if (Ordinary(list)) {
        PAGELIST again;
        std::memset(&again, 0, sizeof(again));
        vParsePageList(&again, formatted);
        Check(std::memcmp(&again, &list, sizeof(list)) == 0);
    }

    // Expansion and formatting with small limits stay inside their buffers.
    int max = size > 0 ? data[0] % 40 : 1;
    std::vector<SHORT> pages(static_cast<size_t>(max) + 1);
    int n = cExpandPageRanges(text.data(), pages.data(), max);
    Check(n >= -1 && n <= max);
    if (n > 0) {
        vSortPages(pages.data(), n);
        int cch = size > 1 ? data[1] % 64 + 1 : 16;
        std::vector<WCHAR> out(static_cast<size_t>(cch));
        int used = cchFormatPageRanges(pages.data(), n, out.data(), cch);
        Check(used >= 0 && used <= cch);
    }
    SHORT numbers[8];
    Check(cParsePageNumbers(text.data(), numbers, 8) <= 8);
    return 0;
}
