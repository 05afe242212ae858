#include "Onboarding/OnboardingWindowController.h"

OnboardingWindowController& OnboardingWindowController::shared() {
  static OnboardingWindowController* const instance = new OnboardingWindowController;
  return *instance;
}

// The setup-guide window is not built yet; this is where it will be created, once.
QWindow* OnboardingWindowController::window() { return nullptr; }
