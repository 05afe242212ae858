#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QThread;

// Receives the players' change signals (PropertiesChanged and Seeked on the MPRIS object
// path, from any sender) on a thread of its own and hands them to the main thread merged: the
// senders' unique names that signalled since the last hand-over, oldest first, at most once
// every `intervalMs`. A player that signals thousands of times a second costs the main thread
// one call per interval, and a change that arrives after a hand-over is always handed over in
// the next one, so the last signal is never lost.
//
// Memory is bounded: past `kMaxSenders` distinct senders in one interval the rest are folded
// into `overflowed`, which means "some other player changed too".
//
// Made and destroyed on the main thread; `deliver` runs on the main thread, only while
// `context` lives. Destroying the coalescer stops its thread; nothing is handed over after.
class PlayerSignalCoalescer final {
 public:
  static constexpr int kMaxSenders = 64;
  using Deliver = std::function<void(const QStringList& senders, bool overflowed)>;

  PlayerSignalCoalescer(QDBusConnection connection, int intervalMs, QObject* context,
                        Deliver deliver);
  ~PlayerSignalCoalescer();
  PlayerSignalCoalescer(const PlayerSignalCoalescer&) = delete;
  PlayerSignalCoalescer& operator=(const PlayerSignalCoalescer&) = delete;

  // Whether the signals are being received (the connection was up and the hooks were taken).
  bool isListening() const { return listening_; }

 private:
  class Receiver;

  QDBusConnection connection_;
  const std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
  std::unique_ptr<QThread> thread_;
  Receiver* receiver_ = nullptr;  // lives on thread_, deleted when it finishes
  bool listening_ = false;
};
