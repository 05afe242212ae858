#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "Shared/ZizoduProtocol.h"

class AgentSession;

// Brings the place where an agent session runs to the front: the Claude desktop app's or the
// Codex app's own deep link, else (on a background thread, in a fixed order) the session's
// cmux surface, herdr or tmux pane, iTerm2 session, Terminal tab, Ghostty terminal, editor
// folder or the Herder app, and when none of those works, the session's terminal application.
// Reads only the session and its latest context; changes no model state; every failure is
// silent.
//
// On Linux the AppleScript attempts find no host and fail, and activating an application is
// unavailable, so only the deep links, herdr, tmux and the editor folder can act there.
namespace TerminalJumper {

// What one jump works from, copied from the session when the jump starts.
struct Target {
  ProcessContext context;
  QString cwd;
  AgentKind agent = AgentKind::claude;
  std::optional<QString> bundleID;  // the application hosting the session's terminal

  // VS Code, Cursor or Windsurf.
  bool inEditor() const;
};

// Starts a jump. Main thread; returns at once (the deep links are opened before it returns).
void jump(const AgentSession& session);

// The bundle identifier for the terminal's TERM_PROGRAM value (compared lower-cased), or
// nothing for a program without a known application.
std::optional<QString> bundleIDForTermProgram(const std::optional<QString>& termProgram);
// The context's terminalBundleID, else bundleIDForTermProgram of its termProgram.
std::optional<QString> bundleID(const ProcessContext& context);
// "local_" followed by 1 to 64 ASCII letters, digits or hyphens, and nothing else.
bool isDesktopSessionID(const QString& id);

// The Claude desktop app's link that continues a host session; an invalid URL when the text
// does not form one.
QUrl continueLink(const QString& hostSessionID);
// The Codex app's link to a thread.
QUrl threadLink(const QString& sessionID);

// Tries the attempts in order and returns true at the first that succeeds. Blocks on outside
// programs and scripts (tmux and herdr at most 3 s per command); never on the main thread.
// Activations it decides on are posted to the main thread, not awaited.
bool focusExactly(const Target& target);

// Activates the running application `bundleID`; for a Codex session, failing that, the Codex
// app or else the ChatGPT app. Main thread.
void activate(const std::optional<QString>& bundleID, AgentKind agent);

}  // namespace TerminalJumper
