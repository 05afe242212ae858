#pragma once

#include <QString>
#include <memory>

#include "Services/MediaServices.h"

// A player that always has a track and writes each command it is sent, one a line, to a
// file. The end-to-end tests of the keys start the application with TAMBERLYN_STAND_IN_PLAYER
// naming that file, so they can watch the space key's play/pause without a media player.
class StandInPlayer final : public NowPlayingPort {
 public:
  explicit StandInPlayer(QString logPath) : logPath_(std::move(logPath)) {}
  // The player named by TAMBERLYN_STAND_IN_PLAYER, or null when the variable is not set.
  static std::unique_ptr<NowPlayingPort> fromEnvironment();

  void start() override {}
  bool hasTrack() const override { return true; }
  void send(const QString& command) override;

 private:
  const QString logPath_;
};
