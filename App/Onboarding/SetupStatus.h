#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Agents/Hooks/AgentSetup.h"
#include "Onboarding/SetupSources.h"
#include "Platform/XWaylandKeyboardGrabs.h"
#include "Services/WidgetServices.h"
#include "Shared/ZizoduProtocol.h"

class Scheduler;
class ScheduledWork;

// The setup guide's readings of the desktop and of every agent's hooks, kept fresh while the
// guide is shown: once a second and whenever the application becomes active. Each reading
// comes from cached or cheap state (the sources answer without blocking; the agents' files
// are read as the settings page reads them). A field is assigned, and notifies, only when its
// reading changed, and its side effect runs once per such change: keyboard keys becoming
// available start the key taps, calendar or reminders access becoming available reloads them.
// Main thread only.
class SetupStatus : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool keyboardKeys READ keyboardKeys NOTIFY keyboardKeysChanged)

 public:
  enum class Bluetooth { unknown, present, missing };

  struct Sources {
    std::function<bool()> keyboardKeys;        // global keys can be watched (an X11 session)
    // GNOME's leave for the card keys over Wayland windows; not owned, may be null.
    XWaylandKeyboardGrabs* waylandKeys = nullptr;
    CalendarAccessSource* calendar = nullptr;  // not owned; must outlive the status
    BluetoothPresence* bluetooth = nullptr;    // not owned
    // The pull-request service, whose state the GitHub row shows as it changes; not owned,
    // must outlive the status.
    PullRequestsPort* github = nullptr;
    std::function<std::optional<QDateTime>(AgentKind)> lastSeen;
    std::function<AgentSetup(AgentKind, std::optional<QDateTime>)> setup;
    std::function<void()> refreshCodexApproval;
    std::function<void()> startKeyTap;
    // The desktop entry ID of the music player whose own icon can be shown; empty for none.
    std::function<QString()> musicPlayer;
    Scheduler* scheduler = nullptr;  // not owned; the 1 s ticks
  };

  // Takes the first readings of the permissions (side effects never run for them); the agents
  // map stays empty until the first refresh. Starts nothing.
  explicit SetupStatus(Sources sources, QObject* parent = nullptr);
  ~SetupStatus() override;

  // Refreshes at once, then every second and whenever the application becomes active, and
  // asks the asynchronous sources again. Starting twice keeps one timer.
  void start();
  // Stops the ticks and the activation refresh; safe when not started.
  void stop();
  bool isStarted() const { return started_; }
  // Reads everything again, as described above.
  Q_INVOKABLE void refresh();
  // Asks the asynchronous sources again (BlueZ).
  void recheck();

  bool keyboardKeys() const { return keyboardKeys_; }
  const CalendarAccess& calendar() const { return calendar_; }
  const CalendarAccess& reminders() const { return reminders_; }
  Bluetooth bluetooth() const { return bluetooth_; }
  PullRequestsPort::State github() const { return github_; }
  XWaylandKeyboardGrabs::State waylandKeys() const;
  // Turns GNOME's leave for the card keys on; false when it could not.
  bool allowWaylandKeys();
  const std::map<AgentKind, AgentSetup>& agents() const { return agents_; }
  // One agent's reading; before the first refresh every agent reads as not connected.
  AgentSetup agent(AgentKind kind) const { return agentIn(agents_, kind); }
  static AgentSetup agentIn(const std::map<AgentKind, AgentSetup>& agents, AgentKind kind);

  // Looked up on every call, so that a player installed meanwhile is found.
  QString musicPlayer() const { return sources_.musicPlayer ? sources_.musicPlayer() : QString(); }

  CalendarAccessSource& calendarSource() const { return *sources_.calendar; }

 Q_SIGNALS:
  void keyboardKeysChanged();
  void calendarChanged();
  void remindersChanged();
  void bluetoothChanged();
  void githubChanged();
  void waylandKeysChanged();
  void agentsChanged();
  // After every refresh, changed or not: texts that depend on the time are made again.
  void refreshed();

 private:
  Bluetooth readBluetooth() const;
  void scheduleTick();

  const Sources sources_;
  bool keyboardKeys_ = false;
  CalendarAccess calendar_;
  CalendarAccess reminders_;
  Bluetooth bluetooth_ = Bluetooth::unknown;
  PullRequestsPort::State github_ = PullRequestsPort::State::loading;
  std::map<AgentKind, AgentSetup> agents_;

  bool started_ = false;
  std::shared_ptr<ScheduledWork> tick_;
  QMetaObject::Connection activation_;
};
