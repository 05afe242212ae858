#pragma once

#include <QByteArray>
#include <memory>

#include "Platform/AudioOutput.h"

struct PulseSoundLink;

// The cues' output: a mono float playback stream on the Pulse server's default sink
// (PulseAudio, or PipeWire's Pulse server), on a connection of its own. Every start() connects
// anew when the last connection is gone, so a server that restarted, or that came up only
// after the application, is reached again; a stream the server dropped reports not running,
// and resume() cannot bring it back, only start() can.
//
// The set-up (connecting, asking the server's rate, opening the stream) runs on libpulse's own
// thread; no call waits for the server. A server that accepts the connection but does not
// answer fails the set-up after 2 s without an answer to one of its steps; a missing server
// fails it at once. Made and used on one thread, whose event loop receives `started`.
class PulseSoundOutput final : public AudioOutput {
 public:
  // `server` is a Pulse server string ("unix:/path"); empty means libpulse's own choice
  // (PULSE_SERVER, its client.conf, the user's runtime folder), read again on each connection.
  explicit PulseSoundOutput(QByteArray server = {});
  ~PulseSoundOutput() override;
  PulseSoundOutput(const PulseSoundOutput&) = delete;
  PulseSoundOutput& operator=(const PulseSoundOutput&) = delete;

  // Drops any earlier stream at once; the new one replaces it once the server has opened it.
  void start(double sampleRate, Render render, Started started) override;
  bool isRunning() const override;
  void pause() override;
  void resume() override;
  void setVolume(double volume) override;

 private:
  std::unique_ptr<PulseSoundLink> link_;
};
