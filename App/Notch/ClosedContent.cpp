/*
 * Decides what the closed island shows and derives its key, width, size and click target from that
 * decision. resolve() turns one set of inputs into a ClosedContent that holds its own copies, and
 * the other methods read just that payload. Secondary::resolveAll() then picks the bubbles, and
 * needs the content resolved from the same inputs so that the two agree.
 */
#include "Notch/ClosedContent.h"

#include <algorithm>

#include "Agents/Sessions/AgentSession.h"

namespace {

constexpr double kLevelWing = 118;
constexpr double kWing = 40;
constexpr double kWingPadding = 4;
constexpr double kHoverGrowWidth = 18;
constexpr double kHoverGrowHeight = 5;
constexpr size_t kMaxWorkingKinds = 3;
constexpr size_t kMaxBubbles = 2;

QString raw(AgentKind kind) {
  const std::string_view text = rawValue(kind);
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Sums up the working sessions, or returns nothing when no listed one is working. Null and idle
// entries are skipped. A positive `unlisted` alone does not count as work, because there would be
// no agent kind to show.
std::optional<ClosedContent::Working> working(const std::vector<const AgentSession*>& sessions,
                                              int unlisted) {
  std::vector<const AgentSession*> busy;
  for (const AgentSession* session : sessions) {
    if (session && session->isWorking()) busy.push_back(session);
  }
  if (busy.empty()) return std::nullopt;
  // Ties keep arrival order, so the stable sort matters.
  std::stable_sort(busy.begin(), busy.end(), [](const AgentSession* a, const AgentSession* b) {
    return a->updatedAt() > b->updatedAt();
  });
  ClosedContent::Working result;
  // Two listed working sessions with three unlisted ones give 5; a negative `unlisted` counts as
  // 0.
  result.count = int(busy.size()) + std::max(unlisted, 0);
  // The list is sorted newest first, so a kind takes the rank of its newest session: claude,
  // codex, claude becomes claude, codex.
  for (const AgentSession* session : busy) {
    if (std::find(result.agents.begin(), result.agents.end(), session->agent()) ==
        result.agents.end()) {
      result.agents.push_back(session->agent());
    }
  }
  // Cut only after duplicates are gone, so one busy kind cannot push out the others; the count
  // stays whole.
  if (result.agents.size() > kMaxWorkingKinds) result.agents.resize(kMaxWorkingKinds);
  return result;
}

}  // namespace

// Two meetings are equal when these four fields match; a difference in any other field of the item
// goes unnoticed.
bool ClosedContent::Meeting::operator==(const Meeting& other) const {
  return item.id == other.item.id && item.title == other.item.title &&
         item.start == other.item.start && item.meetingURL == other.item.meetingURL;
}

ClosedContent ClosedContent::resolve(const ClosedInputs& inputs) {
  if (inputs.transient) return Payload{Transient{*inputs.transient, inputs.transientID}};
  if (inputs.attention) {
    // The id and agent are copied because the session pointer is borrowed for this call only.
    return Payload{Attention{inputs.attention->id(), inputs.attention->agent()}};
  }
  if (auto busy = working(inputs.sessions, inputs.unlistedWorking)) return Payload{std::move(*busy)};
  if (inputs.liveEvent) return Payload{Meeting{*inputs.liveEvent}};
  if (inputs.musicPlaying) return Payload{Music{}};
  return Payload{None{}};
}

QString ClosedContent::kindName() const {
  switch (kind()) {
    case Kind::transient:
      return QStringLiteral("transient");
    case Kind::attention:
      return QStringLiteral("attention");
    case Kind::working:
      return QStringLiteral("working");
    case Kind::meeting:
      return QStringLiteral("meeting");
    case Kind::music:
      return QStringLiteral("music");
    case Kind::none:
      break;
  }
  return QStringLiteral("none");
}

QString ClosedContent::animationKey() const {
  switch (kind()) {
    case Kind::transient:
      // The number sets two messages with the same activity apart, so the second one gets a new
      // key.
      return QStringLiteral("transient-") + QString::number(std::get<Transient>(payload_).id);
    case Kind::attention:
      return QStringLiteral("attention-") + std::get<Attention>(payload_).sessionID;
    // Claude and codex with three sessions give "working-claudecodex-3". The order of kinds is
    // part of the key, so a change of the newest kind changes it too.
    case Kind::working: {
      const auto& busy = std::get<Working>(payload_);
      QString key = QStringLiteral("working-");
      for (AgentKind agent : busy.agents) key += raw(agent);
      return key + QLatin1Char('-') + QString::number(busy.count);
    }
    case Kind::meeting:
      return QStringLiteral("meeting-") + std::get<Meeting>(payload_).item.id;
    case Kind::music:
      return QStringLiteral("music");
    case Kind::none:
      break;
  }
  return QStringLiteral("none");
}

double ClosedContent::wingWidth() const {
  switch (kind()) {
    case Kind::none:
      return 0;
    case Kind::transient:
      return std::get<Transient>(payload_).activity.isLevel() ? kLevelWing : kWing;
    default:
      return kWing;
  }
}

QSizeF ClosedContent::closedSize(QSizeF notch, bool hovering) const {
  const double wing = wingWidth();
  // For a notch of 200 × 32 with 40 point wings the width is 200 + 80 + 8 = 288, and the pointer
  // makes it 306 × 37. Without wings the padding is dropped as well, but the hover growth still
  // applies.
  QSizeF size(notch.width() + (wing > 0 ? 2 * wing + 2 * kWingPadding : 0), notch.height());
  if (hovering) size += QSizeF(kHoverGrowWidth, kHoverGrowHeight);
  return size;
}

std::optional<NotchTab> ClosedContent::openingTab(bool hasUnseenFinish) const {
  switch (kind()) {
    case Kind::meeting:
      return NotchTab::home;
    case Kind::attention:
      return NotchTab::agents;
    case Kind::transient:
      // Any other message falls through to the unseen-finish check below.
      if (std::get<Transient>(payload_).activity.kind() == TransientActivity::Kind::agentDone) {
        return NotchTab::agents;
      }
      break;
    default:
      break;
  }
  if (hasUnseenFinish) return NotchTab::agents;
  return std::nullopt;
}

namespace Secondary {

QString key(SecondaryActivity activity) {
  return activity == SecondaryActivity::music ? QStringLiteral("music") : QStringLiteral("meeting");
}

// The primary content is not repeated as a bubble: a primary meeting can only be joined by music.
std::vector<SecondaryActivity> resolveAll(const ClosedInputs& inputs,
                                          const ClosedContent& primary) {
  const bool meetingLive = inputs.liveEvent.has_value();
  std::vector<SecondaryActivity> result;
  switch (primary.kind()) {
    case ClosedContent::Kind::attention:
    case ClosedContent::Kind::working:
      if (meetingLive) result.push_back(SecondaryActivity::meeting);
      if (inputs.musicPlaying) result.push_back(SecondaryActivity::music);
      break;
    case ClosedContent::Kind::meeting:
      if (inputs.musicPlaying) result.push_back(SecondaryActivity::music);
      break;
    default:
      break;
  }
  if (result.size() > kMaxBubbles) result.resize(kMaxBubbles);
  return result;
}

}  // namespace Secondary
