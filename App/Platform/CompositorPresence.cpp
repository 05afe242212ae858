/*
 * Reports whether the compositing selection of the X screen has an owner. start() opens a
 * connection, subscribes to owner changes, reads the current owner and then listens; each matching
 * event passes through setActive(), which signals only a real change. If the connection or the
 * watch fails, start() returns before storing anything, and the object stays inactive.
 */
#include "Platform/CompositorPresence.h"

#include <xcb/xfixes.h>

#include <QGuiApplication>

#include "Platform/XFixesSelectionWatch.h"
#include "Platform/XcbConnection.h"

CompositorPresence::CompositorPresence(QObject* parent) : QObject(parent) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) start({});
}

CompositorPresence::CompositorPresence(const QByteArray& display, QObject* parent)
    : QObject(parent) {
  start(display);
}

CompositorPresence::~CompositorPresence() = default;

void CompositorPresence::start(const QByteArray& display) {
  auto connection = std::make_unique<XcbConnection>(display);
  if (!connection->isOpen()) return;
  // The name is per screen: screen 0 gives "_NET_WM_CM_S0".
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(connection->screenNumber());
  const xcb_atom_t selection = connection->atom(name.constData());
  const uint8_t firstEvent = watchSelectionOwner(*connection, selection);
  if (!firstEvent) return;
  selection_ = selection;
  xfixesFirstEvent_ = firstEvent;
  connection_ = std::move(connection);
  // Watch first, then read: an owner that arrives in between is reported by an event.
  active_ = selectionOwner(*connection_, selection_) != XCB_WINDOW_NONE;
  connection_->listen([this](const xcb_generic_event_t& event) {
    // The top bit marks events sent by other clients and is masked off; XFixes numbers its events
    // from a base the server assigns.
    if ((event.response_type & 0x7f) != xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return;
    const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
    if (notify.selection != selection_) return;
    setActive(notify.owner != XCB_WINDOW_NONE);
  });
}

void CompositorPresence::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  Q_EMIT activeChanged();
}
