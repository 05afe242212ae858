#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// How far one agent's connection to the application is set up, with the one-line text a row
// shows and the one action that would move it on. Made by HookInstaller::setup().
class AgentSetup {
 public:
  enum class State {
    unreadableConfig,   // the agent's file cannot be read, or a plug-in file is the user's own;
                        // or the hooks are in place but the bridge link they run cannot be made
    connected,          // the application's entries are in place (Codex: trusted and on)
    notInstalled,       // not found on this machine and never reported
    disconnected,       // the user disconnected it
    notConnected,       // present or has reported, but carries no entry of the application
    codexNeedsApproval, // Codex carries the hooks but has not trusted their current form
    codexHooksOff,      // Codex trusted the hooks but has them turned off
  };
  enum class Fix { download, connect, showFile, approve };

  // `numberTooLarge`: the file is JSON but holds an integer too large to keep exactly.
  static AgentSetup unreadableConfig(QString file, bool numberTooLarge = false) {
    return {State::unreadableConfig, file, {}, numberTooLarge};
  }
  // The hooks are in place, but the bridge link cannot be made in `folder` (a file is in its
  // way, or it cannot be written to): every hook does nothing. Shown like a file to repair.
  static AgentSetup bridgeLinkMissing(QString folder) {
    AgentSetup setup{State::unreadableConfig, std::move(folder), {}};
    setup.bridgeLinkMissing_ = true;
    return setup;
  }
  static AgentSetup connected(std::optional<QDateTime> lastSeen) {
    return {State::connected, {}, std::move(lastSeen)};
  }
  static AgentSetup make(State state) { return {state, {}, {}}; }

  State state() const { return state_; }
  const QString& file() const { return file_; }                     // unreadableConfig only
  bool numberTooLarge() const { return numberTooLarge_; }           // unreadableConfig only
  bool bridgeLinkMissing() const { return bridgeLinkMissing_; }     // unreadableConfig only
  const std::optional<QDateTime>& lastSeen() const { return lastSeen_; }  // connected only

  // The status line, for the given moment and whether the Codex desktop app is installed.
  QString summary(const QDateTime& now, bool codexAppInstalled) const;
  // The same, now and with the app looked up (main thread).
  QString summary() const;
  // The action to offer; nothing when nothing is to be done or can be done from here.
  std::optional<Fix> fix(bool codexAppInstalled) const;
  std::optional<Fix> fix() const;

  bool operator==(const AgentSetup&) const = default;

 private:
  AgentSetup(State state, QString file, std::optional<QDateTime> lastSeen,
             bool numberTooLarge = false)
      : state_(state),
        file_(std::move(file)),
        lastSeen_(std::move(lastSeen)),
        numberTooLarge_(numberTooLarge) {}

  State state_;
  QString file_;
  std::optional<QDateTime> lastSeen_;
  bool numberTooLarge_ = false;
  bool bridgeLinkMissing_ = false;
};

// A past moment relative to `now` in short words: "5 min. ago", "yesterday", "3 wk. ago".
QString relativeTime(const QDateTime& time, const QDateTime& now);
