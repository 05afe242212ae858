#include "Platform/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <cstring>

namespace {

// A new stream loses the first moments of what it is given while the sound server takes it
// up (about 10 ms, more on a busy machine): silence goes first, so that no cue is clipped.
constexpr qint64 kLeadInMicroseconds = 50'000;

// An endless stream of samples that the sink pulls from, after `leadIn` frames of silence.
class PullSource final : public QIODevice {
 public:
  PullSource(AudioOutput::Render render, qint64 leadIn)
      : render_(std::move(render)), leadIn_(leadIn) {}

  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return (1 << 20) + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    // The sink's buffer need not be aligned for floats, so render in steps into an aligned one.
    const qint64 frames = maxSize / qint64(sizeof(float));
    const qint64 silent = std::min(frames, leadIn_);
    std::memset(data, 0, size_t(silent) * sizeof(float));
    leadIn_ -= silent;
    float chunk[512];
    for (qint64 done = silent; done < frames;) {
      const size_t step = size_t(std::min<qint64>(frames - done, qint64(std::size(chunk))));
      render_(chunk, step);
      std::memcpy(data + done * qint64(sizeof(float)), chunk, step * sizeof(float));
      done += qint64(step);
    }
    return frames * qint64(sizeof(float));
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  AudioOutput::Render render_;
  qint64 leadIn_;
};

QString describe(QAudio::Error error) {
  switch (error) {
    case QAudio::NoError:
      return QStringLiteral("no error");
    case QAudio::OpenError:
      return QStringLiteral("the audio device could not be opened");
    case QAudio::IOError:
      return QStringLiteral("the audio device could not be written");
    case QAudio::UnderrunError:
      return QStringLiteral("the audio device ran out of samples");
    case QAudio::FatalError:
      return QStringLiteral("the audio device is not usable");
  }
  return QStringLiteral("unknown audio error");
}

class QtAudioOutput final : public AudioOutput {
 public:
  ~QtAudioOutput() override {
    if (sink_) sink_->stop();
  }

  double preferredSampleRate() const override {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    return device.isNull() ? 0 : device.preferredFormat().sampleRate();
  }

  std::optional<QString> start(double sampleRate, Render render) override {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return QStringLiteral("no audio output device");
    QAudioFormat format;
    format.setSampleRate(int(sampleRate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) {
      return QStringLiteral("the audio device does not take mono float samples at %1 Hz")
          .arg(int(sampleRate));
    }
    auto source = std::make_unique<PullSource>(
        std::move(render), format.framesForDuration(kLeadInMicroseconds));
    source->open(QIODevice::ReadOnly);
    auto sink = std::make_unique<QAudioSink>(device, format);
    sink->setVolume(volume_);
    // A short buffer keeps a cue close to the moment it was asked for.
    sink->setBufferSize(format.bytesForDuration(100'000));
    sink->start(source.get());
    if (sink->error() != QAudio::NoError) {
      const QString text = describe(sink->error());
      sink->stop();
      return text;
    }
    source_ = std::move(source);
    sink_ = std::move(sink);
    return std::nullopt;
  }

  bool isRunning() const override {
    return sink_ && sink_->state() != QAudio::SuspendedState &&
           sink_->state() != QAudio::StoppedState;
  }

  void pause() override {
    if (sink_) sink_->suspend();
  }

  void resume() override {
    if (sink_) sink_->resume();
  }

  void setVolume(double volume) override {
    volume_ = std::clamp(volume, 0.0, 1.0);
    if (sink_) sink_->setVolume(volume_);
  }

 private:
  // The sink reads from the source, so the source is declared first and outlives it.
  std::unique_ptr<PullSource> source_;
  std::unique_ptr<QAudioSink> sink_;
  double volume_ = 1.0;
};

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::createDefault() {
  return std::make_unique<QtAudioOutput>();
}
