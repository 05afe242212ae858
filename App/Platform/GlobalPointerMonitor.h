#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <memory>
#include <vector>

class XcbConnection;
struct xcb_connection_t;

// Reports the pointer's moves, primary-button presses and drags anywhere on the screen, also
// over other applications' windows. On X11 it listens to XInput2 raw events on the root
// window through a connection of its own, so the application wakes only when the pointer
// moves or a button is pressed; nothing runs while the pointer is still.
//
// Positions are global logical coordinates (as QCursor::pos(): device pixels divided by the
// screen's devicePixelRatio), y downwards. Signals are delivered on the thread that created
// the monitor (the main thread). Where no such events can be had (not on the xcb platform,
// no XInput2) the monitor is inactive: isAvailable() is false, it never emits on its own and
// position() follows QCursor::pos().
class GlobalPointerMonitor : public QObject {
  Q_OBJECT

 public:
  enum class Kind {
    moved,    // the pointer moved with the primary button up
    pressed,  // the primary button went down
    dragged,  // the pointer moved while the primary button is held
  };
  Q_ENUM(Kind)

  // The monitor for the application's own display; inactive off xcb or without XInput2.
  static std::unique_ptr<GlobalPointerMonitor> create(QObject* parent = nullptr);
  // A monitor of the X display `display` (e.g. ":42"), whatever platform Qt runs on; device
  // pixels are divided by `devicePixelRatio`. Inactive when the display cannot be opened.
  static std::unique_ptr<GlobalPointerMonitor> createForDisplay(const QByteArray& display,
                                                                qreal devicePixelRatio = 1,
                                                                QObject* parent = nullptr);
  // A monitor that never listens to anything; for tests, which drive it with inject().
  static std::unique_ptr<GlobalPointerMonitor> createInactive(QObject* parent = nullptr);

  ~GlobalPointerMonitor() override;
  GlobalPointerMonitor(const GlobalPointerMonitor&) = delete;
  GlobalPointerMonitor& operator=(const GlobalPointerMonitor&) = delete;

  // The pointer's current position, asked of the server on each call when available.
  QPointF position() const;
  bool isAvailable() const { return connection_ != nullptr; }
  // The X server's time of the latest primary-button press reported; 0 before the first one
  // and when the monitor is inactive.
  uint32_t lastPressTime() const { return lastPressTime_; }

  // For tests: from now on position() answers `position`, and pointerEvent is emitted as if
  // the pointer had done so.
  void inject(Kind kind, QPointF position);

 Q_SIGNALS:
  void pointerEvent(GlobalPointerMonitor::Kind kind, QPointF globalPosition);

 private:
  explicit GlobalPointerMonitor(QObject* parent);
  bool start(const QByteArray& display, bool useQtScreens, qreal devicePixelRatio);
  void handleEvent(const void* event);
  void flush();
  // Queries the pointer; false when the server did not answer.
  bool queryPointer(QPointF* position, bool* primaryHeld) const;
  QPointF toLogical(int x, int y) const;
  void readButtonMapping(xcb_connection_t* connection);
  uint32_t logicalButton(uint32_t physical) const;

  // Set once by start().
  std::unique_ptr<XcbConnection> connection_;
  uint8_t inputOpcode_ = 0;
  bool useQtScreens_ = false;
  qreal devicePixelRatio_ = 1;
  // Physical button n maps to logical button buttonMap_[n - 1]; empty means unchanged.
  std::vector<uint8_t> buttonMap_;

  // Events of the batch being read, reported together once the batch is read.
  bool pendingPress_ = false;
  bool pendingMotion_ = false;
  bool flushQueued_ = false;
  uint32_t lastPressTime_ = 0;

  bool injected_ = false;
  QPointF injectedPosition_;
};
