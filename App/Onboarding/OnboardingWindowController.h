#pragma once

class QWindow;

// The single setup-guide window. Callers hand its window to AppActivation::bringForward to
// show it. Main thread only.
class OnboardingWindowController {
 public:
  // The one controller, created on first use; lives until the process ends.
  static OnboardingWindowController& shared();

  // The setup-guide window, or null while this build has none (bringing it forward then only
  // switches the activation policy).
  QWindow* window();

  OnboardingWindowController(const OnboardingWindowController&) = delete;
  OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

 private:
  OnboardingWindowController() = default;
};
