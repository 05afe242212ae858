/*
 * Turns an agent's connection state into the sentence shown to the user and the one action offered
 * with it. summary() and fix() switch over the same states and must stay in step, above all for
 * Codex, where both depend on whether its application is installed. The overloads without
 * arguments supply the real clock and the real check; the others take these as parameters, which
 * makes their results repeatable.
 */
#include "Agents/Hooks/AgentSetup.h"

#include <QDir>
#include <QFileInfo>

#include "Agents/Hooks/CodexHookApproval.h"
#include "Runtime/Clock.h"

namespace {

QString count(qint64 n, const char* singular, const char* plural) {
  return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? singular : plural) +
         QStringLiteral(" ago");
}

// "~/.tamberlyn/bin" for a folder in the home folder.
QString homeRelative(const QString& path) {
  const QString home = QDir::homePath();
  // The slash is part of the test, so with home "/home/ann" the path "/home/anna/bin" is left
  // alone. The home folder itself is also returned unchanged.
  if (path.startsWith(home + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(home.size());
  return path;
}

}  // namespace

// Units are cut down, not rounded: 119 seconds give "1 min. ago". From days upwards, the single
// unit has its own wording and counting starts at two, so 13 days are "last week" and 20 days are
// "2 wk. ago" (20 / 7 = 2). Months count as 30 days and years as 365. A future time gives negative
// seconds and reads "now".
QString relativeTime(const QDateTime& time, const QDateTime& now) {
  const qint64 seconds = time.secsTo(now);
  if (seconds < 60) return QStringLiteral("now");
  if (seconds < 3600) return count(seconds / 60, "min.", "min.");
  if (seconds < 86400) return count(seconds / 3600, "hr.", "hr.");
  const qint64 days = seconds / 86400;
  if (days == 1) return QStringLiteral("yesterday");
  if (days < 7) return count(days, "day", "days");
  if (days < 14) return QStringLiteral("last week");
  if (days < 30) return count(days / 7, "wk.", "wk.");
  if (days < 60) return QStringLiteral("last month");
  if (days < 365) return count(days / 30, "mo.", "mo.");
  if (days < 730) return QStringLiteral("last year");
  return count(days / 365, "yr.", "yr.");
}

QString AgentSetup::summary(const QDateTime& now, bool codexAppInstalled) const {
  switch (state_) {
    case State::unreadableConfig:
      // The checks run from the most specific cause to the general one. A missing bridge link
      // comes first, and only there does the text name a folder path; the other two show just the
      // file name.
      if (bridgeLinkMissing_) {
        return QStringLiteral("Hooks cannot run: cannot link the bridge in ") + homeRelative(file_);
      }
      if (numberTooLarge_) {
        return QStringLiteral("Number too large in ") + QFileInfo(file_).fileName();
      }
      return QStringLiteral("Cannot read ") + QFileInfo(file_).fileName();
    case State::connected:
      if (!lastSeen_) return QStringLiteral("Connected. Start a session to test it.");
      // A time in the future counts as now.
      if (lastSeen_->secsTo(now) < 60) return QStringLiteral("Connected. Working now.");
      // Times under a minute were handled above, so "now" cannot appear in this sentence.
      return QStringLiteral("Connected. Last seen ") + relativeTime(*lastSeen_, now) +
             QLatin1Char('.');
    case State::notInstalled: return QStringLiteral("Not installed");
    case State::disconnected: return QStringLiteral("Disconnected");
    case State::notConnected: return QStringLiteral("Not connected");
    case State::codexNeedsApproval:
      // Without the application, fix() offers nothing, so the sentence itself has to say what to
      // do in the terminal.
      return codexAppInstalled ? QStringLiteral("Needs your approval in Codex")
                               : QStringLiteral("Needs your approval. Run codex in a terminal.");
    case State::codexHooksOff:
      return codexAppInstalled ? QStringLiteral("Turned off in Codex")
                               : QStringLiteral("Turned off in Codex. Type /hooks in codex.");
  }
  return {};
}

QString AgentSetup::summary() const {
  return summary(Clock::system().now(), CodexHookApproval::isAppInstalled());
}

std::optional<AgentSetup::Fix> AgentSetup::fix(bool codexAppInstalled) const {
  switch (state_) {
    case State::unreadableConfig: return Fix::showFile;
    case State::connected: return std::nullopt;
    case State::notInstalled: return Fix::download;
    case State::disconnected:
    case State::notConnected: return Fix::connect;
    case State::codexNeedsApproval:
    case State::codexHooksOff:
      // Approval can be offered only where there is an application to give it in; otherwise the
      // summary's instruction stands alone.
      if (codexAppInstalled) return Fix::approve;
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<AgentSetup::Fix> AgentSetup::fix() const {
  return fix(CodexHookApproval::isAppInstalled());
}
