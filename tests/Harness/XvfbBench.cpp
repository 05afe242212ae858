/*
 * Runs a private display for tests: an Xvfb with an optional window manager and compositing
 * manager, or a headless sway, mutter or kwin whose XWayland serves the X11 side. The constructor
 * starts it all in order of dependence and leaves a reason in error_ if a step fails; what it
 * learns of the displays goes into environment(), from which the application and the tools get
 * theirs. Input and screenshots take a path that suits the display. The window classes at the end
 * are clients that record what reaches them, so a test can compare it with what was sent.
 */
#include "Harness/XvfbBench.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Platform/XFixesSelectionWatch.h"
#include "Platform/XcbConnection.h"
#include "Harness/BenchProcess.h"
#include "Harness/EventLoopWait.h"
#include "Harness/MutterRemoteDesktop.h"
#include "Harness/PrivateBus.h"
#include "Harness/TempDir.h"
#include "Harness/UnprivilegedUser.h"

namespace {

// Generous: the suite runs in parallel with sanitizers on small machines.
constexpr int kServerStartMs = 30000;
// The limit for one request to a helper: a line to the input client, a run of xdotool, swaymsg,
// i3-msg or grim, or a screenshot call to kwin.
constexpr int kCommandMs = 30000;
constexpr int kStopGraceMs = 5000;

// A program of the bench's own, built beside the tests, named by `variable`.
bool hasBenchProgram(const char* variable) {
  // An unset variable reads as an empty string and counts as a missing program.
  const QString path = qEnvironmentVariable(variable);
  return !path.isEmpty() && QFile::exists(path);
}

// Reads `process`'s standard output until a line `line` came; false when it ended or took too
// long first.
bool waitForLine(BenchProcess& process, const QByteArray& line, int ms) {
  // Output is gathered across reads, since a line may come in pieces: "rea" and then "dy\n" still
  // match. Text read along with the awaited line is dropped on return, so helpers are given one
  // command at a time.
  QByteArray read;
  QElapsedTimer timer;
  timer.start();
  // The short wait inside lets the loop notice a process that ended, instead of sitting out the
  // whole limit.
  while (!read.contains(line + '\n') && timer.elapsed() < ms && process.isRunning()) {
    process.process().waitForReadyRead(200);
    read += process.process().readAllStandardOutput();
  }
  // Looked at again because the line may have come in the round that used up the time.
  return read.contains(line + '\n');
}

}  // namespace

XvfbBench::XvfbBench() : XvfbBench(Options()) {}

XvfbBench::XvfbBench(const Options& options) : options_(options) {
  // These compositors bring their own X server and manage windows themselves, so the Xvfb, window
  // manager and xcompmgr steps below do not apply to them.
  if (isWaylandCompositor(options_.windowManager)) {
    const bool started = options_.windowManager == WindowManager::sway     ? startSway()
                         : options_.windowManager == WindowManager::mutter ? startMutter()
                                                                           : startKwin();
    // The start functions mostly leave a more exact reason; this one fills in where they left
    // none.
    if (!started && error_.isEmpty()) {
      error_ = QStringLiteral("%1 did not start").arg(name(options_.windowManager));
    }
    return;
  }
  if (!isXvfbInstalled()) {
    error_ = QStringLiteral("Xvfb is not installed");
    return;
  }
  // startServer sets error_ itself. The steps after it need its connection, so nothing more is
  // tried.
  if (!startServer()) return;
  if (options_.windowManager != WindowManager::none && !startWindowManager()) {
    error_ = QStringLiteral("%1 did not start").arg(name(options_.windowManager));
    return;
  }
  if (options_.compositor && !startCompositor()) error_ = QStringLiteral("xcompmgr did not start");
}

// Takes things down in the reverse order of dependence: clients before the compositor or window
// manager, those before the bus and PipeWire, and the X connection before its server.
XvfbBench::~XvfbBench() {
  // The application and the compositor first: they are clients of the server.
  application_.reset();
  compositor_.reset();
  waylandInput_.reset();
  remoteDesktop_.reset();
  windowManager_.reset();
  // TAMBERLYN_KEEP_LOGS=<folder> keeps the window manager's or compositor's log there.
  const QString keepLogs = qEnvironmentVariable("TAMBERLYN_KEEP_LOGS");
  // Done after the window manager's process object is gone, so that the log has its last lines,
  // and while the folder still exists. The time in milliseconds keeps several runs apart, as in
  // sway-1700000000000.log.
  if (!keepLogs.isEmpty() && windowManagerFolder_) {
    QFile::copy(QString::fromStdString(windowManagerFolder_->file("log")),
                QStringLiteral("%1/%2-%3.log")
                    .arg(keepLogs, QString::fromLatin1(name(options_.windowManager)))
                    .arg(QDateTime::currentMSecsSinceEpoch()));
  }
  wirePlumber_.reset();
  pipeWire_.reset();
  bus_.reset();
  // Our own connection closes before the server it leads to.
  connection_.reset();
  server_.reset();
}

bool XvfbBench::isXvfbInstalled() {
  return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

// More than a label: isInstalled looks these names up on the PATH, and kept logs are named after
// them. That is why kwin goes by its program's name.
const char* XvfbBench::name(WindowManager windowManager) {
  switch (windowManager) {
    case WindowManager::none:
      return "none";
    case WindowManager::openbox:
      return "openbox";
    case WindowManager::i3:
      return "i3";
    case WindowManager::sway:
      return "sway";
    case WindowManager::mutter:
      return "mutter";
    case WindowManager::kwin:
      return "kwin_wayland";
  }
  return "";
}

// For a compositor this asks for the tools and helper programs the bench uses with it as well, so
// true means more than that the compositor itself is there. With `none` there is nothing to look
// for; Xvfb has its own test in isXvfbInstalled.
bool XvfbBench::isInstalled(WindowManager windowManager) {
  if (windowManager == WindowManager::sway) {
    return !QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xhost")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("grim")).isEmpty() &&
           hasBenchProgram("TAMBERLYN_WAYLAND_INPUT") &&
           hasBenchProgram("TAMBERLYN_WAYLAND_WINDOW");
  }
  const auto has = [](const char* program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
  };
  // No input helper in this list: under mutter the pointer and keys go through its remote desktop.
  if (windowManager == WindowManager::mutter) {
    return has("mutter") && has("Xwayland") && has("dbus-daemon") && has("pipewire") &&
           has("wireplumber") && has("gst-launch-1.0") && hasBenchProgram("TAMBERLYN_WAYLAND_WINDOW");
  }
  if (windowManager == WindowManager::kwin) {
    return has("kwin_wayland") && has("Xwayland") && has("dbus-daemon") &&
           hasBenchProgram("TAMBERLYN_WAYLAND_INPUT") && hasBenchProgram("TAMBERLYN_WAYLAND_WINDOW");
  }
  return windowManager == WindowManager::none || has(name(windowManager));
}

// True also means that the X server is the compositor's XWayland, so windowManager_ rather than
// server_ is the process to watch.
bool XvfbBench::isWaylandCompositor(WindowManager windowManager) {
  return windowManager == WindowManager::sway || windowManager == WindowManager::mutter ||
         windowManager == WindowManager::kwin;
}

// Starts openbox or i3 on the Xvfb display and returns once it really manages windows: first its
// announcement on the root window is awaited, then a probe window has to become viewable. False
// when the process ends or a wait runs out.
bool XvfbBench::startWindowManager() {
  if (!isRunning()) return false;
  windowManagerFolder_ = std::make_unique<TempDir>();
  QProcessEnvironment environment = this->environment();
  // Its own settings folder: nothing of the machine's configuration is read.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                     QString::fromStdString(windowManagerFolder_->path()));
  const QString log = QString::fromStdString(windowManagerFolder_->file("log"));
  if (options_.windowManager == WindowManager::openbox) {
    windowManager_ = std::make_unique<BenchProcess>(QStringLiteral("openbox"), QStringList{},
                                                    environment, log);
  } else {
    // The smallest configuration: no bar, no programs started, the socket in our folder.
    windowManagerFolder_->write("i3.conf", "# i3 config file (v4)\nfont pango:monospace 8\n"
                                           "ipc-socket " +
                                               windowManagerFolder_->file("ipc") + "\n");
    windowManager_ = std::make_unique<BenchProcess>(
        QStringLiteral("i3"),
        QStringList{"-c", QString::fromStdString(windowManagerFolder_->file("i3.conf"))},
        environment, log);
  }
  if (!windowManager_->waitForStarted()) return false;
  // By the EWMH convention a window manager sets this property on the root, naming a window of its
  // own.
  const xcb_atom_t check = connection_->atom("_NET_SUPPORTING_WM_CHECK");
  const bool announced = waitUntil(
      [&] {
        // A process that ended stops the wait at once; the test after the wait turns that into a
        // failure.
        if (!windowManager_->isRunning()) return true;
        xcb_connection_t* c = connection_->get();
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, connection_->root(), check, XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        // One 32-bit window id is 4 bytes long; a property that is not set has length 0.
        const bool set = reply && xcb_get_property_value_length(reply) == 4;
        free(reply);
        // i3's socket has to exist as well, because switchWorkspace talks to i3 through it.
        if (options_.windowManager == WindowManager::i3) {
          return set && std::filesystem::exists(windowManagerFolder_->file("ipc"));
        }
        return set;
      },
      kServerStartMs);
  if (!announced || !windowManager_->isRunning()) return false;
  // A window manager announces itself before it handles requests, and one that is still
  // starting may drop a window's map request: it is ready once a probe window shows.
  xcb_connection_t* c = connection_->get();
  const xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection_->root(), 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  QElapsedTimer sinceMap;
  const bool managed = waitUntil(
      [&] {
        // A timer not yet started is invalid, so the first round maps the probe at once. After
        // that the request is repeated when more than a second has gone by without success.
        if (!sinceMap.isValid() || sinceMap.elapsed() > 1000) {
          xcb_map_window(c, probe);
          xcb_flush(c);
          sinceMap.start();
        }
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
        // Viewable means that the window and its ancestors are mapped, so a frame put around the
        // probe has to be mapped too.
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        return viewable;
      },
      kServerStartMs);
  // The probe goes whether or not it showed, so that tests do not find it among the windows.
  xcb_destroy_window(c, probe);
  xcb_flush(c);
  return managed;
}

namespace {

// A script for a compositor to run once its displays are up: it lets the bench's user into
// XWayland (which admits only the compositor's user, or whoever holds its cookie) and writes
// the displays where the bench reads them. With `stay` it stays, for a compositor that ends the
// session when its program ends (and kills it with its process group); sway starts it in a
// session of its own, where it would outlive the bench.
QString announceDisplays(const QString& folder, bool stay) {
  const QString script = folder + "/announce-displays";
  QFile file(script);
  if (file.open(QIODevice::WriteOnly)) {
    // The arg call fills in %1 to %3 and leaves the %s pair to the shell's printf. The line, such
    // as "wayland-1 :1", is written under another name and then renamed, so a reader does not find
    // half of it. If xhost fails, the script ends before writing, and startSession finds no
    // displays.
    file.write(QStringLiteral("#!/bin/sh\n"
                              "xhost +si:localuser:%2 >/dev/null || exit 1\n"
                              "printf '%s %s\\n' \"$WAYLAND_DISPLAY\" \"$DISPLAY\" > %1/displays.new\n"
                              "mv %1/displays.new %1/displays\n"
                              "%3\n")
                   .arg(folder, QString::fromLocal8Bit(getpwuid(geteuid())->pw_name),
                        stay ? QStringLiteral("exec sleep 86400") : QString())
                   .toLocal8Bit());
  }
  // Closed here so that the text is on disk before a compositor runs the script.
  file.close();
  // Run by sway's own user too.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther);
  return script;
}

// XWayland puts its socket in /tmp/.X11-unix, which mutter wants to belong to root or to its
// own user and be writable by all (sticky); made by a sway of another user's XWayland, it is
// not. Made as systemd-tmpfiles makes it.
void ensureX11SocketFolder() {
  // mkdir leaves an existing folder as it is and cuts the mode by the umask, so the mode is set
  // once more at the end.
  const char* folder = "/tmp/.X11-unix";
  ::mkdir(folder, 01777);
  // Root alone can give the folder to root. If even that is refused, the mode is left alone too.
  if (geteuid() == 0 && ::chown(folder, 0, 0) != 0) return;
  ::chmod(folder, 01777);
}

}  // namespace

// Writes a configuration, starts a headless sway with it, under another user when the tests run as
// root, and then starts the input client, which needs the displays that startSession learns.
bool XvfbBench::startSway() {
  if (!isInstalled(WindowManager::sway)) {
    error_ = QStringLiteral("sway, Xwayland, xhost, grim or the bench's Wayland clients are missing");
    return false;
  }
  windowManagerFolder_ = std::make_unique<TempDir>();
  const QString folder = QString::fromStdString(windowManagerFolder_->path());
  // No bar, no wallpaper, no programs but those that open XWayland to the bench and tell
  // which displays sway made.
  const QString config = QString::fromStdString(windowManagerFolder_->write(
      "sway.conf",
      QStringLiteral("xwayland force\n"
                     "output * resolution %1x%2 position 0 0\n"
                     "focus_follows_mouse no\n"
                     "exec %3\n")
          .arg(options_.screenSize.width())
          .arg(options_.screenSize.height())
          .arg(announceDisplays(folder, /*stay=*/false))
          .toStdString()));
  QString program = QStringLiteral("sway");
  QStringList arguments{"-c", config};
  // Run by root, sway is started through setpriv as an unprivileged user instead.
  if (geteuid() == 0) {
    const passwd* user = unprivilegedUser();
    if (!user) {
      error_ = QStringLiteral("no unprivileged user to run sway (useradd failed)");
      return false;
    }
    // The runtime folder is the bench's own and belongs to the user that runs sway.
    if (chown(folder.toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0) {
      error_ = QStringLiteral("cannot hand the runtime folder to the sway user");
      return false;
    }
    // The command becomes: setpriv --reuid=U --regid=G --clear-groups -- sway -c CONFIG. The "--"
    // ends setpriv's own options, so that sway's -c is not taken for one of them.
    arguments = QStringList{QStringLiteral("--reuid=%1").arg(user->pw_uid),
                            QStringLiteral("--regid=%1").arg(user->pw_gid), "--clear-groups",
                            "--", program} +
                arguments;
    program = QStringLiteral("setpriv");
  }
  QProcessEnvironment environment = sessionEnvironment();
  // No monitor, graphics card or input device is needed: outputs exist in memory, drawing is done
  // in software, and an empty set of input devices is accepted.
  environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
  environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
  environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
  return startSession(program, arguments, environment) && startWaylandInput();
}

// The environment of the compositor itself and of the services beside it; its clients get
// environment(). The folders all lie in windowManagerFolder_, which therefore has to exist before
// this is called.
QProcessEnvironment XvfbBench::sessionEnvironment() const {
  const QString folder = QString::fromStdString(windowManagerFolder_->path());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With the machine's own displays left in, a compositor or its programs could attach to the
  // session the tests were started from.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "QT_QPA_PLATFORM"}) {
    environment.remove(QString::fromLatin1(name));
  }
  // The compositor puts its Wayland socket here, which lets startSession build the socket's full
  // path from the folder.
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
  environment.insert(QStringLiteral("HOME"), folder);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + "/config");
  environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + "/data");
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder + "/cache");
  // Only startMutter and startKwin make a bus, and they do so before asking for this environment.
  // The private bus then stands in for the system bus too.
  if (bus_) {
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus_->address());
  }
  return environment;
}

// Runs a compositor until its announcing script has written the displays, then connects to its
// XWayland. On success display_, waylandDisplay_ and connection_ are set; on failure connection_
// is null, which makes isRunning() false.
bool XvfbBench::startSession(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment) {
  ensureX11SocketFolder();
  const QString folder = QString::fromStdString(windowManagerFolder_->path());
  QStringList displays;
  // On a starved machine a compositor now and then stays stuck in its start, running but
  // never announcing its displays: it is started again, up to three times in all.
  for (int attempt = 0; attempt < 3 && displays.size() != 2; ++attempt) {
    // The stuck process has to go before its successor starts, since both use the same folder and
    // log.
    windowManager_.reset();
    windowManager_ =
        std::make_unique<BenchProcess>(program, arguments, environment, folder + "/log");
    if (!windowManager_->waitForStarted()) return false;
    waitUntil(
        [&] {
          QFile file(folder + "/displays");
          if (file.open(QIODevice::ReadOnly)) {
            // The content "wayland-1 :1\n" splits into two parts; fewer mean that there is nothing
            // usable yet. The line break stays on the second part and is trimmed below.
            displays = QString::fromLocal8Bit(file.readAll()).split(' ', Qt::SkipEmptyParts);
          }
          return displays.size() == 2 || !windowManager_->isRunning();
        },
        kServerStartMs);
    // Only a compositor that hangs is started again. One that ended by itself would most likely
    // end again, and its log tells why.
    if (displays.size() != 2 && !windowManager_->isRunning()) break;
  }
  if (displays.size() != 2) {
    QFile log(folder + "/log");
    log.open(QIODevice::ReadOnly);
    // The end of the log goes into the message, cut to 4000 bytes.
    error_ = QString::fromLatin1(name(options_.windowManager)) + " gave no displays: " +
             QString::fromLocal8Bit(log.readAll().right(4000));
    return false;
  }
  const QString wayland = displays[0].trimmed();
  // A plain socket name is relative to the runtime folder: "wayland-1" becomes the folder's path
  // with "/wayland-1" after it. A name that is already a path stays as it is.
  waylandDisplay_ = wayland.startsWith('/') ? wayland : folder + "/" + wayland;
  display_ = displays[1].trimmed().toLatin1();
  waitUntil(
      [&] {
        // A new connection each round, because an xcb connection that failed stays failed.
        connection_ = std::make_unique<XcbConnection>(display_);
        return connection_->isOpen();
      },
      kServerStartMs);
  if (!connection_->isOpen()) {
    // Dropped rather than kept broken: the other methods take a connection that is there for one
    // that works.
    connection_.reset();
    error_ = QStringLiteral("cannot connect to XWayland on ") + QString::fromLatin1(display_);
    return false;
  }
  return true;
}

// Brings up what mutter leans on before mutter itself: the bus, then its settings, then PipeWire
// and WirePlumber. The remote desktop comes last, as mutter offers it on the bus.
bool XvfbBench::startMutter() {
  if (!isInstalled(WindowManager::mutter)) {
    error_ = QStringLiteral("mutter, Xwayland, dbus-daemon, PipeWire or GStreamer is missing");
    return false;
  }
  windowManagerFolder_ = std::make_unique<TempDir>();
  const QString folder = QString::fromStdString(windowManagerFolder_->path());
  bus_ = std::make_unique<PrivateBus>();
  if (!bus_->isRunning()) {
    error_ = QStringLiteral("no session bus: ") + bus_->error();
    return false;
  }
  QProcessEnvironment environment = sessionEnvironment();
  if (options_.xwaylandGrabsAllowed) {
    // Settings in a key file of the bench's, which the application reads (and may write) too.
    settingsHome_ = folder + "/config";
    // This is the XDG_CONFIG_HOME that sessionEnvironment() gives, so mutter finds the key file
    // there. With settingsHome_ set, environment() names the same folder and backend.
    std::filesystem::create_directories((settingsHome_ + "/glib-2.0/settings").toStdString());
    QFile keyfile(settingsHome_ + "/glib-2.0/settings/keyfile");
    if (!keyfile.open(QIODevice::WriteOnly) ||
        keyfile.write("[org/gnome/mutter/wayland]\nxwayland-allow-grabs=true\n") < 0) {
      error_ = QStringLiteral("cannot write mutter's settings");
      return false;
    }
    keyfile.close();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
  } else {
    // Settings in memory: nothing of the machine's is read, nothing is written.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
  }
  // Screen casts go through a PipeWire of the bench's, linked by its WirePlumber.
  pipeWire_ = std::make_unique<BenchProcess>(QStringLiteral("pipewire"), QStringList{},
                                             environment, folder + "/pipewire.log");
  // A started process does not yet accept clients. PipeWire's socket in the runtime folder shows
  // that it is listening, and WirePlumber and mutter connect to it there.
  if (!pipeWire_->waitForStarted() ||
      !waitUntil([&] { return QFile::exists(folder + "/pipewire-0"); }, kServerStartMs)) {
    error_ = QStringLiteral("PipeWire did not start");
    return false;
  }
  wirePlumber_ = std::make_unique<BenchProcess>(QStringLiteral("wireplumber"), QStringList{},
                                                environment, folder + "/wireplumber.log");
  // One virtual monitor of the screen's size. What follows "--" is the program mutter runs in its
  // session, here the script that announces the displays and then stays.
  if (!startSession(QStringLiteral("mutter"),
                    {"--wayland", "--headless", "--virtual-monitor",
                     QStringLiteral("%1x%2")
                         .arg(options_.screenSize.width())
                         .arg(options_.screenSize.height()),
                     "--", "sh", announceDisplays(folder, /*stay=*/true)},
                    environment)) {
    return false;
  }
  // Made before the wait, because the message on failure asks it for its error even when the name
  // did not appear on the bus.
  remoteDesktop_ = std::make_unique<MutterRemoteDesktop>(
      bus_->connection(QStringLiteral("bench-remote-desktop")), options_.screenSize, environment);
  // Asked for in turns of a second until the larger limit is reached. start() is called only once
  // the name is there.
  if (!waitUntil([&] { return bus_->waitForName(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), 1000); },
                 kServerStartMs) ||
      !remoteDesktop_->start()) {
    error_ = QStringLiteral("mutter's remote desktop: ") + remoteDesktop_->error();
    return false;
  }
  return true;
}

// Like startMutter it needs a bus of its own, here for the screenshots that grabKwin asks for.
// Input goes through the same helper client as under sway.
bool XvfbBench::startKwin() {
  if (!isInstalled(WindowManager::kwin)) {
    error_ = QStringLiteral("kwin_wayland, Xwayland or dbus-daemon is missing");
    return false;
  }
  windowManagerFolder_ = std::make_unique<TempDir>();
  const QString folder = QString::fromStdString(windowManagerFolder_->path());
  bus_ = std::make_unique<PrivateBus>();
  if (!bus_->isRunning()) {
    error_ = QStringLiteral("no session bus: ") + bus_->error();
    return false;
  }
  // The packaged program carries a file capability (to raise its scheduling priority) that a
  // container may refuse to execute; a copy has none. kwin finds its plugins by its name.
  std::filesystem::create_directories((folder + "/bin").toStdString());
  // The copy keeps the program's file name, under a folder of its own.
  const QString kwin = folder + "/bin/kwin_wayland";
  if (!QFile::copy(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")), kwin) ||
      !QFile::setPermissions(kwin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    error_ = QStringLiteral("cannot copy kwin_wayland");
    return false;
  }
  // Two virtual desktops, as a workspace switch needs; kwin starts with one.
  windowManagerFolder_->write("config/kwinrc", "[Desktops]\nNumber=2\nRows=1\n");
  // XDG_CONFIG_HOME is the "config" folder in here, so the kwinrc just written is the one kwin
  // reads.
  QProcessEnvironment environment = sessionEnvironment();
  // Screenshots and fake input for the bench, which is no program kwin knows.
  environment.insert(QStringLiteral("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
  environment.insert(QStringLiteral("KWIN_WAYLAND_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
  // kwin ends when the program given last ends, hence the script that stays. Its size options take
  // the two sides as separate arguments.
  if (!startSession(kwin,
                    QStringList{"--virtual", "--xwayland", "--no-lockscreen", "--width",
                                QString::number(options_.screenSize.width()), "--height",
                                QString::number(options_.screenSize.height()),
                                "--exit-with-session", announceDisplays(folder, /*stay=*/true)},
                    environment)) {
    return false;
  }
  return startWaylandInput();
}

// Starts the helper that turns command lines into compositor input. It is given the screen's size
// because absolute positions are sent as a share of it, and it needs waylandDisplay_, so a session
// has to be up.
bool XvfbBench::startWaylandInput() {
  waylandInput_ = std::make_unique<BenchProcess>(
      qEnvironmentVariable("TAMBERLYN_WAYLAND_INPUT"),
      QStringList{QString::number(options_.screenSize.width()),
                  QString::number(options_.screenSize.height())},
      this->environment());
  if (!waitForLine(*waylandInput_, "ready", kServerStartMs)) {
    error_ = QStringLiteral("the Wayland pointer and keyboard did not start");
    return false;
  }
  // Until the pointer first moves, sway tiles an X11 window that asks to be full-screen.
  return waylandInput(QStringLiteral("move %1 %2")
                          .arg(options_.screenSize.width() / 2)
                          .arg(options_.screenSize.height() / 2)
                          .toLatin1());
}

// Sends one command and waits for its answer. The helper answers after a roundtrip, so by the time
// this returns true the compositor has handled the input and the next step of a test can build on
// it.
bool XvfbBench::waylandInput(const QByteArray& command) const {
  if (!waylandInput_ || !waylandInput_->isRunning()) return false;
  waylandInput_->process().write(command + '\n');
  return waitForLine(*waylandInput_, "ok", kCommandMs);
}

// For clients that are to be native Wayland ones: without DISPLAY a toolkit cannot fall back to
// XWayland.
QProcessEnvironment XvfbBench::waylandEnvironment() const {
  QProcessEnvironment environment = this->environment();
  environment.remove(QStringLiteral("DISPLAY"));
  return environment;
}

bool XvfbBench::swaymsg(const QStringList& arguments) const {
  // The socket's name holds numbers that differ from run to run, so it is found by pattern.
  // QDir::System is needed, because sockets are not listed as plain files.
  const QStringList sockets = QDir(QString::fromStdString(windowManagerFolder_->path()))
                                  .entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
  if (sockets.isEmpty()) return false;
  QProcess message;
  message.setProcessEnvironment(environment());
  message.start(QStringLiteral("swaymsg"),
                QStringList{"-s", QString::fromStdString(windowManagerFolder_->file(
                                      sockets.first().toStdString()))} +
                    arguments);
  return message.waitForFinished(kCommandMs) && message.exitCode() == 0;
}

// Counts from 0, as the property does; -1 when the property is missing or not a single 32-bit
// number.
int XvfbBench::currentWorkspace() const {
  xcb_connection_t* c = connection_->get();
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, connection_->root(), connection_->atom("_NET_CURRENT_DESKTOP"),
                       XCB_ATOM_CARDINAL, 0, 1),
      nullptr);
  int result = -1;
  if (reply && xcb_get_property_value_length(reply) == 4) {
    result = static_cast<int>(*static_cast<const uint32_t*>(xcb_get_property_value(reply)));
  }
  free(reply);
  return result;
}

// `index` counts from 0. sway and i3 name their workspaces from 1, so index 1 asks them for
// workspace "2", while xdotool takes the index as it is. Except under sway, success means that the
// root window's property has followed.
bool XvfbBench::switchWorkspace(int index) {
  if (!windowManager_ || !windowManager_->isRunning()) return false;
  // sway says nothing of workspaces on the root; its answer is enough.
  if (options_.windowManager == WindowManager::sway) {
    return swaymsg({"workspace", "number", QString::number(index + 1)});
  }
  bool asked = false;
  if (options_.windowManager == WindowManager::i3) {
    QProcess message;
    message.setProcessEnvironment(environment());
    message.start(QStringLiteral("i3-msg"),
                  {"-s", QString::fromStdString(windowManagerFolder_->file("ipc")), "workspace",
                   "number", QString::number(index + 1)});
    asked = message.waitForFinished(kCommandMs) && message.exitCode() == 0;
  } else {
    asked = xdotool({"set_desktop", QString::number(index)});
  }
  // The request is answered before the switch need have happened, so the property is polled as
  // well.
  return asked && waitUntil([&] { return currentWorkspace() == index; }, kServerStartMs);
}

uint32_t XvfbBench::focusedWindow() const {
  if (!connection_) return 0;
  xcb_connection_t* c = connection_->get();
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const uint32_t focus = reply ? reply->focus : 0;
  free(reply);
  // The values 0 and 1 stand for no focus and for focus that follows the pointer. Neither is a
  // window, and both come out as 0.
  return focus > XCB_INPUT_FOCUS_POINTER_ROOT ? focus : 0;
}

// The position among the root's children, which X lists from bottom to top: of two windows the one
// with the larger index is above. -1 when the window is gone or cannot be found.
int XvfbBench::stackingIndex(uint32_t window) const {
  if (!connection_) return -1;
  xcb_connection_t* c = connection_->get();
  // A managed window stands where the window manager's frame around it stands.
  for (int depth = 0; depth < 8; ++depth) {
    auto up = ownXcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    // No answer means that the window no longer exists; no parent means that it is the root
    // itself.
    if (!up || up->parent == XCB_WINDOW_NONE) return -1;
    // `window` is now a direct child of the root, the frame or the window itself, and can be
    // looked for in the root's list.
    if (up->parent == connection_->root()) break;
    window = up->parent;
  }
  auto tree = ownXcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, connection_->root()), nullptr));
  if (!tree) return -1;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    // The list is fetched after the climb, so a window destroyed in between is simply not found.
    if (children[i] == window) return i;
  }
  return -1;
}

bool XvfbBench::isRunning() const {
  // Under sway the X server is sway's XWayland.
  const BenchProcess* server =
      isWaylandCompositor(options_.windowManager) ? windowManager_.get() : server_.get();
  // The connection counts too: while a server is still starting this is false, and the methods
  // that begin with this test then do nothing.
  return server && server->isRunning() && connection_;
}

// Starts Xvfb, learns its display number from its standard output and connects. error_ is set on
// each failing path, and connection_ is left set only when it is open.
bool XvfbBench::startServer() {
  // Width, height and depth, such as 1280x800x24. rootPixelsReadable later insists on the 24.
  const QString size =
      QStringLiteral("%1x%2x24").arg(options_.screenSize.width()).arg(options_.screenSize.height());
  // -displayfd: the server picks a free display and writes its number once it accepts
  // clients. -br: a black root instead of the stipple, so screenshots compare cleanly.
  server_ = std::make_unique<BenchProcess>(
      QStringLiteral("Xvfb"),
      QStringList{"-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp", "-br", "-noreset"},
      QProcessEnvironment::systemEnvironment());
  if (!server_->waitForStarted()) {
    error_ = QStringLiteral("Xvfb did not start");
    return false;
  }
  QProcess& process = server_->process();
  QByteArray number;
  QElapsedTimer timer;
  timer.start();
  // The number may arrive in pieces, so reading goes on until the line break. Waiting in halves of
  // a second lets a server that died end the loop early.
  while (!number.contains('\n') && timer.elapsed() < kServerStartMs && server_->isRunning()) {
    process.waitForReadyRead(500);
    number += process.readAllStandardOutput();
  }
  number = number.trimmed();
  // Empty when the server ended or the time ran out before it wrote anything.
  if (number.isEmpty()) {
    error_ = QStringLiteral("Xvfb gave no display");
    return false;
  }
  // An answer of "99\n" gives the display ":99".
  display_ = ":" + number;
  connection_ = std::make_unique<XcbConnection>(display_);
  if (!connection_->isOpen()) {
    connection_.reset();
    error_ = QStringLiteral("cannot connect to ") + QString::fromLatin1(display_);
    return false;
  }
  return true;
}

// The environment for clients of the bench: the machine's own, with the displays replaced. Before
// a server has announced itself display_ is still empty, so this is of use only after the start.
QProcessEnvironment XvfbBench::environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
  // On a plain Xvfb it stays removed, which keeps clients away from a compositor of the machine's
  // session.
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  if (!waylandDisplay_.isEmpty()) {
    // An absolute socket path: the programs of the bench need no runtime folder of sway's.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay_);
  }
  if (!settingsHome_.isEmpty()) {
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsHome_);
  }
  return environment;
}

// A compositing manager owns a selection named after its screen, _NET_WM_CM_S0 on screen 0. Asking
// for the owner finds one whoever started it.
bool XvfbBench::isCompositorRunning() const {
  if (!connection_) return false;
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(connection_->screenNumber());
  return selectionOwner(*connection_, connection_->atom(name.constData())) != XCB_WINDOW_NONE;
}

// Returns once xcompmgr owns the screen's selection, not merely once its process runs. Calling it
// again while it runs changes nothing.
bool XvfbBench::startCompositor() {
  if (!isRunning()) return false;
  if (compositor_ && compositor_->isRunning()) return true;
  compositor_ = std::make_unique<BenchProcess>(QStringLiteral("xcompmgr"), QStringList{},
                                               environment(), QProcess::nullDevice());
  if (!compositor_->waitForStarted()) return false;
  return waitUntil([this] { return isCompositorRunning(); }, kServerStartMs);
}

bool XvfbBench::stopCompositor() {
  if (!compositor_) return true;
  const bool stopped = compositor_->stop();
  compositor_.reset();
  // The server gives up the selection when the client's connection closes, which may be noticed a
  // little after the process ended.
  return stopped && waitUntil([this] { return !isCompositorRunning(); }, kServerStartMs);
}

// Runs the program named by TAMBERLYN_APP with a home, settings and runtime folder of its own, so
// runs do not see each other's files. An application still running is stopped first. The
// environment is built in layers, later ones winning: environment(), the folders and buses set
// here, then `extra`.
bool XvfbBench::startApplication(const QStringList& arguments, const QProcessEnvironment& extra) {
  if (!isRunning()) return false;
  stopApplication();
  const QString program = qEnvironmentVariable("TAMBERLYN_APP");
  if (program.isEmpty()) {
    error_ = QStringLiteral("TAMBERLYN_APP is not set");
    return false;
  }
  applicationFolders_ = std::make_unique<TempDir>();
  const QString root = QString::fromStdString(applicationFolders_->path());
  QProcessEnvironment environment = this->environment();
  // Each variable is paired with its folder below the application's root. applicationHome() and
  // applicationSupportDir() return two of these paths and have to agree with this table.
  const std::pair<const char*, const char*> folders[] = {{"HOME", "/home"},
                                                         {"XDG_CONFIG_HOME", "/config"},
                                                         {"XDG_DATA_HOME", "/data"},
                                                         {"XDG_CACHE_HOME", "/cache"},
                                                         {"XDG_STATE_HOME", "/state"},
                                                         {"XDG_RUNTIME_DIR", "/runtime"},
                                                         {"TAMBERLYN_SUPPORT_DIR", "/support"}};
  for (const auto& [name, folder] : folders) {
    std::filesystem::create_directories((root + folder).toStdString());
    environment.insert(QString::fromLatin1(name), root + folder);
  }
  // The XDG rules want the runtime folder open to its owner alone, and programs may refuse one
  // that is not.
  std::filesystem::permissions((root + "/runtime").toStdString(),
                               std::filesystem::perms::owner_all);
  // The application is run as an X11 client under the Wayland compositors too, through their
  // XWayland.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Never the machine's own session, system or accessibility bus.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + root + "/runtime/no-bus");
  // No socket is made at this path, so a connection attempt fails at once instead of reaching the
  // real bus.
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + root + "/runtime/no-bus");
  environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
  // Nor the machine's sound server; a test that wants one passes its own PULSE_SERVER.
  environment.insert(QStringLiteral("PULSE_SERVER"),
                     QStringLiteral("unix:") + root + "/runtime/no-sound");
  // A sway session's programs find its IPC socket in SWAYSOCK.
  if (options_.windowManager == WindowManager::sway) {
    const QStringList sockets = QDir(QString::fromStdString(windowManagerFolder_->path()))
                                    .entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
    if (!sockets.isEmpty()) {
      environment.insert(QStringLiteral("SWAYSOCK"),
                         QString::fromStdString(
                             windowManagerFolder_->file(sockets.first().toStdString())));
    }
  }
  // Comes last so that a test can replace any of the values above.
  for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));

  // Its output goes to a file in the same folder, where applicationOutput() reads it.
  application_ =
      std::make_unique<BenchProcess>(program, arguments, environment, root + "/output.log");
  if (!application_->waitForStarted()) {
    error_ = QStringLiteral("the application did not start: ") + program;
    return false;
  }
  return true;
}

bool XvfbBench::isApplicationRunning() const { return application_ && application_->isRunning(); }

qint64 XvfbBench::applicationPid() const { return application_ ? application_->pid() : 0; }

bool XvfbBench::signalApplication(int signalNumber) const {
  const qint64 pid = applicationPid();
  // A pid of 0 has to be kept from kill(), which would signal the whole process group of the
  // tests.
  return pid > 0 && ::kill(pid_t(pid), signalNumber) == 0;
}

int XvfbBench::applicationExitCode() const {
  return application_ ? application_->exitCode() : -1;
}

// Can be read while the application runs and after it stopped, since the folder stays until the
// next start or the end of the bench.
QString XvfbBench::applicationOutput() const {
  if (!applicationFolders_) return {};
  return QString::fromStdString(readFile(applicationFolders_->file("output.log")));
}

QString XvfbBench::applicationHome() const {
  return applicationFolders_ ? QString::fromStdString(applicationFolders_->path()) + "/home"
                             : QString();
}

QString XvfbBench::applicationSupportDir() const {
  return applicationFolders_ ? QString::fromStdString(applicationFolders_->path()) + "/support"
                             : QString();
}

// Keeps the process object, so the exit code can still be asked for afterwards. True when there
// was nothing to stop.
bool XvfbBench::stopApplication() {
  if (!application_) return true;
  return application_->stop();
}

// Runs xdotool on the bench's display and waits for it to end. `output` is filled in even when the
// exit code tells of a failure, but left alone on a timeout.
bool XvfbBench::xdotool(const QStringList& arguments, QString* output) const {
  if (!isRunning()) return false;
  QProcess process;
  process.setProcessEnvironment(environment());
  process.start(QStringLiteral("xdotool"), arguments);
  if (!process.waitForFinished(kCommandMs)) {
    process.kill();
    // Waits for the killed process to be gone, as a QProcess destroyed while running complains.
    process.waitForFinished();
    return false;
  }
  if (output) *output = QString::fromLocal8Bit(process.readAllStandardOutput());
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The ids of matching windows in the order xdotool prints them; empty when nothing matches and
// also when xdotool fails.
std::vector<uint32_t> XvfbBench::windows(const QString& pattern, WindowMatch match,
                                         bool onlyVisible) const {
  QStringList arguments{"search"};
  if (onlyVisible) arguments << "--onlyvisible";
  arguments << (match == WindowMatch::byClass ? "--class" : "--name") << pattern;
  QString output;
  // xdotool exits with 1 when nothing matches.
  xdotool(arguments, &output);
  std::vector<uint32_t> result;
  for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
    bool ok = false;
    // xdotool prints ids as decimal numbers. A line that is not a number is passed over.
    const uint32_t id = line.trimmed().toUInt(&ok);
    if (ok) result.push_back(id);
  }
  return result;
}

// Returns the first match, or 0 when none came within `ms`. When several windows match, the others
// are ignored.
uint32_t XvfbBench::waitForWindow(const QString& pattern, WindowMatch match, bool onlyVisible,
                                  int ms) const {
  uint32_t found = 0;
  waitUntil(
      [&] {
        const std::vector<uint32_t> ids = windows(pattern, match, onlyVisible);
        if (!ids.empty()) found = ids.front();
        return found != 0;
      },
      ms);
  return found;
}

// The window's inner area in screen coordinates, without its border; a null rectangle when it does
// not exist.
QRect XvfbBench::windowGeometry(uint32_t window) const {
  if (!connection_) return {};
  xcb_connection_t* c = connection_->get();
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (!geometry) return {};
  // The geometry's own position is relative to the parent, which may be a window manager's frame.
  // Translating the window's corner (0, 0) to the root gives the place on the screen.
  xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, connection_->root(), 0, 0), nullptr);
  QRect result;
  if (origin) result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  free(origin);
  free(geometry);
  return result;
}

// Sends one pointer event by the way that fits the display: mutter's remote desktop, the Wayland
// input client, or XTest on Xvfb. `detail` is the button's number, and `position` counts for
// motion only.
bool XvfbBench::fakeInput(uint8_t type, uint8_t detail, QPoint position) const {
  if (!isRunning()) return false;
  // XWayland's XTest stays inside the X server; a real pointer comes from the compositor.
  if (remoteDesktop_) {
    const bool done = type == XCB_MOTION_NOTIFY
                          ? remoteDesktop_->movePointer(position)
                          : remoteDesktop_->button(detail, type == XCB_BUTTON_PRESS);
    if (!done) qWarning("mutter refused the pointer: %s", qPrintable(remoteDesktop_->error()));
    return done;
  }
  if (waylandInput_) {
    if (type == XCB_MOTION_NOTIFY) {
      return waylandInput("move " + QByteArray::number(position.x()) + " " +
                          QByteArray::number(position.y()));
    }
    // Gives "press 1" or "release 1", with the same button numbers as X11.
    return waylandInput((type == XCB_BUTTON_PRESS ? "press " : "release ") +
                        QByteArray::number(detail));
  }
  xcb_connection_t* c = connection_->get();
  // The checked form waits for the server's verdict, so an event it refuses is reported here and
  // not later among the events.
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_test_fake_input_checked(c, type, detail, XCB_CURRENT_TIME, connection_->root(),
                                     static_cast<int16_t>(position.x()),
                                     static_cast<int16_t>(position.y()), XCB_NONE));
  free(error);
  return error == nullptr;
}

bool XvfbBench::movePointer(QPoint position) const {
  // For XTest a detail of 0 makes the motion absolute.
  if (!fakeInput(XCB_MOTION_NOTIFY, 0, position)) return false;
  // Remembered only after a move that worked, as the place from which glidePointer starts.
  // Movement by other means is not noticed.
  pointerAt_ = position;
  return true;
}

// Moves in even steps from the last known position. From (0, 0) to (100, 60) in 4 steps the
// pointer goes through (25, 15), (50, 30) and (75, 45) and ends on the target exactly.
bool XvfbBench::glidePointer(QPoint position, int steps) const {
  const QPoint from = pointerAt_;
  // At least one step, which also keeps the division below from being by zero.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    if (!movePointer(from + (position - from) * i / steps)) return false;
    // About a 60 Hz mouse's pace.
    QElapsedTimer step;
    step.start();
    waitUntil([&] { return step.elapsed() >= 16; }, 1000);
  }
  return true;
}

bool XvfbBench::click(QPoint position, int button) const {
  // Stops at the first part that fails, so no button is pressed at the wrong place after a refused
  // move.
  return movePointer(position) && pressButton(button) && releaseButton(button);
}

bool XvfbBench::pressButton(int button) const {
  // The empty point is not used: a button acts where the pointer is.
  return fakeInput(XCB_BUTTON_PRESS, static_cast<uint8_t>(button), {});
}

bool XvfbBench::releaseButton(int button) const {
  return fakeInput(XCB_BUTTON_RELEASE, static_cast<uint8_t>(button), {});
}

// Presses at `from`, moves with button 1 held and releases at `to`. From (10, 10) to (110, 10) in
// 5 steps the pointer stops at x 30, 50, 70, 90 and 110. Unlike glidePointer it does not pause
// between steps.
bool XvfbBench::drag(QPoint from, QPoint to, int steps) const {
  if (!movePointer(from) || !pressButton(1)) return false;
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    const QPoint step = from + (to - from) * i / steps;
    if (!movePointer(step)) return false;
  }
  return releaseButton(1);
}

// Takes xdotool's names, such as "ctrl+y", whichever way the keys go.
bool XvfbBench::key(const QString& keys) const {
  // Keys from the compositor reach Wayland and XWayland windows alike.
  if (remoteDesktop_) {
    if (remoteDesktop_->key(keys)) return true;
    qWarning("mutter refused the keys: %s", qPrintable(remoteDesktop_->error()));
    return false;
  }
  if (waylandInput_) return waylandInput("key " + keys.toLatin1());
  return xdotool({"key", keys});
}

// Unlike key(), this goes through xdotool under the compositors too.
bool XvfbBench::type(const QString& text) const { return xdotool({"type", text}); }

// Waits until the points have their expected colours in one and the same reading. A reading that
// failed comes back with the wrong length and counts as not yet.
bool XvfbBench::waitForPixels(const std::vector<std::pair<QPoint, QColor>>& expected,
                              int ms) const {
  std::vector<QPoint> points;
  for (const auto& entry : expected) points.push_back(entry.first);
  return waitUntil(
      [&] {
        const std::vector<QColor> colours = pixelsAt(points);
        if (colours.size() != expected.size()) return false;
        for (size_t i = 0; i < expected.size(); ++i) {
          // Compared exactly. QColor's comparison includes the colour model and the alpha, so an
          // expected colour has to be given as RGB; the same colour made from HSV does not match.
          if (colours[i] != expected[i].second) return false;
        }
        return true;
      },
      ms);
}

// True once two pictures of the area, taken at least 300 ms apart, are equal. Something that
// changes more slowly than that looks still.
bool XvfbBench::waitForStill(const QRect& area, int ms) const {
  QImage previous = grabArea(area);
  return waitUntil(
      [&] {
        QElapsedTimer apart;
        apart.start();
        waitUntil([&] { return apart.elapsed() >= 300; }, 1000);
        QImage next = grabArea(area);
        // Two failed grabs would compare as equal, so a null picture does not count as still.
        const bool still = !next.isNull() && next == previous;
        previous = std::move(next);
        return still;
      },
      ms);
}

// A null image when the screen could not be read, whichever way is taken.
QImage XvfbBench::grabScreen() const {
  if (!isRunning()) return {};
  // What the compositor shows, Wayland and X11 windows together.
  if (remoteDesktop_) return remoteDesktop_->grabScreen();
  if (options_.windowManager == WindowManager::kwin) return grabKwin();
  if (!waylandDisplay_.isEmpty()) {
    QProcess process;
    process.setProcessEnvironment(environment());
    // The "-" makes grim write the picture to its standard output.
    process.start(QStringLiteral("grim"), {"-t", "png", "-"});
    if (!process.waitForFinished(kCommandMs)) {
      process.kill();
      process.waitForFinished();
      return {};
    }
    // If grim failed there is no valid PNG to load, and the result is a null image.
    return QImage::fromData(process.readAllStandardOutput(), "PNG")
        .convertToFormat(QImage::Format_ARGB32);
  }
  return grabRoot();
}

// The picture has the size of `area` even where that reaches past the screen. On Xvfb just the
// part wanted is read; under a compositor the whole screen is taken and cut.
QImage XvfbBench::grabArea(const QRect& area) const {
  if (!readsRootWindow()) {
    const QImage screen = grabScreen();
    return screen.isNull() ? screen : screen.copy(area);
  }
  if (!isRunning() || area.isEmpty()) return {};
  const QImage part = grabRoot(area);
  // The same size means that the area lay wholly on the screen and nothing has to be filled in.
  if (part.isNull() || part.size() == area.size()) return part;
  // Partly off the screen: the rest is transparent, as QImage::copy leaves it.
  QImage whole(area.size(), QImage::Format_ARGB32);
  whole.fill(Qt::transparent);
  // Where the part read belongs in the whole. An area 100 wide starting at x = -10 yields a part
  // 90 wide, which goes in from column 10.
  const QPoint offset(std::max(0, -area.x()), std::max(0, -area.y()));
  for (int y = 0; y < part.height(); ++y) {
    // Both images are ARGB32 with four bytes a pixel, so rows can be copied as they are. Row by
    // row, because the widths differ.
    std::memcpy(whole.scanLine(y + offset.y()) + offset.x() * 4, part.constScanLine(y),
                size_t(part.width()) * 4);
  }
  return whole;
}

// One colour for each point, in the same order, or an empty list if the reading failed.
std::vector<QColor> XvfbBench::pixelsAt(const std::vector<QPoint>& points) const {
  std::vector<QColor> colours;
  if (!readsRootWindow()) {
    const QImage screen = grabScreen();
    if (screen.isNull()) return {};
    // A point outside the picture gives an invalid colour here, while on the root window it makes
    // the whole list empty.
    for (const QPoint& point : points) colours.push_back(screen.pixelColor(point));
    return colours;
  }
  if (!isRunning() || !rootPixelsReadable()) return {};
  spaceRootReads();
  // All the one-pixel reads go out before the first answer is awaited: one round trip.
  xcb_connection_t* c = connection_->get();
  std::vector<xcb_get_image_cookie_t> cookies;
  for (const QPoint& point : points) {
    cookies.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(),
                                    static_cast<int16_t>(point.x()),
                                    static_cast<int16_t>(point.y()), 1, 1, ~0u));
  }
  for (const xcb_get_image_cookie_t& cookie : cookies) {
    // The replies are collected in the order the requests were sent, which keeps colours and
    // points in step.
    xcb_get_image_reply_t* image = xcb_get_image_reply(c, cookie, nullptr);
    if (image && xcb_get_image_data_length(image) >= 4) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, xcb_get_image_data(image), sizeof pixel);
      colours.push_back(QColor::fromRgb(pixel | 0xff000000u));
    }
    free(image);
  }
  connection_->drainLater();
  // A missing reply would shift the colours after it to the wrong points, so an incomplete list is
  // thrown away.
  if (colours.size() != points.size()) colours.clear();
  return colours;
}

// True on Xvfb, with or without a window manager. Under a Wayland compositor the root window
// belongs to XWayland and does not hold what the screen shows.
bool XvfbBench::readsRootWindow() const {
  return !remoteDesktop_ && options_.windowManager != WindowManager::kwin &&
         waylandDisplay_.isEmpty();
}

// Asks kwin over the private bus for the screen and reads the raw pixels from a pipe. The reply
// describes their layout. A null image when the call fails or the pixels fall short.
QImage XvfbBench::grabKwin() const {
  // kwin writes the raw pixels into a pipe after it answered, and closes it.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  QDBusMessage reply;
  {
    // The message holds a copy of the pipe's write end: it goes before the pipe is read, or
    // the read never ends.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureArea"));
    call.setArguments({0, 0, uint(options_.screenSize.width()),
                       uint(options_.screenSize.height()),
                       QVariantMap{{QStringLiteral("native-resolution"), true}},
                       QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))});
    reply = bus_->connection(QStringLiteral("bench-screenshot"))
                .call(call, QDBus::Block, kCommandMs);
  }
  ::close(ends[1]);
  QFile pixels;
  QByteArray data;
  // readAll returns when no write end is open any more, so our own copies have to be closed by
  // now. After a refused call there is nothing to read, and the read end is simply closed.
  if (reply.type() == QDBusMessage::ReplyMessage &&
      pixels.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    data = pixels.readAll();
  } else {
    ::close(ends[0]);
  }
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const QVariantMap result = qdbus_cast<QVariantMap>(reply.arguments().first());
  const int width = result.value(QStringLiteral("width")).toInt();
  const int height = result.value(QStringLiteral("height")).toInt();
  const int stride = result.value(QStringLiteral("stride")).toInt();
  const auto format = static_cast<QImage::Format>(result.value(QStringLiteral("format")).toInt());
  // QImage takes the size on trust and would read past the end of short data. With a stride of
  // 5120 and 800 rows at least 4096000 bytes are needed.
  if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height) return {};
  const QImage image(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                     format);
  return image.convertToFormat(QImage::Format_ARGB32);
}

void XvfbBench::spaceRootReads() const {
  // Each read goes through the X server, which also serves the application and the
  // compositor, so reads are spaced at least kGrabSpacingMs apart: a poll in a tight loop
  // would starve them on a busy machine.
  constexpr qint64 kGrabSpacingMs = 60;
  // Before the first read the timer is invalid, and the full spacing counts as already passed.
  const qint64 since = sinceGrab_.isValid() ? sinceGrab_.elapsed() : kGrabSpacingMs;
  // When 20 ms have passed since the last read, this sleeps for the other 40. It blocks the
  // thread, so no events are handled meanwhile.
  if (since < kGrabSpacingMs) QThread::msleep(static_cast<unsigned long>(kGrabSpacingMs - since));
  // Started after the sleep, so the next spacing is counted from this read.
  sinceGrab_.start();
}

bool XvfbBench::rootPixelsReadable() const {
  // Every server the bench runs keeps a 24-bit screen as 32-bit pixels in the machine's byte
  // order; anything else is read as no picture rather than as wrong colours.
  xcb_connection_t* c = connection_->get();
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  if (!screen || screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
    return false;
  }
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
       xcb_format_next(&formats)) {
    // The server lists how many bits a pixel of each depth takes in memory; 24-bit colour could
    // also be packed into 24.
    if (formats.data->depth == 24) return formats.data->bits_per_pixel == 32;
  }
  return false;
}

// Reads `area` of the root window, cut to the screen, or the whole screen for a null rectangle.
// grabArea turns empty areas away first, so one of those does not become the whole screen.
QImage XvfbBench::grabRoot(QRect area) const {
  // The root window holds what the screen shows: a compositing manager paints the redirected
  // windows, translucent ones blended, into it. Read in this process: a poll for pixels may
  // read many times a second.
  if (!rootPixelsReadable()) return {};
  spaceRootReads();
  xcb_connection_t* c = connection_->get();
  // The screen's size now: a test may have resized it since the connection was made.
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, connection_->root()), nullptr);
  if (!geometry) return {};
  const QRect screenArea(0, 0, geometry->width, geometry->height);
  free(geometry);
  // The server refuses an image request that reaches outside the window, hence the cut. An area
  // wholly off the screen ends up empty and gives a null image.
  area = area.isNull() ? screenArea : area.intersected(screenArea);
  if (area.isEmpty()) return {};
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(),
                    static_cast<int16_t>(area.x()), static_cast<int16_t>(area.y()),
                    static_cast<uint16_t>(area.width()), static_cast<uint16_t>(area.height()), ~0u),
      nullptr);
  connection_->drainLater();
  if (!image) return {};
  const int width = area.width();
  const int height = area.height();
  QImage picture;
  // At 32 bits a pixel rows have no padding: 100 by 50 pixels are 20000 bytes. A shorter reply
  // leaves `picture` null.
  if (xcb_get_image_data_length(image) >= width * height * 4) {
    picture = QImage(width, height, QImage::Format_ARGB32);
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    for (int y = 0; y < height; ++y) {
      auto* line = reinterpret_cast<uint32_t*>(picture.scanLine(y));
      // The byte above the 24 colour bits is undefined: the screen is opaque.
      for (int x = 0; x < width; ++x) line[x] = pixels[y * width + x] | 0xff000000u;
    }
  }
  free(image);
  return picture;
}

// Waits for at least `count` presses since the window was made, not for that many new ones.
// Further presses do no harm.
bool ReceivingWindow::waitForPresses(int count, int ms) const {
  return waitUntil([&] { return presses().size() >= count; }, ms);
}

bool ReceivingWindow::waitForKeys(int count, int ms) const {
  return waitUntil([&] { return keys().size() >= count; }, ms);
}

// A plain X11 window on a connection of its own that records presses and key names as they arrive.
// Returns early when the display cannot be reached, before any window is made.
BenchWindow::BenchWindow(const XvfbBench& bench, const QRect& geometry, const QColor& fill,
                         bool fullscreen)
    : connection_(std::make_unique<XcbConnection>(bench.display())) {
  if (!connection_->isOpen()) return;
  xcb_connection_t* c = connection_->get();
  const xcb_setup_t* setup = xcb_get_setup(c);
  // The table below holds one symbol for each keycode from this one on, so a key is found at its
  // code minus this. From 8 to 255 that makes 248 entries.
  firstKeycode_ = setup->min_keycode;
  if (auto mapping = ownXcbReply(xcb_get_keyboard_mapping_reply(
          c,
          xcb_get_keyboard_mapping(c, setup->min_keycode,
                                   static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
          nullptr))) {
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // The server sends several symbols for each key in a row, and the first is the one without
    // modifiers. With 7 a key, entries 0, 7, 14 and so on are kept. A count of 0 would make this
    // loop endless, hence the test.
    for (int i = 0; perKeycode > 0 && i < length; i += perKeycode) keysyms_.push_back(symbols[i]);
  }
  window_ = xcb_generate_id(c);
  // The values have to stand in the order of their mask bits, background before event mask. The
  // alpha byte is cut off the colour.
  const uint32_t values[] = {
      fill.rgb() & 0xFFFFFF,
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(),
                    static_cast<int16_t>(geometry.x()), static_cast<int16_t>(geometry.y()),
                    static_cast<uint16_t>(geometry.width()),
                    static_cast<uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  fullscreen_ = fullscreen;
  if (fullscreen) {
    // Set before the window is mapped, since a window manager reads the property at that moment.
    // Afterwards the change has to be asked for with a message, as isViewable does.
    const xcb_atom_t state = connection_->atom("_NET_WM_STATE_FULLSCREEN");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, connection_->atom("_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 1, &state);
  }
  xcb_map_window(c, window_);
  connection_->listen([this](const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client; without it both kinds have the same type.
    const int type = event.response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS) {
      const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
      presses_.push_back({QPoint(press.root_x, press.root_y), press.detail});
    } else if (type == XCB_KEY_PRESS) {
      const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
      // A code below the first one wraps round to a huge index and fails the size test below,
      // leaving the name "unknown".
      const size_t index = static_cast<size_t>(press.detail - firstKeycode_);
      char name[64] = "unknown";
      if (index < keysyms_.size()) xkb_keysym_get_name(keysyms_[index], name, sizeof name);
      keys_.push_back(QString::fromLatin1(name));
    }
  });
  // Makes sure that the server has handled the window's creation before a test goes on.
  sync();
}

BenchWindow::~BenchWindow() = default;

bool BenchWindow::hasKeyboardFocus() const {
  xcb_connection_t* c = connection_->get();
  auto focus = ownXcbReply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  // Waiting for a reply can also take events off the socket into xcb's own queue, where no notice
  // from the socket will announce them.
  connection_->drainLater();
  return focus && focus->focus == window_;
}

// For a full-screen window mapped is not enough: it also has to cover the screen. While it does
// not, each call asks the window manager again, so this is meant to be polled.
bool BenchWindow::isViewable() const {
  xcb_connection_t* c = connection_->get();
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window_), nullptr);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  free(attributes);
  if (!viewable || !fullscreen_) {
    connection_->drainLater();
    return viewable;
  }
  // The size here is the one the screen had when this connection was made.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto geometry = ownXcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr));
  auto origin = ownXcbReply(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window_, connection_->root(), 0, 0), nullptr));
  const bool covers = geometry && origin && origin->dst_x == 0 && origin->dst_y == 0 &&
                      geometry->width == screen->width_in_pixels &&
                      geometry->height == screen->height_in_pixels;
  // Asked once the window manager has mapped it, whatever its size: a window manager may
  // tile it after it was seen covering the screen at its first size.
  if (!covers || !askedForFullscreenAgain_) {
    // Asked at least once, even when the window already covers the screen, and again on each call
    // for as long as it does not.
    askedForFullscreenAgain_ = true;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = connection_->atom("_NET_WM_STATE");
    const uint32_t kAdd = 1, kFromApplication = 1;
    // The EWMH message: the action, the state, no second state, and the kind of sender. The slots
    // not set here are 0 from the initializer.
    message.data.data32[0] = kAdd;
    message.data.data32[1] = connection_->atom("_NET_WM_STATE_FULLSCREEN");
    message.data.data32[3] = kFromApplication;
    // Sent to the root with these two masks so that it reaches the window manager, which listens
    // for them there.
    xcb_send_event(c, 0, connection_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
  }
  connection_->drainLater();
  // What was measured before the request; its effect shows in a later call.
  return covers;
}

void BenchWindow::raise() {
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  // Without a sibling named, this asks for the top of the whole stack.
  xcb_configure_window(connection_->get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  sync();
}

// Waits until the server has handled what was sent before. It works through a client's requests in
// order, so the answer to any one of them will do, and this one has no side effects.
void BenchWindow::sync() {
  xcb_connection_t* c = connection_->get();
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  connection_->drainLater();
}

// Runs the native window as a separate process and returns once its first frame was shown or the
// wait ran out. The log in folder_ is the one way back from it: presses, keys and focus are read
// from there.
WaylandBenchWindow::WaylandBenchWindow(const XvfbBench& bench, const QColor& fill)
    : folder_(std::make_unique<TempDir>()) {
  if (!bench.isWayland()) {
    error_ = QStringLiteral("no Wayland compositor");
    return;
  }
  const QString log = QString::fromStdString(folder_->file("received"));
  // The colour goes over as six hexadecimal digits with leading zeros, so pure blue is "0000ff".
  process_ = std::make_unique<BenchProcess>(
      qEnvironmentVariable("TAMBERLYN_WAYLAND_WINDOW"),
      QStringList{QStringLiteral("%1").arg(fill.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')), log},
      bench.waylandEnvironment());
  shown_ = waitForLine(*process_, "ready", kServerStartMs);
  if (!shown_) error_ = QStringLiteral("the Wayland window did not show");
}

WaylandBenchWindow::~WaylandBenchWindow() = default;

// Reads the whole log afresh at each call, so the answers built on it are as recent as the last
// line the window wrote.
QStringList WaylandBenchWindow::logLines() const {
  return QString::fromStdString(readFile(folder_->file("received"))).split('\n', Qt::SkipEmptyParts);
}

QList<ReceivingWindow::Press> WaylandBenchWindow::presses() const {
  QList<Press> result;
  for (const QString& line : logLines()) {
    const QStringList words = line.split(' ');
    // A line such as "button 1 640 400" has four words; lines about focus and keys are passed
    // over.
    if (words.size() == 4 && words[0] == QLatin1String("button")) {
      // Full-screen at the origin: its coordinates are the screen's.
      result.push_back({QPoint(words[2].toInt(), words[3].toInt()), words[1].toInt()});
    }
  }
  return result;
}

QStringList WaylandBenchWindow::keys() const {
  QStringList result;
  for (const QString& line : logLines()) {
    // Drops the "key " in front: "key Return" becomes "Return".
    if (line.startsWith(QLatin1String("key "))) result.push_back(line.mid(4));
  }
  return result;
}

// Replays the log, so the last focus line decides. In, out, in gives true; a log without such
// lines gives false.
bool WaylandBenchWindow::hasKeyboardFocus() const {
  bool focused = false;
  for (const QString& line : logLines()) {
    if (line == QLatin1String("focus in")) focused = true;
    if (line == QLatin1String("focus out")) focused = false;
  }
  return focused;
}
