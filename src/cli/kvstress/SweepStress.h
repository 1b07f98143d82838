#pragma once
// kvstress --sweep: the instruction sweep, one CPU at a time, each finding confirmed before the
// verdict.

#include "cli/kvstress/Plan.h"

// Runs the sweep's plan: its passes with the status line, each finding and its confirmation on
// the console and in the journal, the summary and the verdict; the exit status.
int RunSweepStress(const StressPlan& plan);
