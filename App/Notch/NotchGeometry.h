#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

// What the island needs to know of one screen, taken from a QScreen (or made by a test).
// Rectangles are in Qt's global coordinates: origin at the top left, y downwards.
struct ScreenInfo {
  quint32 id = 0;            // NotchGeometry::displayID; 0 when the screen gave nothing
  QRectF frame;              // the whole screen
  QRectF visibleFrame;       // without the panels that the desktop reserves at the edges
  QPointer<QScreen> screen;  // null for a screen made by a test
  // Linux screens report no camera housing, so no screen ever has a safe-area inset.
  double safeAreaTopInset = 0;

  // A snapshot of `screen` as it is now.
  static ScreenInfo from(QScreen* screen);
};

// The identity and the notch size of a screen, and the few rectangles every island shares.
namespace NotchGeometry {

// The least height of a drawn notch, in points.
inline constexpr double kMinimumNotchHeight = 26;

// A number that keys one screen across screen changes: a 32-bit FNV-1a hash of its name,
// manufacturer, model and serial number. Equal for the same monitor on the same connector in
// every process; never 0 for a real screen (a hash of 0 becomes 1); 0 for a null screen.
quint32 displayID(const QScreen* screen);
// The same hash from the four texts; what displayID() uses.
quint32 displayID(const QString& name, const QString& manufacturer, const QString& model,
                  const QString& serial);

// The size of the notch that the island grows out of. A screen with a camera housing would
// give the housing's size; Linux reports none, so this is always a drawn notch of `fakeWidth`
// and the height that the desktop's top panel takes (the gap between the top of the screen
// and the top of its available area), but at least 26 points.
QSizeF notchSize(const ScreenInfo& screen, double fakeWidth);

// The screen has a camera housing; never on Linux.
inline bool hasPhysicalNotch(const ScreenInfo& screen) { return screen.safeAreaTopInset > 0; }

// `rect` enlarged by `dx` on the left and right and by `dy` above and below.
inline QRectF grown(const QRectF& rect, double dx, double dy) {
  return rect.adjusted(-dx, -dy, dx, dy);
}
inline QRectF grown(const QRectF& rect, double d) { return grown(rect, d, d); }

// Whether `point` lies in `rect`, the left and top edges included and the right and bottom
// edges not, so that two touching rectangles never both hold a point.
inline bool contains(const QRectF& rect, const QPointF& point) {
  return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
         point.y() < rect.bottom();
}

}  // namespace NotchGeometry
