#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Agents/Sessions/DecisionKind.h"
#include "Agents/Sessions/SessionIndex.h"
#include "Agents/ViewModels/DecisionActions.h"
#include "Agents/ViewModels/DecisionCardModel.h"

class AgentSession;
class AgentStore;
class Clock;
class DecisionListModel;

// The agents tab's session rows: the store's visible sessions in display order, each with the
// texts its row shows (computed in C++, SessionRowText) and its decision cards.
//
// Rows follow the store without rebuilding: a session's property change updates its row in
// place with dataChanged for the roles that depend on it; the store's list changes insert and
// remove rows; a change of order (the store orders by needs-user, working, last update) moves
// rows. Changes are gathered and signalled once per turn of the event loop: a row's dataChanged
// names only the roles whose values differ from what was last signalled, so an event that
// leaves the row looking the same (a tool use after another) costs the view nothing. A change
// that brings a session to the user (needing the user or no longer) has its order checked on
// the next turn of the event loop, so a burst of events costs one check; when such changes keep
// coming (a thousand agents asking at once), the next ones wait for the end of kOrderIntervalMs
// after the last check, so the rows on screen, and their cards, are not made anew every turn.
// New sessions likewise: a lone one gets its row at once, and while more keep coming they get
// theirs at the end of each kOrderIntervalMs, so that a burst does not make the rows on screen
// anew at every turn. Other changes of order (a new update, a change of status) are coalesced:
// checked at once when none came in the last kOrderIntervalMs, otherwise at the end of that
// interval, so rows move at most a few times a second under load. The time column is
// refreshed every second, but only for the rows a view shows (showTime): another row takes the
// text of the last refresh when it is read, so the work per second does not grow with the
// number of rows.
//
// A row's cards follow its pending decisions the same way as new sessions their rows: at once
// after a quiet interval, and while they keep changing (a peer replacing its plan many times a
// second) at the end of each kOrderIntervalMs, so that the main thread does not make a card per
// change.
//
// Among all cards on screen, the first permission card in display order takes Deny/Allow's
// shortcuts and the first question card Submit's (DecisionCardModel::takesShortcuts). The
// sessions that could own them are kept filed by their place in the store's index and filed
// again only when they change, so finding the owners costs the same with a thousand requests
// waiting as with one.
//
// A row's decision list is made when it is first asked for (a delegate on screen, a card that
// takes the shortcuts), so thousands of idle rows cost no objects. The lists are children of
// the model: a removed row's list is deleted on a later turn (a delegate may still hold it),
// the model's own destruction takes the rest with it.
//
// Main thread only. The store, the actions and the clock must outlive the model; the store
// may be destroyed first, which empties the model.
class SessionListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the agents tab")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Roles {
    SessionRole = Qt::UserRole + 1,  // the AgentSession
    SessionIDRole,
    AgentRole,  // the agent's raw value
    AgentTitleRole,
    ProjectNameRole,
    SubtitleRole,
    SubtitleLinesRole,  // 1 while working, else 2
    ActivityLineRole,   // "" when there is none
    HasActivityLineRole,
    HostNameRole,
    AnswerElsewhereTextRole,  // "Approve this in " and the host
    AnswersElsewhereRole,
    BadgeRole,  // "needsYou", "working", "done", "none"
    TimeTextRole,
    SubagentsRole,
    NeedsUserRole,
    WorkingRole,
    CanHideRole,
    PendingCountRole,
    DecisionsRole,   // the row's DecisionListModel
    AgentColorRole,  // the agent's accent colour, for its mark
  };
  Q_ENUM(Roles)

  static constexpr int kTimeRefreshMs = 1000;
  static constexpr int kOrderIntervalMs = 200;

  // `home` is the folder written "~" in subtitles.
  SessionListModel(AgentStore* store, DecisionActions* actions, const Clock& clock, QString home,
                   QObject* parent = nullptr);

  ~SessionListModel() override;

  // How long coalesced moves wait (kOrderIntervalMs by default); 0 moves rows on the next turn
  // of the event loop after every change.
  void setOrderIntervalMs(int ms) {
    orderInterval_.setInterval(ms);
    promptInterval_.setInterval(ms);
    arrivalInterval_.setInterval(ms);
    cardsInterval_.setInterval(ms);
  }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return int(rows_.size()); }
  AgentSession* sessionAt(int row) const;
  DecisionListModel* decisionsAt(int row) const;

  // Puts the sessions changed since the last call in their places now instead of on the next
  // turn of the event loop. Each costs a look-up and a move, whatever the number of rows.
  void syncOrder();
  // The time texts as of now: the rows shown (showTime) whose text changed are recomputed and
  // signalled; every other row takes the text of this moment when it is next read.
  void refreshTimes();
  // A view's row shows (or no longer shows) the session with this id: its time text is then
  // refreshed and signalled every second. Counted, as a reused row may show a session before
  // the row it replaces lets go of it; unknown ids are kept until let go.
  Q_INVOKABLE void showTime(const QString& sessionID, bool shown);

  // Hide: withdraws the session's decisions and removes it; the island stays open.
  Q_INVOKABLE void hide(int row);
  // Brings the session's terminal forward and, with `closeIsland`, closes the island.
  Q_INVOKABLE void jump(int row, bool closeIsland);
  // What closes the island that shows this list; unset does nothing.
  void setCloseIsland(std::function<void()> close) { closeIsland_ = std::move(close); }

  // The card that takes the shortcuts of permissions and of questions; null when none does.
  DecisionCardModel* permissionShortcutOwner() const { return permissionOwner_; }
  DecisionCardModel* questionShortcutOwner() const { return questionOwner_; }
  // The text selected in the cards; null without actions.
  TextSelection* selection() const { return actions_ ? actions_->selection() : nullptr; }

 Q_SIGNALS:
  void countChanged();
  // The shortcut owners may have changed (emitted after every check).
  void shortcutOwnersChanged();

 private:
  // The roles that can change while a row lives, as bits (1 << (role - SessionRole)).
  using RoleMask = quint32;
  static constexpr int kShownRoles = AgentColorRole - SessionRole + 1;

  struct Row {
    AgentSession* session;
    // Null until first asked for (decisionsOf); made from const look-ups such as data().
    mutable DecisionListModel* decisions;
    // The time text as of timeAtMs; read through timeTextOf(), which brings it up to the last
    // refresh first.
    mutable QString timeText;
    mutable qint64 timeAtMs;
    SessionIndex::Key key;  // the place the row was put at; rows_ is sorted by it
    // The values last signalled for the roles that can change, by role - SessionRole. Held
    // apart so that a row stays small to move: a reorder shifts many rows at once.
    std::shared_ptr<std::array<QVariant, kShownRoles>> shown;
  };

  // Follows a session for as long as the store holds it, with or without a row: an ended
  // session gets its row back when it changes again.
  void attach(AgentSession* session);
  void detach(const Row& row);
  DecisionListModel* decisionsOf(const Row& row) const;
  int rowOf(const AgentSession* session) const;
  // Inserts, moves or removes the session's row to match the store's order now.
  void place(AgentSession* session);
  void removeRow(int row);
  // Drops the rows of sessions the store removed.
  void removeGone();
  // How soon a change that may move its row has the order checked.
  enum class Reorder { never, coalesced, promptly };
  void changed(AgentSession* session, RoleMask roles, Reorder reorder);
  // Signals, for each row changed since the last call, the roles whose values differ from
  // what was signalled before. Runs once per turn of the event loop.
  void flushChanges();
  QVariant value(const Row& row, int role) const;
  const QString& timeTextOf(const Row& row) const;
  void setTimeText(Row& row, const QDateTime& now) const;
  void remember(Row& row) const;  // every changeable role's value, as shown now
  void pendingChanged(AgentSession* session);
  // Brings the session's cards in line with its pending decisions.
  void syncCards(AgentSession* session);
  void scheduleOrder();
  // Checks the order on the next turn and starts `interval`; while it runs, the check waits for
  // its end (`deferred`).
  void scheduleOrderAfter(QTimer& interval, bool& deferred);
  void endInterval(QTimer& interval, bool deferred);
  void updateShortcutOwners();
  // Files the session again among the holders of permissions and of questions, as the index,
  // its row and its pending decisions are now.
  void fileHolder(AgentSession* session);
  DecisionCardModel* firstCard(const std::map<SessionIndex::Key, AgentSession*>& holders,
                               DecisionKind::Kind kind) const;
  void clear();

  // Set once in the constructor.
  QPointer<AgentStore> store_;
  QPointer<DecisionActions> actions_;
  const Clock& clock_;
  const QString home_;
  QTimer timeTimer_;
  QTimer orderInterval_;
  QTimer promptInterval_;  // runs after a prompt check, while more prompt changes may come
  QTimer arrivalInterval_;  // runs after a new session got its row, while more may come
  QTimer cardsInterval_;    // runs after a row's cards were synced, while more changes may come

  std::vector<Row> rows_;
  QDateTime timesAt_;  // the last refresh of the time texts (UTC)
  QHash<QString, int> timeShown_;  // the rows a view shows, by session id
  QHash<const AgentSession*, SessionIndex::Key> placed_;  // each row's key, by session
  QSet<AgentSession*> moved_;  // sessions whose place may have changed since the last sync
  QSet<AgentSession*> arrivals_;  // new sessions that get their rows when arrivalInterval_ ends
  QSet<AgentSession*> cardsDeferred_;  // sessions whose cards are synced when cardsInterval_ ends
  // Roles that may have changed since the last flush, by session. Keys are never dereferenced:
  // a session without a row is skipped.
  QHash<const AgentSession*, RoleMask> dirty_;
  bool flushScheduled_ = false;
  bool orderScheduled_ = false;
  // A coalesced change came in while orderInterval_ ran: check at its end.
  bool orderDeferred_ = false;
  // A prompt change came in while promptInterval_ ran: check at its end.
  bool promptDeferred_ = false;
  std::function<void()> closeIsland_;
  QPointer<DecisionCardModel> permissionOwner_;
  QPointer<DecisionCardModel> questionOwner_;
  // The sessions with a row that need the user and hold a decision of the kind, by the key
  // the index had for them when they were filed: the first holds the owner's card.
  std::map<SessionIndex::Key, AgentSession*> permissionHolders_;
  std::map<SessionIndex::Key, AgentSession*> questionHolders_;
  // The key each filed session is filed under. Keys are never dereferenced.
  QHash<const AgentSession*, SessionIndex::Key> holderKeys_;
  // Sessions whose index key, row or pending decisions may have changed since they were last
  // filed; filed again before the owners are next found, while the index still holds them.
  QSet<AgentSession*> unfiled_;
};
