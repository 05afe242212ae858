// GoogleTest entry point for the plain C++ tests: each process gets folders of its own.
#include <gtest/gtest.h>

#include "Harness/TestIsolation.h"

int main(int argc, char** argv) {
  isolateTestProcess();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
