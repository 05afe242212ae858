#pragma once

// What the application model uses of the widgets and the shelf: the services it owns and
// starts. Main thread only. The null implementations stand in while a service is not part of
// the application: they load nothing, start nothing and never call back.

// The file shelf; it loads its saved items when it is made.
class ShelfPort {
 public:
  virtual ~ShelfPort() = default;
};

class NullShelf final : public ShelfPort {};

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
