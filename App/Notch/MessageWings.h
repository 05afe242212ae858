#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

#include "Support/TransientActivity.h"

// What the two wings of the closed island show for a short-lived message: a symbol (or a
// device picture, a calendar page, an agent's mark) on the left, a value on the right (a level
// bar, a short text, a check mark, a battery ring or the animated success check). Pure
// functions of the message and, for a meeting's countdown, of the time. Any thread.
namespace MessageWings {

struct Leading {
  enum class Kind { symbol, device, calendar, agent };
  Kind kind = Kind::symbol;
  QString symbol;  // for Kind::symbol: a symbol name, e.g. "speaker.wave.3"
  QColor color = Qt::white;
  // The level that fills a level symbol (0...1), nothing for other symbols.
  std::optional<double> variableValue;
  std::optional<AgentKind> agent;  // for Kind::agent
  bool operator==(const Leading&) const = default;
};

struct Trailing {
  enum class Kind { levelBar, text, checkmark, ring, success };
  Kind kind = Kind::text;
  QColor tint = Qt::white;
  double level = 0;  // the bar's filled fraction for Kind::levelBar
  QString text;      // for Kind::text
  int ring = 0;      // the battery percent for Kind::ring
  bool operator==(const Trailing&) const = default;
};

Leading leading(const TransientActivity& activity);
// `now` matters only for a calendar message's countdown.
Trailing trailing(const TransientActivity& activity, const QDateTime& now);

// The whole minutes from `now` until `start`, rounded up, followed by "m"; "now" when that is
// less than 1 (61 s ahead is "2m", 60 s ahead "1m", a start in the past "now").
QString minutesUntil(const QDateTime& start, const QDateTime& now);
// The same count as a number (0 or less once the start has come).
qint64 wholeMinutesUntil(const QDateTime& start, const QDateTime& now);

}  // namespace MessageWings
