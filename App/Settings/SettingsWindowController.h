#pragma once

class QWindow;

// The single settings window. Callers hand its window to AppActivation::bringForward to show
// it. Main thread only.
class SettingsWindowController {
 public:
  // The one controller, created on first use; lives until the process ends.
  static SettingsWindowController& shared();

  // The settings window, or null while this build has none (bringing it forward then only
  // switches the activation policy).
  QWindow* window();

  SettingsWindowController(const SettingsWindowController&) = delete;
  SettingsWindowController& operator=(const SettingsWindowController&) = delete;

 private:
  SettingsWindowController() = default;
};
