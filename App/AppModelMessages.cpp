// The short-lived island messages: the one operation that shows them and every producer.
#include <QPointer>
#include <algorithm>

#include "AppModel.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"

namespace {

constexpr double kMessageLevelSeconds = 1.6;
// The same device reported again within this time is announced once.
constexpr qint64 kAnnounceWindowMs = 6000;

}  // namespace

void AppModel::flash(const TransientActivity& activity, double seconds) {
  // The pending clear belongs to the message being replaced; left running, it would remove the new
  // one early. Two 1.6 s messages at 0 s and 1 s clear once, at 2.6 s.
  if (transientWork_) transientWork_->cancel();
  // Asked before setTransient overwrites transient_, since the answer depends on what is still
  // showing. An activity that only updates that message keeps its ID.
  if (TransientActivity::startsNewMessage(transient_, activity)) {
    ++transientID_;
    Q_EMIT transientIDChanged();
  }
  setTransient(activity);
  QPointer<AppModel> self(this);
  transientWork_ = scheduler_.after(seconds, [self] {
    if (self) self->setTransient(std::nullopt);
  });
}

void AppModel::setTransient(std::optional<TransientActivity> activity) {
  // An equal activity sends no signal, though flash still restarts the clear, so a repeat just
  // stays up longer.
  if (transient_ == activity) return;
  transient_ = std::move(activity);
  Q_EMIT transientChanged();
}

QVariant AppModel::transientValue() const {
  return transient_ ? QVariant::fromValue(*transient_) : QVariant();
}

void AppModel::volumeChanged(float volume, bool muted) {
  if (!prefs_->hudEnabled()) return;
  // Only the display is capped: a volume of 1.3 is shown as 1.0.
  flash(TransientActivity::volume(std::min(1.0f, volume), muted), kMessageLevelSeconds);
}

void AppModel::brightnessChanged(float level) {
  if (!prefs_->hudEnabled()) return;
  flash(TransientActivity::brightness(level), kMessageLevelSeconds);
}

void AppModel::keyboardBrightnessChanged(float level) {
  if (!prefs_->hudEnabled()) return;
  flash(TransientActivity::keyboardBrightness(level), kMessageLevelSeconds);
}

void AppModel::handle(const BatteryPort::Event& event) {
  if (!prefs_->batteryEnabled()) return;
  using Kind = BatteryPort::Event::Kind;
  switch (event.kind) {
    case Kind::low:
      // The warning shows the level carried by the event, while the two plug cases below ask
      // battery_ for its level as they run.
      flash(TransientActivity::battery(event.level, false, QStringLiteral("Low battery")), 4.0);
      play(SoundEngine::Cue::lowBattery);
      break;
    case Kind::pluggedIn:
      flash(TransientActivity::battery(battery_->level(), true, QStringLiteral("Charging")), 2.5);
      play(SoundEngine::Cue::charging);
      break;
    case Kind::unplugged:
      flash(TransientActivity::battery(battery_->level(), false, QStringLiteral("On battery")),
            2.0);
      break;
    case Kind::fullyCharged:
      flash(TransientActivity::battery(100, true, QStringLiteral("Fully charged")), 2.5);
      break;
  }
}

void AppModel::bluetoothConnected(const BluetoothAudioDevice& device) {
  if (device.isHeadphones() || device.batterySummary()) announce(device);
}

void AppModel::outputDeviceChanged(const QString& address) {
  if (auto device = bluetooth_->connectedDevice(address)) announce(*device);
}

void AppModel::announce(const BluetoothAudioDevice& device) {
  if (!prefs_->bluetoothEnabled()) return;
  const QDateTime now = clock_.now();
  // A headset that connects and then becomes the output arrives here twice. The window runs from
  // the last message shown, as a skipped report does not renew it: reports at 0, 4 and 7 s are
  // announced at 0 and 7. Just one address is remembered, so announcing another device in between
  // ends the window.
  if (lastAnnounced_ && lastAnnounced_->address == device.address &&
      lastAnnounced_->at.msecsTo(now) < kAnnounceWindowMs) {
    return;
  }
  lastAnnounced_ = Announcement{device.address, now};
  flash(TransientActivity::bluetooth(device), 3.0);
  play(SoundEngine::Cue::deviceConnected);
}

void AppModel::eventSoon(const CalendarPort::Item& item) {
  if (!prefs_->calendarEnabled()) return;
  flash(TransientActivity::calendar(item.title, item.start), 6.0);
  play(SoundEngine::Cue::needsYou);
}

void AppModel::shelfAdded(int count) { flash(TransientActivity::shelfAdded(count), 1.5); }
