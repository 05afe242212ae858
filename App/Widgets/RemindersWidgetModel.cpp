/*
 * Shows the reminder service's items as list rows and handles two interactions: ticking a reminder
 * and typing a new one. Items come in through rebuild(), which copies them and prunes the ticks;
 * edits go out through the service's add() and complete(), and the list of rows changes only when
 * the service signals again. The entry's state lies in adding_, holdsKeyboard_ and the editing
 * flag shared with the owner. Its endings meet in endEntry(), which can be entered again while the
 * keyboard is being given back.
 */
#include "Widgets/RemindersWidgetModel.h"

#include <QLocale>
#include <QPointer>
#include <utility>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Support/ShortTime.h"
#include "Design/WidgetColors.h"

namespace {

// In seconds. RemindersService drops an item as soon as it is completed, so without the delay the
// row would vanish before its tick could be seen.
constexpr double kCompleteDelay = 0.45;

// The abbreviated month and the day as the locale writes them in a date ("Dec 16",
// "16 Dec", "16. Dez.", "12月16日"): its long date format from the first to the last of the
// two fields, without the weekday and the year, and with a word that marks the day.
QString monthAndDay(const QLocale& locale, QDate date) {
  enum class Kind { day, month, other, literal };
  struct Token {
    Kind kind;
    QString text;  // as a date format: literals quoted
  };
  // Literal text must be quoted again, or letters in it would be read as format codes; an inner
  // quote is doubled.
  const auto quoted = [](const QString& text) {
    return QStringLiteral("'") + QString(text).replace(u'\'', QStringLiteral("''")) +
           QStringLiteral("'");
  };
  // For "dddd, MMMM d, yyyy" the tokens are other, ", ", month, " ", day, ", ", other. The span
  // from month to day becomes "MMM' 'd", which prints "Dec 16".
  const QString format = locale.dateFormat(QLocale::LongFormat);
  QList<Token> tokens;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    qsizetype end = i + 1;
    if (c == u'\'') {
      while (end < format.size() && format[end] != u'\'') ++end;
      tokens.append({Kind::literal, format.mid(i + 1, end - i - 1)});
      i = end + 1;
    } else if (c.isLetter() && c.unicode() < 128) {
      while (end < format.size() && format[end] == c) ++end;
      const qsizetype count = end - i;
      // One or two d's are the day of the month, written without a leading zero; three or more are
      // the weekday and fall through to other. A month spelled in letters is shortened to MMM,
      // while a numeric one stays a number.
      if (c == u'd' && count <= 2)
        tokens.append({Kind::day, QStringLiteral("d")});
      else if (c == u'M')
        tokens.append({Kind::month, count >= 3 ? QStringLiteral("MMM") : QStringLiteral("M")});
      else
        tokens.append({Kind::other, {}});  // the weekday, the year, an era
      i = end;
    } else {
      // Only ASCII letters are format codes, so a character such as 月 belongs to the literal run.
      while (end < format.size() && format[end] != u'\'' &&
             !(format[end].isLetter() && format[end].unicode() < 128))
        ++end;
      tokens.append({Kind::literal, format.mid(i, end - i)});
      i = end;
    }
  }
  qsizetype first = -1, last = -1;
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Kind::day && tokens[i].kind != Kind::month) continue;
    if (first < 0) first = i;
    last = i;
  }
  // The format lacks the day or the month, so there is no span to cut out and a fixed order is
  // used.
  if (first < 0 || first == last) return locale.toString(date, QStringLiteral("d MMM"));
  QString result;
  for (qsizetype i = first; i <= last; ++i) {
    if (tokens[i].kind == Kind::literal)
      result += quoted(tokens[i].text);
    else if (tokens[i].kind != Kind::other)
      result += tokens[i].text;
  }
  // The cut ends at the day, which would lose a word belonging to it. In "yyyy年M月d日" the 日 after
  // the day is a letter and is kept, giving "12月16日"; in "MMMM d, yyyy" the comma is not, and is
  // dropped.
  if (tokens[last].kind == Kind::day && last + 1 < tokens.size() &&
      tokens[last + 1].kind == Kind::literal) {
    const QString marker = tokens[last + 1].text.trimmed();
    if (!marker.isEmpty() && marker.front().isLetter()) result += quoted(marker);
  }
  return locale.toString(date, result);
}

}  // namespace

RemindersWidgetModel::RemindersWidgetModel(RemindersPort& service, const Clock& clock,
                                           Scheduler& scheduler, bool* editingText, QObject* parent)
    : QAbstractListModel(parent),
      service_(service),
      clock_(clock),
      scheduler_(scheduler),
      editingText_(editingText) {
  connect(&service_, &RemindersPort::itemsChanged, this, &RemindersWidgetModel::rebuild);
  // Forwarded without a cached copy, since authorized() and asksForAccess() read the service
  // directly.
  connect(&service_, &RemindersPort::authorizedChanged, this,
          &RemindersWidgetModel::authorizedChanged);
  connect(&service_, &RemindersPort::notSaved, this, [this](const QString& title) {
    unsaved_ << title;
    Q_EMIT unsavedChanged();
  });
  rebuild();
}

// The editing flag and the keyboard outlive the model, so an entry still open has to release both
// here.
RemindersWidgetModel::~RemindersWidgetModel() { endEntry(); }

QColor RemindersWidgetModel::tint() const { return WidgetColors::remindersTint(); }

QString RemindersWidgetModel::unsavedNote() const {
  if (unsaved_.isEmpty()) return {};
  return tr("Not saved: %1").arg(unsaved_.join(QStringLiteral(", ")));
}

// With "Milk" and "Eggs" unsaved, this returns "Milk" and the note shrinks to "Not saved: Eggs".
QString RemindersWidgetModel::takeUnsaved() {
  if (unsaved_.isEmpty()) return {};
  const QString title = unsaved_.takeFirst();
  Q_EMIT unsavedChanged();
  return title;
}

void RemindersWidgetModel::rebuild() {
  const QList<RemindersPort::Item>& items = service_.items();
  // Rows keep their checked state while an item with their id stays listed.
  QSet<QString> ids;
  // A tick survives a reload during the completion delay, because the item is still listed. Once
  // completion removes the item its tick goes too, so a reminder that returns after a failed save
  // shows unchecked. This runs before the reset, after which views read the ticks again.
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
    return tr("Overdue \u00B7 %1").arg(monthAndDay(locale, due.date()));
  // An item that is not overdue is taken to be due today, because RemindersService leaves out
  // those due tomorrow or later. A time of 00:00 counts as no time: it gives "Today", while 14:00
  // adds the time in the locale's style.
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

void RemindersWidgetModel::setKeyboard(std::function<void()> take,
                                       std::function<void()> giveBack) {
  takeKeyboard_ = std::move(take);
  giveKeyboardBack_ = std::move(giveBack);
}

void RemindersWidgetModel::start() {
  if (adding_) return;
  // Without a callback holdsKeyboard_ stays false, so ending the entry has nothing to give back.
  if (takeKeyboard_) {
    holdsKeyboard_ = true;
    takeKeyboard_();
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
  // Returning true means only that the text was handed over. A failed save is reported later
  // through notSaved, which puts the title in unsaved_.
  service_.add(title);
  return true;
}

// May be called with no entry open. Giving the keyboard back comes last because it can lead here
// again through setFieldFocused(false); by then adding_ is false, so addingChanged is not emitted
// twice.
void RemindersWidgetModel::endEntry() {
  if (editingText_) *editingText_ = false;
  setAdding(false);
  giveKeyboardBack();
}

void RemindersWidgetModel::giveKeyboardBack() {
  // Giving it back takes the focus from the field, which ends the entry again: once is enough.
  if (!std::exchange(holdsKeyboard_, false)) return;
  if (giveKeyboardBack_) giveKeyboardBack_();
}

void RemindersWidgetModel::setAdding(bool value) {
  if (adding_ == value) return;
  adding_ = value;
  Q_EMIT addingChanged();
}

void RemindersWidgetModel::check(int row) {
  if (row < 0 || row >= rows_.size()) return;
  // Copied, because a rebuild during the delay can replace rows_ and leave the row number pointing
  // at another reminder.
  const RemindersPort::Item item = rows_[row];
  if (!checked_.contains(item.id)) {
    checked_.insert(item.id);
    Q_EMIT dataChanged(index(row), index(row), {CheckedRole});
  }
  // The model may be destroyed before the delay ends; the pointer is then null and the callback
  // does nothing.
  QPointer<RemindersWidgetModel> self(this);
  scheduler_.after(kCompleteDelay, [self, item] {
    if (self) self->service_.complete(item);
  });
}
