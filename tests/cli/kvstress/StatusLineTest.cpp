// kvstress's status line redrawn in place on a terminal.

#include "cli/kvstress/StatusLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A terminal that takes escape sequences erases the rest of the line with one. A console that
// does not (it would show the escape as text) gets blanks to its width instead, so that a shorter
// status leaves nothing of a longer one behind.
TEST(KvstressStatusLine, RedrawnWithAnEscapeOrWithBlanks) {
  const struct {
    const char* status;
    bool escapes;
    int width;
    std::string bytes;
  } cases[] = {
      {"prime 12 passes", true, 20, "\rprime 12 passes\x1b[K"},
      {"prime 12 passes", false, 20, "\rprime 12 passes     "},
      {"cpu 45 \xC2\xB0" "C", false, 12, "\rcpu 45 \xC2\xB0" "C   "},  // blanks by columns, not bytes
      {"", true, 8, "\r\x1b[K"},                                  // the line erased
      {"", false, 8, "\r        "},
      {"wider than the line", false, 6, "\rwider than the line"},  // no blanks past the width
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(StatusRedraw(c.status, c.escapes, c.width), c.bytes);
  }
}

}  // namespace
