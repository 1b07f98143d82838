/*
 * Builds the lines of a worker's fault block from the platform's fixed texts, choosing its last
 * line by the fault's kind.
 */
#include "control/RunText.h"

#include "platform/Faults.h"

std::vector<std::string> FaultBlockLines(const std::string& moduleName, const std::string& errorText,
                                         FaultKind kind) {
  using namespace platform::FaultBlock;
  // A wrong result gets a fixed error line, with its detail indented on a line of its own.
  if (kind == FaultKind::WrongResult)
    return {std::string(), Module + moduleName, Error + std::string(WrongResult), " " + errorText, Fatal, End,
            Unstable};
  return {std::string(),
          Module + moduleName,
          Error + errorText,
          Fatal,
          End,
          kind == FaultKind::Environment ? Stopped : Unstable};
}
