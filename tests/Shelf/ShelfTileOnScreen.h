#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <optional>

// Where the shelf's first tile is on a screen grab of the open island, for a pointer to act
// on: its face is a faint grey on the black island, found down a column through the tile's
// left edge. Empty while no tile is drawn there.
inline std::optional<QPoint> shelfTileOnScreen(const QImage& screen) {
  int top = -1, bottom = -1;
  for (int y = 30; y < 400 && !screen.isNull(); ++y) {
    const QColor c = screen.pixelColor(426, y);
    if (c.red() > 8 && c.red() < 40 && c.red() == c.green() && c.green() == c.blue()) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (bottom - top < 80) return std::nullopt;
  return QPoint(462, (top + bottom) / 2);
}
