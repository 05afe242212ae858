#pragma once

#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QVariantMap>
#include <functional>
#include <memory>

// Off-screen grabs of the island's views on Qt Quick's software renderer, and the checks the
// tests make on them: sizes, bounding boxes and sampled colours within a tolerance, never
// byte for byte. Main thread.
class ClosedGrab {
 public:
  // The window's background: a mid grey that none of the island's colours is.
  static const QColor kBackdrop;

  // Creates `qml` (a component whose root is an Item) with `properties` in a window of the
  // root item's size and shows it. Fails the test when the component has errors.
  ClosedGrab(const QString& qml, const QVariantMap& properties);
  ~ClosedGrab();

  QQuickItem* root() const { return root_; }
  QQuickWindow* window() const { return window_.get(); }
  // Renders a frame and returns it.
  QImage grab();
  // Waits until a grab satisfies `check` (animations settle on their own time).
  bool grabUntil(const std::function<bool(const QImage&)>& check, int ms = 10000);

  // The bounding box of the pixels that differ from the backdrop by more than a tolerance.
  static QRect contentBox(const QImage& image, QRect within = {});
  // Pixels within `area` whose colour is within `tolerance` (per channel, 0-255) of `color`.
  static int countNear(const QImage& image, QRect area, QColor color, int tolerance = 40);
  // Saves the grab as <name>.png in the folder TAMBERLYN_KEEP_GRABS names, when it is set,
  // for a person to look at.
  static void keep(const QImage& image, const QString& name);

 private:
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* root_ = nullptr;
};
