#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

// The media players of the desktop session as the now-playing service sees them: the MPRIS
// players on the session bus, their properties, their methods. MprisPlayerBus is the real one;
// tests use a fake.
//
// Every call returns at once. Each callback runs later, on the main thread, exactly once
// (also on error and time-out), unless the bus object went away first. Calls to one player
// reach it in the order they were made. Main thread only.
class MediaPlayerBus {
 public:
  // The player's main interface and its application interface.
  static constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
  static constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";

  virtual ~MediaPlayerBus() = default;

  // Starts following the players; the list is complete once `onPlayersChanged` first ran.
  virtual void start() = 0;
  // The bus names of the players present now ("org.mpris.MediaPlayer2.…"), sorted.
  virtual QStringList players() const = 0;

  // All properties of one interface of a player, with nested maps and lists as plain
  // QVariantMap/QVariantList/QStringList and object paths as text; nothing on error or time-out.
  using Reply = std::function<void(std::optional<QVariantMap>)>;
  virtual void read(const QString& busName, const QString& interface, Reply done) = 0;
  // Calls a method of the player; `done` tells whether it answered without error.
  virtual void call(const QString& busName, const QString& interface, const QString& method,
                    const QVariantList& arguments, std::function<void(bool)> done) = 0;
  // Sets one property of the player; `done` as for call().
  virtual void write(const QString& busName, const QString& interface, const QString& property,
                     const QVariant& value, std::function<void(bool)> done) = 0;

  // A player appeared or went away (its bus name).
  std::function<void(const QString& busName)> onPlayersChanged;
  // A player announced a change of its state (properties, seek).
  std::function<void(const QString& busName)> onPlayerChanged;
};
