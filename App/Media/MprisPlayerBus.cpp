/*
 * Follows the media players on a D-Bus connection and carries requests to them. start() subscribes
 * to owner changes and player signals, then asks for the names already present; owners_ maps each
 * player's bus name to its unique name, which is how playersSignalled traces a signal back to a
 * player. read, call and write all go through send, which hands the answer to a callback later,
 * and plain turns the nested D-Bus values of a read into ordinary Qt ones.
 */
#include "Media/MprisPlayerBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <algorithm>

#include "Media/NowPlayingTrack.h"
#include "Media/PlayerSignalCoalescer.h"

Q_LOGGING_CATEGORY(lcMpris, "tamberlyn.nowplaying")

namespace {

// Serves as both the service name and the interface name in the calls to the bus itself, as the
// two are spelled alike.
const QString kDBusService = QStringLiteral("org.freedesktop.DBus");
const QString kDBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPlayerPath = QStringLiteral("/org/mpris/MediaPlayer2");

bool isPlayerName(const QString& name) { return name.startsWith(QLatin1String(kMprisPrefix)); }

}  // namespace

MprisPlayerBus::MprisPlayerBus(QDBusConnection connection, int timeoutMs, int signalIntervalMs,
                               QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      timeoutMs_(timeoutMs),
      signalIntervalMs_(signalIntervalMs) {}

MprisPlayerBus::~MprisPlayerBus() = default;

void MprisPlayerBus::start() {
  // Without a connection started_ stays false, so a later call can still start the bus; after a
  // successful start further calls do nothing.
  if (started_ || !connection_.isConnected()) return;
  started_ = true;
  // Subscribed before the names are asked for, so a player appearing in between is not missed. If
  // it then also turns up in the list, the contains check below skips it.
  connection_.connect(kDBusService, kDBusPath, kDBusService, QStringLiteral("NameOwnerChanged"),
                      this, SLOT(nameOwnerChanged(QString, QString, QString)));
  // From any sender: a player's signals come from its unique name.
  signals_ = std::make_unique<PlayerSignalCoalescer>(
      connection_, signalIntervalMs_, this,
      [this](const QStringList& senders, bool others) { playersSignalled(senders, others); });

  const auto list = QDBusMessage::createMethodCall(kDBusService, kDBusPath, kDBusService,
                                                   QStringLiteral("ListNames"));
  send(list, [this](const QDBusMessage* reply) {
    if (!reply) return;
    const QStringList names = reply->arguments().value(0).toStringList();
    for (const QString& name : names) {
      if (!isPlayerName(name) || owners_.contains(name)) continue;
      // Listed at once with an empty owner, which playersSignalled treats as a possible match
      // until GetNameOwner answers.
      addPlayer(name, QString());
      auto owner = QDBusMessage::createMethodCall(kDBusService, kDBusPath, kDBusService,
                                                  QStringLiteral("GetNameOwner"));
      owner << name;
      send(owner, [this, name](const QDBusMessage* answer) {
        // The player may have left while the question was under way; without the contains check,
        // operator[] would put it back in the list.
        if (answer && owners_.contains(name)) {
          owners_[name] = answer->arguments().value(0).toString();
        }
      });
    }
  });
}

QStringList MprisPlayerBus::players() const {
  QStringList names = owners_.keys();
  std::sort(names.begin(), names.end());
  return names;
}

// Inserting replaces the owner of a name already listed, so a name passing straight from one
// process to another stays listed and is announced again.
void MprisPlayerBus::addPlayer(const QString& name, const QString& owner) {
  owners_.insert(name, owner);
  if (onPlayersChanged) onPlayersChanged(name);
}

void MprisPlayerBus::nameOwnerChanged(const QString& name, const QString&,
                                      const QString& newOwner) {
  if (!isPlayerName(name)) return;
  // An empty new owner means the name was given up. remove() is false for a name that was not
  // listed, so its departure goes unannounced.
  if (newOwner.isEmpty()) {
    if (owners_.remove(name) && onPlayersChanged) onPlayersChanged(name);
    return;
  }
  addPlayer(name, newOwner);
}

void MprisPlayerBus::playersSignalled(const QStringList& senders, bool others) {
  if (!onPlayerChanged) return;
  // Oldest first, so the player that signalled last is reported last.
  QSet<QString> reported;
  // The inner loop goes on after a match, since one process may own several player names. A player
  // whose owner is still unknown is reported once for each sender.
  for (const QString& sender : senders) {
    for (auto it = owners_.cbegin(); it != owners_.cend(); ++it) {
      // An owner not learnt yet: the change may be this player's; a spare refresh is harmless.
      if (it.value() == sender || it.value().isEmpty()) {
        reported.insert(it.key());
        onPlayerChanged(it.key());
      }
    }
  }
  // Senders not kept apart: every player is read again, in no particular order.
  if (others) {
    for (const QString& name : owners_.keys()) {
      if (!reported.contains(name)) onPlayerChanged(name);
    }
  }
}

// The watcher is a child of this object, so pending callbacks vanish with it. An error or a
// time-out arrives as a null pointer; otherwise the reply is a local of the handler, so the
// callback must not keep its address.
void MprisPlayerBus::send(const QDBusMessage& message,
                          std::function<void(const QDBusMessage*)> done) {
  auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message, timeoutMs_), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
    // Deferred because the watcher is still emitting the signal and is read again below.
    watcher->deleteLater();
    if (watcher->isError()) {
      qCDebug(lcMpris) << "no answer:" << watcher->error().message();
      done(nullptr);
      return;
    }
    const QDBusMessage reply = watcher->reply();
    done(&reply);
  });
}

void MprisPlayerBus::read(const QString& busName, const QString& interface, Reply done) {
  auto message = QDBusMessage::createMethodCall(busName, kPlayerPath, kPropertiesInterface,
                                                QStringLiteral("GetAll"));
  message << interface;
  send(message, [done = std::move(done)](const QDBusMessage* reply) {
    if (!reply || reply->arguments().isEmpty()) return done(std::nullopt);
    const QVariant value = plain(reply->arguments().constFirst());
    // Anything but a map counts as a failure, while a player with no properties gives an empty
    // map, not nothing.
    if (value.typeId() != QMetaType::QVariantMap) return done(std::nullopt);
    done(value.toMap());
  });
}

void MprisPlayerBus::call(const QString& busName, const QString& interface, const QString& method,
                          const QVariantList& arguments, std::function<void(bool)> done) {
  auto message = QDBusMessage::createMethodCall(busName, kPlayerPath, interface, method);
  message.setArguments(arguments);
  send(message, [done = std::move(done)](const QDBusMessage* reply) {
    // A non-null reply means success even when it carries no values. The callback may be left
    // empty here and in write, but read needs one.
    if (done) done(reply != nullptr);
  });
}

void MprisPlayerBus::write(const QString& busName, const QString& interface,
                           const QString& property, const QVariant& value,
                           std::function<void(bool)> done) {
  auto message = QDBusMessage::createMethodCall(busName, kPlayerPath, kPropertiesInterface,
                                                QStringLiteral("Set"));
  // Set expects its value as a D-Bus variant; without the wrapper a double would travel as a bare
  // double and not fit the method's signature.
  message << interface << property << QVariant::fromValue(QDBusVariant(value));
  send(message, [done = std::move(done)](const QDBusMessage* reply) {
    if (done) done(reply != nullptr);
  });
}

// Works recursively, so a variant holding a map of object paths comes out as a QVariantMap of
// texts. Values that need no conversion are returned as they are.
QVariant MprisPlayerBus::plain(const QVariant& value) {
  const int type = value.userType();
  if (type == qMetaTypeId<QDBusVariant>()) return plain(value.value<QDBusVariant>().variant());
  if (type == qMetaTypeId<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  if (type == QMetaType::QVariantMap) {
    QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) it.value() = plain(it.value());
    return map;
  }
  if (type == QMetaType::QVariantList) {
    QVariantList list = value.toList();
    for (QVariant& entry : list) entry = plain(entry);
    return list;
  }
  if (type != qMetaTypeId<QDBusArgument>()) return value;

  // Reading a QDBusArgument moves its position forward, so each element has to be taken exactly
  // once and in order, between the matching begin and end calls.
  const auto argument = value.value<QDBusArgument>();
  switch (argument.currentType()) {
    case QDBusArgument::MapType: {
      QVariantMap map;
      argument.beginMap();
      while (!argument.atEnd()) {
        argument.beginMapEntry();
        // The key comes before its value in the stream, so these two reads cannot be swapped. Keys
        // that are not text are converted on insertion: 5 becomes "5".
        const QVariant key = plain(argument.asVariant());
        const QVariant entry = plain(argument.asVariant());
        argument.endMapEntry();
        map.insert(key.toString(), entry);
      }
      argument.endMap();
      return map;
    }
    case QDBusArgument::ArrayType: {
      QVariantList list;
      // Checked after plain(), so an array of object paths also ends up as a QStringList. One
      // element of another type keeps the whole array a QVariantList, as does an empty array,
      // which has no element to tell its type.
      bool allText = true;
      argument.beginArray();
      while (!argument.atEnd()) {
        list << plain(argument.asVariant());
        allText = allText && list.constLast().typeId() == QMetaType::QString;
      }
      argument.endArray();
      if (allText && !list.isEmpty()) return QVariant(QVariant(list).toStringList());
      return list;
    }
    // Stays a QVariantList even when every field is text, unlike an array.
    case QDBusArgument::StructureType: {
      QVariantList list;
      argument.beginStructure();
      while (!argument.atEnd()) list << plain(argument.asVariant());
      argument.endStructure();
      return list;
    }
    default:
      // Takes out a single basic value or a variant; the outer plain() then unwraps the variant.
      return plain(argument.asVariant());
  }
}
