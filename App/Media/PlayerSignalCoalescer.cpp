#include "Media/PlayerSignalCoalescer.h"

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "Media/MediaPlayerBus.h"

// The receiving end, on the coalescer's thread: every signal lands here, and only the merged
// hand-over crosses to the main thread.
class PlayerSignalCoalescer::Receiver : public QObject {
  Q_OBJECT

 public:
  Receiver(int intervalMs, QObject* context, Deliver deliver, std::shared_ptr<bool> open)
      : intervalMs_(intervalMs),
        context_(context),
        deliver_(std::move(deliver)),
        open_(std::move(open)) {
    timer_.setSingleShot(true);
    timer_.setParent(this);
    connect(&timer_, &QTimer::timeout, this, &Receiver::handOver);
  }

 public Q_SLOTS:
  void received(const QDBusMessage& message) {
    const QString sender = message.service();
    // Oldest first by last signal: a sender seen again moves to the end.
    if (senders_.removeOne(sender) || senders_.size() < kMaxSenders) {
      senders_.append(sender);
    } else {
      overflowed_ = true;
    }
    if (timer_.isActive()) return;
    const qint64 since = sinceHandOver_.isValid() ? sinceHandOver_.elapsed() : intervalMs_;
    if (since >= intervalMs_) {
      handOver();
    } else {
      timer_.start(int(intervalMs_ - since));
    }
  }

 private:
  void handOver() {
    if (senders_.isEmpty() && !overflowed_) return;
    sinceHandOver_.start();
    QMetaObject::invokeMethod(
        context_.data(),
        [deliver = deliver_, open = open_, senders = std::exchange(senders_, {}),
         overflowed = std::exchange(overflowed_, false)] {
          if (*open) deliver(senders, overflowed);
        },
        Qt::QueuedConnection);
  }

  const int intervalMs_;
  // Read here only to post to it; the post is dropped when the context is gone by then.
  QPointer<QObject> context_;
  const Deliver deliver_;
  // Read and written on the main thread only; this thread just passes it along.
  const std::shared_ptr<bool> open_;
  QTimer timer_;
  QElapsedTimer sinceHandOver_;
  QStringList senders_;
  bool overflowed_ = false;
};

PlayerSignalCoalescer::PlayerSignalCoalescer(QDBusConnection connection, int intervalMs,
                                             QObject* context, Deliver deliver)
    : connection_(std::move(connection)), thread_(std::make_unique<QThread>()) {
  thread_->setObjectName(QStringLiteral("player signals"));
  receiver_ = new Receiver(intervalMs, context, std::move(deliver), open_);
  receiver_->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::finished, receiver_, &QObject::deleteLater);
  thread_->start();
  if (!connection_.isConnected()) return;
  // Signals are delivered on the receiver's thread, never queued on the main thread.
  const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
  listening_ =
      connection_.connect(QString(), path, QStringLiteral("org.freedesktop.DBus.Properties"),
                          QStringLiteral("PropertiesChanged"), receiver_,
                          SLOT(received(QDBusMessage))) &&
      connection_.connect(QString(), path, QLatin1String(MediaPlayerBus::kPlayerInterface),
                          QStringLiteral("Seeked"), receiver_, SLOT(received(QDBusMessage)));
}

PlayerSignalCoalescer::~PlayerSignalCoalescer() {
  // Hand-overs already posted to the main thread are dropped.
  *open_ = false;
  // The hooks are dropped when the receiver is destroyed, at the end of its thread.
  thread_->quit();
  thread_->wait();
}

#include "PlayerSignalCoalescer.moc"
