/*
 * Turns the agents' hook setups into the rows of the guide's Agents step and carries out the rows'
 * buttons. Each time the status reports a refresh, rebuild() passes its setups through the static
 * buildRows() and hands the result to the row list. A button holds a title and an action word;
 * act() gets that word back with the agent's raw name, finds the kind again and runs the matching
 * function from the actions. Only "connect" changes state here: it sets or clears the error text,
 * refreshes the status and rebuilds the rows.
 */
#include "Onboarding/AgentsStepModel.h"

#include <QUrl>

#include "Agents/Hooks/AgentEnvironment.h"
#include "Agents/Hooks/CodexHookApproval.h"
#include "Agents/Sessions/AgentKindInfo.h"
#include "Onboarding/SetupStatus.h"
#include "Platform/UrlOpener.h"
#include "Settings/RevealFile.h"

namespace {

using Status = SetupRowData::Status;
using State = AgentSetup::State;

// A step is a text, with ** around its bold words, and a command to show with it, left empty where
// there is none. The list is built on the first call and copied into each row that uses it.
const Instructions& unreadableSteps() {
  static const Instructions steps = {{"Click **Show File** and fix the JSON error in it.", {}},
                                     {"Click **Try Again**.", {}}};
  return steps;
}

const Instructions& numberTooLargeSteps() {
  static const Instructions steps = {
      {"Click **Show File** and change the number in it that is too large to keep exactly.", {}},
      {"Click **Try Again**.", {}}};
  return steps;
}

// For a setup whose state is unreadableConfig although the trouble is the place of the bridge
// link, not the JSON.
const Instructions& bridgeLinkSteps() {
  static const Instructions steps = {
      {"Click **Show File**: Tamberlyn needs a folder there that it can write to. Move aside "
       "whatever else stands in its place.",
       {}},
      {"Click **Try Again**.", {}}};
  return steps;
}

const Instructions& hooksOffWithApp() {
  static const Instructions steps = {{"Click **Open Codex Settings**.", {}},
                                     {"Choose **Hooks** in the sidebar.", {}},
                                     {"Turn the **Tamberlyn** hooks back on.", {}}};
  return steps;
}

const Instructions& hooksOffWithoutApp() {
  static const Instructions steps = {{"In a Codex session in a terminal, type **/hooks**.", {}},
                                     {"Turn the **Tamberlyn** hooks back on.", {}}};
  return steps;
}

const Instructions& approvalWithApp() {
  static const Instructions steps = {
      {"Click **Open Codex Settings**.", {}},
      {"Choose **Hooks** in the sidebar.", {}},
      {"Click **Trust all** next to the hooks named **Tamberlyn**.", {}},
      {"Or start Codex in a terminal and choose **Trust all and continue**.", {}}};
  return steps;
}

const Instructions& approvalWithoutApp() {
  static const Instructions steps = {
      {"Start Codex in a terminal:", QStringLiteral("codex")},
      {"At **Hooks need review**, choose **Trust all and continue**.", {}}};
  return steps;
}

// The default takes in notConnected, unreadableConfig, codexNeedsApproval and codexHooksOff, and
// would take in a newly added state without a compiler warning. A disconnected agent is only
// pending, though it gets the same Connect button as one that is not connected.
Status rowStatus(State state) {
  switch (state) {
    case State::connected:
      return Status::done;
    case State::notInstalled:
      return Status::unavailable;
    case State::disconnected:
      return Status::pending;
    default:
      return Status::attention;
  }
}

// The reverse of AgentKindInfo::rawName: compares the name with each kind's, case included, and
// gives nothing when none matches.
std::optional<AgentKind> kindNamed(const QString& raw) {
  for (AgentKind kind : kAllAgentKinds) {
    if (AgentKindInfo::rawName(kind) == raw) return kind;
  }
  return std::nullopt;
}

}  // namespace

// Empty actions are filled in before the closing rebuild(), which calls isInstalled,
// codexAppInstalled and now without checking them. The status is kept by reference, so it must
// outlive the model.
AgentsStepModel::AgentsStepModel(SetupStatus& status, Actions actions, QObject* parent)
    : QObject(parent), status_(status), actions_(std::move(actions)), rows_(this) {
  if (!actions_.isInstalled) actions_.isInstalled = AgentEnvironment::isInstalled;
  if (!actions_.codexAppInstalled) actions_.codexAppInstalled = CodexHookApproval::isAppInstalled;
  if (!actions_.connect) actions_.connect = HookInstaller::connect;
  if (!actions_.openUrl) actions_.openUrl = [](const QUrl& url) { UrlOpener::shared().open(url); };
  if (!actions_.revealFile) actions_.revealFile = RevealFile::show;
  if (!actions_.openCodexSettings) actions_.openCodexSettings = CodexHookApproval::open;
  if (!actions_.now) actions_.now = [] { return QDateTime::currentDateTimeUtc(); };
  connect(&status_, &SetupStatus::refreshed, this, &AgentsStepModel::rebuild);
  rebuild();
}

// Works from its arguments alone, without the model's members. Rows come in the order of
// kAllAgentKinds, and `isInstalled` must be callable.
std::vector<SetupRowData> AgentsStepModel::buildRows(
    const std::map<AgentKind, AgentSetup>& setups,
    const std::function<bool(AgentKind)>& isInstalled, bool codexAppInstalled,
    const QDateTime& now) {
  std::vector<SetupRowData> rows;
  for (AgentKind kind : kAllAgentKinds) {
    // These two keep their row when they are not installed, which is where the download button
    // comes in. isInstalled is not asked about them.
    const bool alwaysListed = kind == AgentKind::claude || kind == AgentKind::codex;
    if (!alwaysListed && !isInstalled(kind)) continue;
    const AgentSetup setup = SetupStatus::agentIn(setups, kind);

    SetupRowData row;
    // The raw name is what kindNamed() looks up, so it must reach act() unchanged.
    row.key = AgentKindInfo::rawName(kind);
    row.title = AgentKindInfo::title(kind);
    row.agent = row.key;
    row.iconSize = kind == AgentKind::claude ? 22 : 20;
    // The guide's window is dark like the island, so the marks keep the island's colours.
    row.iconInWindow = false;
    row.status = rowStatus(setup.state());
    row.statusText = setup.summary(now, codexAppInstalled);
    // No default here, so a compiler that checks enum switches can point out a state without
    // buttons.
    switch (setup.state()) {
      case State::connected:
        break;
      case State::notInstalled:
        row.buttons = {{AgentKindInfo::getTitle(kind), QStringLiteral("download")}};
        break;
      case State::disconnected:
      case State::notConnected:
        row.buttons = {{QStringLiteral("Connect"), QStringLiteral("connect")}};
        break;
      case State::unreadableConfig:
        // "Try Again" sends "connect": the connection is attempted afresh once the user has
        // changed the file.
        row.buttons = {{QStringLiteral("Show File"), QStringLiteral("showFile")},
                       {QStringLiteral("Try Again"), QStringLiteral("connect")}};
        // The order decides when more than one reason holds: a missing bridge link comes before a
        // number that is too large, and the JSON error is what remains.
        row.instructions = setup.bridgeLinkMissing() ? bridgeLinkSteps()
                           : setup.numberTooLarge()  ? numberTooLargeSteps()
                                                     : unreadableSteps();
        break;
      case State::codexNeedsApproval:
      case State::codexHooksOff: {
        // Two states, each with or without the Codex app, give four lists of steps. Needing
        // approval without the app, for example, gives approvalWithoutApp() and no button, since
        // those steps happen in a terminal.
        const bool approval = setup.state() == State::codexNeedsApproval;
        if (codexAppInstalled) {
          row.buttons = {
              {QStringLiteral("Open Codex Settings"), QStringLiteral("openCodexSettings")}};
          row.instructions = approval ? approvalWithApp() : hooksOffWithApp();
        } else {
          row.instructions = approval ? approvalWithoutApp() : hooksOffWithoutApp();
        }
        break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void AgentsStepModel::rebuild() {
  rows_.setRows(buildRows(status_.agents(), actions_.isInstalled, actions_.codexAppInstalled(),
                          actions_.now()));
}

// An unknown agent or action does nothing. "openCodexSettings" needs a known agent too, but does
// not use which one it is.
void AgentsStepModel::act(const QString& agent, const QString& action) {
  const std::optional<AgentKind> kind = kindNamed(agent);
  if (!kind) return;
  if (action == QLatin1String("connect")) {
    const std::optional<HookError> failure = actions_.connect(*kind);
    // Success passes an empty string, which clears the error of an earlier attempt.
    setError(failure ? failure->description() : QString());
    status_.refresh();
    // Called directly, so the rows are renewed whether or not refresh() has already sent its
    // signal.
    rebuild();
  } else if (action == QLatin1String("download")) {
    actions_.openUrl(AgentKindInfo::downloadURL(*kind));
  } else if (action == QLatin1String("showFile")) {
    actions_.revealFile(HookInstaller::integration(*kind).file);
  } else if (action == QLatin1String("openCodexSettings")) {
    actions_.openCodexSettings();
  }
}

void AgentsStepModel::reset() { setError({}); }

void AgentsStepModel::setError(QString error) {
  // Null and empty strings compare equal, so clearing an error that is not there sends no signal.
  if (error_ == error) return;
  error_ = std::move(error);
  Q_EMIT errorChanged();
}
