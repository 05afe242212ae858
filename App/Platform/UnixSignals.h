#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the main thread (self-pipe), so the
// application can shut down through its normal path. Create one, on the main thread.
class UnixSignals : public QObject {
  Q_OBJECT
 public:
  explicit UnixSignals(QObject* parent = nullptr);
  ~UnixSignals() override;

 Q_SIGNALS:
  void terminationRequested(int signalNumber);

 private:
  static void handle(int signalNumber);
  QSocketNotifier* notifier_ = nullptr;
};
