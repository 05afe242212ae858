/*
 * Checks the count of prompts per agent and day, which is kept in QSettings as a map from date
 * text to number. The fixture works around the counting code on both sides: one helper plants a
 * map directly and drops the counts held in memory, the other flushes the shared writer before it
 * reads the settings back. Times come from a manual clock or a fixed date, so no result depends on
 * the day of the run.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QVariantMap>

#include "Agents/Sessions/AgentActivity.h"
#include "Preferences/SettingsWriter.h"
#include "Runtime/Clock.h"

namespace {

QDateTime noonOn(int year, int month, int day) {
  return QDateTime(QDate(year, month, day), QTime(12, 0));
}

class AgentActivityTest : public testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }

  static void clear() {
    // Flushed first, so that a write still queued by the previous test cannot land after the
    // removal and bring its key back.
    SettingsWriter::shared().flush();
    QSettings settings;
    for (AgentKind agent : kAllAgentKinds) settings.remove(AgentActivity::key(agent));
    AgentActivity::forgetCounts();
  }

  // What the settings hold once the writer has written.
  static QVariantMap stored(AgentKind agent) {
    SettingsWriter::shared().flush();
    return QSettings().value(AgentActivity::key(agent)).toMap();
  }

  // Writes the settings as another start of the application would have left them.
  static void store(AgentKind agent, const QVariant& value) {
    QSettings().setValue(AgentActivity::key(agent), value);
    // Without this, counts already held in memory could hide the value just written.
    AgentActivity::forgetCounts();
  }
};

TEST_F(AgentActivityTest, KeysAndDays) {
  EXPECT_EQ(AgentActivity::key(AgentKind::claude), QStringLiteral("activity.claude"));
  EXPECT_EQ(AgentActivity::key(AgentKind::copilot), QStringLiteral("activity.copilot"));
  EXPECT_EQ(AgentActivity::day(noonOn(2025, 3, 7)), QStringLiteral("2025-03-07"));
  EXPECT_EQ(AgentActivity::day(QDateTime(QDate(2025, 3, 7), QTime(0, 0))),
            QStringLiteral("2025-03-07"));
  EXPECT_EQ(AgentActivity::day(QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59))),
            QStringLiteral("2025-03-07"));
}

TEST_F(AgentActivityTest, FirstAndSecondPromptOfTheDay) {
  ManualClock clock(noonOn(2025, 3, 7));
  AgentActivity::recordPrompt(AgentKind::codex, clock);
  EXPECT_EQ(stored(AgentKind::codex), (QVariantMap{{"2025-03-07", 1}}));
  clock.advance(60 * 60 * 1000);
  AgentActivity::recordPrompt(AgentKind::codex, clock);
  EXPECT_EQ(stored(AgentKind::codex).value("2025-03-07").toInt(), 2);
  EXPECT_TRUE(stored(AgentKind::claude).isEmpty());  // agents never share an entry
}

TEST_F(AgentActivityTest, KeepsFourteenDays) {
  store(AgentKind::claude, QVariantMap{{"2025-02-21", 4},  // D-14
                                       {"2025-02-22", 5},  // D-13
                                       {"2025-01-01", 9},
                                       {"2025-03-09", 1}});  // after D, kept
  // The day itself counts as one of the fourteen, so 22 February to 7 March stays and 21 February
  // goes. The cut is made on the old side alone, which is why 9 March survives.
  AgentActivity::recordPrompt(AgentKind::claude, noonOn(2025, 3, 7));
  EXPECT_EQ(stored(AgentKind::claude),
            (QVariantMap{{"2025-02-22", 5}, {"2025-03-07", 1}, {"2025-03-09", 1}}));
}

TEST_F(AgentActivityTest, CountsTheLastDays) {
  store(AgentKind::gemini, QVariantMap{{"2025-02-28", 100},  // 7 days ago
                                       {"2025-03-01", 1},    // 6 days ago
                                       {"2025-03-05", 10},
                                       {"2025-03-07", 20}});
  const ManualClock clock(QDateTime(QDate(2025, 3, 7), QTime(8, 30)));
  // Seven days ending today are 1 to 7 March: 1 + 10 + 20 = 31. The 100 of 28 February comes in
  // with the 14-day window below, giving 131.
  EXPECT_EQ(AgentActivity::prompts(AgentKind::gemini, 7, clock), 31);
  EXPECT_EQ(AgentActivity::prompts(AgentKind::gemini, 1, clock), 20);
  EXPECT_EQ(AgentActivity::prompts(AgentKind::gemini, 0, clock), 0);
  EXPECT_EQ(AgentActivity::prompts(AgentKind::gemini, 14, clock), 131);
  EXPECT_EQ(AgentActivity::prompts(AgentKind::amp, 7, clock), 0);
}

TEST_F(AgentActivityTest, MalformedValueReadsAsEmptyAndIsReplaced) {
  // One bad count spoils the whole map: in the first row the valid 3 of 6 March is not counted
  // either. The fraction 1.5 is refused, not rounded to a count.
  const QVariant malformed[] = {
      QVariant(QVariantMap{{"2025-03-06", 3}, {"2025-03-07", QStringLiteral("many")}}),
      QVariant(QVariantMap{{"2025-03-07", 1.5}}),
      QVariant(QStringLiteral("2025-03-07")),
      QVariant(QVariantList{1, 2}),
  };
  for (const QVariant& value : malformed) {
    store(AgentKind::amp, value);
    EXPECT_EQ(AgentActivity::prompts(AgentKind::amp, 7, noonOn(2025, 3, 7)), 0);
    AgentActivity::recordPrompt(AgentKind::amp, noonOn(2025, 3, 7));
    EXPECT_EQ(stored(AgentKind::amp), (QVariantMap{{"2025-03-07", 1}}));
  }
}

}  // namespace
