#include "Platform/TrayPresence.h"

#include <xcb/xfixes.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPointer>

#include "Platform/XFixesSelectionWatch.h"
#include "Platform/XcbConnection.h"

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

}  // namespace

TrayPresence::TrayPresence(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), bus_(std::move(sessionBus)) {
  watchStatusNotifier();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) watchXEmbed();
}

TrayPresence::~TrayPresence() = default;

void TrayPresence::watchStatusNotifier() {
  if (!bus_.isConnected()) return;
  watcher_ = new QDBusServiceWatcher(kWatcherService, bus_,
                                     QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            update(statusNotifierHost_, false);
            if (!newOwner.isEmpty()) askHostRegistered();
          });
  // A host that registers after its watcher is announced by this signal.
  bus_.connect(kWatcherService, kWatcherPath, kWatcherService,
               QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
  askHostRegistered();
}

void TrayPresence::askHostRegistered() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
  const quint64 round = ++askRound_;
  connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, round] {
    call->deleteLater();
    if (round != askRound_) return;
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isValid()) update(statusNotifierHost_, reply.value().variant().toBool());
  });
}

void TrayPresence::hostRegistered() { update(statusNotifierHost_, true); }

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
  // Watch first, then read: a tray that arrives in between is reported by an event.
  xembedTray_ = selectionOwner(*x_, traySelection_) != XCB_WINDOW_NONE;
  x_->listen([this](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return;
    const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
    if (notify.selection != traySelection_) return;
    update(xembedTray_, notify.owner != XCB_WINDOW_NONE);
  });
}

void TrayPresence::update(bool& field, bool value) {
  const bool before = isPresent();
  field = value;
  if (isPresent() != before) Q_EMIT presentChanged();
}
