// Conversions between UTF-16 (WCHAR) and UTF-8 for the platform code.
#pragma once

#include <string>
#include <string_view>

#include "rx/wintypes.h"

namespace rx {

// Appends the UTF-8 form of one code point.
RXAPI void AppendUtf8(char32_t c, std::string& out);
RXAPI std::string ToUtf8(std::u16string_view s);
RXAPI std::string ToUtf8(const WCHAR* s);  // null-terminated; null gives ""
RXAPI std::u16string FromUtf8(std::string_view s);
RXAPI size_t WLen(const WCHAR* s);
// Bounded copy: at most cch-1 characters, always terminated (cch > 0).
RXAPI void WCopy(WCHAR* dst, size_t cch, std::u16string_view src);
RXAPI bool WIEquals(std::u16string_view a, std::u16string_view b);  // ASCII case-insensitive

}  // namespace rx
