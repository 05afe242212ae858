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
// Connecting and opening the stream wait for the server's answer, at most 2 s each (a server
// that accepts the connection but does not answer); a missing server fails at once.
class PulseSoundOutput final : public AudioOutput {
 public:
  // `server` is a Pulse server string ("unix:/path"); empty means libpulse's own choice
  // (PULSE_SERVER, its client.conf, the user's runtime folder), read again on each connection.
  explicit PulseSoundOutput(QByteArray server = {});
  ~PulseSoundOutput() override;
  PulseSoundOutput(const PulseSoundOutput&) = delete;
  PulseSoundOutput& operator=(const PulseSoundOutput&) = delete;

  // The server's default rate; 0 when no server answers.
  double preferredSampleRate() const override;
  // Opens a new stream, replacing any earlier one.
  std::optional<QString> start(double sampleRate, Render render) override;
  bool isRunning() const override;
  void pause() override;
  void resume() override;
  void setVolume(double volume) override;

 private:
  const QByteArray server_;
  std::unique_ptr<PulseSoundLink> link_;
};
