#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

// How the island's surfaces look, as numbers the views read: the glass style's gradient, the
// reveal effect of the open island, the bubbles' transition, the level symbols and the check
// mark's path. Pure functions; any thread.
namespace IslandLook {

struct GradientStop {
  double position = 0;
  double opacity = 1;  // of black
  bool operator==(const GradientStop&) const = default;
};

// The glass style's top-to-bottom gradient for a notch taking `notchFraction` of the island's
// height: black at 0 and at min(fraction, 0.9), black at 60% at min(fraction + 0.3, 0.95),
// black at 40% at 1.
std::vector<GradientStop> glassStops(double notchFraction);
// notch height / island height, 1 when the island has no height.
double notchFraction(double notchHeight, double islandHeight);
// The black fill's opacity: 0 only for an open glass island.
double fillOpacity(bool glass, bool open);
// Black at 35% over the glass, the tint that stands in for the system's glass effect.
constexpr double kGlassTint = 0.35;

// The reveal effect at progress p (0 hidden, 1 shown).
struct Reveal {
  double opacity = 1;
  double blur = 0;     // radius in points
  double scale = 1;    // about the top centre
  double offsetY = 0;  // points, negative is upwards
};
Reveal reveal(double progress);

// The opacity of one slice of a list whose trailing edge fades: the list shows `length` points
// from its start, and its last `fadeLength` points fade from opaque to 1 - `strength`. The slice
// spans `size` points from `start` (relative to the shown part's start) and takes the mean of
// the fade over what of it is shown, as a mask would leave it on average. Drawing thin slices
// each at its own opacity needs no mask, which not every renderer has. A slice wholly outside
// the shown part takes the fade's depth at the nearer end.
double edgeFade(double start, double size, double length, double fadeLength, double strength);

// A bubble enters from (and leaves towards) the island's side: 22 points inward shift and a
// scale from 0.25. `towardsTrailing` for the left bubble.
double bubbleOffset(bool towardsTrailing);
constexpr double kBubbleScale = 0.25;
constexpr int kBubbleInsertDelayMs = 140;
constexpr int kBubbleRemoveMs = 180;

// The name under which the symbol table draws `symbol` at `level`: the speaker shows fewer
// waves at lower levels; every other symbol keeps its name.
QString symbolName(const QString& symbol, std::optional<double> level = std::nullopt);

// The day of the month without a leading zero ("1", "31").
QString dayOfMonth(const QDateTime& date);

// The check mark's open path in a w × h box, from its left end, trimmed to the first
// `fraction` (0 … 1) of its length: (0.08 w, 0.54 h) to (0.38 w, 0.82 h) to (0.94 w, 0.20 h).
std::vector<QPointF> checkPoints(double width, double height, double fraction);

}  // namespace IslandLook

// IslandLook for QML. Main thread.
class IslandLookSingleton : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(IslandLook)
  QML_SINGLETON
  Q_PROPERTY(double bubbleScale MEMBER bubbleScale_ CONSTANT)
  Q_PROPERTY(int bubbleInsertDelay MEMBER bubbleInsertDelay_ CONSTANT)
  Q_PROPERTY(int bubbleRemoveDuration MEMBER bubbleRemoveDuration_ CONSTANT)

 public:
  using QObject::QObject;
  // {opacity, blur, scale, offsetY}
  Q_INVOKABLE QVariantMap reveal(double progress) const;
  Q_INVOKABLE double bubbleOffset(bool towardsTrailing) const;
  Q_INVOKABLE double edgeFade(double start, double size, double length, double fadeLength,
                              double strength) const;
  // A negative level means a symbol without level.
  Q_INVOKABLE QString symbolName(const QString& symbol, double level = -1) const;
  Q_INVOKABLE QString dayOfMonth(const QDateTime& date) const;
  // A list of points.
  Q_INVOKABLE QVariantList checkPoints(double width, double height, double fraction) const;

 private:
  double bubbleScale_ = IslandLook::kBubbleScale;
  int bubbleInsertDelay_ = IslandLook::kBubbleInsertDelayMs;
  int bubbleRemoveDuration_ = IslandLook::kBubbleRemoveMs;
};
