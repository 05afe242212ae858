#include "Sounds/PulseSoundOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace {

// A new stream loses the first moments of what it is given while the server takes it up
// (about 10 ms, more on a busy machine): silence goes first, so that no cue is clipped.
constexpr pa_usec_t kLeadIn = 50'000;
// A short buffer keeps a cue close to the moment it was asked for.
constexpr pa_usec_t kBuffer = 100'000;
// How long a server that took the connection may take to answer.
constexpr pa_usec_t kAnswerWithin = 2'000'000;

}  // namespace

// What the loop's thread works with. Every field but `gain` is used under the loop's lock:
// libpulse holds it while it runs a callback, and the main thread takes it around its calls.
struct PulseSoundLink {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  AudioOutput::Render render;
  size_t leadInFrames = 0;  // of silence still to write
  bool corked = false;
  bool timedOut = false;
  bool serverInfoArrived = false;
  uint32_t serverRate = 0;
  std::atomic<float> gain{1.0f};

  struct Locked {
    explicit Locked(pa_threaded_mainloop* loop) : loop(loop) { pa_threaded_mainloop_lock(loop); }
    ~Locked() { pa_threaded_mainloop_unlock(loop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    pa_threaded_mainloop* loop;
  };

  bool ensureLoop() {
    if (loop) return true;
    loop = pa_threaded_mainloop_new();
    if (loop && pa_threaded_mainloop_start(loop) == 0) return true;
    if (loop) pa_threaded_mainloop_free(loop);
    loop = nullptr;
    return false;
  }

  void shutDown() {
    if (!loop) return;
    {
      Locked locked(loop);
      dropContext();
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
  }

  QString contextError(const char* what) const {
    return QString::fromUtf8(what) + QStringLiteral(": ") +
           QString::fromUtf8(pa_strerror(pa_context_errno(context)));
  }

  // Runs the loop, the lock held, until `settled` holds or the server has let kAnswerWithin
  // pass without a word.
  template <typename Settled>
  void waitFor(Settled settled) {
    timedOut = false;
    pa_time_event* timer =
        pa_context_rttime_new(context, pa_rtclock_now() + kAnswerWithin, &onTimeout, this);
    while (!settled() && !timedOut) pa_threaded_mainloop_wait(loop);
    if (timer) pa_threaded_mainloop_get_api(loop)->time_free(timer);
  }

  // Under the lock: the ready connection, or a new one. False with `error` set when the
  // server cannot be reached.
  bool connect(const QByteArray& server, QString* error) {
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY) return true;
    dropContext();
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Tamberlyn");
    if (!context) {
      *error = QStringLiteral("cannot make a connection to the sound server");
      return false;
    }
    pa_context_set_state_callback(context, &onContextState, this);
    if (pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      *error = contextError("cannot reach the sound server");
      dropContext();
      return false;
    }
    waitFor([this] {
      const pa_context_state_t state = pa_context_get_state(context);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (pa_context_get_state(context) == PA_CONTEXT_READY) return true;
    *error = timedOut ? QStringLiteral("the sound server does not answer")
                      : contextError("cannot reach the sound server");
    dropContext();
    return false;
  }

  // Under the lock, on a ready connection.
  uint32_t askServerRate() {
    serverInfoArrived = false;
    serverRate = 0;
    pa_operation* op = pa_context_get_server_info(context, &onServerInfo, this);
    if (!op) return 0;
    waitFor(
        [this] { return serverInfoArrived || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); });
    pa_operation_unref(op);
    return serverInfoArrived ? serverRate : 0;
  }

  // Under the lock, on a ready connection: replaces the stream with a new one that pulls
  // from `source`.
  bool openStream(double sampleRate, AudioOutput::Render source, QString* error) {
    dropStream();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(sampleRate), 1};
    if (!pa_sample_spec_valid(&spec)) {
      *error = QStringLiteral("the sound server does not take mono float samples at %1 Hz")
                   .arg(sampleRate);
      return false;
    }
    stream = pa_stream_new(context, "Tamberlyn cues", &spec, nullptr);
    if (!stream) {
      *error = contextError("cannot make a sound stream");
      return false;
    }
    render = std::move(source);
    leadInFrames = pa_usec_to_bytes(kLeadIn, &spec) / sizeof(float);
    corked = false;
    pa_stream_set_state_callback(stream, &onStreamState, this);
    pa_stream_set_write_callback(stream, &onWrite, this);
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(kBuffer, &spec));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    if (pa_stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0) {
      *error = contextError("cannot open a sound stream");
      dropStream();
      return false;
    }
    waitFor([this] {
      const pa_stream_state_t state = pa_stream_get_state(stream);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (pa_stream_get_state(stream) == PA_STREAM_READY) return true;
    *error = timedOut ? QStringLiteral("the sound server does not answer")
                      : contextError("cannot open a sound stream");
    dropStream();
    return false;
  }

  bool streamReady() const { return stream && pa_stream_get_state(stream) == PA_STREAM_READY; }

  void dropStream() {
    if (!stream) return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
  }

  void dropContext() {
    dropStream();
    if (!context) return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }

  void write(pa_stream* target, size_t bytes) {
    void* buffer = nullptr;
    if (pa_stream_begin_write(target, &buffer, &bytes) < 0 || !buffer) return;
    const size_t frames = bytes / sizeof(float);
    auto* out = static_cast<char*>(buffer);
    const size_t silent = std::min(frames, leadInFrames);
    std::memset(out, 0, silent * sizeof(float));
    leadInFrames -= silent;
    // The server's buffer need not be aligned for floats: render in steps into an aligned one.
    const float level = gain.load(std::memory_order_relaxed);
    float chunk[512];
    for (size_t done = silent; done < frames;) {
      const size_t step = std::min(frames - done, std::size(chunk));
      render(chunk, step);
      for (size_t i = 0; i < step; ++i) chunk[i] *= level;
      std::memcpy(out + done * sizeof(float), chunk, step * sizeof(float));
      done += step;
    }
    if (frames == 0) {
      pa_stream_cancel_write(target);
      return;
    }
    pa_stream_write(target, buffer, frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
  }

  static void onContextState(pa_context*, void* data) {
    auto* link = static_cast<PulseSoundLink*>(data);
    pa_threaded_mainloop_signal(link->loop, 0);
  }

  static void onStreamState(pa_stream*, void* data) {
    auto* link = static_cast<PulseSoundLink*>(data);
    pa_threaded_mainloop_signal(link->loop, 0);
  }

  static void onServerInfo(pa_context*, const pa_server_info* info, void* data) {
    auto* link = static_cast<PulseSoundLink*>(data);
    link->serverRate = info ? info->sample_spec.rate : 0;
    link->serverInfoArrived = true;
    pa_threaded_mainloop_signal(link->loop, 0);
  }

  static void onTimeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    auto* link = static_cast<PulseSoundLink*>(data);
    link->timedOut = true;
    pa_threaded_mainloop_signal(link->loop, 0);
  }

  static void onWrite(pa_stream* target, size_t bytes, void* data) {
    auto* link = static_cast<PulseSoundLink*>(data);
    if (target == link->stream) link->write(target, bytes);
  }
};

PulseSoundOutput::PulseSoundOutput(QByteArray server)
    : server_(std::move(server)), link_(std::make_unique<PulseSoundLink>()) {}

// Stops the loop's thread before the render function, and whatever it calls, goes away.
PulseSoundOutput::~PulseSoundOutput() { link_->shutDown(); }

double PulseSoundOutput::preferredSampleRate() const {
  if (!link_->ensureLoop()) return 0;
  PulseSoundLink::Locked locked(link_->loop);
  QString ignored;
  if (!link_->connect(server_, &ignored)) return 0;
  return link_->askServerRate();
}

std::optional<QString> PulseSoundOutput::start(double sampleRate, Render render) {
  if (!link_->ensureLoop()) return QStringLiteral("cannot start the sound server's event loop");
  PulseSoundLink::Locked locked(link_->loop);
  QString error;
  if (!link_->connect(server_, &error) ||
      !link_->openStream(sampleRate, std::move(render), &error)) {
    return error;
  }
  return std::nullopt;
}

bool PulseSoundOutput::isRunning() const {
  if (!link_->loop) return false;
  PulseSoundLink::Locked locked(link_->loop);
  return link_->streamReady() && !link_->corked;
}

void PulseSoundOutput::pause() {
  if (!link_->loop) return;
  PulseSoundLink::Locked locked(link_->loop);
  if (!link_->streamReady() || link_->corked) return;
  if (pa_operation* op = pa_stream_cork(link_->stream, 1, nullptr, nullptr)) {
    pa_operation_unref(op);
  }
  link_->corked = true;
}

void PulseSoundOutput::resume() {
  if (!link_->loop) return;
  PulseSoundLink::Locked locked(link_->loop);
  // A stream the server dropped stays down: only a new one from start() plays again.
  if (!link_->streamReady() || !link_->corked) return;
  if (pa_operation* op = pa_stream_cork(link_->stream, 0, nullptr, nullptr)) {
    pa_operation_unref(op);
  }
  link_->corked = false;
}

void PulseSoundOutput::setVolume(double volume) {
  link_->gain.store(float(std::clamp(volume, 0.0, 1.0)), std::memory_order_relaxed);
}
