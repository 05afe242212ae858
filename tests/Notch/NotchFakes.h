#pragma once

#include <QList>
#include <QPointF>
#include <QRegion>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Notch/IslandSurface.h"
#include "Notch/NotchGeometry.h"
#include "Notch/PointerSource.h"
#include "Notch/ScreenSource.h"

// Test doubles for the island's window, pointer, drags and screens.

// Records what the controller asks of the window.
struct FakeSurface final : IslandSurface {
  void place(const QRectF& rect, QScreen*) override {
    frame = rect;
    ++placements;
  }
  void setInputRegion(const QRegion& region) override { inputRegion = region; }
  void setVisibleShape(const QRegion& region) override { visibleShape = region; }
  void orderFront() override {
    visible = true;
    ++orderedFront;
  }
  void orderOut() override {
    visible = false;
    if (onOrderOut) onOrderOut();
  }
  bool isKey() const override { return key; }
  void resignKey() override {
    key = false;
    ++resignedKey;
  }
  bool hasTextFocus() const override { return textFocus; }
  bool isTextInputAt(const QPointF& p) const override { return textFieldRect.contains(p); }
  void clearTextFocus() override { textFocus = false; }
  QWindow* window() const override { return nullptr; }
  QPointF displacement() const override { return displaced; }
  QRegion openPopupsRegion() const override { return popups; }
  void closePopups(quint32 pressTime) override {
    popups = QRegion();
    ++closedPopups;
    closedForPressAt = pressTime;
  }

  QRectF frame;
  QPointF displaced;
  int placements = 0;
  QRegion inputRegion;
  QRegion visibleShape;
  bool visible = false;
  int orderedFront = 0;
  bool key = false;
  int resignedKey = 0;
  bool textFocus = false;
  QRectF textFieldRect;  // global coordinates
  QRegion popups;        // the island's open menus, global coordinates
  int closedPopups = 0;
  quint32 closedForPressAt = 0;  // the press time the last closePopups() was given
  std::function<void()> onOrderOut;
};

// A pointer that is wherever the test puts it.
class FakePointer final : public PointerSource {
 public:
  QPointF position() const override {
    ++asked;
    return position_;
  }
  quint32 lastPressTime() const override { return pressTime; }
  void moveTo(QPointF p) { position_ = p; }
  // Moves the pointer and reports the event, as the desktop would.
  void send(PointerKind kind, QPointF p) {
    position_ = p;
    Q_EMIT pointerEvent(kind, p);
  }
  // How many times the position was asked for (each a round trip to a real display).
  mutable int asked = 0;
  quint32 pressTime = 0;  // the X time of the latest press, as the desktop says

 private:
  QPointF position_{-1000, -1000};
};

// A drag whose count and types the test sets.
struct FakeDrag final : DragSource {
  int changeCount() const override { return count; }
  QStringList offeredTypes() const override { return types; }
  int changeCountBefore(quint32 serverTime) const override {
    int before = 0;
    for (quint32 time : times) before += time < serverTime ? 1 : 0;
    return before;
  }
  // A new drag carrying `offered`, whose source took the selection at the X time `at`.
  void begin(QStringList offered, quint32 at = 0) {
    ++count;
    types = std::move(offered);
    times.push_back(at);
  }
  int count = 0;
  QStringList types;
  std::vector<quint32> times;
};

// Screens the test lists; emit changed() after editing them.
class FakeScreens final : public ScreenSource {
 public:
  QList<ScreenInfo> screens() const override { return list; }
  std::optional<ScreenInfo> primaryScreen() const override {
    if (primaryIndex < 0 || primaryIndex >= list.size()) return std::nullopt;
    return list[primaryIndex];
  }
  void changed() { Q_EMIT screensChanged(); }

  QList<ScreenInfo> list;
  int primaryIndex = 0;
};

// A screen at `frame` whose top panel is `panel` points high.
inline ScreenInfo makeScreen(quint32 id, QRectF frame, double panel = 32) {
  ScreenInfo screen;
  screen.id = id;
  screen.frame = frame;
  screen.visibleFrame = frame.adjusted(0, panel, 0, 0);
  return screen;
}
