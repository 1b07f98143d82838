#pragma once
// Switches the character-type rules of the C locale (LC_CTYPE) to another locale for as long
// as the object lives. A locale that is not installed is compiled with localedef into a
// temporary folder first; Active() tells whether the switch succeeded.

#include <optional>
#include <string>

#include "support/TempDir.h"

class ScopedCtypeLocale {
 public:
  // source and charset as localedef takes them: "tr_TR", "UTF-8" gives "tr_TR.UTF-8".
  ScopedCtypeLocale(const std::string& source, const std::string& charset);
  ~ScopedCtypeLocale();
  ScopedCtypeLocale(const ScopedCtypeLocale&) = delete;
  ScopedCtypeLocale& operator=(const ScopedCtypeLocale&) = delete;

  bool Active() const { return active_; }

 private:
  std::string before_;
  std::optional<std::string> locPathBefore_;
  std::optional<TempDir> compiled_;
  bool active_ = false;
};
