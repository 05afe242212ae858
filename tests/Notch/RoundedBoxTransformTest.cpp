// Rounded boxes under the transforms the views apply, at every pixel ratio, with the software
// renderer and with OpenGL, compared pixel for pixel with the same boxes painted whole.
//
// The renderer and the pixel ratio are chosen once per process, so the test runs its own
// program again for each pair, on a private X server (Mesa's llvmpipe draws OpenGL there).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Harness/ViewGrab.h"
#include "Harness/XvfbBench.h"
#include "Notch/RoundedBoxItem.h"

namespace {

constexpr char kRendererVariable[] = "TAMBERLYN_ROUNDED_BOX_RENDERER";

// The transforms, one row each.
struct Transform {
  const char* name;
  double scale;
  const char* origin;
  double shiftY;
};
const Transform kTransforms[] = {
    {"at rest", 1, "Center", 0},
    {"a drop zone lit by a drag", 1.01, "Center", 0},
    {"a pressed button", 0.97, "Center", 0},
    {"the island opening, a quarter in", 0.955, "Top", -6},
    {"the island opening, halfway", 0.97, "Top", -4},
};
constexpr int kRowHeight = 120;
constexpr int kWidth = 280;

// A card with a hairline, a capsule of a width that is no whole number of pixels, and a box
// shaded down its height. Their places are whole device pixels at every ratio, as the
// views' boxes are at rest.
constexpr char kBoxes[] = R"(
        RoundedBox {
            x: 12; y: 12; width: 148; height: 88
            radius: 12
            color: "#3050ff"
            border.width: 0.5
            border.color: "white"
        }
        RoundedBox {
            x: 168; y: 12; width: 70.4; height: 28
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.3)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.6)
        }
        RoundedBox {
            x: 176; y: 48; width: 88; height: 61.3
            radius: 16
            gradient: Gradient {
                GradientStop { position: 0; color: "#ff8000" }
                GradientStop { position: 1; color: "#2000ff" }
            }
        }
)";

QByteArray sceneQml() {
  QByteArray rows;
  for (size_t row = 0; row < std::size(kTransforms); ++row) {
    const Transform& t = kTransforms[row];
    rows += QStringLiteral(
                "    Item {\n"
                "        y: %1; width: %2; height: %3\n"
                "        scale: %4; transformOrigin: Item.%5\n"
                "        transform: Translate { y: %6 }\n")
                .arg(int(row) * kRowHeight)
                .arg(kWidth)
                .arg(kRowHeight)
                .arg(t.scale)
                .arg(QString::fromLatin1(t.origin))
                .arg(t.shiftY)
                .toUtf8();
    rows += kBoxes;
    rows += "    }\n";
  }
  return "import QtQuick\nimport Tamberlyn\nRectangle {\n    width: " + QByteArray::number(kWidth) +
         "; height: " + QByteArray::number(int(std::size(kTransforms)) * kRowHeight) +
         "\n    color: \"black\"\n" + rows + "}\n";
}

// What each device pixel of the scene may show: the box painted whole into one picture and
// laid over the black scene as a renderer lays a stretched picture, a pixel covered when its
// centre lies in the box and showing the picture's pixel under its centre. Where a centre
// falls on the line between two of the picture's pixels (or on the box's edge), renderers
// choose either side: both are accepted.
class WholeBoxes {
 public:
  explicit WholeBoxes(QSize size)
      : size_(size), accepted_(size.width() * size.height(), {kBlack}) {}

  // Adds `box`, shown over `area` of the device pixels.
  void add(const RoundedBoxItem& box, const QRectF& area, qreal ratio) {
    const QRectF drawn = RoundedBoxItem::snappedBox(box.size(), ratio);
    QImage picture((drawn.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
      QPainter painter(&picture);
      painter.scale(ratio, ratio);
      box.paint(&painter, drawn,
                std::min(box.radius(), std::min(drawn.width(), drawn.height()) / 2), ratio);
    }
    const QRect around = area.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(QPoint(), size_);
    for (int y = around.top(); y <= around.bottom(); ++y) {
      const std::vector<int> rows =
          sources((y + 0.5 - area.top()) / area.height() * picture.height(), picture.height());
      for (int x = around.left(); x <= around.right(); ++x) {
        const std::vector<int> columns =
            sources((x + 0.5 - area.left()) / area.width() * picture.width(), picture.width());
        std::vector<QRgb>& accepted = accepted_[y * size_.width() + x];
        accepted.clear();
        for (const int row : rows) {
          for (const int column : columns) {
            accepted.push_back(row < 0 || column < 0 ? kBlack
                                                     : overBlack(picture.pixel(column, row)));
          }
        }
      }
    }
  }

  // The pixels of `band` in `shown` that show none of their accepted colours within
  // `tolerance` in every channel.
  int wrongPixels(const QImage& shown, const QRect& band, int tolerance) const {
    const QImage image = shown.convertToFormat(QImage::Format_ARGB32);
    int wrong = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
      for (int x = band.left(); x <= band.right(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        const std::vector<QRgb>& accepted = accepted_[y * size_.width() + x];
        const bool right = std::any_of(accepted.begin(), accepted.end(), [&](QRgb colour) {
          return std::abs(qRed(pixel) - qRed(colour)) <= tolerance &&
                 std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
                 std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance;
        });
        if (!right) ++wrong;
      }
    }
    return wrong;
  }

 private:
  static constexpr QRgb kBlack = 0xff000000;

  // The picture's pixels (-1 for none) that a centre `at` pixels along an axis of `length`
  // may show.
  static std::vector<int> sources(double at, int length) {
    const auto inside = [&](double p) { return p >= 0 && p < length ? int(std::floor(p)) : -1; };
    const double nearestLine = std::round(at);
    if (std::abs(at - nearestLine) < 1e-3)
      return {inside(nearestLine - 0.5), inside(nearestLine + 0.5)};
    return {inside(at)};
  }

  static QRgb overBlack(QRgb premultiplied) {
    return qRgb(qRed(premultiplied), qGreen(premultiplied), qBlue(premultiplied));
  }

  QSize size_;
  std::vector<std::vector<QRgb>> accepted_;
};

// Runs in the program started again: draws the rows, and compares them with the same boxes
// painted whole.
void compareRows() {
  const bool openGl = qEnvironmentVariable(kRendererVariable) == QStringLiteral("opengl");
  if (openGl) {
    // The tests' main asked for the software renderer; no window has been made yet.
    QQuickWindow::setSceneGraphBackend(QString());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  }
  ViewScene scene(sceneQml());
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  const QImage shown = scene.grabSettled();
  ASSERT_EQ(scene.window()->rendererInterface()->graphicsApi(),
            openGl ? QSGRendererInterface::OpenGL : QSGRendererInterface::Software);
  const qreal ratio = scene.window()->effectiveDevicePixelRatio();
  ASSERT_EQ(shown.width(), std::lround(kWidth * ratio));

  WholeBoxes whole(shown.size());
  const QList<QQuickItem*> rows = scene.root()->childItems();
  ASSERT_EQ(rows.size(), qsizetype(std::size(kTransforms)));
  for (QQuickItem* row : rows) {
    for (QQuickItem* child : row->childItems()) {
      const auto* box = qobject_cast<RoundedBoxItem*>(child);
      ASSERT_TRUE(box);
      const QRectF area = box->mapRectToScene(RoundedBoxItem::snappedBox(box->size(), ratio));
      whole.add(*box, QRectF(area.topLeft() * ratio, area.bottomRight() * ratio), ratio);
    }
  }
  for (size_t row = 0; row < std::size(kTransforms); ++row) {
    SCOPED_TRACE(kTransforms[row].name);
    const QRect band(0, int(std::lround(int(row) * kRowHeight * ratio)), shown.width(),
                     int(std::lround(kRowHeight * ratio)));
    // QPainter shades a long antialiased edge a little differently from a short one, and
    // renderers round a blend in their own way: no more than 3 in a channel. A seam shows
    // the black below the box, or the box twice.
    EXPECT_EQ(whole.wrongPixels(shown, band, 3), 0);
  }
}

TEST(RoundedBoxUnderTransform, LooksAsWhenPaintedWhole) {
  if (qEnvironmentVariableIsSet(kRendererVariable)) return compareRows();
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  for (const char* renderer : {"software", "opengl"}) {
    for (const char* ratio : {"1", "1.25", "1.5", "1.75", "2"}) {
      SCOPED_TRACE(std::string(renderer) + " at " + ratio);
      QProcess child;
      QProcessEnvironment environment = bench.environment();
      environment.insert(kRendererVariable, renderer);
      environment.insert("QT_QPA_PLATFORM", "xcb");
      environment.insert("QT_SCALE_FACTOR", ratio);
      child.setProcessEnvironment(environment);
      child.setProcessChannelMode(QProcess::MergedChannels);
      child.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=RoundedBoxUnderTransform.LooksAsWhenPaintedWhole"});
      ASSERT_TRUE(child.waitForFinished(180000));
      const QByteArray output = child.readAll();
      EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    }
  }
}

}  // namespace
