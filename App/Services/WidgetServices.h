#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <optional>

#include "Services/PullRequest.h"

// What the application model uses of the widgets and the shelf: the services it owns and
// starts. Main thread only. The null implementations stand in while a service is not part of
// the application: they load nothing, start nothing and never call back.

// The file shelf; it loads its saved items when it is made. The open island shows the number
// of its items on the shelf tab.
class ShelfPort : public QObject {
  Q_OBJECT

 public:
  ~ShelfPort() override = default;
  // How many items the shelf holds.
  virtual int itemCount() const = 0;

 Q_SIGNALS:
  // Emitted after itemCount() changed.
  void itemCountChanged();
};

class NullShelf final : public ShelfPort {
 public:
  int itemCount() const override { return 0; }
};

// The user's open pull requests and those whose review is requested from the user, from the
// GitHub CLI. The lists hold the last successful fetch; `state` says how the last fetch ended.
// Properties notify only on change.
class PullRequestsPort : public QObject {
  Q_OBJECT

 public:
  enum class State { loading, ready, ghMissing, signedOut, failed };

  ~PullRequestsPort() override = default;
  // Fetches at once and every 180 s after.
  virtual void start() = 0;
  // Starts a fetch unless one runs or, unforced, one started 60 s ago or less.
  virtual void refresh(bool force) { (void)force; }
  virtual State state() const { return State::loading; }
  virtual const QList<PullRequest>& mine() const { return empty_; }
  virtual const QList<PullRequest>& reviewRequested() const { return empty_; }

 Q_SIGNALS:
  void stateChanged();
  void mineChanged();
  void reviewRequestedChanged();

 private:
  const QList<PullRequest> empty_;
};

class NullPullRequests final : public PullRequestsPort {
 public:
  void start() override {}
};

// Reminders: the incomplete reminders due before tomorrow or undated, the user's reminder
// lists, adding and completing. Properties notify only on change. "Authorized" means the
// reminders store answers.
class RemindersPort : public QObject {
  Q_OBJECT

 public:
  struct List {
    QString id;
    QString title;
    QColor color;
    bool operator==(const List&) const = default;
  };
  struct Item {
    QString id;  // the list's id and the reminder's, so that copies in two lists differ
    QString title;
    std::optional<QDateTime> due;
    bool dueHasTime = true;  // false for a due date without a time of day
    QColor color;
    bool isOverdue = false;
    QDateTime created;
    bool operator==(const Item&) const = default;
  };

  ~RemindersPort() override = default;
  virtual void start() = 0;
  virtual bool authorized() const { return false; }
  // The store has answered at least once: before that, neither access nor its absence is
  // known. Its change is told through authorizedChanged.
  virtual bool answered() const { return true; }
  virtual const QList<Item>& items() const { return noItems_; }
  virtual const QList<List>& lists() const { return noLists_; }
  virtual std::optional<QString> lastRequestError() const { return std::nullopt; }
  virtual void reload() {}
  virtual void requestAccess() {}
  virtual void add(const QString& title) { (void)title; }
  virtual void complete(const Item& item) { (void)item; }

 Q_SIGNALS:
  void authorizedChanged();
  void itemsChanged();
  void listsChanged();
  void lastRequestErrorChanged();
  // The store did not save the reminder `title` (it did not answer, or went away): nothing
  // was added, and the text would be lost but for whoever keeps it.
  void notSaved(const QString& title);

 private:
  const QList<Item> noItems_;
  const QList<List> noLists_;
};

class NullReminders final : public RemindersPort {
 public:
  void start() override {}
};
