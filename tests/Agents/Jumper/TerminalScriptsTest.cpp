/*
 * Pins the exact text of the AppleScript sources that focus a terminal, and the rules for running
 * them. The builders are pure functions from ids, devices and folders to script text, so whole
 * scripts are compared, with awkward values put in to show that they stay inside their literals.
 * The scripts report "ok" or "miss", and runFocusScript() turns that answer into a bool.
 * focusTab() picks a builder by bundle identifier and runs its script through the shared host,
 * which the last tests replace with a recording one.
 */
#include <gtest/gtest.h>

#include "Agents/Jumper/TerminalScripts.h"
#include "JumperTestSupport.h"

namespace {

using namespace TerminalJumper;

// A value with both characters that could end a literal early.
const QString kTricky = QStringLiteral(R"(/tmp/a "b" \c\)");
// The backslash at the end of the value is the hard case: left single, it would escape the closing
// quote and the literal would run on into the script.
const QString kTrickyLiteral = QStringLiteral(R"("/tmp/a \"b\" \\c\\")");

// An expected script: the raw text without its first line break, every "@" replaced by
// `value`.
QString expected(const char* raw, const QString& value = {}) {
  // The raw strings start with a line break so that the script stands at the margin; mid(1) takes
  // off that one character.
  QString text = QString::fromUtf8(raw).mid(1);
  return text.replace(QLatin1Char('@'), value);
}

TEST(TerminalScripts, LiteralsEscapeBackslashesThenQuotes) {
  EXPECT_EQ(appleScriptLiteral(""), R"("")");
  EXPECT_EQ(appleScriptLiteral("plain"), R"("plain")");
  EXPECT_EQ(appleScriptLiteral(kTricky), kTrickyLiteral);
  // Backslash first: \" becomes \\" and then \\\". In the other order the backslash added for the
  // quote would itself be doubled, giving \\\\" with a bare quote that ends the literal.
  EXPECT_EQ(appleScriptLiteral(R"(\")"), R"("\\\"")");
}

TEST(TerminalScripts, Cmux) {
  EXPECT_EQ(cmuxScript("com.cmuxterm.app", "surface-1", std::nullopt), expected(R"(
tell application id "com.cmuxterm.app"
  try
    focus terminal id "surface-1"
    activate
    return "ok"
  end try
end tell
return "miss")"));
  // With a workspace id the script has a second way: an error from the direct focus is swallowed
  // by the "try", and the loop then looks for the tab with that id. Both ids are the tricky value,
  // so "@" can stand for either.
  EXPECT_EQ(cmuxScript("com.cmuxterm.app.debug", kTricky, kTricky), expected(R"(
tell application id "com.cmuxterm.app.debug"
  try
    focus terminal id @
    activate
    return "ok"
  end try
  repeat with w in windows
    repeat with t in tabs of w
      if id of t is @ then
        activate window w
        select tab t
        activate
        return "ok"
      end if
    end repeat
  end repeat
end tell
return "miss")",
                                                                             kTrickyLiteral));
}

TEST(TerminalScripts, ITerm) {
  // With neither an id nor a device there is nothing to compare, so the script misses without
  // addressing iTerm2 at all.
  EXPECT_EQ(iTermScript(std::nullopt, std::nullopt), "return \"miss\"");
  const char* const script = R"(
tell application id "com.googlecode.iterm2"
  repeat with w in windows
    repeat with t in tabs of w
      repeat with s in sessions of t
        if @ then
          select w
          select t
          select s
          activate
          return "ok"
        end if
      end repeat
    end repeat
  end repeat
end tell
return "miss")";
  EXPECT_EQ(iTermScript(QStringLiteral("ABC-1"), std::nullopt),
            expected(script, R"(unique id of s is "ABC-1")"));
  EXPECT_EQ(iTermScript(std::nullopt, QStringLiteral("/dev/ttys004")),
            expected(script, R"(tty of s is "/dev/ttys004")"));
  // Either match is enough, as the two conditions are joined with "or", the id first.
  EXPECT_EQ(iTermScript(kTricky, QStringLiteral("/dev/ttys004")),
            expected(script,
                     "unique id of s is " + kTrickyLiteral + R"( or tty of s is "/dev/ttys004")"));
}

TEST(TerminalScripts, TerminalTab) {
  // Selecting the tab is not enough when several windows are open: setting the window's index to 1
  // brings it to the front.
  EXPECT_EQ(terminalTabScript(kTricky), expected(R"(
tell application "Terminal"
  repeat with w in windows
    repeat with t in tabs of w
      if tty of t is @ then
        set selected of t to true
        set index of w to 1
        activate
        return "ok"
      end if
    end repeat
  end repeat
end tell
return "miss")",
                                                 kTrickyLiteral));
}

TEST(TerminalScripts, Ghostty) {
  // Terminals can share a folder, so the first match is kept only until a better one turns up.
  // With "zsh" and then "Copilot" in the same folder, "zsh" is taken first and replaced by
  // "Copilot", since case is ignored; if no title matches, "zsh" stays.
  EXPECT_EQ(ghosttyScript(kTricky, AgentKind::copilot), expected(R"(
tell application "Ghostty"
  set best to missing value
  repeat with t in terminals
    if working directory of t is @ then
      if best is missing value then set best to t
      ignoring case
        if name of t contains "copilot" or name of t contains "✳" then
          set best to t
          exit repeat
        end if
      end ignoring
    end if
  end repeat
  if best is missing value then return "miss"
  focus best
  activate
  return "ok"
end tell)",
                                                                 kTrickyLiteral));
}

TEST(TerminalScripts, OnlyAnExactOkCounts) {
  auto host = std::make_shared<RecordingScriptHost>();
  ScopedScriptHost installed(host);
  host->answerOkWhen("yes");
  EXPECT_TRUE(runFocusScript("yes"));
  EXPECT_FALSE(runFocusScript("no"));

  // Without a host (as on Linux) nothing ever succeeds.
  ScopedScriptHost none(nullptr);
  EXPECT_FALSE(runFocusScript("yes"));
}

TEST(TerminalScripts, TabByDeviceOnlyForTerminalAndITerm) {
  auto host = std::make_shared<RecordingScriptHost>();
  ScopedScriptHost installed(host);
  host->answerOkWhen("/dev/ttys001");
  EXPECT_TRUE(focusTab("/dev/ttys001", QStringLiteral("com.apple.Terminal")));
  EXPECT_TRUE(focusTab("/dev/ttys001", QStringLiteral("com.googlecode.iterm2")));
  // A miss still runs its script, which is why three are counted next.
  EXPECT_FALSE(focusTab("/dev/ttys002", QStringLiteral("com.apple.Terminal")));
  ASSERT_EQ(host->scripts().size(), 3);
  EXPECT_EQ(host->scripts()[0], terminalTabScript("/dev/ttys001"));
  EXPECT_EQ(host->scripts()[1], iTermScript(std::nullopt, QStringLiteral("/dev/ttys001")));

  // Other bundles, or none, are refused before a script is run: the count stays at 3 although the
  // host would accept this device.
  EXPECT_FALSE(focusTab("/dev/ttys001", QStringLiteral("com.mitchellh.ghostty")));
  EXPECT_FALSE(focusTab("/dev/ttys001", std::nullopt));
  EXPECT_EQ(host->scripts().size(), 3);
}

}  // namespace
