/*
 * Chooses how to bring a session's host to the front and stops at the first way that works. jump()
 * resolves the bundle identifier on the main thread, tries the Claude or Codex deep link, and
 * otherwise copies what it needs into a Target for a pool thread. There focusExactly() goes from
 * the most specific hosts, cmux, herdr and tmux, to the terminal applications and editors. When it
 * returns false, activate() is posted back to the main thread as the fallback, because activation
 * belongs there while the scripts and outside commands may block.
 */
#include "Agents/Jumper/TerminalJumper.h"

#include <QRegularExpression>
#include <QThreadPool>

#include "Agents/Sessions/AgentSession.h"
#include "Agents/Jumper/EditorFolder.h"
#include "Agents/Jumper/HerdrFocus.h"
#include "Agents/Sessions/ProcessContextValue.h"
#include "Agents/Jumper/TerminalScripts.h"
#include "Agents/Jumper/TmuxFocus.h"
#include "Platform/AppRegistry.h"
#include "Platform/UrlOpener.h"
#include "Runtime/MainThread.h"

namespace TerminalJumper {

namespace {

const QString kClaudeDesktopID = QStringLiteral("com.anthropic.claudefordesktop");
const QString kCodexID = QStringLiteral("com.openai.codex");
const QString kChatID = QStringLiteral("com.openai.chat");
const QString kCmuxID = QStringLiteral("com.cmuxterm.app");
const QString kITermID = QStringLiteral("com.googlecode.iterm2");
const QString kTerminalID = QStringLiteral("com.apple.Terminal");
const QString kGhosttyID = QStringLiteral("com.mitchellh.ghostty");
const QString kVSCodeID = QStringLiteral("com.microsoft.VSCode");
const QString kCursorID = QStringLiteral("com.todesktop.230313mzl4w4u92");
const QString kWindsurfID = QStringLiteral("com.exafunction.windsurf");
const QString kHerderID = QStringLiteral("sh.herder.Herder");

// Keeps a missing value apart from an empty one: only nullopt stays nullopt, and an empty string
// becomes an empty QString that still counts as given.
std::optional<QString> qtext(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return QString::fromStdString(*value);
}

void activateOnMain(const QString& bundleID) {
  // The identifier is captured by value because the posted call can run after the caller's string
  // is gone.
  postToMain([bundleID] { AppRegistry::shared().activate(bundleID); });
}

// Whether an application with this identifier runs. Linux desktops offer no portable way to
// ask, so the answer there is always no.
bool isRunning(const QString&) { return false; }

// The last non-empty ":"-separated part of ITERM_SESSION_ID ("w0t1p0:UUID" gives UUID).
std::optional<QString> iTermUniqueID(const std::optional<QString>& sessionID) {
  if (!sessionID) return std::nullopt;
  // Skipping empty parts means "w0t1p0:" gives w0t1p0 rather than an empty id, and ":" alone
  // leaves no part at all.
  const QStringList parts = sessionID->split(QLatin1Char(':'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return std::nullopt;
  return parts.last();
}

}  // namespace

bool Target::inEditor() const {
  return bundleID && (*bundleID == kVSCodeID || *bundleID == kCursorID || *bundleID == kWindsurfID);
}

std::optional<QString> bundleIDForTermProgram(const std::optional<QString>& termProgram) {
  if (!termProgram) return std::nullopt;
  // The names below must stay lower-case, since the value is lowered before the comparison:
  // "Apple_Terminal" and "iTerm.app" would otherwise never match.
  const QString program = termProgram->toLower();
  if (program == QLatin1String("apple_terminal")) return kTerminalID;
  if (program == QLatin1String("ghostty")) return kGhosttyID;
  if (program == QLatin1String("iterm.app")) return kITermID;
  if (program == QLatin1String("vscode")) return kVSCodeID;
  if (program == QLatin1String("warpterminal")) return QStringLiteral("dev.warp.Warp-Stable");
  return std::nullopt;
}

std::optional<QString> bundleID(const ProcessContext& context) {
  // A recorded identifier wins whenever it is present, so TERM_PROGRAM is consulted only when
  // there is none.
  if (context.terminalBundleID) return qtext(context.terminalBundleID);
  return bundleIDForTermProgram(qtext(context.termProgram));
}

bool isDesktopSessionID(const QString& id) {
  // Anchoring makes the whole text match, not just a piece of it: "local_ab-12" passes, while
  // "local_" alone and "local_a&b" fail. continueLink() inserts the id unescaped, so this check is
  // what keeps an id from adding query items of its own.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("local_[A-Za-z0-9-]{1,64}")));
  return pattern.match(id).hasMatch();
}

QUrl continueLink(const QString& hostSessionID) {
  return QUrl(QStringLiteral("claude://claude-code/continue?session=") + hostSessionID +
                  QStringLiteral("&source=tamberlyn"),
              QUrl::StrictMode);
}

QUrl threadLink(const QString& sessionID) {
  return QUrl(QStringLiteral("codex://threads/") + sessionID, QUrl::StrictMode);
}

void activate(const std::optional<QString>& bundleID, AgentKind agent) {
  AppRegistry& registry = AppRegistry::shared();
  // Without an identifier this goes straight to the agent check, so a Codex session from an
  // unknown terminal can still raise one of its apps, while for other agents nothing happens.
  if (bundleID && registry.activate(*bundleID)) return;
  if (agent != AgentKind::codex) return;
  for (const QString& app : {kCodexID, kChatID}) {
    if (registry.activate(app)) return;
  }
}

bool focusExactly(const Target& target) {
  const ProcessContext& context = target.context;
  const std::optional<QString>& bundle = target.bundleID;

  // Sessions hosted by an editor skip cmux, herdr and tmux even when the variables of those
  // programs are set in their context.
  if (!target.inEditor()) {
    // cmux
    const std::optional<QString> surface = contextValue(context, "CMUX_SURFACE_ID");
    // Needs a surface id and a host that is either unknown or cmux itself. A different known host
    // rules cmux out even if the surface variable is there.
    if ((!bundle || bundle->startsWith(kCmuxID)) && surface) {
      // The prefix test also admits longer identifiers that begin with the cmux one. The script
      // must then address that exact application, so the full identifier is kept and the plain one
      // serves only when the host is unknown.
      const QString app = bundle && bundle->startsWith(kCmuxID) ? *bundle : kCmuxID;
      if (runFocusScript(cmuxScript(app, *surface, contextValue(context, "CMUX_WORKSPACE_ID")))) {
        return true;
      }
    }
    // herdr
    if (const auto pane = contextValue(context, "HERDR_PANE_ID")) {
      if (focusHerdr(*pane, context)) {
        // herdr has only selected its pane by now; the application showing it is raised
        // separately. With no known bundle the attempt still counts as done.
        if (bundle) activateOnMain(*bundle);
        return true;
      }
    }
    // tmux
    std::optional<QString> pane = qtext(context.tmuxPane);
    if (!pane) pane = contextValue(context, "TMUX_PANE");
    const std::optional<QString> tmux = contextValue(context, "TMUX");
    if (pane && tmux) {
      if (const auto client = focusTmux(*pane, *tmux, qtext(context.tmuxBinary))) {
        // Selecting the exact tab is tried first, and raising the whole application is the second
        // choice. If the client's application is unknown, control falls through to the attempts
        // below, although tmux has already been asked to switch.
        if (focusTab(client->tty, client->app)) return true;
        if (client->app) {
          activateOnMain(*client->app);
          return true;
        }
      }
    }
  }

  const std::optional<QString> itermSession = contextValue(context, "ITERM_SESSION_ID");
  // An empty optional never equals a QString, so these comparisons need no separate check of
  // bundle. An iTerm session variable counts only when the host is unknown; when the host is iTerm
  // but the variable is missing, the script can still match by tty.
  if ((!bundle && itermSession) || bundle == kITermID) {
    if (runFocusScript(iTermScript(iTermUniqueID(itermSession), qtext(context.tty)))) return true;
  }
  if (bundle == kTerminalID && context.tty) {
    if (runFocusScript(terminalTabScript(QString::fromStdString(*context.tty)))) return true;
  }
  if (bundle == kGhosttyID) {
    if (runFocusScript(ghosttyScript(target.cwd, target.agent))) return true;
  }
  // Only the editor's own agent opens the folder: cursor in Cursor, devin in Windsurf. Another
  // agent in the same editor passes on and normally ends with plain activation. Equality with an
  // identifier implies that bundle holds a value, so it can be dereferenced.
  if ((bundle == kCursorID && target.agent == AgentKind::cursor) ||
      (bundle == kWindsurfID && target.agent == AgentKind::devin)) {
    return openFolder(target.cwd, *bundle);
  }
  if (contextValue(context, "HERDER_SESSION_ID") && isRunning(kHerderID)) {
    activateOnMain(kHerderID);
    return true;
  }
  return false;
}

void jump(const AgentSession& session) {
  const ProcessContext& context = session.context();
  const std::optional<QString> bundle = bundleID(context);
  const AgentKind agent = session.agent();

  // Once a valid link has been handed over, the jump ends here and no terminal attempt follows. A
  // host id of another form, or an invalid link, falls through to the ordinary path.
  if (agent == AgentKind::claude && context.hostSessionID) {
    const QString host = QString::fromStdString(*context.hostSessionID);
    if (isDesktopSessionID(host)) {
      const QUrl link = continueLink(host);
      if (link.isValid()) {
        UrlOpener::shared().open(link);
        activate(kClaudeDesktopID, agent);
        return;
      }
    }
  }
  // Checks length and alphabet only: 36 hex digits or hyphens in any arrangement. The id goes into
  // the link unescaped, so the pattern must not admit characters with a meaning in a URL.
  static const QRegularExpression threadID(
      QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F-]{36}")));
  // The thread link is for sessions hosted by the Codex app itself; Codex running in a terminal
  // goes through focusExactly() like the rest.
  if (agent == AgentKind::codex && bundle == kCodexID &&
      threadID.match(session.sessionID()).hasMatch()) {
    const QUrl link = threadLink(session.sessionID());
    if (link.isValid()) {
      UrlOpener::shared().open(link);
      activate(kCodexID, agent);
      return;
    }
  }

  // The worker gets copies and never touches the session, which belongs to the main thread and may
  // change or go away in the meantime.
  Target target{context, session.cwd(), agent, bundle};
  QThreadPool::globalInstance()->start([target = std::move(target)] {
    if (focusExactly(target)) return;
    postToMain([bundle = target.bundleID, agent = target.agent] { activate(bundle, agent); });
  });
}

}  // namespace TerminalJumper
