// The waits of ChildProcess, the same on every system; starting, reading and ending the child
// are in linux/ and windows/.

#include "support/ChildProcess.h"

bool ChildProcess::WaitForText(Stream stream, std::string_view text, Duration timeout) {
  return Pump(Clock::now() + timeout, [&] { return Unread(stream).find(text) != std::string::npos; });
}

void ChildProcess::ReadUntilQuiet(Stream stream, Duration quiet) {
  for (;;) {
    const std::size_t before = Unread(stream).size();
    if (!Pump(Clock::now() + quiet, [&] { return Unread(stream).size() != before; })) return;
  }
}

bool ChildProcess::WaitForEnd(Duration timeout) {
  return Pump(Clock::now() + timeout, [this] { return end_.has_value(); });
}

ChildEnd ChildProcess::Finish(Duration timeout) {
  if (!WaitForEnd(timeout)) {
    Kill();
    end_->timedOut = true;
  }
  return *end_;
}
