#pragma once

#include <QByteArray>
#include <QObject>

class QLocalSocket;

// Tells when sway shows another workspace, as its IPC socket ($SWAYSOCK) announces it: sway
// says nothing of workspaces on the X root window. Silent where there is no such socket or it
// does not answer. Never waits on sway. Main thread only.
class SwayWorkspaceWatch : public QObject {
  Q_OBJECT

 public:
  // Listens on `socketPath`; on $SWAYSOCK when empty.
  explicit SwayWorkspaceWatch(QObject* parent = nullptr, const QString& socketPath = {});

 Q_SIGNALS:
  void switched();

 private:
  void read();
  void handle(quint32 type, const QByteArray& payload);

  QLocalSocket* socket_ = nullptr;  // child
  QByteArray buffer_;
};
