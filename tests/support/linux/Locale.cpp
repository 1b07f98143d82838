/*
 * Switches LC_CTYPE to source.charset while the object lives: the installed locale is tried first,
 * and failing that one is compiled with localedef into a private folder that LOCPATH is pointed
 * at. The destructor brings back the earlier locale and LOCPATH.
 */
#include "support/Locale.h"

#include <clocale>
#include <cstdlib>

ScopedCtypeLocale::ScopedCtypeLocale(const std::string& source, const std::string& charset)
    : before_(std::setlocale(LC_CTYPE, nullptr)) {
  if (const char* locPath = std::getenv("LOCPATH")) locPathBefore_ = locPath;
  const std::string name = source + "." + charset;
  if (std::setlocale(LC_CTYPE, name.c_str())) {
    active_ = true;
    return;
  }
  const TempDir& dir = compiled_.emplace();
  const std::string compile = "localedef -i '" + source + "' -f '" + charset + "' '" +
                              dir.path().string() + "/" + name + "' >/dev/null 2>&1";
  if (std::system(compile.c_str()) != 0) return;
  // LOCPATH changes only after a successful compile.
  setenv("LOCPATH", dir.path().c_str(), 1);
  active_ = std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
}

ScopedCtypeLocale::~ScopedCtypeLocale() {
  (void)std::setlocale(LC_CTYPE, before_.c_str());
  if (locPathBefore_) setenv("LOCPATH", locPathBefore_->c_str(), 1);
  else unsetenv("LOCPATH");
}
