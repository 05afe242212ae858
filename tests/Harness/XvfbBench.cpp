#include "Harness/XvfbBench.h"

#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "Platform/XFixesSelectionWatch.h"
#include "Platform/XcbConnection.h"
#include "Harness/BenchProcess.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"

namespace {

// Generous: the suite runs in parallel with sanitizers on small machines.
constexpr int kStartMs = 30000;
constexpr int kCommandMs = 30000;
constexpr int kStopGraceMs = 5000;

}  // namespace

XvfbBench::XvfbBench() : XvfbBench(Options()) {}

XvfbBench::XvfbBench(const Options& options) : options_(options) {
  if (!isXvfbInstalled()) {
    error_ = QStringLiteral("Xvfb is not installed");
    return;
  }
  if (!startServer()) return;
  if (options_.compositor && !startCompositor()) error_ = QStringLiteral("xcompmgr did not start");
}

XvfbBench::~XvfbBench() {
  // The application and the compositor first: they are clients of the server.
  application_.reset();
  compositor_.reset();
  connection_.reset();
  server_.reset();
}

bool XvfbBench::isXvfbInstalled() {
  return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool XvfbBench::isRunning() const { return server_ && server_->isRunning() && connection_; }

bool XvfbBench::startServer() {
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
  while (!number.contains('\n') && timer.elapsed() < kStartMs && server_->isRunning()) {
    process.waitForReadyRead(500);
    number += process.readAllStandardOutput();
  }
  number = number.trimmed();
  if (number.isEmpty()) {
    error_ = QStringLiteral("Xvfb gave no display");
    return false;
  }
  display_ = ":" + number;
  connection_ = std::make_unique<XcbConnection>(display_);
  if (!connection_->isOpen()) {
    connection_.reset();
    error_ = QStringLiteral("cannot connect to ") + QString::fromLatin1(display_);
    return false;
  }
  return true;
}

QProcessEnvironment XvfbBench::environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  return environment;
}

bool XvfbBench::isCompositorRunning() const {
  if (!connection_) return false;
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(connection_->screenNumber());
  return selectionOwner(*connection_, connection_->atom(name.constData())) != XCB_WINDOW_NONE;
}

bool XvfbBench::startCompositor() {
  if (!isRunning()) return false;
  if (compositor_ && compositor_->isRunning()) return true;
  compositor_ = std::make_unique<BenchProcess>(QStringLiteral("xcompmgr"), QStringList{},
                                               environment(), QProcess::nullDevice());
  if (!compositor_->waitForStarted()) return false;
  return waitUntil([this] { return isCompositorRunning(); }, kStartMs);
}

bool XvfbBench::stopCompositor() {
  if (!compositor_) return true;
  const bool stopped = compositor_->stop();
  compositor_.reset();
  return stopped && waitUntil([this] { return !isCompositorRunning(); }, kStartMs);
}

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
  std::filesystem::permissions((root + "/runtime").toStdString(),
                               std::filesystem::perms::owner_all);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Never the machine's own session, system or accessibility bus.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + root + "/runtime/no-bus");
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + root + "/runtime/no-bus");
  environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
  // Nor the machine's sound server; a test that wants one passes its own PULSE_SERVER.
  environment.insert(QStringLiteral("PULSE_SERVER"),
                     QStringLiteral("unix:") + root + "/runtime/no-sound");
  for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));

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

bool XvfbBench::stopApplication() {
  if (!application_) return true;
  return application_->stop();
}

bool XvfbBench::xdotool(const QStringList& arguments, QString* output) const {
  if (!isRunning()) return false;
  QProcess process;
  process.setProcessEnvironment(environment());
  process.start(QStringLiteral("xdotool"), arguments);
  if (!process.waitForFinished(kCommandMs)) {
    process.kill();
    process.waitForFinished();
    return false;
  }
  if (output) *output = QString::fromLocal8Bit(process.readAllStandardOutput());
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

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
    const uint32_t id = line.trimmed().toUInt(&ok);
    if (ok) result.push_back(id);
  }
  return result;
}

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

QRect XvfbBench::windowGeometry(uint32_t window) const {
  if (!connection_) return {};
  xcb_connection_t* c = connection_->get();
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (!geometry) return {};
  xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, connection_->root(), 0, 0), nullptr);
  QRect result;
  if (origin) result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  free(origin);
  free(geometry);
  return result;
}

bool XvfbBench::fakeInput(uint8_t type, uint8_t detail, QPoint position) const {
  if (!isRunning()) return false;
  xcb_connection_t* c = connection_->get();
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_test_fake_input_checked(c, type, detail, XCB_CURRENT_TIME, connection_->root(),
                                     static_cast<int16_t>(position.x()),
                                     static_cast<int16_t>(position.y()), XCB_NONE));
  free(error);
  return error == nullptr;
}

bool XvfbBench::movePointer(QPoint position) const {
  return fakeInput(XCB_MOTION_NOTIFY, 0, position);
}

bool XvfbBench::click(QPoint position, int button) const {
  return movePointer(position) && pressButton(button) && releaseButton(button);
}

bool XvfbBench::pressButton(int button) const {
  return fakeInput(XCB_BUTTON_PRESS, static_cast<uint8_t>(button), {});
}

bool XvfbBench::releaseButton(int button) const {
  return fakeInput(XCB_BUTTON_RELEASE, static_cast<uint8_t>(button), {});
}

bool XvfbBench::drag(QPoint from, QPoint to, int steps) const {
  if (!movePointer(from) || !pressButton(1)) return false;
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    const QPoint step = from + (to - from) * i / steps;
    if (!movePointer(step)) return false;
  }
  return releaseButton(1);
}

bool XvfbBench::key(const QString& keys) const { return xdotool({"key", keys}); }

bool XvfbBench::type(const QString& text) const { return xdotool({"type", text}); }

QImage XvfbBench::grabScreen() const {
  if (!isRunning()) return {};
  QProcess process;
  process.setProcessEnvironment(environment());
  // ImageMagick reads what the screen shows; xwd would give translucent windows as black.
  process.start(QStringLiteral("import"),
                {"-display", QString::fromLatin1(display_), "-window", "root", "png:-"});
  if (!process.waitForFinished(kCommandMs)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return QImage::fromData(process.readAllStandardOutput(), "PNG")
      .convertToFormat(QImage::Format_ARGB32);
}

BenchWindow::BenchWindow(const XvfbBench& bench, const QRect& geometry, const QColor& fill)
    : connection_(std::make_unique<XcbConnection>(bench.display())) {
  if (!connection_->isOpen()) return;
  xcb_connection_t* c = connection_->get();
  window_ = xcb_generate_id(c);
  const uint32_t values[] = {fill.rgb() & 0xFFFFFF,
                             XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(),
                    static_cast<int16_t>(geometry.x()), static_cast<int16_t>(geometry.y()),
                    static_cast<uint16_t>(geometry.width()),
                    static_cast<uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, window_);
  connection_->listen([this](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_BUTTON_PRESS) return;
    const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
    presses_.push_back({QPoint(press.root_x, press.root_y), press.detail});
  });
  sync();
}

BenchWindow::~BenchWindow() = default;

void BenchWindow::raise() {
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection_->get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  sync();
}

void BenchWindow::sync() {
  xcb_connection_t* c = connection_->get();
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  connection_->drainLater();
}

bool BenchWindow::waitForPresses(int count, int ms) const {
  return waitUntil([&] { return presses_.size() >= count; }, ms);
}
