// kvstress with a real access violation armed for the first pass of the Prime test: the program
// as it runs on a machine whose memory fails, for the tests of a hardware fault's way out of a run.

#include <cstdio>
#include <cstdlib>

#include "cli/kvstress/Stress.h"
#include "core/platform/FaultRaisers.h"
#include "core/workers/FaultInjection.h"

int main(int argc, char** argv) {
  InjectFault("TPrime", &faults::NullWrite);
  const int status = RunStress(argc, argv);
  (void)std::fflush(nullptr);
  std::_Exit(status);
}
