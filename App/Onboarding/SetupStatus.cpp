/*
 * Compares fresh readings of the desktop and the agents with the stored ones and signals the
 * differences. The constructor takes a silent baseline; start() then refreshes, and each tick
 * refreshes and arms the next one, while activation of the application runs the same refresh. The
 * pull-request and Wayland key states take another path: they follow their own sources' signals,
 * and refresh() leaves them alone.
 */
#include "Onboarding/SetupStatus.h"

#include <QGuiApplication>
#include <QPointer>

#include "Runtime/Scheduler.h"

namespace {

constexpr double kTickSeconds = 1.0;

}  // namespace

SetupStatus::SetupStatus(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)) {
  keyboardKeys_ = sources_.keyboardKeys && sources_.keyboardKeys();
  calendar_ = sources_.calendar->events();
  reminders_ = sources_.calendar->reminders();
  bluetooth_ = readBluetooth();
  github_ = sources_.github->state();
  // The service keeps its own fetches: the row follows its state as it changes.
  connect(sources_.github, &PullRequestsPort::stateChanged, this, [this] {
    const PullRequestsPort::State github = sources_.github->state();
    // The notice alone does not prove a change, so an equal state is dropped here.
    if (github == github_) return;
    github_ = github;
    Q_EMIT githubChanged();
  });
  // The signal is passed straight on because no copy is kept: waylandKeys() asks the source each
  // time.
  if (sources_.waylandKeys) {
    connect(sources_.waylandKeys, &XWaylandKeyboardGrabs::stateChanged, this,
            &SetupStatus::waylandKeysChanged);
  }
}

AgentSetup SetupStatus::agentIn(const std::map<AgentKind, AgentSetup>& agents, AgentKind kind) {
  // find() leaves the map untouched for a missing kind, which reads as not connected.
  const auto found = agents.find(kind);
  return found != agents.end() ? found->second
                               : AgentSetup::make(AgentSetup::State::notConnected);
}

XWaylandKeyboardGrabs::State SetupStatus::waylandKeys() const {
  return sources_.waylandKeys ? sources_.waylandKeys->state()
                              : XWaylandKeyboardGrabs::State::notNeeded;
}

bool SetupStatus::allowWaylandKeys() {
  return sources_.waylandKeys && sources_.waylandKeys->allow();
}

SetupStatus::~SetupStatus() { stop(); }

void SetupStatus::start() {
  if (started_) return;
  started_ = true;
  // Asked before the refresh, but an answer that comes later is picked up by a following tick;
  // until then Bluetooth reads as unknown.
  recheck();
  refresh();
  scheduleTick();
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Kept so that stop() can undo it; otherwise each restart would add another refresh per
    // activation.
    activation_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                          [this](Qt::ApplicationState state) {
                            if (state != Qt::ApplicationActive) return;
                            recheck();
                            refresh();
                          });
  }
}

void SetupStatus::stop() {
  started_ = false;
  if (tick_) tick_->cancel();
  tick_.reset();
  disconnect(activation_);
}

void SetupStatus::scheduleTick() {
  // The guarded pointer turns null with the object, and started_ covers a tick that still fires
  // after stop().
  QPointer<SetupStatus> self(this);
  tick_ = sources_.scheduler->after(kTickSeconds, [self] {
    if (!self || !self->started_) return;
    self->refresh();
    self->scheduleTick();
  });
}

void SetupStatus::recheck() { sources_.bluetooth->check(); }

SetupStatus::Bluetooth SetupStatus::readBluetooth() const {
  const std::optional<bool> present = sources_.bluetooth->isPresent();
  if (!present) return Bluetooth::unknown;
  return *present ? Bluetooth::present : Bluetooth::missing;
}

void SetupStatus::refresh() {
  const bool keys = sources_.keyboardKeys && sources_.keyboardKeys();
  if (keys != keyboardKeys_) {
    keyboardKeys_ = keys;
    Q_EMIT keyboardKeysChanged();
    // Runs only on the change from false to true; keys already available at construction do not
    // get here.
    if (keys && sources_.startKeyTap) sources_.startKeyTap();
  }

  using State = CalendarAccess::State;
  const CalendarAccess events = sources_.calendar->events();
  if (events != calendar_) {
    // Worked out before calendar_ is overwritten, since it needs the old state. Going from another
    // state to available reloads; a difference while available stays available only signals.
    const bool becameAvailable =
        events.state == State::available && calendar_.state != State::available;
    calendar_ = events;
    Q_EMIT calendarChanged();
    if (becameAvailable) sources_.calendar->reloadEvents();
  }
  const CalendarAccess lists = sources_.calendar->reminders();
  if (lists != reminders_) {
    const bool becameAvailable =
        lists.state == State::available && reminders_.state != State::available;
    reminders_ = lists;
    Q_EMIT remindersChanged();
    if (becameAvailable) sources_.calendar->reloadReminders();
  }

  const Bluetooth bluetooth = readBluetooth();
  if (bluetooth != bluetooth_) {
    bluetooth_ = bluetooth;
    Q_EMIT bluetoothChanged();
  }

  if (sources_.refreshCodexApproval) sources_.refreshCodexApproval();
  // Built whole and compared once, so several changed agents give one signal. The first refresh
  // compares with an empty map.
  std::map<AgentKind, AgentSetup> agents;
  for (AgentKind kind : kAllAgentKinds) {
    const std::optional<QDateTime> seen =
        sources_.lastSeen ? sources_.lastSeen(kind) : std::nullopt;
    agents.emplace(kind, sources_.setup(kind, seen));
  }
  if (agents != agents_) {
    agents_ = std::move(agents);
    Q_EMIT agentsChanged();
  }
  Q_EMIT refreshed();
}
