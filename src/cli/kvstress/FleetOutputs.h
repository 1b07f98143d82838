#pragma once
// What a run leaves for a fleet at its end, beside the summary: the OCP output (--ocp) and the
// run set beside its earlier runs in the journal (--compare).

#include <string>

#include <nlohmann/json.hpp>

#include "cli/kvstress/Options.h"

// Writes the OCP output and tells the comparison on standard error, as the options ask, from
// the run's summary; journalPath: the journal the comparison reads. False (after saying why,
// with the file) when the OCP file cannot be written.
bool WriteFleetOutputs(const StressOptions& options, const nlohmann::ordered_json& summary,
                       const std::string& journalPath);
