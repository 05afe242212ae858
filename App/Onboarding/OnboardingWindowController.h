#pragma once

#include <QQuickWindow>
#include <functional>
#include <memory>

#include "Onboarding/BackgroundWindowDrag.h"
#include "Onboarding/SetupGuide.h"
#include "Platform/DebugNotification.h"

class QQmlEngine;
class QQuickItem;
class QSettings;
class QWindow;

// The setup guide's window: 620 × 600, closable, not resizable, showing OnboardingView for
// one SetupGuide. Closing it (its close button or the guide's last button) only hides it, so
// the same window and step come back on the next opening, and runs `onClose`. The guide's
// status refreshes only while the window is shown. A drag on its background moves it. Main
// thread only.
class OnboardingWindow final : public QQuickWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 620;
  static constexpr int kHeight = 600;

  // `guide` must outlive the window. A view that fails to load is logged and leaves an empty
  // window.
  OnboardingWindow(QQmlEngine& engine, SetupGuide& guide, std::function<void()> onClose);
  ~OnboardingWindow() override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  SetupGuide& guide_;
  BackgroundWindowDrag drag_{*this};
  std::function<void()> onClose_;
  std::unique_ptr<QQuickItem> root_;
};

// The single setup-guide window. Callers hand its window to AppActivation::bringForward to
// show it. Main thread only.
class OnboardingWindowController {
 public:
  // The one controller over the running application, made by the composition root on first
  // use; lives until the process ends.
  static OnboardingWindowController& shared();

  // The window draws in `engine`, which must outlive the controller. `guideServices` makes the
  // guide's sources and actions when the window is first made (the controller sets their
  // `finish`); `onClose` runs each time the window closes.
  OnboardingWindowController(QQmlEngine& engine,
                             std::function<SetupGuide::Services()> guideServices,
                             std::function<void()> onClose);

  // The setup-guide window, made on first use and kept for the life of the process; null
  // when the application has no screen. From then on the session bus's debugging
  // notification "onboardingStep" moves the guide to a step (SetupGuide::jumpTo).
  QWindow* window();

  // What closing the window does, in this order: stores "didCompleteOnboarding" as true in
  // `defaults`, starts the Bluetooth monitor, and returns the application to the accessory
  // policy unless the settings window is visible.
  struct Closing {
    QSettings* defaults = nullptr;
    std::function<void()> startBluetooth;
    std::function<bool()> settingsVisible;
  };
  static void windowWillClose(const Closing& closing);

  OnboardingWindowController(const OnboardingWindowController&) = delete;
  OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

 private:
  // Set once in the constructor.
  QQmlEngine& engine_;
  const std::function<SetupGuide::Services()> guideServices_;
  const std::function<void()> onClose_;

  std::unique_ptr<SetupGuide> guide_;
  std::unique_ptr<DebugNotification> stepHook_;
  std::unique_ptr<OnboardingWindow> window_;
};
