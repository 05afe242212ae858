/*
 * Runs the pull request service against shell scripts that take the place of `gh`, so real
 * processes, their output, exit statuses and time-outs are exercised without the network. Fixture
 * hands the service a manual clock and scheduler and a lookup that returns whatever tool path the
 * test has set. Fetches end asynchronously, so each test puts a spy on stateChanged before start()
 * and waits through fetchApplied() before it reads the state or the lists. Throttling and the
 * periodic refresh move only when a test advances the clock or scheduler.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <QFile>
#include <QSignalSpy>
#include <atomic>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Widgets/PullRequestService.h"

namespace {

using State = PullRequestsPort::State;

// A stand-in for the GitHub CLI: records its arguments (NUL-separated) and environment, then
// prints the given output and error text and exits with the given status.
std::string fakeGh(const TempDir& dir, const std::string& out, const std::string& err, int status) {
  // The texts go through files and `cat`, so the quotes in the JSON need no shell escaping. A
  // second call for the same folder replaces the script and both texts.
  dir.write("out.txt", out);
  dir.write("err.txt", err);
  // printf repeats its format for each argument, so every one ends in a NUL, the last included.
  // NUL cannot occur inside an argument, which keeps the boundaries clear whatever the query
  // contains.
  return dir.writeProgram("gh", "printf '%s\\0' \"$@\" > '" + dir.file("args") + "'\nenv > '" +
                                    dir.file("env") + "'\ncat '" + dir.file("out.txt") +
                                    "'\ncat '" + dir.file("err.txt") + "' >&2\nexit " +
                                    std::to_string(status) + "\n");
}

// A file that cannot be opened reads as empty, so a tool that never ran shows up as a failed
// comparison in the test.
QByteArray readAll(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Number 9 is in both lists, and the service keeps it in both. Its entry among the viewer's own
// lacks `isDraft` and `repository` and has null for the review and the checks, to show that such
// gaps don't drop a node. The lists come out as two of the viewer's own and one to review.
const char* kTwoLists = R"({"data":{
  "viewer":{"pullRequests":{"nodes":[
    {"number":7,"title":"Mine","url":"https://github.com/o/app/pull/7","isDraft":true,
     "reviewDecision":"APPROVED","repository":{"nameWithOwner":"o/app"},
     "commits":{"nodes":[{"commit":{"statusCheckRollup":{"state":"FAILURE"}}}]}},
    {"number":9,"title":"Both","url":"https://github.com/o/app/pull/9","reviewDecision":null,
     "commits":{"nodes":[{"commit":{"statusCheckRollup":null}}]}}]}},
  "search":{"nodes":[{},
    {"number":9,"title":"Both","url":"https://github.com/o/app/pull/9","isDraft":false,
     "reviewDecision":"REVIEW_REQUIRED","repository":{"nameWithOwner":"o/app"},
     "commits":{"nodes":[{"commit":{"statusCheckRollup":{"state":"EXPECTED"}}}]}},
    {"number":"x","title":"bad","url":"https://github.com/o/app/pull/1"}]}}})";

// `service` is declared last and so destroyed first, while the clock, the scheduler and the
// members its lookup reads through `this` still exist.
struct Fixture {
  ManualClock clock;
  ManualScheduler scheduler{clock};
  std::atomic<int> lookups{0};
  QString gh;
  std::unique_ptr<PullRequestService> service;

  explicit Fixture(QString tool, std::chrono::milliseconds timeout = std::chrono::seconds(60))
      : gh(std::move(tool)) {
    PullRequestService::Options options;
    options.clock = &clock;
    options.scheduler = &scheduler;
    // Reads `gh` afresh at each lookup, so a test swaps the tool by assigning the member, and does
    // so between fetches. An empty path means there is no tool and ends the fetch as ghMissing.
    options.findGH = [this] {
      ++lookups;
      return gh;
    };
    options.timeout = timeout;
    service = std::make_unique<PullRequestService>(std::move(options));
  }
};

// Waits for `count` fetches to have been applied, seen through a refresh that is accepted.
bool fetchApplied(Fixture& /*f*/, QSignalSpy& stateSpy, int states) {
  // Counts state changes since the spy was made, not fetches. `states` is a running total, 2 for
  // the second change, and the tests wait this way only for fetches that end in another state than
  // the one before.
  return waitUntil([&] { return stateSpy.count() >= states; });
}

}  // namespace

TEST(PullRequestService, RunsTheToolWithTheQueryAndNoPrompt) {
  TempDir dir;
  Fixture f(QString::fromStdString(fakeGh(dir, kTwoLists, "", 0)));
  QSignalSpy state(f.service.get(), &PullRequestsPort::stateChanged);
  f.service->start();
  ASSERT_TRUE(fetchApplied(f, state, 1));
  EXPECT_EQ(f.service->state(), State::ready);

  // Each NUL is appended as a character, since one inside a string literal would end the text
  // there.
  QByteArray expected("api");
  expected += '\0';
  expected += "graphql";
  expected += '\0';
  expected += "-f";
  expected += '\0';
  expected += PullRequests::queryArgument();
  expected += '\0';
  EXPECT_EQ(readAll(dir.file("args")), expected);
  // The comparison above takes the query from queryArgument() on both sides and so cannot notice
  // an edit of the query; the fixed length does, unless the edit keeps it.
  EXPECT_EQ(PullRequests::queryArgument().size(), 467);
  const QByteArray env = readAll(dir.file("env"));
  // The variable may be the first line of the output, with no newline before it. Looking for the
  // newline otherwise keeps a longer name with the same ending from matching.
  EXPECT_TRUE(env.contains("\nGH_PROMPT_DISABLED=1\n") || env.startsWith("GH_PROMPT_DISABLED=1\n"));
  EXPECT_TRUE(env.contains("HOME=")) << "the application's own environment is passed on";

  ASSERT_EQ(f.service->mine().size(), 2);
  const PullRequest& mine = f.service->mine()[0];
  EXPECT_EQ(mine.number, 7);
  EXPECT_TRUE(mine.isDraft);
  EXPECT_EQ(mine.checks, PullRequest::Checks::failing);
  EXPECT_EQ(mine.review, PullRequest::Review::approved);
  EXPECT_EQ(mine.repository, "o/app");
  EXPECT_EQ(f.service->mine()[1].checks, PullRequest::Checks::none);
  // A missing repository gives an empty name, and the pull request stays in the list.
  EXPECT_EQ(f.service->mine()[1].repository, "");
  // The issue hit and the node with a text number are skipped.
  ASSERT_EQ(f.service->reviewRequested().size(), 1);
  EXPECT_EQ(f.service->reviewRequested()[0].checks, PullRequest::Checks::pending);
  EXPECT_EQ(f.service->reviewRequested()[0].review, PullRequest::Review::required);
}

struct OutputCase {
  const char* name;
  const char* out;
  const char* err;
  int status;
  State state;
  int mine;
};

// Each row of the table below is one run of a fake tool, from its output, error text and exit
// status to the state and the number of the viewer's own pull requests.
class PullRequestOutputs : public testing::TestWithParam<OutputCase> {};

TEST_P(PullRequestOutputs, GiveTheState) {
  const OutputCase& c = GetParam();
  TempDir dir;
  Fixture f(QString::fromStdString(fakeGh(dir, c.out, c.err, c.status)));
  QSignalSpy state(f.service.get(), &PullRequestsPort::stateChanged);
  f.service->start();
  ASSERT_TRUE(fetchApplied(f, state, 1));
  EXPECT_EQ(f.service->state(), c.state);
  EXPECT_EQ(f.service->mine().size(), c.mine);
}

// The signed-out rows differ in exit status (4 and 1) and in letter case. Exit status 0 is not
// enough for ready: `null` and HTML fail, while a data object without lists is ready and empty.
// Error text beside a good answer changes nothing. The names become part of the test names, so
// they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PullRequestOutputs,
    testing::Values(OutputCase{"loggedOut", "",
                               "To get started with GitHub CLI, please run:  gh auth login\n", 4,
                               State::signedOut, 0},
                    OutputCase{"notLoggedCapitals", "", "You are NOT LOGGED into any GitHub hosts.",
                               1, State::signedOut, 0},
                    OutputCase{"emptyError", "", "", 1, State::failed, 0},
                    OutputCase{"null", "null", "", 0, State::failed, 0},
                    OutputCase{"notJson", "<html>", "", 0, State::failed, 0},
                    OutputCase{"emptyData", R"({"data":{}})", "", 0, State::ready, 0},
                    OutputCase{"failingChecks", kTwoLists, "warning: ignored", 0, State::ready, 2}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST(PullRequestService, MissingToolLeavesTheListsAndFailuresKeepThem) {
  TempDir dir;
  Fixture f(QString::fromStdString(fakeGh(dir, kTwoLists, "", 0)));
  QSignalSpy state(f.service.get(), &PullRequestsPort::stateChanged);
  QSignalSpy mine(f.service.get(), &PullRequestsPort::mineChanged);
  f.service->start();
  ASSERT_TRUE(fetchApplied(f, state, 1));
  ASSERT_EQ(mine.count(), 1);

  f.gh.clear();
  // More than a minute after the last start, so the unforced refresh is not throttled.
  f.clock.advance(61'000);
  f.service->refresh(false);
  ASSERT_TRUE(fetchApplied(f, state, 2));
  EXPECT_EQ(f.service->state(), State::ghMissing);
  EXPECT_EQ(f.service->mine().size(), 2);

  // The same lists again: only the state moves back to ready.
  f.gh = QString::fromStdString(dir.file("gh"));
  // Forced, because the clock has not moved since the fetch that found no tool.
  f.service->refresh(true);
  ASSERT_TRUE(fetchApplied(f, state, 3));
  EXPECT_EQ(f.service->state(), State::ready);
  EXPECT_EQ(mine.count(), 1);
}

TEST(PullRequestService, ThrottlesUnforcedRefreshesAndSkipsWhileFetching) {
  TempDir dir;
  const QString tool = QString::fromStdString(fakeGh(dir, R"({"data":{}})", "", 0));
  Fixture f(QString{});  // no tool yet: the first fetch ends as ghMissing
  QSignalSpy state(f.service.get(), &PullRequestsPort::stateChanged);
  f.service->start();
  ASSERT_TRUE(fetchApplied(f, state, 1));
  EXPECT_EQ(f.service->state(), State::ghMissing);

  f.gh = tool;
  f.clock.advance(60'000);
  f.service->refresh(false);  // exactly 60 s after the last start: skipped
  f.clock.advance(500);
  f.service->refresh(false);  // 60.5 s: runs
  f.service->refresh(true);   // while that fetch runs: skipped, even forced
  ASSERT_TRUE(fetchApplied(f, state, 2));
  EXPECT_EQ(f.service->state(), State::ready);
  // One lookup from start() and one from the refresh at 60.5 s; the two skipped refreshes never
  // got as far as looking for the tool.
  EXPECT_EQ(f.lookups, 2);

  f.scheduler.advance(180'000);  // the periodic refresh
  // This fetch gets the same empty answer and the state stays ready, so the lookup is watched
  // instead of the spy.
  ASSERT_TRUE(waitUntil([&] { return f.lookups == 3; }));
}

static bool processGone(pid_t pid) {
  // Signal 0 sends nothing and only asks whether the process exists. A killed process still exists
  // until it is reaped, hence the polling.
  return waitUntil([pid] { return ::kill(pid, 0) != 0; }, 10000);
}

TEST(PullRequestService, AHungToolIsEndedWithWhatItStartedAndTheNextRefreshRuns) {
  TempDir dir;
  // The script leaves a background child and writes down its process id, so ending the shell alone
  // would leave the `sleep` running.
  const std::string gh =
      dir.writeProgram("gh", "sleep 300 &\necho $! > '" + dir.file("child") + "'\nwait\n");
  // The 300 ms pass in real time, as nothing advances the scheduler here. The script has to write
  // its child's id within them.
  Fixture f(QString::fromStdString(gh), std::chrono::milliseconds(300));
  QSignalSpy state(f.service.get(), &PullRequestsPort::stateChanged);
  f.service->start();
  ASSERT_TRUE(fetchApplied(f, state, 1));
  EXPECT_EQ(f.service->state(), State::failed);
  const pid_t child = readAll(dir.file("child")).trimmed().toInt();
  // A missing or empty file reads as 0, and kill() with 0 addresses the test's own process group,
  // so processGone() would wait in vain.
  ASSERT_GT(child, 0);
  EXPECT_TRUE(processGone(child)) << "the tool's own child outlived the time-out";

  f.gh = QString::fromStdString(fakeGh(dir, R"({"data":{}})", "", 0));
  f.service->refresh(true);
  ASSERT_TRUE(fetchApplied(f, state, 2));
  EXPECT_EQ(f.service->state(), State::ready);
}

TEST(PullRequestService, AToolThatNeverStopsPrintingIsEndedAtTheCap) {
  TempDir dir;
  // `exec` puts cat in the shell's place, so the started process itself writes NUL bytes without
  // end.
  const std::string gh = dir.writeProgram("gh", "exec cat /dev/zero\n");
  Fixture f(QString::fromStdString(gh));  // a minute's time-out: only the cap can end it soon
  QSignalSpy state(f.service.get(), &PullRequestsPort::stateChanged);
  f.service->start();
  ASSERT_TRUE(fetchApplied(f, state, 1));
  EXPECT_EQ(f.service->state(), State::failed);
}
