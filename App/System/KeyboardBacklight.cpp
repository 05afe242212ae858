#include "System/KeyboardBacklight.h"

#include <QDBusMessage>
#include <algorithm>

namespace {

constexpr int kCallTimeoutMs = 1000;
const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower/KbdBacklight");
const QString kInterface = QStringLiteral("org.freedesktop.UPower.KbdBacklight");

}  // namespace

KeyboardBacklight::KeyboardBacklight(QDBusConnection systemBus, const Clock& clock,
                                     Scheduler& scheduler, QObject* parent)
    : LevelController(clock, scheduler, parent), bus_(std::move(systemBus)) {}

std::optional<int> KeyboardBacklight::callInt(const QString& method) const {
  if (!bus_.isConnected()) return std::nullopt;
  const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  bool ok = false;
  const int value = reply.arguments().constFirst().toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<LevelController::Raw> KeyboardBacklight::read() const {
  const auto max = callInt(QStringLiteral("GetMaxBrightness"));
  if (!max || *max < 1) return std::nullopt;
  const auto value = callInt(QStringLiteral("GetBrightness"));
  if (!value) return std::nullopt;
  return Raw{std::clamp(*value, 0, *max), *max};
}

bool KeyboardBacklight::write(int value) {
  if (!bus_.isConnected()) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetBrightness"));
  call << value;
  return bus_.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void KeyboardBacklight::startWatching() {
  bus_.connect(kService, kPath, kInterface, QStringLiteral("BrightnessChanged"), this,
               SLOT(brightnessChanged(int)));
}

void KeyboardBacklight::brightnessChanged(int) { poll(); }
