#include "Widgets/RemindersWidgetModel.h"

#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Support/ShortTime.h"
#include "Design/WidgetColors.h"

namespace {
constexpr double kCompleteDelay = 0.45;
}  // namespace

RemindersWidgetModel::RemindersWidgetModel(RemindersPort& service, const Clock& clock,
                                           Scheduler& scheduler, bool* editingText, QObject* parent)
    : QAbstractListModel(parent),
      service_(service),
      clock_(clock),
      scheduler_(scheduler),
      editingText_(editingText) {
  connect(&service_, &RemindersPort::itemsChanged, this, &RemindersWidgetModel::rebuild);
  connect(&service_, &RemindersPort::authorizedChanged, this,
          &RemindersWidgetModel::authorizedChanged);
  rebuild();
}

RemindersWidgetModel::~RemindersWidgetModel() { endEntry(); }

QColor RemindersWidgetModel::tint() const { return WidgetColors::remindersTint(); }

void RemindersWidgetModel::rebuild() {
  const QList<RemindersPort::Item>& items = service_.items();
  // Rows keep their checked state while an item with their id stays listed.
  QSet<QString> ids;
  for (const auto& item : items) ids.insert(item.id);
  checked_.intersect(ids);
  beginResetModel();
  rows_ = items;
  endResetModel();
}

QString RemindersWidgetModel::dueLabel(const RemindersPort::Item& item) {
  if (!item.due) return {};
  const QLocale locale;
  const QDateTime due = item.due->toLocalTime();
  if (item.isOverdue)
    return tr("Overdue \u00B7 %1").arg(locale.toString(due.date(), QStringLiteral("d MMM")));
  if (!item.dueHasTime || (due.time().hour() == 0 && due.time().minute() == 0)) return tr("Today");
  return tr("Today, %1").arg(shortTime(locale, due.time()));
}

int RemindersWidgetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RemindersWidgetModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const auto& item = rows_[index.row()];
  switch (role) {
    case TitleRole:
      return item.title;
    case DueLabelRole:
      return dueLabel(item);
    case OverdueRole:
      return item.isOverdue;
    case ColorRole:
      return item.color;
    case CheckedRole:
      return checked_.contains(item.id);
    default:
      return {};
  }
}

QHash<int, QByteArray> RemindersWidgetModel::roleNames() const {
  return {{TitleRole, "title"},
          {DueLabelRole, "dueLabel"},
          {OverdueRole, "overdue"},
          {ColorRole, "listColor"},
          {CheckedRole, "checked"}};
}

void RemindersWidgetModel::appear() { service_.reload(); }
void RemindersWidgetModel::requestAccess() { service_.requestAccess(); }

void RemindersWidgetModel::start(QQuickItem* item) {
  if (adding_) return;
  if (item && item->window()) {
    // The island window normally refuses focus so it never takes typing from other windows;
    // it accepts focus only while this field edits.
    focusWindow_ = item->window();
    focusWindow_->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    focusWindow_->requestActivate();
  }
  setAdding(true);
}

void RemindersWidgetModel::setFieldFocused(bool focused) {
  if (editingText_) *editingText_ = focused;
  if (!focused) endEntry();
}

bool RemindersWidgetModel::submit(const QString& draft) {
  const QString title = draft.trimmed();
  if (title.isEmpty()) {
    endEntry();
    return false;
  }
  service_.add(title);
  return true;
}

void RemindersWidgetModel::endEntry() {
  if (editingText_) *editingText_ = false;
  giveFocusBack();
  setAdding(false);
}

void RemindersWidgetModel::giveFocusBack() {
  if (!focusWindow_) return;
  QWindow* window = focusWindow_;
  focusWindow_.clear();
  window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

void RemindersWidgetModel::setAdding(bool value) {
  if (adding_ == value) return;
  adding_ = value;
  Q_EMIT addingChanged();
}

void RemindersWidgetModel::check(int row) {
  if (row < 0 || row >= rows_.size()) return;
  const RemindersPort::Item item = rows_[row];
  if (!checked_.contains(item.id)) {
    checked_.insert(item.id);
    Q_EMIT dataChanged(index(row), index(row), {CheckedRole});
  }
  QPointer<RemindersWidgetModel> self(this);
  scheduler_.after(kCompleteDelay, [self, item] {
    if (self) self->service_.complete(item);
  });
}
