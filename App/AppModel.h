#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "Agents/Sessions/AgentSignal.h"
#include "Services/AgentServices.h"
#include "Services/IslandService.h"
#include "Services/MediaServices.h"
#include "Services/WidgetServices.h"
#include "Platform/KeyGrab.h"
#include "Sounds/SoundEngine.h"
#include "Support/TransientActivity.h"
#include "System/MediaKeyTap.h"
#include "System/SpaceKeyTap.h"

class AgentSession;
class AppUpdater;
class Clock;
class Preferences;
class QSettings;
class ScheduledWork;
class SerialQueue;
class Scheduler;
class ZizoduConnection;
class ZizoduServer;

// Everything the application model owns or reads, handed over at construction. A member left
// empty gets the application's own: the shared preferences and settings, the system clock,
// the main loop's timers, the real hook-installation rounds, a sound engine on the machine's
// output, and a null implementation for every service that is not part of the application yet.
// This is the one place where a null service is replaced by the real one.
struct ModelServices {
  Preferences* prefs = nullptr;    // not owned
  QSettings* defaults = nullptr;   // not owned; read for "didCompleteOnboarding"
  const Clock* clock = nullptr;    // not owned
  Scheduler* scheduler = nullptr;  // not owned

  std::unique_ptr<AgentStorePort> agents;
  std::unique_ptr<UsagePort> usage;
  std::unique_ptr<NowPlayingPort> nowPlaying;
  std::unique_ptr<BatteryPort> battery;
  std::unique_ptr<BluetoothPort> bluetooth;
  std::unique_ptr<CalendarPort> calendar;
  std::unique_ptr<ShelfPort> shelf;
  std::unique_ptr<PullRequestsPort> pullRequests;
  std::unique_ptr<RemindersPort> reminders;
  std::unique_ptr<SoundEngine> sounds;
  std::unique_ptr<SystemAudioPort> audio;
  std::unique_ptr<LevelControlPort> brightness;
  std::unique_ptr<LevelControlPort> keyboardBacklight;
  std::unique_ptr<InstallationRounds> installation;

  // Where cues go instead of the sound engine; tests record them here.
  std::function<void(SoundEngine::Cue)> playCue;
  // Where the hardware keys and the space key are taken from the desktop; the desktop's own
  // key grabs when empty.
  std::unique_ptr<KeyGrab> mediaKeyGrab;
  std::unique_ptr<KeyGrab> spaceKeyGrab;
  // Whether the process may take keys from the desktop; when empty, whether the media keys
  // can be grabbed.
  std::function<bool()> isTrusted;
};

// The root object of the application: owns every long-lived service, wires their callbacks to
// itself, starts them in a fixed order, routes each bridge request, reacts to the session
// store's signals, and holds what the island and the settings observe (the short-lived island
// message, the keyboard trust state, the socket error text, the text-editing flag).
//
// Main thread only. Every callback it installs on a service holds it weakly and does nothing
// once it is gone.
class AppModel : public QObject {
  Q_OBJECT
  // The TransientActivity shown now, or an invalid variant.
  Q_PROPERTY(QVariant transient READ transientValue NOTIFY transientChanged)
  Q_PROPERTY(int transientID READ transientID NOTIFY transientIDChanged)
  Q_PROPERTY(bool hasAccessibility READ hasAccessibility NOTIFY hasAccessibilityChanged)
  // Empty while the socket server runs or was not started.
  Q_PROPERTY(QString zizoduError READ zizoduErrorText NOTIFY zizoduErrorChanged)

 public:
  // The single instance, made by the composition root with the application's own services on
  // first use and never released. Main thread.
  static AppModel& shared();

  // Constructs the services in declaration order; starts nothing (no socket, no timer, no
  // poll). Tests make their own models with fakes.
  explicit AppModel(ModelServices services = {}, QObject* parent = nullptr);
  ~AppModel() override;
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  // Refreshes the bridge link, starts the socket server, starts the installation rounds, then
  // installs each service's callback just before starting it, in that order. Called once.
  void start();
  // Creates and starts the socket server. On failure keeps no server and sets zizoduError to
  // "Could not open the agent socket: " and the error's description; there is no retry.
  void startZizodu();
  // The installation rounds; after the first one the store recomputes the Codex hook state.
  void connectAgents();

  // The socket server's request callback. A "StatusLine" event goes to the usage tracker and
  // is answered at once with no output; every other request, also one that is not JSON, goes
  // unchanged to the session store, which takes the connection over. The requests of one
  // session are taken in the order their lines arrived, also when an earlier one is large and
  // read apart; a later one then waits for it.
  void route(std::shared_ptr<ZizoduConnection> connection);
  // The same once the payload has been read (HookPayload), at once.
  void route(const std::shared_ptr<ZizoduConnection>& connection, const nlohmann::json& payload);
  // The session store's signal callback.
  void handle(AgentSignal signal, AgentSession* session);

  // Shows `activity` on the island for `seconds`. A new message raises transientID unless the
  // shown one and the new one are of the same level kind; every call restarts the full
  // duration. The only writer of transient apart from its own clearing.
  void flash(const TransientActivity& activity, double seconds);

  // The producers of island messages, one per service event. Each does nothing at all, no
  // message and no cue, while its preference is off.
  void volumeChanged(float volume, bool muted);                 // 1.6 s
  void brightnessChanged(float level);                          // 1.6 s
  void keyboardBrightnessChanged(float level);                  // 1.6 s
  void handle(const BatteryPort::Event& event);                 // 4.0, 2.5, 2.0 or 2.5 s
  void bluetoothConnected(const BluetoothAudioDevice& device);  // headphones or with a battery
  void outputDeviceChanged(const QString& address);             // a known device is announced
  void eventSoon(const CalendarPort::Item& item);               // 6.0 s, the needs-you cue
  void shelfAdded(int count);                                   // 1.5 s
  // Headphones: 3.0 s and the device cue, unless the same address was announced less than
  // 6 s ago.
  void announce(const BluetoothAudioDevice& device);

  // The hardware keys (AppModelKeys.cpp). handleKey answers a press of a level key: with the
  // HUD preference on, it steps the level by 1/16 (1/64 when fine) onto the grid of the step,
  // flashes the level for 1.6 s and returns true; false, changing nothing, when the level
  // cannot be changed (no audio output, no backlight). glide moves the level of a held key
  // by `amount` without snapping.
  bool handleKey(MediaKeyTap::Key key, bool fine);
  void glide(MediaKeyTap::Key key, float amount);
  // Whether a press of `key` would be served now; only those keys are taken from the desktop.
  bool canServe(MediaKeyTap::Key key) const;
  // Records the keyboard trust state and starts both taps; with the HUD preference off the
  // media-key tap stops. When keys cannot be grabbed yet (an X server not reachable yet) a
  // 2 s poll waits for it; where they never can (Wayland, no display) nothing polls.
  void startKeyTapIfPossible();
  // Installs the space tap's decision and action and starts it.
  void startSpaceTap();
  // The pointer moved somewhere on the desktop: the space key may be wanted now.
  void pointerMoved();
  MediaKeyTap& keyTap() const { return *keyTap_; }
  SpaceKeyTap& spaceTap() const { return *spaceTap_; }
  bool isWaitingForTrust() const { return accessibilityWatcher_ != nullptr; }

  const std::optional<TransientActivity>& transient() const { return transient_; }
  QVariant transientValue() const;
  int transientID() const { return transientID_; }
  bool hasAccessibility() const { return hasAccessibility_; }
  const std::optional<QString>& zizoduError() const { return zizoduError_; }
  QString zizoduErrorText() const { return zizoduError_.value_or(QString()); }
  // True while a text field inside the island has keyboard focus. Not observed.
  bool isEditingText = false;

  Preferences& prefs() const { return *prefs_; }
  AgentStorePort& agents() const { return *agents_; }
  UsagePort& usage() const { return *usage_; }
  SoundEngine& sounds() const { return *sounds_; }
  AppUpdater& updater() const { return *updater_; }
  ShelfPort& shelf() const { return *shelf_; }
  BluetoothPort& bluetooth() const { return *bluetooth_; }
  NowPlayingPort& nowPlaying() const { return *nowPlaying_; }
  CalendarPort& calendar() const { return *calendar_; }
  PullRequestsPort& pullRequests() const { return *pullRequests_; }
  RemindersPort& reminders() const { return *reminders_; }
  // The running socket server; null until started and for good when it failed.
  ZizoduServer* zizodu() const { return zizodu_.get(); }
  // The islands' manager, owned by the application delegate.
  void setNotch(std::weak_ptr<NotchPort> notch) { notch_ = std::move(notch); }
  std::shared_ptr<NotchPort> notch() const { return notch_.lock(); }

 Q_SIGNALS:
  void transientChanged();
  void transientIDChanged();
  void hasAccessibilityChanged();
  void zizoduErrorChanged();
  // The connected Bluetooth audio devices or their batteries changed.
  void bluetoothDevicesChanged();

 private:
  void play(SoundEngine::Cue cue);
  void setTransient(std::optional<TransientActivity> activity);
  void setHasAccessibility(bool value);
  void watchForTrust();
  bool wantsSpaceKey() const;

  // Set once in the constructor, in declaration order.
  Preferences* const prefs_;
  QSettings* const defaults_;
  std::unique_ptr<QSettings> ownDefaults_;
  const Clock& clock_;
  Scheduler& scheduler_;
  std::unique_ptr<AgentStorePort> agents_;
  std::unique_ptr<UsagePort> usage_;
  std::unique_ptr<NowPlayingPort> nowPlaying_;
  std::unique_ptr<BatteryPort> battery_;
  std::unique_ptr<BluetoothPort> bluetooth_;
  std::unique_ptr<CalendarPort> calendar_;
  std::unique_ptr<ShelfPort> shelf_;
  std::unique_ptr<PullRequestsPort> pullRequests_;
  std::unique_ptr<RemindersPort> reminders_;
  std::unique_ptr<SoundEngine> sounds_;
  std::unique_ptr<SystemAudioPort> audio_;
  std::unique_ptr<LevelControlPort> brightness_;
  std::unique_ptr<LevelControlPort> keyboardBacklight_;
  std::unique_ptr<InstallationRounds> installation_;
  std::unique_ptr<AppUpdater> updater_;
  std::unique_ptr<MediaKeyTap> keyTap_;
  std::unique_ptr<SpaceKeyTap> spaceTap_;
  const std::function<void(SoundEngine::Cue)> playCue_;
  const std::function<bool()> isTrusted_;

  // Observed state.
  std::optional<TransientActivity> transient_;
  int transientID_ = 0;
  bool hasAccessibility_ = false;
  std::optional<QString> zizoduError_;

  std::unique_ptr<ZizoduServer> zizodu_;
  std::unique_ptr<SerialQueue> payloadReader_;    // reads large payloads; made for the first
  std::shared_ptr<ScheduledWork> transientWork_;  // the pending clearing of transient_
  std::weak_ptr<NotchPort> notch_;
  struct Announcement {
    QString address;
    QDateTime at;
  };
  std::optional<Announcement> lastAnnounced_;
  // The level set by the latest glide step.
  struct GlideLevel {
    MediaKeyTap::Key key;
    float value;
    QDateTime at;
  };
  std::optional<GlideLevel> glideLevel_;
  std::shared_ptr<ScheduledWork> accessibilityWatcher_;  // the pending tick of the trust poll
  QDateTime lastPointerMove_;
  bool started_ = false;
};
