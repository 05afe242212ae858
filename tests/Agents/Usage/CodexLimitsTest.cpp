/*
 * Checks how rate limits in Codex session logs become usage meters. Each test writes JSON-lines
 * files into a temporary folder, gives them modification times relative to a fixed now, and then
 * calls `CodexLimits::read` with that folder and the same now. The reader is expected to start
 * with the most recently modified log and to go from its last line backwards until an event has
 * usable limits. The tests also fix its bounds: how many logs it opens, how much of each it reads
 * and which files count as logs.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <QTimeZone>
#include <nlohmann/json.hpp>

#include "Agents/Usage/CodexLimits.h"
#include "UsageTestSupport.h"

namespace {

using nlohmann::json;

// This is 2027-01-15 08:00:00 UTC, the same moment as the default timestamp of the log lines
// below.
const QDateTime kCodexNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());

// A Codex folder with session logs in its dated tree (sessions/YYYY/MM/DD/rollout-….jsonl).
class CodexLogs : public ::testing::Test {
 protected:
  QString folder() const { return QString::fromStdString(dir_.path()); }

  // Writes a log whose modification time is `age` seconds before now.
  void log(const std::string& day, const std::string& name, const std::vector<json>& lines,
           int age) {
    std::string text;
    // `dump()` without an indent puts no line break in its output, so each object takes one line.
    for (const json& line : lines) text += line.dump() + "\n";
    const std::string path = dir_.write("sessions/" + day + "/" + name, text);
    // The first entry is the access time, the second the modification time. A larger `age` makes
    // an older log.
    const timeval times[2] = {{kCodexNow.toSecsSinceEpoch() - age, 0},
                              {kCodexNow.toSecsSinceEpoch() - age, 0}};
    utimes(path.c_str(), times);
  }

  // `limits` can be any JSON value, so a test can also pass something that isn't an object.
  static json tokenCount(json limits, const std::string& timestamp = "2027-01-15T08:00:00.000Z") {
    return {{"timestamp", timestamp},
            {"type", "event_msg"},
            {"payload", {{"type", "token_count"}, {"rate_limits", std::move(limits)}}}};
  }
  // A line without limits, used to fill logs or to follow the event that matters.
  static json message(const std::string& text) {
    return {{"timestamp", "2027-01-15T08:00:00.000Z"},
            {"type", "response_item"},
            {"payload", {{"type", "message"}, {"content", text}}}};
  }

  TempDir dir_;
};

TEST_F(CodexLogs, NewestEventOfNewestLogGivesTheWindows) {
  const qint64 inAnHour = kCodexNow.toSecsSinceEpoch() + 3600;
  log("2027/01/14", "rollout-old.jsonl",
      {tokenCount({{"primary", {{"used_percent", 1}, {"window_minutes", 300}}}})}, 500);
  // The newer log wins by its age of 10 against 500 seconds. Within it the later of two events
  // counts, although an unrelated line comes after it.
  log("2027/01/15", "rollout-new.jsonl",
      {tokenCount({{"primary", {{"used_percent", 2}, {"window_minutes", 300}}}}),
       tokenCount(
           {{"primary", {{"used_percent", 12.5}, {"window_minutes", 300}, {"resets_at", inAnHour}}},
            {"secondary", {{"used_percent", 80}, {"window_minutes", 10080}}}}),
       message("done")},
      10);
  const auto meters = CodexLimits::read(folder(), kCodexNow);
  ASSERT_TRUE(meters);
  ASSERT_EQ(meters->size(), 2u);
  // Whole meters are compared, so a field that should be empty is checked too. 300 minutes are the
  // 5-hour window.
  EXPECT_EQ((*meters)[0], (UsageMeter{AgentKind::codex,
                                      "5-hour",
                                      12.5,
                                      QDateTime::fromSecsSinceEpoch(inAnHour),
                                      "normal",
                                      {}}));
  // 10080 minutes are seven days. This window has no reset field, so its reset time stays empty.
  EXPECT_EQ((*meters)[1], (UsageMeter{AgentKind::codex, "Weekly", 80, {}, "warning", {}}));
}

TEST_F(CodexLogs, WindowLabelsSeverityAndResetForms) {
  struct Case {
    json window;
    const char* label;
    const char* severity;
    std::optional<QDateTime> resetsAt;
  };
  const QDateTime stamp = QDateTime::fromString("2027-01-15T08:00:00.000Z", Qt::ISODateWithMs);
  // Window lengths are cut to whole hours but not below one: 45 and 90 minutes both read "1-hour".
  // 1440 minutes already count as weekly. A length that is zero, a string or absent falls back to
  // the name of the window. The warning starts at 75, not at 74.9. An absolute `resets_at`, which
  // may be a floating-point number, wins over `resets_in_seconds`, which is counted from the
  // line's timestamp.
  const Case cases[] = {
      {{{"used_percent", 74.9}, {"window_minutes", 45}}, "1-hour", "normal", {}},
      {{{"used_percent", 75}, {"window_minutes", 90}}, "1-hour", "warning", {}},
      {{{"used_percent", 100}, {"window_minutes", 1440}}, "Weekly", "critical", {}},
      {{{"used_percent", 130}, {"window_minutes", 0}}, "Primary", "critical", {}},
      {{{"used_percent", 5}, {"window_minutes", "300"}}, "Primary", "normal", {}},
      {{{"used_percent", 5}, {"resets_in_seconds", 600}}, "Primary", "normal", stamp.addSecs(600)},
      {{{"used_percent", 5}, {"resets_at", 1.8e9}, {"resets_in_seconds", 600}},
       "Primary",
       "normal",
       QDateTime::fromSecsSinceEpoch(1'800'000'000)},
  };
  int age = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.dump());
    // Logs of earlier rows stay in the folder. Each row's log is one second newer than the last,
    // starting at 999, so it is the one read.
    --age;
    log("2027/01/15", "rollout-" + std::to_string(age) + ".jsonl",
        {tokenCount({{"primary", c.window}})}, age);
    const auto meters = CodexLimits::read(folder(), kCodexNow);
    ASSERT_TRUE(meters);
    ASSERT_EQ(meters->size(), 1u);
    EXPECT_EQ((*meters)[0].label, c.label);
    EXPECT_EQ((*meters)[0].severity, c.severity);
    EXPECT_EQ((*meters)[0].resetsAt, c.resetsAt);
  }
}

TEST_F(CodexLogs, ResetCountedFromNowWhenTheLineHasNoUsableTimestamp) {
  log("2027/01/15", "rollout-a.jsonl",
      {tokenCount({{"primary", {{"used_percent", 5}, {"resets_in_seconds", 60}}}}, "yesterday")},
      1);
  const auto meters = CodexLimits::read(folder(), kCodexNow);
  ASSERT_TRUE(meters);
  // "yesterday" is no timestamp, so the 60 seconds are added to the caller's now.
  EXPECT_EQ((*meters)[0].resetsAt, kCodexNow.addSecs(60));
}

TEST_F(CodexLogs, UnusableEventsArePassedOverForEarlierOnes) {
  // From the end backwards: the first line met has the wrong type, the next has no `used_percent`,
  // and the third has a string for its limits. That leaves the first line with 33.
  log("2027/01/15", "rollout-a.jsonl",
      {tokenCount({{"primary", {{"used_percent", 33}}}}), tokenCount("not an object"),
       tokenCount({{"primary", {{"window_minutes", 300}}}}),
       json{{"payload",
             {{"type", "other"}, {"rate_limits", {{"primary", {{"used_percent", 9}}}}}}}}},
      1);
  const auto meters = CodexLimits::read(folder(), kCodexNow);
  ASSERT_TRUE(meters);
  ASSERT_EQ(meters->size(), 1u);
  EXPECT_EQ((*meters)[0].percent, 33);
}

TEST_F(CodexLogs, OnlyTheFiveNewestVisibleLogsAreRead) {
  // The two oldest logs hold the only event; five newer logs hold none.
  log("2027/01/10", "rollout-1.jsonl", {tokenCount({{"primary", {{"used_percent", 1}}}})}, 700);
  log("2027/01/10", "rollout-2.jsonl", {tokenCount({{"primary", {{"used_percent", 2}}}})}, 600);
  // These logs get ages from 570 down to 530 seconds, all newer than 600 and 700, so they use up
  // the five places.
  for (int i = 3; i <= 7; ++i) {
    log("2027/01/1" + std::to_string(i), "rollout-" + std::to_string(i) + ".jsonl", {message("hi")},
        600 - i * 10);
  }
  EXPECT_FALSE(CodexLimits::read(folder(), kCodexNow));
}

TEST_F(CodexLogs, HiddenFilesHiddenFoldersAndOtherExtensionsAreNotLogs) {
  log("2027/01/15", ".rollout-hidden.jsonl", {tokenCount({{"primary", {{"used_percent", 1}}}})}, 1);
  log(".cache/2027", "rollout.jsonl", {tokenCount({{"primary", {{"used_percent", 1}}}})}, 1);
  log("2027/01/15", "rollout.jsonl.bak", {tokenCount({{"primary", {{"used_percent", 1}}}})}, 1);
  EXPECT_FALSE(CodexLimits::read(folder(), kCodexNow));
  // This log is older than the three ignored files, yet it is found, so those don't hide it.
  log("2027/01/15", "rollout.jsonl", {tokenCount({{"primary", {{"used_percent", 4}}}})}, 100);
  EXPECT_TRUE(CodexLimits::read(folder(), kCodexNow));
}

TEST_F(CodexLogs, OnlyTheLastHalfMebibyteOfALogIsRead) {
  std::vector<json> lines = {tokenCount({{"primary", {{"used_percent", 50}}}})};
  const json filler = message(std::string(1000, 'x'));
  // 600 lines of more than 1000 bytes each come to over 600,000 bytes, more than the 524,288 of
  // half a mebibyte. The event on the first line therefore lies outside the part that is read.
  for (int i = 0; i < 600; ++i) lines.push_back(filler);
  log("2027/01/15", "rollout-long.jsonl", lines, 1);
  EXPECT_FALSE(CodexLimits::read(folder(), kCodexNow));
}

TEST_F(CodexLogs, MissingSessionsFolderGivesNothing) {
  // No log has been written, so there is no `sessions` folder yet. The next check goes further and
  // names a Codex folder that doesn't exist; both give an empty result.
  EXPECT_FALSE(CodexLimits::read(folder(), kCodexNow));
  EXPECT_FALSE(CodexLimits::read(QStringLiteral("/nonexistent/codex"), kCodexNow));
}

}  // namespace
