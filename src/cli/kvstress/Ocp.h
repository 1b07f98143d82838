#pragma once
// The run in the OCP Test and Validation output format (version 2.0): JSON lines made from the
// run's summary at its end. The schema version; the test run's start with the machine under
// test (its processor or, after a per-core run, each CPU; its memory modules as the memory
// error counters name them; the operating system and kvstress); a test step per test, or per
// CPU after a per-core run, with its scores as measurements and a diagnosis; a step for the
// memory error counters and machine checks; an error for a run that an error of the
// environment stopped; and the run's end with its result.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// summary: as SummaryJson writes it; commandLine: the run's, as typed.
std::vector<std::string> OcpLines(const nlohmann::ordered_json& summary, const std::string& commandLine);
