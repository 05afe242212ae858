#include "System/KeyboardBacklight.h"

#include <QDBusError>
#include <QDBusMessage>
#include <algorithm>

#include "Platform/CoalescedDBusCall.h"
#include "Runtime/Scheduler.h"

namespace {

// Generous: nothing waits on a question, and one that times out on a busy bus makes the light
// look absent until it is asked again.
constexpr int kBacklightCallTimeoutMs = 5000;
// After a question that timed out: the first wait before asking again, and the longest.
constexpr double kFirstRetrySeconds = 1.0;
constexpr double kLongestRetrySeconds = 60.0;
// What a caller polls a light at that it has found present.
constexpr double kPollSeconds = 1.0;
const QString kBacklightService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower/KbdBacklight");
const QString kInterface = QStringLiteral("org.freedesktop.UPower.KbdBacklight");

// UPower did not answer in time, as opposed to answering that there is no light.
bool timedOut(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ErrorMessage) return false;
  const QDBusError::ErrorType type = QDBusError(reply).type();
  return type == QDBusError::NoReply || type == QDBusError::Timeout;
}

std::optional<int> intOf(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  bool ok = false;
  const int value = reply.arguments().constFirst().toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

KeyboardBacklight::KeyboardBacklight(QDBusConnection systemBus, const Clock& clock,
                                     Scheduler& scheduler, QObject* parent)
    : LevelController(clock, scheduler, parent),
      bus_(std::move(systemBus)),
      scheduler_(scheduler),
      retrySeconds_(kFirstRetrySeconds) {
  const auto ask = [](const char* method) {
    return [method] {
      return QDBusMessage::createMethodCall(kBacklightService, kPath, kInterface,
                                            QString::fromLatin1(method));
    };
  };
  levelCall_ = new CoalescedDBusCall(
      bus_, ask("GetBrightness"),
      [this](const QDBusMessage& reply) {
        if (timedOut(reply)) askAgainLater();
        const auto value = intOf(reply);
        if (!value || !maximum_) return answered(std::nullopt);
        answered(Raw{std::clamp(*value, 0, *maximum_), *maximum_});
      },
      kBacklightCallTimeoutMs, this);
  maximumCall_ = new CoalescedDBusCall(
      bus_, ask("GetMaxBrightness"),
      [this](const QDBusMessage& reply) {
        if (timedOut(reply)) askAgainLater();
        const auto max = intOf(reply);
        if (!max || *max < 1) return answered(std::nullopt);
        maximum_ = max;
        levelCall_->request();
      },
      kBacklightCallTimeoutMs, this);
  writeCall_ = new CoalescedDBusCall(
      bus_,
      [this] {
        QDBusMessage call = QDBusMessage::createMethodCall(kBacklightService, kPath, kInterface,
                                                           QStringLiteral("SetBrightness"));
        call << wanted_;
        return call;
      },
      // A refused write shows at the next read.
      [](const QDBusMessage&) {}, kBacklightCallTimeoutMs, this);
}

KeyboardBacklight::~KeyboardBacklight() {
  if (retry_) retry_->cancel();
}

bool KeyboardBacklight::isPresent() const {
  const bool present = LevelController::isPresent();
  if (!present && !answeredOnce_) askedTooEarly_ = true;
  return present;
}

void KeyboardBacklight::schedulePoll(double seconds) {
  polling_ = true;
  LevelController::schedulePoll(seconds);
}

std::optional<LevelController::Raw> KeyboardBacklight::read() const {
  // The question goes out now; this read gives the last answer.
  auto* self = const_cast<KeyboardBacklight*>(this);
  if (!maximum_) {
    if (!maximumCall_->isPending()) self->maximumCall_->request();
  } else if (!levelCall_->isPending()) {
    self->levelCall_->request();
  }
  return last_;
}

void KeyboardBacklight::askAgainLater() {
  if (retry_) return;
  retry_ = scheduler_.after(retrySeconds_, [this] {
    retry_.reset();
    read();
  });
  retrySeconds_ = std::min(retrySeconds_ * 2, kLongestRetrySeconds);
}

void KeyboardBacklight::answered(std::optional<Raw> raw) {
  answeredOnce_ = true;
  const bool wasPresent = last_.has_value();
  if (raw) {
    retrySeconds_ = kFirstRetrySeconds;
  } else {
    maximum_.reset();  // asked again from the start next time
  }
  if (raw && askedTooEarly_ && !polling_) {
    askedTooEarly_ = false;
    last_ = raw;
    schedulePoll(kPollSeconds);
  }
  const bool changed = raw.has_value() != last_.has_value() ||
                       (raw && (raw->value != last_->value || raw->max != last_->max));
  last_ = raw;
  if (wasPresent != last_.has_value() && onWritableChange) onWritableChange();
  // The level moved since the last read: the poll sees it now rather than at the next tick.
  if (changed) poll();
}

bool KeyboardBacklight::write(int value) {
  if (!bus_.isConnected() || !last_) return false;
  wanted_ = value;
  last_->value = value;
  writeCall_->request();
  return true;
}

void KeyboardBacklight::startWatching() {
  bus_.connect(kBacklightService, kPath, kInterface, QStringLiteral("BrightnessChanged"), this,
               SLOT(brightnessChanged(int)));
}

void KeyboardBacklight::brightnessChanged(int) { poll(); }
