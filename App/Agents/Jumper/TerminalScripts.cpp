/*
 * Builds AppleScript sources as lists of statements, runs them and reduces the outcome to a bool.
 * The link between the two halves is the returned word: each script must return exactly "ok" after
 * focusing something, because runFocusScript() takes anything else, including no result, as a
 * miss. focusTab() picks the builder from the application identifier and is the entry point for a
 * caller that knows only a terminal device.
 */
#include "Agents/Jumper/TerminalScripts.h"

#include <QStringList>

#include "Support/AppleScript.h"

namespace TerminalJumper {

namespace {

const QString kITermBundleID = QStringLiteral("com.googlecode.iterm2");
const QString kTerminalBundleID = QStringLiteral("com.apple.Terminal");

QString lines(const QStringList& statements) { return statements.join(QLatin1Char('\n')); }

}  // namespace

QString appleScriptLiteral(const QString& value) {
  QString escaped = value;
  // Backslashes must be doubled before quotes are escaped. With a"b the right order gives a\"b;
  // the reverse order would double the backslash just added and give a\\"b, where the quote ends
  // the literal early and the rest of the value is read as script.
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString cmuxScript(const QString& app, const QString& surface,
                   const std::optional<QString>& workspace) {
  // The try block swallows the error raised when the surface cannot be focused, so the script goes
  // on to the workspace search instead of aborting. On success the return inside it ends the whole
  // script.
  QStringList script = {
      QStringLiteral("tell application id ") + appleScriptLiteral(app),
      QStringLiteral("  try"),
      QStringLiteral("    focus terminal id ") + appleScriptLiteral(surface),
      QStringLiteral("    activate"),
      QStringLiteral("    return \"ok\""),
      QStringLiteral("  end try"),
  };
  // The workspace id is compared with tab ids across the windows, and the first match wins.
  // Without a workspace the script goes from the failed surface straight to "miss".
  if (workspace) {
    script << QStringLiteral("  repeat with w in windows")
           << QStringLiteral("    repeat with t in tabs of w")
           << QStringLiteral("      if id of t is ") + appleScriptLiteral(*workspace) +
                  QStringLiteral(" then")
           << QStringLiteral("        activate window w") << QStringLiteral("        select tab t")
           << QStringLiteral("        activate") << QStringLiteral("        return \"ok\"")
           << QStringLiteral("      end if") << QStringLiteral("    end repeat")
           << QStringLiteral("  end repeat");
  }
  // Reached only when no earlier return has fired, so it must stay after the search.
  script << QStringLiteral("end tell") << QStringLiteral("return \"miss\"");
  return lines(script);
}

QString iTermScript(const std::optional<QString>& uuid, const std::optional<QString>& tty) {
  // With no condition the test below would read "if  then", which is not valid AppleScript.
  if (!uuid && !tty) return QStringLiteral("return \"miss\"");
  // An id U1 and a device /dev/ttys003 give: unique id of s is "U1" or tty of s is "/dev/ttys003".
  // The first session that meets either condition is taken, so the id has no precedence over the
  // device.
  QStringList conditions;
  if (uuid) conditions << QStringLiteral("unique id of s is ") + appleScriptLiteral(*uuid);
  if (tty) conditions << QStringLiteral("tty of s is ") + appleScriptLiteral(*tty);
  return lines({
      QStringLiteral("tell application id ") + appleScriptLiteral(kITermBundleID),
      QStringLiteral("  repeat with w in windows"),
      QStringLiteral("    repeat with t in tabs of w"),
      QStringLiteral("      repeat with s in sessions of t"),
      QStringLiteral("        if ") + conditions.join(QStringLiteral(" or ")) +
          QStringLiteral(" then"),
      QStringLiteral("          select w"),
      QStringLiteral("          select t"),
      QStringLiteral("          select s"),
      QStringLiteral("          activate"),
      QStringLiteral("          return \"ok\""),
      QStringLiteral("        end if"),
      QStringLiteral("      end repeat"),
      QStringLiteral("    end repeat"),
      QStringLiteral("  end repeat"),
      QStringLiteral("end tell"),
      QStringLiteral("return \"miss\""),
  });
}

// Marking the tab as selected changes only its own window; setting the window's index to 1 then
// puts that window in front of the application's others.
QString terminalTabScript(const QString& tty) {
  return lines({
      QStringLiteral("tell application \"Terminal\""),
      QStringLiteral("  repeat with w in windows"),
      QStringLiteral("    repeat with t in tabs of w"),
      QStringLiteral("      if tty of t is ") + appleScriptLiteral(tty) + QStringLiteral(" then"),
      QStringLiteral("        set selected of t to true"),
      QStringLiteral("        set index of w to 1"),
      QStringLiteral("        activate"),
      QStringLiteral("        return \"ok\""),
      QStringLiteral("      end if"),
      QStringLiteral("    end repeat"),
      QStringLiteral("  end repeat"),
      QStringLiteral("end tell"),
      QStringLiteral("return \"miss\""),
  });
}

QString ghosttyScript(const QString& cwd, AgentKind agent) {
  // This name is placed between quotes in the script without appleScriptLiteral(), so an agent's
  // raw name must contain neither a quote nor a backslash.
  const QString name = QString::fromUtf8(rawValue(agent).data(), qsizetype(rawValue(agent).size()));
  // The first terminal in the folder is kept as a reserve and replaced by the first one whose
  // title matches, which also ends the loop. If A, B and C share the folder and only B and C
  // match, best is A, then B, and C is not examined. The folder test comes first, so a matching
  // title in another folder does not count.
  return lines({
      QStringLiteral("tell application \"Ghostty\""),
      QStringLiteral("  set best to missing value"),
      QStringLiteral("  repeat with t in terminals"),
      QStringLiteral("    if working directory of t is ") + appleScriptLiteral(cwd) +
          QStringLiteral(" then"),
      QStringLiteral("      if best is missing value then set best to t"),
      QStringLiteral("      ignoring case"),
      QStringLiteral("        if name of t contains \"") + name +
          QStringLiteral("\" or name of t contains \"\u2733\" then"),
      QStringLiteral("          set best to t"),
      QStringLiteral("          exit repeat"),
      QStringLiteral("        end if"),
      QStringLiteral("      end ignoring"),
      QStringLiteral("    end if"),
      QStringLiteral("  end repeat"),
      QStringLiteral("  if best is missing value then return \"miss\""),
      QStringLiteral("  focus best"),
      QStringLiteral("  activate"),
      QStringLiteral("  return \"ok\""),
      QStringLiteral("end tell"),
  });
}

bool runFocusScript(const QString& source) {
  const std::optional<AppleScriptDescriptor> result = AppleScript::run(source);
  return result && result->stringValue == QLatin1String("ok");
}

bool focusTab(const QString& tty, const std::optional<QString>& bundleID) {
  // A tmux client is known by its device alone, so the iTerm2 script gets no unique id and matches
  // on tty only.
  if (!bundleID) return false;
  if (*bundleID == kTerminalBundleID) return runFocusScript(terminalTabScript(tty));
  if (*bundleID == kITermBundleID) return runFocusScript(iTermScript(std::nullopt, tty));
  return false;
}

}  // namespace TerminalJumper
