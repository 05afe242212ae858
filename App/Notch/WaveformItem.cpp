/*
 * Paints the animated bars and decides when new frames are needed. Property changes and ticker
 * callbacks feed motion_, which holds the playing state and the time of its last change; paint()
 * then asks it for the energy and WaveformMath for the rectangles. Until componentComplete() a
 * change of playing is only stored. Whatever may alter whether frames are needed ends in
 * updateTicking(), which has to run after motion_ has been updated.
 */
#include "Notch/WaveformItem.h"

#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <cmath>

#include "Notch/FrameTicker.h"

namespace {

// 1 January 2001 00:00 UTC in seconds since the Unix epoch.
constexpr qint64 kWaveformEpoch = 978'307'200;

// Three passes of a box blur approximate a Gaussian; the image is small (the size of a wing).
// Each pass keeps a running sum along the line, so a pixel costs the same whatever the radius.
void boxBlur(QImage& image, int radius) {
  // A radius of 0 would make the window one pixel wide and change nothing.
  if (radius < 1) return;
  const int w = image.width();
  const int h = image.height();
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
  // Holds the line's original values, since the window still has to subtract pixels that have
  // already been overwritten in the image.
  std::vector<QRgb> line(size_t(std::max(w, h)));
  const int span = 2 * radius + 1;  // pixels outside the image count as transparent
  // One line of `length` pixels, `step` pixels apart in memory.
  auto blurLine = [&](QRgb* first, int length, qsizetype step) {
    for (int i = 0; i < length; ++i) line[size_t(i)] = first[i * step];
    int a = 0, r = 0, g = 0, b = 0;
    auto add = [&](QRgb c, int sign) {
      a += sign * qAlpha(c), r += sign * qRed(c), g += sign * qGreen(c), b += sign * qBlue(c);
    };
    // Loads pixels 0 to radius - 1; the loop adds pixel i + radius before it writes, which
    // completes the window for i = 0.
    for (int j = 0; j < std::min(radius, length); ++j) add(line[size_t(j)], 1);
    for (int i = 0; i < length; ++i) {
      if (i + radius < length) add(line[size_t(i + radius)], 1);
      // With radius 2 and i = 3, pixel 5 has just come in and pixel 0 leaves, so the sums cover
      // pixels 1 to 5.
      if (i - radius - 1 >= 0) add(line[size_t(i - radius - 1)], -1);
      // Dividing by the full span at the edges too makes them fade out. The plain average of
      // colours is right only because the pixels are premultiplied.
      first[i * step] = qRgba(r / span, g / span, b / span, a / span);
    }
  };
  QRgb* const pixels = reinterpret_cast<QRgb*>(bits);
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < h; ++y) blurLine(pixels + y * stride, w, 1);
    for (int x = 0; x < w; ++x) blurLine(pixels + x, h, stride);
  }
}

}  // namespace

WaveformItem::WaveformItem(QQuickItem* parent)
    : QQuickPaintedItem(parent),
      ticker_(new FrameTicker(this, FrameTicker::kSmoothIntervalMs, [this] { tick(); })),
      time_(&WaveformItem::referenceSeconds) {
  setAntialiasing(true);
}

WaveformItem::~WaveformItem() = default;

double WaveformItem::referenceSeconds() {
  return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - double(kWaveformEpoch);
}

// A change time already stored in motion_ is not converted, so a source on another scale belongs
// before componentComplete().
void WaveformItem::setTimeSource(TimeSource source) { time_ = std::move(source); }

bool WaveformItem::isTicking() const { return ticker_->isRunning(); }

void WaveformItem::setPlaying(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  if (complete_) {
    // Starting again from rest clears the settled state at once, so the signal is due here and not
    // only in tick().
    const bool wasSettled = motion_.isSettled();
    motion_.setPlaying(playing, time_());
    if (wasSettled != motion_.isSettled()) Q_EMIT settledChanged();
    update();
  }
  updateTicking();
  Q_EMIT playingChanged();
}

void WaveformItem::setColors(const QList<QColor>& colors) {
  if (colors == colors_) return;
  colors_ = colors;
  update();
  Q_EMIT colorsChanged();
}

QVariantList WaveformItem::colorValues() const {
  QVariantList result;
  for (const QColor& color : colors_) result.append(color);
  return result;
}

void WaveformItem::setColorValues(const QVariantList& colors) {
  QList<QColor> converted;
  for (const QVariant& value : colors) {
    const QColor color = value.value<QColor>();
    // Values that are not colours are dropped, so a list of nothing else counts as empty and
    // paints white.
    if (color.isValid()) converted.append(color);
  }
  setColors(converted);
}

void WaveformItem::setBars(int bars) {
  bars = std::max(bars, 0);
  if (bars == bars_) return;
  bars_ = bars;
  update();
  Q_EMIT barsChanged();
}

void WaveformItem::setGlow(bool glow) {
  if (glow == glow_) return;
  glow_ = glow;
  update();
  Q_EMIT glowChanged();
}

void WaveformItem::componentComplete() {
  QQuickPaintedItem::componentComplete();
  complete_ = true;
  // This first call counts as a change even when playing_ is false: the bars then start at full
  // energy and sink once before they settle.
  motion_.setPlaying(playing_, time_());
  updateTicking();
}

void WaveformItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change == ItemSceneChange || change == ItemVisibleHasChanged ||
      change == ItemOpacityHasChanged || change == ItemParentHasChanged) {
    updateTicking();
  }
}

void WaveformItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  updateTicking();
}

void WaveformItem::tick() {
  const bool wasSettled = motion_.isSettled();
  motion_.tick(time_());
  // Also requested for the frame that settles, which is painted at energy 0 and leaves the bars as
  // dots.
  update();
  if (motion_.isSettled() != wasSettled) {
    Q_EMIT settledChanged();
    updateTicking();
  }
}

void WaveformItem::updateTicking() {
  ticker_->setMoving(complete_ && !motion_.isSettled());
  // The signal follows what the ticker really does, not what was asked of it.
  if (ticker_->isRunning() != wasTicking_) {
    wasTicking_ = ticker_->isRunning();
    Q_EMIT tickingChanged();
  }
}

void WaveformItem::paint(QPainter* painter) {
  const QSizeF canvas = size();
  // Read once, so that the noise and the energy belong to the same instant.
  const double now = time_();
  const double energy = motion_.energy(now);
  const auto rects = WaveformMath::bars(canvas, bars_, now, energy);
  if (rects.empty()) return;
  const double b = rects.front().width();
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const QRectF& rect : rects) path.addRoundedRect(rect, b / 2, b / 2);

  QList<QColor> stops = colors_;
  if (stops.isEmpty()) stops = {Qt::white};
  // A single colour is doubled, which also keeps the division by size - 1 below from being 0 / 0.
  // Three colours land at 0, 0.5 and 1.
  if (stops.size() < 2) stops = stops + stops;
  QLinearGradient shading(canvas.width() / 2, 0, canvas.width() / 2, canvas.height());
  for (qsizetype i = 0; i < stops.size(); ++i) {
    shading.setColorAt(double(i) / double(stops.size() - 1), stops[i]);
  }

  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  if (glow_) {
    // Kept between frames: only its pixels change while the bars move. In device pixels, as
    // the item's own image, so the glow is as fine at 150 % or 200 % as at 100 %.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(canvas.width() * ratio)),
                       int(std::ceil(canvas.height() * ratio)));
    if (glowImage_.size() != pixels) {
      glowImage_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    QImage& glowImage = glowImage_;
    // Set before painting, so that glowPainter works in the item's coordinates while filling
    // device pixels.
    glowImage.setDevicePixelRatio(ratio);
    glowImage.fill(Qt::transparent);
    {
      // The inner scope ends this painter before boxBlur() writes to the pixels directly.
      QPainter glowPainter(&glowImage);
      glowPainter.setRenderHint(QPainter::Antialiasing);
      glowPainter.setPen(Qt::NoPen);
      glowPainter.fillPath(path, shading);
    }
    // A bar 4 wide has a glow radius of 5.6; half of that at ratio 2 is 5.6 device pixels, rounded
    // to 6.
    boxBlur(glowImage, int(std::lround(WaveformMath::glowRadius(b) / 2 * ratio)));
    // Keeps the glow's opacity from reaching the sharp bars painted afterwards.
    painter->save();
    painter->setOpacity(WaveformMath::glowOpacity(energy));
    painter->drawImage(QPointF(0, 0), glowImage);
    painter->restore();
  }
  painter->fillPath(path, shading);
}
