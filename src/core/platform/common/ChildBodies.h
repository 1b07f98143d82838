#pragma once
// The bodies registered for RunInChild, by name (Process.h); shared by both systems' files.

#include <string>

#include "core/platform/Process.h"

namespace platform::common {

// The body registered under name; throws std::system_error (ENOENT) when there is none.
ChildBodyFunction Named(const std::string& name);

}  // namespace platform::common
