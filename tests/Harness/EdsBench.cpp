#include "Harness/EdsBench.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <unistd.h>

namespace {

const QString kRegistry = QStringLiteral("/usr/libexec/evolution-source-registry");
const QString kCalendarFactory = QStringLiteral("/usr/libexec/evolution-calendar-factory");
// The built-in birthdays calendar reads the address books: without their factory, opening it
// waits for the bus's time-out, as it would on a desktop where that service is missing.
const QString kAddressBookFactory = QStringLiteral("/usr/libexec/evolution-addressbook-factory");

QString dataHome() { return qEnvironmentVariable("XDG_DATA_HOME"); }
QString configHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

}  // namespace

bool EdsBench::isInstalled() {
  return QFile::exists(kRegistry) && QFile::exists(kCalendarFactory) &&
         QFile::exists(kAddressBookFactory);
}

bool EdsBench::start() {
  if (!bus_.isRunning()) return false;
  // The services read their settings through GSettings: keep the machine's dconf out of it.
  qputenv("GSETTINGS_BACKEND", "memory");
  return bus_.startProgram(kRegistry, {}, QStringLiteral("org.gnome.evolution.dataserver.Sources5")) &&
         startCalendarFactory() &&
         bus_.startProgram(kAddressBookFactory, {QStringLiteral("--keep-running")},
                           QStringLiteral("org.gnome.evolution.dataserver.AddressBook10"));
}

bool EdsBench::startCalendarFactory() {
  if (!bus_.isRunning()) return false;
  // Kept running without clients: left to itself the factory ends when none has come for a
  // while, which a starved machine's application can take.
  calendarFactory_ = std::make_unique<BenchProcess>(kCalendarFactory,
                                                    QStringList{QStringLiteral("--keep-running")},
                                                    bus_.environment(), QProcess::nullDevice());
  return calendarFactory_->waitForStarted() &&
         bus_.waitForName(QStringLiteral("org.gnome.evolution.dataserver.Calendar8"));
}

void EdsBench::killCalendarFactory() {
  if (!calendarFactory_) return;
  hung_.erase(Service::calendarFactory);
  // The factory with the backends it runs in processes of their own (its process group).
  if (const qint64 group = calendarFactory_->pid(); group > 0) ::kill(-pid_t(group), SIGKILL);
  calendarFactory_->process().waitForFinished(30000);
  calendarFactory_.reset();
}

EdsBench::~EdsBench() { resumeAll(); }

void EdsBench::resumeAll() {
  for (const auto& [service, group] : hung_) ::kill(-pid_t(group), SIGCONT);
  hung_.clear();
}

bool EdsBench::hang(Service service) {
  qint64 group = 0;
  if (service == Service::calendarFactory) {
    if (calendarFactory_) group = calendarFactory_->pid();
  } else {
    // Every program of the bench leads a process group of its own.
    const QDBusConnection bus = bus_.connection(QStringLiteral("eds-bench"));
    const QDBusReply<uint> pid =
        bus.interface()->servicePid(QStringLiteral("org.gnome.evolution.dataserver.Sources5"));
    if (pid.isValid()) group = ::getpgid(pid_t(pid.value()));
  }
  if (group <= 0 || ::kill(-pid_t(group), SIGSTOP) != 0) return false;
  hung_[service] = group;
  return true;
}

void EdsBench::resume(Service service) {
  const auto found = hung_.find(service);
  if (found == hung_.end()) return;
  ::kill(-pid_t(found->second), SIGCONT);
  hung_.erase(found);
}

QString EdsBench::calendarFile(const QString& source) {
  return dataHome() + "/evolution/calendar/" + source + "/calendar.ics";
}

QString EdsBench::tasksFile(const QString& source) {
  return dataHome() + "/evolution/tasks/" + source + "/tasks.ics";
}

namespace {

void addSource(const QString& uid, const QColor& colour, const QString& file,
               const QByteArray& group, const QByteArray& components) {
  // The items first: the registry announces the source as soon as its file appears.
  writeSeedFile(file, Ics::calendar(components));
  writeSeedFile(configHome() + "/evolution/sources/" + uid + ".source",
                "[Data Source]\nDisplayName=" + uid.toUtf8() +
                    "\nEnabled=true\nParent=local-stub\n\n[" + group +
                    "]\nBackendName=local\nColor=" + colour.name().toLatin1() + "\nSelected=true\n");
}

}  // namespace

void EdsBench::addCalendar(const QString& uid, const QColor& colour, const QByteArray& components) {
  addSource(uid, colour, calendarFile(uid), "Calendar", components);
}

void EdsBench::addTaskList(const QString& uid, const QColor& colour, const QByteArray& components) {
  addSource(uid, colour, tasksFile(uid), "Task List", components);
}

namespace Ics {

QByteArray utc(const QDateTime& at) {
  return at.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QByteArray date(const QDate& day) { return day.toString(QStringLiteral("yyyyMMdd")).toLatin1(); }

QByteArray calendar(const QByteArray& components) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + components +
         "END:VCALENDAR\r\n";
}

QByteArray event(const QByteArray& uid, const QByteArray& summary, const QDateTime& start,
                 int minutes, const QByteArray& extra) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:" + utc(start) + "\r\nDTSTART:" + utc(start) +
         "\r\nDTEND:" + utc(start.addSecs(minutes * 60)) + "\r\nSUMMARY:" + summary + "\r\n" +
         extra + "END:VEVENT\r\n";
}

QByteArray todo(const QByteArray& uid, const QByteArray& summary, int createdMinutes,
                const QByteArray& extra) {
  const QDateTime created = QDateTime::currentDateTimeUtc().addSecs(-3600 + createdMinutes * 60);
  return "BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:" + utc(created) +
         "\r\nCREATED:" + utc(created) + "\r\nSUMMARY:" + summary + "\r\n" + extra +
         "END:VTODO\r\n";
}

QByteArray component(const QByteArray& ics, const QByteArray& uid) {
  const qsizetype at = ics.indexOf("UID:" + uid + "\r\n");
  if (at < 0) return {};
  // From its BEGIN line to its END line, whatever order the store wrote the properties in.
  const qsizetype begin = ics.lastIndexOf("BEGIN:V", at);
  const qsizetype nameEnd = ics.indexOf("\r\n", begin);
  const QByteArray end = "END:" + ics.mid(begin + 6, nameEnd - begin - 6);
  const qsizetype last = ics.indexOf(end, at);
  return ics.mid(begin, last < 0 ? -1 : last + end.size() - begin);
}

}  // namespace Ics

void writeSeedFile(const QString& path, const QByteArray& contents) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(contents);
}

QByteArray readSeedFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
