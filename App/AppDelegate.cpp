#include "AppDelegate.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QSettings>
#include <QThreadPool>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Agents/Hooks/HookInstaller.h"
#include "Agents/Sessions/AgentStore.h"
#include "Agents/Socket/ZizoduServer.h"
#include "AppModel.h"
#include "DesktopServices.h"
#include "LockScreen/LockScreenSpace.h"
#include "Notch/DesktopSources.h"
#include "Notch/IndicatorGate.h"
#include "Notch/IslandViews.h"
#include "Platform/IslandKeyGrab.h"
#include "Platform/KeyGrab.h"
#include "Platform/LoginItem.h"
#include "Notch/NotchManager.h"
#include "Notch/NotchWindowController.h"
#include "Notch/PopupWatcher.h"
#include "Notch/QuickIslandSurface.h"
#include "Notch/ScreenSource.h"
#include "Onboarding/OnboardingWindowController.h"
#include "Platform/ActivationPolicy.h"
#include "Platform/AppIcon.h"
#include "Platform/DisplayPresence.h"
#include "Platform/DragPasteboard.h"
#include "Platform/GlobalPointerMonitor.h"
#include "Platform/ProcessRunner.h"
#include "Platform/QuitDeadline.h"
#include "Platform/ScreenLockMonitor.h"
#include "Platform/SingleInstance.h"
#include "Platform/UnixSignals.h"
#include "Platform/UrlOpener.h"
#include "Preferences/Preferences.h"
#include "Runtime/Clock.h"
#include "Runtime/PartialFiles.h"
#include "Runtime/Scheduler.h"
#include "Runtime/SerialQueue.h"
#include "Runtime/WorkerThreads.h"
#include "Services/IslandService.h"
#include "Settings/AppActivation.h"
#include "Settings/SettingsWindowController.h"
#include "StatusItem.h"

Q_LOGGING_CATEGORY(lcApp, "tamberlyn.app")

namespace {

constexpr double kUpdateMessageDelay = 3.0;
// The settings window is made this long after start, hidden, once the island is drawn and
// the start-up work is done: its first opening then only draws it.
constexpr double kSettingsPrepareDelay = 4.0;
constexpr double kUpdateMessageSeconds = 5.0;
// From the end of the event loop to the end of the process, whatever a worker still waits on.
constexpr std::chrono::milliseconds kQuitGrace{700};
// From the SIGTERM quitting gives every helper still running to its SIGKILL.
constexpr std::chrono::milliseconds kHelperGrace{200};

// The longest the start of the model waits for the first frame of a window: only a window that
// is never drawn makes it wait that long.
constexpr int kFirstFrameWaitMs = 5000;

// Runs `then` once, on a later turn, after the first of the application's Qt Quick windows has
// shown its first frame (or after kFirstFrameWaitMs without one); at once when there is none.
void afterFirstFrame(QObject* owner, std::function<void()> then) {
  struct Pending {
    std::function<void()> then;
    std::vector<QMetaObject::Connection> frames;
  };
  auto pending = std::make_shared<Pending>(Pending{std::move(then), {}});
  const auto runOnce = [pending] {
    for (const auto& connection : pending->frames) QObject::disconnect(connection);
    if (auto run = std::exchange(pending->then, {})) run();
  };
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
      pending->frames.push_back(QObject::connect(quick, &QQuickWindow::frameSwapped, owner,
                                                 runOnce, Qt::QueuedConnection));
    }
  }
  if (pending->frames.empty()) {
    runOnce();
    return;
  }
  QTimer::singleShot(kFirstFrameWaitMs, owner, runOnce);
}

// The island's indicators stand still while the screen is locked.
void stopIndicatorsWhileLocked(QObject* owner) {
  auto* monitor = new ScreenLockMonitor(QDBusConnection::systemBus(),
                                        QDBusConnection::sessionBus(), owner);
  QObject::connect(monitor, &ScreenLockMonitor::lockedChanged, owner, [monitor] {
    IndicatorGate::shared().setScreenLocked(monitor->isLocked());
  });
}

}  // namespace

std::shared_ptr<NotchPort> AppDelegate::makeIslands(AppModel& model, const IslandParts& parts) {
  NotchContext context;
  context.prefs = &model.prefs();
  context.scheduler = &Scheduler::main();
  context.popups = &PopupWatcher::shared();
  context.editingText = &model.isEditingText;
  context.lockScreen = &LockScreenSpace::shared();
  context.makeSurface = [&model, parts](NotchViewModel& islandModel,
                                        NotchWindowController& controller) {
    IslandViews::Sources sources;
    sources.app = &model;
    sources.store = parts.store;
    sources.tracker = parts.tracker;
    sources.nowPlaying = parts.nowPlaying;
    sources.shelf = parts.shelf;
    sources.closeIsland = [island = QPointer<NotchWindowController>(&controller)] {
      if (island) island->closeIsland();
    };
    sources.openTab = [island = QPointer<NotchWindowController>(&controller)](NotchTab tab) {
      if (island) island->open(tab, false);
    };
    sources.takeKeyboard = [island = QPointer<NotchWindowController>(&controller)] {
      if (island) island->surface().makeKey();
    };
    sources.giveKeyboardBack = [island = QPointer<NotchWindowController>(&controller)] {
      if (island) island->surface().resignKey();
    };
    sources.closeAutomaticallyOpened = [&model] {
      if (auto notch = model.notch()) notch->closeAutomaticallyOpened();
    };
    sources.pointerOverOpenIsland = [island = QPointer<NotchWindowController>(&controller)] {
      return island && island->isPointerOverOpenIsland();
    };
    sources.makeKeyGrab = [island = QPointer<NotchWindowController>(&controller)] {
      return IslandKeyGrab::forIsland(
          [island]() -> QWindow* { return island ? island->surface().window() : nullptr; });
    };
    auto views = std::make_unique<IslandViews>(islandModel, std::move(sources));
    QObject::connect(&controller, &NotchWindowController::pointerHandled, views.get(),
                     &IslandViews::pointerMoved);
    views->open()->setOnShowSettings(
        [] { AppActivation::bringForward(SettingsWindowController::shared().window()); });
    return std::make_unique<QuickIslandSurface>(*parts.engine, islandModel, std::move(views));
  };
  NotchPlatform platform;
  platform.screens = std::make_unique<QtScreenSource>();
  platform.pointer = std::make_unique<DesktopPointerSource>(GlobalPointerMonitor::create());
  // Whether the space key is wanted depends on where the pointer is; asked after the islands
  // have answered the same move.
  QObject::connect(
      platform.pointer.get(), &PointerSource::pointerEvent, &model,
      [&model] { model.pointerMoved(); }, Qt::QueuedConnection);
  platform.drag = std::make_unique<DesktopDragSource>(std::make_unique<DragPasteboard>());
  return std::make_shared<NotchManager>(std::move(context), std::move(platform));
}

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent), notch_(std::make_shared<NullNotch>()), signals_(new UnixSignals(this)) {
  QCoreApplication::setOrganizationName(QStringLiteral("Tamberlyn"));
  QCoreApplication::setApplicationName(QStringLiteral("Tamberlyn"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TAMBERLYN_VERSION));
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    app->setQuitOnLastWindowClosed(false);
  }
  connect(signals_, &UnixSignals::terminationRequested, QCoreApplication::instance(),
          &QCoreApplication::quit);
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
          &AppDelegate::applicationWillTerminate);
  if (QGuiApplication::instance() && DisplayPresence::isHeadless()) {
    qCInfo(lcApp)
        << "Tamberlyn: no display; running headless without the island and the status item";
  }
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::isRunningTests() {
  static const bool value = std::getenv("XCTestConfigurationFilePath") != nullptr;
  return value;
}

AppDelegate::Launch AppDelegate::applicationDidFinishLaunching() {
  ActivationPolicy::set(ActivationPolicy::Policy::accessory);
  if (isRunningTests()) return Launch::testHost;

  instance_ =
      std::make_unique<SingleInstance>(QString::fromStdString(ZizoduProtocol::supportDirectory()));
  switch (instance_->claim()) {
    case SingleInstance::Role::secondary:
      takeOverFromOtherCopies();
      if (const QString problem = instance_->socketPathProblem(); !problem.isEmpty()) {
        qCWarning(lcApp).noquote()
            << "Tamberlyn: another instance runs but cannot be reached:" << problem;
        return Launch::notReached;
      }
      if (!instance_->requestReopen()) {
        qCWarning(lcApp) << "Tamberlyn: another instance runs but did not answer";
        return Launch::notReached;
      }
      return Launch::handedOver;
    case SingleInstance::Role::failed:
      qCWarning(lcApp) << "Tamberlyn: cannot check for another running instance";
      break;
    case SingleInstance::Role::primary:
      connect(instance_.get(), &SingleInstance::reopenRequested, this,
              &AppDelegate::applicationShouldHandleReopen);
      break;
  }

  // The launcher entry an installed copy put beside it names the windows' application.
  QGuiApplication::setDesktopFileName(QStringLiteral("tamberlyn"));
  AppIcon::addInstalledIconFolder();
  QGuiApplication::setWindowIcon(AppIcon::icon());

  // Before anything opens the settings: a pipe or a device there would hold the start for good.
  Preferences::setAsideUnusableFile(Preferences::sharedFilePath());
  AppModel& model = AppModel::shared();
  model_ = &model;
  // Without a screen there is nothing to draw an island on; the null island stays, and a
  // request that waits for an answer goes back to the agent's terminal at once.
  DesktopServices::store().setCanHoldDecisions(!DisplayPresence::isHeadless());
  if (!DisplayPresence::isHeadless()) {
    notch_ = makeIslands(
        model, {&DesktopServices::engine(), &DesktopServices::store(), &DesktopServices::tracker(),
                &DesktopServices::nowPlaying(), &DesktopServices::shelf()});
    stopIndicatorsWhileLocked(this);
  }
  model.setNotch(notch_);
  notch_->start();

  StatusItem::Services services;
  services.openURL = [](const QUrl& url) { UrlOpener::shared().open(url); };
  services.isConnected = [](AgentKind kind) { return HookInstaller::isInstalled(kind); };
  services.updater = &model.updater();
  statusItem_ = std::make_unique<StatusItem>(std::move(services));
  statusItem_->install();
  // The island stays open while the status item's menu is open.
  if (statusItem_->menu()) PopupWatcher::shared().watch(statusItem_->menu());

  QSettings defaults;
  if (!defaults.value(QStringLiteral("didCompleteOnboarding")).toBool()) {
    AppActivation::bringForward(OnboardingWindowController::shared().window());
  }
  noteRunningVersion(defaults, Clock::system(), Scheduler::main(), model);
  if (!DisplayPresence::isHeadless()) {
    Scheduler::main().after(kSettingsPrepareDelay,
                            [] { SettingsWindowController::shared().prepare(); });
  }
  // The services and the agents' socket start once the first frame is up: the start's own
  // work (fonts, the island's views) would otherwise hold the first answers to agents.
  afterFirstFrame(this, [&model] {
    model.start();
    LoginItem::system()->followRunningProgram();
  });
  return Launch::running;
}

void AppDelegate::applicationWillTerminate() {
  if (terminated_ || isRunningTests() || !model_) return;
  terminated_ = true;
  if (ZizoduServer* server = model_->zizodu()) server->stop();
  // Helpers (gh, ffmpeg, thumbnailers) go now, so the workers waiting on them return.
  ProcessRunner::endAll();
  // A conversion still running would leave its half-written output behind.
  PartialFiles::removeAll();
  QuitDeadline::start(kQuitGrace);
}

void AppDelegate::applicationDidEnd() {
  if (!terminated_) return;
  // A helper that ignores SIGTERM gets SIGKILL after its grace, and the workers waiting on
  // helpers return.
  ProcessRunner::killRemaining(kHelperGrace);
  // Every thread of the application's own ends before main() returns: none may still run
  // while static objects, which they read, are destroyed. One stuck on a hung peer is left to
  // the quit's deadline, which ends the process without destroying anything.
  SerialQueue::stopAll();
  WorkerThreads::endAll();
  QThreadPool::globalInstance()->waitForDone();
}

void AppDelegate::takeOverFromOtherCopies() {
  // A support folder without the link is one no copy has started in yet: nothing to take.
  if (QFileInfo(HookInstaller::zizoduLinkPath()).isSymLink()) HookInstaller::refreshZizoduLink();
  LoginItem::system()->followRunningProgram();
}

bool AppDelegate::applicationShouldHandleReopen() {
  AppActivation::bringForward(SettingsWindowController::shared().window());
  return true;
}

std::optional<QString> AppDelegate::noteRunningVersion(QSettings& defaults, const Clock& clock,
                                                       Scheduler& scheduler, AppModel& model,
                                                       const QString& current) {
  auto version = WhatsNew::checkAtLaunch(defaults, clock, current);
  if (!version) return std::nullopt;
  QPointer<AppModel> target(&model);
  scheduler.after(kUpdateMessageDelay, [target, version = *version] {
    if (target) target->flash(TransientActivity::updated(version), kUpdateMessageSeconds);
  });
  return version;
}
