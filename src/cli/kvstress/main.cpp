// kvstress: the stress test from the command line.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/kvstress/Stress.h"
#include "cli/kvstress/Supervisor.h"
#include "core/platform/Console.h"
#include "core/platform/Process.h"

int main(int argc, char** argv) {
  platform::RunChildBodyIfAsked();  // the self-test's abort passes on Windows
  // A reader of the output that leaves early ends the output, never the run's own bookkeeping.
  platform::FailWritesInsteadOfSignalling();
  const std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const int status = RunSupervised(int(pointers.size()), pointers.data(), RunStress);
  // Workers may still be running after an exit at once: no static destructors that could race them.
  (void)std::fflush(nullptr);
  platform::RestoreConsole();
  std::_Exit(status);
}
