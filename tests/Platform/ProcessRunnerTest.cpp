/*
 * Runs real programs and shell scripts to pin down how a child process is started, read and ended.
 * All but the last test go through ClaudeUsageProbe::run, mostly by way of sh(); the last calls
 * ProcessRunner::run itself. Scripts leave evidence in a TempDir: a process id that gone() then
 * probes, or a mark that appears only if a process reached its end. Time-outs are a fraction of a
 * second where running into them is the point, and otherwise leave room for a slow machine.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <thread>

#include "Agents/Usage/ClaudeUsageProbe.h"
#include "Harness/TempDir.h"
#include "Platform/ProcessRunner.h"

namespace {

// The script is a single argument of sh -c, so it can use redirections, background jobs and traps.
// Without a directory the child gets the caller's.
ClaudeUsageProbe::RunResult sh(const QString& script, double timeout = 10,
                               std::optional<QString> directory = std::nullopt) {
  return ClaudeUsageProbe::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, timeout,
                               directory);
}

// Waits (up to 20 s, for a loaded machine to reap it) for a process to be gone; true when it is.
bool gone(pid_t pid) {
  for (int i = 0; i < 2000; ++i) {
    // Signal 0 is not delivered and only asks whether the process exists. One that has ended but
    // is not yet reaped still does, hence the repeated tries.
    if (kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ProcessRunner, CollectsBothStreamsInOrderWhateverTheExitStatus) {
  const auto result = sh("echo out; echo err >&2; echo again; exit 3");
  // Exit status 3 is still a success here: the run counts as failed only if the program could not
  // be started or had to be ended.
  ASSERT_TRUE(result.succeeded());
  // The error line stands between the other two, so the streams are joined as written and not one
  // after the other.
  EXPECT_EQ(result.output, "out\nerr\nagain\n");
  EXPECT_EQ(sh("echo only-err >&2").output, "only-err\n");
  EXPECT_EQ(sh("true").output, "");
}

// A cat waiting for input would be ended at the time-out, with no output.
TEST(ProcessRunner, StandardInputIsAtEndOfFileAtOnce) {
  const auto result = sh("cat; echo done", 5);
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(result.output, "done\n");
}

// The grandchild leaves a mark only if it is let run to its end: the caller did not wait it out.
TEST(ProcessRunner, TimeOutEndsTheWholeGroupAndGivesNoOutput) {
  TempDir dir;
  const auto result =
      sh(QString::fromStdString("echo partial; (sleep 30; touch " + dir.file("ended") +
                                ") & echo $! > " + dir.file("grandchild") + "; wait"),
         0.5);
  EXPECT_EQ(result.failure, ClaudeUsageProbe::Failure::timedOut);
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("ended"))));
  const pid_t grandchild = std::stoi(readFile(dir.file("grandchild")));
  EXPECT_TRUE(gone(grandchild));
}

TEST(ProcessRunner, ProgramIgnoringTermIsKilled) {
  TempDir dir;
  // An ignored signal stays ignored in the programs a shell starts, so sleep survives TERM as
  // well. Were sleep alone killed, the shell would go on to leave the mark.
  const auto result =
      sh(QString::fromStdString("trap '' TERM; sleep 30; touch " + dir.file("ended")), 0.3);
  EXPECT_EQ(result.failure, ClaudeUsageProbe::Failure::timedOut);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("ended"))));
}

// Held until the descendant let go of the pipe, the caller would reach its time-out first.
TEST(ProcessRunner, DescendantKeepingThePipeOpenDoesNotHoldTheCaller) {
  // The background job inherits the pipe and holds it for 20 s, past the time-out of 15 s. Success
  // therefore means that the run ended with the shell itself.
  const auto result = sh("(sleep 20; echo late) & echo early", 15);
  ASSERT_TRUE(result.succeeded());
  EXPECT_EQ(result.output, "early\n");
}

TEST(ProcessRunner, LaunchErrorsAreReportedAtOnce) {
  const auto missing = ClaudeUsageProbe::run(QStringLiteral("/nonexistent/program"), {}, 5);
  EXPECT_FALSE(missing.succeeded());
  // A program that never started has no failure kind; the errno in launchError tells what went
  // wrong.
  EXPECT_FALSE(missing.failure.has_value());
  EXPECT_EQ(missing.launchError, ENOENT);
  EXPECT_FALSE(missing.errorDescription().isEmpty());

  // Here the shell exists and only the folder is missing, which must count as a launch error too
  // and not run the script elsewhere.
  const auto badDirectory = sh("pwd", 5, QStringLiteral("/nonexistent/folder"));
  EXPECT_NE(badDirectory.launchError, 0);
}

TEST(ProcessRunner, EnvironmentLosesClaudeSessionVariablesAndGetsNoColor) {
  ScopedEnv a("CLAUDECODE", "1");
  ScopedEnv b("CLAUDE_CODE_ENTRYPOINT", "cli");
  // Differs from CLAUDECODE by one more letter, so it shows that this name is matched whole and
  // not as a prefix.
  ScopedEnv c("CLAUDECODEX", "kept");
  ScopedEnv d("NO_COLOR", "0");
  ScopedEnv e("TAMBERLYN_PASSED", "yes");
  const QString env = ClaudeUsageProbe::run(QStringLiteral("/usr/bin/env"), {}, 5).output;
  const QStringList lines = env.split('\n');
  EXPECT_FALSE(lines.contains("CLAUDECODE=1"));
  EXPECT_FALSE(env.contains("CLAUDE_CODE_"));
  EXPECT_TRUE(lines.contains("CLAUDECODEX=kept"));
  EXPECT_TRUE(lines.contains("NO_COLOR=1"));
  // The caller's value must be replaced, not kept beside the new one.
  EXPECT_FALSE(lines.contains("NO_COLOR=0"));
  EXPECT_TRUE(lines.contains("TAMBERLYN_PASSED=yes"));
}

TEST(ProcessRunner, InvalidUtf8BecomesReplacementCharacters) {
  // The shell's printf turns the octal 377 into the byte 0xFF, which no valid UTF-8 contains.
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
  // A pipe holds far less than a million bytes. Were it read only after the exit, the writer would
  // block and the run would time out.
  const auto result = sh("head -c 1000000 /dev/zero | tr '\\0' x", 10);
  ASSERT_TRUE(result.succeeded());
  EXPECT_EQ(result.output.size(), 1000000);
}

// The program goes on (sleep) after its flood: only ending it at the limit gives an answer
// before the time-out, and nothing of the flood is kept.
TEST(ProcessRunner, OutputPastTheLimitEndsTheProgramAndFailsTheRun) {
  TempDir dir;
  // The shell writes its own id first, so that its end can be checked after the run.
  const auto result = sh(QString::fromStdString("echo $$ > " + dir.file("pid") +
                                                "; head -c 3000000 /dev/zero; sleep 30"),
                         60);
  // The probe reports too much output as unparseable; the runner's own status for it,
  // outputTooLarge, is tested below.
  EXPECT_EQ(result.failure, ClaudeUsageProbe::Failure::unparseable);
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(result.errorDescription().isEmpty());
  EXPECT_TRUE(gone(std::stoi(readFile(dir.file("pid")))));
}

// The limit itself is still allowed: 1000 bytes pass a limit of 1000, 1001 do not.
TEST(ProcessRunner, EveryRequestHasAnOutputLimit) {
  using Status = ProcessRunner::Result::Status;
  struct Case {
    const char* name;
    size_t bytes;
    std::optional<size_t> limit;  // the request's default when absent
    Status status;
  };
  // Taken from the constant, so that the last case stays one byte past the default if that
  // changes.
  const size_t byDefault = ProcessRunner::kDefaultOutputLimit;
  const Case cases[] = {
      {"at the limit", 1000, 1000, Status::exited},
      {"one byte past", 1001, 1000, Status::outputTooLarge},
      {"default, within", 100000, std::nullopt, Status::exited},
      {"default, past", byDefault + 1, std::nullopt, Status::outputTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessRunner::Request request{
        .executable = "/bin/sh",
        .arguments = {"-c", "head -c " + std::to_string(c.bytes) + " /dev/zero"},
        .environment = ProcessRunner::currentEnvironment(),
        .timeout = std::chrono::seconds(60)};
    if (c.limit) request.outputLimit = *c.limit;
    const auto result = ProcessRunner::run(request);
    EXPECT_EQ(result.status, c.status);
    // Output past the limit is dropped whole and not cut: the 1001 bytes give 0, not 1000.
    EXPECT_EQ(result.output.size(), c.status == Status::exited ? c.bytes : 0);
  }
}

}  // namespace
