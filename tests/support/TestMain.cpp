// The main of the test programs without windows: their user folders are temporary too.

#include <gtest/gtest.h>

#include "core/platform/Process.h"
#include "support/UserFolders.h"

int main(int argc, char** argv) {
  platform::RunChildBodyIfAsked();  // a child of the self-test on Windows runs its pass and ends
  IsolatedUserFolders userFolders;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
