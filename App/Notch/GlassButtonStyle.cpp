/*
 * Picks a glass button's fill, label and border colours from its kind; hovering changes only the
 * fill's opacity.
 */
#include "Notch/GlassButtonStyle.h"

namespace {

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }

// The system red of a dark appearance.
QColor systemRed(qreal opacity) { return QColor::fromRgbF(1.0, 0.271, 0.227, opacity); }

}  // namespace

QColor GlassButtonStyle::background(Kind kind, bool hovered, const QColor& tint) {
  switch (kind) {
    case Prominent: {
      QColor fill = tint;
      // Replaces the tint's own alpha. Hovering thins this fill, while it thickens the others, as
      // from 0.18 to 0.26 for Destructive.
      fill.setAlphaF(hovered ? 0.88 : 1.0);
      return fill;
    }
    case Destructive:
      return systemRed(hovered ? 0.26 : 0.18);
    case Normal:
      break;
  }
  // Normal breaks out to here, as would a value outside the enum.
  return white(hovered ? 0.16 : 0.11);  // DS.fillStrong : DS.fillHover
}

QColor GlassButtonStyle::foreground(Kind kind) {
  switch (kind) {
    case Prominent:
      return Qt::black;
    case Destructive:
      return QColor::fromRgbF(1.0, 0.42, 0.40);
    case Normal:
      break;
  }
  return Qt::white;  // DS.primary
}

QColor GlassButtonStyle::border(Kind kind) {
  return kind == Normal ? white(0.06) : QColor(Qt::transparent);
}
