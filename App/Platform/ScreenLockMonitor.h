#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

class QDBusMessage;
class QDBusServiceWatcher;
class QTimer;

// Whether the user's screen is locked, as the desktop says it over D-Bus:
//  - logind's session LockedHint (system bus), which lock screens set while they show. The
//    session is the one logind resolves as "auto" (ours, or the user's display session when
//    we run outside any), followed under its own object path, where its changes are sent.
//  - the screensaver's Active state (session bus): org.freedesktop.ScreenSaver at
//    /org/freedesktop/ScreenSaver or /ScreenSaver, and org.gnome.ScreenSaver. Each is read
//    with GetActive and followed through ActiveChanged(bool).
// Locked when any of them says so. A service that is missing, goes away, or answers
// something other than a boolean counts as not locked and is never started by our calls;
// nothing is logged for it. A service that appears later is read then.
//
// A change is told at once; changes that follow within kSettleMs are told together at the end
// of that time, and only when the state then differs from the one told last. A peer that
// toggles its state thousands of times a second thus costs the island one change a period.
//
// Every call is asynchronous: nothing here waits on a peer. Main thread only.
class ScreenLockMonitor : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool locked READ isLocked NOTIFY lockedChanged)

 public:
  static constexpr int kSettleMs = 250;

  // Starts reading and following both buses at once. A bus that is not connected is ignored.
  ScreenLockMonitor(QDBusConnection systemBus, QDBusConnection sessionBus,
                    QObject* parent = nullptr);
  ~ScreenLockMonitor() override;
  ScreenLockMonitor(const ScreenLockMonitor&) = delete;
  ScreenLockMonitor& operator=(const ScreenLockMonitor&) = delete;

  bool isLocked() const { return locked_; }

 Q_SIGNALS:
  void lockedChanged();

 private Q_SLOTS:
  void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                const QStringList& invalidated);
  void screenSaverActiveChanged(const QDBusMessage& signal);

 private:
  // One screensaver object we follow.
  struct ScreenSaver {
    QString service;
    QString path;
    QString interface;
    bool active = false;
  };

  void startLogind();
  void resolveSession();
  void followSession(const QString& path);
  void readLockedHint();
  void startScreenSavers();
  void readScreenSaver(size_t index);
  void setSessionLocked(bool locked);
  void setScreenSaverActive(const QString& service, const QString& path, bool active);
  void update();
  void tell();

  QDBusConnection system_;
  QDBusConnection session_;
  QDBusServiceWatcher* logindWatcher_ = nullptr;       // child
  QDBusServiceWatcher* screenSaverWatcher_ = nullptr;  // child
  QString sessionPath_;  // the followed session's own path; empty until resolved
  bool sessionLocked_ = false;
  std::vector<ScreenSaver> screenSavers_;
  bool seen_ = false;    // what the peers say now
  bool locked_ = false;  // what was told last
  QTimer* settle_ = nullptr;  // child; runs while later changes wait to be told
};
