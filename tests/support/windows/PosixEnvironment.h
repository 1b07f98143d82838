#pragma once
// setenv and unsetenv of POSIX, which the tests use to change their own environment, over the
// C run-time's _putenv_s (which changes the process's environment too, so that a child started
// afterwards inherits the change). Included into every test source of the Windows build.

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

// An empty value removes the variable.
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
