#pragma once
// Conversion between UTF-8 and GBK (code page 936), the byte encoding of certificate text.

#include <string>
#include <string_view>

namespace platform {

// UTF-8 to GBK bytes; a character that GBK cannot hold, and a byte that is not valid UTF-8,
// becomes "?".
std::string Utf8ToGbk(std::string_view utf8);

// Text in the character set of the C library's current locale, as strftime and the locale's
// own strings give it (UTF-8, or GB2312, GB18030, ... on older systems; on Windows the ANSI code
// page), to UTF-8; a byte that does not form a character there becomes U+FFFD.
std::string LocaleTextToUtf8(std::string_view text);

// GBK bytes to UTF-8; a byte sequence that is not valid GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace platform
