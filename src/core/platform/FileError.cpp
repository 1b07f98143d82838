#include "core/platform/Files.h"

#include <cstring>

namespace platform {

namespace {

std::string Describe(const std::string& operation, const std::string& path, const std::string& reason) {
  return operation + " \"" + path + "\": " + reason;
}

}  // namespace

FileError::FileError(const std::string& operation, const std::string& path, int error)
    : FileError(operation, path, std::string(std::strerror(error))) {
  error_ = error;
}

FileError::FileError(const std::string& operation, const std::string& path, const std::string& reason)
    : std::runtime_error(Describe(operation, path, reason)), path_(path), error_(0), reason_(reason) {}

}  // namespace platform
