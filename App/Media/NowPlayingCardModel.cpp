/*
 * Turns the service's state into the values the card draws. The timer, the service's signals, a
 * drag and its release all lead to update(), which picks the scrubbed or the running position,
 * stores it with the duration and notifies only on a difference. The fraction and the time texts
 * are computed from those stored values, so they agree with each other. The control texts read the
 * service directly and are announced through controlsChanged.
 */
#include "Media/NowPlayingCardModel.h"

#include <algorithm>
#include <cmath>

#include "Media/DesktopEntryLauncher.h"
#include "Media/NowPlayingService.h"
#include "Runtime/Scheduler.h"

namespace {

constexpr int kTickMs = 500;
constexpr double kScrubHoldSeconds = 0.4;

}  // namespace

NowPlayingCardModel::NowPlayingCardModel(QObject* parent) : QObject(parent) {
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &NowPlayingCardModel::tick);
}

NowPlayingCardModel::~NowPlayingCardModel() {
  if (clearing_) clearing_->cancel();
}

QString NowPlayingCardModel::format(double seconds) {
  // NaN and infinity fail the finite test and become 0 here. For example 125.9 is floored to 125,
  // which gives 2 minutes and 5 seconds, padded to "2:05".
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Far beyond any track; keeps the conversion defined.
  const auto whole = static_cast<long long>(std::floor(std::min(seconds, 1e12)));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void NowPlayingCardModel::setService(NowPlayingService* service) {
  if (service == service_) return;
  if (service_) disconnect(service_, nullptr, this, nullptr);
  service_ = service;
  if (service_) {
    // A new track can alter both the progress and the controls, and update() announces only the
    // progress.
    connect(service_, &NowPlayingService::trackChanged, this, [this] {
      update();
      Q_EMIT controlsChanged();
    });
    connect(service_, &NowPlayingService::positionSampledAtChanged, this,
            &NowPlayingCardModel::update);
    connect(service_, &NowPlayingService::playerNameChanged, this,
            &NowPlayingCardModel::controlsChanged);
  }
  update();
  Q_EMIT serviceChanged();
  Q_EMIT controlsChanged();
}

void NowPlayingCardModel::setRunning(bool running) {
  // The timer itself holds the running state. Starting also updates at once, because the first
  // tick comes only after 500 ms.
  if (running == timer_.isActive()) return;
  if (running) {
    timer_.start();
    update();
  } else {
    timer_.stop();
  }
  Q_EMIT runningChanged();
}

double NowPlayingCardModel::duration() const {
  if (!service_) return 0;
  const double value = service_->duration();
  return std::isfinite(value) && value > 0 ? value : 0;
}

void NowPlayingCardModel::scrub(double x, double width) {
  // With a track of 180 s, x = 50 of width 200 is a share of 0.25 and scrubs to 45 s. A width of
  // zero gives the start.
  const double share = width > 0 && std::isfinite(x) ? x / width : 0;
  scrubbing_ = std::clamp(duration() * share, 0.0, duration());
  // A clearing left from an earlier release would otherwise end this new drag after its 0.4 s.
  if (clearing_) clearing_->cancel();
  update();
}

void NowPlayingCardModel::release() {
  if (!scrubbing_) return;
  if (service_) service_->seek(*scrubbing_);
  Scheduler& scheduler = scheduler_ ? *scheduler_ : Scheduler::main();
  QPointer<NowPlayingCardModel> self(this);
  clearing_ = scheduler.after(kScrubHoldSeconds, [self] {
    if (!self) return;
    self->scrubbing_.reset();
    self->update();
  });
}

void NowPlayingCardModel::tick() { update(); }

void NowPlayingCardModel::update() {
  const double position =
      scrubbing_ ? *scrubbing_ : (service_ ? service_->interpolatedPosition() : 0);
  const double shownDuration = duration();
  // The scrubbing flag is compared too: a drag that begins exactly at the shown position changes
  // nothing else, yet `scrubbing` must be announced.
  if (position == position_ && shownDuration == shownDuration_ &&
      scrubbing_.has_value() == shownScrubbing_) {
    return;
  }
  position_ = position;
  shownDuration_ = shownDuration;
  shownScrubbing_ = scrubbing_.has_value();
  Q_EMIT progressChanged();
}

double NowPlayingCardModel::fraction() const {
  if (shownDuration_ <= 0 || !std::isfinite(position_)) return 0;
  return std::clamp(position_ / shownDuration_, 0.0, 1.0);
}

QString NowPlayingCardModel::remainingText() const {
  return QStringLiteral("-") + format(std::max(shownDuration_ - position_, 0.0));
}

QString NowPlayingCardModel::playSymbol() const {
  return service_ && service_->isPlaying() ? QStringLiteral("pause.fill")
                                           : QStringLiteral("play.fill");
}

QString NowPlayingCardModel::repeatSymbol() const {
  return service_ && service_->repeatModeText() == QLatin1String("one") ? QStringLiteral("repeat.1")
                                                                        : QStringLiteral("repeat");
}

bool NowPlayingCardModel::repeatOn() const {
  return service_ && service_->repeatModeText() != QLatin1String("off");
}

QString NowPlayingCardModel::repeatHelp() const {
  const QString mode = service_ ? service_->repeatModeText() : QStringLiteral("off");
  if (mode == QLatin1String("all")) return tr("Repeat all");
  if (mode == QLatin1String("one")) return tr("Repeat one");
  return tr("Repeat");
}

QString NowPlayingCardModel::artworkHelp() const {
  return tr("Open %1").arg(service_ ? service_->playerName() : QStringLiteral("player"));
}

QString NowPlayingCardModel::spotifyEntry() {
  // The order is the preference: the first entry that is found wins.
  for (const char* entry : {"spotify", "com.spotify.Client", "spotify_spotify"}) {
    if (!DesktopEntryLauncher::find(QLatin1String(entry)).isEmpty()) return QLatin1String(entry);
  }
  return {};
}
