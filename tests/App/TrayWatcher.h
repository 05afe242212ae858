#pragma once

// A StatusNotifierWatcher with a registered host on a private session bus (python3-dbusmock),
// as a panel's tray provides it, and calls on the items that register with it.
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>

#include "Harness/EventLoopWait.h"
#include "System/SystemBusFixture.h"

class TrayWatcher {
 public:
  static constexpr char kService[] = "org.kde.StatusNotifierWatcher";
  static constexpr char kPath[] = "/StatusNotifierWatcher";

  explicit TrayWatcher(PrivateBus& bus) : bus_(bus) {}

  // Starts the watcher, says its host is registered and announces that host.
  ::testing::AssertionResult start() {
    using namespace SystemBus;
    if (!bus_.startPlainMock(kService, kPath, kService)) {
      return ::testing::AssertionFailure() << bus_.error().toStdString();
    }
    const QDBusConnection setup = bus_.connection("tray-setup");
    auto added = ok(call(setup, kService, kPath, kMock, "AddProperties",
                         {QString(kService),
                          QVariantMap{{"IsStatusNotifierHostRegistered", true},
                                      {"ProtocolVersion", 0},
                                      {"RegisteredStatusNotifierItems", QStringList()}}}));
    if (!added) return added;
    added = ok(addMethod(setup, kService, kPath, kService, "RegisterStatusNotifierItem", "s", "",
                         ""));
    if (!added) return added;
    added = ok(addMethod(setup, kService, kPath, kService, "RegisterStatusNotifierHost", "s", "",
                         ""));
    if (!added) return added;
    return ok(call(setup, kService, kPath, kMock, "EmitSignal",
                   {QString(kService), "StatusNotifierHostRegistered", "", QVariantList()}));
  }

  // The bus name of the first item that registered; empty while none has.
  QString registeredItem() const {
    const QDBusMessage reply = SystemBus::call(bus_.connection("tray-check"), kService, kPath,
                                               SystemBus::kMock, "GetMethodCalls",
                                               {"RegisterStatusNotifierItem"});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // a(tav): the time and the arguments of each call.
    const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
    QString service;
    calls.beginArray();
    while (!calls.atEnd() && service.isEmpty()) {
      quint64 time = 0;
      QVariantList arguments;
      calls.beginStructure();
      calls >> time >> arguments;
      calls.endStructure();
      if (!arguments.isEmpty()) service = arguments.constFirst().toString();
    }
    calls.endArray();
    return service;
  }

  // What a left click on the item tells it.
  bool activate(const QString& item, int x, int y) const {
    return SystemBus::ok(SystemBus::call(bus_.connection("tray-click"), item,
                                         "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                         "Activate", {x, y}));
  }

  // The properties of each entry of the item's menu, in order, as a host reads them through
  // com.canonical.dbusmenu; empty when the menu cannot be read.
  QList<QVariantMap> menuEntries(const QString& item) const {
    const QDBusConnection connection = bus_.connection("tray-menu");
    const QDBusMessage path = SystemBus::call(
        connection, item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        {"org.kde.StatusNotifierItem", "Menu"});
    if (path.type() != QDBusMessage::ReplyMessage || path.arguments().isEmpty()) return {};
    const QString menu = path.arguments()
                             .constFirst()
                             .value<QDBusVariant>()
                             .variant()
                             .value<QDBusObjectPath>()
                             .path();
    const QDBusMessage reply = SystemBus::call(connection, item, menu, "com.canonical.dbusmenu",
                                               "GetLayout", {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return {};
    // (ia{sv}av): the root's id and properties, and its children, each a variant holding the
    // same structure.
    const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    QList<QVariantMap> entries;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    while (!root.atEnd()) {
      QDBusVariant child;
      root >> child;
      const QDBusArgument entry = child.variant().value<QDBusArgument>();
      QVariantMap entryProperties;
      entry.beginStructure();
      entry >> id >> entryProperties;
      entry.endStructure();
      entries << entryProperties;
    }
    root.endArray();
    root.endStructure();
    return entries;
  }

  // The item's largest IconPixmap as an image; null when it has none.
  QImage iconPixmap(const QString& item) const {
    const QDBusMessage reply = SystemBus::call(
        bus_.connection("tray-icon"), item, "/StatusNotifierItem",
        "org.freedesktop.DBus.Properties", "Get", {"org.kde.StatusNotifierItem", "IconPixmap"});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QDBusArgument pixmaps =
        reply.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusArgument>();
    QImage largest;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
      int width = 0;
      int height = 0;
      QByteArray bytes;
      pixmaps.beginStructure();
      pixmaps >> width >> height >> bytes;
      pixmaps.endStructure();
      if (width <= largest.width() || bytes.size() != width * height * 4) continue;
      // ARGB32 in network byte order.
      QImage image(width, height, QImage::Format_ARGB32);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + (y * width + x) * 4;
          image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
        }
      }
      largest = image;
    }
    pixmaps.endArray();
    return largest;
  }

 private:
  PrivateBus& bus_;
};
