#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <functional>

#include "Notch/WaveformMath.h"

class FrameTicker;

// The music waveform's canvas: draws WaveformMath's bars as one path filled with a top-to-
// bottom gradient of `colors` (a flat fill for one colour), over a blurred copy when `glow` is
// on. It repaints at most 30 times a second while it plays or sinks, and not at all once it
// has settled or while it is hidden. The canvas is the view plus 12 points on every side, so
// the QML view lays it out with negative margins. Main thread.
class WaveformItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(WaveformCanvas)
  Q_PROPERTY(bool playing READ isPlaying WRITE setPlaying NOTIFY playingChanged)
  // Colours, or anything QML turns into one (names, "#rrggbb").
  Q_PROPERTY(QVariantList colors READ colorValues WRITE setColorValues NOTIFY colorsChanged)
  Q_PROPERTY(int bars READ bars WRITE setBars NOTIFY barsChanged)
  Q_PROPERTY(bool glow READ glow WRITE setGlow NOTIFY glowChanged)
  // True from 0.6 s after playback stopped until it starts again: nothing is drawn then.
  Q_PROPERTY(bool settled READ isSettled NOTIFY settledChanged)
  // True while the item asks for frames.
  Q_PROPERTY(bool ticking READ isTicking NOTIFY tickingChanged)

 public:
  // Seconds since 1 January 2001 UTC, the time the noise runs on.
  using TimeSource = std::function<double()>;

  explicit WaveformItem(QQuickItem* parent = nullptr);
  ~WaveformItem() override;

  bool isPlaying() const { return playing_; }
  void setPlaying(bool playing);
  QList<QColor> colors() const { return colors_; }
  void setColors(const QList<QColor>& colors);
  QVariantList colorValues() const;
  void setColorValues(const QVariantList& colors);
  int bars() const { return bars_; }
  void setBars(int bars);
  bool glow() const { return glow_; }
  void setGlow(bool glow);
  bool isSettled() const { return motion_.isSettled(); }
  bool isTicking() const;
  // Tests move time by hand.
  void setTimeSource(TimeSource source);
  static double referenceSeconds();

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void playingChanged();
  void colorsChanged();
  void barsChanged();
  void glowChanged();
  void settledChanged();
  void tickingChanged();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void tick();
  void updateTicking();

  WaveformMotion motion_;
  FrameTicker* ticker_;  // child
  TimeSource time_;
  bool playing_ = false;
  QList<QColor> colors_;
  QImage glowImage_;  // the glow drawn before its blur, reused every frame
  int bars_ = 5;
  bool glow_ = false;
  bool complete_ = false;
  bool wasTicking_ = false;
};
