#include "Agents/ViewModels/SessionListModel.h"

#include <QMetaObject>
#include <algorithm>
#include <limits>

#include "Agents/Sessions/AgentKindInfo.h"
#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/AgentStore.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Agents/ViewModels/DecisionActions.h"
#include "Agents/ViewModels/DecisionCardModel.h"
#include "Agents/ViewModels/DecisionListModel.h"
#include "Agents/ViewModels/SessionRowText.h"
#include "Runtime/Clock.h"

using namespace SessionRowText;
using Roles = SessionListModel::Roles;

namespace {

constexpr quint32 bit(int role) { return 1u << (role - Roles::SessionRole); }
constexpr quint32 bits(std::initializer_list<int> roles) {
  quint32 mask = 0;
  for (int role : roles) mask |= bit(role);
  return mask;
}

// The roles that follow each of a session's changes.
constexpr quint32 kStatusRoles =
    bits({Roles::BadgeRole, Roles::WorkingRole, Roles::SubtitleRole, Roles::SubtitleLinesRole,
          Roles::ActivityLineRole, Roles::HasActivityLineRole, Roles::TimeTextRole,
          Roles::CanHideRole, Roles::AnswersElsewhereRole});
constexpr quint32 kPendingRoles =
    bits({Roles::ActivityLineRole, Roles::HasActivityLineRole, Roles::CanHideRole,
          Roles::AnswersElsewhereRole, Roles::PendingCountRole});
// Roles a row's session fixes for as long as the row lives.
constexpr quint32 kFixedRoles =
    bits({Roles::SessionRole, Roles::SessionIDRole, Roles::AgentRole, Roles::AgentTitleRole,
          Roles::DecisionsRole, Roles::AgentColorRole});

}  // namespace

SessionListModel::SessionListModel(AgentStore* store, DecisionActions* actions, const Clock& clock,
                                   QString home, QObject* parent)
    : QAbstractListModel(parent),
      store_(store),
      actions_(actions),
      clock_(clock),
      home_(std::move(home)),
      timesAt_(clock.nowUtc()) {
  timeTimer_.setInterval(kTimeRefreshMs);
  connect(&timeTimer_, &QTimer::timeout, this, &SessionListModel::refreshTimes);
  orderInterval_.setSingleShot(true);
  orderInterval_.setInterval(kOrderIntervalMs);
  connect(&orderInterval_, &QTimer::timeout, this,
          [this] { endInterval(orderInterval_, orderDeferred_); });
  promptInterval_.setSingleShot(true);
  promptInterval_.setInterval(kOrderIntervalMs);
  connect(&promptInterval_, &QTimer::timeout, this,
          [this] { endInterval(promptInterval_, promptDeferred_); });
  arrivalInterval_.setSingleShot(true);
  arrivalInterval_.setInterval(kOrderIntervalMs);
  connect(&arrivalInterval_, &QTimer::timeout, this, [this] {
    if (arrivals_.isEmpty()) return;
    // More keep coming: the next ones wait for another interval.
    arrivalInterval_.start();
    moved_.unite(std::exchange(arrivals_, {}));
    syncOrder();
  });
  cardsInterval_.setSingleShot(true);
  cardsInterval_.setInterval(kOrderIntervalMs);
  connect(&cardsInterval_, &QTimer::timeout, this, [this] {
    if (cardsDeferred_.isEmpty()) return;
    cardsInterval_.start();
    for (AgentSession* session : std::exchange(cardsDeferred_, {})) syncCards(session);
  });
  if (store_) {
    connect(store_, &AgentStore::sessionAdded, this, [this](AgentSession* session) {
      attach(session);
      // Each new row near the top makes the rows on screen anew: a burst of sessions gets
      // its rows together, at the end of the interval.
      if (arrivalInterval_.isActive()) {
        arrivals_.insert(session);
        return;
      }
      if (arrivalInterval_.interval() > 0) arrivalInterval_.start();
      const int before = count();
      place(session);
      if (count() != before) Q_EMIT countChanged();
    });
    connect(store_, &AgentStore::sessionsRemoved, this, &SessionListModel::removeGone);
    connect(store_, &QObject::destroyed, this, &SessionListModel::clear);
    for (AgentSession* session : store_->sessions()) {
      attach(session);
      moved_.insert(session);
    }
  }
  syncOrder();
}

// The rows' decision lists are children and go with the model. Deferring their deletion here
// would post an event each, and each deletion would then search the whole posted-event queue.
SessionListModel::~SessionListModel() = default;

int SessionListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

AgentSession* SessionListModel::sessionAt(int row) const {
  return row >= 0 && row < count() ? rows_[size_t(row)].session : nullptr;
}

DecisionListModel* SessionListModel::decisionsAt(int row) const {
  return row >= 0 && row < count() ? decisionsOf(rows_[size_t(row)]) : nullptr;
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  return value(rows_[size_t(index.row())], role);
}

QVariant SessionListModel::value(const Row& row, int role) const {
  const AgentSession& s = *row.session;
  switch (role) {
    case SessionRole:
      return QVariant::fromValue(static_cast<QObject*>(row.session));
    case SessionIDRole:
      return s.id();
    case AgentRole:
      return s.agentRaw();
    case AgentTitleRole:
      return AgentKindInfo::title(s.agent());
    case ProjectNameRole:
      return s.projectName();
    case SubtitleRole:
      return subtitle(s, home_);
    case SubtitleLinesRole:
      return subtitleLines(s);
    case ActivityLineRole:
      return activityLine(s).value_or(QString());
    case HasActivityLineRole:
      return activityLine(s).has_value();
    case HostNameRole:
      return hostName(s);
    case AnswerElsewhereTextRole:
      return QStringLiteral("Approve this in ") + hostName(s);
    case AnswersElsewhereRole:
      return answersElsewhere(s);
    case BadgeRole:
      return badgeName(badge(s));
    case TimeTextRole:
      return timeTextOf(row);
    case SubagentsRole:
      return s.activeSubagents();
    case NeedsUserRole:
      return s.needsUser();
    case WorkingRole:
      return s.isWorking();
    case CanHideRole:
      return canHide(s);
    case PendingCountRole:
      return s.pendingCount();
    case DecisionsRole:
      return QVariant::fromValue(static_cast<QObject*>(decisionsOf(row)));
    case AgentColorRole:
      return AgentKindInfo::accent(s.agent());
    default:
      return {};
  }
}

QHash<int, QByteArray> SessionListModel::roleNames() const {
  return {
      {SessionRole, "session"},
      {SessionIDRole, "sessionID"},
      {AgentRole, "agent"},
      {AgentTitleRole, "agentTitle"},
      {ProjectNameRole, "projectName"},
      {SubtitleRole, "subtitle"},
      {SubtitleLinesRole, "subtitleLines"},
      {ActivityLineRole, "activityLine"},
      {HasActivityLineRole, "hasActivityLine"},
      {HostNameRole, "hostName"},
      {AnswerElsewhereTextRole, "answerElsewhereText"},
      {AnswersElsewhereRole, "answersElsewhere"},
      {BadgeRole, "badge"},
      {TimeTextRole, "timeText"},
      {SubagentsRole, "subagents"},
      {NeedsUserRole, "needsUser"},
      {WorkingRole, "working"},
      {CanHideRole, "canHide"},
      {PendingCountRole, "pendingCount"},
      {DecisionsRole, "decisions"},
      {AgentColorRole, "agentColor"},
  };
}

int SessionListModel::rowOf(const AgentSession* session) const {
  const auto placed = placed_.find(session);
  if (placed == placed_.end()) return -1;
  const auto found = std::lower_bound(rows_.begin(), rows_.end(), *placed,
                                      [](const Row& row, const auto& key) { return row.key < key; });
  return found != rows_.end() && found->session == session ? int(found - rows_.begin()) : -1;
}

void SessionListModel::attach(AgentSession* s) {
  using S = AgentSession;
  constexpr Reorder never = Reorder::never, coalesced = Reorder::coalesced,
                    promptly = Reorder::promptly;
  const auto on = [this, s](void (S::*signal)(), RoleMask roles, Reorder reorder) {
    connect(s, signal, this, [this, s, roles, reorder] { changed(s, roles, reorder); });
  };
  on(&S::statusChanged, kStatusRoles, coalesced);
  on(&S::needsUserChanged, bits({NeedsUserRole, BadgeRole}), promptly);
  on(&S::cwdChanged, bits({ProjectNameRole, SubtitleRole}), never);
  on(&S::lastPromptChanged, bit(SubtitleRole), never);
  on(&S::lastMessageChanged, bit(SubtitleRole), never);
  on(&S::activityChanged, bits({ActivityLineRole, HasActivityLineRole}), never);
  on(&S::updatedAtChanged, bit(TimeTextRole), coalesced);
  on(&S::turnStartedAtChanged, bit(TimeTextRole), never);
  on(&S::activeSubagentsChanged, bit(SubagentsRole), never);
  on(&S::contextChanged, bits({HostNameRole, AnswerElsewhereTextRole}), never);
  connect(s, &S::pendingChanged, this, [this, s] { pendingChanged(s); });
}

void SessionListModel::detach(const Row& row) {
  // A view may still hold the list while its delegate goes away.
  if (row.decisions) row.decisions->deleteLater();
}

DecisionListModel* SessionListModel::decisionsOf(const Row& row) const {
  if (!row.decisions) {
    row.decisions =
        new DecisionListModel(row.session, actions_, const_cast<SessionListModel*>(this));
  }
  return row.decisions;
}

void SessionListModel::changed(AgentSession* session, RoleMask roles, Reorder reorder) {
  dirty_[session] |= roles;
  if (!flushScheduled_) {
    flushScheduled_ = true;
    QMetaObject::invokeMethod(this, &SessionListModel::flushChanges, Qt::QueuedConnection);
  }
  // A change of status also decides whether the session is visible at all.
  if (reorder == Reorder::never) return;
  // The store has indexed the session anew: it may need the user now, or no longer.
  unfiled_.insert(session);
  moved_.insert(session);
  if (reorder == Reorder::promptly) {
    scheduleOrderAfter(promptInterval_, promptDeferred_);
  } else {
    scheduleOrderAfter(orderInterval_, orderDeferred_);
  }
}

void SessionListModel::flushChanges() {
  flushScheduled_ = false;
  const QHash<const AgentSession*, RoleMask> dirty = std::exchange(dirty_, {});
  const QDateTime now = clock_.nowUtc();
  for (auto entry = dirty.begin(); entry != dirty.end(); ++entry) {
    const int i = rowOf(entry.key());
    if (i < 0) continue;
    Row& row = rows_[size_t(i)];
    if (entry.value() & bit(TimeTextRole)) setTimeText(row, now);
    QList<int> roles;
    for (int role = SessionRole; role <= AgentColorRole; ++role) {
      if (!(entry.value() & bit(role))) continue;
      QVariant current = value(row, role);
      QVariant& shown = (*row.shown)[size_t(role - SessionRole)];
      if (current == shown) continue;
      shown = std::move(current);
      roles.append(role);
    }
    if (!roles.isEmpty()) Q_EMIT dataChanged(index(i), index(i), roles);
  }
}

const QString& SessionListModel::timeTextOf(const Row& row) const {
  // A row no view shows missed the refreshes since its text was made: it reads as the last
  // refresh made it, as it would have had every refresh reached it.
  if (row.timeAtMs < timesAt_.toMSecsSinceEpoch()) {
    row.timeText = timeText(*row.session, timesAt_);
    row.timeAtMs = timesAt_.toMSecsSinceEpoch();
  }
  return row.timeText;
}

void SessionListModel::setTimeText(Row& row, const QDateTime& now) const {
  row.timeText = timeText(*row.session, now);
  row.timeAtMs = now.toMSecsSinceEpoch();
}

void SessionListModel::remember(Row& row) const {
  row.shown = std::make_shared<std::array<QVariant, kShownRoles>>();
  for (int role = SessionRole; role <= AgentColorRole; ++role) {
    if (!(kFixedRoles & bit(role))) (*row.shown)[size_t(role - SessionRole)] = value(row, role);
  }
}

void SessionListModel::pendingChanged(AgentSession* session) {
  unfiled_.insert(session);
  // Making a card takes the main thread a frame or more (a plan lays out its first screen): a
  // peer that replaces its decision many times a second gets its cards made once per interval.
  if (cardsInterval_.isActive()) {
    cardsDeferred_.insert(session);
  } else {
    if (cardsInterval_.interval() > 0) cardsInterval_.start();
    syncCards(session);
  }
  changed(session, kPendingRoles, Reorder::promptly);
}

void SessionListModel::syncCards(AgentSession* session) {
  const int i = rowOf(session);
  if (i < 0) return;
  // A list not made yet reads the pending decisions when it is.
  if (DecisionListModel* decisions = rows_[size_t(i)].decisions) decisions->sync();
  updateShortcutOwners();
}

void SessionListModel::scheduleOrder() {
  if (orderScheduled_) return;
  orderScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (orderScheduled_) syncOrder();
      },
      Qt::QueuedConnection);
}

void SessionListModel::scheduleOrderAfter(QTimer& interval, bool& deferred) {
  if (interval.interval() == 0) {
    scheduleOrder();
    return;
  }
  if (interval.isActive()) {
    deferred = true;
    return;
  }
  interval.start();
  scheduleOrder();
}

void SessionListModel::endInterval(QTimer& interval, bool deferred) {
  if (!deferred) return;
  // Changes keep coming: the next ones wait for another interval.
  interval.start();
  syncOrder();
}

void SessionListModel::syncOrder() {
  orderScheduled_ = false;
  orderDeferred_ = false;
  promptDeferred_ = false;
  const int before = count();
  const QSet<AgentSession*> moved = std::exchange(moved_, {});
  for (AgentSession* session : moved) {
    // Its row comes with the other arrivals.
    if (!arrivals_.contains(session)) place(session);
  }
  updateShortcutOwners();
  if (count() != before) Q_EMIT countChanged();
}

void SessionListModel::place(AgentSession* session) {
  unfiled_.insert(session);
  const int from = rowOf(session);
  // The index is asked first: a session it no longer holds may be on its way to deletion.
  const bool visible = store_ && store_->index().contains(session) &&
                       session->status().kind() != AgentStatus::Kind::ended;
  if (!visible) {
    if (from >= 0) removeRow(from);
    return;
  }
  const SessionIndex::Key key = store_->index().key(session);
  if (from >= 0 && rows_[size_t(from)].key == key) return;

  // rows_ stays sorted by the keys the rows were placed with, the old key of this row included,
  // so a binary search finds where the new key goes.
  const int to = int(std::lower_bound(rows_.begin(), rows_.end(), key,
                                      [](const Row& row, const SessionIndex::Key& k) {
                                        return row.key < k;
                                      }) -
                     rows_.begin());
  placed_.insert(session, key);
  if (from >= 0) {
    const int landing = to > from ? to - 1 : to;
    if (landing == from) {
      rows_[size_t(from)].key = key;
      return;
    }
    beginMoveRows({}, from, from, {}, to);
    // Shifts only the rows between the two places.
    const auto first = rows_.begin();
    if (landing < from) {
      std::rotate(first + landing, first + from, first + from + 1);
    } else {
      std::rotate(first + from, first + from + 1, first + landing + 1);
    }
    rows_[size_t(landing)].key = key;
    endMoveRows();
    return;
  }
  Row row{session, nullptr, {}, 0, key, {}};
  setTimeText(row, clock_.nowUtc());
  remember(row);
  beginInsertRows({}, to, to);
  rows_.insert(rows_.begin() + to, row);
  endInsertRows();
  if (!timeTimer_.isActive()) timeTimer_.start();
}

void SessionListModel::removeRow(int i) {
  beginRemoveRows({}, i, i);
  const Row row = rows_[size_t(i)];
  rows_.erase(rows_.begin() + i);
  endRemoveRows();
  placed_.remove(row.session);
  unfiled_.insert(row.session);
  detach(row);
  if (rows_.empty()) timeTimer_.stop();
}

void SessionListModel::removeGone() {
  if (!store_) return;
  const int before = count();
  const SessionIndex& index = store_->index();
  for (int i = count() - 1; i >= 0; --i) {
    AgentSession* session = rows_[size_t(i)].session;
    if (index.contains(session)) continue;
    removeRow(i);
    disconnect(session, nullptr, this, nullptr);
  }
  // A removed session is deleted on a later turn; it must not be touched then.
  moved_.removeIf([&](const AgentSession* session) { return !index.contains(session); });
  arrivals_.removeIf([&](const AgentSession* session) { return !index.contains(session); });
  cardsDeferred_.removeIf([&](const AgentSession* session) { return !index.contains(session); });
  updateShortcutOwners();
  if (count() != before) Q_EMIT countChanged();
}

void SessionListModel::refreshTimes() {
  const QDateTime now = clock_.nowUtc();
  // The clock was set back: texts made after this moment are as stale as any.
  if (now < timesAt_) {
    for (Row& row : rows_) row.timeAtMs = std::numeric_limits<qint64>::min();
  }
  timesAt_ = now;
  if (!store_) return;
  for (auto shown = timeShown_.cbegin(); shown != timeShown_.cend(); ++shown) {
    const int i = rowOf(store_->index().find(shown.key()));
    if (i < 0) continue;
    Row& row = rows_[size_t(i)];
    const QString before = row.timeText;
    setTimeText(row, now);
    if (row.timeText == before) continue;
    (*row.shown)[size_t(TimeTextRole - SessionRole)] = row.timeText;
    Q_EMIT dataChanged(index(i), index(i), {TimeTextRole});
  }
}

void SessionListModel::showTime(const QString& sessionID, bool shown) {
  const auto found = timeShown_.find(sessionID);
  if (shown) {
    if (found == timeShown_.end()) {
      timeShown_.insert(sessionID, 1);
    } else {
      ++*found;
    }
  } else if (found != timeShown_.end() && --*found <= 0) {
    timeShown_.erase(found);
  }
}

void SessionListModel::updateShortcutOwners() {
  // Only the sessions changed since the last search are filed again: the rest of the holders
  // are where they were, and the first of each kind holds the owner's card.
  DecisionCardModel* permission = nullptr;
  DecisionCardModel* question = nullptr;
  if (store_) {
    for (AgentSession* session : std::exchange(unfiled_, {})) fileHolder(session);
    permission = firstCard(permissionHolders_, DecisionKind::Kind::permission);
    question = firstCard(questionHolders_, DecisionKind::Kind::question);
  }
  for (const auto& previous : {permissionOwner_, questionOwner_}) {
    if (previous && previous != permission && previous != question) {
      previous->setTakesShortcuts(false);
    }
  }
  if (permission) permission->setTakesShortcuts(true);
  if (question) question->setTakesShortcuts(true);
  permissionOwner_ = permission;
  questionOwner_ = question;
  Q_EMIT shortcutOwnersChanged();
}

void SessionListModel::fileHolder(AgentSession* session) {
  // Taken out under the key it was filed with: the index may hold another one by now, or no
  // longer hold the session at all (then it is on its way to deletion and is not read).
  if (const auto filed = holderKeys_.find(session); filed != holderKeys_.end()) {
    permissionHolders_.erase(*filed);
    questionHolders_.erase(*filed);
    holderKeys_.erase(filed);
  }
  const SessionIndex& index = store_->index();
  if (!index.contains(session) || rowOf(session) < 0) return;
  const SessionIndex::Key key = index.key(session);
  // Only the sessions that need the user are searched for cards, as the index lists them.
  if (!key.needsUser) return;
  bool permission = false;
  bool question = false;
  for (const auto& decision : session->pending()) {
    const auto kind = decision->kind().kind();
    permission = permission || kind == DecisionKind::Kind::permission;
    question = question || kind == DecisionKind::Kind::question;
  }
  if (!permission && !question) return;
  holderKeys_.insert(session, key);
  if (permission) permissionHolders_.emplace(key, session);
  if (question) questionHolders_.emplace(key, session);
}

DecisionCardModel* SessionListModel::firstCard(
    const std::map<SessionIndex::Key, AgentSession*>& holders, DecisionKind::Kind kind) const {
  // The first holder's list has the card: it follows the session's pending decisions.
  for (const auto& [key, session] : holders) {
    const int i = rowOf(session);
    if (i < 0) continue;
    for (DecisionCardModel* card : decisionsOf(rows_[size_t(i)])->cards()) {
      if (card->decision()->kind().kind() == kind) return card;
    }
  }
  return nullptr;
}

void SessionListModel::hide(int row) {
  AgentSession* session = sessionAt(row);
  if (session && store_) store_->dismiss(session);
}

void SessionListModel::jump(int row, bool closeIsland) {
  AgentSession* session = sessionAt(row);
  if (!session) return;
  if (actions_) actions_->jump(*session);
  if (closeIsland && closeIsland_) closeIsland_();
}

void SessionListModel::clear() {
  permissionHolders_.clear();
  questionHolders_.clear();
  holderKeys_.clear();
  unfiled_.clear();
  arrivals_.clear();
  cardsDeferred_.clear();
  if (rows_.empty()) return;
  beginResetModel();
  for (const Row& row : rows_) detach(row);
  rows_.clear();
  placed_.clear();
  moved_.clear();
  dirty_.clear();
  endResetModel();
  timeTimer_.stop();
  Q_EMIT countChanged();
}
