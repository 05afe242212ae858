#pragma once

#include <QColor>

// The system colours and widget tints the Home widgets draw with, made once on first use.
namespace WidgetColors {

inline QColor systemGreen(double alpha = 1.0) {
  return QColor::fromRgbF(0.20f, 0.78f, 0.35f, alpha);
}
inline QColor systemRed(double alpha = 1.0) { return QColor::fromRgbF(1.0f, 0.23f, 0.19f, alpha); }
inline QColor systemYellow(double alpha = 1.0) {
  return QColor::fromRgbF(1.0f, 0.80f, 0.0f, alpha);
}
inline QColor systemOrange(double alpha = 1.0) {
  return QColor::fromRgbF(1.0f, 0.58f, 0.0f, alpha);
}
inline QColor systemBlue(double alpha = 1.0) { return QColor::fromRgbF(0.0f, 0.48f, 1.0f, alpha); }
// White at the opacities of the design tokens.
inline QColor white(double alpha) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, alpha); }
inline QColor tertiary() { return white(0.36); }
inline QColor quaternary() { return white(0.18); }

inline QColor pullRequestsTint() { return QColor::fromRgbF(0.6f, 0.55f, 1.0f, 1.0f); }
inline QColor remindersTint() { return QColor::fromRgbF(1.0f, 0.62f, 0.25f, 1.0f); }

}  // namespace WidgetColors
