#include "Notch/NotchGeometry.h"

#include <QScreen>
#include <algorithm>

ScreenInfo ScreenInfo::from(QScreen* screen) {
  ScreenInfo info;
  if (!screen) return info;
  info.id = NotchGeometry::displayID(screen);
  info.frame = screen->geometry();
  info.visibleFrame = screen->availableGeometry();
  info.screen = screen;
  return info;
}

namespace NotchGeometry {

quint32 displayID(const QScreen* screen) {
  if (!screen) return 0;
  return displayID(screen->name(), screen->manufacturer(), screen->model(), screen->serialNumber());
}

quint32 displayID(const QString& name, const QString& manufacturer, const QString& model,
                  const QString& serial) {
  // A fixed hash rather than qHash: the number must not change between runs.
  quint32 hash = 2166136261u;
  const auto mix = [&hash](const QString& text) {
    for (const char byte : text.toUtf8()) {
      hash ^= static_cast<quint8>(byte);
      hash *= 16777619u;
    }
    // A separator keeps ("ab", "c") apart from ("a", "bc").
    hash ^= 0x1fu;
    hash *= 16777619u;
  };
  mix(name);
  mix(manufacturer);
  mix(model);
  mix(serial);
  return hash == 0 ? 1 : hash;
}

QSizeF notchSize(const ScreenInfo& screen, double fakeWidth) {
  // In y-down coordinates the top panel's height is the available area's top minus the
  // screen's top; a hidden panel (or none) gives 0 and so the minimum.
  const double panel = screen.visibleFrame.top() - screen.frame.top();
  return {fakeWidth, std::max(panel, kMinimumNotchHeight)};
}

}  // namespace NotchGeometry
