/*
 * Chooses what each wing shows by visiting the message's payload and branching on its type at
 * compile time. leading() and trailing() visit the same payload separately, so their branches have
 * to stay in step for the two wings to tell one story. Small builders fill in the common results,
 * and kinds they do not cover are set by hand. Only the calendar branch of trailing() reads the
 * clock, through minutesUntil().
 */
#include "Notch/MessageWings.h"

#include <cmath>
#include <type_traits>

#include "Design/StatusColors.h"

namespace MessageWings {

using StatusColors::green;
using StatusColors::red;
using StatusColors::successGreen;
using StatusColors::yellow;

namespace {

// In percent, and inclusive: 20 already counts as low.
constexpr int kLowBattery = 20;

// The kind stays at its default, Kind::symbol; a caller that needs another one sets it afterwards.
Leading symbol(QString name, QColor color = Qt::white,
               std::optional<double> variable = std::nullopt) {
  Leading result;
  result.symbol = std::move(name);
  result.color = color;
  result.variableValue = variable;
  return result;
}

Trailing bar(double level, QColor tint) {
  Trailing result;
  result.kind = Trailing::Kind::levelBar;
  result.level = level;
  result.tint = tint;
  return result;
}

// Relies on Kind::text being the default kind of Trailing.
Trailing text(QString value, QColor tint) {
  Trailing result;
  result.text = std::move(value);
  result.tint = tint;
  return result;
}

}  // namespace

Leading leading(const TransientActivity& activity) {
  return std::visit(
      [](const auto& message) -> Leading {
        using T = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<T, TransientActivity::Volume>) {
          // A level of 0 looks the same as muted, so the slashed speaker always goes with an empty
          // bar on the right.
          const bool silent = message.muted || message.level == 0;
          return symbol(silent ? QStringLiteral("speaker.slash") : QStringLiteral("speaker.wave.3"),
                        Qt::white, message.level);
        } else if constexpr (std::is_same_v<T, TransientActivity::Brightness>) {
          return symbol(QStringLiteral("sun.max"), Qt::white, message.level);
        } else if constexpr (std::is_same_v<T, TransientActivity::KeyboardBrightness>) {
          return symbol(
              message.level > 0 ? QStringLiteral("light.max") : QStringLiteral("light.min"),
              Qt::white, message.level);
        } else if constexpr (std::is_same_v<T, TransientActivity::Battery>) {
          return message.charging ? symbol(QStringLiteral("bolt.fill"), green())
                                  : symbol(QStringLiteral("battery.25percent"));
        } else if constexpr (std::is_same_v<T, TransientActivity::Bluetooth>) {
          // The device's symbol name stays in the result next to Kind::device, so whoever draws it
          // has both.
          Leading result = symbol(message.device.symbol());
          result.kind = Leading::Kind::device;
          return result;
        } else if constexpr (std::is_same_v<T, TransientActivity::Calendar>) {
          Leading result;
          result.kind = Leading::Kind::calendar;
          return result;
        } else if constexpr (std::is_same_v<T, TransientActivity::AgentDone>) {
          Leading result;
          result.kind = Leading::Kind::agent;
          result.agent = message.agent;
          return result;
        } else if constexpr (std::is_same_v<T, TransientActivity::ShelfAdded>) {
          return symbol(QStringLiteral("tray.and.arrow.down.fill"));
        } else {
          // Takes every payload type not named above, so a newly added one compiles here and shows
          // this arrow unless it gets its own branch. The last branch of trailing() is stricter,
          // as it needs a version member.
          return symbol(QStringLiteral("arrow.down.circle.fill"), green());
        }
      },
      activity.payload());
}

Trailing trailing(const TransientActivity& activity, const QDateTime& now) {
  return std::visit(
      [&now](const auto& message) -> Trailing {
        using T = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<T, TransientActivity::Volume>) {
          // Muting may leave the message's level above 0, so the bar is emptied explicitly.
          return bar(message.muted ? 0.0 : double(message.level), Qt::white);
        } else if constexpr (std::is_same_v<T, TransientActivity::Brightness>) {
          return bar(message.level, yellow());
        } else if constexpr (std::is_same_v<T, TransientActivity::KeyboardBrightness>) {
          return bar(message.level, Qt::white);
        } else if constexpr (std::is_same_v<T, TransientActivity::Battery>) {
          // Charging is tested first and wins over a low level: 15 % is green while charging and
          // red otherwise, and 21 % on battery is white.
          const QColor tint = message.charging               ? green()
                              : message.level <= kLowBattery ? red()
                                                             : QColor(Qt::white);
          return text(QString::number(message.level) + QLatin1Char('%'), tint);
        } else if constexpr (std::is_same_v<T, TransientActivity::Bluetooth>) {
          Trailing result;
          // Tests whether there is a summary, not how large it is; a device without one gets a
          // plain check mark to confirm the connection.
          if (const auto summary = message.device.batterySummary()) {
            result.kind = Trailing::Kind::ring;
            result.ring = *summary;
          } else {
            result.kind = Trailing::Kind::checkmark;
            result.tint = green();
          }
          return result;
        } else if constexpr (std::is_same_v<T, TransientActivity::Calendar>) {
          // The text is fixed at the moment of the call; a running countdown needs further calls
          // with a later time.
          return text(minutesUntil(message.start, now), Qt::white);
        } else if constexpr (std::is_same_v<T, TransientActivity::AgentDone>) {
          Trailing result;
          result.kind = Trailing::Kind::success;
          result.tint = successGreen();
          return result;
        } else if constexpr (std::is_same_v<T, TransientActivity::ShelfAdded>) {
          return text(QLatin1Char('+') + QString::number(message.count), Qt::white);
        } else {
          return text(message.version, green());
        }
      },
      activity.payload());
}

qint64 wholeMinutesUntil(const QDateTime& start, const QDateTime& now) {
  // An invalid time counts as 0 minutes, which minutesUntil() shows as "now".
  if (!start.isValid() || !now.isValid()) return 0;
  // Dividing as a double keeps the fraction that the rounding up depends on; whole-number division
  // would turn 61,000 ms into 1 before ceil() saw it. Past starts round towards zero: 90 s ago is
  // -1.5 and gives -1.
  const double minutes = double(now.msecsTo(start)) / 60'000.0;
  return qint64(std::ceil(minutes));
}

QString minutesUntil(const QDateTime& start, const QDateTime& now) {
  const qint64 minutes = wholeMinutesUntil(start, now);
  // Because of the rounding up, even 1 ms ahead still reads "1m"; "now" appears only once the
  // start is reached.
  if (minutes < 1) return QStringLiteral("now");
  return QString::number(minutes) + QLatin1Char('m');
}

}  // namespace MessageWings
