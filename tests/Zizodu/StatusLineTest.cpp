/*
 * Checks the status line at two levels: the text built from parsed JSON, and the point in a whole
 * bridge run at which it is printed, observed through a fake host.
 */
#include <gtest/gtest.h>

#include "Zizodu/Bridge.h"
#include "Zizodu/StatusLine.h"

using nlohmann::json;

TEST(StatusLineTest, PercentageRoundsHalfAwayFromZeroAndOutOfRangeIsLeftOut) {
  // A half moves away from zero, so -0.5 gives -1, while -0.4 gives 0 without a minus sign. The
  // lowest signed 64-bit value still prints, but 18446744073709551615 exceeds the signed maximum
  // and yields nothing.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"context_window":{"used_percentage":-0.5}})", "ctx -1%"},
      {R"({"context_window":{"used_percentage":-0.4}})", "ctx 0%"},
      {R"({"context_window":{"used_percentage":99.99}})", "ctx 100%"},
      {R"({"context_window":{"used_percentage":-9223372036854775808}})", "ctx -9223372036854775808%"},
      {R"({"context_window":{"used_percentage":18446744073709551615}})", ""},
      {R"({"context_window":{"used_percentage":1e300}})", ""},
      {R"({"context_window":{"used_percentage":null}})", ""},
      {R"({"context_window":[42],"model":{"display_name":""}})", ""},
      {R"({"model":{"display_name":"A · B"},"context_window":{"used_percentage":true}})", "A · B"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(statusLineText(json::parse(input)), expected) << input;
  }
}

// The status line goes out before the event is delivered, so that delivery, however it goes,
// never holds it up.
TEST(StatusLineTest, IsPrintedBeforeTheEventIsDelivered) {
  class Host final : public Bridge::Host {
   public:
    std::string workingDirectory() override { return "/"; }
    ProcessContext gatherContext(const Bridge::Environment&) override { return {}; }
    std::optional<ZizoduClient> connectToApplication() override {
      // Snapshots the output so far, since the final text alone cannot show the order.
      printedWhenConnecting = printed;
      return std::nullopt;
    }
    void print(std::string_view text) override { printed += text; }
    std::string printed;
    std::optional<std::string> printedWhenConnecting;
  } host;
  const std::string output = Bridge::run(
      {{"tamberlyn-zizodu", "--statusline"}, {}, R"({"model":{"display_name":"Opus"}})"}, host);
  // An empty optional never equals a string, so this also fails if no connection was attempted.
  EXPECT_EQ(host.printedWhenConnecting, "Opus\n");
  EXPECT_EQ(host.printed, "Opus\n");
  EXPECT_EQ(output, "Opus\n");
}
