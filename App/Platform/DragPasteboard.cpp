#include "Platform/DragPasteboard.h"

#include <xcb/xfixes.h>

#include <QGuiApplication>
#include <cstdlib>

#include "Platform/XFixesSelectionWatch.h"
#include "Platform/XcbConnection.h"

namespace {

// How long an unanswered question for a drag source's targets stands before it is asked again.
// The source answers from its own event loop, which a drag keeps running; one that never
// answers is treated as offering nothing.
constexpr int kTargetsAskAgainMs = 250;

// Takings of the drag selection whose times are kept.
constexpr size_t kRememberedChanges = 8;

}  // namespace

DragPasteboard::DragPasteboard(QObject* parent) : QObject(parent) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) start({});
}

DragPasteboard::DragPasteboard(const QByteArray& display, QObject* parent) : QObject(parent) {
  start(display);
}

DragPasteboard::~DragPasteboard() = default;

void DragPasteboard::start(const QByteArray& display) {
  auto connection = std::make_unique<XcbConnection>(display);
  if (!connection->isOpen()) return;
  const xcb_atom_t selection = connection->atom("XdndSelection");
  const uint8_t firstEvent = watchSelectionOwner(*connection, selection);
  if (!firstEvent) return;
  xcb_connection_t* c = connection->get();
  requestor_ = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, requestor_, connection->root(), -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  selection_ = selection;
  xfixesFirstEvent_ = firstEvent;
  connection_ = std::move(connection);
  // Watch first, then read: an owner that arrives in between is reported by an event.
  owner_ = selectionOwner(*connection_, selection_);
  connection_->listen([this](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
      takeTargets(reinterpret_cast<const xcb_selection_notify_event_t&>(event));
      return;
    }
    if ((event.response_type & 0x7f) != xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return;
    const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
    if (notify.selection != selection_) return;
    owner_ = notify.owner;
    // Only a new owner means new data; the owner going away leaves the count alone.
    if (notify.subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ||
        notify.owner == XCB_WINDOW_NONE) {
      return;
    }
    ++changeCount_;
    changeTimes_.push_back(notify.selection_timestamp);
    if (changeTimes_.size() > kRememberedChanges) changeTimes_.pop_front();
    Q_EMIT changeCountChanged();
  });
}

int DragPasteboard::changeCountBefore(uint32_t serverTime) const {
  int count = changeCount_;
  // Server times wrap around after 49 days: compared by their difference.
  for (auto time = changeTimes_.rbegin(); time != changeTimes_.rend(); ++time) {
    if (static_cast<int32_t>(*time - serverTime) < 0) break;
    --count;
  }
  return count;
}

QStringList DragPasteboard::types() const {
  if (!connection_ || owner_ == XCB_WINDOW_NONE) return {};
  if (typesCount_ == changeCount_) return types_;
  QStringList types = readTypeList(owner_);
  // A source may not have listed its types yet when its drag starts; ask again next time.
  if (!types.isEmpty()) {
    typesCount_ = changeCount_;
    types_ = types;
  } else {
    askTargets();
  }
  return types;
}

QStringList DragPasteboard::readTypeList(uint32_t owner) const {
  xcb_connection_t* c = connection_->get();
  const xcb_atom_t typeList = connection_->atom("XdndTypeList");
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, owner, typeList, XCB_ATOM_ATOM, 0, 1024), nullptr);
  connection_->drainLater();
  QStringList types;
  if (reply && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i) {
      const QString name = connection_->atomName(atoms[i]);
      if (!name.isEmpty()) types << name;
    }
  }
  free(reply);
  return types;
}

void DragPasteboard::askTargets() const {
  if (askedCount_ == changeCount_ && askedAt_.isValid() &&
      !askedAt_.hasExpired(kTargetsAskAgainMs)) {
    return;
  }
  askedCount_ = changeCount_;
  askedAt_.start();
  xcb_connection_t* c = connection_->get();
  xcb_convert_selection(c, requestor_, selection_, connection_->atom("TARGETS"),
                        connection_->atom("TAMBERLYN_DRAG_TARGETS"), XCB_CURRENT_TIME);
  xcb_flush(c);
}

void DragPasteboard::takeTargets(const xcb_selection_notify_event_t& notify) {
  // An answer that comes after the next drag began is the earlier source's.
  if (notify.requestor != requestor_ || notify.property == XCB_ATOM_NONE ||
      askedCount_ != changeCount_ || typesCount_ == changeCount_) {
    return;
  }
  xcb_connection_t* c = connection_->get();
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 1, requestor_, notify.property, XCB_ATOM_ATOM, 0, 1024), nullptr);
  connection_->drainLater();
  QStringList types;
  if (reply && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i) {
      const QString name = connection_->atomName(atoms[i]);
      // The selection's own bookkeeping targets carry no content.
      if (name.isEmpty() || name == QLatin1String("TARGETS") || name == QLatin1String("MULTIPLE") ||
          name == QLatin1String("TIMESTAMP")) {
        continue;
      }
      types << name;
    }
  }
  free(reply);
  if (types.isEmpty()) return;
  typesCount_ = changeCount_;
  types_ = types;
  Q_EMIT typesArrived();
}

bool DragPasteboard::offersDroppableContent(const QStringList& types) {
  for (const QString& type : types) {
    const QString base = type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (base == QLatin1String("text/uri-list") || base == QLatin1String("text/plain") ||
        base == QLatin1String("image/png") || base == QLatin1String("image/tiff") ||
        type == QLatin1String("UTF8_STRING") || type == QLatin1String("STRING")) {
      return true;
    }
  }
  return false;
}
