#pragma once
// Console text of a run that every front end prints alike.

#include <string>
#include <vector>

#include "workers/Contract.h"

// The block of a worker's fault report: an empty line, the module, the error text, " Fatal: Yes",
// "End of Message." and the verdict of its kind ("Testing Stopped, your system is unstable." or,
// for an error of the environment, "Testing Stopped."). For a wrong result the error line is
// " Error: Wrong result" and errorText (what was expected and what came) follows it on a line
// of its own.
std::vector<std::string> FaultBlockLines(const std::string& moduleName, const std::string& errorText,
                                         FaultKind kind);
