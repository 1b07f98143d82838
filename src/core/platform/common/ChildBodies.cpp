#include "core/platform/common/ChildBodies.h"

#include <cerrno>
#include <map>
#include <system_error>

namespace platform {

using namespace common;

namespace {

// Filled by static objects of other files, so made on first use.
std::map<std::string, ChildBodyFunction>& Registry() {
  static std::map<std::string, ChildBodyFunction> registry;
  return registry;
}

}  // namespace

ChildBody::ChildBody(const char* name, ChildBodyFunction body) { Registry()[name] = body; }

ChildBodyFunction common::Named(const std::string& name) {
  const auto found = Registry().find(name);
  if (found == Registry().end())
    throw std::system_error(ENOENT, std::generic_category(), "no child body named " + name);
  return found->second;
}

}  // namespace platform
