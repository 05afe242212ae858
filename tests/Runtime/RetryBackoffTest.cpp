/*
 * Checks that waits double from 2, stop at 60 where 64 would follow, and start again at 2 after a
 * reset.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/RetryBackoff.h"

TEST(RetryBackoff, DoublesUpToTheLongestAndStartsOverAfterASuccess) {
  RetryBackoff backoff(2, 60);
  std::vector<double> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(backoff.next());
  EXPECT_EQ(waits, (std::vector<double>{2, 4, 8, 16, 32, 60, 60, 60}));
  backoff.reset();
  EXPECT_EQ(backoff.next(), 2);
  EXPECT_EQ(backoff.next(), 4);
}
