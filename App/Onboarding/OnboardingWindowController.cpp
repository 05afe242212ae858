/*
 * Makes the setup guide's window on demand, shows the guide's view in it, and turns closing into
 * hiding. The controller builds the guide, the debugging hook and the window together on the first
 * successful window() call and keeps them. The guide's last button runs `finish`, which closes the
 * window and so takes the same path as the close button: the close event hides the window and then
 * runs `onClose`. Showing and hiding tell the guide whether it is on screen.
 */
#include "Onboarding/OnboardingWindowController.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>

#include "Onboarding/SetupGuide.h"
#include "Platform/ActivationPolicy.h"
#include "Platform/DisplayPresence.h"

Q_LOGGING_CATEGORY(lcOnboarding, "tamberlyn.onboarding")

namespace {

const QUrl kRootView(QStringLiteral("qrc:/Tamberlyn/Onboarding/Views/OnboardingView.qml"));

}  // namespace

OnboardingWindow::OnboardingWindow(QQmlEngine& engine, SetupGuide& guide,
                                   std::function<void()> onClose)
    : guide_(guide), onClose_(std::move(onClose)) {
  // With CustomizeWindowHint only the hints listed here are asked for: a title and a close button,
  // with no minimize or maximize button.
  setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setTitle(QStringLiteral("Tamberlyn Setup"));
  // Equal minimum and maximum sizes keep the window from being resized.
  setMinimumSize(QSize(kWidth, kHeight));
  setMaximumSize(QSize(kWidth, kHeight));
  resize(kWidth, kHeight);
  setColor(QColor(0x1e, 0x1e, 0x20));

  QQmlComponent component(&engine, kRootView);
  // The guide is handed over as an initial property, so the view's bindings have it from their
  // first evaluation.
  std::unique_ptr<QObject> object(component.createWithInitialProperties(
      {{QStringLiteral("guide"), QVariant::fromValue(&guide_)}}));
  // Null both when creation failed and when the root is not a QQuickItem; in the second case
  // `object` still owns it and deletes it on return.
  root_.reset(qobject_cast<QQuickItem*>(object.get()));
  if (!root_) {
    qCWarning(lcOnboarding) << "Tamberlyn: the setup guide's view did not load:"
                            << component.errorString();
    return;
  }
  // root_ owns the item from here on; without the release both pointers would delete it.
  object.release();
  // This sets only the visual parent; the item still belongs to root_.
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
    // A close event for a window already hidden does not run onClose_ a second time.
    if (isVisible()) {
      hide();
      if (onClose_) onClose_();
    }
    return true;
  }
  // The window's items see each press first; one that none of them took moves the window.
  const bool delivered = QQuickWindow::event(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Read after the delivery above, since only then is it known whether an item grabbed the
      // press. The count is checked because point(0) needs a point to exist.
      drag_.pressed(*mouse, mouse->pointCount() > 0 && mouse->exclusiveGrabber(mouse->point(0)));
      break;
    }
    case QEvent::MouseMove:
      drag_.moved(*static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonRelease:
      drag_.released(*static_cast<QMouseEvent*>(event));
      break;
    default:
      break;
  }
  return delivered;
}

void OnboardingWindow::showEvent(QShowEvent* event) {
  QQuickWindow::showEvent(event);
  guide_.setShown(true);
  // Repeated on each showing: the view is kept, and the focus may have been left on another item.
  if (root_) root_->forceActiveFocus();
}

void OnboardingWindow::hideEvent(QHideEvent* event) {
  guide_.setShown(false);
  QQuickWindow::hideEvent(event);
}


OnboardingWindowController::OnboardingWindowController(
    QQmlEngine& engine, std::function<SetupGuide::Services()> guideServices,
    std::function<void()> onClose)
    : engine_(engine), guideServices_(std::move(guideServices)), onClose_(std::move(onClose)) {}

// Each part of `closing` may be empty and is then skipped. Without settingsVisible the settings
// count as closed, so the policy becomes accessory.
void OnboardingWindowController::windowWillClose(const Closing& closing) {
  if (closing.defaults) {
    closing.defaults->setValue(QStringLiteral("didCompleteOnboarding"), true);
    // Writes the value out now instead of leaving it to a later event loop pass.
    closing.defaults->sync();
  }
  if (closing.startBluetooth) closing.startBluetooth();
  // The application stays a regular one while the settings are open.
  if (closing.settingsVisible && closing.settingsVisible()) return;
  ActivationPolicy::set(ActivationPolicy::Policy::accessory);
}

QWindow* OnboardingWindowController::window() {
  if (window_) return window_.get();
  // Nothing is stored on this path, so a later call tries again.
  if (!QGuiApplication::instance() || DisplayPresence::isHeadless()) return nullptr;

  SetupGuide::Services services = guideServices_ ? guideServices_() : SetupGuide::Services{};
  // Replaces any `finish` the services came with. window_ is still null while the guide is being
  // made, hence the check.
  services.finish = [this] {
    if (window_) window_->close();
  };
  guide_ = std::make_unique<SetupGuide>(std::move(services));
  stepHook_ = std::make_unique<DebugNotification>(
      QDBusConnection::sessionBus(), QString::fromLatin1(SetupGuide::kStepNotification));
  QObject::connect(stepHook_.get(), &DebugNotification::posted, guide_.get(), &SetupGuide::jumpTo);

  // The window keeps a reference to the guide. window_ is declared after guide_ in the class and
  // so is destroyed before it; keep that order.
  window_ = std::make_unique<OnboardingWindow>(engine_, *guide_, onClose_);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centred in the area that panels leave free. An area of 1920 × 1040 at the origin has its
    // centre at (959, 519), which puts the window at (649, 219).
    window_->setPosition(area.center() -
                         QPoint(OnboardingWindow::kWidth / 2, OnboardingWindow::kHeight / 2));
  }
  return window_.get();
}
