#include "System/BrightnessController.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <algorithm>

#include "Runtime/Scheduler.h"

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
// A session that refuses for good is asked again ever more rarely.
constexpr double kFirstRetry = 10.0;
constexpr double kLastRetry = 600.0;

}  // namespace

BrightnessController::BrightnessController(QDBusConnection systemBus, const Clock& clock,
                                           Scheduler& scheduler, QString backlightRoot,
                                           QObject* parent)
    : LevelController(clock, scheduler, parent),
      backlight_(std::move(backlightRoot)),
      session_(systemBus),
      scheduler_(scheduler),
      retryDelay_(kFirstRetry) {
  // A session that refuses to set the backlight, or a logind too slow to answer, gives the
  // keys back to the system for a while: a refusal may pass (the session becomes the active
  // one again), and a slow answer may be a busy moment.
  session_.onRefused = [this] { refused(); };
  session_.onAccepted = [this] {
    retryDelay_ = kFirstRetry;
    setWriterPresent(true);
  };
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

BrightnessController::~BrightnessController() {
  if (retry_) retry_->cancel();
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

void BrightnessController::refused() {
  setWriterPresent(false);
  if (retry_ && !retry_->isCancelled()) return;
  const double delay = retryDelay_;
  retryDelay_ = std::min(retryDelay_ * 2, kLastRetry);
  QPointer<BrightnessController> self(this);
  retry_ = scheduler_.after(delay, [self] {
    if (!self) return;
    self->retry_.reset();
    self->tryAgain();
  });
}

void BrightnessController::tryAgain() {
  if (writerPresent_) return;
  const auto reading = backlight_.read();
  if (!reading) return;
  // The same value changes nothing on the display; its answer says whether writes go through.
  session_.setBrightness(QStringLiteral("backlight"), reading->name, quint32(reading->value));
}

void BrightnessController::setWriterPresent(bool present) {
  if (present) {
    if (retry_) retry_->cancel();
    retry_.reset();
  }
  if (present == writerPresent_) return;
  writerPresent_ = present;
  if (onWritableChange) onWritableChange();
}
