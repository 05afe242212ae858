#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// Shows one view of the application's QML module in an offscreen window drawn by Qt Quick's
// software renderer, and grabs what it draws. Main thread only.
class ViewGrab {
 public:
  // `qml` is the text of a QML document that may import QtQuick and Tamberlyn; its root item
  // is shown at the window's top-left corner over a black window of `size`, with
  // `properties` set before it completes (required properties too).
  ViewGrab(const QString& qml, QSize size, const QVariantMap& properties = {});
  ~ViewGrab();
  ViewGrab(const ViewGrab&) = delete;
  ViewGrab& operator=(const ViewGrab&) = delete;

  // The load's errors; empty when the view was made.
  const QString& errors() const { return errors_; }
  QQuickItem* root() const { return root_; }
  // What the window shows now.
  QImage grab() const;
  // Writes `image` to /tmp/<name>.png when TAMBERLYN_SAVE_GRABS is set, for a person to look at.
  static void keep(const QImage& image, const QString& name);

 private:
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* root_ = nullptr;  // owned by window_'s content item
  QString errors_;
};

// The smallest rectangle of `area` holding every pixel that `match` accepts; null when none.
QRect boundingBox(const QImage& image, const std::function<bool(QColor)>& match, QRect area = {});
// Whether two colours differ by at most `tolerance` in each of red, green and blue.
bool near(QColor a, QColor b, int tolerance = 12);
