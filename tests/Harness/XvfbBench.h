#pragma once

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class BenchProcess;
class MutterRemoteDesktop;
class PrivateBus;
class TempDir;
class XcbConnection;

// The UI test bench: an X server of the test's own (Xvfb on a free display), optionally a
// window manager and a compositing manager (xcompmgr), the real application started on it
// with throw-away folders, input through XTest (xdotool) and screenshots of the composited
// screen (the root window, read over the bench's own connection).
//
// With WindowManager::sway the X server is XWayland under a headless sway (no Xvfb): the
// pointer and keys then come from the compositor's virtual pointer and keyboard
// ($TAMBERLYN_WAYLAND_INPUT), screenshots from `grim`, and, as sway refuses to run as root, a root test runs it as an unprivileged
// user of its own (made once with useradd) in a runtime folder that user owns. Everything it starts runs in a process group of its own and is killed when the
// bench goes away. Waits use generous time-outs and the Qt event loop; nothing sleeps a fixed
// time. Tests skip when Xvfb is not installed (see XVFB_BENCH_OR_SKIP).
//
// The test process itself keeps running on Qt's offscreen platform; code under test that
// talks X11 is pointed at display().
class XvfbBench {
 public:
  // A window manager to run on the server, as users always have one: openbox (stacking,
  // layers full-screen windows above the rest), i3 (tiling, frames and moves what it manages)
  // or the Wayland compositor sway with XWayland as the X server.
  // The Wayland compositors GNOME and KDE Plasma run, mutter and kwin_wayland, each with
  // XWayland, also stand in as window managers.
  enum class WindowManager { none, openbox, i3, sway, mutter, kwin };

  struct Options {
    QSize screenSize{1440, 900};
    bool compositor = false;
    WindowManager windowManager = WindowManager::none;
    // mutter only: its settings in a key file that allows XWayland's keyboard grabs, which
    // the bench's programs read too (settingsHome()).
    bool xwaylandGrabsAllowed = false;
  };

  XvfbBench();
  explicit XvfbBench(const Options& options);
  ~XvfbBench();
  XvfbBench(const XvfbBench&) = delete;
  XvfbBench& operator=(const XvfbBench&) = delete;

  static bool isXvfbInstalled();
  // The programs the window manager needs (for sway also Xwayland, grim and the virtual
  // pointer, xhost) are there.
  static bool isInstalled(WindowManager windowManager);
  static const char* name(WindowManager windowManager);
  static bool isWaylandCompositor(WindowManager windowManager);

  // The server is up; false when it could not be started (the reason is in error()).
  bool isRunning() const;
  QString error() const { return error_; }
  // ":N", for XcbConnection, DISPLAY and the X11 classes' display constructors.
  QByteArray display() const { return display_; }
  QSize screenSize() const { return options_.screenSize; }
  // The environment for a program of the bench: this process's, with DISPLAY set (and
  // WAYLAND_DISPLAY under a Wayland compositor).
  QProcessEnvironment environment() const;
  // Under a Wayland compositor, that of a native Wayland program: WAYLAND_DISPLAY, no DISPLAY.
  QProcessEnvironment waylandEnvironment() const;
  bool isWayland() const { return !waylandDisplay_.isEmpty(); }
  // The XDG_CONFIG_HOME whose GSettings key file the compositor reads; empty when it keeps its
  // settings in memory. environment() names it, with the key-file backend.
  QString settingsHome() const { return settingsHome_; }

  // The compositing manager; start waits until it owns _NET_WM_CM_S0, stop until it is gone.
  bool startCompositor();
  bool stopCompositor();
  bool isCompositorRunning() const;

  // The window manager of the options; true once it manages the screen (it has set
  // _NET_SUPPORTING_WM_CHECK on the root, and i3 answers on its socket).
  bool startWindowManager();
  // Shows workspace `index` (0 is the first) and waits until the window manager says so.
  // Always false without a window manager.
  bool switchWorkspace(int index);
  // The window that has the keyboard focus (0 for none or the pointer root).
  uint32_t focusedWindow() const;
  // The position among the root's children, bottom to top, of `window` or of the child that
  // holds it (a window manager's frame); -1 when it is gone.
  int stackingIndex(uint32_t window) const;

  // The real application ($TAMBERLYN_APP) on the bench's display with QT_QPA_PLATFORM=xcb,
  // a throw-away HOME, XDG folders and support folder, no session bus, system bus or sound
  // server of the machine, and $TAMBERLYN_BRIDGE passed on. `extra` is added to (or
  // overrides) that environment.
  bool startApplication(const QStringList& arguments = {},
                        const QProcessEnvironment& extra = QProcessEnvironment());
  bool isApplicationRunning() const;
  qint64 applicationPid() const;
  // Sends `signalNumber` to the running application only: false when none runs (a pid of 0
  // would signal the test's own process group).
  bool signalApplication(int signalNumber) const;
  // Its exit code once it has ended; -1 while it runs, when it was not started or a signal
  // ended it.
  int applicationExitCode() const;
  // Its standard output and error so far (kept in a file of its folders).
  QString applicationOutput() const;
  // Its HOME and support folder (valid while it runs and until the next start).
  QString applicationHome() const;
  QString applicationSupportDir() const;
  // Ends it: SIGTERM to its process group, SIGKILL after a grace time. True when it is gone.
  bool stopApplication();

  // Windows whose WM_CLASS (or WM_NAME) matches `pattern`, a regular expression as xdotool
  // takes it; onlyVisible leaves out unmapped ones.
  enum class WindowMatch { byClass, byName };
  std::vector<uint32_t> windows(const QString& pattern, WindowMatch match = WindowMatch::byClass,
                                bool onlyVisible = true) const;
  // Waits until such a window exists; the first one, or 0 on time-out.
  uint32_t waitForWindow(const QString& pattern, WindowMatch match = WindowMatch::byClass,
                         bool onlyVisible = true, int ms = 60000) const;
  // Root-relative geometry of a window; empty when it is gone.
  QRect windowGeometry(uint32_t window) const;

  // Pointer input through XTest, as a real pointer makes it (raw XInput2 events included;
  // xdotool's mousemove warps the pointer, which makes none). False when the server refused.
  bool movePointer(QPoint position) const;
  // Moves the pointer from where the bench last put it to `position` as a hand does: a step
  // every few milliseconds, the event loop running in between, so that the desktop reports
  // each crossing on the way as it comes.
  bool glidePointer(QPoint position, int steps = 20) const;
  bool click(QPoint position, int button = 1) const;
  bool pressButton(int button = 1) const;
  bool releaseButton(int button = 1) const;
  // Press at `from`, move in a few steps to `to`, release.
  bool drag(QPoint from, QPoint to, int steps = 8) const;
  // Runs xdotool on the bench's display; false when it failed.
  bool xdotool(const QStringList& arguments, QString* output = nullptr) const;
  // Key names as xdotool takes them ("Escape", "ctrl+y").
  bool key(const QString& keys) const;
  bool type(const QString& text) const;

  // The screen as shown, composited when a compositor runs; null on failure.
  QImage grabScreen() const;
  // `area` of the screen as shown; null on failure. On an X server read directly, only that
  // area is copied: a poll of a small area costs the server and the test little.
  QImage grabArea(const QRect& area) const;
  // The colours of the screen at `points`, read together; empty on failure.
  std::vector<QColor> pixelsAt(const std::vector<QPoint>& points) const;
  // Waits up to `ms` until every point of the screen shows its colour exactly.
  bool waitForPixels(const std::vector<std::pair<QPoint, QColor>>& expected, int ms) const;
  // Waits up to `ms` until `area` of the screen shows the same in two grabs 300 ms apart: what
  // moved there (a flick, an opening island, a fade) has come to rest, and a click finds it.
  bool waitForStill(const QRect& area, int ms) const;

 private:
  // Whether the screen is read from the X root window (no Wayland compositor in front).
  bool readsRootWindow() const;
  // `area` of the X root window's picture (all of it when null); null when the server keeps
  // pixels in a layout we don't read.
  QImage grabRoot(QRect area = {}) const;
  // Waits out the spacing between two reads of the root window.
  void spaceRootReads() const;
  // Whether the root window's pixels are 32-bit words of 24-bit colour, in our byte order.
  bool rootPixelsReadable() const;
  // kwin's screenshot D-Bus interface (which the bench's kwin lets anyone use).
  QImage grabKwin() const;
  bool startServer();
  bool startSway();
  bool startMutter();
  bool startKwin();
  // A Wayland session's environment: runtime, home and settings folders in the bench's folder,
  // its private session bus, no display of the machine.
  QProcessEnvironment sessionEnvironment() const;
  // Starts the compositor, which runs announce-displays (see there), and connects to its
  // XWayland.
  bool startSession(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment);
  bool swaymsg(const QStringList& arguments) const;
  // _NET_CURRENT_DESKTOP of the root, or -1.
  int currentWorkspace() const;
  bool fakeInput(uint8_t type, uint8_t detail, QPoint position) const;
  // The compositor's pointer and keyboard (WaylandInput): started, and one command handled.
  bool startWaylandInput();
  bool waylandInput(const QByteArray& command) const;

  Options options_;
  QByteArray display_;
  QString error_;
  std::unique_ptr<BenchProcess> server_;
  std::unique_ptr<BenchProcess> compositor_;
  std::unique_ptr<BenchProcess> windowManager_;
  std::unique_ptr<TempDir> windowManagerFolder_;  // its configuration and socket
  QString settingsHome_;
  // Under a Wayland compositor: its Wayland socket, and its pointer and keyboard.
  QString waylandDisplay_;
  std::unique_ptr<BenchProcess> waylandInput_;
  // Under mutter and kwin: their session bus; under mutter its PipeWire and remote desktop.
  std::unique_ptr<PrivateBus> bus_;
  std::unique_ptr<BenchProcess> pipeWire_;
  std::unique_ptr<BenchProcess> wirePlumber_;
  std::unique_ptr<MutterRemoteDesktop> remoteDesktop_;
  mutable QPoint pointerAt_;
  // Since the last root grab; grabs are spaced (grabRoot).
  mutable QElapsedTimer sinceGrab_;
  std::unique_ptr<BenchProcess> application_;
  std::unique_ptr<TempDir> applicationFolders_;
  std::unique_ptr<XcbConnection> connection_;
};

// Skips the test when Xvfb is missing; fails it when the server does not start.
#define XVFB_BENCH_OR_SKIP(bench)                                         \
  do {                                                                    \
    if (!XvfbBench::isXvfbInstalled()) GTEST_SKIP() << "Xvfb is missing"; \
    ASSERT_TRUE((bench).isRunning()) << (bench).error().toStdString();    \
  } while (false)

// A window of a test's that records what it receives, as a terminal would show it: the
// buttons pressed on it and the keys typed into it.
class ReceivingWindow {
 public:
  struct Press {
    QPoint rootPosition;
    int button = 0;
  };

  virtual ~ReceivingWindow() = default;
  // Presses received so far (read through the event loop).
  virtual QList<Press> presses() const = 0;
  // The keys pressed in it so far, by their keysym's name on the first level ("y" for Ctrl+Y,
  // "Return", "Control_L").
  virtual QStringList keys() const = 0;
  // It has the keyboard now.
  virtual bool hasKeyboardFocus() const = 0;

  bool waitForPresses(int count, int ms = 60000) const;
  bool waitForKeys(int count, int ms = 60000) const;
};

// A plain X11 window on a bench's display, filled with one colour. Made on a connection of its
// own; mapped when made.
class BenchWindow : public ReceivingWindow {
 public:
  // `fullscreen` asks the window manager (if any) for a full-screen window before mapping it.
  BenchWindow(const XvfbBench& bench, const QRect& geometry, const QColor& fill,
              bool fullscreen = false);
  ~BenchWindow() override;
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

  bool isValid() const { return window_ != 0; }
  uint32_t window() const { return window_; }
  XcbConnection& connection() const { return *connection_; }

  // Mapped and shown (the window manager may map it later than asked, or on another
  // workspace only); a full-screen one also covers the screen. A window manager that missed
  // the full-screen state it was mapped with (sway may tile such a window under load) is
  // asked again once it is mapped, as a mapped window's client asks.
  bool isViewable() const;
  // Raises it above its siblings.
  void raise();
  // Waits until the server has handled every request sent so far.
  void sync();

  QList<Press> presses() const override { return presses_; }
  QStringList keys() const override { return keys_; }
  bool hasKeyboardFocus() const override;

 private:
  std::unique_ptr<XcbConnection> connection_;
  uint32_t window_ = 0;
  bool fullscreen_ = false;
  mutable bool askedForFullscreenAgain_ = false;
  QList<Press> presses_;
  QStringList keys_;
  // The keysym on the first level of each keycode from the first one up.
  std::vector<uint32_t> keysyms_;
  uint8_t firstKeycode_ = 0;
};

// A native Wayland window under the bench's compositor ($TAMBERLYN_WAYLAND_WINDOW): an
// xdg-shell toplevel that asks to be full-screen, filled with one colour, as a terminal such
// as foot is. What it receives comes from the log it writes.
class WaylandBenchWindow : public ReceivingWindow {
 public:
  WaylandBenchWindow(const XvfbBench& bench, const QColor& fill);
  ~WaylandBenchWindow() override;
  WaylandBenchWindow(const WaylandBenchWindow&) = delete;
  WaylandBenchWindow& operator=(const WaylandBenchWindow&) = delete;

  // It runs and the compositor has shown its first frame.
  bool isShown() const { return shown_; }
  QString error() const { return error_; }

  QList<Press> presses() const override;
  QStringList keys() const override;
  bool hasKeyboardFocus() const override;

 private:
  QStringList logLines() const;

  std::unique_ptr<TempDir> folder_;
  std::unique_ptr<BenchProcess> process_;
  bool shown_ = false;
  QString error_;
};
