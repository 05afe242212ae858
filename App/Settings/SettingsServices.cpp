/*
 * Binds the settings pages to the running application by filling a plain struct with pointers and
 * callables. Pointers are read once, when application() runs, while the lambdas ask the model or a
 * shared object again at each call, so a page sees the current state. The struct owns none of the
 * services it points to.
 */
#include "Settings/SettingsServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>

#include "Agents/Hooks/AgentEnvironment.h"
#include "Agents/Hooks/CodexHookApproval.h"
#include "AppModel.h"
#include "LockScreen/LockScreenSpace.h"
#include "Media/NowPlayingService.h"
#include "Onboarding/OnboardingWindowController.h"
#include "Platform/UrlOpener.h"
#include "Runtime/Scheduler.h"
#include "Services/AgentServices.h"
#include "Services/WidgetServices.h"
#include "Settings/AppActivation.h"
#include "Settings/RevealFile.h"
#include "Support/AppUpdater.h"
#include "Settings/Feedback.h"

SettingsServices SettingsServices::application() {
  // Many lambdas below capture this by reference, so the model must outlive every copy of the
  // returned struct.
  AppModel& model = AppModel::shared();
  SettingsServices services;
  services.prefs = &model.prefs();
  services.app = &model;
  // The store belongs to one concrete service, not to the type agents() returns. With any other
  // implementation the cast gives null and the member keeps its null default.
  if (auto* store = dynamic_cast<SessionStoreService*>(&model.agents())) {
    services.store = &store->store();
  }
  if (auto* usage = dynamic_cast<UsageTrackerService*>(&model.usage())) {
    services.tracker = &usage->tracker();
  }
  services.updater = &model.updater();
  services.scheduler = &Scheduler::main();

  services.setup = HookInstaller::setup;
  services.connect = HookInstaller::connect;
  services.disconnect = HookInstaller::disconnect;
  services.isPresent = AgentEnvironment::isInstalled;
  services.codexAppInstalled = CodexHookApproval::isAppInstalled;
  services.integrationFile = [](AgentKind agent) { return HookInstaller::integration(agent).file; };
  services.openCodexApproval = CodexHookApproval::open;
  // Asks through the agents service, unlike openCodexApproval, which calls CodexHookApproval
  // directly.
  services.refreshCodexApproval = [&model] { model.agents().refreshCodexApproval(); };
  services.openURL = [](const QUrl& url) { UrlOpener::shared().open(url); };
  services.revealFile = RevealFile::show;

  services.calendarAllowed = [&model] { return model.calendar().authorized(); };
  services.remindersAllowed = [&model] { return model.reminders().authorized(); };
  services.requestCalendar = [&model] { model.calendar().requestAccess(); };
  services.requestReminders = [&model] { model.reminders().requestAccess(); };
  services.reminders = &model.reminders();
  // Turns the state into the strings the Widgets page compares; renaming one here means changing
  // its reader too.
  services.gitHubState = [&model] {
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
    // Only a value outside the enumerators gets here, and it reads as still loading.
    return QStringLiteral("loading");
  };
  services.refreshNowPlaying = [&model] {
    // service() can be null, and then there is nothing to refresh.
    if (NowPlayingService* service = model.nowPlaying().service()) service->refresh();
  };

  // Keys can be grabbed only through X11; the key taps make the same check.
  services.mayGrabKeys = [] { return QGuiApplication::platformName() == QLatin1String("xcb"); };
  services.startKeyTap = [&model] { model.startKeyTapIfPossible(); };
  services.play = [&model](SoundEngine::Cue cue) { model.sounds().play(cue); };

  services.lockScreenAvailable = [] { return LockScreenSpace::shared().isAvailable(); };

  // The guide's window is asked for inside the lambda, so building the services doesn't touch the
  // onboarding controller.
  services.openSetupGuide = [] {
    AppActivation::bringForward(OnboardingWindowController::shared().window());
  };
  services.checkForUpdates = [&model] { model.updater().checkForUpdates(); };
  services.composeFeedback = [] {
    // Passes the installed check itself, not a result, so Feedback can ask it per agent when the
    // user composes.
    Feedback::compose(HookInstaller::isInstalled,
                      [](const QUrl& url) { UrlOpener::shared().open(url); });
  };
  services.quit = [] { QCoreApplication::quit(); };
  return services;
}
