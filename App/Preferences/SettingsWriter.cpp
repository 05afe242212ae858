#include "Preferences/SettingsWriter.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <future>

#include "Runtime/SerialQueue.h"

SettingsWriter& SettingsWriter::shared() {
  // Never destroyed: flushed at quit instead, while the event loop's objects still exist.
  static SettingsWriter* writer = [] {
    auto* made = new SettingsWriter;
    if (auto* app = QCoreApplication::instance()) {
      QObject::connect(app, &QCoreApplication::aboutToQuit, made, &SettingsWriter::flush);
    }
    return made;
  }();
  return *writer;
}

SettingsWriter::SettingsWriter(QObject* parent)
    : QObject(parent),
      timer_(new QTimer(this)),
      queue_(std::make_unique<SerialQueue>(QStringLiteral("settings writer"))) {
  timer_->setSingleShot(true);
  timer_->setInterval(kIntervalMs);
  connect(timer_, &QTimer::timeout, this, &SettingsWriter::write);
}

SettingsWriter::~SettingsWriter() { flush(); }

void SettingsWriter::setValue(const QString& key, const QVariant& value) {
  unwritten_[key] = value;
  // The first change after a write starts the wait; later ones join it.
  if (!timer_->isActive()) timer_->start();
}

QVariant SettingsWriter::value(const QString& key, const QVariant& fallback) const {
  const auto it = unwritten_.find(key);
  if (it != unwritten_.end()) return it->second;
  return QSettings().value(key, fallback);
}

void SettingsWriter::write() {
  if (unwritten_.empty()) return;
  // One write at a time: while a slow one is under way, changes gather for the next.
  if (writing_) return;
  writing_ = true;
  // The object outlives the task: its destructor waits for the queue (flush). The call back
  // is dropped when the object is gone by the time it would run.
  queue_->post([this, values = std::exchange(unwritten_, {})] {
    {
      QSettings settings;
      for (const auto& [key, value] : values) settings.setValue(key, value);
      settings.sync();
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
          writing_ = false;
          if (!unwritten_.empty() && !timer_->isActive()) timer_->start();
        },
        Qt::QueuedConnection);
  });
}

void SettingsWriter::flush() {
  timer_->stop();
  writing_ = false;  // the queue keeps the order: this write goes after the one under way
  write();
  // Behind every write handed over before.
  std::promise<void> written;
  queue_->post([&written] { written.set_value(); });
  written.get_future().wait();
}
