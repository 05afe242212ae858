/*
 * Checks how usage meters are made from Amp's text and OpenCode's database. The Amp tests first
 * feed text straight to the parser, then run small shell scripts in place of the program. The
 * OpenCode tests share a fixture that writes messages into a real SQLite file, which the code
 * under test then opens by path. Each call is given its current time, so resets and day limits do
 * not hang on the machine's clock. Sources that cannot be used are expected to give an empty
 * result.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTimeZone>

#include "Agents/Usage/OtherUsage.h"
#include "Harness/SpecialFiles.h"
#include "UsageTestSupport.h"

namespace {

const QDateTime kOtherUsageNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());

// Meters hold the share used while Amp prints the share remaining, so a line with 37.5% remaining
// is expected here as 62.5.
UsageMeter amp(const char* label, double percent, std::optional<QDateTime> resetsAt = {},
               std::optional<QString> text = {}) {
  return {AgentKind::amp, label, percent, resetsAt, "", text};
}

// What `amp usage` prints for a signed-in account with a free allowance and a paid plan.
const char* const kAmpSignedIn =
    "Signed in as dev@example.com (dev)\n"
    "  Amp Free: $3.5/$10 remaining (replenishes +$0.42/hour) - https://ampcode.com/settings\n"
    "  Individual credits: $25.00 remaining - https://ampcode.com/settings\n"
    "  Tier: Pro — remaining (80%) · renews in 12 days\n";

// The whole list is compared, so order counts too: meters come in the order of their lines, as the
// case with a tier above a free line shows.
TEST(AmpUsage, ParsesEachKindOfLine) {
  struct Case {
    const char* text;
    std::vector<UsageMeter> meters;
  };
  // In the first case $3.5 of $10 is 35% remaining, so 65 is used. Credits have no total to
  // measure against and keep 0 with the amount as text. A plan that renews in 12 days resets 12 *
  // 86400 s from now. More remaining than allowed counts as 0 used, and an allowance of $0 gives
  // no meter. Case matters for "Amp Free" and "remaining", but "CREDITS" is accepted.
  const Case cases[] = {
      {kAmpSignedIn,
       {amp("Free", 65), amp("Left", 0, {}, "$25.00"),
        amp("Plan", 20, kOtherUsageNow.addSecs(12 * 86400))}},
      {"Amp Free: 100% remaining today", {amp("Today", 0)}},
      {"Amp Free: 120% remaining", {amp("Today", 0)}},
      {"Amp Free: 37.5% remaining", {amp("Today", 62.5)}},
      {"Amp Free: $12/$10 remaining", {amp("Free", 0)}},
      {"Amp Free: $3/$0 remaining", {}},
      {"amp free: 50% remaining", {}},
      // A free line is judged only as one, even when it names a tier.
      {"Amp Free: Tier: remaining (80%)", {}},
      {"Tier: Team — remaining (80%)", {amp("Plan", 20)}},
      {"Tier: Team — in 12 days", {}},
      {"Tier: Team — remaining (80%) · in 1 day", {amp("Plan", 20, kOtherUsageNow.addSecs(86400))}},
      {"CREDITS: $25.00 remaining", {amp("Left", 0, {}, "$25.00")}},
      {"CREDITS: $25.00 REMAINING", {}},
      {"Tier: Pro remaining (10%)\nAmp Free: 90% remaining", {amp("Plan", 90), amp("Today", 10)}},
      {"Error: not signed in. Run amp login.", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The dash and the middle dot in these texts are not ASCII, so the bytes have to be read as
    // UTF-8.
    EXPECT_EQ(OtherUsage::parseAmp(QString::fromUtf8(c.text), kOtherUsageNow), c.meters);
  }
}

TEST(AmpUsage, RunsTheProgramWithUsage) {
  TempDir dir;
  // The script exits with 9 and prints nothing unless its arguments are exactly "usage", so three
  // meters also prove how it was called. The quoted EOF keeps the shell from expanding the $
  // amounts in the text.
  const QString signedIn = QString::fromStdString(dir.writeProgram(
      "amp",
      "[ \"$*\" = usage ] || exit 9\ncat <<'EOF'\n" + std::string(kAmpSignedIn) + "EOF\n"));
  EXPECT_EQ(OtherUsage::amp(signedIn, kOtherUsageNow).size(), 3u);

  const QString signedOut = QString::fromStdString(dir.writeProgram(
      "amp-out", "echo 'Error: You are not logged in. Run amp login.' >&2; exit 1"));
  EXPECT_TRUE(OtherUsage::amp(signedOut, kOtherUsageNow).empty());

  // A failing exit status does not discard what was printed: 40% remaining still gives 60 used.
  const QString failing = QString::fromStdString(
      dir.writeProgram("amp-failing", "echo 'Amp Free: 40% remaining'; exit 3"));
  EXPECT_EQ(OtherUsage::amp(failing, kOtherUsageNow), (std::vector<UsageMeter>{amp("Today", 60)}));

  const QString garbage =
      QString::fromStdString(dir.writeProgram("amp-garbage", "head -c 300 /dev/urandom"));
  EXPECT_TRUE(OtherUsage::amp(garbage, kOtherUsageNow).empty());

  const QString slow = QString::fromStdString(
      dir.writeProgram("amp-slow", "sleep 20; echo 'Amp Free: 40% remaining'"));
  // The limit of 0.5 ends long before the script's sleep of 20 s, so the line it would print
  // afterwards must not turn into a meter.
  EXPECT_TRUE(OtherUsage::amp(slow, kOtherUsageNow, 0.5).empty());
  EXPECT_TRUE(OtherUsage::amp(QString::fromStdString(dir.file("missing")), kOtherUsageNow).empty());
}

// An OpenCode database as its schema has it, with messages added by the test.
class OpenCodeDatabase : public ::testing::Test {
 protected:
  // The connection stays open through the test, so the code under test reads the file beside
  // another open connection. TearDown closes it before the temporary folder goes.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db_), SQLITE_OK);
    exec(
        "CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT, time_created INTEGER, "
        "time_updated INTEGER, data TEXT NOT NULL)");
  }
  void TearDown() override { sqlite3_close(db_); }

  // Quotes and a question mark have a meaning in SQL or in a URI, so these tests pass only if the
  // path is taken literally.
  QString path() const { return QString::fromStdString(dir_.file("it's \"opencode\"?.db")); }
  // A failed assertion leaves only this helper; the calling test is marked as failed but runs on.
  void exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  }
  // The static counter gives each row its own primary key. The role goes into the SQL and the JSON
  // as it is, so it must hold no quotes.
  void add(const QDateTime& at, const std::string& role, double cost) {
    static int id = 0;
    exec("INSERT INTO message VALUES ('m" + std::to_string(++id) + "', 's', " +
         std::to_string(at.toMSecsSinceEpoch()) + ", 0, '{\"role\":\"" + role +
         "\",\"cost\":" + std::to_string(cost) + ",\"tokens\":{\"input\":10}}')");
  }

  TempDir dir_;
  sqlite3* db_ = nullptr;
};

TEST_F(OpenCodeDatabase, SumsAssistantSpendForTodayAndTheLastSevenDays) {
  // A Wednesday afternoon, local time.
  const QDateTime now(QDate(2026, 6, 10), QTime(15, 0));
  add(now.addSecs(-60), "assistant", 1.25);
  add(QDateTime(QDate(2026, 6, 10), QTime(0, 0)), "assistant", 0.5);
  add(now.addSecs(-60), "user", 100);
  add(QDateTime(QDate(2026, 6, 9), QTime(23, 59)), "assistant", 2);
  // The previous Thursday counts from its midnight; the Wednesday before does not.
  add(QDateTime(QDate(2026, 6, 4), QTime(0, 0)), "assistant", 3);
  add(QDateTime(QDate(2026, 6, 3), QTime(23, 59, 59)), "assistant", 50);

  const auto meters = OtherUsage::openCode(path(), now);
  ASSERT_EQ(meters.size(), 2u);
  // Today is 1.25 + 0.50, as the message at midnight itself counts and the user's 100 does not.
  // Seven days adds 2 and 3 to make 6.75; the 50 lies one second before the window.
  EXPECT_EQ(meters[0], (UsageMeter{AgentKind::opencode, "Today", 0, {}, "", "$1.75"}));
  EXPECT_EQ(meters[1], (UsageMeter{AgentKind::opencode, "7 days", 0, {}, "", "$6.75"}));
}

TEST_F(OpenCodeDatabase, NoSpendTodayShowsZero) {
  add(QDateTime(QDate(2026, 6, 8), QTime(12, 0)), "assistant", 0.126);
  const auto meters = OtherUsage::openCode(path(), QDateTime(QDate(2026, 6, 10), QTime(9, 0)));
  ASSERT_EQ(meters.size(), 2u);
  EXPECT_EQ(meters[0].text, "$0.00");
  EXPECT_EQ(meters[1].text, "$0.13");
}

TEST_F(OpenCodeDatabase, UnreadableDatabasesGiveNoMeters) {
  EXPECT_TRUE(
      OtherUsage::openCode(QString::fromStdString(dir_.file("absent.db")), kOtherUsageNow).empty());
  EXPECT_FALSE(OtherUsage::spend(QString::fromStdString(dir_.file("absent.db")), kOtherUsageNow));

  const QString notADatabase = QString::fromStdString(dir_.write("junk.db", "not sqlite at all"));
  EXPECT_TRUE(OtherUsage::openCode(notADatabase, kOtherUsageNow).empty());

  // The file is still a valid database here, but the table to be queried is gone.
  exec("DROP TABLE message");
  EXPECT_TRUE(OtherUsage::openCode(path(), kOtherUsageNow).empty());
}

TEST_F(OpenCodeDatabase, PipesAndDevicesAreNeverOpened) {
  // SQLite would wait in open() for a writer to the pipe, and the usage queue with it.
  const std::string pipe = dir_.file("pipe/opencode.db");
  ASSERT_TRUE(SpecialFiles::makeFifo(pipe));
  // Starts with one meter, so an empty list afterwards shows that the call came back and assigned
  // its result.
  std::vector<UsageMeter> meters = {UsageMeter{}};
  EXPECT_TRUE(SpecialFiles::returnsWithoutWaiting(
      pipe, [&] { meters = OtherUsage::openCode(QString::fromStdString(pipe), kOtherUsageNow); }));
  EXPECT_TRUE(meters.empty());

  const std::string device = dir_.file("device/opencode.db");
  ASSERT_TRUE(SpecialFiles::linkToNullDevice(device));
  EXPECT_TRUE(OtherUsage::openCode(QString::fromStdString(device), kOtherUsageNow).empty());
  EXPECT_FALSE(OtherUsage::spend(QString::fromStdString(device), kOtherUsageNow));
}

TEST_F(OpenCodeDatabase, NeverWritesTheDatabase) {
  add(kOtherUsageNow, "assistant", 1);
  const std::string before = readFile(path().toStdString());
  // Two meters prove that the database was really read, without which the unchanged bytes below
  // would say nothing.
  ASSERT_EQ(OtherUsage::openCode(path(), kOtherUsageNow).size(), 2u);
  EXPECT_EQ(readFile(path().toStdString()), before);
  // A path that would mean something else as a URI is still just a file name.
  EXPECT_FALSE(OtherUsage::spend(QStringLiteral("file:") + path() + "?mode=rwc", kOtherUsageNow));
}

}  // namespace
