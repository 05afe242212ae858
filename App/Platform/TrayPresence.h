#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <memory>

class QDBusServiceWatcher;
class QThread;
class QTimer;
class XcbConnection;

// Whether the desktop has a tray to show a status icon in, followed as trays come and go: a
// StatusNotifierWatcher on the session bus whose host is registered, or an XEmbed tray (the
// owner of _NET_SYSTEM_TRAY_S<screen>) on the application's X display. Both are watched
// without polling; nothing blocks, so `present` starts false and turns true once the first
// answer comes.
//
// Making a tray icon costs Qt a few calls to the watcher that wait for their answers on the
// main thread (it introspects the watcher and reads its properties), and it makes them even for
// an XEmbed tray whenever the watcher's name has an owner. So the watcher is first asked the
// same, without waiting: only one that answers both quickly counts, and while the owner of the
// name has not shown that it does, no tray counts as present. A watcher that answers late or
// never is asked again now and then. The answers are timed where they arrive, on a thread of
// their own: the main thread, busy at the application's start, takes them up only later, and a
// prompt watcher must not look slow for that.
//
// An XEmbed tray is followed at a bounded rate: a change is told at once, and the changes that
// follow within kXEmbedSettleMs are told together at the end of that time, so a tray that
// comes and goes fifty times a second costs the icon one change a period.
//
// Main thread only. Off the xcb platform only the session bus is watched.
class TrayPresence : public QObject {
  Q_OBJECT

 public:
  static constexpr int kXEmbedSettleMs = 1000;

  explicit TrayPresence(QDBusConnection sessionBus, QObject* parent = nullptr);
  ~TrayPresence() override;
  TrayPresence(const TrayPresence&) = delete;
  TrayPresence& operator=(const TrayPresence&) = delete;

  bool isPresent() const;

 Q_SIGNALS:
  // isPresent() changed.
  void presentChanged();
  // The XEmbed tray was replaced by another while the presence stayed: an icon docked in the
  // old one is to be docked again.
  void xembedTrayReplaced();

 private Q_SLOTS:
  void hostRegistered();

 private:
  // What the owner of the watcher's name has shown.
  enum class Watcher { asking, absent, answering, silent };

  void watchStatusNotifier();
  // Asks the watcher what Qt will ask it before it makes an icon, without waiting.
  void askWatcher();
  // One answer of the asking `round`, `ms` after the question went out.
  void answered(quint64 round, bool isGet, const QDBusMessage& reply, qint64 ms);
  void watchXEmbed();
  void followXEmbed(uint32_t owner);
  void tellXEmbed();
  void setWatcher(Watcher state);
  void update(bool& field, bool value);

  QDBusConnection bus_;
  QDBusServiceWatcher* watcher_ = nullptr;  // child
  QTimer* askAgain_ = nullptr;              // child
  // Where the watcher's answers arrive and are timed; `answerHome_` lives on that thread.
  std::unique_ptr<QThread> answerThread_;
  QObject* answerHome_ = nullptr;
  int answersDue_ = 0;           // of the current round
  bool answersSlow_ = false;     // of the current round
  bool watcherMissing_ = false;  // of the current round
  std::unique_ptr<XcbConnection> x_;
  uint8_t xfixesFirstEvent_ = 0;
  uint32_t traySelection_ = 0;
  quint64 askRound_ = 0;  // answers of an older question are dropped
  Watcher watcherState_ = Watcher::absent;
  bool hostRegistered_ = false;
  bool xembedTray_ = false;
  uint32_t xembedOwner_ = 0;     // the tray's window now
  uint32_t xembedTold_ = 0;      // the tray's window told last
  QTimer* xembedSettle_ = nullptr;  // child; runs while later changes wait to be told
};
