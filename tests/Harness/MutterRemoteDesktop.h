#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <cstdint>

// Pointer, keys and screenshots under mutter, through the D-Bus interfaces it offers remote
// desktop programs: a RemoteDesktop session with a ScreenCast session of the whole monitor
// tied to it. Input goes to the session; screenshots read one frame of the monitor's
// PipeWire stream with gst-launch-1.0 (pipewiresrc).
class MutterRemoteDesktop : public QObject {
  Q_OBJECT

 public:
  // `pipewire` is the environment in which a PipeWire client finds mutter's PipeWire.
  MutterRemoteDesktop(const QDBusConnection& bus, QSize screenSize,
                      const QProcessEnvironment& pipewire);
  ~MutterRemoteDesktop() override;

  // Creates and starts the sessions; false (with error()) when mutter refused.
  bool start();
  QString error() const { return error_; }

  bool movePointer(QPoint position);
  // Button 1 left, 2 middle, 3 right.
  bool button(int number, bool pressed);
  // Keys as xdotool names them ("ctrl+y", "Return"): pressed in order, released in reverse.
  bool key(const QString& keys);
  QImage grabScreen() const;

 private Q_SLOTS:
  void streamAdded(uint node);

 private:
  bool call(const QString& method, const QVariantList& arguments);

  QDBusConnection bus_;
  QSize screenSize_;
  QProcessEnvironment pipewire_;
  QString remoteSession_;
  QString castSession_;
  QString stream_;
  uint node_ = 0;
  bool hasNode_ = false;
  QPoint pointerAt_;
  QString error_;
};
