/*
 * Checks how the usage text of the `claude` program becomes meters, reset times or a failure. The
 * first tests hand literal text to `parse` and `resetDate` together with a fixed current time, so
 * the expected dates don't depend on the day they run. The `ClaudeUsageFetch` tests go a step
 * further out: they write small shell scripts that play the program or the login shell, then let
 * `fetch` run them or `findCLI` look for them. Scripts and their traces live in the fixture's
 * temporary folder, and a script must be written before the call that uses it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

#include "Agents/Usage/ClaudeUsageProbeParse.h"
#include "UsageTestSupport.h"

namespace {

using ClaudeUsageProbe::Failure;

const QTimeZone kParis("Europe/Paris");
const QTimeZone kNewYork("America/New_York");

// 2026-06-10 10:00 in Paris (08:00 UTC).
const QDateTime kProbeNow(QDate(2026, 6, 10), QTime(10, 0), kParis);

// What the program prints for a signed-in subscription account.
const char* const kSignedIn =
    "\n"
    "  Settings:  Status   Config   Usage\n"
    "\n"
    "  Current session: 12% used · resets 3pm (Europe/Paris)\n"
    "\tCurrent week (all models): 80% used · resets Jun 14 at 9:59am (Europe/Paris)\n"
    "  Current week (Opus): 90% used · resets Jun 14, 2026 10am (Europe/Paris)\n"
    "\n"
    "  Esc to exit\n";

TEST(ClaudeUsageParse, ReadsSessionAndWeekLines) {
  const auto meters = ClaudeUsageProbe::parse(QString::fromUtf8(kSignedIn), kProbeNow);
  // An assert rather than an expect, because the lines below index into the result. The heading
  // and the "Esc to exit" line must give no meter.
  ASSERT_EQ(meters.size(), 3u);

  EXPECT_EQ(meters[0].agent, AgentKind::claude);
  EXPECT_EQ(meters[0].label, "5-hour");
  EXPECT_EQ(meters[0].percent, 12);
  // Severity follows the percentage: 12 is normal here, while 80 gives a warning and 90 is
  // critical further down.
  EXPECT_EQ(meters[0].severity, "normal");
  EXPECT_EQ(meters[0].resetsAt, QDateTime(QDate(2026, 6, 10), QTime(15, 0), kParis));
  EXPECT_FALSE(meters[0].text);

  EXPECT_EQ(meters[1].label, "Weekly");
  EXPECT_EQ(meters[1].severity, "warning");
  EXPECT_EQ(meters[1].resetsAt, QDateTime(QDate(2026, 6, 14), QTime(9, 59), kParis));

  // A name in parentheses after "Current week" becomes part of the label, except "all models",
  // which gives plain "Weekly" above.
  EXPECT_EQ(meters[2].label, QString::fromUtf8("Weekly · Opus"));
  EXPECT_EQ(meters[2].severity, "critical");
  EXPECT_EQ(meters[2].resetsAt, QDateTime(QDate(2026, 6, 14), QTime(10, 0), kParis));
}

TEST(ClaudeUsageParse, LineShapes) {
  struct Case {
    const char* line;
    const char* label;  // nullptr: the line is ignored
    double percent;
  };
  // A name after "Current session" is dropped, and a percentage above 100 is kept as it is. Spaces
  // around the line don't matter, but trailing words, a malformed number or a lower-case first
  // letter make the line count as no usage line.
  const Case cases[] = {
      {"Current session (Sonnet): 5% used", "5-hour", 5},
      {"Current week: 74.5% used", "Weekly", 74.5},
      {"Current week (all models): 0% used", "Weekly", 0},
      {"Current week (Sonnet 4.5): 120% used", "Weekly · Sonnet 4.5", 120},
      {"   Current session: 3% used   ", "5-hour", 3},
      {"Current session: 3% used and more", nullptr, 0},
      {"Current session: 1.2.3% used", nullptr, 0},
      {"Current session: .% used", nullptr, 0},
      {"current session: 3% used", nullptr, 0},
      {"Current month: 3% used", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto meters = ClaudeUsageProbe::parse(QString::fromUtf8(c.line), kProbeNow);
    if (!c.label) {
      EXPECT_TRUE(meters.empty());
      continue;
    }
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_EQ(meters[0].label, QString::fromUtf8(c.label));
    EXPECT_EQ(meters[0].percent, c.percent);
    // None of these lines has a "resets" part, and a meter without one is still valid.
    EXPECT_FALSE(meters[0].resetsAt);
  }
}

TEST(ClaudeUsageParse, UnknownZoneFallsBackToTheSystemZone) {
  const auto meters = ClaudeUsageProbe::parse(
      QString::fromUtf8("Current session: 1% used · resets 3pm (Mars/Olympus)"), kProbeNow);
  ASSERT_EQ(meters.size(), 1u);
  ASSERT_TRUE(meters[0].resetsAt);
  // Only the time of day is compared, because the date depends on the machine. At 08:00 UTC it is
  // already 17:00 in a UTC+9 zone, so 3pm there means tomorrow.
  EXPECT_EQ(meters[0].resetsAt->toTimeZone(QTimeZone::systemTimeZone()).time(), QTime(15, 0));
}

TEST(ClaudeUsageResetDate, Forms) {
  struct Case {
    const char* text;
    QDateTime now;
    std::optional<QDateTime> expected;
  };
  const QDateTime june10 = kProbeNow;
  // The result must lie strictly after now when only a time is given: "10:00am" at exactly 10:00
  // gives tomorrow. 12:30AM is 00:30 and 12pm is noon. A written year is taken as it stands, even
  // when that puts the date in the past, as with 2025. Impossible values such as 13pm, minute 75
  // or June 31 are refused, not rolled over.
  const Case cases[] = {
      // A time alone: later today, or tomorrow when it has passed.
      {"3pm", june10, QDateTime(QDate(2026, 6, 10), QTime(15, 0), kParis)},
      {"9am", june10, QDateTime(QDate(2026, 6, 11), QTime(9, 0), kParis)},
      {"10:00am", june10, QDateTime(QDate(2026, 6, 11), QTime(10, 0), kParis)},
      {"12:30AM", june10, QDateTime(QDate(2026, 6, 11), QTime(0, 30), kParis)},
      {"12pm", june10, QDateTime(QDate(2026, 6, 10), QTime(12, 0), kParis)},
      // " at " reads like a space.
      {"Jun 12 at 4:15pm", june10, QDateTime(QDate(2026, 6, 12), QTime(16, 15), kParis)},
      {"Jun 12 4:15pm", june10, QDateTime(QDate(2026, 6, 12), QTime(16, 15), kParis)},
      {"jun 12 4pm", june10, QDateTime(QDate(2026, 6, 12), QTime(16, 0), kParis)},
      // Without a year: 23 hours back stays this year, 25 hours back is next year.
      {"Jun 9 11am", june10, QDateTime(QDate(2026, 6, 9), QTime(11, 0), kParis)},
      {"Jun 9 9am", june10, QDateTime(QDate(2027, 6, 9), QTime(9, 0), kParis)},
      {"Jan 3, 2027 at 9am", june10, QDateTime(QDate(2027, 1, 3), QTime(9, 0), kParis)},
      {"Jan 3, 2025 9:05pm", june10, QDateTime(QDate(2025, 1, 3), QTime(21, 5), kParis)},
      // Not a reset text.
      {"soon", june10, std::nullopt},
      {"13pm", june10, std::nullopt},
      {"Jun 31 3pm", june10, std::nullopt},
      {"3:75pm", june10, std::nullopt},
      {"", june10, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // QDateTime compares moments, not zones, so this checks the instant and not which zone the
    // result carries.
    EXPECT_EQ(ClaudeUsageProbe::resetDate(QString::fromUtf8(c.text), kParis, c.now), c.expected);
  }
}

TEST(ClaudeUsageResetDate, SkippedTimeBecomesTheNextTimeThatExists) {
  // New York skips 02:00 to 03:00 on 2026-03-08.
  const QDateTime evening(QDate(2026, 3, 7), QTime(22, 0), kNewYork);
  // At 22:00 the 2:30am of March 7 has passed, so the search moves to March 8, where 2:30 doesn't
  // exist. The result is the end of the gap, 3:00 (07:00 UTC), and not 3:30.
  const auto reset = ClaudeUsageProbe::resetDate("2:30am", kNewYork, evening);
  ASSERT_TRUE(reset);
  EXPECT_EQ(*reset, QDateTime(QDate(2026, 3, 8), QTime(3, 0), kNewYork));
}

TEST(ClaudeUsageResetDate, TimeThatComesTwiceIsItsFirstOccurrence) {
  // Paris goes back from 03:00 summer time to 02:00 winter time on 2026-10-25: 02:30 comes at
  // 00:30 and again at 01:30 UTC.
  const QDateTime first = QDateTime(QDate(2026, 10, 25), QTime(0, 30), QTimeZone::utc());
  const QDateTime second = first.addSecs(3600);
  // 22:00 in Paris is 20:00 UTC, so both occurrences of 02:30 are still ahead and the earlier one
  // has to win.
  const QDateTime evening(QDate(2026, 10, 24), QTime(22, 0), kParis);
  EXPECT_EQ(ClaudeUsageProbe::resetDate("2:30am", kParis, evening), first);
  // Once the first has passed, the next moment that shows it is the second.
  EXPECT_EQ(ClaudeUsageProbe::resetDate("2:30am", kParis, first.addSecs(15 * 60)), second);
  // A time the night shows once is unchanged.
  EXPECT_EQ(ClaudeUsageProbe::resetDate("3:30am", kParis, evening),
            QDateTime(QDate(2026, 10, 25), QTime(2, 30), QTimeZone::utc()));
}

// GoogleTest builds a new fixture object for each test, so scripts and records of one test are not
// seen by the next.
class ClaudeUsageFetch : public ::testing::Test {
 protected:
  QString program(const std::string& body) {
    return QString::fromStdString(dir_.writeProgram("claude", body));
  }
  // The script writes what it was given into this file, since the result of `fetch` doesn't show
  // arguments, folder or environment.
  std::string record() const { return dir_.file("record"); }
  TempDir dir_;
};

TEST_F(ClaudeUsageFetch, RunsUsageInTheProbeFolderAndReadsItsLines) {
  // The first redirection starts the record and the later ones append, so their order matters.
  // Quoting "$@" keeps each argument on one line. The quoted 'EOF' stops the shell from expanding
  // the usage text, whose final newline puts the closing EOF on a line of its own.
  const QString cli =
      program("for a in \"$@\"; do echo \"arg:$a\"; done > " + record() +
              "\necho \"cwd:$(pwd)\" >> " + record() + "\necho \"color:$NO_COLOR\" >> " + record() +
              "\ncat <<'EOF'\n" + kSignedIn + "EOF\n");
  const auto result = ClaudeUsageProbe::fetch(cli);
  ASSERT_TRUE(result.succeeded());
  EXPECT_EQ(result.meters.size(), 3u);
  const QString probe =
      QString::fromStdString(ZizoduProtocol::supportDirectory()) + QStringLiteral("/probe");
  // The arguments are compared in order. `canonicalPath` resolves symbolic links and is empty for
  // a folder that doesn't exist, so the probe folder must be there by now.
  EXPECT_EQ(QString::fromStdString(readFile(record())),
            "arg:-p\narg:/usage\narg:--no-session-persistence\narg:--settings\n"
            "arg:{\"disableAllHooks\":true}\ncwd:" +
                QDir(probe).canonicalPath() + "\ncolor:1\n");
}

TEST_F(ClaudeUsageFetch, OutcomesOfTypicalOutputs) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<Failure> failure;
    size_t meters;
  };
  // A login phrase wins over usage lines and is matched without regard to case. The exit status
  // doesn't decide the outcome: status 2 with a readable line succeeds, and status 0 with no
  // output is unparseable. In the last row three million bytes follow a good line, and the run
  // must end as unparseable with that line discarded.
  const Case cases[] = {
      {"signed out", "echo 'Not logged in · Please run /login'; exit 1", Failure::notSignedIn, 0},
      {"expired key", "echo 'Invalid API key · Fix external API key'", Failure::notSignedIn, 0},
      {"login phrase beside usage lines",
       "echo 'Current session: 4% used'; echo 'please run /Login'", Failure::notSignedIn, 0},
      {"API-key account",
       "echo '/usage is only available for subscription plans.'; echo 'You are using an API key.'",
       Failure::unparseable, 0},
      {"garbage", "printf '\\033[2J\\001\\377garbage'", Failure::unparseable, 0},
      {"silent", "exit 0", Failure::unparseable, 0},
      {"week line only, error status", "echo 'Current week: 10% used'; exit 2", std::nullopt, 1},
      {"usage lines in endless output",
       "echo 'Current week: 10% used'; head -c 3000000 /dev/zero | tr '\\0' x; sleep 30",
       Failure::unparseable, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = ClaudeUsageProbe::fetch(program(c.body));
    EXPECT_EQ(result.failure, c.failure);
    // The script did start in each row, so trouble with its output shows up in `failure` and never
    // as a launch error.
    EXPECT_EQ(result.launchError, 0);
    EXPECT_EQ(result.meters.size(), c.meters);
  }
}

TEST_F(ClaudeUsageFetch, SlowProgramTimesOutAndMissingOneFailsToLaunch) {
  // The usage line comes after the sleep, far beyond the limit of 0.5, so there is nothing to read
  // when time runs out.
  const auto slow = ClaudeUsageProbe::fetch(program("sleep 20; echo 'Current week: 1% used'"), 0.5);
  EXPECT_EQ(slow.failure, Failure::timedOut);
  EXPECT_TRUE(slow.meters.empty());

  const auto missing = ClaudeUsageProbe::fetch(QString::fromStdString(dir_.file("nothing-here")));
  // A failed launch leaves `failure` empty and sets `launchError` instead. Callers therefore can't
  // take an empty `failure` as success and need `succeeded()`.
  EXPECT_FALSE(missing.failure);
  EXPECT_NE(missing.launchError, 0);
  EXPECT_FALSE(missing.succeeded());
}

TEST_F(ClaudeUsageFetch, FindsTheProgramInTheHomeFolderFirst) {
  const QString home = QDir::homePath();
  // A shell that fails can't supply a path, so the first check finds nothing and the second must
  // get its answer from the home folder.
  ScopedEnv shell("SHELL", dir_.writeProgram("noisy-shell", "echo unused; exit 1"));
  EXPECT_FALSE(ClaudeUsageProbe::findCLI());

  QDir().mkpath(home + "/.claude/local");
  const std::string local = (home + "/.claude/local/claude").toStdString();
  // QFile::copy carries the permissions over, which keeps the copy executable. It doesn't
  // overwrite an existing file.
  QFile::copy(program("exit 0"), QString::fromStdString(local));
  EXPECT_EQ(ClaudeUsageProbe::findCLI(), QString::fromStdString(local));
  // Left in place, this file would be found before the login shell is asked and would break the
  // next test.
  QFile::remove(QString::fromStdString(local));
}

TEST_F(ClaudeUsageFetch, LoginShellNoiseBeforeThePathIsSkipped) {
  const QString cli = program("exit 0");
  // The script exits with 1 unless it is called with exactly `-lc` and `command -v claude`, which
  // pins down how the shell is asked. The greeting and the empty line before the path must be
  // skipped.
  ScopedEnv shell("SHELL",
                  dir_.writeProgram("login-shell",
                               "[ \"$1\" = -lc ] && [ \"$2\" = 'command -v claude' ] || exit 1\n"
                               "echo 'Welcome back!'\necho\necho '" +
                                   cli.toStdString() + "'\n"));
  EXPECT_EQ(ClaudeUsageProbe::findCLI(), cli);

  // Written as a plain file, so a path the shell reports is refused when it can't be executed.
  const std::string plain = dir_.write("plain-claude", "#!/bin/sh\n");
  ScopedEnv notExecutable("SHELL", dir_.writeProgram("other-shell", "echo " + plain + "\n"));
  EXPECT_FALSE(ClaudeUsageProbe::findCLI());
}

}  // namespace
