#pragma once

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

// Draws one view of the application's QML module in an offscreen window with Qt Quick's
// software renderer and grabs it, for tests that look at geometry and colours. Main thread.
class AgentViewGrab {
 public:
  // Loads qrc:/Tamberlyn/<path> with `properties`, `width` wide on a black window; the height
  // follows the view's implicit height. Check ok() before use.
  AgentViewGrab(const QString& path, const QVariantMap& properties, int width = 600);
  ~AgentViewGrab();

  bool ok() const { return root_ != nullptr; }
  const QString& errors() const { return errors_; }
  QQuickItem* root() const { return root_; }
  QQuickWindow* window() const { return window_.get(); }

  // Lets bindings, layouts and the scene settle, then grabs the window.
  QImage grab();
  // Saves the last grab as agentviews-<name>.png in the test's own cache folder, or in the
  // folder TAMBERLYN_KEEP_GRABS names (which outlives the test) for a person to look at.
  void save(const QString& name) const;

  // The items below `from` (depth first) whose `property` equals `value`.
  static QList<QQuickItem*> itemsWith(QQuickItem* from, const char* property,
                                      const QVariant& value);
  // The first Text-like item whose "text" is exactly `text`; null when none.
  static QQuickItem* textItem(QQuickItem* from, const QString& text);
  // The AgentsButton titled `title` that is visible; null when none.
  static QQuickItem* button(QQuickItem* from, const QString& title);
  // How many AgentsButtons titled `title` are visible.
  static int visibleButtons(QQuickItem* from, const QString& title);
  // `item`'s rectangle in the window.
  static QRect rectIn(const QQuickItem* item);
  // The bounding box of the pixels in `area` that `matches` accepts; empty when none.
  QRect boxOf(const QRect& area, const std::function<bool(QColor)>& matches) const;
  QColor pixel(int x, int y) const { return image_.pixelColor(x, y); }
  const QImage& image() const { return image_; }

 private:
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* root_ = nullptr;  // deleted before window_, though its content item parents it
  QString errors_;
  QImage image_;
};

// Colour tests with room for antialiasing and blending.
bool isOrangeish(QColor c);  // red well above blue, clearly lit
bool isGreenish(QColor c);
bool isBright(QColor c);  // near white text
