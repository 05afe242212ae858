#pragma once

#include <QtGlobal>
#include <memory>

#include "Platform/GSettingsFlag.h"
#include "Platform/XWaylandKeyboardGrabs.h"

// GNOME's setting that lets X11 windows grab the keyboard, off, in a settings store in memory
// (nothing of the machine's is read or written), and the application's view of it on a GNOME
// Wayland desktop. Both are null where mutter's settings are not installed.
struct KeyboardGrabSetting {
  KeyboardGrabSetting() {
    qputenv("GSETTINGS_BACKEND", "memory");
    setting = GSettingsFlag::find(kSchema, kKey);
    if (!setting || !setting->setValue(false)) return;
    grabs = std::make_unique<XWaylandKeyboardGrabs>(GSettingsFlag::find(kSchema, kKey),
                                                    /*needed=*/true);
  }
  ~KeyboardGrabSetting() {
    if (setting) setting->setValue(false);
  }

  static constexpr const char* kSchema = "org.gnome.mutter.wayland";
  static constexpr const char* kKey = "xwayland-allow-grabs";
  std::unique_ptr<GSettingsFlag> setting;  // another reader and writer of the same key
  std::unique_ptr<XWaylandKeyboardGrabs> grabs;
};
