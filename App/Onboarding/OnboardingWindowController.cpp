#include "Onboarding/OnboardingWindowController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>

#include "Agents/Hooks/HookInstaller.h"
#include "Agents/Sessions/AgentStore.h"
#include "AppModel.h"
#include "Notch/QuickIslandSurface.h"
#include "Onboarding/ServiceCalendarAccess.h"
#include "Onboarding/SetupGuide.h"
#include "Platform/ActivationPolicy.h"
#include "Platform/DisplayPresence.h"
#include "Runtime/Scheduler.h"
#include "Settings/SettingsWindowController.h"

Q_LOGGING_CATEGORY(lcOnboarding, "tamberlyn.onboarding")

namespace {

const QUrl kRootView(QStringLiteral("qrc:/Tamberlyn/Onboarding/Views/OnboardingView.qml"));
constexpr double kIslandSeconds = 4.0;

}  // namespace

OnboardingWindow::OnboardingWindow(QQmlEngine& engine, SetupGuide& guide,
                                   std::function<void()> onClose)
    : guide_(guide), onClose_(std::move(onClose)) {
  setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setTitle(QStringLiteral("Tamberlyn Setup"));
  setMinimumSize(QSize(kWidth, kHeight));
  setMaximumSize(QSize(kWidth, kHeight));
  resize(kWidth, kHeight);
  setColor(QColor(0x1e, 0x1e, 0x20));

  QQmlComponent component(&engine, kRootView);
  std::unique_ptr<QObject> object(component.createWithInitialProperties(
      {{QStringLiteral("guide"), QVariant::fromValue(&guide_)}}));
  root_.reset(qobject_cast<QQuickItem*>(object.get()));
  if (!root_) {
    qCWarning(lcOnboarding) << "Tamberlyn: the setup guide's view did not load:"
                            << component.errorString();
    return;
  }
  object.release();
  root_->setParentItem(contentItem());
  root_->setSize(QSizeF(kWidth, kHeight));
  // Return reaches the primary button as soon as the window has the focus.
  root_->forceActiveFocus();
}

OnboardingWindow::~OnboardingWindow() {
  // The view goes before its window.
  root_.reset();
}

bool OnboardingWindow::event(QEvent* event) {
  if (event->type() == QEvent::Close) {
    // Closing only hides the window: the same view and step are shown next time.
    event->ignore();
    if (isVisible()) {
      hide();
      if (onClose_) onClose_();
    }
    return true;
  }
  return QQuickWindow::event(event);
}

void OnboardingWindow::showEvent(QShowEvent* event) {
  QQuickWindow::showEvent(event);
  guide_.setShown(true);
  if (root_) root_->forceActiveFocus();
}

void OnboardingWindow::hideEvent(QHideEvent* event) {
  guide_.setShown(false);
  QQuickWindow::hideEvent(event);
}

OnboardingWindowController& OnboardingWindowController::shared() {
  static OnboardingWindowController* const instance = new OnboardingWindowController;
  return *instance;
}

void OnboardingWindowController::windowWillClose(const Closing& closing) {
  if (closing.defaults) {
    closing.defaults->setValue(QStringLiteral("didCompleteOnboarding"), true);
    closing.defaults->sync();
  }
  if (closing.startBluetooth) closing.startBluetooth();
  // The application stays a regular one while the settings are open.
  if (closing.settingsVisible && closing.settingsVisible()) return;
  ActivationPolicy::set(ActivationPolicy::Policy::accessory);
}

QWindow* OnboardingWindowController::window() {
  if (window_) return window_.get();
  if (!QGuiApplication::instance() || DisplayPresence::isHeadless()) return nullptr;

  AppModel& model = AppModel::shared();
  auto* storeService = dynamic_cast<SessionStoreService*>(&model.agents());
  auto* usageService = dynamic_cast<UsageTrackerService*>(&model.usage());
  // The sources live as long as the guide: for the whole process.
  static ServiceCalendarAccess calendar(model.calendar(), model.reminders());
  auto* bluez = new BluezPresence(QDBusConnection::systemBus(), QCoreApplication::instance());
  auto* github = new GhCliStatus(QStringLiteral("gh"), QCoreApplication::instance());

  SetupGuide::Services services;
  services.status.keyboardKeys = [] {
    return QGuiApplication::platformName() == QLatin1String("xcb");
  };
  services.status.calendar = &calendar;
  services.status.bluetooth = bluez;
  services.status.github = github;
  services.status.lastSeen = [storeService](AgentKind kind) -> std::optional<QDateTime> {
    if (!storeService) return std::nullopt;
    const auto& seen = storeService->store().lastSeen();
    const auto found = seen.find(kind);
    if (found == seen.end()) return std::nullopt;
    return found->second;
  };
  services.status.setup = HookInstaller::setup;
  services.status.refreshCodexApproval = [&model] { model.agents().refreshCodexApproval(); };
  services.status.startKeyTap = [&model] { model.startKeyTapIfPossible(); };
  services.status.scheduler = &Scheduler::main();
  services.tracker = usageService ? &usageService->tracker() : nullptr;
  services.prefs = &model.prefs();
  services.finish = [this] {
    if (window_) window_->close();
  };
  services.showIsland = [&model] {
    if (auto notch = model.notch()) notch->showBriefly(NotchTab::home, kIslandSeconds);
  };
  services.copy = [](const QString& command) { QGuiApplication::clipboard()->setText(command); };
  guide_ = std::make_unique<SetupGuide>(std::move(services));

  window_ = std::make_unique<OnboardingWindow>(QuickIslandSurface::engine(), *guide_, [&model] {
    QSettings defaults;
    windowWillClose({&defaults, [&model] { model.bluetooth().start(); },
                     [] {
                       QWindow* settings = SettingsWindowController::shared().window();
                       return settings && settings->isVisible();
                     }});
  });
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window_->setPosition(area.center() -
                         QPoint(OnboardingWindow::kWidth / 2, OnboardingWindow::kHeight / 2));
  }
  return window_.get();
}
