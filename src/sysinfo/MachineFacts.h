#pragma once
// The machine in a few facts, for the run journal and the command line's summary.

#include <nlohmann/json.hpp>

// {"cpu": {"vendor", "family", "model", "name"} from the CPU identification, "clock_mhz" (the
// measured clock), "memory_bytes", "online_cpus", "os", "host"}. The processor is identified
// and its clock measured once per process.
nlohmann::json MachineFacts();
