#include "Platform/DisplayPresence.h"

#include <QGuiApplication>
#include <cstdlib>

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

namespace DisplayPresence {

bool chooseHeadlessIfNoDisplay() {
  if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) return false;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}

bool chooseX11IfAvailable() {
  if (isSet("QT_QPA_PLATFORM") || !isSet("DISPLAY")) return false;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
}

bool isHeadless() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

}  // namespace DisplayPresence
