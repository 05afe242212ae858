#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <memory>

#include "Platform/AudioServer.h"
#include "Runtime/RetryBackoff.h"

class QFileSystemWatcher;
class Scheduler;
class ScheduledWork;
struct PulseLink;

// The sound server over libpulse (PulseAudio, and PipeWire's Pulse server), on libpulse's
// threaded main loop. It follows the server's default sink: the server and sink change
// notices make it read the default sink again, and each reading reaches the main thread as
// output() and onChange. Volume is the loudest channel as a fraction of the server's normal
// volume, capped at 1; setting it scales every channel, keeping the balance. A sink on
// Bluetooth ("device.bus" "bluetooth") carries its address from "api.bluez5.address".
//
// When the server is missing or goes away, output() is nothing and it tries again after 2 s,
// then after twice the last wait up to a minute, and at once when the server's Unix socket
// appears (its folder is watched; nothing polls).
class PulseAudioServer final : public QObject, public AudioServer {
  Q_OBJECT

 public:
  // `server` is a Pulse server string; empty means the usual lookup (PULSE_SERVER, the
  // user's runtime folder). Retries are timed by `scheduler`.
  explicit PulseAudioServer(QByteArray server = {}, Scheduler* scheduler = nullptr,
                            QObject* parent = nullptr);
  ~PulseAudioServer() override;
  PulseAudioServer(const PulseAudioServer&) = delete;
  PulseAudioServer& operator=(const PulseAudioServer&) = delete;

  void start() override;
  std::optional<AudioOutputState> output() const override;
  void setVolume(float volume) override;
  void setMuted(bool muted) override;

 private:
  friend struct PulseLink;
  void connectToServer();
  // Ends the loop's thread; also when the application quits, for good.
  void stopLoop();
  void watchSocket();
  void followSocketFolder();
  void socketFolderChanged();
  // From the loop's thread, through the main thread's event queue.
  void deliver(int generation, std::optional<AudioOutputState> state, QByteArray channels);
  void lost(int generation);

  const QByteArray server_;
  Scheduler& scheduler_;
  std::unique_ptr<PulseLink> link_;
  uint64_t quitKey_ = 0;  // the loop's registration with the application's workers
  std::optional<AudioOutputState> output_;
  QByteArray channels_;  // the default sink's channel volumes as last read (a pa_cvolume)
  int generation_ = 0;
  bool started_ = false;
  std::shared_ptr<ScheduledWork> retry_;  // the next attempt, while one waits
  RetryBackoff backoff_;
  QString socketPath_;  // empty: the server is not reached through a local socket
  QFileSystemWatcher* socketWatcher_ = nullptr;  // child
};
