#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <optional>

// The picture that follows the pointer while shelf files are dragged out: each file's icon,
// 52 × 52, the first centred on the press and each later one 4 points further right and
// down, the fifth and every later one on the same spot. A file that is gone keeps its
// position: the files after it are not moved up. A file without an icon in the icon theme
// (or with no theme at all) is drawn as a plain document.
//
// Main thread (icon themes are read there).
namespace ShelfDragImage {

constexpr int kIconSize = 52;
constexpr int kStep = 4;
constexpr int kMostSteps = 4;

// The offset of each file's icon from the first, in points (right and down alike), for the
// entry's files in order, nothing for those that are gone: {0, 4, 8, 12, 16, 16 …}.
QList<std::optional<int>> offsets(const QList<std::optional<QString>>& paths);

// The whole picture, the first icon at its top-left corner, in device pixels of
// `devicePixelRatio` (its size in points stays the same); null when no file resolves.
QImage image(const QList<std::optional<QString>>& paths, qreal devicePixelRatio = 1);

// Where the press lies in image(): the centre of the first icon.
inline QPoint hotSpot() { return QPoint(kIconSize / 2, kIconSize / 2); }

}  // namespace ShelfDragImage
