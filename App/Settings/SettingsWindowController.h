#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "Settings/SettingsServices.h"

class QQmlComponent;
class QQmlEngine;
class QQuickWindow;
class QWindow;
class SettingsNavigation;
class SettingsWindowModel;

// The single settings window: a decorated window of fixed size (720 × 560) titled "Tamberlyn
// Settings", drawn by SettingsWindow.qml in the islands' QML engine, with the sidebar and the
// selected page, in the application's one QML engine. It is made on the first call of window(),
// centred on the primary screen once, and kept: closing only hides it, so reopening shows the same
// page at the same place. Every time it closes, the application returns to the accessory policy.
// Callers hand the window to AppActivation::bringForward to show it. Main thread only.
class SettingsWindowController {
 public:
  // The one controller, with the running application's engine and services, made by the
  // composition root on first use; lives until the process ends.
  static SettingsWindowController& shared();

  // The window draws in `engine`, which must outlive the controller.
  SettingsWindowController(QQmlEngine& engine, SettingsServices services,
                           SettingsNavigation& navigation);
  ~SettingsWindowController();

  // The settings window, made on first use; null when its view could not be loaded (the load
  // errors are logged and in loadErrors()).
  QWindow* window();
  QQuickWindow* quickWindow();
  // Starts making the window ahead of its first showing, without showing it, so that the
  // first click on Settings only has it drawn. The window is made a slice at a time in the
  // event loop's turns, so that no turn waits long on it; window() finishes it at once when
  // asked before. Does nothing once made or started.
  void prepare();
  // Whether the window is made (or could not be loaded).
  bool isMade() const { return built_; }
  // The window's model; null before the window is made.
  SettingsWindowModel* model() const { return model_; }
  QString loadErrors() const { return errors_; }

  SettingsWindowController(const SettingsWindowController&) = delete;
  SettingsWindowController& operator=(const SettingsWindowController&) = delete;

 private:
  class Incubator;
  class SliceController;

  void build();
  // The prepared component is loaded: its window is made a slice at a time.
  void incubate();
  // The window is made (or could not be): it is set up, and the preparation let go.
  void finish(QObject* object, const QString& errors);
  void endPreparation();

  // Set once in the constructor.
  QQmlEngine& engine_;
  SettingsServices services_;
  SettingsNavigation& navigation_;

  bool built_ = false;
  SettingsWindowModel* model_ = nullptr;  // owned; deleted with the window
  QPointer<QQuickWindow> window_;         // owned
  QString errors_;

  // While prepare() makes the window.
  std::unique_ptr<QQmlComponent> component_;
  std::unique_ptr<Incubator> incubator_;
  // Slices the engine's incubation while no one else does; kept until the window is made.
  std::unique_ptr<SliceController> slices_;
};
