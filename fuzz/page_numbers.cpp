// Fuzz target of the page-number entry checks: any text goes through the
// syntax check, the preview of a typed character at any selection and the
// page-list expansion without a fault; a text the check passes expands
// into pages from 1 to 9999, and the duplicates and the sample of the
// expansion stay inside their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pages/inputcheck.h"
#include "settings/pagelist.h"

namespace {

std::vector<WCHAR> TextOf(const uint8_t* data, size_t size)
{
    static const char16_t kAlphabet[] = u"0123456789,-x";
    std::vector<WCHAR> text;
    for (size_t i = 0; i < size; ++i)
        text.push_back(data[i] < 0xF0 ? kAlphabet[data[i] % 13] : static_cast<WCHAR>(data[i] << 4));
    text.push_back(0);
    return text;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<WCHAR> text = TextOf(data, size);
    const INT n = static_cast<INT>(text.size() - 1);
    const WORD code = rxpi::cCheckPageNumberSyntax(text.data(), n, 4);
    Check(code <= 4);

    // A typed character at a selection taken from the input.
    const INT limit = n + (size > 0 ? data[0] % 4 : 1);
    const WORD start = size > 1 ? data[1] % (limit + 3) : 0;
    const WORD end = size > 2 ? static_cast<WORD>(start + data[2] % 4) : start;
    std::vector<WCHAR> out(static_cast<size_t>(limit) + 2, 0);
    const WORD len = rxpi::cchInsertTypedChar(text.data(), out.data(), limit, MAKELONG(start, end), u'7');
    Check(len <= limit + 1);
    if (len > 0)
        rxpi::cCheckPageNumberSyntax(out.data(), len, 4);

    // Expansion of whatever the check let through.
    std::vector<SHORT> pages(64);
    const int count = cExpandPageRanges(text.data(), pages.data(), 64);
    Check(count >= -1 && count <= 64);
    if (code == 0 && count > 0)
        for (int i = 0; i < count; ++i)
            Check(pages[static_cast<size_t>(i)] >= 1 && pages[static_cast<size_t>(i)] <= 9999);
    if (count > 0) {
        SHORT twice[8];
        Check(rxpi::cCollectDuplicatePages(pages.data(), count, twice, 8) <= 8);
        std::vector<WCHAR> sample(24 + 4, 0);
        rxpi::bFormatPageSample(pages.data(), count, sample.data(), 24);
        Check(sample[sample.size() - 1] == 0);
    }
    return 0;
}
