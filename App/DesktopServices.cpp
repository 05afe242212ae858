/*
 * Builds the one set of objects the running application consists of: the concrete services, the
 * model they are handed to, and the two window controllers that work on both. Everything hangs on
 * running(), which makes the services and the model on the first call from anywhere and returns
 * the same ones afterwards. The settings and the setup guide receive plain pointers and callbacks
 * into that model, so they stay usable only while it exists; nothing here deletes it.
 */
#include "DesktopServices.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QSettings>
#include <QWindow>

#include "Agents/Hooks/AgentEnvironment.h"
#include "Agents/Hooks/CodexHookApproval.h"
#include "Agents/Hooks/HookInstaller.h"
#include "Agents/Sessions/AgentStore.h"
#include "AppModel.h"
#include "Calendar/CalendarService.h"
#include "LockScreen/LockScreenSpace.h"
#include "Media/NowPlayingDesktop.h"
#include "Media/NowPlayingService.h"
#include "Onboarding/OnboardingWindowController.h"
#include "Onboarding/ServiceCalendarAccess.h"
#include "Onboarding/SetupGuide.h"
#include "Platform/EdsSession.h"
#include "Platform/PulseAudioServer.h"
#include "Platform/UrlOpener.h"
#include "Platform/XWaylandKeyboardGrabs.h"
#include "Platform/XWaylandPresence.h"
#include "Preferences/Preferences.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Settings/AppActivation.h"
#include "Settings/Feedback.h"
#include "Settings/RevealFile.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/SettingsServices.h"
#include "Settings/SettingsWindowController.h"
#include "Shared/ZizoduProtocol.h"
#include "Shelf/ShelfStore.h"
#include "Support/AppUpdater.h"
#include "System/BatteryMonitor.h"
#include "System/BluetoothMonitor.h"
#include "System/BrightnessController.h"
#include "System/KeyboardBacklight.h"
#include "System/SystemAudio.h"
#include "ViewsModule.h"
#include "Widgets/PullRequestService.h"
#include "Widgets/RemindersService.h"

namespace {

constexpr double kIslandSeconds = 4.0;

// Keys are grabbed only through X11, and under XWayland they stay with the Wayland desktop
// whenever one of its own windows has the keyboard.
bool keyboardKeysReachUs() {
  // Qt reports "xcb" both for a real X11 session and under XWayland, so the name alone is not
  // enough. On the "wayland" platform the first test already answers false.
  return QGuiApplication::platformName() == QLatin1String("xcb") && !XWaylandPresence::isActive();
}

// The running model and the concrete services behind its ports.
struct Running {
  // None of these pointers owns anything in the smart-pointer sense. The model comes from a plain
  // new and is not deleted here; the other four point at services whose ownership has moved on,
  // and are good only while those services live.
  AppModel* model = nullptr;
  AgentStore* store = nullptr;
  UsageTracker* tracker = nullptr;
  NowPlayingService* nowPlaying = nullptr;
  ShelfStore* shelf = nullptr;
};

// The real services the running application hands its model; notes in `running` the concrete
// ones the views draw from.
ModelServices modelServices(Running& running) {
  ModelServices services;

  // Sessions.
  auto agents = std::make_unique<SessionStoreService>(Preferences::shared());
  // Must be read before the move below, which leaves `agents` null. The address stays right
  // afterwards, because moving a unique_ptr hands over the pointer and leaves the object where it
  // is.
  running.store = &agents->store();
  services.agents = std::move(agents);

  // Usage meters.
  auto usage = std::make_unique<UsageTrackerService>();
  running.tracker = &usage->tracker();
  services.usage = std::move(usage);

  // Now playing.
  auto nowPlaying = makeDesktopNowPlaying();
  // Kept with its concrete type here, since the accessor for the views returns the whole
  // NowPlayingService and not just what the model's port offers.
  running.nowPlaying = nowPlaying.get();
  services.nowPlaying = std::move(nowPlaying);

  // Battery.
  services.battery =
      std::make_unique<BatteryMonitor>(QDBusConnection::systemBus(), Scheduler::main());

  // Bluetooth audio devices.
  services.bluetooth =
      std::make_unique<BluetoothMonitor>(QDBusConnection::systemBus(), Scheduler::main());

  // Calendar.
  services.calendar = std::make_unique<CalendarService>(
      CalendarService::Options{EdsSession::shared(), nullptr, nullptr, nullptr});

  // File shelf.
  auto shelf = std::make_unique<ShelfStore>(ShelfStore::Options{
      .supportDirectory = QString::fromStdString(ZizoduProtocol::supportDirectory())});
  // Here the store is itself the service, so its own address is kept, unlike the agents and usage
  // services, which wrap the object that is noted.
  running.shelf = shelf.get();
  services.shelf = std::move(shelf);

  // Pull requests.
  services.pullRequests = std::make_unique<PullRequestService>();

  // Reminders.
  services.reminders =
      std::make_unique<RemindersService>(RemindersService::Options{EdsSession::shared()});

  // Output volume.
  services.audio = std::make_unique<SystemAudio>(std::make_unique<PulseAudioServer>(),
                                                 Clock::system(), Scheduler::main());

  // Display brightness.
  services.brightness = std::make_unique<BrightnessController>(QDBusConnection::systemBus(),
                                                               Clock::system(), Scheduler::main());

  // Keyboard backlight.
  services.keyboardBacklight = std::make_unique<KeyboardBacklight>(
      QDBusConnection::systemBus(), Clock::system(), Scheduler::main());

  return services;
}

const Running& running() {
  // The lambda runs once, on the first call. modelServices(made) is evaluated before the model's
  // constructor, so the service pointers are set by then, but `instance` is not ready until the
  // lambda returns. Nothing that runs during that construction may come back through running() or
  // AppModel::shared(): re-entering a static that is still being initialised is undefined
  // behaviour.
  static const Running instance = [] {
    Running made;
    made.model = new AppModel(modelServices(made));
    return made;
  }();
  return instance;
}

// The setup guide's sources and actions over the running application.
SetupGuide::Services setupGuideServices() {
  // The lambdas below that capture `model` by reference refer to the AppModel itself and not to
  // this local name, so they remain valid after the function has returned.
  AppModel& model = AppModel::shared();
  AgentStore* store = running().store;
  // The sources live as long as the guide: for the whole process.
  static ServiceCalendarAccess calendar(model.calendar(), model.reminders());
  // Owned by the application object, which deletes it at its own end. The application must
  // therefore exist before this runs; with no instance the object would have no parent.
  auto* bluez = new BluezPresence(QDBusConnection::systemBus(), QCoreApplication::instance());

  SetupGuide::Services services;
  services.status.keyboardKeys = &keyboardKeysReachUs;
  services.status.musicPlayer = PermissionsStepModel::musicPlayerIcon;
  services.status.waylandKeys = &XWaylandKeyboardGrabs::shared();
  services.status.calendar = &calendar;
  services.status.bluetooth = bluez;
  services.status.github = &model.pullRequests();
  // Asks the store on each call, so the answer follows changes made while the guide is open. The
  // lookup uses find() so that an agent with no entry gives nullopt instead of a made-up date.
  services.status.lastSeen = [store](AgentKind kind) -> std::optional<QDateTime> {
    const auto& seen = store->lastSeen();
    const auto found = seen.find(kind);
    if (found == seen.end()) return std::nullopt;
    return found->second;
  };
  services.status.setup = HookInstaller::setup;
  services.status.refreshCodexApproval = [&model] { model.agents().refreshCodexApproval(); };
  services.status.startKeyTap = [&model] { model.startKeyTapIfPossible(); };
  services.status.scheduler = &Scheduler::main();
  services.tracker = running().tracker;
  services.prefs = &model.prefs();
  // The notch is fetched when the action runs, not when the services are built, and may be null;
  // then nothing is shown.
  services.showIsland = [&model] {
    if (auto notch = model.notch()) notch->showBriefly(NotchTab::home, kIslandSeconds);
  };
  services.copy = [](const QString& command) { QGuiApplication::clipboard()->setText(command); };
  return services;
}

void setupGuideClosed() {
  AppModel& model = AppModel::shared();
  // Lives only in this function, so windowWillClose may use the pointer during the call but must
  // not keep it. Its destructor writes any changes not yet stored.
  QSettings defaults;
  OnboardingWindowController::Closing closing;
  closing.defaults = &defaults;
  // Passed as a callback, so windowWillClose decides whether and when Bluetooth is started.
  closing.startBluetooth = [&model] { model.bluetooth().start(); };
  // Asking creates the settings controller, and with it the engine, if neither was used before. A
  // controller that has no window yet counts as not visible.
  closing.settingsVisible = [] {
    QWindow* settings = SettingsWindowController::shared().window();
    return settings && settings->isVisible();
  };
  OnboardingWindowController::windowWillClose(closing);
}

}  // namespace

namespace DesktopServices {

QQmlEngine& engine() {
  // Lives for the whole process and is never destroyed. As a child of the application it
  // would be destroyed after the application has stopped delivering events to other threads,
  // and the engine's image reader thread, once an image was loaded, would then never see the
  // request to end that the engine's destructor waits for.
  static QQmlEngine* const shared = [] {
    // Set up completely before the first caller gets it, so no QML can be loaded through an engine
    // that still lacks the application's views.
    auto* engine = new QQmlEngine;
    ViewsModule::addTo(*engine);
    return engine;
  }();
  return *shared;
}

// Any of these four may be the call that builds the whole model. Their pointers are filled in by
// modelServices() before running() can return, so the dereferences need no null check.
AgentStore& store() { return *running().store; }
UsageTracker& tracker() { return *running().tracker; }
NowPlayingService& nowPlaying() { return *running().nowPlaying; }
ShelfStore& shelf() { return *running().shelf; }

}  // namespace DesktopServices

AppModel& AppModel::shared() { return *running().model; }

SettingsWindowController& SettingsWindowController::shared() {
  // Made once and kept for the life of the process. C++ leaves the order of evaluating the
  // arguments open, so the engine and the model behind the services must not rely on one being
  // made before the other.
  static SettingsWindowController* const instance = new SettingsWindowController(
      DesktopServices::engine(), SettingsServices::application(), SettingsNavigation::shared());
  return *instance;
}

OnboardingWindowController& OnboardingWindowController::shared() {
  // The two functions are passed, not called. Making this controller asks only for the engine
  // here; the guide's services are put together when the controller calls the first one, and the
  // second runs the closing steps.
  static OnboardingWindowController* const instance = new OnboardingWindowController(
      DesktopServices::engine(), setupGuideServices, setupGuideClosed);
  return *instance;
}

SettingsServices SettingsServices::application() {
  AppModel& model = AppModel::shared();
  // Returned by value, but only as a bundle of borrowed pointers and callbacks: copying it does
  // not copy the model or a service.
  SettingsServices services;
  services.prefs = &model.prefs();
  services.app = &model;
  services.store = running().store;
  services.tracker = running().tracker;
  services.updater = &model.updater();
  services.scheduler = &Scheduler::main();

  services.setup = HookInstaller::setup;
  services.connect = HookInstaller::connect;
  services.disconnect = HookInstaller::disconnect;
  services.isPresent = AgentEnvironment::isInstalled;
  services.codexAppInstalled = CodexHookApproval::isAppInstalled;
  // Narrows the integration's description to its file, which is all this callback hands out.
  services.integrationFile = [](AgentKind agent) { return HookInstaller::integration(agent).file; };
  services.openCodexApproval = CodexHookApproval::open;
  services.refreshCodexApproval = [&model] { model.agents().refreshCodexApproval(); };
  services.openURL = [](const QUrl& url) { UrlOpener::shared().open(url); };
  services.revealFile = RevealFile::show;
  services.waylandKeys = &XWaylandKeyboardGrabs::shared();

  // This and the following callbacks query the model each time they are called, so a permission
  // granted while the settings are open is seen at the next call. Storing the value here would
  // freeze it.
  services.calendarAllowed = [&model] { return model.calendar().authorized(); };
  services.remindersAllowed = [&model] { return model.reminders().authorized(); };
  services.requestCalendar = [&model] { model.calendar().requestAccess(); };
  services.requestReminders = [&model] { model.reminders().requestAccess(); };
  services.reminders = &model.reminders();
  services.gitHubState = [&model] {
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added state. The return after the switch is reached only by a value outside the listed ones.
    switch (model.pullRequests().state()) {
      case PullRequestsPort::State::loading:
        return QStringLiteral("loading");
      case PullRequestsPort::State::ready:
        return QStringLiteral("ready");
      case PullRequestsPort::State::ghMissing:
        return QStringLiteral("ghMissing");
      case PullRequestsPort::State::signedOut:
        return QStringLiteral("signedOut");
      case PullRequestsPort::State::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("loading");
  };
  // Copies the service pointer into the lambda now, so a later call does not go through running()
  // again.
  services.refreshNowPlaying = [nowPlaying = running().nowPlaying] { nowPlaying->refresh(); };

  // The same test the setup guide uses for its keyboard step, so both windows agree on whether
  // keys can be grabbed.
  services.mayGrabKeys = &keyboardKeysReachUs;
  services.startKeyTap = [&model] { model.startKeyTapIfPossible(); };
  services.play = [&model](SoundEngine::Cue cue) { model.sounds().play(cue); };

  // Looked up only on demand; until then the window server's functions need not be opened for the
  // settings.
  services.lockScreenAvailable = [] { return LockScreenSpace::shared().isAvailable(); };

  services.openSetupGuide = [] {
    // Creates the guide's controller on first use; later uses bring the same controller's window
    // forward.
    AppActivation::bringForward(OnboardingWindowController::shared().window());
  };
  services.checkForUpdates = [&model] { model.updater().checkForUpdates(); };
  services.composeFeedback = [] {
    // isInstalled is handed over uncalled, so the check is made while the feedback is being
    // composed and not when the settings are built.
    Feedback::compose(HookInstaller::isInstalled,
                      [](const QUrl& url) { UrlOpener::shared().open(url); });
  };
  // Only asks for the end: the event loop stops once control returns to it, so the code that
  // called this still finishes.
  services.quit = [] { QCoreApplication::quit(); };
  return services;
}
