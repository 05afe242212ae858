#pragma once

#include <QObject>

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

// The user's open pull requests.
class PullRequestsPort {
 public:
  virtual ~PullRequestsPort() = default;
  virtual void start() = 0;
};

class NullPullRequests final : public PullRequestsPort {
 public:
  void start() override {}
};

// Reminders.
class RemindersPort {
 public:
  virtual ~RemindersPort() = default;
  virtual void start() = 0;
};

class NullReminders final : public RemindersPort {
 public:
  void start() override {}
};
