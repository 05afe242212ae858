#pragma once

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <map>
#include <memory>

#include "Harness/BenchProcess.h"
#include "Harness/PrivateBus.h"

// evolution-data-server of the test's own: its source registry and calendar factory on a
// private session bus, reading calendars and task lists from this process's XDG folders (each
// test process has its own, see TestIsolation). Seed files before start(); sources added while
// it runs are picked up by the registry.
class EdsBench {
 public:
  static bool isInstalled();

  // Starts the services and waits until they own their bus names.
  bool start();
  // Ends the services, as an update or a crash does; start() brings them back.
  void stop() {
    resumeAll();
    calendarFactory_.reset();
    bus_.stopPrograms();
  }
  // Kills the calendar factory alone, as a crash does, while the registry goes on; the bus
  // cannot start it again. startCalendarFactory() brings it back.
  void killCalendarFactory();
  bool startCalendarFactory();
  // Stops a service (SIGSTOP) as a hung one is: it keeps its bus name and answers nothing.
  // The calendar factory stops with the backends it runs. resume() lets it go on (SIGCONT);
  // whatever is still stopped is resumed when the bench ends, so that it can be ended.
  enum class Service { registry, calendarFactory };
  bool hang(Service service);
  void resume(Service service);
  ~EdsBench();
  PrivateBus& bus() { return bus_; }
  QString error() const { return bus_.error(); }

  // The built-in calendar and task list ("system"), or a source added with addSource().
  static QString calendarFile(const QString& source = QStringLiteral("system"));
  static QString tasksFile(const QString& source = QStringLiteral("system"));
  // Writes a local calendar source named `uid` with `colour` and its events.
  static void addCalendar(const QString& uid, const QColor& colour, const QByteArray& components);
  // Writes a local task list named `uid` with `colour` and its tasks.
  static void addTaskList(const QString& uid, const QColor& colour, const QByteArray& components);

 private:
  void resumeAll();

  PrivateBus bus_;
  std::unique_ptr<BenchProcess> calendarFactory_;
  std::map<Service, qint64> hung_;  // the stopped process groups
};

// iCalendar text for seeding.
namespace Ics {
QByteArray utc(const QDateTime& at);
QByteArray date(const QDate& day);
QByteArray calendar(const QByteArray& components);
QByteArray event(const QByteArray& uid, const QByteArray& summary, const QDateTime& start,
                 int minutes, const QByteArray& extra = {});
// A task created `createdMinutes` after an hour ago, so creation order is the argument order.
QByteArray todo(const QByteArray& uid, const QByteArray& summary, int createdMinutes,
                const QByteArray& extra = {});
// The text of component `uid` in `ics`, BEGIN to END line; empty when absent.
QByteArray component(const QByteArray& ics, const QByteArray& uid);
}  // namespace Ics

void writeSeedFile(const QString& path, const QByteArray& contents);
QByteArray readSeedFile(const QString& path);

#define EDS_BENCH_OR_SKIP(eds)                                                          \
  do {                                                                                  \
    if (!EdsBench::isInstalled()) GTEST_SKIP() << "evolution-data-server is not installed"; \
    PRIVATE_BUS_OR_SKIP((eds).bus());                                                   \
    ASSERT_TRUE((eds).start()) << (eds).error().toStdString();                          \
  } while (0)
