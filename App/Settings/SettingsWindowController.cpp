#include "Settings/SettingsWindowController.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include "Platform/ActivationPolicy.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/SettingsWindowModel.h"

Q_LOGGING_CATEGORY(lcSettings, "tamberlyn.settings")

namespace {

const QUrl kWindowView(QStringLiteral("qrc:/Tamberlyn/Settings/Views/SettingsWindow.qml"));
constexpr QSize kWindowSize(720, 560);

}  // namespace

SettingsWindowController::SettingsWindowController(QQmlEngine& engine, SettingsServices services,
                                                   SettingsNavigation& navigation)
    : engine_(engine), services_(std::move(services)), navigation_(navigation) {}

SettingsWindowController::~SettingsWindowController() {
  delete window_.data();
  delete model_;
}

QWindow* SettingsWindowController::window() { return quickWindow(); }

void SettingsWindowController::prepare() {
  if (!built_) build();
}

QQuickWindow* SettingsWindowController::quickWindow() {
  if (!built_) build();
  return window_.data();
}

void SettingsWindowController::build() {
  built_ = true;
  model_ = new SettingsWindowModel(services_, navigation_);
  QQmlComponent component(&engine_, kWindowView);
  QObject* object = component.createWithInitialProperties(
      {{QStringLiteral("model"), QVariant::fromValue(model_)}});
  window_ = qobject_cast<QQuickWindow*>(object);
  if (!window_) {
    errors_ = component.errorString();
    qCWarning(lcSettings).noquote() << "Tamberlyn: cannot load the settings window:" << errors_;
    delete object;
    return;
  }
  window_->setTitle(QStringLiteral("Tamberlyn Settings"));
  window_->setMinimumSize(kWindowSize);
  window_->setMaximumSize(kWindowSize);
  window_->resize(kWindowSize);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window_->setPosition(area.center() - QPoint(kWindowSize.width() / 2, kWindowSize.height() / 2));
  }
  SettingsWindowModel* model = model_;
  QObject::connect(window_, &QWindow::visibleChanged, model, [model](bool visible) {
    model->setWindowVisible(visible);
    if (!visible) ActivationPolicy::set(ActivationPolicy::Policy::accessory);
  });
}
