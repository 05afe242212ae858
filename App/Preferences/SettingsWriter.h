#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>

class QTimer;
class SerialQueue;

// Writes to the application's settings file that may come often (prompt counters, when an
// agent was last seen). Writing the file rewrites all of it, which for a large file takes long
// enough to be felt; so values are kept in memory and written at most about once a second, on
// a thread of its own, and whatever is still unwritten is written when the application quits
// (or this object goes). value() sees the values not written yet.
//
// Main thread only.
class SettingsWriter : public QObject {
  Q_OBJECT

 public:
  // The application's writer; flushed when the application is about to quit.
  static SettingsWriter& shared();

  explicit SettingsWriter(QObject* parent = nullptr);
  ~SettingsWriter() override;
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  void setValue(const QString& key, const QVariant& value);
  // The value given last, written or not; the file's own when none was given.
  QVariant value(const QString& key, const QVariant& fallback = {}) const;
  // Writes what is unwritten now and waits until it is in the file.
  void flush();

  // The least time between two writes.
  static constexpr int kIntervalMs = 1000;

 private:
  // Hands the unwritten values to the writing thread.
  void write();

  std::map<QString, QVariant> unwritten_;
  bool writing_ = false;  // a write is under way on the writing thread
  QTimer* timer_ = nullptr;  // child
  std::unique_ptr<SerialQueue> queue_;
};
