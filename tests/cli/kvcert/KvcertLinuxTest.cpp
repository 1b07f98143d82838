// kvcert on a named pipe, which POSIX file systems hold.

#include <sys/stat.h>

#include "KvcertFixture.h"

namespace {

// The pipe is refused without waiting for a writer.
TEST_F(KvcertTest, VerifyGivesTwoWithAReasonForANamedPipe) {
  const std::string pipe = (dir_.path() / "pipe.kvc").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ExpectUnusable(pipe, "not a regular file");
}

}  // namespace
