/*
 * Pins the exact AppleScript text built for each terminal, then how a script's answer is judged
 * and which terminals can be focused by device. The text tests compare whole strings, so a changed
 * indent or line order fails them. The last two tests install a RecordingScriptHost in place of a
 * real one and check the scripts it was handed. The scripts report through their return value,
 * "ok" after focusing something and "miss" otherwise.
 */
#include <gtest/gtest.h>

#include "Agents/TerminalScripts.h"
#include "JumperTestSupport.h"

namespace {

using namespace TerminalJumper;

// A value with both characters that could end a literal early.
const QString kTricky = QStringLiteral(R"(/tmp/a "b" \c\)");
const QString kTrickyLiteral = QStringLiteral(R"("/tmp/a \"b\" \\c\\")");

TEST(TerminalScripts, LiteralsEscapeBackslashesThenQuotes) {
  EXPECT_EQ(appleScriptLiteral(""), R"("")");
  EXPECT_EQ(appleScriptLiteral("plain"), R"("plain")");
  EXPECT_EQ(appleScriptLiteral(kTricky), kTrickyLiteral);
  // The input is one backslash and one quote. Escaping the quote first would double its new
  // backslash as well, giving four backslashes and a bare quote that ends the literal early.
  EXPECT_EQ(appleScriptLiteral(R"(\")"), R"("\\\"")");
}

TEST(TerminalScripts, Cmux) {
  // Without a third argument there is no search through windows. The try block swallows the error
  // of an unknown terminal id, so the script falls through to "miss".
  EXPECT_EQ(cmuxScript("com.cmuxterm.app", "surface-1", std::nullopt),
            "tell application id \"com.cmuxterm.app\"\n"
            "  try\n"
            "    focus terminal id \"surface-1\"\n"
            "    activate\n"
            "    return \"ok\"\n"
            "  end try\n"
            "end tell\n"
            "return \"miss\"");
  // With the third argument the search through tabs becomes a fallback: it runs only when the
  // focus attempt failed, since success returns from inside the try block.
  EXPECT_EQ(cmuxScript("com.cmuxterm.app.debug", kTricky, kTricky),
            "tell application id \"com.cmuxterm.app.debug\"\n"
            "  try\n"
            "    focus terminal id " + kTrickyLiteral + "\n"
            "    activate\n"
            "    return \"ok\"\n"
            "  end try\n"
            "  repeat with w in windows\n"
            "    repeat with t in tabs of w\n"
            "      if id of t is " + kTrickyLiteral + " then\n"
            "        activate window w\n"
            "        select tab t\n"
            "        activate\n"
            "        return \"ok\"\n"
            "      end if\n"
            "    end repeat\n"
            "  end repeat\n"
            "end tell\n"
            "return \"miss\"");
}

TEST(TerminalScripts, ITerm) {
  // With neither a session id nor a device there is nothing to compare, so the script does not
  // address iTerm at all.
  EXPECT_EQ(iTermScript(std::nullopt, std::nullopt), "return \"miss\"");
  // Only the condition differs between the cases below; the loops and the order of window, tab,
  // session stay the same.
  const auto script = [](const QString& condition) {
    return "tell application id \"com.googlecode.iterm2\"\n"
           "  repeat with w in windows\n"
           "    repeat with t in tabs of w\n"
           "      repeat with s in sessions of t\n"
           "        if " + condition + " then\n"
           "          select w\n"
           "          select t\n"
           "          select s\n"
           "          activate\n"
           "          return \"ok\"\n"
           "        end if\n"
           "      end repeat\n"
           "    end repeat\n"
           "  end repeat\n"
           "end tell\n"
           "return \"miss\"";
  };
  EXPECT_EQ(iTermScript(QStringLiteral("ABC-1"), std::nullopt),
            script("unique id of s is \"ABC-1\""));
  EXPECT_EQ(iTermScript(std::nullopt, QStringLiteral("/dev/ttys004")),
            script("tty of s is \"/dev/ttys004\""));
  // Given both, either match is enough, and the id is compared before the device.
  EXPECT_EQ(iTermScript(kTricky, QStringLiteral("/dev/ttys004")),
            script("unique id of s is " + kTrickyLiteral + " or tty of s is \"/dev/ttys004\""));
}

TEST(TerminalScripts, TerminalTab) {
  // The tab is selected within its window before that window is moved to the front.
  EXPECT_EQ(terminalTabScript(kTricky),
            "tell application \"Terminal\"\n"
            "  repeat with w in windows\n"
            "    repeat with t in tabs of w\n"
            "      if tty of t is " + kTrickyLiteral + " then\n"
            "        set selected of t to true\n"
            "        set index of w to 1\n"
            "        activate\n"
            "        return \"ok\"\n"
            "      end if\n"
            "    end repeat\n"
            "  end repeat\n"
            "end tell\n"
            "return \"miss\"");
}

TEST(TerminalScripts, Ghostty) {
  // The first terminal in the right directory is kept as a fallback, and one whose name also fits
  // replaces it and ends the loop. With two terminals in the folder, the second named "Copilot",
  // the second wins, because case is ignored; if neither name fits, the first is focused. The
  // "miss" return has to come before the focus line, which needs a terminal.
  EXPECT_EQ(ghosttyScript(kTricky, AgentKind::copilot),
            "tell application \"Ghostty\"\n"
            "  set best to missing value\n"
            "  repeat with t in terminals\n"
            "    if working directory of t is " + kTrickyLiteral + " then\n"
            "      if best is missing value then set best to t\n"
            "      ignoring case\n"
            "        if name of t contains \"copilot\" or name of t contains \"\u2733\" then\n"
            "          set best to t\n"
            "          exit repeat\n"
            "        end if\n"
            "      end ignoring\n"
            "    end if\n"
            "  end repeat\n"
            "  if best is missing value then return \"miss\"\n"
            "  focus best\n"
            "  activate\n"
            "  return \"ok\"\n"
            "end tell");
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
  // Both script kinds contain the device path, so this one rule lets either succeed.
  host->answerOkWhen("/dev/ttys001");
  EXPECT_TRUE(focusTab("/dev/ttys001", QStringLiteral("com.apple.Terminal")));
  EXPECT_TRUE(focusTab("/dev/ttys001", QStringLiteral("com.googlecode.iterm2")));
  EXPECT_FALSE(focusTab("/dev/ttys002", QStringLiteral("com.apple.Terminal")));
  // The failed attempt on ttys002 counts too: its script was run and simply did not get "ok".
  ASSERT_EQ(host->scripts().size(), 3);
  EXPECT_EQ(host->scripts()[0], terminalTabScript("/dev/ttys001"));
  EXPECT_EQ(host->scripts()[1], iTermScript(std::nullopt, QStringLiteral("/dev/ttys001")));

  EXPECT_FALSE(focusTab("/dev/ttys001", QStringLiteral("com.mitchellh.ghostty")));
  EXPECT_FALSE(focusTab("/dev/ttys001", std::nullopt));
  // Still three: for another terminal, or none, the answer is false without running a script.
  EXPECT_EQ(host->scripts().size(), 3);
}

}  // namespace
