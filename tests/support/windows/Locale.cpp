#include "support/Locale.h"

#include <clocale>

// The C run-time names a locale "tr-TR" and takes its character set from the language's code
// page: the character set asked for is not compiled in as localedef would, so the switch is
// active only where the run-time knows the language.
ScopedCtypeLocale::ScopedCtypeLocale(const std::string& source, const std::string& charset)
    : before_(std::setlocale(LC_CTYPE, nullptr)) {
  (void)charset;
  std::string name = source;
  if (const auto underscore = name.find('_'); underscore != std::string::npos) name[underscore] = '-';
  active_ = std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
}

ScopedCtypeLocale::~ScopedCtypeLocale() { (void)std::setlocale(LC_CTYPE, before_.c_str()); }
