#include "Settings/SettingsWindowController.h"

SettingsWindowController& SettingsWindowController::shared() {
  static SettingsWindowController* const instance = new SettingsWindowController;
  return *instance;
}

// The settings window is not built yet; this is where it will be created, once, and kept.
QWindow* SettingsWindowController::window() { return nullptr; }
