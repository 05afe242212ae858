#pragma once

#include <QRectF>
#include <QSizeF>
#include <vector>

// The music waveform's geometry: rounded bars whose heights come from smooth value noise, a
// pulse at about two beats per second and a falloff towards the ends of the row, scaled by an
// energy that rises when playback starts and falls when it stops. Pure functions; any thread.
namespace WaveformMath {

// The gap between bars as a share of the canvas width: 0.1 for up to 4 bars, else 0.075.
double gapRatio(int bars);
// (W − (n − 1) × W × gap) / n, at least 1.5 points.
double barWidth(double canvasWidth, int bars);
// fract(sin(a × 311.7 + k × 127.1) × 43758.5453), in 0 … 1.
double hash(double a, double k);
// Value noise: hash at floor(u) and floor(u) + 1 blended with a quintic fade.
double noise(double a, double u);
// (0.5 + 0.5 cos(2π × 1.97 × t))³.
double pulse(double t);
// Bar i's level of n at time t (seconds since 1 January 2001 UTC), clamped into 0.2 … 1;
// a level that is not a number (one bar alone) is 0.2.
double level(int bar, int bars, double t);
// Energy `elapsed` seconds after playback started (playing) or stopped: a cubic ease-out over
// 0.45 s, rising from 0 to 1 or falling from 1 to 0.
double energy(double elapsed, bool playing);
// The bars' rectangles on a canvas of `size`, left to right, centred vertically: a dot as
// high as wide at energy 0, L × H at energy 1.
std::vector<QRectF> bars(QSizeF size, int bars, double t, double energy);
// The glow under the bars: its opacity and its blur radius.
double glowOpacity(double energy);
double glowRadius(double barWidth);

}  // namespace WaveformMath

// When the waveform moves: it plays, it sinks for 0.6 s after playback stopped, then it
// settles and draws nothing more until playback starts again. Times are seconds on any
// steady scale. Main thread.
class WaveformMotion {
 public:
  static constexpr double kSettleAfter = 0.6;

  // The first call (when the view comes on screen) always counts as a change; later calls
  // count only when the value differs.
  void setPlaying(bool playing, double now);
  // Settles once playback has been stopped for kSettleAfter seconds.
  void tick(double now);
  double energy(double now) const;
  bool isSettled() const { return settled_; }
  bool isPlaying() const { return playing_; }

 private:
  bool started_ = false;
  bool playing_ = false;
  bool playingAtChange_ = false;
  double changedAt_ = -1e9;
  bool settled_ = false;
};
