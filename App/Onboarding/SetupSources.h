#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

class QDBusServiceWatcher;

// What the setup guide reads of the desktop for its permission rows. Every reading answers
// from what is already known and never blocks; the asynchronous ones learn their answer later
// and the guide's next refresh picks it up. Main thread only.

// Whether the calendar store answers and has lists, for events and for reminders.
struct CalendarAccess {
  enum class State { available, noLists, notAnswering };
  State state = State::notAnswering;
  QString reason;  // why it is not available, shown as plain text; may be empty
  bool operator==(const CalendarAccess&) const = default;
};

class CalendarAccessSource {
 public:
  virtual ~CalendarAccessSource() = default;
  virtual CalendarAccess events() const = 0;
  virtual CalendarAccess reminders() const = 0;
  // Asks the store again; the answer shows in later readings.
  virtual void retry() = 0;
  // Access has just become available: the widgets' data should be read again.
  virtual void reloadEvents() = 0;
  virtual void reloadReminders() = 0;
};

// Until the calendar service is part of the application: never answering, nothing to retry.
class NullCalendarAccessSource final : public CalendarAccessSource {
 public:
  CalendarAccess events() const override { return {}; }
  CalendarAccess reminders() const override { return {}; }
  void retry() override {}
  void reloadEvents() override {}
  void reloadReminders() override {}
};

// Whether BlueZ, the Bluetooth service, is on the system bus.
class BluetoothPresence {
 public:
  virtual ~BluetoothPresence() = default;
  // Nothing until the first answer came.
  virtual std::optional<bool> isPresent() const = 0;
  // Asks again unless a question is under way.
  virtual void check() = 0;
};

// Asks the bus whether "org.bluez" has an owner (asynchronously) and then follows the name's
// owner changes. Lives on the main thread; the connection is the system bus in the
// application and a private bus in tests.
class BluezPresence final : public QObject, public BluetoothPresence {
  Q_OBJECT

 public:
  explicit BluezPresence(QDBusConnection connection = QDBusConnection::systemBus(),
                         QObject* parent = nullptr);
  ~BluezPresence() override;

  std::optional<bool> isPresent() const override { return present_; }
  void check() override;

 Q_SIGNALS:
  void presenceChanged();

 private:
  void setPresent(bool present);

  QDBusConnection connection_;
  QDBusServiceWatcher* watcher_;  // child
  std::optional<bool> present_;
  bool asking_ = false;
};
