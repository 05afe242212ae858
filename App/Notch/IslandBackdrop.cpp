#include "Notch/IslandBackdrop.h"

#include <QLinearGradient>
#include <QPainter>

#include "Notch/IslandLook.h"
#include "Notch/NotchShape.h"

IslandBackdrop::IslandBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void IslandBackdrop::paint(QPainter* painter) {
  const QRectF island(kSideMargin, 0, width() - 2 * kSideMargin, height() - kBottomMargin);
  if (island.width() <= 0 || island.height() <= 0) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);

  if (open_) {
    for (int layer = 1; layer <= kShadowLayers; ++layer) {
      const QRectF spread(island.x() - 3 * layer, 8 - 2 * layer, island.width() + 6 * layer,
                          island.height() + 6 * layer);
      painter->fillPath(NotchShape::path(spread, topRadius_, bottomRadius_ + 6),
                        QColor::fromRgbF(0, 0, 0, 0.5 / kShadowLayers / layer));
    }
  }

  const QPainterPath outline = NotchShape::path(island, topRadius_, bottomRadius_);
  if (glass_) {
    painter->fillPath(outline, QColor::fromRgbF(0, 0, 0, IslandLook::kGlassTint));
    QLinearGradient shade(0, island.top(), 0, island.bottom());
    for (const auto& stop : IslandLook::glassStops(notchFraction_))
      shade.setColorAt(stop.position, QColor::fromRgbF(0, 0, 0, stop.opacity));
    painter->fillPath(outline, shade);
  }
  const double fill = IslandLook::fillOpacity(glass_, open_);
  if (fill > 0) painter->fillPath(outline, QColor::fromRgbF(0, 0, 0, fill));
}

template <typename T>
void IslandBackdrop::change(T& field, T value) {
  if (field == value) return;
  field = value;
  update();
  Q_EMIT lookChanged();
}

void IslandBackdrop::setTopRadius(double value) { change(topRadius_, value); }
void IslandBackdrop::setBottomRadius(double value) { change(bottomRadius_, value); }
void IslandBackdrop::setOpen(bool value) { change(open_, value); }
void IslandBackdrop::setGlass(bool value) { change(glass_, value); }
void IslandBackdrop::setNotchFraction(double value) { change(notchFraction_, value); }
