#pragma once

#include <QDBusConnection>
#include <QObject>
#include <memory>

class QDBusServiceWatcher;
class XcbConnection;

// Whether the desktop has a tray to show a status icon in, followed as trays come and go: a
// StatusNotifierWatcher on the session bus whose host is registered, or an XEmbed tray (the
// owner of _NET_SYSTEM_TRAY_S<screen>) on the application's X display. Both are watched
// without polling; nothing blocks, so `present` starts false and turns true once the first
// answer comes.
//
// Main thread only. Off the xcb platform only the session bus is watched.
class TrayPresence : public QObject {
  Q_OBJECT

 public:
  explicit TrayPresence(QDBusConnection sessionBus, QObject* parent = nullptr);
  ~TrayPresence() override;
  TrayPresence(const TrayPresence&) = delete;
  TrayPresence& operator=(const TrayPresence&) = delete;

  bool isPresent() const { return statusNotifierHost_ || xembedTray_; }

 Q_SIGNALS:
  // isPresent() changed.
  void presentChanged();

 private Q_SLOTS:
  void hostRegistered();

 private:
  void watchStatusNotifier();
  void askHostRegistered();
  void watchXEmbed();
  void update(bool& field, bool value);

  QDBusConnection bus_;
  QDBusServiceWatcher* watcher_ = nullptr;  // child
  std::unique_ptr<XcbConnection> x_;
  uint8_t xfixesFirstEvent_ = 0;
  uint32_t traySelection_ = 0;
  quint64 askRound_ = 0;  // answers of an older question are dropped
  bool statusNotifierHost_ = false;
  bool xembedTray_ = false;
};
