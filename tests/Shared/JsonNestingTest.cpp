/*
 * Checks the nesting limit put on JSON text before it is parsed: text at the bound is accepted,
 * one level more is refused, and brackets inside strings are not counted. Parsing reports a
 * refusal and a syntax error alike, as a discarded value.
 */
#include "Shared/JsonNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// arrays(2) gives "[[]]", whose nesting is exactly the argument.
std::string arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonNestingTest, RefusesOnlyWhatNestsDeeperThanTheBound) {
  EXPECT_FALSE(JsonNesting::tooDeep(arrays(JsonNesting::kMaxDepth)));
  EXPECT_TRUE(JsonNesting::tooDeep(arrays(JsonNesting::kMaxDepth + 1)));
  EXPECT_TRUE(JsonNesting::parse(arrays(JsonNesting::kMaxDepth)).is_array());
  EXPECT_TRUE(JsonNesting::parse(arrays(300'000)).is_discarded());

  // Objects count as arrays do; siblings do not add up.
  const std::string mixed = "{\"a\":" + arrays(JsonNesting::kMaxDepth - 1) +
                            ",\"b\":" + arrays(JsonNesting::kMaxDepth - 1) + "}";
  EXPECT_FALSE(JsonNesting::tooDeep(mixed));
  EXPECT_TRUE(JsonNesting::tooDeep("{\"a\":" + arrays(JsonNesting::kMaxDepth) + "}"));
}

TEST(JsonNestingTest, BracketsInsideStringsDoNotCount) {
  // The escaped quote after the 1000 brackets does not end the string, so the three brackets
  // behind it are still text and the real depth is 1.
  const std::string text = R"({"s":")" + std::string(1000, '[') + R"(\"[[[","t":1})";
  EXPECT_FALSE(JsonNesting::tooDeep(text));
  EXPECT_EQ(JsonNesting::parse(text)["t"], 1);
  EXPECT_TRUE(JsonNesting::parse("not json").is_discarded());
}

}  // namespace
