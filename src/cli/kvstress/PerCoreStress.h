#pragma once
// kvstress --per-core: one CPU at a time, each test in turn, each step a run of its own.

#include "cli/kvstress/Plan.h"

// Runs the per-core plan: its steps, the table of passes and faults, the summary and the
// verdict; the exit status.
int RunPerCoreStress(const StressPlan& plan);
