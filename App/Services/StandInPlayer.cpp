/*
 * Appends each command to the log file, opening it anew every time; when the file cannot be
 * opened, the command is dropped.
 */
#include "Services/StandInPlayer.h"

#include <QFile>

std::unique_ptr<NowPlayingPort> StandInPlayer::fromEnvironment() {
  const QString path = qEnvironmentVariable("TAMBERLYN_STAND_IN_PLAYER");
  if (path.isEmpty()) return nullptr;
  return std::make_unique<StandInPlayer>(path);
}

void StandInPlayer::send(const QString& command) {
  QFile file(logPath_);
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  file.write(command.toUtf8() + '\n');
}
