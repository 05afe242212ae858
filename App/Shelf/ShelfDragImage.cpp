/*
 * Draws a fanned stack of file icons into one transparent image. offsets() settles where each file
 * goes, image() sizes the canvas from the largest offset and paints from the last file to the
 * first, and iconFor() supplies each picture, with plainDocument() as its fallback. All
 * measurements are in points; the device pixel ratio only enlarges the pixel buffers.
 */
#include "Shelf/ShelfDragImage.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>

namespace {

using ShelfDragImage::kIconSize;

// A white page with a folded corner, for files the icon theme has nothing for.
QImage plainDocument(qreal ratio) {
  const int side = qCeil(kIconSize * ratio);
  QImage page(side, side, QImage::Format_ARGB32_Premultiplied);
  page.setDevicePixelRatio(ratio);
  page.fill(Qt::transparent);
  QPainter painter(&page);
  painter.setRenderHint(QPainter::Antialiasing);
  // Centred in the 52-point square: (52 - 33) / 2 = 9.5 and (52 - 43) / 2 = 4.5. The half points
  // also let the 1-point outline fill whole pixels at ratio 1.
  const QRectF sheet(9.5, 4.5, 33, 43);
  constexpr qreal fold = 10;
  QPainterPath outline;
  outline.moveTo(sheet.topLeft());
  outline.lineTo(sheet.right() - fold, sheet.top());
  outline.lineTo(sheet.right(), sheet.top() + fold);
  outline.lineTo(sheet.bottomRight());
  outline.lineTo(sheet.bottomLeft());
  outline.closeSubpath();
  painter.fillPath(outline, QColor(245, 245, 247));
  painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
  painter.drawPath(outline);
  QPainterPath corner;
  corner.moveTo(sheet.right() - fold, sheet.top());
  corner.lineTo(sheet.right() - fold, sheet.top() + fold);
  corner.lineTo(sheet.right(), sheet.top() + fold);
  painter.drawPath(corner);
  return page;
}

QImage iconFor(const QString& path, qreal ratio) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) return plainDocument(ratio);
  return icon.pixmap(QSize(kIconSize, kIconSize), ratio).toImage();
}

}  // namespace

namespace ShelfDragImage {

// The step comes from the position in the list, gone files included: {a, gone, c} gives {0,
// nothing, 8}.
QList<std::optional<int>> offsets(const QList<std::optional<QString>>& paths) {
  QList<std::optional<int>> result;
  for (qsizetype position = 0; position < paths.size(); ++position) {
    if (!paths.at(position)) {
      result << std::nullopt;
      continue;
    }
    result << int(std::min<qsizetype>(position, kMostSteps)) * kStep;
  }
  return result;
}

QImage image(const QList<std::optional<QString>>& paths, qreal devicePixelRatio) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  const QList<std::optional<int>> placed = offsets(paths);
  // -1 means that no file resolved, since 0 is the first file's valid offset.
  int farthest = -1;
  for (const auto& offset : placed) {
    if (offset) farthest = std::max(farthest, *offset);
  }
  if (farthest < 0) return {};
  // Three files at ratio 1.5: (52 + 8) * 1.5 = 90 pixels a side.
  const int side = qCeil((kIconSize + farthest) * ratio);
  QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The first file on top: drawn last.
  for (qsizetype i = paths.size() - 1; i >= 0; --i) {
    if (!placed.at(i)) continue;
    painter.drawImage(QRect(*placed.at(i), *placed.at(i), kIconSize, kIconSize),
                      iconFor(*paths.at(i), ratio));
  }
  return picture;
}

}  // namespace ShelfDragImage
