/*
 * Merges several D-Bus sources into one locked state: the logind session's LockedHint on the
 * system bus and the screen savers' active flags on the session bus. Each source is followed by
 * signals, read once without blocking, and reset and read again when its service changes owner.
 * Every accepted value goes through a setter into update(), which combines the sources, and tell()
 * announces the result. A settle timer spaces the announcements, so a quick flicker does not reach
 * listeners as a burst. Errors and values of the wrong type are dropped and leave the state as it
 * was.
 */
#include "Platform/ScreenLockMonitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace {

// A peer that never answers ends in an error reply after 5 s, which the handlers ignore.
constexpr int kLockCallTimeoutMs = 5000;

const QString kLockLogind = QStringLiteral("org.freedesktop.login1");
const QString kLockLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLockLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kLockAutoSession = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString kLockProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLockedHintName = QStringLiteral("LockedHint");
// These two names each serve as both the service and the interface.
const QString kFreedesktopScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kGnomeScreenSaver = QStringLiteral("org.gnome.ScreenSaver");

// The one argument of `reply` when it is a value of type `type` (a variant unwrapped),
// else an invalid QVariant.
QVariant onlyLockArgument(const QDBusMessage& reply, QMetaType type) {
  // Signals pass too, because screenSaverActiveChanged() hands its message to this same check; an
  // error reply ends here.
  if (reply.type() != QDBusMessage::ReplyMessage && reply.type() != QDBusMessage::SignalMessage) {
    return {};
  }
  if (reply.arguments().size() != 1) return {};
  QVariant value = reply.arguments().constFirst();
  // Properties.Get wraps its answer in a variant, while GetActive returns a bare bool; both come
  // out alike.
  if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  // The type must match exactly, with no conversion: an integer 1 is not taken for true.
  return value.metaType() == type ? value : QVariant();
}

// Sends `call` without waiting and without starting a service that is not running; `answered`
// runs on `context`'s thread with the reply or the error, unless `context` is gone.
void callLockPeer(QDBusConnection& bus, QDBusMessage call, QObject* context,
                  std::function<void(const QDBusMessage&)> answered) {
  // On a closed bus `answered` is never called, so callers must not count on an answer.
  if (!bus.isConnected()) return;
  call.setAutoStartService(false);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kLockCallTimeoutMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [watcher, answered = std::move(answered)] {
                     // The watcher is still emitting its signal here, so it may not be deleted
                     // directly; its reply stays readable for the next line.
                     watcher->deleteLater();
                     answered(watcher->reply());
                   });
}

QDBusMessage getLockProperty(const QString& service, const QString& path, const QString& interface,
                             const QString& name) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, path, kLockProperties, QStringLiteral("Get"));
  call << interface << name;
  return call;
}

}  // namespace

ScreenLockMonitor::ScreenLockMonitor(QDBusConnection systemBus, QDBusConnection sessionBus,
                                     QObject* parent)
    : QObject(parent), system_(std::move(systemBus)), session_(std::move(sessionBus)) {
  settle_ = new QTimer(this);
  settle_->setSingleShot(true);
  settle_->setInterval(kSettleMs);
  // Tells only a net change. If the state went from locked to unlocked and back within the period,
  // seen_ equals locked_ again and nothing is sent.
  connect(settle_, &QTimer::timeout, this, [this] {
    if (seen_ != locked_) tell();
  });
  startLogind();
  startScreenSavers();
}

ScreenLockMonitor::~ScreenLockMonitor() = default;

// logind sends a session's changes from its own path only, never from ".../session/auto":
// the auto session's id is read first, then its path asked for and followed.
void ScreenLockMonitor::startLogind() {
  if (!system_.isConnected()) return;
  logindWatcher_ =
      new QDBusServiceWatcher(kLockLogind, system_, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(logindWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            // Clearing the path also matters when logind restarts and names the same session:
            // otherwise followSession() would take it for no change and skip the new reading.
            followSession({});
            // With its owner gone the old hint means nothing; left at true it could hold the state
            // locked for good.
            setSessionLocked(false);
            if (!newOwner.isEmpty()) resolveSession();
          });
  // The watcher reports later owner changes only, so a logind that is already running is asked
  // here.
  resolveSession();
}

// Two calls in a row: the Id gives GetSession its argument, and the returned path goes to
// followSession(). If either answer is unusable the chain stops, and it is tried again only when
// logind changes owner.
void ScreenLockMonitor::resolveSession() {
  callLockPeer(
      system_,
      getLockProperty(kLockLogind, kLockAutoSession, kLockLogindSession, QStringLiteral("Id")),
      this, [this](const QDBusMessage& reply) {
        const QVariant id = onlyLockArgument(reply, QMetaType::fromType<QString>());
        if (!id.isValid() || id.toString().isEmpty()) return;
        QDBusMessage call =
            QDBusMessage::createMethodCall(kLockLogind, QStringLiteral("/org/freedesktop/login1"),
                                           kLockLogindManager, QStringLiteral("GetSession"));
        call << id.toString();
        callLockPeer(system_, call, this, [this](const QDBusMessage& reply) {
          const QVariant path = onlyLockArgument(reply, QMetaType::fromType<QDBusObjectPath>());
          if (path.isValid()) followSession(path.value<QDBusObjectPath>().path());
        });
      });
}

void ScreenLockMonitor::followSession(const QString& path) {
  if (path == sessionPath_) return;
  const char* slot = SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList));
  // The old subscription is dropped with the same arguments it was made with, or signals from the
  // former session would still arrive.
  if (!sessionPath_.isEmpty()) {
    system_.disconnect(kLockLogind, sessionPath_, kLockProperties,
                       QStringLiteral("PropertiesChanged"), this, slot);
  }
  sessionPath_ = path;
  if (sessionPath_.isEmpty()) return;
  // Follow first, then read: a change in between arrives as a signal after the answer.
  system_.connect(kLockLogind, sessionPath_, kLockProperties, QStringLiteral("PropertiesChanged"),
                  this, slot);
  readLockedHint();
}

void ScreenLockMonitor::readLockedHint() {
  if (sessionPath_.isEmpty()) return;
  const QString path = sessionPath_;
  callLockPeer(system_, getLockProperty(kLockLogind, path, kLockLogindSession, kLockedHintName),
               this, [this, path](const QDBusMessage& reply) {
                 // The answer may come after another session was chosen or logind went away; a
                 // hint for a path no longer followed is dropped.
                 if (path != sessionPath_) return;
                 const QVariant locked = onlyLockArgument(reply, QMetaType::fromType<bool>());
                 if (locked.isValid()) setSessionLocked(locked.toBool());
               });
}

void ScreenLockMonitor::sessionPropertiesChanged(const QString& interface,
                                                 const QVariantMap& changed,
                                                 const QStringList& invalidated) {
  // The object announces changes for its other interfaces through the same signal.
  if (interface != kLockLogindSession) return;
  const auto value = changed.constFind(kLockedHintName);
  // A change comes either with its new value or as a bare name in `invalidated`; the second needs
  // a fresh read.
  if (value != changed.cend()) {
    if (value->metaType() == QMetaType::fromType<bool>()) setSessionLocked(value->toBool());
  } else if (invalidated.contains(kLockedHintName)) {
    readLockedHint();
  }
}

void ScreenLockMonitor::startScreenSavers() {
  if (!session_.isConnected()) return;
  // The freedesktop service is listed at two paths, each with a flag of its own, so an answer at
  // either one counts. Service and path together identify an entry.
  screenSavers_ = {
      {kFreedesktopScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
       kFreedesktopScreenSaver},
      {kFreedesktopScreenSaver, QStringLiteral("/ScreenSaver"), kFreedesktopScreenSaver},
      {kGnomeScreenSaver, QStringLiteral("/org/gnome/ScreenSaver"), kGnomeScreenSaver},
  };
  screenSaverWatcher_ = new QDBusServiceWatcher(kFreedesktopScreenSaver, session_,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
  screenSaverWatcher_->addWatchedService(kGnomeScreenSaver);
  connect(screenSaverWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString& service, const QString&, const QString& newOwner) {
            // One service can own several entries, so the loop does not stop at the first: when
            // the freedesktop name changes hands, both of its paths are cleared, then read again
            // if there is a new owner.
            for (size_t i = 0; i < screenSavers_.size(); ++i) {
              if (screenSavers_[i].service != service) continue;
              setScreenSaverActive(service, screenSavers_[i].path, false);
              if (!newOwner.isEmpty()) readScreenSaver(i);
            }
          });
  for (size_t i = 0; i < screenSavers_.size(); ++i) {
    const ScreenSaver& saver = screenSavers_[i];
    // The slot takes the message as it is, so that an argument of the wrong type is seen
    // and dropped rather than never delivered.
    session_.connect(saver.service, saver.path, saver.interface, QStringLiteral("ActiveChanged"),
                     this, SLOT(screenSaverActiveChanged(QDBusMessage)));
    // Read after subscribing, so that no change falls between the two.
    readScreenSaver(i);
  }
}

// The reply handler keeps copies of service and path, since it runs long after this call has
// returned and its reference is gone.
void ScreenLockMonitor::readScreenSaver(size_t index) {
  const ScreenSaver& saver = screenSavers_[index];
  callLockPeer(session_,
               QDBusMessage::createMethodCall(saver.service, saver.path, saver.interface,
                                              QStringLiteral("GetActive")),
               this, [this, service = saver.service, path = saver.path](const QDBusMessage& reply) {
                 const QVariant active = onlyLockArgument(reply, QMetaType::fromType<bool>());
                 if (active.isValid()) setScreenSaverActive(service, path, active.toBool());
               });
}

void ScreenLockMonitor::screenSaverActiveChanged(const QDBusMessage& signal) {
  const QVariant active = onlyLockArgument(signal, QMetaType::fromType<bool>());
  if (!active.isValid()) return;
  for (const ScreenSaver& saver : screenSavers_) {
    // Matched by path and interface, not by service: a signal carries its sender's unique bus
    // name, such as ":1.42", not the well-known one stored in the list.
    if (saver.path == signal.path() && saver.interface == signal.interface()) {
      setScreenSaverActive(saver.service, saver.path, active.toBool());
    }
  }
}

void ScreenLockMonitor::setSessionLocked(bool locked) {
  sessionLocked_ = locked;
  update();
}

void ScreenLockMonitor::setScreenSaverActive(const QString& service, const QString& path,
                                             bool active) {
  for (ScreenSaver& saver : screenSavers_) {
    if (saver.service == service && saver.path == path) saver.active = active;
  }
  update();
}

// One active source is enough for locked, and it takes all of them inactive to unlock: if the
// session is unlocked while a screen saver is still active, the state stays locked.
void ScreenLockMonitor::update() {
  bool locked = sessionLocked_;
  for (const ScreenSaver& saver : screenSavers_) locked = locked || saver.active;
  // Recorded even while the timer runs, because its timeout compares this latest value with the
  // one last told.
  seen_ = locked;
  // Within the period after a change, the timer tells what the state is by then.
  if (!settle_->isActive() && seen_ != locked_) tell();
}

// Both the new state and the timer are set before the signal, so a listener that leads back into
// update() finds the timer running and cannot cause a nested announcement. Example: a lock is told
// at once, an unlock shortly after only changes seen_, and the timeout then tells it and starts
// another period.
void ScreenLockMonitor::tell() {
  locked_ = seen_;
  settle_->start();
  Q_EMIT lockedChanged();
}
