/*
 * Joins the session list, the decision actions and the usage meters into one model for the tab,
 * and works out the Codex notice itself. The notice depends on two inputs: the store's hook
 * status, which is watched, and whether the Codex app is installed, which is cached and read again
 * when the status changes, the test is replaced or the tab appears. Hooks set from outside are
 * handed on to the child that calls them.
 */
#include "Agents/ViewModels/AgentsTabModel.h"

#include <QDir>

#include "Agents/Hooks/CodexHookApproval.h"
#include "Agents/Sessions/AgentStore.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Agents/ViewModels/DecisionActions.h"
#include "Agents/ViewModels/SessionListModel.h"
#include "Agents/ViewModels/UsageMetersModel.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"

// Members are initialised in the order the class declares them, and the session list is given
// actions_, so actions_ must stay declared before sessions_.
AgentsTabModel::AgentsTabModel(AgentStore* store, UsageTracker* tracker, Preferences& prefs,
                               const Clock& clock, Scheduler& scheduler, QString home,
                               QObject* parent)
    : QObject(parent),
      store_(store),
      actions_(new DecisionActions(store, scheduler, this)),
      sessions_(new SessionListModel(store, actions_, clock, std::move(home), this)),
      meters_(new UsageMetersModel(tracker, prefs, clock, this)),
      codexAppTest_(&CodexHookApproval::isAppInstalled),
      openCodexSettings_(&CodexHookApproval::open) {
  warmUpCard_ = new PermissionCardModel(
      std::make_shared<PendingDecision>(
          QString(),
          DecisionKind::Permission{QStringLiteral("Bash"), QStringLiteral("ls"),
                                   QStringLiteral("ls -la ~/Projects")},
          QDateTime(), nullptr, nlohmann::json::object()),
      nullptr, nullptr, this);
  wasEmpty_ = isEmpty();
  connect(sessions_, &SessionListModel::countChanged, this, [this] {
    // The count changes with each row, but only crossing zero matters here: 0 to 1 and 1 to 0
    // signal, 2 to 3 does not.
    if (isEmpty() == wasEmpty_) return;
    wasEmpty_ = isEmpty();
    Q_EMIT isEmptyChanged();
  });
  if (store_) {
    connect(store_, &AgentStore::codexHookStatusChanged, this, [this] {
      // The app's presence is brought up to date first, so that whoever rereads the notice on the
      // signal gets a text and a button that fit together.
      updateCodexApp();
      Q_EMIT codexNoticeChanged();
    });
  }
  // Set directly, without a signal, since nobody can be connected during construction.
  codexAppInstalled_ = codexAppTest_();
}

AgentsTabModel::AgentsTabModel(AgentStore* store, UsageTracker* tracker, QObject* parent)
    : AgentsTabModel(store, tracker, Preferences::shared(), Clock::system(), Scheduler::main(),
                     QDir::homePath(), parent) {}

AgentsTabModel::~AgentsTabModel() = default;

bool AgentsTabModel::isEmpty() const { return sessions_->count() == 0; }

bool AgentsTabModel::showsCodexNotice() const {
  // The store pointer turns null when the store is destroyed, and the notice then disappears. The
  // title and text check this first, which lets them use the store freely.
  return store_ && store_->codexHookStatus() != CodexHookStatus::ready;
}

QString AgentsTabModel::codexNoticeTitle() const {
  if (!showsCodexNotice()) return {};
  // Every status other than ready and disabled gets the approval wording.
  return store_->codexHookStatus() == CodexHookStatus::disabled
             ? QStringLiteral("Tamberlyn is turned off in Codex")
             : QStringLiteral("Approve Tamberlyn in Codex");
}

QString AgentsTabModel::codexNoticeText() const {
  if (!showsCodexNotice()) return {};
  if (store_->codexHookStatus() == CodexHookStatus::disabled) {
    return codexAppInstalled_
               ? QStringLiteral(
                     "Codex sessions do not show here. In Codex Settings, open Hooks and turn "
                     "them on.")
               : QStringLiteral(
                     "Codex sessions do not show here. In Codex, type /hooks and turn them on.");
  }
  return codexAppInstalled_
             ? QStringLiteral(
                   "Codex runs only trusted hooks. In Codex Settings, open Hooks and click Trust "
                   "all.")
             : QStringLiteral(
                   "Codex runs only trusted hooks. Start codex in a terminal and choose Trust all "
                   "and continue.");
}

void AgentsTabModel::setCloseIsland(std::function<void()> close) {
  sessions_->setCloseIsland(std::move(close));
}

void AgentsTabModel::setCloseAutomaticallyOpened(std::function<void()> close) {
  actions_->setCloseAutomaticallyOpened(std::move(close));
}

void AgentsTabModel::setRequestKeyboard(std::function<void()> request) {
  actions_->setRequestKeyboard(std::move(request));
}

void AgentsTabModel::setJump(std::function<void(AgentSession&)> jump) {
  actions_->setJump(std::move(jump));
}

void AgentsTabModel::setCodexAppTest(std::function<bool()> test) {
  codexAppTest_ = std::move(test);
  updateCodexApp();
}

void AgentsTabModel::updateCodexApp() {
  // An unset test counts as not installed, which selects the terminal instructions and hides the
  // button.
  const bool installed = codexAppTest_ && codexAppTest_();
  if (installed == codexAppInstalled_) return;
  codexAppInstalled_ = installed;
  Q_EMIT codexNoticeChanged();
}

void AgentsTabModel::appeared() {
  if (store_) {
    store_->refreshCodexApproval();
    if (store_->hasUnseenFinish()) store_->setHasUnseenFinish(false);
  }
  // Needed even when the hook status stays the same, because the app may have been installed or
  // removed while the tab was out of view.
  updateCodexApp();
  meters_->refresh();
  sessions_->refreshTimes();
}

void AgentsTabModel::openCodexSettings() {
  // Checked again here because QML can invoke this at any time; without a button on show the call
  // does nothing.
  if (codexNoticeHasButton() && openCodexSettings_) openCodexSettings_();
}
