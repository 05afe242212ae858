#include "Platform/PulseAudioServer.h"

#include <pulse/pulseaudio.h>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Scheduler.h"
#include "Runtime/WorkerThreads.h"

Q_LOGGING_CATEGORY(lcPulse, "tamberlyn.audio")

namespace {

constexpr double kFirstRetrySeconds = 2.0;
constexpr double kLongestRetrySeconds = 60.0;

QByteArray bytesOf(const pa_cvolume& volume) {
  return QByteArray(reinterpret_cast<const char*>(&volume), sizeof volume);
}

// 1 is the server's 100 %; an output amplified elsewhere reads above it.
float fractionOf(pa_volume_t volume) { return float(volume) / float(PA_VOLUME_NORM); }

QString property(const pa_proplist* list, const char* key) {
  const char* value = list ? pa_proplist_gets(list, key) : nullptr;
  return value ? QString::fromUtf8(value) : QString();
}

// The file of the server's Unix socket: from a "unix:" server string (or PULSE_SERVER's first
// entry when none is given), else the usual one in the user's runtime folder; empty when the
// server is reached over the network or the folder is unknown.
QString socketPathOf(const QByteArray& server) {
  QByteArray name = server.isEmpty() ? qgetenv("PULSE_SERVER") : server;
  name = name.trimmed();
  if (const int space = name.indexOf(' '); space >= 0) name.truncate(space);
  // "{machine-id}unix:/path" limits an entry to one machine.
  if (name.startsWith('{')) name = name.mid(name.indexOf('}') + 1);
  if (name.startsWith("unix:")) return QString::fromLocal8Bit(name.mid(5));
  if (name.startsWith('/')) return QString::fromLocal8Bit(name);
  if (!name.isEmpty()) return {};
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/pulse/native");
}

}  // namespace

// What the loop's thread works with. Every field is used under the loop's lock: libpulse
// holds it while it runs a callback, and the main thread takes it around its own calls.
struct PulseLink {
  PulseAudioServer* owner = nullptr;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  int generation = 0;
  // The sink reading in flight produced a sink; the replies come in the order asked.
  bool sinkFound = false;

  void post(std::optional<AudioOutputState> state, QByteArray channels) {
    PulseAudioServer* target = owner;
    const int gen = generation;
    QMetaObject::invokeMethod(
        target,
        [target, gen, state = std::move(state), channels = std::move(channels)] {
          target->deliver(gen, state, channels);
        },
        Qt::QueuedConnection);
  }

  void postLost() {
    PulseAudioServer* target = owner;
    const int gen = generation;
    QMetaObject::invokeMethod(
        target, [target, gen] { target->lost(gen); }, Qt::QueuedConnection);
  }

  void refresh() {
    if (pa_operation* op = pa_context_get_server_info(context, &PulseLink::onServerInfo, this)) {
      pa_operation_unref(op);
    }
  }

  static void onState(pa_context* context, void* data) {
    auto* link = static_cast<PulseLink*>(data);
    if (context != link->context) return;
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY: {
        pa_context_set_subscribe_callback(context, &PulseLink::onEvent, link);
        const auto mask =
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr)) {
          pa_operation_unref(op);
        }
        link->refresh();
        break;
      }
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        link->postLost();
        break;
      default:
        break;
    }
  }

  static void onEvent(pa_context* context, pa_subscription_event_type_t, uint32_t, void* data) {
    auto* link = static_cast<PulseLink*>(data);
    // Any sink or server notice may touch the default sink (its volume, its going away, a new
    // default); reading it again is one small round trip.
    if (context == link->context) link->refresh();
  }

  static void onServerInfo(pa_context* context, const pa_server_info* info, void* data) {
    auto* link = static_cast<PulseLink*>(data);
    if (context != link->context) return;
    if (!info || !info->default_sink_name || !*info->default_sink_name) {
      link->post(std::nullopt, {});
      return;
    }
    if (pa_operation* op = pa_context_get_sink_info_by_name(context, info->default_sink_name,
                                                            &PulseLink::onSinkInfo, link)) {
      pa_operation_unref(op);
    }
  }

  static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* data) {
    auto* link = static_cast<PulseLink*>(data);
    if (context != link->context) return;
    if (eol != 0) {
      // The default sink named by the server is gone already: no output for now.
      if (!link->sinkFound) link->post(std::nullopt, {});
      link->sinkFound = false;
      return;
    }
    if (!info) return;
    link->sinkFound = true;
    AudioOutputState state;
    state.name = QString::fromUtf8(info->name);
    state.volume = fractionOf(pa_cvolume_max(&info->volume));
    state.muted = info->mute != 0;
    if (property(info->proplist, "device.bus") == QLatin1String("bluetooth")) {
      state.bluetoothAddress = property(info->proplist, "api.bluez5.address");
      // PulseAudio's own Bluetooth modules name the device by its address.
      if (state.bluetoothAddress.isEmpty()) {
        state.bluetoothAddress = property(info->proplist, "device.string");
      }
    }
    link->post(state, bytesOf(info->volume));
  }
};

PulseAudioServer::PulseAudioServer(QByteArray server, Scheduler* scheduler, QObject* parent)
    : QObject(parent),
      server_(std::move(server)),
      scheduler_(scheduler ? *scheduler : Scheduler::main()),
      link_(std::make_unique<PulseLink>()),
      backoff_(kFirstRetrySeconds, kLongestRetrySeconds) {
  link_->owner = this;
}

PulseAudioServer::~PulseAudioServer() {
  if (retry_) retry_->cancel();
  stopLoop();
}

void PulseAudioServer::stopLoop() {
  if (!link_->loop) return;
  WorkerThreads::forget(std::exchange(quitKey_, 0));
  pa_threaded_mainloop_lock(link_->loop);
  if (link_->context) {
    pa_context_set_state_callback(link_->context, nullptr, nullptr);
    pa_context_set_subscribe_callback(link_->context, nullptr, nullptr);
    pa_context_disconnect(link_->context);
    pa_context_unref(link_->context);
    link_->context = nullptr;
  }
  pa_threaded_mainloop_unlock(link_->loop);
  pa_threaded_mainloop_stop(link_->loop);
  pa_threaded_mainloop_free(link_->loop);
  link_->loop = nullptr;
}

void PulseAudioServer::start() {
  if (started_) return;
  started_ = true;
  link_->loop = pa_threaded_mainloop_new();
  // Quitting ends the loop's thread before main() returns; once it has begun, none starts.
  if (link_->loop) quitKey_ = WorkerThreads::add([this] { stopLoop(); });
  if (!quitKey_ || pa_threaded_mainloop_start(link_->loop) < 0) {
    qCWarning(lcPulse) << "Tamberlyn: cannot start the sound server's event loop";
    WorkerThreads::forget(std::exchange(quitKey_, 0));
    if (link_->loop) pa_threaded_mainloop_free(link_->loop);
    link_->loop = nullptr;
    return;
  }
  watchSocket();
  connectToServer();
}

void PulseAudioServer::watchSocket() {
  socketPath_ = socketPathOf(server_);
  if (socketPath_.isEmpty()) return;
  socketWatcher_ = new QFileSystemWatcher(this);
  connect(socketWatcher_, &QFileSystemWatcher::directoryChanged, this,
          &PulseAudioServer::socketFolderChanged);
  followSocketFolder();
}

// The socket's folder may itself be missing while no server ran yet; its parent tells when
// it comes.
void PulseAudioServer::followSocketFolder() {
  const QString folder = QFileInfo(socketPath_).absolutePath();
  const QString watched = QFileInfo::exists(folder) ? folder : QFileInfo(folder).absolutePath();
  const QStringList current = socketWatcher_->directories();
  if (current == QStringList{watched}) return;
  if (!current.isEmpty()) socketWatcher_->removePaths(current);
  if (QFileInfo::exists(watched)) socketWatcher_->addPath(watched);
}

void PulseAudioServer::socketFolderChanged() {
  followSocketFolder();
  // Only a wait for the next attempt is cut short; an attempt in flight or a live connection
  // is left alone.
  if (!retry_ || !QFileInfo::exists(socketPath_)) return;
  retry_->cancel();
  // A server that has just made its socket may not listen yet: the next wait is short again.
  backoff_.reset();
  connectToServer();
}

void PulseAudioServer::connectToServer() {
  retry_.reset();
  if (!link_->loop) return;  // ended by quitting
  pa_threaded_mainloop_lock(link_->loop);
  if (link_->context) {
    pa_context_set_state_callback(link_->context, nullptr, nullptr);
    pa_context_set_subscribe_callback(link_->context, nullptr, nullptr);
    pa_context_disconnect(link_->context);
    pa_context_unref(link_->context);
  }
  link_->generation = ++generation_;
  link_->sinkFound = false;
  link_->context = pa_context_new(pa_threaded_mainloop_get_api(link_->loop), "Tamberlyn");
  bool failed = !link_->context;
  if (!failed) {
    pa_context_set_state_callback(link_->context, &PulseLink::onState, link_.get());
    failed = pa_context_connect(link_->context, server_.isEmpty() ? nullptr : server_.constData(),
                                PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0;
  }
  pa_threaded_mainloop_unlock(link_->loop);
  if (failed) lost(generation_);
}

void PulseAudioServer::lost(int generation) {
  if (generation != generation_) return;
  const std::optional<AudioOutputState> previous = output_;
  output_.reset();
  channels_.clear();
  if (!retry_) {
    QPointer<PulseAudioServer> self(this);
    retry_ = scheduler_.after(backoff_.next(), [self] {
      if (self) self->connectToServer();
    });
  }
  if (previous && onChange) onChange(previous);
}

void PulseAudioServer::deliver(int generation, std::optional<AudioOutputState> state,
                               QByteArray channels) {
  if (generation != generation_) return;
  backoff_.reset();
  const std::optional<AudioOutputState> previous = output_;
  output_ = std::move(state);
  channels_ = std::move(channels);
  if (onChange) onChange(previous);
}

std::optional<AudioOutputState> PulseAudioServer::output() const { return output_; }

void PulseAudioServer::setVolume(float volume) {
  if (!output_ || channels_.size() != int(sizeof(pa_cvolume))) return;
  pa_cvolume channels;
  std::memcpy(&channels, channels_.constData(), sizeof channels);
  if (!pa_cvolume_valid(&channels)) return;
  const float highest = std::max(1.0f, fractionOf(pa_cvolume_max(&channels)));
  const auto target =
      pa_volume_t(std::lround(double(std::clamp(volume, 0.0f, highest)) * PA_VOLUME_NORM));
  pa_cvolume_scale(&channels, target);
  const QByteArray name = output_->name.toUtf8();
  if (!link_->loop) return;
  pa_threaded_mainloop_lock(link_->loop);
  if (link_->context && pa_context_get_state(link_->context) == PA_CONTEXT_READY) {
    if (pa_operation* op = pa_context_set_sink_volume_by_name(link_->context, name.constData(),
                                                              &channels, nullptr, nullptr)) {
      pa_operation_unref(op);
    }
  }
  pa_threaded_mainloop_unlock(link_->loop);
  output_->volume = fractionOf(pa_cvolume_max(&channels));
  channels_ = bytesOf(channels);
}

void PulseAudioServer::setMuted(bool muted) {
  if (!output_) return;
  const QByteArray name = output_->name.toUtf8();
  if (!link_->loop) return;
  pa_threaded_mainloop_lock(link_->loop);
  if (link_->context && pa_context_get_state(link_->context) == PA_CONTEXT_READY) {
    if (pa_operation* op = pa_context_set_sink_mute_by_name(link_->context, name.constData(),
                                                            muted ? 1 : 0, nullptr, nullptr)) {
      pa_operation_unref(op);
    }
  }
  pa_threaded_mainloop_unlock(link_->loop);
  output_->muted = muted;
}
