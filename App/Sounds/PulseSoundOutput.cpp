#include "Sounds/PulseSoundOutput.h"

#include <pulse/pulseaudio.h>

#include <QObject>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <utility>

#include "Runtime/WorkerThreads.h"

namespace {

// A new stream loses the first moments of what it is given while the server takes it up
// (about 10 ms, more on a busy machine): silence goes first, so that no cue is clipped.
constexpr pa_usec_t kLeadIn = 50'000;
// A short buffer keeps a cue close to the moment it was asked for.
constexpr pa_usec_t kBuffer = 100'000;
// How long a server that took the connection may take to answer one step of the set-up.
constexpr pa_usec_t kAnswerWithin = 2'000'000;
constexpr uint32_t kDefaultRate = 44100;

}  // namespace

// What the loop's thread works with. Every field but `gain`, `home` and `server` is used under
// the loop's lock: libpulse holds it while it runs a callback, and the owner's thread takes it
// around its calls.
struct PulseSoundLink {
  // Set once in the constructor. `home` lives on the owner's thread and receives the outcome
  // of each set-up there.
  QByteArray server;
  std::unique_ptr<QObject> home = std::make_unique<QObject>();

  pa_threaded_mainloop* loop = nullptr;
  uint64_t quitKey = 0;  // the loop's registration, ended with the application's workers
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  AudioOutput::Render render;
  size_t leadInFrames = 0;  // of silence still to write
  bool corked = false;
  std::atomic<float> gain{1.0f};

  // The set-up in flight: `started` is empty when none is.
  AudioOutput::Started started;
  uint64_t generation = 0;  // counts set-ups; only the owner's thread changes it
  uint64_t proceeded = 0;   // the last set-up whose first step ran
  double requestedRate = 0;
  double streamRate = 0;
  AudioOutput::Render nextRender;
  pa_time_event* deadline = nullptr;
  pa_operation* serverInfo = nullptr;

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
    // Quitting ends the loop's thread before main() returns; once it has begun, none starts.
    if (loop) quitKey = WorkerThreads::add([this] { shutDown(); });
    if (loop && quitKey && pa_threaded_mainloop_start(loop) == 0) return true;
    if (quitKey) WorkerThreads::forget(std::exchange(quitKey, 0));
    if (loop) pa_threaded_mainloop_free(loop);
    loop = nullptr;
    return false;
  }

  void shutDown() {
    if (!loop) return;
    WorkerThreads::forget(std::exchange(quitKey, 0));
    {
      Locked locked(loop);
      endSetUp();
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

  // Under the lock, on the owner's thread. Abandons a set-up still in flight.
  void beginSetUp(double sampleRate, AudioOutput::Render source, AudioOutput::Started done) {
    endSetUp();
    ++generation;
    started = std::move(done);
    requestedRate = sampleRate;
    nextRender = std::move(source);
    dropStream();
    // Making a connection reads the client configuration, the X display's root window among
    // it, and tries the server's addresses: that runs on the loop's thread, never the owner's.
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(loop),
        [](pa_mainloop_api*, void* link) { static_cast<PulseSoundLink*>(link)->proceed(); }, this);
  }

  // On the loop's thread: the first step of the set-up, unless it was abandoned meanwhile.
  void proceed() {
    if (!started || proceeded == generation) return;
    proceeded = generation;
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY) {
      connected();
    } else {
      connect();
    }
  }

  // Each step of the set-up gives the server kAnswerWithin to answer.
  void armDeadline() {
    const pa_usec_t due = pa_rtclock_now() + kAnswerWithin;
    if (deadline) {
      pa_context_rttime_restart(context, deadline, due);
    } else {
      deadline = pa_context_rttime_new(context, due, &onDeadline, this);
    }
  }

  // Forgets the set-up in flight, if any, without telling anyone.
  void endSetUp() {
    if (deadline) {
      pa_threaded_mainloop_get_api(loop)->time_free(deadline);
      deadline = nullptr;
    }
    if (serverInfo) {
      pa_operation_cancel(serverInfo);
      pa_operation_unref(serverInfo);
      serverInfo = nullptr;
    }
    started = nullptr;
    nextRender = nullptr;
  }

  // Hands the outcome to the owner's thread, queued, unless a later set-up replaced this one
  // in the meantime.
  void finish(std::optional<QString> error) {
    AudioOutput::Started done = std::move(started);
    endSetUp();
    if (error) dropContext();
    if (!done) return;
    const double rate = error ? 0 : streamRate;
    QMetaObject::invokeMethod(
        home.get(),
        [this, done = std::move(done), error = std::move(error), rate, set = generation] {
          if (set == generation) done(error, rate);
        },
        Qt::QueuedConnection);
  }

  void connect() {
    dropContext();
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Tamberlyn");
    if (!context) {
      finish(QStringLiteral("cannot make a connection to the sound server"));
      return;
    }
    pa_context_set_state_callback(context, &onContextState, this);
    armDeadline();
    // A server that is not there fails at once, through the state callback, which may already
    // have ended the set-up.
    if (pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
        started) {
      finish(contextError("cannot reach the sound server"));
    }
  }

  // On a ready connection: the rate, then the stream.
  void connected() {
    if (requestedRate > 0) {
      openStream(requestedRate);
      return;
    }
    armDeadline();
    serverInfo = pa_context_get_server_info(context, &onServerInfo, this);
    if (!serverInfo) finish(contextError("cannot ask the sound server"));
  }

  void openStream(double sampleRate) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, uint32_t(sampleRate), 1};
    if (!pa_sample_spec_valid(&format)) {
      finish(QStringLiteral("the sound server does not take mono float samples at %1 Hz")
                 .arg(sampleRate));
      return;
    }
    stream = pa_stream_new(context, "Tamberlyn cues", &format, nullptr);
    if (!stream) {
      finish(contextError("cannot make a sound stream"));
      return;
    }
    streamRate = format.rate;
    render = std::move(nextRender);
    leadInFrames = pa_usec_to_bytes(kLeadIn, &format) / sizeof(float);
    corked = false;
    pa_stream_set_state_callback(stream, &onStreamState, this);
    pa_stream_set_write_callback(stream, &onWrite, this);
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(kBuffer, &format));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    armDeadline();
    if (pa_stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0 &&
        started) {
      finish(contextError("cannot open a sound stream"));
    }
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

  // A connection lost later is noticed through its stream.
  static void onContextState(pa_context* target, void* data) {
    auto* link = static_cast<PulseSoundLink*>(data);
    if (target != link->context || !link->started) return;
    const pa_context_state_t state = pa_context_get_state(target);
    if (state == PA_CONTEXT_READY) {
      link->connected();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
      link->finish(link->contextError("cannot reach the sound server"));
    }
  }

  static void onServerInfo(pa_context*, const pa_server_info* info, void* data) {
    auto* link = static_cast<PulseSoundLink*>(data);
    pa_operation_unref(link->serverInfo);
    link->serverInfo = nullptr;
    // No answer but a working connection: the stream is opened at the usual rate.
    const uint32_t rate = info ? info->sample_spec.rate : 0;
    link->openStream(rate > 0 ? rate : kDefaultRate);
  }

  static void onStreamState(pa_stream* target, void* data) {
    auto* link = static_cast<PulseSoundLink*>(data);
    if (target != link->stream || !link->started) return;
    const pa_stream_state_t state = pa_stream_get_state(target);
    if (state == PA_STREAM_READY) {
      link->finish(std::nullopt);
    } else if (!PA_STREAM_IS_GOOD(state)) {
      link->finish(link->contextError("cannot open a sound stream"));
    }
  }

  static void onDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    auto* link = static_cast<PulseSoundLink*>(data);
    link->finish(QStringLiteral("the sound server does not answer"));
  }

  static void onWrite(pa_stream* target, size_t bytes, void* data) {
    auto* link = static_cast<PulseSoundLink*>(data);
    if (target == link->stream) link->write(target, bytes);
  }
};

PulseSoundOutput::PulseSoundOutput(QByteArray server) : link_(std::make_unique<PulseSoundLink>()) {
  link_->server = std::move(server);
}

// Stops the loop's thread before the render function, and whatever it calls, goes away; the
// outcome of a set-up still queued for the owner's thread goes with `home`.
PulseSoundOutput::~PulseSoundOutput() { link_->shutDown(); }

void PulseSoundOutput::start(double sampleRate, Render render, Started started) {
  if (!link_->ensureLoop()) {
    QMetaObject::invokeMethod(
        link_->home.get(),
        [started = std::move(started)] {
          started(QStringLiteral("cannot start the sound server's event loop"), 0);
        },
        Qt::QueuedConnection);
    return;
  }
  PulseSoundLink::Locked locked(link_->loop);
  link_->beginSetUp(sampleRate, std::move(render), std::move(started));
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
