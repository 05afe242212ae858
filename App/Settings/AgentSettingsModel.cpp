/*
 * Backs the Agents page with two list models, the connection rows and the usage choices, both
 * rebuilt from the services. Setters write to Preferences, whose change signals, connected in the
 * constructor, bring the new values back to the page. refresh() rebuilds the connection rows,
 * notes Claude's setup state and then calls refreshUsage(), which needs that state. Buttons arrive
 * at act() as strings, and connecting or disconnecting ends in finishInstallerAction(). Most
 * services may be absent and are tested before use, but prefs is used without a test and must be
 * set.
 */
#include "Settings/AgentSettingsModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "Agents/Sessions/AgentKindInfo.h"
#include "Agents/Sessions/AgentStore.h"
#include "Agents/Usage/ClaudeProgramMissing.h"
#include "Agents/Usage/UsageTracker.h"
#include "AppModel.h"
#include "Platform/XWaylandKeyboardGrabs.h"
#include "Preferences/Preferences.h"

namespace {

// "Hide finished sessions after": the choices and their seconds.
constexpr std::array<double, 4> kHideFinishedSeconds = {300, 600, 3600, 0};

// The usage rows appear in this order, one for each kind, so their number and positions stay the
// same from one refresh to the next.
constexpr std::array<AgentKind, 4> kUsageAgentKinds = {AgentKind::claude, AgentKind::codex,
                                                   AgentKind::amp, AgentKind::opencode};

std::optional<AgentKind> agentFrom(const QString& raw) {
  return agentKindFromRaw(raw.toStdString());
}

}  // namespace

AgentSettingsModel::AgentSettingsModel(const SettingsServices& services, QObject* parent)
    : QObject(parent),
      services_(services),
      rows_(new AgentConnectionListModel(this)),
      usageRows_(new UsageChoiceListModel(this)) {
  Preferences* prefs = services_.prefs;
  // The setters of this class emit nothing themselves; these connections report a change whether
  // it was made on this page or elsewhere.
  connect(prefs, &Preferences::approveFromNotchChanged, this,
          &AgentSettingsModel::approveFromNotchChanged);
  connect(prefs, &Preferences::autoOpenOnAttentionChanged, this,
          &AgentSettingsModel::autoOpenOnAttentionChanged);
  connect(prefs, &Preferences::hideFinishedAfterChanged, this,
          &AgentSettingsModel::hideFinishedIndexChanged);
  connect(prefs, &Preferences::agentsEnabledChanged, this, &AgentSettingsModel::refresh);
  // The usage mode is derived from whether the list of chosen agents is empty, so a change of the
  // list may change the mode as well. The rows are updated before the mode is announced.
  connect(prefs, &Preferences::usageAgentsChanged, this, [this] {
    refreshUsage();
    Q_EMIT usageModeChanged();
  });
  if (services_.app) {
    connect(services_.app, &AppModel::zizoduErrorChanged, this,
            &AgentSettingsModel::zizoduErrorChanged);
  }
  if (services_.store) {
    // The time an agent was last seen goes into its setup, so the connection rows have to be built
    // again.
    connect(services_.store, &AgentStore::lastSeenChanged, this, &AgentSettingsModel::refresh);
  }
  if (services_.tracker) {
    // The four signals share one type, which lets a single loop connect them all to the same
    // rebuild.
    for (auto signal : {&UsageTracker::claudeChanged, &UsageTracker::codexChanged,
                        &UsageTracker::extraChanged, &UsageTracker::claudeStateChanged}) {
      connect(services_.tracker, signal, this, &AgentSettingsModel::refreshUsage);
    }
  }
  if (services_.waylandKeys) {
    connect(services_.waylandKeys, &XWaylandKeyboardGrabs::stateChanged, this,
            &AgentSettingsModel::waylandKeysChanged);
  }
  // Fills both models, so the page has rows from the start.
  refresh();
}

AgentSettingsModel::~AgentSettingsModel() = default;

bool AgentSettingsModel::showsWaylandKeys() const {
  return services_.waylandKeys &&
         services_.waylandKeys->state() != XWaylandKeyboardGrabs::State::notNeeded;
}

bool AgentSettingsModel::waylandKeysAllowed() const {
  return services_.waylandKeys && services_.waylandKeys->allowed();
}

QString AgentSettingsModel::waylandKeysCommand() const { return XWaylandKeyboardGrabs::command(); }

void AgentSettingsModel::copyCommand(const QString& command) {
  QGuiApplication::clipboard()->setText(command);
}

void AgentSettingsModel::allowWaylandKeys() {
  // Success needs no signal here, as stateChanged is connected in the constructor. On failure the
  // text points to the command that waylandKeysCommand() gives and copyCommand() can put on the
  // clipboard.
  if (!services_.waylandKeys || services_.waylandKeys->allow()) return;
  setError(QStringLiteral("Could not change the setting. Run the command in a terminal."));
}

QString AgentSettingsModel::zizoduError() const {
  return services_.app ? services_.app->zizoduErrorText() : QString();
}

bool AgentSettingsModel::approveFromNotch() const { return services_.prefs->approveFromNotch(); }

void AgentSettingsModel::setApproveFromNotch(bool value) {
  services_.prefs->setApproveFromNotch(value);
}

bool AgentSettingsModel::autoOpenOnAttention() const {
  return services_.prefs->autoOpenOnAttention();
}

void AgentSettingsModel::setAutoOpenOnAttention(bool value) {
  services_.prefs->setAutoOpenOnAttention(value);
}

QStringList AgentSettingsModel::hideFinishedChoices() const {
  // These texts must stay in the order of kHideFinishedSeconds, because one index selects from
  // both.
  return {QStringLiteral("5 minutes"), QStringLiteral("10 minutes"), QStringLiteral("1 hour"),
          QStringLiteral("Never")};
}

int AgentSettingsModel::hideFinishedIndex() const {
  // A stored time that is none of the choices (written by hand or by an older version) shows
  // as the nearest choice rather than as an empty field; 0 or less is "Never".
  const double stored = services_.prefs->hideFinishedAfter();
  // The last entry is 0, "Never", and is the answer for a stored time of 0 or less.
  int nearest = static_cast<int>(kHideFinishedSeconds.size()) - 1;
  if (stored <= 0) return nearest;
  double distance = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < kHideFinishedSeconds.size(); ++i) {
    const double choice = kHideFinishedSeconds[i];
    // "Never" is skipped as a candidate; otherwise a stored 100 would lie nearer to 0 than to 300.
    // A stored 900 is 600 away from 300, 300 from 600 and 2700 from 3600, so it shows as 10
    // minutes. On a tie the earlier choice stays: 450 shows as 5 minutes.
    if (choice <= 0 || std::fabs(choice - stored) >= distance) continue;
    distance = std::fabs(choice - stored);
    nearest = static_cast<int>(i);
  }
  return nearest;
}

void AgentSettingsModel::setHideFinishedIndex(int index) {
  // An index outside the choices, such as the -1 of a combo box without a selection, leaves the
  // preference alone.
  if (index < 0 || index >= static_cast<int>(kHideFinishedSeconds.size())) return;
  services_.prefs->setHideFinishedAfter(kHideFinishedSeconds[static_cast<size_t>(index)]);
}

// An empty list stands for the automatic choice, mode 0; a list with any agent in it is mode 1.
int AgentSettingsModel::usageMode() const { return services_.prefs->usageAgents().empty() ? 0 : 1; }

void AgentSettingsModel::setUsageMode(int mode) {
  // Without this return, choosing mode 1 again would replace the user's own picks with the
  // starting ones below.
  if (mode == usageMode()) return;
  if (mode == 0) {
    services_.prefs->setUsageAgents({});
    return;
  }
  std::vector<AgentKind> picks;
  // The user's own choice starts from the agents the tracker gives for an empty list of picks.
  if (services_.tracker) picks = services_.tracker->islandAgents({});
  // The list must not stay empty, since usageMode() would then still be 0 and the switch to mode 1
  // would have no effect.
  if (picks.empty()) picks = {AgentKind::claude, AgentKind::codex};
  services_.prefs->setUsageAgents(std::move(picks));
}

QString AgentSettingsModel::usageFooter() const {
  return usageMode() == 0 ? QStringLiteral(
                                "The island shows limits for the two agents you used most in the "
                                "last 7 days. Tamberlyn gets Claude limits from Claude Code. This "
                                "does not use your quota.")
                          : QStringLiteral(
                                "The island shows limits for the agents you check. Tamberlyn gets "
                                "Claude limits from Claude Code. This does not use your quota.");
}

void AgentSettingsModel::pageShown() {
  // An error from an earlier visit is not shown again.
  setError({});
  // The Codex notice is read again with the rows, so the island never shows an older state
  // of Codex's hooks than this page does.
  if (services_.refreshCodexApproval) services_.refreshCodexApproval();
  refresh();
}

void AgentSettingsModel::refresh() {
  // One time serves all rows, so their status lines are measured from the same moment.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const bool codexApp = services_.codexAppInstalled && services_.codexAppInstalled();
  std::vector<AgentConnectionRow> rows;
  for (AgentKind agent : agentsPresentFirst(services_.isPresent)) {
    // This stays empty when there is no store or the store has no entry for the agent.
    std::optional<QDateTime> lastSeen;
    if (services_.store) {
      const auto& seen = services_.store->lastSeen();
      if (auto found = seen.find(agent); found != seen.end()) lastSeen = found->second;
    }
    const AgentSetup setup = services_.setup ? services_.setup(agent, lastSeen)
                                             : AgentSetup::make(AgentSetup::State::notInstalled);
    // refreshUsage() words the Claude usage row from this state, so it must be set before the call
    // at the end. Later calls that come from the tracker's signals use the value kept here.
    if (agent == AgentKind::claude) claudeSetup_ = setup.state();
    rows.push_back(makeAgentConnectionRow(agent, setup, services_.prefs->isAgentEnabled(agent),
                                          codexApp, now));
  }
  rows_->setRows(std::move(rows));
  // The Claude usage row says whether Claude Code is installed as its agent row does.
  refreshUsage();
}

void AgentSettingsModel::act(const QString& raw, const QString& action) {
  const auto agent = agentFrom(raw);
  if (!agent) return;
  // These names are the ones actionsFor() gives to the buttons, with "disconnect" in addition for
  // the row's menu. A name that matches none of them does nothing.
  if (action == QLatin1String("download")) {
    if (services_.openURL) services_.openURL(AgentKindInfo::downloadURL(*agent));
  } else if (action == QLatin1String("showFile")) {
    if (services_.revealFile && services_.integrationFile) {
      services_.revealFile(services_.integrationFile(*agent));
    }
  } else if (action == QLatin1String("approve")) {
    if (services_.openCodexApproval) services_.openCodexApproval();
  } else if (action == QLatin1String("connect") || action == QLatin1String("tryAgain")) {
    // Trying again is simply another connect.
    if (services_.connect) finishInstallerAction(services_.connect(*agent));
  } else if (action == QLatin1String("disconnect")) {
    if (services_.disconnect) finishInstallerAction(services_.disconnect(*agent));
  }
}

void AgentSettingsModel::finishInstallerAction(const std::optional<HookError>& failure) {
  if (failure) {
    setError(failure->description());
  } else {
    setError({});
    if (services_.refreshCodexApproval) services_.refreshCodexApproval();
  }
  // The rows are read again after a failure too, so they show the state the attempt left behind.
  refresh();
}

void AgentSettingsModel::setTracking(const QString& raw, bool on) {
  // The row is not touched here; agentsEnabledChanged leads to refresh(), which rebuilds it.
  if (auto agent = agentFrom(raw)) services_.prefs->setAgentEnabled(*agent, on);
}

void AgentSettingsModel::setUsageChosen(const QString& raw, bool chosen) {
  const auto agent = agentFrom(raw);
  if (!agent) return;
  if (!chosen) {
    // When this removes the last chosen agent, the list is empty and the mode is automatic again.
    services_.prefs->removeUsageAgent(*agent);
    return;
  }
  std::vector<AgentKind> picks = services_.prefs->usageAgents();
  picks.push_back(*agent);
  // New picks go to the end and the oldest are dropped from the front, so that two remain: Claude
  // and Codex plus Amp becomes Codex and Amp.
  if (picks.size() > 2) picks.erase(picks.begin(), picks.end() - 2);
  services_.prefs->setUsageAgents(std::move(picks));
}

QString AgentSettingsModel::meterText(const std::vector<UsageMeter>& meters) {
  QStringList parts;
  // Only the first two meters fit the line. A meter's own text takes precedence over its
  // percentage, which is rounded to a whole number: a meter "A" at 41.6 and a meter "B" with the
  // text "3 left" give "A 42%  ·  B 3 left".
  for (size_t i = 0; i < meters.size() && i < 2; ++i) {
    const UsageMeter& meter = meters[i];
    const QString value =
        meter.text
            ? *meter.text
            : QString::number(static_cast<long long>(std::round(meter.percent))) + QLatin1Char('%');
    parts.append(meter.label + QLatin1Char(' ') + value);
  }
  return parts.join(QStringLiteral("  \u00B7  "));
}

void AgentSettingsModel::setError(const QString& error) {
  // Setting the same text again sends no signal, so callers may clear the error without checking
  // whether there is one.
  if (error == error_) return;
  error_ = error;
  Q_EMIT errorChanged();
}

void AgentSettingsModel::refreshUsage() {
  const auto& chosen = services_.prefs->usageAgents();
  std::vector<UsageChoiceListModel::Row> rows;
  for (AgentKind agent : kUsageAgentKinds) {
    UsageChoiceListModel::Row row;
    row.agent = agent;
    row.title = AgentKindInfo::title(agent);
    const std::vector<UsageMeter> meters =
        services_.tracker ? services_.tracker->meters(agent) : std::vector<UsageMeter>{};
    row.hasMeters = !meters.empty();
    // Existing meters take precedence over any note about a missing program; the texts below are
    // for agents without meters.
    if (row.hasMeters) {
      row.text = meterText(meters);
    } else if (agent == AgentKind::claude) {
      // Without a tracker the program does not count as missing, and the row says that it is
      // checking.
      const bool missing = services_.tracker && services_.tracker->claudeState() ==
                                                    UsageTracker::ClaudeUsageState::cliNotFound;
      row.text = missing ? claudeProgramMissingText(claudeSetup_)
                         : QStringLiteral("Checking\u2026");
    } else {
      row.text = QStringLiteral("Shows after you use ") + row.title;
    }
    // In automatic mode the list is empty, so no row is marked as chosen, whatever the island
    // shows.
    row.chosen = std::find(chosen.begin(), chosen.end(), agent) != chosen.end();
    rows.push_back(std::move(row));
  }
  usageRows_->setRows(std::move(rows));
}

int UsageChoiceListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant UsageChoiceListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const Row& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case AgentRole:
      return AgentKindInfo::rawName(row.agent);
    case TitleRole:
      return row.title;
    case TextRole:
      return row.text;
    case HasMetersRole:
      return row.hasMeters;
    case ChosenRole:
      return row.chosen;
    // The tooltip has no field of its own. It follows chosen, and because setRows() sends
    // dataChanged without a list of roles, views read it again along with the rest.
    case TooltipRole:
      return row.chosen ? QStringLiteral("Shown in the island")
                        : QStringLiteral("Show in the island (replaces the oldest choice)");
    default:
      return {};
  }
}

QHash<int, QByteArray> UsageChoiceListModel::roleNames() const {
  return {{AgentRole, "agent"},         {TitleRole, "title"},   {TextRole, "text"},
          {HasMetersRole, "hasMeters"}, {ChosenRole, "chosen"}, {TooltipRole, "tooltip"}};
}

void UsageChoiceListModel::setRows(std::vector<Row> rows) {
  // Comparing sizes is enough here because the agents come in a fixed order. The first call, from
  // no rows to four, resets the model; later ones update rows in place, which lets views keep
  // their items.
  if (rows.size() != rows_.size()) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows that did not change send no signal, so a tracker update for one agent leaves the others
    // undisturbed.
    if (rows[i] == rows_[i]) continue;
    rows_[i] = std::move(rows[i]);
    const QModelIndex at = index(static_cast<int>(i));
    Q_EMIT dataChanged(at, at);
  }
}
