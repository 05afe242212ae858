#pragma once

#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <vector>

class NotchViewModel;

// The rectangles on which the island's pointer handling rests, for an island centred at the
// top of the screen whose frame is `screen` (Qt's global coordinates, y downwards, so the
// screen's top edge is screen.top()).
namespace NotchHitAreas {

// Margins around the open island: a press counts as inside within 4 points, the island stays
// open for the pointer within 12, the panel takes the pointer within 2, and a file drag over
// the open shelf closes it beyond 40.
inline constexpr double kPressMargin = 4;
inline constexpr double kStayOpenMargin = 12;
inline constexpr double kInputMargin = 2;
inline constexpr double kDragAwayMargin = 40;
// The bubbles beside the closed island that have a rectangle of their own.
inline constexpr int kMaxBubbles = 2;

// O: the open island, targetSize wide and high, hanging from the top edge.
QRectF openIsland(const QRectF& screen, QSizeF targetSize);
// C: the closed island (at least the notch wide) plus 8 points on each side, 2 below it and
// 2 above the screen's top edge.
QRectF closedHot(const QRectF& screen, QSizeF closedSize, QSizeF notchSize);
// The bubbles' rectangles, one per bubble up to two, the first left of the closed island and
// the second right of it, each 6 points from it, notch height − 2 wide and notch height high.
std::vector<QRectF> bubbles(const QRectF& screen, QSizeF notchSize, QSizeF closedSize, int count);
// A bubble rectangle as it counts for the pointer: 4 points wider and 2 higher on each side.
QRectF grownBubble(const QRectF& bubble);
// The square that a bubble's disc fills: the rectangle's whole width, centred in its height.
QRectF bubbleDisc(const QRectF& bubble);
// What a music bubble draws: its waveform's 15 × 12 frame, centred on the disc, and the 12
// points around it that the bars and their glow reach, beyond the disc and the grown bubble.
QRectF bubbleWaveform(const QRectF& bubble);
// Z: 520 × 180 points at the top centre, where a file drag opens the shelf.
QRectF dragZone(const QRectF& screen);

// The same for one island's model.
QRectF openIsland(const QRectF& screen, const NotchViewModel& model);
QRectF closedHot(const QRectF& screen, const NotchViewModel& model);
std::vector<QRectF> bubbles(const QRectF& screen, const NotchViewModel& model);
// What the bubbles draw beyond their discs: each music bubble's waveform.
QRegion bubblesOverhang(const QRectF& screen, const NotchViewModel& model);
// A: C and every grown bubble.
bool inClosedArea(const QRectF& screen, const NotchViewModel& model, const QPointF& point);
QRegion closedArea(const QRectF& screen, const NotchViewModel& model);

}  // namespace NotchHitAreas
