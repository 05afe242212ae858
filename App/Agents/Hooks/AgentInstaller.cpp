/*
 * Runs the hook installation again and again, so that agents which appear later are hooked too.
 * Three triggers lead to runRound(): the timer, the application becoming active and the end of the
 * location probe. Each round asks AgentEnvironment afresh which agents are present.
 */
#include "Agents/Hooks/AgentInstaller.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>

#include "Agents/Hooks/AgentEnvironment.h"

Q_LOGGING_CATEGORY(lcInstaller, "tamberlyn.hooks.rounds")

AgentInstaller::AgentInstaller(QObject* parent) : QObject(parent) {
  timer_.setInterval(60'000);
  QObject::connect(&timer_, &QTimer::timeout, this, &AgentInstaller::runRound);
}

void AgentInstaller::start(std::function<void()> afterResolvedRound) {
  HookInstaller::refreshZizoduLink();
  // The probe of the agents' locations may take seconds; the later rounds do not wait for it
  // and use what is known by then.
  timer_.start();
  // A process with only a QCoreApplication has no activation signal; the timer and the probe still
  // drive the rounds there.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                     [this](Qt::ApplicationState state) {
                       if (state == Qt::ApplicationActive) runRound();
                     });
  }
  QTimer::singleShot(kProbeDelayMs, this, [this, then = std::move(afterResolvedRound)] {
    // The probe's callback is not tied to this object's lifetime, so it holds a guarded pointer
    // and does nothing, `then` included, once the installer is gone.
    QPointer<AgentInstaller> self(this);
    AgentEnvironment::resolve([self, then] {
      if (!self) return;
      self->runRound();
      if (then) then();
    });
  });
}

std::map<AgentKind, HookError> AgentInstaller::installRound() {
  std::map<AgentKind, HookError> errors;
  for (AgentKind kind : kAllAgentKinds) {
    if (!AgentEnvironment::isInstalled(kind) || HookInstaller::isDisconnectedByUser(kind)) continue;
    // A failure is recorded and the loop goes on, so one agent cannot keep the others from being
    // hooked.
    if (auto error = HookInstaller::install(kind)) errors.emplace(kind, *error);
  }
  return errors;
}

void AgentInstaller::runRound() {
  for (const auto& [kind, error] : installRound()) {
    qCWarning(lcInstaller).noquote() << "Tamberlyn: couldn't install hooks for"
                                     << QString::fromLatin1(rawValue(kind).data()) << "-"
                                     << error.description();
  }
  // Emitted after failed rounds too.
  Q_EMIT roundFinished();
}
