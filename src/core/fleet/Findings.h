#pragma once
// What a fault of a summary found, read from its module and text as the summary gives them, so
// that the fleet report, the OCP output and the alerts name the same kinds. A new kind is one
// row of the table in Findings.cpp.

#include <string>
#include <vector>

namespace fleet {

// "hung" (a worker that stopped making progress), "wrong-result" (a checked result that
// differs), "memory-errors" (the memory error counters rose), "machine-check", "timing" (the
// clock jumped) or "fault" (a hardware exception and any other fault).
std::string FindingKind(const std::string& module, const std::string& text);
// Every kind FindingKind gives, "fault" last.
const std::vector<std::string>& FindingKinds();

}  // namespace fleet
