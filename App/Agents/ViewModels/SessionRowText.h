#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "Shared/ZizoduProtocol.h"

class AgentSession;

// The texts and states a session row shows, computed from the session alone. Pure functions;
// main thread (they read a live session).
namespace SessionRowText {

// The badge over the agent's mark, first match wins: the session needs the user, it works
// (runs a tool, thinks or compacts), it is done; otherwise none.
enum class Badge { needsYou, working, done, none };
QString badgeName(Badge badge);  // "needsYou", "working", "done", "none"
Badge badge(const AgentSession& session);

// `folder` with the home folder written "~", only when it is the home folder or inside it
// (whole path components compared: "/home/al" is not a prefix of "/home/alice").
QString displayFolder(const QString& folder, const QString& home);

// The line under the project name: "› " and the prompt while working with a prompt; else the
// last message; else "› " and the prompt; else the folder as displayFolder() writes it.
QString subtitle(const AgentSession& session, const QString& home);
// How many lines the subtitle may take: 1 while the session works, else 2.
int subtitleLines(const AgentSession& session);

// What the agent does now: nothing while it does not work or has a decision pending;
// "Compacting the conversation…" while compacting; else its activity, or "Thinking…".
std::optional<QString> activityLine(const AgentSession& session);

// The application in which the session runs, from its terminal's bundle identifier, else from
// its agent ("the terminal" for Claude Code).
QString hostName(const std::optional<QString>& terminalBundleID, AgentKind agent);
QString hostName(const AgentSession& session);

// "now" below a minute (and for a date in the future), else whole minutes, hours or days
// with "m", "h" or "d".
QString ago(const QDateTime& date, const QDateTime& now);
// The running time of a turn as a timer shows it: "0:07", "12:34", "1:02:03".
QString elapsed(const QDateTime& start, const QDateTime& now);

// The time column: the elapsed time of the turn while the session works and the turn's start
// is known, else how long ago the session last changed.
QString timeText(const AgentSession& session, const QDateTime& now);
// Whether timeText() counts up every second (the elapsed form).
bool showsElapsed(const AgentSession& session);

// The row offers Hide while the session does not work and has no decision pending.
bool canHide(const AgentSession& session);
// The answer-elsewhere line: the session needs attention without a decision the island can
// answer.
bool answersElsewhere(const AgentSession& session);

}  // namespace SessionRowText
