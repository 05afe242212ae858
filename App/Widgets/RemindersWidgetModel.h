#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QSet>

#include "Services/WidgetServices.h"

class Clock;
class QQuickItem;
class QWindow;
class Scheduler;

// What the reminders widget draws and does: the access request or the rows of the service's
// items (with their due label and a check that fills 0.45 s before the reminder is completed),
// and the new-reminder entry. While the entry's field edits, the island window accepts
// keyboard focus and the model's text-editing flag is true; every way of ending the entry
// (Escape, an empty Return, losing focus, the widget going away) gives the focus back and
// clears the flag.
//
// Main thread only. The service, clock, scheduler and flag must outlive the model.
class RemindersWidgetModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the widget pager")

  Q_PROPERTY(bool authorized READ authorized NOTIFY authorizedChanged)
  // The new-reminder row shows its field.
  Q_PROPERTY(bool adding READ adding NOTIFY addingChanged)
  Q_PROPERTY(QColor tint READ tint CONSTANT)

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
  bool adding() const { return adding_; }
  QColor tint() const;

  // "Overdue · 3 Dec", "Today" (a date without time) or "Today, 14:00"; empty without a due
  // date.
  static QString dueLabel(const RemindersPort::Item& item);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void appear();
  Q_INVOKABLE void requestAccess();
  // A tap on the new-reminder row: the field shows and the island window of `item` takes
  // keyboard focus. Nothing while the field shows.
  Q_INVOKABLE void start(QQuickItem* item);
  // The field gained or lost keyboard focus; losing it ends the entry.
  Q_INVOKABLE void setFieldFocused(bool focused);
  // Return in the field: blank text ends the entry; other text is added, trimmed, and the
  // field stays open. Returns whether the field stays open.
  Q_INVOKABLE bool submit(const QString& draft);
  // Escape, or the widget going away.
  Q_INVOKABLE void endEntry();
  // A click on a row's circle: the row shows checked, the reminder is completed 0.45 s later.
  Q_INVOKABLE void check(int row);

 Q_SIGNALS:
  void authorizedChanged();
  void addingChanged();

 private:
  void rebuild();
  void setAdding(bool value);
  void giveFocusBack();

  RemindersPort& service_;
  const Clock& clock_;
  Scheduler& scheduler_;
  bool* const editingText_;
  QList<RemindersPort::Item> rows_;
  QSet<QString> checked_;
  bool adding_ = false;
  QPointer<QWindow> focusWindow_;  // the island window that accepts focus for the field
};
