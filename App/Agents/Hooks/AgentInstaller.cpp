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

void AgentInstaller::start() {
  HookInstaller::refreshZizoduLink();
  QPointer<AgentInstaller> self(this);
  AgentEnvironment::resolve([self] {
    if (!self) return;
    self->resolved_ = true;
    self->runRound();
    self->timer_.start();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QObject::connect(app, &QGuiApplication::applicationStateChanged, self,
                       [self](Qt::ApplicationState state) {
                         if (self && state == Qt::ApplicationActive) self->runRound();
                       });
    }
  });
}

std::map<AgentKind, HookError> AgentInstaller::installRound() {
  std::map<AgentKind, HookError> errors;
  for (AgentKind kind : kAllAgentKinds) {
    if (!AgentEnvironment::isInstalled(kind) || HookInstaller::isDisconnectedByUser(kind)) continue;
    if (auto error = HookInstaller::install(kind)) errors.emplace(kind, *error);
  }
  return errors;
}

void AgentInstaller::runRound() {
  if (!resolved_) return;
  lastErrors_ = installRound();
  for (const auto& [kind, error] : lastErrors_) {
    qCWarning(lcInstaller).noquote() << "Tamberlyn: couldn't install hooks for"
                                     << QString::fromLatin1(rawValue(kind).data()) << "-"
                                     << error.description();
  }
  Q_EMIT roundFinished();
}
