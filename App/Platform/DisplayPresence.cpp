/*
 * Settles which Qt platform the application starts on by rewriting QT_QPA_PLATFORM, which Qt reads
 * when the application object is created. The two choose functions act only while that variable is
 * empty or unset, so a choice made by the user or by an earlier call stands;
 * replaceWaylandPlatform() is the one that overrides a value.
 */
#include "Platform/DisplayPresence.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <cstdio>
#include <cstdlib>

namespace {

// A variable set to the empty string counts as not set.
bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The first platform that QT_QPA_PLATFORM names ("wayland;xcb" names two, tried in turn).
QByteArray requestedPlatform() {
  // An unset variable gives an empty name, since split() returns at least one element.
  return qgetenv("QT_QPA_PLATFORM").split(';').first().trimmed();
}

bool hasWaylandPlugin() {
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

}  // namespace

namespace DisplayPresence {

bool replaceWaylandPlatform() {
  // Only the first name counts: "wayland-egl;xcb" goes on, "xcb;wayland" is left as it is.
  if (!requestedPlatform().startsWith("wayland")) return false;
  if (isSet("DISPLAY")) {
    std::fprintf(stderr,
                 "Tamberlyn: QT_QPA_PLATFORM asks for Wayland, but the island needs X11 to place "
                 "itself and shape its input; running through XWayland on DISPLAY=%s.\n",
                 std::getenv("DISPLAY"));
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
  }
  // Wayland can work here, so the user's choice is kept.
  if (hasWaylandPlugin() && isSet("WAYLAND_DISPLAY")) return false;
  // Without a display the application still serves its socket and hooks.
  std::fprintf(stderr,
               "Tamberlyn: QT_QPA_PLATFORM asks for Wayland, which cannot be had here, and no X11 "
               "display is set; running without the island.\n");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}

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
