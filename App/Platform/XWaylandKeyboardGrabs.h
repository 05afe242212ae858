#pragma once

#include <QObject>
#include <QString>
#include <memory>

class GSettingsFlag;
class QWindow;

// GNOME's compositor lets an X window take the whole keyboard while a native Wayland window
// has it only when its setting `xwayland-allow-grabs` is on and the window asked for it with
// the _XWAYLAND_MAY_GRAB_KEYBOARD message. Without layer-shell, that is the only way for the
// island's card keys to reach it while the user's Wayland window has the keyboard; the user
// turns it on once, here or with the command. Main thread only.
class XWaylandKeyboardGrabs : public QObject {
  Q_OBJECT

 public:
  enum class State {
    notNeeded,  // not XWayland under a compositor that has the setting, or layer-shell serves
    off,
    on,
  };

  static XWaylandKeyboardGrabs& shared();
  // `flag` may be null (the setting is not installed); `needed`: XWayland without layer-shell.
  XWaylandKeyboardGrabs(std::unique_ptr<GSettingsFlag> flag, bool needed,
                        QObject* parent = nullptr);
  ~XWaylandKeyboardGrabs() override;

  State state() const;
  bool allowed() const { return state() == State::on; }
  // Turns the setting on; false when it could not be written.
  bool allow();
  // What a user types in a terminal to turn it on.
  static QString command();

  // Asks the compositor to let `window` grab the keyboard. The compositor notes it only for a
  // window it already knows, so this is sent once the window is shown. Nothing off XWayland.
  static void askForWindow(QWindow* window);

 Q_SIGNALS:
  void stateChanged();

 private:
  std::unique_ptr<GSettingsFlag> flag_;
  const bool needed_;
};
