#pragma once

#include <QQuickWindow>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QSettings;
class QWindow;
class SetupGuide;

// The setup guide's window: 620 × 600, closable, not resizable, showing OnboardingView for
// one SetupGuide. Closing it (its close button or the guide's last button) only hides it, so
// the same window and step come back on the next opening, and runs `onClose`. The guide's
// status refreshes only while the window is shown. Main thread only.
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
  std::function<void()> onClose_;
  std::unique_ptr<QQuickItem> root_;
};

// The single setup-guide window. Callers hand its window to AppActivation::bringForward to
// show it. Main thread only.
class OnboardingWindowController {
 public:
  // The one controller, created on first use; lives until the process ends.
  static OnboardingWindowController& shared();

  // The setup-guide window, made on first use with the application's model and kept for the
  // life of the process; null when the application has no screen.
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
  OnboardingWindowController() = default;

  std::unique_ptr<SetupGuide> guide_;
  std::unique_ptr<OnboardingWindow> window_;
};
