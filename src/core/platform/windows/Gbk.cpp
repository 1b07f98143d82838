#include "core/platform/Gbk.h"

#include <windows.h>

#include <cstdint>

namespace platform {

namespace {

constexpr UINT kGbk = 936;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The code point of the UTF-8 character at the start of rest and its length; a byte that does
// not start a valid character is taken alone (length 1, or the valid part of a cut-off one)
// without a code point, so that one unconvertible character yields one "?".
struct Decoded {
  std::uint32_t codePoint = 0;
  std::size_t length = 1;
  bool valid = false;
};

Decoded DecodeUtf8(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 1;
  std::uint32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, codePoint = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, codePoint = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, codePoint = lead & 0x07;
  else return {};
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= rest.size() || (static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return {0, i, false};
    codePoint = codePoint << 6 | (static_cast<unsigned char>(rest[i]) & 0x3F);
  }
  // Overlong forms, surrogates and code points beyond U+10FFFF are no characters.
  constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < smallest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
    return {0, length, false};
  return {codePoint, length, true};
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The bytes of code page 936 for one character of the Basic Multilingual Plane; "?" when the
// code page cannot hold it (GBK holds no character beyond that plane).
void AppendGbk(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += char(codePoint);
    return;
  }
  if (codePoint > 0xFFFF) {
    out += '?';
    return;
  }
  const wchar_t wide = wchar_t(codePoint);
  char bytes[4];
  BOOL substituted = FALSE;
  const int n = ::WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, nullptr, &substituted);
  if (n <= 0 || substituted) out += '?';
  else out.append(bytes, std::size_t(n));
}

// Text of a double-byte code page to UTF-8, one character at a time: a lead byte and its trail
// byte, or a single byte, as the code page reads them; a byte that forms no character there
// becomes U+FFFD and the next byte is read afresh.
std::string DoubleByteToUtf8(std::string_view text, UINT codePage) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const bool lead = ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i]));
    const std::size_t length = lead && i + 1 < text.size() ? 2 : 1;
    wchar_t wide[2];
    const int n = lead && length == 1 ? 0
                  : ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data() + i, int(length), wide, 2);
    if (n == 1) {
      AppendUtf8(out, wide[0]);
      i += length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const Decoded character = DecodeUtf8(utf8.substr(i));
    if (character.valid) AppendGbk(out, character.codePoint);
    else out += '?';
    i += character.length;
  }
  return out;
}

// The C library's locale text on Windows is in the ANSI code page of the system.
std::string LocaleTextToUtf8(std::string_view text) {
  const UINT codePage = ::GetACP();
  if (codePage == CP_UTF8) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      const Decoded character = DecodeUtf8(text.substr(i));
      if (character.valid) out.append(text.substr(i, character.length));
      else out += kReplacement;
      i += character.valid ? character.length : 1;
    }
    return out;
  }
  return DoubleByteToUtf8(text, codePage);
}

std::string GbkToUtf8(std::string_view gbk) { return DoubleByteToUtf8(gbk, kGbk); }

}  // namespace platform
