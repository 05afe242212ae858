/*
 * Keeps a list of usage blocks in step with the tracker and the user's choice of agents. A change
 * signal runs refresh(), which has compute() build the whole wanted list and then edits the
 * current blocks towards it: removals first, then inserts, moves and updates in target order.
 * Blocks are matched by agent, so an agent may appear only once in the target. Row changes are
 * announced one by one instead of resetting the model, which lets a view keep the rows that stay.
 */
#include "Agents/ViewModels/UsageMetersModel.h"

#include <QVariantMap>
#include <algorithm>

#include "Agents/Usage/UsageTracker.h"
#include "Agents/ViewModels/UsageMeterText.h"
#include "Runtime/Clock.h"
#include "Preferences/Preferences.h"

UsageMetersModel::UsageMetersModel(UsageTracker* tracker, Preferences& prefs, const Clock& clock,
                                   QObject* parent)
    : QAbstractListModel(parent), tracker_(tracker), prefs_(prefs), clock_(clock) {
  if (tracker_) {
    connect(tracker_, &UsageTracker::claudeChanged, this, &UsageMetersModel::refresh);
    connect(tracker_, &UsageTracker::codexChanged, this, &UsageMetersModel::refresh);
    connect(tracker_, &UsageTracker::extraChanged, this, &UsageMetersModel::refresh);
    // Qt clears QPointers before it emits destroyed(), so compute() then sees a null tracker,
    // returns nothing, and refresh() removes the remaining rows.
    connect(tracker_, &QObject::destroyed, this, &UsageMetersModel::refresh);
  }
  connect(&prefs_, &Preferences::usageAgentsChanged, this, &UsageMetersModel::refresh);
  // Filled without row signals, as no view can be attached during construction.
  blocks_ = compute();
}

int UsageMetersModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is itself a row and has no children.
  return parent.isValid() ? 0 : int(blocks_.size());
}

QVariant UsageMetersModel::data(const QModelIndex& index, int role) const {
  // Rejects foreign, nested and out-of-range indexes, which also keeps the access to blocks_ below
  // within bounds.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const Block& block = blocks_[size_t(index.row())];
  switch (role) {
    case AgentRole:
      return QString::fromLatin1(rawValue(block.agent).data());
    case TitleRole:
      return block.title;
    case TooltipRole:
      return block.tooltip;
    case RowsRole:
      return block.rows;
    default:
      return {};
  }
}

QHash<int, QByteArray> UsageMetersModel::roleNames() const {
  return {{AgentRole, "agent"}, {TitleRole, "title"}, {TooltipRole, "tooltip"}, {RowsRole, "rows"}};
}

std::vector<UsageMetersModel::Block> UsageMetersModel::compute() const {
  std::vector<Block> result;
  if (!tracker_) return result;
  // Read once, so that all countdowns and tooltips of one pass refer to the same moment.
  const QDateTime now = clock_.now();
  for (AgentKind agent : tracker_->islandAgents(prefs_.usageAgents())) {
    const std::vector<UsageMeter> meters = tracker_->meters(agent);
    if (meters.empty()) continue;
    Block block{agent, UsageMeterText::blockTitle(agent), UsageMeterText::tooltip(meters, now), {}};
    // The tooltip above covers all the agent's meters, the rows only the chosen ones. The bar's
    // level is held within 0 and 1 while the text is not: 130 % fills the bar and still reads
    // "130%".
    for (const UsageMeter& meter : UsageMeterText::rows(agent, meters)) {
      const QString tone = UsageMeterText::tone(meter);
      block.rows.append(QVariantMap{
          {QStringLiteral("id"), meter.id()},
          {QStringLiteral("label"), UsageMeterText::shortLabel(meter.label)},
          {QStringLiteral("hasText"), meter.text.has_value()},
          {QStringLiteral("text"), meter.text.value_or(QString())},
          {QStringLiteral("level"), std::clamp(meter.percent / 100.0, 0.0, 1.0)},
          {QStringLiteral("tone"), tone},
          {QStringLiteral("color"), UsageMeterText::toneColor(tone)},
          {QStringLiteral("percentText"), UsageMeterText::percentText(meter.percent)},
          {QStringLiteral("countdown"), UsageMeterText::countdown(meter.resetsAt, now)},
      });
    }
    result.push_back(std::move(block));
  }
  return result;
}

void UsageMetersModel::refresh() {
  const bool had = hasContent();
  const std::vector<Block> target = compute();

  // Runs backwards so that an erase does not shift the rows still to be visited.
  for (int i = int(blocks_.size()) - 1; i >= 0; --i) {
    const AgentKind agent = blocks_[size_t(i)].agent;
    if (std::any_of(target.begin(), target.end(),
                    [&](const Block& b) { return b.agent == agent; })) {
      continue;
    }
    beginRemoveRows({}, i, i);
    blocks_.erase(blocks_.begin() + i);
    endRemoveRows();
  }
  // Before each step, the first i blocks already match the target in order, so the search for the
  // next agent starts at i.
  for (size_t i = 0; i < target.size(); ++i) {
    const Block& wanted = target[i];
    const auto found =
        std::find_if(blocks_.begin() + qsizetype(std::min(i, blocks_.size())), blocks_.end(),
                     [&](const Block& b) { return b.agent == wanted.agent; });
    if (found == blocks_.end()) {
      beginInsertRows({}, int(i), int(i));
      blocks_.insert(blocks_.begin() + qsizetype(i), wanted);
      endInsertRows();
      continue;
    }
    const int from = int(found - blocks_.begin());
    // The block can only lie further down, so it moves up and i is its final row as well as the
    // destination Qt expects. Going from A, B to B, A, the first step moves row 1 to row 0.
    if (from != int(i)) {
      beginMoveRows({}, from, from, {}, int(i));
      // Copied first, because the erase invalidates `found`.
      const Block moved = *found;
      blocks_.erase(found);
      blocks_.insert(blocks_.begin() + qsizetype(i), moved);
      endMoveRows();
    }
    Block& block = blocks_[i];
    QList<int> roles;
    // The agent already matches and the title is made from it, so only the tooltip and the rows
    // can differ.
    if (block.tooltip != wanted.tooltip) roles.append(TooltipRole);
    if (block.rows != wanted.rows) roles.append(RowsRole);
    if (roles.isEmpty()) continue;
    block = wanted;
    Q_EMIT dataChanged(index(int(i)), index(int(i)), roles);
  }
  // Sent last, once the rows are complete, and only when the list became empty or stopped being
  // so.
  if (had != hasContent()) Q_EMIT hasContentChanged();
}
