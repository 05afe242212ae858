#include "Onboarding/SetupSources.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QString kBluez = QStringLiteral("org.bluez");
constexpr int kGhTimeoutMs = 15000;

}  // namespace

BluezPresence::BluezPresence(QDBusConnection connection, QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      watcher_(new QDBusServiceWatcher(kBluez, connection_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this)) {
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            setPresent(!newOwner.isEmpty());
          });
  check();
}

BluezPresence::~BluezPresence() = default;

void BluezPresence::check() {
  if (asking_) return;
  if (!connection_.isConnected()) {
    setPresent(false);
    return;
  }
  asking_ = true;
  QDBusMessage question = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  question << kBluez;
  auto* call = new QDBusPendingCallWatcher(connection_.asyncCall(question), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    asking_ = false;
    QDBusPendingReply<bool> reply = *call;
    setPresent(!reply.isError() && reply.value());
  });
}

void BluezPresence::setPresent(bool present) {
  if (present_ == present) return;
  present_ = present;
  Q_EMIT presenceChanged();
}

GhCliStatus::GhCliStatus(QString program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {}

GhCliStatus::~GhCliStatus() {
  if (process_) {
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(1000);
  }
}

void GhCliStatus::check() {
  if (process_) return;
  const QString path =
      program_.contains(u'/') ? program_ : QStandardPaths::findExecutable(program_);
  if (path.isEmpty()) {
    setState(GitHubState::ghMissing);
    return;
  }
  process_ = new QProcess(this);
  process_->setProgram(path);
  process_->setArguments({QStringLiteral("auth"), QStringLiteral("status")});
  process_->setStandardInputFile(QProcess::nullDevice());
  process_->setProcessChannelMode(QProcess::MergedChannels);
  // Ends this run (and only this run: a timer of an earlier one may still fire).
  auto end = [this, id = ++runs_](GitHubState state) {
    if (!process_ || runs_ != id) return;
    QProcess* run = process_;
    process_ = nullptr;
    run->disconnect(this);
    if (run->state() != QProcess::NotRunning) {
      run->kill();
      run->waitForFinished(1000);
    }
    run->deleteLater();
    setState(state);
  };
  connect(process_, &QProcess::finished, this, [end](int code, QProcess::ExitStatus how) {
    if (how != QProcess::NormalExit) return end(GitHubState::failed);
    end(code == 0 ? GitHubState::ready : GitHubState::signedOut);
  });
  connect(process_, &QProcess::errorOccurred, this, [end](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) end(GitHubState::failed);
  });
  QTimer::singleShot(kGhTimeoutMs, this, [end] { end(GitHubState::failed); });
  process_->start();
}

void GhCliStatus::setState(GitHubState state) {
  if (state_ == state) return;
  state_ = state;
  Q_EMIT stateChanged();
}
