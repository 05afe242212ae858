#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "Agents/ViewModels/SessionListModel.h"
#include "Agents/ViewModels/UsageMetersModel.h"

class AgentSession;
class AgentStore;
class Clock;
class DecisionActions;
class Preferences;
class Scheduler;
class UsageTracker;

// Everything the open island's agents tab (AgentsTab.qml) shows and does: the Codex notice,
// the session rows with their decision cards, the empty state and the usage meters.
//
// Whoever places the tab sets the hooks it cannot know: how to close this island (a row's
// click and jump button), how to close the islands that opened by themselves (0.25 s after
// the last pending decision is answered), and how to make the island's panel take the
// keyboard (the cards' text fields). An unset hook does nothing.
//
// Main thread only. The store, the tracker, the preferences, the clock and the scheduler must
// outlive the model (store and tracker are watched and may go first).
class AgentsTabModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the island")
  Q_PROPERTY(SessionListModel* sessions READ sessions CONSTANT)
  Q_PROPERTY(UsageMetersModel* meters READ meters CONSTANT)
  // No visible session: the empty state shows instead of the list.
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
  // The session list grows with its rows up to this height, then scrolls.
  Q_PROPERTY(int listMaxHeight READ listMaxHeight CONSTANT)
  // The Codex notice, shown while Codex will not run the hooks.
  Q_PROPERTY(bool showsCodexNotice READ showsCodexNotice NOTIFY codexNoticeChanged)
  Q_PROPERTY(QString codexNoticeTitle READ codexNoticeTitle NOTIFY codexNoticeChanged)
  Q_PROPERTY(QString codexNoticeText READ codexNoticeText NOTIFY codexNoticeChanged)
  // "Open Settings" is offered only when the Codex app is there to open.
  Q_PROPERTY(bool codexNoticeHasButton READ codexNoticeHasButton NOTIFY codexNoticeChanged)
  // A permission card of no session that the tab makes, hidden, before the first request, so
  // that the card's view, its fonts and its text shaping are ready when one comes. Its
  // actions do nothing.
  Q_PROPERTY(PermissionCardModel* warmUpCard READ warmUpCard CONSTANT)

 public:
  static constexpr int kListMaxHeight = 400;

  AgentsTabModel(AgentStore* store, UsageTracker* tracker, Preferences& prefs, const Clock& clock,
                 Scheduler& scheduler, QString home, QObject* parent = nullptr);
  // With the shared preferences, the system clock, the main loop's scheduler and the user's
  // home folder.
  AgentsTabModel(AgentStore* store, UsageTracker* tracker, QObject* parent = nullptr);
  ~AgentsTabModel() override;

  SessionListModel* sessions() const { return sessions_; }
  UsageMetersModel* meters() const { return meters_; }
  DecisionActions* actions() const { return actions_; }
  PermissionCardModel* warmUpCard() const { return warmUpCard_; }

  bool isEmpty() const;
  int listMaxHeight() const { return kListMaxHeight; }
  bool showsCodexNotice() const;
  QString codexNoticeTitle() const;
  QString codexNoticeText() const;
  bool codexNoticeHasButton() const { return showsCodexNotice() && codexAppInstalled_; }

  // Hooks (see the class comment) and seams; defaults: TerminalJumper::jump,
  // CodexHookApproval::isAppInstalled and CodexHookApproval::open.
  void setCloseIsland(std::function<void()> close);
  void setCloseAutomaticallyOpened(std::function<void()> close);
  void setRequestKeyboard(std::function<void()> request);
  void setJump(std::function<void(AgentSession&)> jump);
  void setCodexAppTest(std::function<bool()> test);
  void setOpenCodexSettings(std::function<void()> open) { openCodexSettings_ = std::move(open); }

  // The tab came into view: the store recomputes the Codex hook state, the unseen-finish flag
  // is cleared (left alone when already clear), the Codex app's presence and the meters are
  // read again.
  Q_INVOKABLE void appeared();
  // "Open Settings" of the Codex notice.
  Q_INVOKABLE void openCodexSettings();

 Q_SIGNALS:
  void isEmptyChanged();
  void codexNoticeChanged();

 private:
  void updateCodexApp();

  QPointer<AgentStore> store_;
  DecisionActions* actions_ = nullptr;    // child
  SessionListModel* sessions_ = nullptr;  // child
  UsageMetersModel* meters_ = nullptr;    // child
  PermissionCardModel* warmUpCard_ = nullptr;  // child
  std::function<bool()> codexAppTest_;
  std::function<void()> openCodexSettings_;
  bool codexAppInstalled_ = false;
  bool wasEmpty_ = true;
};
