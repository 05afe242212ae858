#pragma once

#include <QColor>

// Colours shared by the island's components, made once on first use.
namespace Colors {

inline const QColor& claudeOrange() {
  static const QColor color = QColor::fromRgbF(0.851f, 0.467f, 0.341f, 1.0f);
  return color;
}

inline const QColor& codexBlue() {
  static const QColor color = QColor::fromRgbF(0.45f, 0.62f, 1.0f, 1.0f);
  return color;
}

}  // namespace Colors
