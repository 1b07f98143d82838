// The main of the test programs without windows: their user folders are temporary too.

#include <gtest/gtest.h>

#include "support/UserFolders.h"

int main(int argc, char** argv) {
  IsolatedUserFolders userFolders;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
