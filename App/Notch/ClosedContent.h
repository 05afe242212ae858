#pragma once

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "Services/MediaServices.h"
#include "Shared/ZizoduProtocol.h"
#include "Support/NotchTab.h"
#include "Support/TransientActivity.h"

class AgentSession;

// What the closed island reads to decide its content: the model's message, the sessions and
// the media state of one moment. The session pointers are borrowed for the call only.
struct ClosedInputs {
  std::optional<TransientActivity> transient;
  int transientID = 0;
  // The store's attention session (first in display order that needs the user), or null.
  const AgentSession* attention = nullptr;
  // The sessions to weigh, in arrival order: every session of the store, or only the newest
  // working one of each agent kind with the other working ones counted in unlistedWorking.
  std::vector<const AgentSession*> sessions;
  int unlistedWorking = 0;
  // The calendar event that counts as live now.
  std::optional<CalendarPort::Item> liveEvent;
  // A track is known and its player is playing (a paused track counts as no music).
  bool musicPlaying = false;
};

// The one main content of the closed island, resolved by a fixed priority: a message, a
// session that needs the user, working agents, a live meeting, playing music, nothing. A plain
// value: the session is kept as its id and agent, the meeting as a copy of the event.
class ClosedContent {
 public:
  // In priority order.
  enum class Kind { transient, attention, working, meeting, music, none };

  struct Transient {
    TransientActivity activity;
    int id = 0;  // the model's message number when resolved
    bool operator==(const Transient&) const = default;
  };
  struct Attention {
    QString sessionID;
    AgentKind agent = AgentKind::claude;
    bool operator==(const Attention&) const = default;
  };
  struct Working {
    std::vector<AgentKind> agents;  // at most three distinct kinds, newest first
    int count = 0;                  // every working session, also those of dropped kinds
    bool operator==(const Working&) const = default;
  };
  struct Meeting {
    CalendarPort::Item item;
    bool operator==(const Meeting& other) const;
  };
  struct Music {
    bool operator==(const Music&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  // Alternatives in the order of Kind.
  using Payload = std::variant<Transient, Attention, Working, Meeting, Music, None>;

  ClosedContent() : payload_(None{}) {}
  ClosedContent(Payload payload) : payload_(std::move(payload)) {}

  // The first rule that applies wins; reads nothing but `inputs`.
  static ClosedContent resolve(const ClosedInputs& inputs);

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  const Payload& payload() const { return payload_; }
  bool operator==(const ClosedContent&) const = default;

  // "transient", "attention", "working", "meeting", "music" or "none".
  QString kindName() const;
  // The identity of the content for transitions: "transient-<id>", "attention-<session id>",
  // "working-<raw kinds joined>-<count>", "meeting-<event id>", "music" or "none".
  QString animationKey() const;
  // The width of each wing in points: 0 for none, 118 for a volume, brightness or keyboard
  // light message, 40 for everything else.
  double wingWidth() const;
  // The closed island around a notch of `notch`: both wings and 4 points of padding on each
  // side when there are wings; 18 wider and 5 taller under the pointer.
  QSizeF closedSize(QSizeF notch, bool hovering) const;
  // The tab a click on the closed island opens: home for a meeting, agents for a session that
  // needs the user or a finished-agent message, else agents while an agent finished unseen;
  // nothing means the tab shown last.
  std::optional<NotchTab> openingTab(bool hasUnseenFinish) const;

 private:
  Payload payload_;
};

// A bubble beside the closed island: music playing, a meeting live.
enum class SecondaryActivity { music, meeting };

namespace Secondary {

// "music" or "meeting": the bubble's identity.
QString key(SecondaryActivity activity);
// The bubbles that accompany `primary`, in display order, at most two: none beside a message,
// music or nothing; a live meeting then playing music beside attention or working agents;
// playing music beside a meeting.
std::vector<SecondaryActivity> resolveAll(const ClosedInputs& inputs, const ClosedContent& primary);

}  // namespace Secondary
