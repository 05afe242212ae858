#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// Renders QML offscreen with Qt Quick's software renderer and grabs it as an image, for
// tests of what a view draws. The window is transparent: pixels no item covers have alpha 0.
// Main thread only; the software renderer must be chosen before the process's first Qt Quick
// window: the Qt tests' main does so (useSoftwareRenderer() for other programs).
class ViewScene {
 public:
  static void useSoftwareRenderer();

  // Loads `qml`, QML source in which `import QtQuick` and `import Tamberlyn` resolve. The root
  // item is laid out at `size`; when `size` is empty it keeps the size it gives itself (or its
  // implicit size).
  explicit ViewScene(const QByteArray& qml, QSize size = {});
  ~ViewScene();
  ViewScene(const ViewScene&) = delete;
  ViewScene& operator=(const ViewScene&) = delete;

  bool isReady() const { return root_ != nullptr; }
  // The load errors, empty when it loaded.
  QString errors() const { return errors_; }
  QQuickItem* root() const { return root_; }
  QQuickWindow* window() const { return window_.get(); }
  QQmlEngine& engine() const { return *engine_; }
  // The first object below the root with this objectName, or null.
  QObject* find(const QString& objectName) const;

  // What the window shows now.
  QImage grab() const;
  // Grabs until two grabs in a row are equal (running animations have ended), up to `ms`.
  QImage grabSettled(int ms = 10000) const;

 private:
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQmlComponent> component_;
  QQuickItem* root_ = nullptr;
  QString errors_;
};

// Checks of rendered images by geometry and colour, with tolerances; no byte-for-byte goldens.
namespace ImageCheck {

struct Difference {
  int differingPixels = 0;  // pixels with some channel (alpha included) off by more than allowed
  double fraction = 0;      // differingPixels over all pixels
  int largestDelta = 0;     // the largest channel difference seen
};

// Compares two images of the same size channel by channel (unpremultiplied ARGB). Images of
// different sizes differ in every pixel.
Difference compare(const QImage& a, const QImage& b, int channelTolerance = 8);
// True when at most `maxFraction` of the pixels differ by more than `channelTolerance`.
bool similar(const QImage& a, const QImage& b, int channelTolerance = 8,
             double maxFraction = 0.005);

// The unpremultiplied colour at `point`; invalid outside the image.
QColor colorAt(const QImage& image, QPoint point);
// True when every channel, alpha included, is within `tolerance`.
bool close(const QColor& a, const QColor& b, int tolerance = 8);
// The smallest rectangle holding every pixel with alpha of at least `minAlpha`.
QRect opaqueBounds(const QImage& image, int minAlpha = 8);
// The smallest rectangle holding every pixel close to `color`.
QRect boundsOf(const QImage& image, const QColor& color, int tolerance = 8);
// How many pixels are close to `color`.
int countOf(const QImage& image, const QColor& color, int tolerance = 8);

// Keeps `image` as <folder>/<name>.png for a person to look at: the folder
// TAMBERLYN_KEEP_GRABS names, else the test's own cache folder, which no other test shares and
// which goes with the test. Nothing is written to a place other runs share.
void keepGrab(const QImage& image, const QString& name);

}  // namespace ImageCheck
