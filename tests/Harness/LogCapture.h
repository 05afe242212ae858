/*
 * Swaps Qt's process-wide message handler for one that appends matching messages to a shared list,
 * and puts the earlier handler back at the end.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

// Collects the application's own log lines (categories "tamberlyn.*") while it exists, from
// any thread. One at a time.
class LogCapture {
 public:
  LogCapture() {
    std::lock_guard guard(lock());
    store().clear();
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines() const {
    std::lock_guard guard(lock());
    return store();
  }

 private:
  // Qt takes a plain function as handler, with no object to pass along, so the lock and the list
  // are static.
  static std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
  }
  static QStringList& store() {
    static QStringList lines;
    return lines;
  }
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // Messages of other categories are dropped, not passed on to the earlier handler.
    if (!context.category || !QByteArray(context.category).startsWith("tamberlyn.")) return;
    std::lock_guard guard(lock());
    store() << message;
  }

  QtMessageHandler previous_ = nullptr;
};
