/*
 * Checks how a session is turned into a jump to the window it runs in, with fake programs on PATH,
 * a fake application registry and a recording script host in place of the real desktop. The first
 * tests take the pure rules: which identifiers are accepted, which bundle a context names, what
 * the links look like. The fixture tests then drive the two entry points. jump() opens a link or
 * hands the attempts to a worker and activates applications later from the event loop, so its
 * results are waited for; focusExactly() runs the attempts at once and returns whether one
 * succeeded. Shared fakes keep their records between steps, so cases clear or count them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QThreadPool>

#include "Agents/Sessions/AgentSession.h"
#include "Agents/Jumper/HerdrFocus.h"
#include "Agents/Jumper/TerminalJumper.h"
#include "Agents/Jumper/TerminalScripts.h"
#include "JumperTestSupport.h"
#include "Platform/AppRegistry.h"

namespace {

using namespace TerminalJumper;

TEST(TerminalJumperRules, DesktopSessionIDs) {
  // The longest accepted identifier: 64 characters after the prefix. The case with one more "a"
  // has 65 and is refused.
  const QString max = "local_" + QString(64, 'a');
  struct Case {
    QString id;
    bool desktop;
  };
  // After the lower-case prefix come 1 to 64 ASCII letters, digits or hyphens and nothing else.
  // The case ending in a line break matters because "$" in a regular expression also matches just
  // before a final line break, so a loosely anchored pattern would let it through.
  const Case cases[] = {
      {"local_abc-123-XYZ", true}, {max, true},           {max + "a", false},
      {"local_", false},           {"local_a_b", false},  {"xlocal_abc", false},
      {"local_abc\n", false},      {"local_ab c", false}, {"local_é", false},
      {"LOCAL_abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    EXPECT_EQ(isDesktopSessionID(c.id), c.desktop);
  }
}

TEST(TerminalJumperRules, BundleIdentifierFromTheContext) {
  // A multiplexer such as tmux names no application, so it gives no bundle, just like an empty or
  // absent name.
  const std::pair<const char*, std::optional<QString>> programs[] = {
      {"Apple_Terminal", "com.apple.Terminal"},
      {"ghostty", "com.mitchellh.ghostty"},
      {"iTerm.app", "com.googlecode.iterm2"},
      {"vscode", "com.microsoft.VSCode"},
      {"WarpTerminal", "dev.warp.Warp-Stable"},
      {"tmux", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [program, bundle] : programs) {
    EXPECT_EQ(bundleIDForTermProgram(QString::fromUtf8(program)), bundle) << program;
  }
  EXPECT_EQ(bundleIDForTermProgram(std::nullopt), std::nullopt);

  ProcessContext context;
  context.termProgram = "ghostty";
  EXPECT_EQ(bundleID(context), "com.mitchellh.ghostty");
  // termProgram still says "ghostty" here, so the changed result shows that an explicit bundle
  // identifier wins over the one derived from the program name.
  context.terminalBundleID = "com.example.term";
  EXPECT_EQ(bundleID(context), "com.example.term");
}

TEST(TerminalJumperRules, DeepLinks) {
  EXPECT_EQ(continueLink("local_abc").toString(),
            "claude://claude-code/continue?session=local_abc&source=tamberlyn");
  EXPECT_EQ(threadLink("0123abcd-0000-1111-2222-333344445555").toString(),
            "codex://threads/0123abcd-0000-1111-2222-333344445555");
}

// A session with the given context; environment entries go into its environment map.
std::unique_ptr<AgentSession> session(AgentKind agent, const QString& id, ProcessContext context,
                                      const QString& cwd = "/work/project") {
  // The context is taken by value and moved on, so callers can reuse theirs. In the tests the
  // returned session lives only to the end of the jump() statement, while the attempts may still
  // be running; they must not depend on the session object.
  return std::make_unique<AgentSession>(agent, id, cwd, std::move(context),
                                        QDateTime::currentDateTime());
}

class Jumper : public ::testing::Test {
 protected:
  void SetUp() override {
    AppRegistry::setShared(&registry_);
    // The test's directory goes in front of the old PATH: its programs hide real ones of the same
    // name, while the shell scripts still find mv, sleep and touch.
    path_ = std::make_unique<ScopedEnv>(
        "PATH", bin_.path() + ":" + qEnvironmentVariable("PATH").toStdString());
  }
  // The registry is a member of the fixture and dies after this call, so the shared pointer has to
  // be cleared first.
  void TearDown() override { AppRegistry::setShared(nullptr); }

  // A program on PATH that records its arguments, one per line, in "<name>.args".
  std::string recorder(const std::string& name, const std::string& extra = "") {
    // The arguments go to a temporary name and are moved into place as the last step. The rename
    // happens within one directory, so a test that sees the ".args" file can read it whole;
    // writing it directly would let waitForFile() return on a half-written file.
    bin_.writeProgram(name,
                 "for a in \"$@\"; do echo \"$a\"; done > " + bin_.file(name + ".args.tmp") + "\n" +
                     extra + "mv " + bin_.file(name + ".args.tmp") + " " +
                     bin_.file(name + ".args") + "\n");
    return bin_.file(name + ".args");
  }
  bool waitForFile(const std::string& path) {
    return waitUntil([&] { return QFile::exists(QString::fromStdString(path)); });
  }

  FakeAppRegistry registry_;
  TempDir bin_;
  // Declared after bin_ and therefore destroyed before it, so PATH is let go while the directory
  // object it names still exists.
  std::unique_ptr<ScopedEnv> path_;
};

TEST_F(Jumper, ClaudeDesktopSessionOpensTheContinueLinkThroughXdgOpen) {
  const std::string args = recorder("xdg-open");
  ProcessContext context;
  // The link is built from this host identifier, not from the session's own id "abc".
  context.hostSessionID = "local_0a1b-2c";
  jump(*session(AgentKind::claude, "abc", context));
  // The activation is already recorded when jump() returns, but xdg-open is a separate process, so
  // its file has to be waited for.
  EXPECT_EQ(registry_.activated, QStringList{"com.anthropic.claudefordesktop"});
  ASSERT_TRUE(waitForFile(args));
  EXPECT_EQ(readFile(args),
            "claude://claude-code/continue?session=local_0a1b-2c&source=tamberlyn\n");
}

TEST_F(Jumper, CodexAppThreadOpensItsLink) {
  const std::string args = recorder("xdg-open");
  ProcessContext context;
  context.terminalBundleID = "com.openai.codex";
  registry_.installed = {"com.openai.codex"};
  jump(*session(AgentKind::codex, "0123abcd-0000-1111-2222-333344445555", context));
  EXPECT_EQ(registry_.activated, QStringList{"com.openai.codex"});
  ASSERT_TRUE(waitForFile(args));
  EXPECT_EQ(readFile(args), "codex://threads/0123abcd-0000-1111-2222-333344445555\n");
}

TEST_F(Jumper, WithoutALinkOrAnAttemptTheTerminalAppIsActivated) {
  const std::string args = recorder("xdg-open");
  struct Case {
    const char* name;
    AgentKind agent;
    QString id;
    ProcessContext context;
    QStringList activated;
  };
  ProcessContext codexApp;
  codexApp.terminalBundleID = "com.openai.codex";
  ProcessContext codexInTerminal;
  codexInTerminal.termProgram = "WarpTerminal";
  ProcessContext desktopLookalike;
  // 65 characters after the prefix, one over the limit: no link is made, and as the context names
  // no terminal either, nothing is activated.
  desktopLookalike.hostSessionID = "local_" + std::string(65, 'a');
  registry_.installed = {"com.openai.codex"};
  // The second case has a valid thread id but runs in a terminal, so no link is opened; the
  // terminal is activated first and the Codex application after it.
  const Case cases[] = {
      {"codex app, id not a thread", AgentKind::codex, "thread-1", codexApp, {"com.openai.codex"}},
      {"codex in a terminal, thread id",
       AgentKind::codex,
       "0123abcd-0000-1111-2222-333344445555",
       codexInTerminal,
       {"dev.warp.Warp-Stable", "com.openai.codex"}},
      {"codex without facts", AgentKind::codex, "x", {}, {"com.openai.codex"}},
      {"claude with a long host id", AgentKind::claude, "x", desktopLookalike, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake registry adds to one list, so a case would otherwise see the activations of the
    // case before.
    registry_.activated.clear();
    jump(*session(c.agent, c.id, c.context));
    EXPECT_TRUE(registry_.activated.isEmpty());  // only after the attempts, on the main thread
    if (!c.activated.isEmpty()) {
      ASSERT_TRUE(waitUntil([&] { return registry_.activated == c.activated; }));
    } else {
      // Proving that nothing happens takes both steps: the workers must have finished, and the
      // calls they queued for the main thread must have been delivered. An empty list before that
      // could just mean it was read too early.
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
      EXPECT_TRUE(registry_.activated.isEmpty());
    }
  }
  // With neither application installed both identifiers are tried in turn, whereas the cases above
  // stopped at the installed first one.
  registry_.installed.clear();
  registry_.activated.clear();
  jump(*session(AgentKind::codex, "x", {}));
  ASSERT_TRUE(waitUntil([&] { return registry_.activated.size() == 2; }));
  EXPECT_EQ(registry_.activated, (QStringList{"com.openai.codex", "com.openai.chat"}));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(args)));
}

TEST_F(Jumper, EditorsSkipTheMultiplexersAndOpenTheirFolder) {
  auto host = std::make_shared<RecordingScriptHost>();
  ScopedScriptHost installed(host);
  // The scripts all contain "tell", so any that ran would succeed. A false result below therefore
  // means that none was attempted, not that one failed.
  host->answerOkWhen("tell");
  const std::string herdr = recorder("herdr");
  const std::string tmux = recorder("tmux");
  const std::string cursor = recorder("cursor");
  const std::string windsurf = recorder("windsurf");

  Target target;
  target.cwd = QStringLiteral("/work/my project");
  // The context names a cmux surface, a herdr pane and a tmux pane at once, with programs that
  // leave a file when run, so an attempt through one of them could not go unnoticed.
  target.context.environment =
      std::map<std::string, std::string>{{"CMUX_SURFACE_ID", "s1"},
                                         {"HERDR_PANE_ID", "p1"},
                                         {"HERDR_BIN_PATH", bin_.file("herdr")},
                                         {"TMUX", "/tmp/sock,1,0"},
                                         {"TMUX_PANE", "%1"}};
  target.context.tmuxBinary = bin_.file("tmux");

  target.bundleID = QStringLiteral("com.microsoft.VSCode");
  target.agent = AgentKind::claude;
  // VS Code gets no open request for this agent, and focusExactly() still does not fall back to
  // the multiplexers.
  EXPECT_FALSE(focusExactly(target));

  target.bundleID = QStringLiteral("com.todesktop.230313mzl4w4u92");
  EXPECT_FALSE(focusExactly(target));  // only the Cursor agent is opened in Cursor
  target.agent = AgentKind::cursor;
  EXPECT_TRUE(focusExactly(target));
  ASSERT_TRUE(waitForFile(cursor));
  // The recorder writes one line per argument, so a single line shows that the folder with a space
  // in its name arrived unsplit.
  EXPECT_EQ(readFile(cursor), "/work/my project\n");

  target.bundleID = QStringLiteral("com.exafunction.windsurf");
  EXPECT_FALSE(focusExactly(target));
  target.agent = AgentKind::devin;
  EXPECT_TRUE(focusExactly(target));
  ASSERT_TRUE(waitForFile(windsurf));

  EXPECT_TRUE(host->scripts().isEmpty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(herdr)));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(tmux)));

  // Without the editor's program on PATH the open request cannot be made.
  QFile::remove(QString::fromStdString(bin_.file("windsurf")));
  EXPECT_FALSE(focusExactly(target));
}

TEST_F(Jumper, HerdrFocusesThePaneWithTheContextsSocket) {
  const std::string args = bin_.file("herdr.args");
  // The output line joins the arguments with two variables taken from the context's environment.
  // The extra "noise" on standard output shows that success is judged by the exit status and not
  // by what is printed.
  const std::string ok = bin_.writeProgram(
      "herdr-ok",
      "echo \"$* $HERDR_SOCKET_PATH $HERDR_SESSION\" > " + args + "\necho noise; exit 0\n");
  const std::string failing = bin_.writeProgram("herdr-fail", "exit 1\n");
  // Hung, and deaf to SIGTERM; it leaves a mark only if it is let run to its end.
  const std::string ranOut = bin_.file("herdr-slow.ended");
  // Killing the shell is enough to prevent the mark, even if its sleep lives on, because touch is
  // run by the shell itself.
  const std::string slow =
      bin_.writeProgram("herdr-slow", "trap '' TERM\nsleep 20\ntouch " + ranOut + "\n");
  // This script would exit with 0 if it were run; it is refused because the file is not
  // executable.
  const std::string plain = bin_.write("herdr-plain", "#!/bin/sh\nexit 0\n");

  Target target;
  target.agent = AgentKind::claude;
  // Replaces the whole environment but leaves the bundle identifier as it is, which is why that is
  // set and reset separately below.
  auto withHerdr = [&](const std::string& program) {
    target.context.environment =
        std::map<std::string, std::string>{{"HERDR_PANE_ID", "pane-7"},
                                           {"HERDR_BIN_PATH", program},
                                           {"HERDR_SOCKET_PATH", "/run/herdr.sock"},
                                           {"HERDR_SESSION", "main"}};
  };
  withHerdr(ok);
  EXPECT_TRUE(focusExactly(target));
  EXPECT_EQ(readFile(args), "agent focus pane-7 /run/herdr.sock main\n");
  // An activation would arrive through the event loop, so pending events are delivered before the
  // list is checked for being empty.
  QCoreApplication::processEvents();
  EXPECT_TRUE(registry_.activated.isEmpty());  // no bundle identifier: nothing to activate

  target.bundleID = QStringLiteral("com.mitchellh.ghostty");
  EXPECT_TRUE(focusExactly(target));
  ASSERT_TRUE(
      waitUntil([&] { return registry_.activated == QStringList{"com.mitchellh.ghostty"}; }));
  target.bundleID.reset();

  // Three ways to fail: a non-zero exit, a file that is not executable and a path that does not
  // exist.
  for (const std::string& program : {failing, plain, bin_.file("absent")}) {
    withHerdr(program);
    EXPECT_FALSE(focusExactly(target)) << program;
  }

  withHerdr(slow);
  // Called directly, so that the result is that of the herdr attempt alone, with no later attempt
  // mixed in.
  EXPECT_FALSE(TerminalJumper::focusHerdr(QStringLiteral("pane-7"), target.context));
  // Given up at its deadline and killed, rather than waited out.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(ranOut)));
}

TEST_F(Jumper, ScriptAttemptsInOrder) {
  auto host = std::make_shared<RecordingScriptHost>();
  ScopedScriptHost installed(host);

  Target target;
  target.agent = AgentKind::claude;
  target.cwd = QStringLiteral("/work/a\"b");
  target.context.tty = "/dev/ttys003";
  // The iTerm2 id is what follows the first colon, without the colon at the end: "w0t1p0:ABC-DEF:"
  // gives "ABC-DEF".
  target.context.environment =
      std::map<std::string, std::string>{{"CMUX_SURFACE_ID", "surface-1"},
                                         {"CMUX_WORKSPACE_ID", "ws-1"},
                                         {"ITERM_SESSION_ID", "w0t1p0:ABC-DEF:"}};

  // No bundle identifier: cmux, then iTerm2 with the unique id from ITERM_SESSION_ID.
  EXPECT_FALSE(focusExactly(target));
  EXPECT_EQ(host->scripts(),
            (QStringList{cmuxScript("com.cmuxterm.app", "surface-1", QStringLiteral("ws-1")),
                         iTermScript(QStringLiteral("ABC-DEF"), QStringLiteral("/dev/ttys003"))}));

  // Only the cmux script holds this text. Its success ends the chain, so it is also the last
  // script recorded, and it addresses the nightly bundle named by the target instead of the
  // default one.
  host->answerOkWhen("surface-1");
  target.bundleID = QStringLiteral("com.cmuxterm.app.nightly");
  EXPECT_TRUE(focusExactly(target));
  EXPECT_EQ(host->scripts().last(),
            cmuxScript("com.cmuxterm.app.nightly", "surface-1", QStringLiteral("ws-1")));

  struct Case {
    const char* bundle;
    QString script;
  };
  const Case cases[] = {
      {"com.apple.Terminal", terminalTabScript("/dev/ttys003")},
      {"com.mitchellh.ghostty", ghosttyScript("/work/a\"b", AgentKind::claude)},
      {"com.googlecode.iterm2",
       iTermScript(QStringLiteral("ABC-DEF"), QStringLiteral("/dev/ttys003"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    target.bundleID = QString::fromUtf8(c.bundle);
    host->answerOkWhen("");
    // The environment still names a cmux surface, so a growth of exactly one also shows that the
    // bundle decides what is tried, not the variables.
    const qsizetype before = host->scripts().size();
    EXPECT_FALSE(focusExactly(target));
    ASSERT_EQ(host->scripts().size(), before + 1);  // cmux is tried only for cmux bundles
    EXPECT_EQ(host->scripts().last(), c.script);
    // The same target now succeeds, so the result follows the script's answer.
    host->answerOkWhen("tell");
    EXPECT_TRUE(focusExactly(target));
  }

  // Without an AppleScript host (as on Linux) no script attempt succeeds.
  ScopedScriptHost none(nullptr);
  EXPECT_FALSE(focusExactly(target));
}

}  // namespace
