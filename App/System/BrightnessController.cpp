#include "System/BrightnessController.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");

}  // namespace

BrightnessController::BrightnessController(QDBusConnection systemBus, const Clock& clock,
                                           Scheduler& scheduler, QString backlightRoot,
                                           QObject* parent)
    : LevelController(clock, scheduler, parent),
      backlight_(std::move(backlightRoot)),
      session_(systemBus) {
  // A session that refuses to set the backlight gives the keys back to the system until
  // logind's name changes hands.
  session_.onRefused = [this] { setWriterPresent(false); };
  if (!systemBus.isConnected() || !systemBus.interface()) return;
  auto* watcher = new QDBusServiceWatcher(kLogind, systemBus,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            setWriterPresent(!owner.isEmpty());
          });
  auto* asked = new QDBusPendingCallWatcher(
      systemBus.interface()->asyncCall(QStringLiteral("NameHasOwner"), kLogind), this);
  connect(asked, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<bool> reply = *call;
    if (!reply.isError() && reply.value()) setWriterPresent(true);
    call->deleteLater();
  });
}

void BrightnessController::schedulePoll(double seconds) {
  if (backlight_.read()) LevelController::schedulePoll(seconds);
}

bool BrightnessController::canWrite() { return writerPresent_ && read().has_value(); }

std::optional<LevelController::Raw> BrightnessController::read() const {
  const auto reading = backlight_.read();
  if (!reading) return std::nullopt;
  return Raw{reading->value, reading->max};
}

bool BrightnessController::write(int value) {
  // Looked up again: the device read a moment ago is the one to write.
  const auto reading = backlight_.read();
  if (!reading) return false;
  if (session_.setBrightness(QStringLiteral("backlight"), reading->name, quint32(value))) {
    return true;
  }
  // A session that cannot set the backlight gives the keys back to the system.
  setWriterPresent(false);
  return false;
}

void BrightnessController::setWriterPresent(bool present) {
  if (present == writerPresent_) return;
  writerPresent_ = present;
  if (onWritableChange) onWritableChange();
}
