/*
 * Builds the application model out of the services it is handed, starts them, and carries agent
 * requests and signals between them. Construction only fills the members; start() then installs
 * the callbacks and sets the services going. An agent request travels from the socket server
 * through the two route() overloads, which read its JSON and keep the order within its session, to
 * the usage tracker or the session store. What the store concludes comes back as a signal to
 * handle(), which turns it into a cue, an opened island, a short message or a usage refresh.
 * Callbacks and routing decisions run on the main thread; just the reading of large payloads
 * leaves it.
 */
#include "AppModel.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>
#include <nlohmann/json.hpp>

#include "Agents/Sessions/AgentSession.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "Agents/Socket/ZizoduServer.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Shared/HookVocabulary.h"
#include "Agents/Sessions/HookPayload.h"
#include "Runtime/MainThread.h"
#include "Runtime/SerialQueue.h"
#include "Support/AppUpdater.h"

Q_LOGGING_CATEGORY(lcModel, "tamberlyn.model")

namespace {

// Gives the port handed over, or a Null in its place, so that the members filled through it are
// never null and the rest of the class calls them without a check. Null must derive from T.
template <typename T, typename Null>
std::unique_ptr<T> orNull(std::unique_ptr<T> given) {
  if (given) return given;
  return std::make_unique<Null>();
}

// An object whose "hook_event_name" is the string "StatusLine", from whichever agent.
bool isStatusLine(const nlohmann::json& payload) {
  // A payload that is not an object counts as no status line, so route() passes it to the session
  // store.
  if (!payload.is_object()) return false;
  const auto name = payload.find(std::string(HookKey::kHookEventName));
  // The type is tested before get_ref, which throws when the value is not a string.
  return name != payload.end() && name->is_string() &&
         name->get_ref<const std::string&>() == HookEvent::kStatusLine;
}

}  // namespace

// Members are initialised in the order the header declares them, whatever the order written here,
// and several depend on it: agents_ reads prefs_, both taps take scheduler_, and the default
// isTrusted_ captures keyTap_. Moving a declaration can therefore make one of them read a member
// not yet built. ownDefaults_ takes defaults_ only when it was created here; settings handed over
// stay the caller's to delete.
AppModel::AppModel(ModelServices services, QObject* parent)
    : QObject(parent),
      prefs_(services.prefs ? services.prefs : &Preferences::shared()),
      defaults_(services.defaults ? services.defaults : new QSettings),
      ownDefaults_(services.defaults ? nullptr : defaults_),
      clock_(services.clock ? *services.clock : Clock::system()),
      scheduler_(services.scheduler ? *services.scheduler : Scheduler::main()),
      agents_(services.agents ? std::move(services.agents)
                              : std::make_unique<SessionStoreService>(*prefs_)),
      usage_(services.usage ? std::move(services.usage) : std::make_unique<UsageTrackerService>()),
      nowPlaying_(orNull<NowPlayingPort, NullNowPlaying>(std::move(services.nowPlaying))),
      battery_(orNull<BatteryPort, NullBattery>(std::move(services.battery))),
      bluetooth_(orNull<BluetoothPort, NullBluetooth>(std::move(services.bluetooth))),
      calendar_(orNull<CalendarPort, NullCalendar>(std::move(services.calendar))),
      shelf_(orNull<ShelfPort, NullShelf>(std::move(services.shelf))),
      pullRequests_(orNull<PullRequestsPort, NullPullRequests>(std::move(services.pullRequests))),
      reminders_(orNull<RemindersPort, NullReminders>(std::move(services.reminders))),
      sounds_(services.sounds ? std::move(services.sounds) : std::make_unique<SoundEngine>()),
      audio_(orNull<SystemAudioPort, NullSystemAudio>(std::move(services.audio))),
      brightness_(orNull<LevelControlPort, NullLevelControl>(std::move(services.brightness))),
      keyboardBacklight_(
          orNull<LevelControlPort, NullLevelControl>(std::move(services.keyboardBacklight))),
      installation_(services.installation ? std::move(services.installation)
                                          : std::make_unique<AgentInstallationRounds>()),
      updater_(std::make_unique<AppUpdater>()),
      keyTap_(std::make_unique<MediaKeyTap>(services.mediaKeyGrab
                                                ? std::move(services.mediaKeyGrab)
                                                : X11KeyGrab::forDesktop(),
                                            clock_, scheduler_)),
      spaceTap_(std::make_unique<SpaceKeyTap>(
          services.spaceKeyGrab ? std::move(services.spaceKeyGrab) : X11KeyGrab::forDesktop(),
          scheduler_)),
      playCue_(std::move(services.playCue)),
      isTrusted_(services.isTrusted ? std::move(services.isTrusted)
                                    : [tap = keyTap_.get()] {
                                        // The raw pointer stays valid because keyTap_ is declared
                                        // before isTrusted_, so it is built earlier and destroyed
                                        // later.
                                        return tap->availability() ==
                                               KeyGrab::Availability::available;
                                      }) {
  // Written directly instead of through setHasAccessibility: this is the starting value, not a
  // change to announce.
  hasAccessibility_ = isTrusted_();
  // The engine reads both preferences each time it plays, so a change applies to the next cue.
  Preferences* prefs = prefs_;
  // The readers capture the preferences and not the model, so the preferences must outlive the
  // sound engine.
  sounds_->setPreferenceReaders([prefs] { return prefs->soundsEnabled(); },
                                [prefs] { return prefs->soundVolume(); });
}

AppModel::~AppModel() {
  if (transientWork_) transientWork_->cancel();
  if (accessibilityWatcher_) accessibilityWatcher_->cancel();
}

void AppModel::start() {
  // A second call would connect the preference signals again and start every service twice.
  if (started_) return;
  started_ = true;
  QPointer<AppModel> self(this);

  installation_->refreshBridgeLink();
  startZizodu();
  connectAgents();

  agents_->setOnSignal([self](AgentSignal signal, AgentSession* session) {
    if (self) self->handle(signal, session);
  });

  usage_->start();
  nowPlaying_->start();

  // The callback is in place before start(), so an event raised during the start is not lost.
  battery_->onEvent = [self](const BatteryPort::Event& event) {
    if (self) self->handle(event);
  };
  battery_->start();

  bluetooth_->onConnect = [self](const BluetoothAudioDevice& device) {
    if (self) self->bluetoothConnected(device);
  };
  bluetooth_->onConnectedChange = [self] {
    if (self) Q_EMIT self->bluetoothDevicesChanged();
  };
  // Until the user finished the setup guide, asking for Bluetooth would put up the system's
  // prompt unannounced; the guide starts the monitor when it closes.
  if (bluetooth_->isAuthorized() || defaults_->value("didCompleteOnboarding").toBool()) {
    bluetooth_->start();
  }

  calendar_->onEventSoon = [self](const CalendarPort::Item& item) {
    if (self) self->eventSoon(item);
  };
  calendar_->start();

  pullRequests_->start();
  reminders_->start();

  audio_->onChange = [self](float volume, bool muted) {
    if (self) self->volumeChanged(volume, muted);
  };
  audio_->onOutputChange = [self](const QString& address) {
    if (self) self->outputDeviceChanged(address);
  };
  // The volume keys are taken only while there is an output to serve them.
  audio_->onAvailabilityChange = [self] {
    if (self) self->keyTap_->refresh();
  };
  audio_->start();

  brightness_->onExternalChange = [self](float level) {
    if (self) self->brightnessChanged(level);
  };
  brightness_->schedulePoll(1.0);
  // The brightness keys are taken only while the backlight can be written.
  brightness_->onWritableChange = [self] {
    if (self) self->keyTap_->refresh();
  };

  keyboardBacklight_->onExternalChange = [self](float level) {
    if (self) self->keyboardBrightnessChanged(level);
  };
  if (keyboardBacklight_->isPresent()) keyboardBacklight_->schedulePoll(1.0);
  // UPower answers after start: the keyboard-light keys are taken once the light is found.
  keyboardBacklight_->onWritableChange = [self] {
    if (self) self->keyTap_->refresh();
  };

  // Once the model is gone the answer is false: the key was not handled.
  keyTap_->handler = [self](MediaKeyTap::Key key, bool fine) {
    return self && self->handleKey(key, fine);
  };
  keyTap_->glideHandler = [self](MediaKeyTap::Key key, float amount) {
    if (self) self->glide(key, amount);
  };
  keyTap_->canServe = [self](MediaKeyTap::Key key) { return self && self->canServe(key); };
  connect(prefs_, &Preferences::hudEnabledChanged, this, &AppModel::startKeyTapIfPossible);
  // Applies the current preference now, as the connection above reports later changes only. It
  // comes after the three callbacks because it may start the tap, which needs them.
  startKeyTapIfPossible();
}

void AppModel::startZizodu() {
  QPointer<AppModel> self(this);
  auto server =
      std::make_unique<ZizoduServer>([self](std::shared_ptr<ZizoduConnection> connection) {
        if (self) self->route(std::move(connection));
      });
  // An empty result means success. On an error the local server is destroyed on return and zizodu_
  // stays null.
  if (auto error = server->start()) {
    zizoduError_ = QStringLiteral("Could not open the agent socket: ") + *error;
    qCWarning(lcModel).noquote() << *zizoduError_;
    Q_EMIT zizoduErrorChanged();
    return;
  }
  zizodu_ = std::move(server);
}

void AppModel::connectAgents() {
  QPointer<AppModel> self(this);
  // A round may rewrite Codex's hooks, which Codex then no longer trusts; switching Codex
  // tracking off or on changes what the notice says too.
  installation_->start(
      [self] {
        if (self) self->agents_->refreshCodexApproval();
      },
      [self] {
        if (self) self->usage_->locationsResolved();
      });
  connect(prefs_, &Preferences::agentsEnabledChanged, this,
          [this] { agents_->refreshCodexApproval(); });
}

void AppModel::route(std::shared_ptr<ZizoduConnection> connection) {
  QPointer<AppModel> self(this);
  // Run once the requests before it of its session have been, whichever was read first.
  const auto routeInTurn = [self](std::shared_ptr<ZizoduConnection> connection,
                                  std::shared_ptr<const nlohmann::json> payload) {
    connection->whenDue([self, connection, payload] {
      if (self) self->route(connection, *payload);
    });
  };
  // Strictly below the limit the payload is read here; one of exactly the limit goes to the
  // worker. Example: a session sends a large request, then a small one. The small one is read
  // first, but whenDue holds it until the large one has been routed, while another session's
  // request need not wait for either.
  if (connection->request().payload.size() < HookPayload::kOffMainThreadBytes) {
    routeInTurn(connection, std::make_shared<const nlohmann::json>(
                                HookPayload::read(connection->request().payload)));
    return;
  }
  // Reading megabytes would hold the main thread for frames; meanwhile the requests after it
  // are served. Nothing else touches the payload until the connection comes back.
  if (!payloadReader_) payloadReader_ = std::make_unique<SerialQueue>("tamberlyn.payloads");
  // The worker merely carries self along; it is tested back on the main thread, where the model
  // lives. The captured connection keeps the request's bytes alive while they are read.
  payloadReader_->post([self, connection, routeInTurn] {
    auto payload =
        std::make_shared<const nlohmann::json>(HookPayload::read(connection->request().payload));
    postToMain([self, connection, payload, routeInTurn] {
      if (self) routeInTurn(connection, payload);
    });
  });
}

void AppModel::route(const std::shared_ptr<ZizoduConnection>& connection,
                     const nlohmann::json& payload) {
  // Tested first, so the session store never sees a status line.
  if (isStatusLine(payload)) {
    usage_->ingestClaudeStatusLine(payload);
    connection->reply();
    return;
  }
  agents_->handle(connection, payload);
}

void AppModel::handle(AgentSignal signal, AgentSession* session) {
  // Null when there is no islands' manager, so each use below tests it.
  const auto notch = notch_.lock();
  switch (signal) {
    case AgentSignal::sessionStarted:
      play(SoundEngine::Cue::sessionStart);
      break;
    case AgentSignal::needsAttention:
      play(SoundEngine::Cue::needsYou);
      // The cue has sounded by now, whether or not the island may open.
      if (prefs_->autoOpenOnAttention() && notch && notch->hasPrimaryController()) {
        notch->open(NotchTab::agents, /*automatic=*/true);
        spaceTap_->update();
      }
      break;
    case AgentSignal::finished: {
      play(SoundEngine::Cue::done);
      // Two separate tests decide what a finish leaves behind. With the agents showing, no unseen
      // mark is set; with an island open on something else, the mark is set but the message is
      // skipped; with no island open, or no manager, both happen.
      if (!(notch && notch->isShowingAgents())) agents_->setHasUnseenFinish(true);
      // Without a session the cue and the mark still apply, but the message and the refresh need
      // its agent.
      if (!session) break;
      if (!(notch && notch->isAnyIslandOpen())) {
        flash(TransientActivity::agentDone(session->agent(), session->projectName()), 3.0);
      }
      // Only the usage of the agent that finished is refreshed; kinds not listed refresh nothing.
      switch (session->agent()) {
        case AgentKind::claude:
          usage_->refreshClaude(false);
          break;
        case AgentKind::codex:
          usage_->refreshCodex();
          break;
        case AgentKind::opencode:
        case AgentKind::amp:
          usage_->refreshOthers(session->agent());
          break;
        default:
          break;
      }
      break;
    }
    case AgentSignal::promptSubmitted:
    case AgentSignal::ended:
      break;
  }
}

void AppModel::play(SoundEngine::Cue cue) {
  // A playCue_ replaces the engine entirely, so the sound preferences are not consulted on that
  // path.
  if (playCue_) {
    playCue_(cue);
  } else {
    sounds_->play(cue);
  }
}

void AppModel::setHasAccessibility(bool value) {
  // Setting the same value again emits nothing, so repeated checks of the trust state notify
  // observers only when it really changes.
  if (hasAccessibility_ == value) return;
  hasAccessibility_ = value;
  Q_EMIT hasAccessibilityChanged();
}
