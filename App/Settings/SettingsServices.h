#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "Agents/Hooks/AgentSetup.h"
#include "Agents/Hooks/HookInstaller.h"
#include "Shared/ZizoduProtocol.h"
#include "Sounds/SoundEngine.h"

class AgentStore;
class AppModel;
class AppUpdater;
class Preferences;
class RemindersPort;
class Scheduler;
class UsageTracker;
class XWaylandKeyboardGrabs;

// Everything the settings pages read and call outside their own preferences, handed to the
// window's model at construction. application() (made by the composition root) fills every
// member with the running application's own; tests build their own with fakes. A pointer left null means the page
// shows that source as empty (no socket error, never seen, no meters); a function left empty
// does nothing. Everything is called on the main thread.
struct SettingsServices {
  Preferences* prefs = nullptr;         // required; not owned
  AppModel* app = nullptr;              // the socket error text; not owned
  AgentStore* store = nullptr;          // the agents' last-seen times; not owned
  UsageTracker* tracker = nullptr;      // the usage meters and Claude state; not owned
  const AppUpdater* updater = nullptr;  // whether updates are configured; not owned
  Scheduler* scheduler = nullptr;       // the pages' 1.5 s polls; required; not owned

  // Agents page.
  std::function<AgentSetup(AgentKind, std::optional<QDateTime>)> setup;
  std::function<std::optional<HookError>(AgentKind)> connect;
  std::function<std::optional<HookError>(AgentKind)> disconnect;
  std::function<bool(AgentKind)> isPresent;  // found on this machine
  std::function<bool()> codexAppInstalled;
  std::function<QString(AgentKind)> integrationFile;
  std::function<void()> openCodexApproval;
  std::function<void()> refreshCodexApproval;  // page shown; after a connect or disconnect
  std::function<void(const QUrl&)> openURL;
  std::function<void(const QString&)> revealFile;
  // Whether GNOME lets the island take the card keys from a Wayland window; not owned.
  XWaylandKeyboardGrabs* waylandKeys = nullptr;

  // Widgets page: whether calendar and reminders can be read, and asking for them; the
  // GitHub CLI's state ("loading", "ready", "ghMissing", "signedOut", "failed").
  std::function<bool()> calendarAllowed;
  std::function<bool()> remindersAllowed;
  std::function<void()> requestCalendar;
  std::function<void()> requestReminders;
  std::function<QString()> gitHubState;
  // The reminders service, for its lists and to reload after the chosen list changed; may be
  // absent (not owned).
  RemindersPort* reminders = nullptr;

  // Now Playing, Volume & Brightness and Sounds pages.
  std::function<void()> refreshNowPlaying;
  std::function<bool()> mayGrabKeys;  // the key taps' own check
  std::function<void()> startKeyTap;
  std::function<void(SoundEngine::Cue)> play;

  // Shelf & System page.
  std::function<bool()> lockScreenAvailable;

  // About page.
  std::function<void()> openSetupGuide;
  std::function<void()> checkForUpdates;
  std::function<void()> composeFeedback;
  std::function<void()> quit;

  // The running application's services (AppModel::shared() and what it owns).
  static SettingsServices application();
};
