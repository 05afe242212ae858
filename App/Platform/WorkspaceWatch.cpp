/*
 * Reads the desktop number from the root window at the start and after each change of that
 * property, and signals only when the number differs. Off xcb, or without a connection, the
 * constructor returns before listening.
 */
#include "Platform/WorkspaceWatch.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

#include "Platform/XcbConnection.h"

WorkspaceWatch::WorkspaceWatch(QObject* parent) : QObject(parent) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto connection = std::make_unique<XcbConnection>();
  if (!connection->isOpen()) return;
  connection_ = std::move(connection);
  xcb_connection_t* c = connection_->get();
  atom_ = connection_->atom("_NET_CURRENT_DESKTOP");
  // Event masks are kept per client: this adds to nobody else's.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Selected before the first read, so a switch between the two still brings an event.
  xcb_change_window_attributes(c, connection_->root(), XCB_CW_EVENT_MASK, &mask);
  current_ = currentWorkspace();
  connection_->listen([this](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    if (reinterpret_cast<const xcb_property_notify_event_t&>(event).atom != atom_) return;
    const long now = currentWorkspace();
    // Rewriting a property with the same value also raises PropertyNotify.
    if (now == current_) return;
    current_ = now;
    Q_EMIT switched();
  });
}

WorkspaceWatch::~WorkspaceWatch() = default;

long WorkspaceWatch::currentWorkspace() const {
  xcb_connection_t* c = connection_->get();
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, connection_->root(), atom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  connection_->drainLater();
  // Stays -1 when the request fails or the property is unset or malformed; going from -1 to 0
  // counts as a switch.
  long result = -1;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    result = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
  }
  free(reply);
  return result;
}
