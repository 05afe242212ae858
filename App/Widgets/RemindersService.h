#pragma once

#include <QHash>
#include <memory>

#include "Platform/EdsSession.h"
#include "Services/WidgetServices.h"

class Clock;
class Preferences;
class Scheduler;
class ScheduledWork;

// The user's reminders, from the task lists of the desktop's store: `items` holds the
// incomplete tasks due before the start of tomorrow or undated (of the chosen list, or of all
// lists when none is chosen or the chosen one is gone), oldest first, equal creation times by
// title in code-point order, the first 200 only; `lists` holds every task list by title in natural order.
// Reloads every 60 s, on every change of the store and on demand. A store that does not
// answer means no access: `authorized` false and `items` empty; until its first answer
// (`answered`), neither is known. There is nothing to grant: an access request only asks the
// store again, and `lastRequestError` says when it did not answer.
//
// One fetch at a time: a reload asked for while one is under way is made once it has answered,
// however many were asked for, so a hung store does not gather fetches. An answer read before
// an add or a completion is not shown (it cannot undo the change on screen); a fetch follows it.
// A store that has not answered within a few seconds counts as not answering until it does,
// or keeps what it gave before showing. Saves run on the store's own thread, never on the
// main thread; a reminder the store did not save is told through notSaved with its text.
//
// Main thread only. The collaborators must outlive the service.
class RemindersService final : public RemindersPort {
  Q_OBJECT

 public:
  struct Options {
    std::shared_ptr<EdsSession> session;  // required
    Preferences* prefs = nullptr;         // the shared preferences when null
    const Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
  };

  explicit RemindersService(Options options);
  ~RemindersService() override;

  void start() override;
  bool authorized() const override { return authorized_; }
  bool answered() const override { return answered_; }
  const QList<Item>& items() const override { return items_; }
  const QList<List>& lists() const override { return lists_; }
  std::optional<QString> lastRequestError() const override { return lastRequestError_; }
  void reload() override;
  void requestAccess() override;
  void add(const QString& title) override;
  void complete(const Item& item) override;

  // The item id of a task: its list and its uid.
  static QString itemId(const QString& listId, const QString& uid);

 private:
  void fetch(bool fromRequest);
  void startFetch();
  void apply(const std::optional<EdsSession::Tasks>& answer);
  // The fetch under way has not been answered in time.
  void storeSilent();
  void setLastRequestError(const std::optional<QString>& error);
  QString chosenList() const;
  QColor colorOf(const QString& listId) const;
  void setAuthorized(bool value);
  void setItems(QList<Item> items, bool always = false);
  void scheduleTimer();

  // Set once in the constructor.
  const std::shared_ptr<EdsSession> session_;
  Preferences& prefs_;
  const Clock& clock_;
  Scheduler& scheduler_;

  bool authorized_ = false;
  bool answered_ = false;
  QList<Item> items_;
  QList<List> lists_;
  std::optional<QString> lastRequestError_;
  struct Key {
    QString listId;
    QString uid;
  };
  QHash<QString, Key> keys_;  // item id → where the task lives
  bool fetching_ = false;         // a fetch is under way
  bool fetchAgain_ = false;       // a reload was asked for meanwhile
  bool fetchIsStale_ = false;     // reminders were added or completed since it started
  bool requestWaiting_ = false;   // an access request waits for the next fetch
  bool fetchIsRequest_ = false;   // the fetch under way answers an access request
  std::shared_ptr<ScheduledWork> timer_;
  std::shared_ptr<ScheduledWork> answerWait_;
};
