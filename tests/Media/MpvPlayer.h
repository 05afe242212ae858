#pragma once

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

#include "Harness/BenchProcess.h"
#include "Harness/PrivateBus.h"
#include "Harness/TempDir.h"

// A real MPRIS player on a private bus: mpv with its MPRIS plug-in and no audio output,
// playing two silent five-minute tracks, "first-song.wav" beside a red cover.jpg and
// "second-song.wav" beside a blue one (the plug-in hands the cover over as the artwork).
// playerctl drives it and reads it back.
class MpvPlayer {
 public:
  static constexpr char kBusName[] = "org.mpris.MediaPlayer2.mpv";
  static constexpr char kPlugin[] = "/usr/lib/mpv-mpris/mpris.so";
  static inline const QColor kFirstCover{220, 30, 30};
  static inline const QColor kSecondCover{30, 60, 220};

  static bool isInstalled() {
    return !QStandardPaths::findExecutable("mpv").isEmpty() &&
           !QStandardPaths::findExecutable("playerctl").isEmpty() && QFile::exists(kPlugin);
  }

  explicit MpvPlayer(const PrivateBus& bus) : bus_(bus) {
    writeTrack("first/first-song.wav", "first/cover.jpg", kFirstCover);
    writeTrack("second/second-song.wav", "second/cover.jpg", kSecondCover);
  }

  bool start() {
    // On a machine kept busy, a program started in a session of its own can get no processor
    // time for a long while (the kernel shares it out by session): one that has not taken the
    // name in time is started again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      process_.reset();
      process_ = std::make_unique<BenchProcess>(
          "mpv",
          QStringList{"--no-config", "--ao=null", "--vo=null", "--idle=no",
                      QStringLiteral("--script=") + kPlugin,
                      QString::fromStdString(dir_.file("first/first-song.wav")),
                      QString::fromStdString(dir_.file("second/second-song.wav"))},
          bus_.environment(), QString::fromStdString(dir_.file("mpv.log")));
      if (process_->waitForStarted() && bus_.waitForName(kBusName, 15000)) return true;
    }
    return false;
  }
  // Why the last start did not take the player's name: whether mpv still ran, and the end of
  // what it printed.
  std::string startFailure() const {
    QFile log(QString::fromStdString(dir_.file("mpv.log")));
    const QByteArray said = log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : "";
    const bool running = process_ && process_->isRunning();
    return std::string(running ? "mpv still ran; " : "mpv had ended; ") + "it printed: " +
           said.toStdString();
  }
  qint64 pid() const { return process_ ? process_->pid() : 0; }

  // playerctl's answer for this player, trimmed; empty on failure.
  QString playerctl(const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(bus_.environment());
    process.start("playerctl", QStringList{"--player=mpv"} + arguments);
    if (!process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  }

 private:
  void writeTrack(const std::string& track, const std::string& cover, const QColor& colour) {
    // 16-bit mono silence at 8 kHz, five minutes: the player stays on a track for a whole test.
    const qint32 samples = 8000 * 300;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << qint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << qint32(16) << qint16(1) << qint16(1) << qint32(8000) << qint32(16000) << qint16(2)
        << qint16(16);
    out.writeRawData("data", 4);
    out << qint32(samples * 2);
    wav.append(QByteArray(samples * 2, '\0'));
    dir_.write(track, wav.toStdString());

    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    dir_.write(cover, "");
    image.save(QString::fromStdString(dir_.file(cover)), "JPEG", 100);
  }

  const PrivateBus& bus_;
  TempDir dir_;
  std::unique_ptr<BenchProcess> process_;
};

#define MPV_PLAYER_OR_SKIP()                                                              \
  do {                                                                                    \
    if (!PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";       \
    if (!MpvPlayer::isInstalled()) GTEST_SKIP() << "mpv, mpv-mpris or playerctl missing"; \
  } while (0)
