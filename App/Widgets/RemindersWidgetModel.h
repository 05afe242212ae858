#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QColor>
#include <QSet>
#include <QStringList>
#include <functional>

#include "Services/WidgetServices.h"

class Clock;
class Scheduler;

// What the reminders widget draws and does: the access request or the rows of the service's
// items (with their due label and a check that fills 0.45 s before the reminder is completed),
// and the new-reminder entry. While the entry's field edits, the island's window holds the
// keyboard (taken through its surface, which remembers who had it) and the model's
// text-editing flag is true; every way of ending the entry (Escape, an empty Return, losing
// focus, the widget going away) clears the flag and gives the keyboard back. A reminder the
// store did not save keeps its text: the entry row says so, and the next entry starts with it.
//
// Main thread only. The service, clock, scheduler and flag must outlive the model.
class RemindersWidgetModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the widget pager")

  Q_PROPERTY(bool authorized READ authorized NOTIFY authorizedChanged)
  // The store answered and gave no access: the request for it shows.
  Q_PROPERTY(bool asksForAccess READ asksForAccess NOTIFY authorizedChanged)
  // The new-reminder row shows its field.
  Q_PROPERTY(bool adding READ adding NOTIFY addingChanged)
  Q_PROPERTY(QColor tint READ tint CONSTANT)
  // "Not saved: " and the titles of the reminders the store did not save; empty when none.
  Q_PROPERTY(QString unsavedNote READ unsavedNote NOTIFY unsavedChanged)

 public:
  enum Roles {
    TitleRole = Qt::UserRole + 1,
    DueLabelRole,
    OverdueRole,
    ColorRole,
    CheckedRole,
  };

  RemindersWidgetModel(RemindersPort& service, const Clock& clock, Scheduler& scheduler,
                       bool* editingText, QObject* parent = nullptr);
  ~RemindersWidgetModel() override;

  bool authorized() const { return service_.authorized(); }
  bool asksForAccess() const { return service_.answered() && !service_.authorized(); }
  bool adding() const { return adding_; }
  QColor tint() const;
  QString unsavedNote() const;

  // How the island's window takes the keyboard for the field and gives it back to whoever had
  // it; unset, the field types only where the window already has the keyboard.
  void setKeyboard(std::function<void()> take, std::function<void()> giveBack);

  // "Overdue · Dec 3" (month and day in the locale's order and words), "Today" (a date
  // without time) or "Today, 14:00"; empty without a due date.
  static QString dueLabel(const RemindersPort::Item& item);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void appear();
  Q_INVOKABLE void requestAccess();
  // A tap on the new-reminder row: the island's window takes the keyboard and the field
  // shows. Nothing while the field shows.
  Q_INVOKABLE void start();
  // The field gained or lost keyboard focus; losing it ends the entry.
  Q_INVOKABLE void setFieldFocused(bool focused);
  // Return in the field: blank text ends the entry; other text is added, trimmed, and the
  // field stays open. Returns whether the field stays open.
  Q_INVOKABLE bool submit(const QString& draft);
  // The oldest reminder the store did not save, taken back into the field to be tried again;
  // empty when none.
  Q_INVOKABLE QString takeUnsaved();
  // Escape, or the widget going away.
  Q_INVOKABLE void endEntry();
  // A click on a row's circle: the row shows checked, the reminder is completed 0.45 s later.
  Q_INVOKABLE void check(int row);

 Q_SIGNALS:
  void authorizedChanged();
  void addingChanged();
  void unsavedChanged();

 private:
  void rebuild();
  void setAdding(bool value);
  void giveKeyboardBack();

  RemindersPort& service_;
  const Clock& clock_;
  Scheduler& scheduler_;
  bool* const editingText_;
  QList<RemindersPort::Item> rows_;
  QSet<QString> checked_;
  QStringList unsaved_;  // oldest first
  bool adding_ = false;
  std::function<void()> takeKeyboard_;
  std::function<void()> giveKeyboardBack_;
  bool holdsKeyboard_ = false;  // taken for the field and not given back yet
};
