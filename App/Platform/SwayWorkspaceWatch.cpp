/*
 * Subscribes to workspace events over sway's IPC socket and emits switched() when one reports a
 * focus change. The constructor connects without blocking, the connected signal sends the
 * subscription, and each readyRead appends to buffer_, from which read() cuts whole messages for
 * handle(). With no path given or set, socket_ stays null and nothing is ever emitted.
 */
#include "Platform/SwayWorkspaceWatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <cstring>

namespace {

// Every message: the magic, the payload's length and the message's type, in the machine's
// byte order, then the payload.
constexpr char kSwayMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr int kSwayHeader = int(sizeof(kSwayMagic)) + 8;
constexpr quint32 kSwaySubscribe = 2;
constexpr quint32 kSwayWorkspaceEvent = 0x80000000u;
// Far beyond any workspace event; a peer that says more is not followed.
constexpr quint32 kSwayLongestPayload = 1u << 22;

QByteArray swayMessage(quint32 type, const QByteArray& payload) {
  QByteArray message(kSwayMagic, int(sizeof(kSwayMagic)));
  const quint32 fields[] = {quint32(payload.size()), type};
  message.append(reinterpret_cast<const char*>(fields), sizeof(fields));
  return message + payload;
}

}  // namespace

SwayWorkspaceWatch::SwayWorkspaceWatch(QObject* parent, const QString& socketPath)
    : QObject(parent) {
  const QString path = socketPath.isEmpty() ? qEnvironmentVariable("SWAYSOCK") : socketPath;
  if (path.isEmpty()) return;
  socket_ = new QLocalSocket(this);
  connect(socket_, &QLocalSocket::connected, this, [this] {
    socket_->write(swayMessage(kSwaySubscribe, QByteArrayLiteral("[\"workspace\"]")));
  });
  connect(socket_, &QLocalSocket::readyRead, this, &SwayWorkspaceWatch::read);
  socket_->connectToServer(path);
}

void SwayWorkspaceWatch::read() {
  buffer_ += socket_->readAll();
  while (buffer_.size() >= kSwayHeader) {
    // Checked before the length is used, since without the magic the next bytes can't be taken for
    // a header.
    if (std::memcmp(buffer_.constData(), kSwayMagic, sizeof(kSwayMagic)) != 0) {
      // Not sway's protocol: nothing more is read from it.
      socket_->abort();
      buffer_.clear();
      return;
    }
    quint32 fields[2];
    // Copied out rather than cast, because the fields start at byte 6, which is not aligned for a
    // quint32.
    std::memcpy(fields, buffer_.constData() + sizeof(kSwayMagic), sizeof(fields));
    const quint32 length = fields[0];
    if (length > kSwayLongestPayload) {
      socket_->abort();
      buffer_.clear();
      return;
    }
    // A message may arrive in pieces, so the bytes stay buffered until the next readyRead. With a
    // length of 20, nothing is handled before 34 bytes are there.
    if (buffer_.size() < kSwayHeader + qsizetype(length)) return;
    handle(fields[1], buffer_.mid(kSwayHeader, qsizetype(length)));
    buffer_.remove(0, kSwayHeader + qsizetype(length));
  }
}

void SwayWorkspaceWatch::handle(quint32 type, const QByteArray& payload) {
  // Sway's reply to the subscription also arrives here, with another type, and is dropped.
  if (type != kSwayWorkspaceEvent) return;
  const QJsonObject event = QJsonDocument::fromJson(payload).object();
  if (event.value(QStringLiteral("change")).toString() == QLatin1String("focus")) {
    Q_EMIT switched();
  }
}
