/*
 * Turns the model's message, the session store, the live event and the music state into the values
 * the closed island's views bind to. Each setter or followed signal ends in refresh(), which
 * gathers the inputs, resolves the content and bubbles, and builds a complete new View. That view
 * is compared field by field with the current one, and only the groups that differ are signalled.
 * A repeating timer calls refresh() as well while a countdown is on screen, since time passing
 * sends no signal of its own.
 */
#include "Notch/ClosedIslandPresenter.h"

#include "Agents/Sessions/AgentKindInfo.h"
#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/AgentStore.h"
#include "AppModel.h"
#include "Notch/IslandLook.h"
#include "Notch/MessageWings.h"
#include "Runtime/Clock.h"

namespace {

// The countdown text has whole minutes, so this interval keeps it at most about 15 seconds behind
// the clock.
constexpr int kMeetingRefreshMs = 15'000;
constexpr int kMessageRefreshMs = 30'000;

QString rawAgentName(AgentKind kind) { return AgentKindInfo::rawName(kind); }

QString leadingName(MessageWings::Leading::Kind kind) {
  switch (kind) {
    case MessageWings::Leading::Kind::symbol:
      return QStringLiteral("symbol");
    case MessageWings::Leading::Kind::device:
      return QStringLiteral("device");
    case MessageWings::Leading::Kind::calendar:
      return QStringLiteral("calendar");
    case MessageWings::Leading::Kind::agent:
      // The agent kind shares the return below the switch, which also answers for a value outside
      // the cases.
      break;
  }
  return QStringLiteral("agent");
}

QString trailingName(MessageWings::Trailing::Kind kind) {
  switch (kind) {
    case MessageWings::Trailing::Kind::levelBar:
      return QStringLiteral("levelBar");
    case MessageWings::Trailing::Kind::text:
      return QStringLiteral("text");
    case MessageWings::Trailing::Kind::checkmark:
      return QStringLiteral("checkmark");
    case MessageWings::Trailing::Kind::ring:
      return QStringLiteral("ring");
    case MessageWings::Trailing::Kind::success:
      break;
  }
  return QStringLiteral("success");
}

// Assigns each listed field and reports whether any of them changed.
template <typename T>
bool assign(T& field, const T& value) {
  // An equal value is left alone, and the false result keeps its group from being signalled.
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

// The clock is held by reference, so it must outlive the presenter. The closing refresh() fills
// the view before anything can read it; with no inputs yet the content is "none".
ClosedIslandPresenter::ClosedIslandPresenter(const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock) {
  countdown_.setSingleShot(false);
  connect(&countdown_, &QTimer::timeout, this, &ClosedIslandPresenter::refresh);
  refresh();
}

ClosedIslandPresenter::~ClosedIslandPresenter() = default;

void ClosedIslandPresenter::setModel(AppModel* app) {
  // Drops every connection from the old model first; otherwise it would go on triggering
  // refreshes, and setting the same model twice would connect it twice. If the old model is
  // already destroyed, the pointer is null and Qt has removed the connections itself.
  if (app_) disconnect(app_, nullptr, this, nullptr);
  app_ = app;
  if (app_) {
    connect(app_, &AppModel::transientChanged, this, &ClosedIslandPresenter::refresh);
    connect(app_, &AppModel::transientIDChanged, this, &ClosedIslandPresenter::refresh);
  }
  refresh();
}

void ClosedIslandPresenter::setStore(AgentStore* store) {
  if (store_) disconnect(store_, nullptr, this, nullptr);
  store_ = store;
  if (store_) {
    // The summary holds all the closed island reads of the sessions.
    connect(store_, &AgentStore::summaryChanged, this, &ClosedIslandPresenter::refresh);
    connect(store_, &AgentStore::sessionsRemoved, this, &ClosedIslandPresenter::refresh);
    connect(store_, &AgentStore::hasUnseenFinishChanged, this, &ClosedIslandPresenter::refresh);
  }
  refresh();
}

// The message is stored even while a model is set, but gather() reads it only when there is no
// model.
void ClosedIslandPresenter::setTransient(std::optional<TransientActivity> activity, int id) {
  transient_ = std::move(activity);
  transientID_ = id;
  refresh();
}

void ClosedIslandPresenter::setLiveEvent(std::optional<CalendarPort::Item> event) {
  liveEvent_ = std::move(event);
  refresh();
}

// Calling this with `playing` alone also resets the artwork and palette to empty, through the
// default arguments.
void ClosedIslandPresenter::setMusic(bool playing, QUrl artwork, QList<QColor> palette) {
  musicPlaying_ = playing;
  artwork_ = std::move(artwork);
  palette_ = std::move(palette);
  refresh();
}

// Wraps the colours of the current view, not those last passed in, so QML reads the same state
// that musicChanged announced.
QVariantList ClosedIslandPresenter::paletteValues() const {
  QVariantList result;
  for (const QColor& color : view_.palette) result.append(color);
  return result;
}

void ClosedIslandPresenter::setNotchSize(QSizeF size) {
  // An unchanged value stops here, so a binding that writes the same size again causes neither a
  // signal nor a refresh.
  if (size == notchSize_) return;
  notchSize_ = size;
  // Sent before refresh(), so a directly connected handler still reads the old closedSize; the new
  // one follows with closedSizeChanged.
  Q_EMIT notchSizeChanged();
  refresh();
}

void ClosedIslandPresenter::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  Q_EMIT hoveringChanged();
  refresh();
}

void ClosedIslandPresenter::setOpen(bool open) {
  if (open == open_) return;
  open_ = open;
  Q_EMIT openChanged();
  // Opening empties the bubbles and closing brings them back, as refresh() reads `open_`.
  refresh();
}

// Collects one moment's inputs. The result holds borrowed session pointers, so it must not be kept
// beyond the refresh that asked for it.
ClosedInputs ClosedIslandPresenter::gather() const {
  ClosedInputs inputs;
  if (app_) {
    inputs.transient = app_->transient();
    inputs.transientID = app_->transientID();
  } else {
    inputs.transient = transient_;
    inputs.transientID = transientID_;
  }
  if (store_) {
    // The index answers in time independent of the number of sessions: the newest working
    // session of each agent kind decides the shown kinds, the rest only add to the count.
    const SessionIndex& index = store_->index();
    inputs.attention = index.attention();
    for (AgentSession* session : index.newestWorkingPerAgent()) inputs.sessions.push_back(session);
    // With four claude and one codex session working, two are listed and 5 - 2 = 3 are unlisted;
    // resolve() adds them up to 5 again.
    inputs.unlistedWorking = index.workingCount() - int(inputs.sessions.size());
  }
  inputs.liveEvent = liveEvent_;
  inputs.musicPlaying = musicPlaying_;
  return inputs;
}

// Reads `content_`, so the answer is current only after refresh() has resolved the content.
int ClosedIslandPresenter::countdownInterval() const {
  if (content_.kind() == ClosedContent::Kind::meeting) return kMeetingRefreshMs;
  if (content_.kind() == ClosedContent::Kind::transient &&
      std::get<ClosedContent::Transient>(content_.payload()).activity.kind() ==
          TransientActivity::Kind::calendar) {
    return kMessageRefreshMs;
  }
  return 0;
}

void ClosedIslandPresenter::updateCountdownTimer() {
  const int interval = countdownInterval();
  if (interval == 0) {
    countdown_.stop();
  } else if (!countdown_.isActive() || countdown_.interval() != interval) {
    // Started only when idle or when the interval differs. Refreshes also come from agent events,
    // and restarting on each of them would keep pushing the timeout back, so the countdown could
    // stand still.
    countdown_.start(interval);
  }
}

QDateTime ClosedIslandPresenter::localToday(const QDateTime& nowUtc) {
  // The day is half open: its first instant belongs to it, the next midnight does not. A clock set
  // back before the start also causes a new read. Within the day the cached moment is returned, so
  // only its date is current, not its time.
  if (!localToday_.isValid() || nowUtc < dayStartUtc_ || nowUtc >= dayEndUtc_) {
    localToday_ = clock_.now();
    const QDate day = localToday_.date();
    dayStartUtc_ = day.startOfDay().toUTC();
    // The end is the start of the next calendar day rather than 24 hours later, because a day with
    // a daylight saving change is shorter or longer.
    dayEndUtc_ = day.addDays(1).startOfDay().toUTC();
  }
  return localToday_;
}

// Works in three stages: resolve the inputs, build the next view, then store the differences and
// notify. It is cheap to repeat, since unchanged results send nothing.
void ClosedIslandPresenter::refresh() {
  // One set of inputs feeds both the main content and the bubbles, so they cannot disagree.
  const ClosedInputs inputs = gather();
  const QDateTime today = localToday(clock_.nowUtc());
  content_ = ClosedContent::resolve(inputs);
  secondaries_ = open_ ? std::vector<SecondaryActivity>{} : Secondary::resolveAll(inputs, content_);
  const bool unseen = store_ && store_->hasUnseenFinish();
  const auto tab = content_.openingTab(unseen);

  // Starts as a copy, but each field is set or reset below. A field added to View needs the same,
  // or it keeps the value of earlier content.
  View next = view_;
  next.kind = content_.kindName();
  next.animationKey = content_.animationKey();
  next.wingWidth = content_.wingWidth();
  next.attentionAgent.clear();
  next.workingAgents.clear();
  next.workingCountText.clear();
  next.gridColor = Qt::white;
  if (const auto* attention = std::get_if<ClosedContent::Attention>(&content_.payload())) {
    next.attentionAgent = rawAgentName(attention->agent);
  }
  if (const auto* working = std::get_if<ClosedContent::Working>(&content_.payload())) {
    for (AgentKind agent : working->agents) next.workingAgents.append(rawAgentName(agent));
    // Three claude sessions give the claude accent and "3", one gives the accent without a number,
    // and claude with codex stays white without a number.
    if (working->agents.size() == 1) {
      next.gridColor = AgentKindInfo::accent(working->agents.front());
      if (working->count >= 2) next.workingCountText = QString::number(working->count);
    }
  }
  next.closedSize = content_.closedSize(notchSize_, hovering_);
  next.bubbles.clear();
  for (SecondaryActivity bubble : secondaries_) next.bubbles.append(Secondary::key(bubble));
  next.primaryTab = tab ? QString::fromLatin1(rawValue(*tab).data()) : QString();

  // The glyphs read the live event; the countdown counts to the shown meeting's start.
  next.meetingDate = liveEvent_ ? liveEvent_->start : today;
  next.countdownText.clear();
  next.countdownVideo = false;
  if (const auto* meeting = std::get_if<ClosedContent::Meeting>(&content_.payload())) {
    const qint64 minutes = MessageWings::wholeMinutesUntil(meeting->item.start, clock_.now());
    // A result of 12 shows "12m". At 0 or below, a meeting with a URL shows the video sign and one
    // without shows "now".
    if (minutes >= 1) {
      next.countdownText = QString::number(minutes) + QLatin1Char('m');
    } else if (meeting->item.meetingURL) {
      next.countdownVideo = true;
    } else {
      next.countdownText = QStringLiteral("now");
    }
  }

  next.musicPlaying = musicPlaying_;
  next.artwork = artwork_;
  next.palette = palette_;

  // Cleared first, so that nothing of an earlier message remains once other content is shown.
  next.messageLeading.clear();
  next.messageSymbol.clear();
  next.messageSymbolColor = Qt::white;
  next.messageAgent.clear();
  next.messageTrailing.clear();
  next.messageText.clear();
  next.messageTint = Qt::white;
  next.messageLevel = 0;
  next.messageRing = 0;
  next.today = today;
  if (const auto* message = std::get_if<ClosedContent::Transient>(&content_.payload())) {
    const auto leading = MessageWings::leading(message->activity);
    // Takes the current time rather than the cached `today`, whose time of day may be hours old.
    const auto trailing = MessageWings::trailing(message->activity, clock_.now());
    next.messageLeading = leadingName(leading.kind);
    next.messageSymbol = IslandLook::symbolName(leading.symbol, leading.variableValue);
    next.messageSymbolColor = leading.color;
    next.messageAgent = leading.agent ? rawAgentName(*leading.agent) : QString();
    next.messageTrailing = trailingName(trailing.kind);
    next.messageText = trailing.text;
    next.messageTint = trailing.tint;
    next.messageLevel = trailing.level;
    next.messageRing = trailing.ring;
  }

  View& v = view_;
  // The results are joined with |=, which runs every assign(). A chain of || would stop at the
  // first change and leave the later fields stale.
  bool content = false;
  content |= assign(v.kind, next.kind);
  content |= assign(v.animationKey, next.animationKey);
  content |= assign(v.wingWidth, next.wingWidth);
  content |= assign(v.attentionAgent, next.attentionAgent);
  content |= assign(v.workingAgents, next.workingAgents);
  content |= assign(v.workingCountText, next.workingCountText);
  content |= assign(v.gridColor, next.gridColor);
  const bool size = assign(v.closedSize, next.closedSize);
  const bool bubbles = assign(v.bubbles, next.bubbles);
  const bool primary = assign(v.primaryTab, next.primaryTab);
  bool meeting = false;
  // The date of an empty meeting glyph follows the clock only while no event is live; it is
  // read when a meeting shows, so a moving clock alone does not notify.
  if (liveEvent_ || v.meetingDate.date() != next.meetingDate.date() || !v.meetingDate.isValid()) {
    // When an event that starts today ends, its start stays here, because it has the same date as
    // today and the glyph needs no update.
    meeting |= assign(v.meetingDate, next.meetingDate);
  }
  meeting |= assign(v.countdownText, next.countdownText);
  meeting |= assign(v.countdownVideo, next.countdownVideo);
  bool music = false;
  music |= assign(v.musicPlaying, next.musicPlaying);
  music |= assign(v.artwork, next.artwork);
  music |= assign(v.palette, next.palette);
  bool message = false;
  message |= assign(v.messageLeading, next.messageLeading);
  message |= assign(v.messageSymbol, next.messageSymbol);
  message |= assign(v.messageSymbolColor, next.messageSymbolColor);
  message |= assign(v.messageAgent, next.messageAgent);
  message |= assign(v.messageTrailing, next.messageTrailing);
  message |= assign(v.messageText, next.messageText);
  message |= assign(v.messageTint, next.messageTint);
  message |= assign(v.messageLevel, next.messageLevel);
  message |= assign(v.messageRing, next.messageRing);
  // Compared by date, so this changes on the first refresh and when the day changes.
  if (v.today.date() != next.today.date() || !v.today.isValid()) {
    message |= assign(v.today, next.today);
  }

  // Follows the new `content_`, and comes before the signals so that handlers find the timer
  // settled.
  updateCountdownTimer();
  // The signals come last, when the whole view is stored, so a handler of one group already reads
  // the new values of the others. A handler that calls a setter runs a nested refresh(), after
  // which the remaining signals of this one are still sent.
  if (content) Q_EMIT contentChanged();
  if (size) Q_EMIT closedSizeChanged();
  if (bubbles) Q_EMIT bubblesChanged();
  if (primary) Q_EMIT primaryTabChanged();
  if (meeting) Q_EMIT meetingChanged();
  if (music) Q_EMIT musicChanged();
  if (message) Q_EMIT messageChanged();
}
