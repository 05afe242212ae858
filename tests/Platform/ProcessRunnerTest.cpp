#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <chrono>
#include <thread>

#include "Agents/Usage/ClaudeUsageProbe.h"
#include "Harness/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

ClaudeUsageProbe::RunResult sh(const QString& script, double timeout = 10,
                               std::optional<QString> directory = std::nullopt) {
  return ClaudeUsageProbe::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, timeout,
                               directory);
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits (bounded) for a process to be gone; true when it is.
bool gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ProcessRunner, CollectsBothStreamsInOrderWhateverTheExitStatus) {
  const auto result = sh("echo out; echo err >&2; echo again; exit 3");
  ASSERT_TRUE(result.succeeded());
  EXPECT_EQ(result.output, "out\nerr\nagain\n");
  EXPECT_EQ(sh("echo only-err >&2").output, "only-err\n");
  EXPECT_EQ(sh("true").output, "");
}

TEST(ProcessRunner, StandardInputIsAtEndOfFileAtOnce) {
  const auto start = Clock::now();
  const auto result = sh("cat; echo done", 5);
  EXPECT_EQ(result.output, "done\n");
  EXPECT_LT(secondsSince(start), 4);
}

TEST(ProcessRunner, TimeOutEndsTheWholeGroupAndGivesNoOutput) {
  TempDir dir;
  const auto start = Clock::now();
  const auto result = sh(QString::fromStdString("echo partial; sleep 30 & echo $! > " +
                                                dir.file("grandchild") + "; wait"),
                         0.5);
  EXPECT_EQ(result.failure, ClaudeUsageProbe::Failure::timedOut);
  EXPECT_EQ(result.output, "");
  EXPECT_LT(secondsSince(start), 4);
  const pid_t grandchild = std::stoi(readFile(dir.file("grandchild")));
  EXPECT_TRUE(gone(grandchild));
}

TEST(ProcessRunner, ProgramIgnoringTermIsKilled) {
  const auto start = Clock::now();
  const auto result = sh("trap '' TERM; while :; do sleep 0.05; done", 0.3);
  EXPECT_EQ(result.failure, ClaudeUsageProbe::Failure::timedOut);
  EXPECT_LT(secondsSince(start), 5);
}

TEST(ProcessRunner, DescendantKeepingThePipeOpenDoesNotHoldTheCaller) {
  const auto start = Clock::now();
  const auto result = sh("(sleep 20; echo late) & echo early", 15);
  ASSERT_TRUE(result.succeeded());
  EXPECT_EQ(result.output, "early\n");
  EXPECT_LT(secondsSince(start), 5);
}

TEST(ProcessRunner, LaunchErrorsAreReportedAtOnce) {
  const auto missing = ClaudeUsageProbe::run(QStringLiteral("/nonexistent/program"), {}, 5);
  EXPECT_FALSE(missing.succeeded());
  EXPECT_FALSE(missing.failure.has_value());
  EXPECT_EQ(missing.launchError, ENOENT);
  EXPECT_FALSE(missing.errorDescription().isEmpty());

  const auto badDirectory = sh("pwd", 5, QStringLiteral("/nonexistent/folder"));
  EXPECT_NE(badDirectory.launchError, 0);
}

TEST(ProcessRunner, EnvironmentLosesClaudeSessionVariablesAndGetsNoColor) {
  ScopedEnv a("CLAUDECODE", "1");
  ScopedEnv b("CLAUDE_CODE_ENTRYPOINT", "cli");
  ScopedEnv c("CLAUDECODEX", "kept");
  ScopedEnv d("NO_COLOR", "0");
  ScopedEnv e("TAMBERLYN_PASSED", "yes");
  const QString env = ClaudeUsageProbe::run(QStringLiteral("/usr/bin/env"), {}, 5).output;
  const QStringList lines = env.split('\n');
  EXPECT_FALSE(lines.contains("CLAUDECODE=1"));
  EXPECT_FALSE(env.contains("CLAUDE_CODE_"));
  EXPECT_TRUE(lines.contains("CLAUDECODEX=kept"));
  EXPECT_TRUE(lines.contains("NO_COLOR=1"));
  EXPECT_FALSE(lines.contains("NO_COLOR=0"));
  EXPECT_TRUE(lines.contains("TAMBERLYN_PASSED=yes"));
}

TEST(ProcessRunner, InvalidUtf8BecomesReplacementCharacters) {
  const QString output = sh("printf 'a\\377b'").output;
  EXPECT_EQ(output, QString("a") + QChar(0xFFFD) + "b");
}

TEST(ProcessRunner, WorkingDirectoryGivenOrInherited) {
  TempDir dir;
  EXPECT_EQ(sh("pwd", 5, QString::fromStdString(dir.path())).output,
            QString::fromStdString(dir.path() + "\n"));
  EXPECT_EQ(sh("pwd", 5).output, QDir::currentPath() + "\n");
}

TEST(ProcessRunner, LargeOutputIsDrainedWhileTheChildRuns) {
  const auto result = sh("head -c 1000000 /dev/zero | tr '\\0' x", 10);
  ASSERT_TRUE(result.succeeded());
  EXPECT_EQ(result.output.size(), 1000000);
}

}  // namespace
