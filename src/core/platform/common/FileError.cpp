/*
 * Builds FileError, whose message reads operation "path": reason, from either a reason text or an
 * error number that strerror turns into text.
 */
#include "core/platform/Files.h"
#include "core/platform/KernelLog.h"

#include <cstring>

namespace platform {

namespace {

std::string Describe(const std::string& operation, const std::string& path, const std::string& reason) {
  return operation + " \"" + path + "\": " + reason;
}

}  // namespace

std::string ErrorText(int error) { return std::strerror(error); }

// The delegated constructor sets error_ to 0, so the number is set afterwards; an error built from
// a reason alone reports 0.
FileError::FileError(const std::string& operation, const std::string& path, int error)
    : FileError(operation, path, ErrorText(error)) {
  error_ = error;
}

FileError::FileError(const std::string& operation, const std::string& path, const std::string& reason)
    : std::runtime_error(Describe(operation, path, reason)), path_(path), error_(0), reason_(reason) {}

}  // namespace platform
