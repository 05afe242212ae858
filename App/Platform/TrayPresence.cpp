#include "Platform/TrayPresence.h"

#include <xcb/xfixes.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <memory>

#include "Platform/XFixesSelectionWatch.h"
#include "Platform/XcbConnection.h"

Q_LOGGING_CATEGORY(lcTray, "tamberlyn.tray")

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// How long the watcher's answers may take: Qt waits for the same calls on the main thread.
constexpr qint64 kQuickAnswerMs = 100;
// How long an answer is waited for, and how long before a slow watcher is asked again (a
// loaded machine may have slowed a good one).
constexpr int kAnswerTimeoutMs = 5000;
constexpr int kAskAgainMs = 5000;

}  // namespace

TrayPresence::TrayPresence(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), bus_(std::move(sessionBus)) {
  watchStatusNotifier();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) watchXEmbed();
}

// The answer thread stops before anything it may post to goes; what it posted goes with this.
TrayPresence::~TrayPresence() {
  if (!answerThread_) return;
  answerThread_->quit();
  answerThread_->wait();
  delete answerHome_;
}

bool TrayPresence::isPresent() const {
  switch (watcherState_) {
    case Watcher::answering:
      return hostRegistered_ || xembedTray_;
    case Watcher::absent:
      return xembedTray_;
    case Watcher::asking:
    case Watcher::silent:
      return false;
  }
  return false;
}

void TrayPresence::watchStatusNotifier() {
  if (!bus_.isConnected()) return;
  answerThread_ = std::make_unique<QThread>();
  answerThread_->setObjectName(QStringLiteral("tray watcher answers"));
  answerHome_ = new QObject;
  answerHome_->moveToThread(answerThread_.get());
  answerThread_->start();
  watcher_ = new QDBusServiceWatcher(kWatcherService, bus_,
                                     QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            update(hostRegistered_, false);
            if (newOwner.isEmpty()) {
              ++askRound_;
              setWatcher(Watcher::absent);
            } else {
              askWatcher();
            }
          });
  // A host that registers after its watcher is announced by this signal.
  bus_.connect(kWatcherService, kWatcherPath, kWatcherService,
               QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
  askAgain_ = new QTimer(this);
  askAgain_->setSingleShot(true);
  askAgain_->setInterval(kAskAgainMs);
  connect(askAgain_, &QTimer::timeout, this, [this] {
    if (watcherState_ == Watcher::silent) askWatcher();
  });
  askWatcher();
}

void TrayPresence::askWatcher() {
  const quint64 round = ++askRound_;
  setWatcher(Watcher::asking);
  QDBusMessage introspect = QDBusMessage::createMethodCall(
      kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
      QStringLiteral("Introspect"));
  QDBusMessage get = QDBusMessage::createMethodCall(
      kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");

  answersDue_ = 2;
  answersSlow_ = false;
  watcherMissing_ = false;
  // Sent and timed on the answer thread, which has nothing else to do; the outcome comes back
  // queued to this object, which outlives that thread.
  QMetaObject::invokeMethod(answerHome_, [this, bus = bus_, home = answerHome_, round,
                                          messages = QList<QDBusMessage>{introspect, get}] {
    for (const QDBusMessage& message : messages) {
      auto since = std::make_shared<QElapsedTimer>();
      since->start();
      auto* call = new QDBusPendingCallWatcher(
          QDBusConnection(bus).asyncCall(message, kAnswerTimeoutMs), home);
      const bool isGet = message.member() == QLatin1String("Get");
      QObject::connect(call, &QDBusPendingCallWatcher::finished, home,
                       [this, call, round, isGet, since] {
                         call->deleteLater();
                         QMetaObject::invokeMethod(
                             this,
                             [this, round, isGet, reply = call->reply(), ms = since->elapsed()] {
                               answered(round, isGet, reply, ms);
                             },
                             Qt::QueuedConnection);
                       });
    }
  });
}

void TrayPresence::answered(quint64 round, bool isGet, const QDBusMessage& reply, qint64 ms) {
  if (round != askRound_) return;
  if (isGet && reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    update(hostRegistered_,
           qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool());
  }
  // Both answers, each within kQuickAnswerMs, make the watcher one that answers; any error
  // but a missing owner counts as an answer, as Qt gets it just as quickly.
  const QString error = reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
  if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
    watcherMissing_ = true;
  }
  if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
      error == QLatin1String("org.freedesktop.DBus.Error.Timeout") || ms > kQuickAnswerMs) {
    answersSlow_ = true;
  }
  if (--answersDue_ > 0) return;
  if (watcherMissing_) {
    setWatcher(Watcher::absent);
  } else if (answersSlow_) {
    qCInfo(lcTray) << "Tamberlyn: the status notifier watcher answers slowly or not at all; "
                      "no tray icon for now";
    setWatcher(Watcher::silent);
    askAgain_->start();
  } else {
    setWatcher(Watcher::answering);
  }
}

void TrayPresence::hostRegistered() { update(hostRegistered_, true); }

void TrayPresence::setWatcher(Watcher state) {
  const bool before = isPresent();
  watcherState_ = state;
  if (isPresent() != before) Q_EMIT presentChanged();
}

void TrayPresence::watchXEmbed() {
  auto connection = std::make_unique<XcbConnection>();
  if (!connection->isOpen()) return;
  const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(connection->screenNumber());
  const xcb_atom_t selection = connection->atom(name.constData());
  const uint8_t firstEvent = watchSelectionOwner(*connection, selection);
  if (!firstEvent) return;
  traySelection_ = selection;
  xfixesFirstEvent_ = firstEvent;
  x_ = std::move(connection);
  xembedSettle_ = new QTimer(this);
  xembedSettle_->setSingleShot(true);
  xembedSettle_->setInterval(kXEmbedSettleMs);
  connect(xembedSettle_, &QTimer::timeout, this, [this] {
    if (xembedOwner_ != xembedTold_) tellXEmbed();
  });
  // Watch first, then read: a tray that arrives in between is reported by an event.
  xembedOwner_ = xembedTold_ = selectionOwner(*x_, traySelection_);
  xembedTray_ = xembedOwner_ != XCB_WINDOW_NONE;
  x_->listen([this](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return;
    const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
    if (notify.selection != traySelection_) return;
    followXEmbed(notify.owner);
  });
}

void TrayPresence::followXEmbed(uint32_t owner) {
  xembedOwner_ = owner;
  // Within the period after a change, the timer tells what the tray is by then.
  if (!xembedSettle_->isActive() && xembedOwner_ != xembedTold_) tellXEmbed();
}

void TrayPresence::tellXEmbed() {
  const bool replaced = xembedTold_ != XCB_WINDOW_NONE && xembedOwner_ != XCB_WINDOW_NONE;
  xembedTold_ = xembedOwner_;
  xembedSettle_->start();
  const bool before = isPresent();
  update(xembedTray_, xembedOwner_ != XCB_WINDOW_NONE);
  if (replaced && isPresent() && before) Q_EMIT xembedTrayReplaced();
}

void TrayPresence::update(bool& field, bool value) {
  const bool before = isPresent();
  field = value;
  if (isPresent() != before) Q_EMIT presentChanged();
}
