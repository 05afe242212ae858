/*
 * Turns an agent's hook setup into a row of text, flags and buttons, and serves such rows to QML
 * as a list model. makeAgentConnectionRow derives the whole row from its arguments, with
 * actionsFor choosing the buttons. The action names are plain strings that AgentSettingsModel::act
 * compares, so a name changed here must change there too. setRows is the one way rows enter the
 * model, and data() reads them back by role.
 */
#include "Settings/AgentConnectionRows.h"

#include <algorithm>

#include "Agents/Sessions/AgentKindInfo.h"

namespace {

using Action = AgentConnectionRow::Action;
using State = AgentSetup::State;

std::vector<Action> actionsFor(AgentKind agent, const AgentSetup& setup, bool codexAppInstalled) {
  const auto fix = setup.fix(codexAppInstalled);
  // A setup with nothing to fix gets no buttons.
  if (!fix) return {};
  switch (*fix) {
    case AgentSetup::Fix::download:
      return {{AgentKindInfo::getTitle(agent), QStringLiteral("download")}};
    case AgentSetup::Fix::connect:
      return {{QStringLiteral("Connect"), QStringLiteral("connect")}};
    case AgentSetup::Fix::showFile:
      return {{QStringLiteral("Show File"), QStringLiteral("showFile")},
              {QStringLiteral("Try Again"), QStringLiteral("tryAgain")}};
    case AgentSetup::Fix::approve:
      // Both labels lead to the same action; only the wording depends on whether the hooks are off
      // or wait for approval.
      return {{setup.state() == State::codexHooksOff ? QStringLiteral("Turn On\u2026")
                                                     : QStringLiteral("Approve\u2026"),
               QStringLiteral("approve")}};
  }
  // The switch has no default, so a compiler can point out a Fix value added without a case.
  return {};
}

}  // namespace

AgentConnectionRow makeAgentConnectionRow(AgentKind agent, const AgentSetup& setup, bool tracking,
                                          bool codexAppInstalled, const QDateTime& now) {
  AgentConnectionRow row;
  row.agent = agent;
  row.title = AgentKindInfo::title(agent);
  const State state = setup.state();
  // The paused text replaces the summary only for a connected agent; in other states the summary
  // matters more than the switch.
  row.status = state == State::connected && !tracking
                   ? QStringLiteral("Connected. Tracking is paused.")
                   : setup.summary(now, codexAppInstalled);
  row.warning = state == State::unreadableConfig || state == State::notConnected ||
                state == State::codexNeedsApproval || state == State::codexHooksOff;
  row.actions = actionsFor(agent, setup, codexAppInstalled);
  // The menu is also there while Codex waits for approval or has its hooks off, so disconnecting
  // does not require a working connection.
  row.hasMenu = state == State::connected || state == State::codexNeedsApproval ||
                state == State::codexHooksOff;
  row.showsTracking = state == State::connected;
  row.tracking = tracking;
  row.file = setup.file();
  return row;
}

std::vector<AgentKind> agentsPresentFirst(const std::function<bool(AgentKind)>& isPresent) {
  std::vector<AgentKind> agents(kAllAgentKinds.begin(), kAllAgentKinds.end());
  std::vector<bool> present;
  // Each agent is asked once and the answer kept, so the sort compares fixed values. An empty
  // function counts every agent as absent, which leaves the declaration order.
  for (AgentKind agent : agents) present.push_back(isPresent && isPresent(agent));
  std::vector<size_t> order(agents.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting positions keeps agents and answers paired: with four agents of which only the third is
  // present, 0 1 2 3 becomes 2 0 1 3.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return present[a] && !present[b]; });
  std::vector<AgentKind> sorted;
  for (size_t i : order) sorted.push_back(agents[i]);
  return sorted;
}

AgentConnectionListModel::AgentConnectionListModel(QObject* parent) : QAbstractListModel(parent) {}

int AgentConnectionListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a valid parent, which is one of the rows, has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AgentConnectionListModel::data(const QModelIndex& index, int role) const {
  // This refuses indexes of another model and rows out of range, so the access to rows_ below
  // stays within bounds.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const AgentConnectionRow& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case AgentRole:
      return AgentKindInfo::rawName(row.agent);
    case TitleRole:
      return row.title;
    case StatusRole:
      return row.status;
    case WarningRole:
      return row.warning;
    case ActionsRole: {
      QVariantList actions;
      for (const auto& action : row.actions) {
        actions.append(QVariantMap{{QStringLiteral("title"), action.title},
                                   {QStringLiteral("action"), action.action}});
      }
      return actions;
    }
    case HasMenuRole:
      return row.hasMenu;
    case ShowsTrackingRole:
      return row.showsTracking;
    case TrackingRole:
      return row.tracking;
    case FileRole:
      return row.file;
    default:
      return {};
  }
}

QHash<int, QByteArray> AgentConnectionListModel::roleNames() const {
  return {{AgentRole, "agent"},
          {TitleRole, "title"},
          {StatusRole, "status"},
          {WarningRole, "warning"},
          {ActionsRole, "actions"},
          {HasMenuRole, "hasMenu"},
          {ShowsTrackingRole, "showsTracking"},
          {TrackingRole, "tracking"},
          {FileRole, "file"}};
}

void AgentConnectionListModel::setRows(std::vector<AgentConnectionRow> rows) {
  // The sizes are compared first because std::equal reads as many elements from rows_ as rows has.
  const bool sameAgents =
      rows.size() == rows_.size() &&
      std::equal(rows.begin(), rows.end(), rows_.begin(),
                 [](const auto& a, const auto& b) { return a.agent == b.agent; });
  if (!sameAgents) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == rows_[i]) continue;
    // The new row is stored before the signal, since views read it back through data() while
    // handling dataChanged.
    rows_[i] = std::move(rows[i]);
    const QModelIndex at = index(static_cast<int>(i));
    Q_EMIT dataChanged(at, at);
  }
}
