#include "core/platform/Gbk.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <stdexcept>

namespace platform {

namespace {

constexpr const char* kGbkName = "CP936";

// One conversion direction; each call opens its own descriptor, so threads never share state.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  ~Converter() { (void)iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of input; at a sequence the target cannot hold or the source does not
  // form, skipLength(rest) bytes are dropped and replacement is written instead.
  template <class SkipLength>
  std::string Convert(std::string_view input, std::string_view replacement, SkipLength skipLength) {
    std::string output;
    char chunk[1024];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
      char* out = chunk;
      std::size_t outLeft = sizeof chunk;
      const std::size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
      const int error = errno;
      output.append(chunk, static_cast<std::size_t>(out - chunk));
      if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut off at the end): replace it and go on.
      const std::size_t skip = std::min(skipLength(std::string_view(in, inLeft)), inLeft);
      output.append(replacement);
      in += skip;
      inLeft -= skip;
      (void)iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
    return output;
  }

 private:
  iconv_t handle_;
};

// Length of the UTF-8 character at the start of rest, or 1 for a stray byte, so that one
// unconvertible character yields one "?".
std::size_t Utf8CharacterLength(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t length = 1;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else if (lead >= 0xE0) length = 3;
  else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xF5) length = 1;
  for (std::size_t i = 1; i < length; ++i)
    if (i >= rest.size() || (static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return i;
  return length;
}

// Bytes in charset to UTF-8; a byte that does not form a character there becomes U+FFFD.
std::string ToUtf8(std::string_view text, const char* charset) {
  Converter converter("UTF-8", charset);
  return converter.Convert(text, "\xEF\xBF\xBD", [](std::string_view) { return std::size_t{1}; });
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  Converter converter(kGbkName, "UTF-8");
  return converter.Convert(utf8, "?", Utf8CharacterLength);
}

std::string LocaleTextToUtf8(std::string_view text) { return ToUtf8(text, nl_langinfo(CODESET)); }

std::string GbkToUtf8(std::string_view gbk) { return ToUtf8(gbk, kGbkName); }

}  // namespace platform
