#include "core/fleet/Findings.h"

namespace fleet {
namespace {

// The first row that matches names the kind; an empty field matches anything.
struct FindingRule {
  const char* module;        // the whole module name
  const char* textStart;     // how the text begins
  const char* textContains;  // a part of the text
  const char* kind;
};

constexpr FindingRule kRules[] = {
    {"Timer", "", "", "timing"},
    {"EDAC", "", "", "memory-errors"},
    {"MCE", "", "", "machine-check"},
    {"", "Wrong result", "", "wrong-result"},
    {"", "", "no pass for", "hung"},
    {"", "no progress for", "", "hung"},      // a heat-load worker's loop
    {"", "no pass in its step", "", "hung"},  // a timed troubleshooting step
};

bool Matches(const FindingRule& rule, const std::string& module, const std::string& text) {
  return (!*rule.module || module == rule.module) && text.rfind(rule.textStart, 0) == 0 &&
         (!*rule.textContains || text.find(rule.textContains) != std::string::npos);
}

constexpr const char* kOtherKind = "fault";

}  // namespace

const std::vector<std::string>& FindingKinds() {
  static const std::vector<std::string> kinds = [] {
    std::vector<std::string> all;
    for (const FindingRule& rule : kRules) all.emplace_back(rule.kind);
    all.emplace_back(kOtherKind);
    return all;
  }();
  return kinds;
}

std::string FindingKind(const std::string& module, const std::string& text) {
  for (const FindingRule& rule : kRules)
    if (Matches(rule, module, text)) return rule.kind;
  return kOtherKind;
}

}  // namespace fleet
