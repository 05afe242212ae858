/*
 * Tests the switch of a tmux client to a given pane, from parsing the client list up to real tmux
 * servers. The parser and the refusals need no server. The fixture starts two private servers on
 * sockets in a temporary directory: the inner one holds the session under test, and the outer one
 * supplies the terminal in which a client of the inner one runs. Tests call focusTmux() directly
 * or through focusExactly(), then ask the inner server which window and pane are current, because
 * the return value alone does not show whether the client moved.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "Agents/Jumper/TerminalJumper.h"
#include "Agents/Jumper/TerminalScripts.h"
#include "Agents/Jumper/TmuxFocus.h"
#include "JumperTestSupport.h"

namespace {

using namespace TerminalJumper;

const QString kTmux = QStringLiteral("/usr/bin/tmux");

TEST(TmuxClientChoice, MostRecentlyActiveClientWins) {
  struct Case {
    const char* listing;
    const char* tty;  // nullptr: none
    int32_t pid;
  };
  // A line holds activity time, process id and terminal. On a tie the earlier line stays: with 250
  // twice, pid 11 wins. Lines without exactly three fields are skipped, so both 900 entries lose
  // to the 100. Text where a number belongs counts as 0: "soon" is still chosen when alone, but
  // loses to 3.
  const Case cases[] = {
      {"100 11 /dev/pts/1\n250 22 /dev/pts/2\n", "/dev/pts/2", 22},
      {"250 11 /dev/pts/1\n250 22 /dev/pts/2\n", "/dev/pts/1", 11},
      {"100 11 /dev/pts/1\n900 22\n900 33 /dev/pts/3 extra\n", "/dev/pts/1", 11},
      {"  7   44   /dev/pts/4  \n\n", "/dev/pts/4", 44},
      {"soon x /dev/pts/5\n", "/dev/pts/5", 0},
      {"soon 1 /dev/pts/5\n3 2 /dev/pts/6", "/dev/pts/6", 2},
      {"", nullptr, 0},
      {"no clients", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    const auto client = mostRecentClient(QString::fromUtf8(c.listing));
    if (!c.tty) {
      EXPECT_FALSE(client);
      continue;
    }
    ASSERT_TRUE(client);
    EXPECT_EQ(client->tty, c.tty);
    EXPECT_EQ(client->pid, c.pid);
  }
}

TEST(TmuxFocus, NothingWithoutASocketOrAProgram) {
  TempDir dir;
  const std::string calls = dir.file("calls");
  // Adds a line to the file at each run and prints something, so a run would be noticed.
  const QString recorder =
      QString::fromStdString(dir.writeProgram("tmux", "echo \"$@\" >> " + calls + "\necho x"));
  // The socket is the part of the value before the first comma; here that part is empty, so
  // focusTmux() gives up before starting the program.
  EXPECT_FALSE(focusTmux("%1", "", recorder));
  EXPECT_FALSE(focusTmux("%1", ",,,", recorder));
  EXPECT_EQ(readFile(calls), "");
  // A program named by the context runs only when it is an executable file.
  EXPECT_FALSE(focusTmux("%1", "/tmp/sock,1,0", QString::fromStdString(dir.file("missing"))));
  // A working script, but in a file that is not executable.
  const QString plain = QString::fromStdString(dir.write("plain-tmux", "#!/bin/sh\necho x\n"));
  EXPECT_FALSE(focusTmux("%1", "/tmp/sock,1,0", plain));
}

// A private tmux server with a session "work" of two windows, the second split in two, and
// one client attached to it (the client runs inside a second private server, which gives it a
// terminal).
class TmuxServer : public ::testing::Test {
 protected:
  void SetUp() override {
    socket_ = QString::fromStdString(dir_.file("inner"));
    outer_ = QString::fromStdString(dir_.file("outer"));
    ASSERT_TRUE(
        run(socket_, {"new-session", "-d", "-s", "work", "-n", "one", "-x", "80", "-y", "24"}));
    ASSERT_TRUE(run(socket_, {"new-window", "-d", "-t", "work", "-n", "two"}));
    ASSERT_TRUE(run(socket_, {"split-window", "-d", "-t", "work:two"}));
    const QStringList panes =
        output(socket_, {"list-panes", "-t", "work:two", "-F", "#{pane_id}"}).split('\n');
    ASSERT_EQ(panes.size(), 2);
    hiddenPane_ = panes[1];  // the new pane: neither its window nor itself is active
    // tmux refuses to attach from inside another tmux when TMUX is set, and the outer server sets
    // it for its panes; "env -u TMUX" removes it so that the nested client can start.
    ASSERT_TRUE(
        run(outer_, {"new-session", "-d", "-s", "host", "-x", "100", "-y", "30",
                     "env -u TMUX " + kTmux + " -f /dev/null -S " + socket_ + " attach -t work"}));
    // The outer new-session returns without waiting for the command inside it, so the client may
    // not be attached yet. Without a client there would be nothing to switch.
    ASSERT_TRUE(waitUntil([&] { return !output(socket_, {"list-clients"}).isEmpty(); }));
    // Starting from "one" is what gives a later "two" its meaning.
    ASSERT_EQ(current(), "one");
  }
  // Runs even when SetUp() stopped halfway, so the results are ignored: a server may never have
  // been started.
  void TearDown() override {
    run(outer_, {"kill-server"});
    run(socket_, {"kill-server"});
  }

  // The caller owns the returned process. "-f /dev/null" keeps the user's tmux configuration out,
  // and TMUX is removed in case the tests themselves run inside tmux.
  static QProcess* start(const QString& socket, const QStringList& arguments) {
    auto* process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("TMUX");
    process->setProcessEnvironment(environment);
    process->start(kTmux, QStringList{"-f", "/dev/null", "-S", socket} + arguments);
    process->waitForFinished(5000);
    return process;
  }
  static bool run(const QString& socket, const QStringList& arguments) {
    std::unique_ptr<QProcess> process(start(socket, arguments));
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
  }
  static QString output(const QString& socket, const QStringList& arguments) {
    std::unique_ptr<QProcess> process(start(socket, arguments));
    // Trimming drops the last line break, so one value compares directly and splitting a listing
    // by lines gives no empty last entry.
    return QString::fromUtf8(process->readAllStandardOutput()).trimmed();
  }
  // The client's window name and active pane.
  QString current() const {
    return output(socket_, {"display-message", "-p", "-t", "work", "#{window_name}"});
  }
  QString activePane() const {
    return output(socket_, {"display-message", "-p", "-t", "work", "#{pane_id}"});
  }
  // Shaped like the TMUX variable: socket, server process, session. The process id is made up, so
  // these tests pass only while the socket part is what counts.
  QString tmuxValue() const { return socket_ + ",4242,0"; }

  TempDir dir_;
  QString socket_, outer_, hiddenPane_;
};

TEST_F(TmuxServer, SwitchesTheClientToThePanesWindowAndPane) {
  const auto client = focusTmux(hiddenPane_, tmuxValue(), kTmux);
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->tty.startsWith("/dev/"));
  // One client is attached, so the server's listing is a single line and can be compared as a
  // whole.
  EXPECT_EQ(client->tty, output(socket_, {"list-clients", "-F", "#{client_tty}"}));
  EXPECT_FALSE(client->app);  // a terminal outside any application bundle
  EXPECT_EQ(current(), "two");
  EXPECT_EQ(activePane(), hiddenPane_);
}

TEST_F(TmuxServer, JumperSwitchesThroughTheContextsPane) {
  auto host = std::make_shared<RecordingScriptHost>();
  ScopedScriptHost installed(host);
  Target target;
  target.agent = AgentKind::claude;
  target.context.environment = std::map<std::string, std::string>{
      {"TMUX", tmuxValue().toStdString()}, {"TMUX_PANE", hiddenPane_.toStdString()}};
  target.context.tmuxBinary = kTmux.toStdString();
  // No host application is known on Linux, so the jump goes on to the later attempts.
  EXPECT_FALSE(focusExactly(target));
  EXPECT_EQ(current(), "two");
  EXPECT_EQ(activePane(), hiddenPane_);

  // The context's tmuxPane wins over TMUX_PANE.
  const QString firstWindowPane =
      output(socket_, {"list-panes", "-t", "work:one", "-F", "#{pane_id}"});
  // TMUX_PANE still names the pane in window "two", so coming back to "one" shows which of them
  // was used.
  target.context.tmuxPane = firstWindowPane.toStdString();
  focusExactly(target);
  EXPECT_EQ(current(), "one");
}

TEST_F(TmuxServer, MissingPaneOrProgramFallsThroughToTheNextAttempt) {
  auto host = std::make_shared<RecordingScriptHost>();
  ScopedScriptHost installed(host);
  host->answerOkWhen("/dev/ttys009");
  Target target;
  target.agent = AgentKind::claude;
  target.bundleID = QStringLiteral("com.googlecode.iterm2");
  target.context.tty = "/dev/ttys009";
  // The server has no such pane. The failed attempt must leave the client where it was, in window
  // "one".
  target.context.tmuxPane = "%999";
  target.context.tmuxBinary = kTmux.toStdString();
  target.context.environment =
      std::map<std::string, std::string>{{"TMUX", tmuxValue().toStdString()}};

  // This success comes from the iTerm2 script, which the host accepts for the context's tty.
  EXPECT_TRUE(focusExactly(target));
  EXPECT_EQ(current(), "one");

  // Now the pane exists but the program does not, so it is the other condition that fails.
  target.context.tmuxPane = hiddenPane_.toStdString();
  target.context.tmuxBinary = dir_.file("no-tmux-here");
  EXPECT_TRUE(focusExactly(target));
  EXPECT_EQ(current(), "one");
  ASSERT_EQ(host->scripts().size(), 2);
  // The id is absent because the environment has no ITERM_SESSION_ID; the tab is found by the
  // context's tty alone.
  EXPECT_EQ(host->scripts()[1], iTermScript(std::nullopt, QStringLiteral("/dev/ttys009")));
}

}  // namespace
