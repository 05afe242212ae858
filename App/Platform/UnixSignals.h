#pragma once

#include <QObject>
#include <thread>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the main thread (self-pipe), so the
// application can shut down through its normal path. The same signal also starts the last
// guard of quitting (QuitDeadline) from a thread of its own, so the process ends within a
// second even when the main thread is held up (by an X server that answers slowly, say) and
// never gets to handle it. Create one, on the main thread.
class UnixSignals : public QObject {
  Q_OBJECT
 public:
  explicit UnixSignals(QObject* parent = nullptr);
  ~UnixSignals() override;

  // Holds SIGINT and SIGTERM back from the start of main() until the handler is in place, so
  // that one sent while the program starts is handled as a quit once it runs, instead of
  // ending it unannounced. On the main thread, before any other thread is made.
  static void holdUntilHandled();

 Q_SIGNALS:
  void terminationRequested(int signalNumber);

 private:
  static void handle(int signalNumber);
  QSocketNotifier* notifier_ = nullptr;
  std::thread guard_;
};
