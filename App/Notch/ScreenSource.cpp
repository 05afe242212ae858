/*
 * Reports the application's screens and folds every relevant Qt notification into the one signal
 * screensChanged(), after which listeners read the list afresh, since nothing is cached here.
 */
#include "Notch/ScreenSource.h"

#include <QGuiApplication>
#include <QScreen>

QtScreenSource::QtScreenSource(QObject* parent) : ScreenSource(parent) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    // Watched before the signal goes out, so later geometry changes of the new screen are reported
    // as well.
    watch(screen);
    Q_EMIT screensChanged();
  });
  connect(app, &QGuiApplication::screenRemoved, this, &ScreenSource::screensChanged);
  connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenSource::screensChanged);
  // screenAdded covers only screens that arrive later; those already present are watched here.
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
}

void QtScreenSource::watch(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, &ScreenSource::screensChanged);
  connect(screen, &QScreen::availableGeometryChanged, this, &ScreenSource::screensChanged);
}

QList<ScreenInfo> QtScreenSource::screens() const {
  QList<ScreenInfo> result;
  for (QScreen* screen : QGuiApplication::screens()) result.append(ScreenInfo::from(screen));
  return result;
}

std::optional<ScreenInfo> QtScreenSource::primaryScreen() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return ScreenInfo::from(screen);
}
