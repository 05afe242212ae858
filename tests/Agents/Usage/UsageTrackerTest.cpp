/*
 * Exercises the usage tracker, from Claude probes and status lines to the Codex, Amp and OpenCode
 * reads and the choice of agents for the island. The fixture's tests use fake sources that count
 * their calls and a clock moved by hand, while the end-to-end tests run the standard sources on
 * prepared programs and files. Sources are read on a serial queue and their results reach the
 * tracker on the main thread, so a test has to wait for the probe or drain the queue before it
 * checks anything. The agent environment is shared by the whole process, so tests that replace it
 * put the saved one back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Agents/Sessions/AgentActivity.h"
#include "Agents/Hooks/AgentEnvironment.h"
#include "Agents/Usage/UsageTracker.h"
#include "Harness/SpecialFiles.h"
#include "UsageTestSupport.h"

namespace {

using ClaudeUsageProbe::Failure;
using ClaudeUsageProbe::FetchResult;
using nlohmann::json;

UsageMeter meter(AgentKind agent, const char* label, double percent = 10,
                 std::optional<QDateTime> resetsAt = {}) {
  return {agent, label, percent, resetsAt, "normal", {}};
}

FetchResult meters(std::vector<UsageMeter> list) { return {std::move(list), {}, 0}; }
FetchResult failure(Failure kind) { return {{}, kind, 0}; }
// Carries neither meters nor a failure kind, only a nonzero last field, which the tracker must
// still treat as a failed probe.
FetchResult launchFailure() { return {{}, {}, 2}; }

// Sources whose answers the test sets, counting their calls. The Claude fetch can be held
// until the test releases it.
class FakeSources {
 public:
  // The functions keep a pointer to this object and run on the tracker's queue, so it has to
  // outlive the tracker.
  UsageTracker::Sources sources() {
    UsageTracker::Sources s;
    s.findClaude = [this] {
      ++finds;
      std::lock_guard guard(mutex);
      return cli;
    };
    s.fetchClaude = [this](const QString& path) {
      // Counted before the wait, so a test can see that a fetch has begun while it is still held.
      ++fetches;
      std::unique_lock guard(mutex);
      fetchedWith = path;
      // Waiting gives up the mutex, so the test can still take it to release the fetch. The
      // condition is checked first, so a release that came before the wait is not missed.
      released.wait(guard, [this] { return !holding; });
      return fetch;
    };
    s.readCodex = [this] {
      ++codexReads;
      std::lock_guard guard(mutex);
      return codex;
    };
    s.amp = [this](const QString& path) {
      ++ampRuns;
      std::lock_guard guard(mutex);
      ampPath = path;
      return amp;
    };
    s.openCode = [this](const QString& database, const QDateTime&) {
      ++openCodeReads;
      std::lock_guard guard(mutex);
      openCodeDatabase = database;
      return openCode;
    };
    return s;
  }
  // Has to come before the fetch it is meant to stop, since holding is looked at only when a fetch
  // waits.
  void hold() {
    std::lock_guard guard(mutex);
    holding = true;
  }
  void release() {
    std::lock_guard guard(mutex);
    holding = false;
    released.notify_all();
  }

  std::mutex mutex;
  std::condition_variable released;
  bool holding = false;
  std::optional<QString> cli = QStringLiteral("/fake/claude");
  FetchResult fetch = meters({meter(AgentKind::claude, "5-hour")});
  // Without a value there is no reading at all, which is not the same as a reading with no meters.
  std::optional<std::vector<UsageMeter>> codex;
  std::vector<UsageMeter> amp, openCode;
  QString fetchedWith, ampPath, openCodeDatabase;
  // Atomic because tests poll them on the main thread while the queue raises them.
  std::atomic<int> finds{0}, fetches{0}, codexReads{0}, ampRuns{0}, openCodeReads{0};
};

class UsageTrackerTest : public ::testing::Test {
 protected:
  // Gives Amp a path, so the tracker takes its program as found. Tests that need it missing erase
  // the entry again.
  void SetUp() override {
    locations_ = AgentEnvironment::current();
    auto locations = locations_;
    locations.clis[AgentKind::amp] = QStringLiteral("/fake/amp");
    AgentEnvironment::setCurrent(locations);
  }
  // A fetch still held would block the queue, so it is let go before the tracker is destroyed. The
  // environment is restored last, when no task can read it any more.
  void TearDown() override {
    fake_.release();
    tracker_.reset();
    AgentEnvironment::setCurrent(locations_);
  }
  // Built on first use, so a test can set the sources and the environment beforehand. Resetting
  // tracker_ gives a fresh tracker on the next call, while the fake's counters run on.
  UsageTracker& tracker() {
    if (!tracker_) tracker_ = std::make_unique<UsageTracker>(fake_.sources(), clock_);
    return *tracker_;
  }
  // Returns at once when the tracker declines to probe, since it is then not probing. Otherwise
  // the result has been applied by the time this returns.
  void probe(bool force = true) {
    tracker().refreshClaude(force);
    ASSERT_TRUE(waitUntil([&] { return !tracker().isProbing(); }));
  }
  // Waits until every task queued so far on the usage queue has handed its result to the
  // main thread, and applies those results. The queue is serial: once the second of two
  // Codex reads has started, everything queued before it has finished and posted.
  void drain() {
    // The counter is never set back, so the two reads are counted from where it stands now.
    const int before = fake_.codexReads;
    tracker().refreshCodex();
    tracker().refreshCodex();
    ASSERT_TRUE(waitUntil([&] { return fake_.codexReads >= before + 2; }));
    // Delivers the results posted so far. Only the second read's own result can still be
    // outstanding.
    QCoreApplication::processEvents();
  }

  FakeSources fake_;
  ManualClock clock_;
  AgentEnvironment::Locations locations_;
  std::unique_ptr<UsageTracker> tracker_;
};

TEST_F(UsageTrackerTest, ClaudeProbesAreSpacedAndNeverOverlap) {
  probe(false);  // the first one goes ahead: the last probe lies in the distant past
  EXPECT_EQ(fake_.fetches, 1);

  // Probes that are not forced need more than 60 s between them: 30 s and exactly 60 s are
  // refused, 61 s goes ahead.
  clock_.advance(30'000);
  tracker().refreshClaude(false);
  EXPECT_FALSE(tracker().isProbing());
  clock_.advance(30'000);  // exactly 60 s
  tracker().refreshClaude(false);
  EXPECT_FALSE(tracker().isProbing());
  clock_.advance(1'000);
  // Held so that the probe is certain to be under way when the forced one is asked for.
  fake_.hold();
  tracker().refreshClaude(false);
  EXPECT_TRUE(tracker().isProbing());
  ASSERT_TRUE(waitUntil([&] { return fake_.fetches == 2; }));

  tracker().refreshClaude(true);  // under way: even a forced probe waits its turn
  fake_.release();
  ASSERT_TRUE(waitUntil([&] { return !tracker().isProbing(); }));
  // A second fetch queued by mistake would run before the drain ends and raise the count to 3.
  drain();
  EXPECT_EQ(fake_.fetches, 2);

  probe(true);  // forced, 0 s after the last one
  EXPECT_EQ(fake_.fetches, 3);
}

TEST_F(UsageTrackerTest, ClaudeStateFollowsProbeOutcomes) {
  using S = ClaudeUsageState;
  struct Step {
    FetchResult outcome;
    bool cliFound;
    S state;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const auto ok = meters({meter(AgentKind::claude, "5-hour", 12)});
  // What a failure means depends on what came before. A time-out makes a fresh tracker unavailable
  // but leaves a live one live, and so does output that cannot be parsed. Being signed out takes
  // effect even while live, and a launch error replaces the signed-out state.
  const Case cases[] = {
      {"success", {{ok, true, S::live}}},
      {"no program", {{ok, false, S::cliNotFound}, {ok, true, S::live}}},
      {"signed out", {{failure(Failure::notSignedIn), true, S::notSignedIn}}},
      {"time-out at launch", {{failure(Failure::timedOut), true, S::unavailable}}},
      {"time-out while live", {{ok, true, S::live}, {failure(Failure::timedOut), true, S::live}}},
      {"garbage while live", {{ok, true, S::live}, {failure(Failure::unparseable), true, S::live}}},
      {"launch error after sign-out",
       {{failure(Failure::notSignedIn), true, S::notSignedIn},
        {launchFailure(), true, S::unavailable}}},
      {"sign-out while live",
       {{ok, true, S::live}, {failure(Failure::notSignedIn), true, S::notSignedIn}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new tracker, because the state and the meters would carry over from the
    // case before.
    tracker_.reset();
    EXPECT_EQ(tracker().claudeState(), S::checking);
    for (const Step& step : c.steps) {
      {
        // The lock must be dropped before the probe, whose sources take the same mutex while this
        // thread waits for them.
        std::lock_guard guard(fake_.mutex);
        fake_.fetch = step.outcome;
        fake_.cli = step.cliFound ? std::optional<QString>("/fake/claude") : std::nullopt;
      }
      probe();
      EXPECT_EQ(tracker().claudeState(), step.state);
    }
    // A failure never clears the meters the last success gave.
    const bool anySuccess = std::any_of(c.steps.begin(), c.steps.end(), [](const Step& s) {
      // The outcome alone is not enough: the "no program" case starts with a good outcome that is
      // never fetched.
      return s.cliFound && s.outcome.succeeded();
    });
    EXPECT_EQ(tracker().claude().size(), anySuccess ? 1u : 0u);
  }
}

TEST_F(UsageTrackerTest, TheFoundProgramIsKeptForLaterProbes) {
  probe();
  probe();
  // The second probe skips the lookup and goes straight to the fetch with the path found by the
  // first.
  EXPECT_EQ(fake_.finds, 1);
  EXPECT_EQ(fake_.fetchedWith, "/fake/claude");
}

TEST_F(UsageTrackerTest, ClaudeCodeOnlyTheLocationsFoundIsProbedOnceTheyAreKnown) {
  TempDir dir;
  const QString located = QString::fromStdString(dir.writeProgram("claude", "exit 0\n"));
  // The file exists but is not set up as a program, so a path that merely exists must not count as
  // found.
  const QString plain = QString::fromStdString(dir.write("not-a-program", "#!/bin/sh\n"));
  const auto locate = [this](const QString& program) {
    auto locations = locations_;
    locations.clis[AgentKind::claude] = program;
    AgentEnvironment::setCurrent(locations);
  };
  fake_.cli = std::nullopt;  // nowhere the lookup looks

  probe();
  EXPECT_EQ(tracker().claudeState(), ClaudeUsageState::cliNotFound);
  locate(plain);  // gone or never runnable: still not found
  tracker().locationsResolved();
  ASSERT_TRUE(waitUntil([&] { return !tracker().isProbing(); }));
  EXPECT_EQ(tracker().claudeState(), ClaudeUsageState::cliNotFound);
  // None of the probes so far got past the lookup to a fetch.
  EXPECT_EQ(fake_.fetches, 0);

  locate(located);
  // The clock has not moved since the last probe, so this one is not held back by the 60 s
  // spacing.
  tracker().locationsResolved();
  ASSERT_TRUE(waitUntil([&] { return tracker().claudeState() == ClaudeUsageState::live; }));
  EXPECT_EQ(fake_.fetchedWith, located);
  tracker().locationsResolved();  // found already: nothing to do
  EXPECT_FALSE(tracker().isProbing());

  // Resolved while a probe that asked the old locations is under way: probed again after it.
  tracker_.reset();
  // Takes the located program away again, so the new tracker's first probe starts from locations
  // without it.
  AgentEnvironment::setCurrent(locations_);
  tracker().refreshClaude(true);
  locate(located);
  tracker().locationsResolved();
  // Waits for the state and not for the end of probing, because the first probe may end without a
  // program before the second one begins.
  ASSERT_TRUE(waitUntil([&] { return tracker().claudeState() == ClaudeUsageState::live; }));
  // The count covers both trackers, with one fetch for each.
  EXPECT_EQ(fake_.fetches, 2);
}

TEST_F(UsageTrackerTest, ProbeMetersWhoseResetHasComeAreDropped) {
  const QDateTime now = clock_.now();
  // A reset at exactly the current moment has come already and drops its meter. One second later
  // is kept, and so is a meter without a reset.
  fake_.fetch = meters({meter(AgentKind::claude, "5-hour", 1, now),
                        meter(AgentKind::claude, "Weekly", 2, now.addSecs(1)),
                        meter(AgentKind::claude, "Weekly · Opus", 3)});
  probe();
  ASSERT_EQ(tracker().claude().size(), 2u);
  EXPECT_EQ(tracker().claude()[0].label, "Weekly");
}

TEST_F(UsageTrackerTest, StatusLineRowsBecomeClaudeMeters) {
  const QDateTime now = clock_.now();
  // Nine rows give six meters. A row without a kind is still shown, a model name that is not text
  // gives way to the surface's name, and a reset that is no date is left out while its row stays.
  // The last three rows are dropped, for a percent given as text, a missing percent and a reset
  // one second in the past.
  const json line = {
      {"hook_event_name", "StatusLine"},
      {"rate_limits",
       {{"limits",
         {{{"percent", 42},
           {"kind", "session"},
           {"resets_at", now.addSecs(3600).toUTC().toString(Qt::ISODateWithMs).toStdString()}},
          {{"percent", 7.5}},
          {{"percent", 90},
           {"kind", "weekly_all"},
           {"severity", "critical"},
           {"resets_at", now.addDays(3).toUTC().toString(Qt::ISODate).toStdString()}},
          {{"percent", 60},
           {"kind", "weekly_model"},
           {"scope", {{"model", {{"display_name", "Opus"}}}}}},
          {{"percent", 61},
           {"kind", "weekly_surface"},
           {"scope", {{"model", {{"display_name", 4}}}, {"surface", {{"display_name", "Web"}}}}}},
          {{"percent", 5}, {"kind", "weekly_x"}, {"resets_at", "next tuesday"}},
          {{"percent", "12"}, {"kind", "session"}},
          {{"kind", "session"}},
          {{"percent", 99},
           {"kind", "session"},
           {"resets_at", now.addSecs(-1).toUTC().toString(Qt::ISODate).toStdString()}}}}}}};
  QSignalSpy changed(&tracker(), &UsageTracker::claudeChanged);
  tracker().ingestClaudeStatusLine(line);
  const std::vector<UsageMeter> expected = {
      {AgentKind::claude, "5-hour", 42, now.addSecs(3600), "normal", {}},
      {AgentKind::claude, "Weekly · usage", 7.5, {}, "normal", {}},
      {AgentKind::claude, "Weekly", 90, now.addDays(3), "critical", {}},
      {AgentKind::claude, "Weekly · Opus", 60, {}, "normal", {}},
      {AgentKind::claude, "Weekly · Web", 61, {}, "normal", {}},
      {AgentKind::claude, "Weekly · weekly_x", 5, {}, "normal", {}},
  };
  EXPECT_EQ(tracker().claude(), expected);
  EXPECT_EQ(changed.count(), 1);
  tracker().ingestClaudeStatusLine(line);
  EXPECT_EQ(changed.count(), 1);  // the same meters again notify nothing
  // Status lines supply meters but say nothing about the state, which only probes change.
  EXPECT_EQ(tracker().claudeState(), ClaudeUsageState::checking);

  // A list that holds anything but objects is no list of limits, even beside good rows.
  auto limits = [](json rows) { return json{{"rate_limits", {{"limits", std::move(rows)}}}}; };
  // Each of these must leave the six meters as they are. They cover limits that are missing,
  // limits that are an object, and arrays with a number, a string, a null or a nested array in
  // them.
  for (const json& unusable :
       {json::object(), json{{"rate_limits", "x"}},
        json{{"rate_limits", {{"limits", {{"percent", 1}}}}}},
        json{{"rate_limits", {{"other", json::array()}}}}, json::array(),
        limits(json::array({json{{"percent", 1}}, 5})), limits(json::array({"x"})),
        limits(json::array({json{{"percent", 1}}, nullptr})),
        limits(json::array({json::array({json{{"percent", 1}}})}))}) {
    tracker().ingestClaudeStatusLine(unusable);
    EXPECT_EQ(tracker().claude().size(), expected.size()) << unusable.dump();
  }
  // An empty array is a valid list of no limits, so it clears the meters where the unusable values
  // above did not.
  tracker().ingestClaudeStatusLine({{"rate_limits", {{"limits", json::array()}}}});
  EXPECT_TRUE(tracker().claude().empty());
  EXPECT_EQ(tracker().claudeState(), ClaudeUsageState::checking);
}

TEST_F(UsageTrackerTest, CodexReadingReplacesOnlyWithSomething) {
  // The second meter resets at the current moment, so one of the two is left.
  fake_.codex = std::vector<UsageMeter>{meter(AgentKind::codex, "5-hour"),
                                        meter(AgentKind::codex, "Weekly", 1, clock_.now())};
  drain();
  ASSERT_EQ(tracker().codex().size(), 1u);
  EXPECT_EQ(tracker().codex()[0].label, "5-hour");

  // No reading at all keeps the meters of the last one.
  fake_.codex.reset();
  drain();
  EXPECT_EQ(tracker().codex().size(), 1u);
}

TEST_F(UsageTrackerTest, AmpIsReadOnceTheLocationsFindItsProgram) {
  fake_.amp = {{AgentKind::amp, "Today", 40, {}, "", {}}};
  auto locations = locations_;
  locations.clis.erase(AgentKind::amp);  // not found yet
  AgentEnvironment::setCurrent(locations);
  // Neither an ordinary round nor the news of resolved locations may run Amp while its path is
  // unknown.
  tracker().refreshOthers();
  tracker().locationsResolved();
  drain();
  EXPECT_EQ(fake_.ampRuns, 0);

  locations.clis[AgentKind::amp] = QStringLiteral("/fake/amp");
  AgentEnvironment::setCurrent(locations);
  tracker().locationsResolved();
  drain();
  EXPECT_EQ(fake_.ampRuns, 1);
  EXPECT_EQ(tracker().meters(AgentKind::amp), fake_.amp);
  tracker().locationsResolved();  // read already: the usual rounds keep it fresh
  drain();
  EXPECT_EQ(fake_.ampRuns, 1);
}

TEST_F(UsageTrackerTest, OtherAgentsAreReadWhenAsked) {
  fake_.amp = {{AgentKind::amp, "Today", 40, {}, "", {}}};
  fake_.openCode = {{AgentKind::opencode, "Today", 0, {}, "", "$1.00"}};

  // Cursor has no source here, so asking for it must not start a read for another agent.
  tracker().refreshOthers(AgentKind::cursor);
  drain();
  EXPECT_EQ(fake_.ampRuns + fake_.openCodeReads, 0);
  EXPECT_TRUE(tracker().extra().empty());

  tracker().refreshOthers(AgentKind::amp);
  drain();
  EXPECT_EQ(fake_.ampRuns, 1);
  EXPECT_EQ(fake_.openCodeReads, 0);
  EXPECT_EQ(fake_.ampPath, "/fake/amp");
  EXPECT_EQ(tracker().meters(AgentKind::amp), fake_.amp);

  tracker().refreshOthers(AgentKind::opencode);
  drain();
  EXPECT_EQ(fake_.ampRuns, 1);
  // The database's path follows from the home folder, not from the programs found.
  EXPECT_EQ(fake_.openCodeDatabase,
            AgentEnvironment::current().home + "/.local/share/opencode/opencode.db");
  EXPECT_EQ(tracker().meters(AgentKind::opencode), fake_.openCode);

  // Without the Amp program only OpenCode is read, and Amp keeps its meters; a failed read
  // empties the agent's meters.
  auto locations = AgentEnvironment::current();
  locations.clis.erase(AgentKind::amp);
  AgentEnvironment::setCurrent(locations);
  // An empty OpenCode answer replaces the earlier meters, whereas a missing Codex reading keeps
  // them.
  fake_.openCode.clear();
  tracker().refreshOthers();
  drain();
  EXPECT_EQ(fake_.ampRuns, 1);
  EXPECT_EQ(tracker().meters(AgentKind::amp).size(), 1u);
  EXPECT_TRUE(tracker().meters(AgentKind::opencode).empty());
  EXPECT_TRUE(tracker().meters(AgentKind::devin).empty());
}

TEST_F(UsageTrackerTest, IslandAgents) {
  using A = AgentKind;
  // The agents passed in keep their order. Cursor is passed over and two is the limit, so Amp as
  // the third that could be shown is left out. No meters are needed for this, as none have been
  // read yet.
  EXPECT_EQ(tracker().islandAgents({A::cursor, A::codex, A::claude, A::amp}),
            (std::vector<A>{A::codex, A::claude}));
  EXPECT_EQ(tracker().islandAgents({A::devin, A::opencode}), std::vector<A>{A::opencode});
  // With nothing passed in the tracker chooses for itself, and without meters it has nothing to
  // choose from.
  EXPECT_TRUE(tracker().islandAgents({}).empty());

  tracker().ingestClaudeStatusLine({{"rate_limits", {{"limits", {{{"percent", 1}}}}}}});
  fake_.codex = std::vector<UsageMeter>{meter(A::codex, "5-hour")};
  fake_.amp = {meter(A::amp, "Today")};
  fake_.openCode = {meter(A::opencode, "Today")};
  // After this all four agents have meters, so only their recent prompts decide the choice below.
  tracker().refreshOthers();
  drain();
  const QDateTime now = clock_.now();
  for (auto [agent, count] : {std::pair{A::claude, 3}, {A::codex, 3}, {A::amp, 5}}) {
    // One prompt a day going back from now, so Amp's five reach back four days and all of them
    // count.
    for (int i = 0; i < count; ++i) AgentActivity::recordPrompt(agent, now.addDays(-i));
  }
  // Older than seven days: not counted.
  for (int i = 0; i < 9; ++i) AgentActivity::recordPrompt(A::opencode, now.addDays(-8));
  // Amp leads with 5 prompts. Claude and Codex tie at 3 and Claude takes the second place.
  // OpenCode's 9 would have come first had they counted.
  EXPECT_EQ(tracker().islandAgents({}), (std::vector<A>{A::amp, A::claude}));
}

TEST_F(UsageTrackerTest, StartReadsEverySource) {
  tracker().start();
  ASSERT_TRUE(waitUntil([&] {
    // Each source must have been called exactly once, and the probe must be over before the state
    // is checked.
    return fake_.codexReads == 1 && fake_.fetches == 1 && fake_.ampRuns == 1 &&
           fake_.openCodeReads == 1 && !tracker().isProbing();
  }));
  EXPECT_EQ(tracker().claudeState(), ClaudeUsageState::live);
}

// The real probes against fake programs and files in the test's own home folder.
TEST(UsageTrackerEndToEnd, RealProbesGiveEveryAgentsMeters) {
  const QString home = QDir::homePath();
  TempDir bin;
  // Claude Code's program where it installs itself, Amp's on PATH.
  QDir().mkpath(home + "/.local/bin");
  // Each line gives one meter. The 76% of the second lies above the threshold of 75, which makes
  // it a warning.
  const std::string claude =
      bin.writeProgram("claude",
                   "echo '  Current session: 12% used · resets 11:59pm (Europe/Paris)'\n"
                   "echo '  Current week (all models): 76% used'\n");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(claude), home + "/.local/bin/claude"));
  bin.writeProgram("amp", "echo 'Amp Free: 70% remaining'\n");
  ScopedEnv path("PATH", bin.path() + ":" + qEnvironmentVariable("PATH").toStdString());

  const QString codex = home + "/.codex";
  const std::string log = "sessions/2027/01/15/rollout-a.jsonl";
  QDir().mkpath(codex + "/sessions/2027/01/15");
  QFile file(codex + "/" + QString::fromStdString(log));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A window of 300 minutes is 5 hours, and that is where the label "5-hour" checked below comes
  // from.
  file.write(
      json{{"timestamp", "2027-01-15T08:00:00.000Z"},
           {"payload",
            {{"type", "token_count"},
             {"rate_limits", {{"primary", {{"used_percent", 30}, {"window_minutes", 300}}}}}}}}
          .dump()
          .c_str());
  file.write("\n");
  file.close();

  const AgentEnvironment::Locations saved = AgentEnvironment::current();
  AgentEnvironment::Locations locations = AgentEnvironment::Locations::standard(home);
  locations.clis[AgentKind::amp] = QString::fromStdString(bin.file("amp"));
  AgentEnvironment::setCurrent(locations);

  {
    // The tracker lives only in this block, so it is gone before the program is replaced and the
    // environment restored.
    UsageTracker tracker;
    tracker.start();
    // The three sources finish at different times, so the wait covers them all. Real child
    // processes run here, hence the longer limit.
    ASSERT_TRUE(waitUntil(
        [&] {
          return tracker.claudeState() != ClaudeUsageState::checking && !tracker.codex().empty() &&
                 !tracker.meters(AgentKind::amp).empty();
        },
        30000));
    EXPECT_EQ(tracker.claudeState(), ClaudeUsageState::live);
    ASSERT_EQ(tracker.claude().size(), 2u);
    EXPECT_EQ(tracker.claude()[1].severity, "warning");
    EXPECT_EQ(tracker.codex()[0].label, "5-hour");
    // Amp prints 70% remaining, which is 30 used.
    EXPECT_EQ(tracker.meters(AgentKind::amp)[0].percent, 30);
    EXPECT_TRUE(tracker.meters(AgentKind::opencode).empty());
  }
  {
    // Signed out: the state says so and no meters appear.
    QFile::remove(home + "/.local/bin/claude");
    QFile::copy(QString::fromStdString(
                    bin.writeProgram("claude-out", "echo 'Not logged in · Please run /login'")),
                home + "/.local/bin/claude");
    UsageTracker tracker;
    tracker.refreshClaude(false);
    ASSERT_TRUE(waitUntil([&] { return !tracker.isProbing(); }));
    EXPECT_EQ(tracker.claudeState(), ClaudeUsageState::notSignedIn);
    EXPECT_TRUE(tracker.claude().empty());
  }
  // The home folder is shared with other tests in this process, which should not find this
  // program.
  QFile::remove(home + "/.local/bin/claude");
  AgentEnvironment::setCurrent(saved);
}

// A named pipe where OpenCode keeps its database is passed over, and the sources queued
// behind it on the one usage queue still refresh.
TEST(UsageTrackerEndToEnd, PipeAtOpenCodesDatabaseHoldsUpNoOtherMeter) {
  TempDir home;
  const std::string pipe = home.file(".local/share/opencode/opencode.db");
  ASSERT_TRUE(SpecialFiles::makeFifo(pipe));
  home.write(
      ".codex/sessions/2027/01/15/rollout-a.jsonl",
      json{{"timestamp", "2027-01-15T08:00:00.000Z"},
           {"payload",
            {{"type", "token_count"}, {"rate_limits", {{"primary", {{"used_percent", 30}}}}}}}}
              .dump() +
          "\n");
  const AgentEnvironment::Locations saved = AgentEnvironment::current();
  AgentEnvironment::setCurrent(
      AgentEnvironment::Locations::standard(QString::fromStdString(home.path())));

  UsageTracker::Sources sources = UsageTracker::Sources::standard();
  // The lookup finds nothing, so no Claude program on the machine is run and the probe ends as not
  // found.
  sources.findClaude = [] { return std::optional<QString>(); };
  {
    UsageTracker tracker(sources, Clock::system());
    // The order matters: OpenCode is queued first, so a read stuck on the pipe would hold up the
    // two that follow.
    tracker.refreshOthers(AgentKind::opencode);
    tracker.refreshClaude(true);
    tracker.refreshCodex();
    const bool refreshed = waitUntil([&] {
      // Both conditions depend on tasks queued behind the OpenCode read, so meeting them shows
      // that the queue moved on.
      return tracker.claudeState() != ClaudeUsageState::checking && !tracker.codex().empty();
    });
    if (!refreshed) SpecialFiles::releaseReaders(pipe);  // so the queue can stop
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(tracker.claudeState(), ClaudeUsageState::cliNotFound);
    EXPECT_TRUE(tracker.meters(AgentKind::opencode).empty());
  }
  AgentEnvironment::setCurrent(saved);
}

}  // namespace
