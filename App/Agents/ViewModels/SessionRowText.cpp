/*
 * Turns an agent session into the strings and flags its row shows. Nothing is kept between calls:
 * each result describes the session at the moment of asking, so a caller that wants it current
 * must ask again. The working state steers most of the choices, from the subtitle's source and
 * line count to the activity line and the form of the time. The time functions take `now` as an
 * argument instead of reading a clock, so equal inputs give equal text.
 */
#include "Agents/ViewModels/SessionRowText.h"

#include <QDir>
#include <QStringList>

#include "Agents/Sessions/AgentSession.h"

namespace SessionRowText {

namespace {

const QString kPromptMark = QStringLiteral("\u203A ");

// Cleaning first folds "//", "." and "..", so "/home/al/" and "/home/./al" both give "home", "al".
// The root "/" gives an empty list.
QStringList components(const QString& path) {
  return QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

QString badgeName(Badge badge) {
  switch (badge) {
    case Badge::needsYou:
      return QStringLiteral("needsYou");
    case Badge::working:
      return QStringLiteral("working");
    case Badge::done:
      return QStringLiteral("done");
    case Badge::none:
      return QStringLiteral("none");
  }
  // Reached only for a value outside the enumerators. Without a default label, a compiler that
  // checks enum switches can point out an enumerator that has no name here.
  return {};
}

Badge badge(const AgentSession& session) {
  if (session.needsUser()) return Badge::needsYou;
  if (session.isWorking()) return Badge::working;
  if (session.status().kind() == AgentStatus::Kind::done) return Badge::done;
  return Badge::none;
}

QString displayFolder(const QString& folder, const QString& home) {
  // Only absolute paths can be compared part by part; an empty or relative one on either side
  // leaves the folder as it came.
  if (folder.isEmpty() || home.isEmpty() || !folder.startsWith(QLatin1Char('/')) ||
      !home.startsWith(QLatin1Char('/'))) {
    return folder;
  }
  const QStringList homeParts = components(home);
  const QStringList parts = components(folder);
  // A home of "/" has no parts and would match every folder, so it is ruled out. The size test
  // also keeps parts[i] in range in the loop below.
  if (homeParts.isEmpty() || parts.size() < homeParts.size()) return folder;
  for (qsizetype i = 0; i < homeParts.size(); ++i) {
    if (parts[i] != homeParts[i]) return folder;
  }
  // With home "/home/al", the folder "/home/al/src/app" leaves "src", "app" and becomes
  // "~/src/app"; the home folder itself leaves nothing and becomes "~".
  const QStringList rest = parts.mid(homeParts.size());
  return rest.isEmpty() ? QStringLiteral("~") : QStringLiteral("~/") + rest.join(QLatin1Char('/'));
}

QString subtitle(const AgentSession& session, const QString& home) {
  // The prompt outranks the last message only while the session works. Once it stops, the same
  // session shows its last message if it has one.
  if (session.isWorking() && session.lastPrompt()) return kPromptMark + *session.lastPrompt();
  if (session.lastMessage()) return *session.lastMessage();
  if (session.lastPrompt()) return kPromptMark + *session.lastPrompt();
  return displayFolder(session.cwd(), home);
}

int subtitleLines(const AgentSession& session) { return session.isWorking() ? 1 : 2; }

std::optional<QString> activityLine(const AgentSession& session) {
  if (!session.isWorking() || !session.pending().empty()) return std::nullopt;
  if (session.status().kind() == AgentStatus::Kind::compacting) {
    return QStringLiteral("Compacting the conversation\u2026");
  }
  return session.activity().value_or(QStringLiteral("Thinking\u2026"));
}

// Exact identifiers are tried first, then the one prefix. An identifier that matches neither is
// treated like a missing one, and the agent decides the name.
QString hostName(const std::optional<QString>& terminalBundleID, AgentKind agent) {
  if (terminalBundleID) {
    static const std::pair<const char*, const char*> kHosts[] = {
        {"com.anthropic.claudefordesktop", "Claude"}, {"com.openai.codex", "Codex"},
        {"com.mitchellh.ghostty", "Ghostty"},         {"com.apple.Terminal", "Terminal"},
        {"com.googlecode.iterm2", "iTerm"},           {"com.todesktop.230313mzl4w4u92", "Cursor"},
        {"com.exafunction.windsurf", "Devin"},
    };
    for (const auto& [id, name] : kHosts) {
      if (*terminalBundleID == QLatin1String(id)) return QString::fromLatin1(name);
    }
    if (terminalBundleID->startsWith(QLatin1String("com.cmuxterm.app"))) {
      return QStringLiteral("cmux");
    }
  }
  switch (agent) {
    case AgentKind::claude:
      return QStringLiteral("the terminal");
    case AgentKind::codex:
      return QStringLiteral("Codex");
    case AgentKind::cursor:
      return QStringLiteral("Cursor");
    case AgentKind::opencode:
      return QStringLiteral("OpenCode");
    case AgentKind::amp:
      return QStringLiteral("Amp");
    case AgentKind::devin:
      return QStringLiteral("Devin");
    case AgentKind::gemini:
      return QStringLiteral("Gemini CLI");
    case AgentKind::copilot:
      return QStringLiteral("Copilot CLI");
  }
  return {};
}

QString hostName(const AgentSession& session) {
  // Stays empty when the context has no identifier, which sends the other overload straight to its
  // choice by agent.
  std::optional<QString> id;
  if (session.context().terminalBundleID) {
    id = QString::fromStdString(*session.context().terminalBundleID);
  }
  return hostName(id, session.agent());
}

QString ago(const QDateTime& date, const QDateTime& now) {
  // Whole seconds, and each later division cuts too: 3599 s reads "59m" and 90000 s reads "1d". A
  // future date gives a negative number and so falls under "now".
  const qint64 s = date.msecsTo(now) / 1000;
  if (s < 60) return QStringLiteral("now");
  if (s < 3600) return QString::number(s / 60) + QLatin1Char('m');
  if (s < 86400) return QString::number(s / 3600) + QLatin1Char('h');
  return QString::number(s / 86400) + QLatin1Char('d');
}

QString elapsed(const QDateTime& start, const QDateTime& now) {
  // A start later than `now` counts as zero and reads "0:00". For 3723 s the parts are 1, 2 and 3,
  // which read "1:02:03".
  const qint64 total = std::max<qint64>(0, start.msecsTo(now) / 1000);
  const qint64 hours = total / 3600;
  const qint64 minutes = (total / 60) % 60;
  const qint64 seconds = total % 60;
  // Seconds take two digits in both forms; minutes are padded only behind an hour, so 7 s reads
  // "0:07".
  const QString ss = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
  if (hours > 0) {
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(ss);
  }
  return QStringLiteral("%1:%2").arg(minutes).arg(ss);
}

bool showsElapsed(const AgentSession& session) {
  return session.isWorking() && session.turnStartedAt().has_value();
}

QString timeText(const AgentSession& session, const QDateTime& now) {
  // showsElapsed() has already checked that the start is present, so the dereference needs no test
  // of its own.
  if (showsElapsed(session)) return elapsed(*session.turnStartedAt(), now);
  return ago(session.updatedAt(), now);
}

bool canHide(const AgentSession& session) {
  return !session.isWorking() && session.pending().empty();
}

bool answersElsewhere(const AgentSession& session) {
  return session.status().kind() == AgentStatus::Kind::needsAttention && session.pending().empty();
}

}  // namespace SessionRowText
