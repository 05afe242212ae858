/*
 * Reads values out of a message stored as a variant. The accessors ask the payload for the
 * alternative that carries their value and fall back to an empty one when another is held, so a
 * view can read any property without checking the kind first. The static functions judge by kind
 * alone whether the next message continues the shown one or starts afresh.
 */
#include "Support/TransientActivity.h"

namespace {

template <typename T>
const T* as(const TransientActivity::Payload& payload) {
  // get_if yields null instead of throwing when another alternative is held, so callers test and
  // read in one step. The pointer leads into the payload and must not outlive it.
  return std::get_if<T>(&payload);
}

}  // namespace

TransientActivity::TransientActivity() : payload_(Volume{}) {}

bool TransientActivity::isLevel() const {
  return kind() == Kind::volume || kind() == Kind::brightness || kind() == Kind::keyboardBrightness;
}

bool TransientActivity::isSameLevelKind(const TransientActivity& a, const TransientActivity& b) {
  // Testing `a` is enough, since equal kinds make `b` a level too. Volume 0.3 and volume 0.7
  // match; two battery messages do not.
  return a.isLevel() && a.kind() == b.kind();
}

bool TransientActivity::startsNewMessage(const std::optional<TransientActivity>& current,
                                         const TransientActivity& next) {
  // With nothing shown, the first test answers before `current` is dereferenced.
  return !current || !isSameLevelKind(*current, next);
}

float TransientActivity::level() const {
  if (auto v = as<Volume>(payload_)) return v->level;
  if (auto b = as<Brightness>(payload_)) return b->level;
  if (auto k = as<KeyboardBrightness>(payload_)) return k->level;
  return 0;
}

bool TransientActivity::muted() const {
  auto v = as<Volume>(payload_);
  return v && v->muted;
}

int TransientActivity::batteryLevel() const {
  auto b = as<Battery>(payload_);
  return b ? b->level : 0;
}

bool TransientActivity::charging() const {
  auto b = as<Battery>(payload_);
  return b && b->charging;
}

QString TransientActivity::message() const {
  auto b = as<Battery>(payload_);
  return b ? b->message : QString();
}

std::optional<BluetoothAudioDevice> TransientActivity::device() const {
  if (auto b = as<Bluetooth>(payload_)) return b->device;
  return std::nullopt;
}

QString TransientActivity::title() const {
  auto c = as<Calendar>(payload_);
  return c ? c->title : QString();
}

QDateTime TransientActivity::start() const {
  auto c = as<Calendar>(payload_);
  return c ? c->start : QDateTime();
}

std::optional<AgentKind> TransientActivity::agent() const {
  if (auto d = as<AgentDone>(payload_)) return d->agent;
  return std::nullopt;
}

QString TransientActivity::agentName() const {
  auto d = as<AgentDone>(payload_);
  if (!d) return {};
  const auto raw = rawValue(d->agent);
  // The view carries its own length, so no terminating null is relied on.
  return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

QString TransientActivity::project() const {
  auto d = as<AgentDone>(payload_);
  return d ? d->project : QString();
}

int TransientActivity::count() const {
  auto s = as<ShelfAdded>(payload_);
  return s ? s->count : 0;
}

QString TransientActivity::version() const {
  auto u = as<Updated>(payload_);
  return u ? u->version : QString();
}
