#include "Settings/SettingsWindowController.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlIncubator>
#include <QQuickWindow>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "Platform/ActivationPolicy.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/SettingsWindowModel.h"

Q_LOGGING_CATEGORY(lcSettings, "tamberlyn.settings")

namespace {

const QUrl kWindowView(QStringLiteral("qrc:/Tamberlyn/Settings/Views/SettingsWindow.qml"));
constexpr QSize kWindowSize(720, 560);
// The most one turn of the event loop spends making the prepared window.
constexpr int kSliceMs = 8;

}  // namespace

// Reports when the window it makes is done.
class SettingsWindowController::Incubator : public QQmlIncubator {
 public:
  explicit Incubator(std::function<void()> onDone)
      : QQmlIncubator(Asynchronous), onDone_(std::move(onDone)) {}

 protected:
  void statusChanged(Status status) override {
    if (status == Ready || status == Error) onDone_();
  }

 private:
  std::function<void()> onDone_;
};

// Makes what the engine incubates a slice of kSliceMs per turn of the event loop.
class SettingsWindowController::SliceController : public QQmlIncubationController {
 public:
  SliceController() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      incubateFor(kSliceMs);
      if (incubatingObjectCount() > 0) return;
      timer_.stop();
      if (retiring_) leaveSoon();
    });
  }
  // Leaves the engine, and deletes itself, once the engine incubates nothing more: whatever
  // else began meanwhile (an asynchronous loader) is still made a slice at a time.
  void retire() {
    retiring_ = true;
    leaveSoon();
  }

 protected:
  void incubatingObjectCountChanged(int count) override {
    if (count > 0 && !timer_.isActive()) timer_.start();
  }

 private:
  // On a later turn: this may be asked within incubateFor().
  void leaveSoon() {
    QQmlEngine* const owner = engine();
    if (!owner || leaving_) return;
    leaving_ = true;
    QTimer::singleShot(0, owner, [this, owner] {
      leaving_ = false;
      if (incubatingObjectCount() > 0) return;  // the timer asks again once done
      if (owner->incubationController() == this) owner->setIncubationController(nullptr);
      delete this;
    });
  }

  QTimer timer_;
  bool retiring_ = false;
  bool leaving_ = false;  // a leave is queued
};

SettingsWindowController::SettingsWindowController(QQmlEngine& engine, SettingsServices services,
                                                   SettingsNavigation& navigation)
    : engine_(engine), services_(std::move(services)), navigation_(navigation) {}

SettingsWindowController::~SettingsWindowController() {
  incubator_.reset();
  component_.reset();
  if (slices_ && engine_.incubationController() == slices_.get()) {
    engine_.setIncubationController(nullptr);
  }
  delete window_.data();
  delete model_;
}

QWindow* SettingsWindowController::window() { return quickWindow(); }

void SettingsWindowController::prepare() {
  if (built_ || component_) return;
  if (!engine_.incubationController()) {
    slices_ = std::make_unique<SliceController>();
    engine_.setIncubationController(slices_.get());
  }
  // Loaded on the engine's loader thread, then made in slices.
  component_ = std::make_unique<QQmlComponent>(&engine_, kWindowView, QQmlComponent::Asynchronous);
  if (component_->isLoading()) {
    QObject::connect(component_.get(), &QQmlComponent::statusChanged, component_.get(),
                     [this](QQmlComponent::Status status) {
                       if (status != QQmlComponent::Loading) incubate();
                     });
  } else {
    incubate();
  }
}

void SettingsWindowController::incubate() {
  if (!component_->isReady()) {
    finish(nullptr, component_->errorString());
    return;
  }
  model_ = new SettingsWindowModel(services_, navigation_);
  incubator_ = std::make_unique<Incubator>([this] {
    QStringList errors;
    for (const QQmlError& error : incubator_->errors()) errors.append(error.toString());
    finish(incubator_->isReady() ? incubator_->object() : nullptr, errors.join(u'\n'));
  });
  incubator_->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model_)}});
  component_->create(*incubator_);
}

QQuickWindow* SettingsWindowController::quickWindow() {
  if (!built_ && incubator_ && incubator_->isLoading()) incubator_->forceCompletion();
  // Asked while its component was still loading: made here instead.
  if (!built_) build();
  return window_.data();
}

void SettingsWindowController::build() {
  endPreparation();
  if (!model_) model_ = new SettingsWindowModel(services_, navigation_);
  QQmlComponent component(&engine_, kWindowView);
  QObject* object = component.createWithInitialProperties(
      {{QStringLiteral("model"), QVariant::fromValue(model_)}});
  finish(object, component.errorString());
}

void SettingsWindowController::endPreparation() {
  if (!component_ && !slices_) return;
  // Let go on a later turn: this may run within the incubator's or the component's call.
  QQmlComponent* component = component_.release();
  if (component) QObject::disconnect(component, nullptr, nullptr, nullptr);
  Incubator* incubator = incubator_.release();
  QTimer::singleShot(0, &engine_, [component, incubator] {
    delete incubator;
    delete component;
  });
  if (slices_ && engine_.incubationController() == slices_.get()) {
    slices_.release()->retire();
  } else {
    slices_.reset();
  }
}

void SettingsWindowController::finish(QObject* object, const QString& errors) {
  if (built_) {
    delete object;
    return;
  }
  built_ = true;
  endPreparation();
  window_ = qobject_cast<QQuickWindow*>(object);
  if (!window_) {
    errors_ = errors;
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
