/*
 * Renders the battery ring and the device glyph in small QML scenes and checks the pixels, then
 * checks how a device's product and colour numbers lead to a picture. The ring tests wait for the
 * fill animation before they count coloured pixels, since a grab taken earlier would show a
 * partial arc. The picture tests need no scene: their fixture swaps the resource lookup for an
 * in-memory map and records the names asked for. That lookup is shared by the whole process, so
 * the fixture clears it again at the end.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include "Design/StatusColors.h"
#include "Notch/SymbolTable.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Harness/ViewGrab.h"
#include "System/DeviceArtwork.h"

namespace {

// A ring drawn four times its size on black, so that its 2.2 pt line is several pixels wide.
QByteArray ring(int level) {
  return "import QtQuick\nimport Tamberlyn\n"
         "Rectangle { width: 80; height: 80; color: 'black'\n"
         "  BatteryRing { objectName: 'ring'; scale: 4; transformOrigin: Item.TopLeft; level: " +
         QByteArray::number(level) + " } }";
}

// Pixel counts of one grab; the bottom left count is a part of the green one, not an addition to
// it.
struct Fill {
  int red = 0;
  int green = 0;
  int bottomLeftGreen = 0;
};

Fill fillOf(const QImage& image) {
  Fill fill;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor color = ImageCheck::colorAt(image, {x, y});
      if (ImageCheck::close(color, StatusColors::red(), 40)) ++fill.red;
      if (ImageCheck::close(color, StatusColors::green(), 40)) {
        ++fill.green;
        // The scene is 80 by 80, so this is its lower left quarter, which a clockwise arc from the
        // top enters only past the half.
        if (x < 40 && y >= 40) ++fill.bottomLeftGreen;
      }
    }
  }
  return fill;
}

// Loads the ring and waits until its arc has filled.
QImage filledRing(ViewScene& scene, int level) {
  QObject* item = scene.find("ring");
  if (!item) return {};
  // Level 21 gives 0.21. The level passed here must be the one the scene was built with, or the
  // wait runs out its time. The 0.003 tolerance keeps neighbouring percentages apart.
  const double target = std::clamp(level / 100.0, 0.0, 1.0);
  waitUntil([&] { return std::abs(item->property("shown").toDouble() - target) < 0.003; });
  return scene.grabSettled();
}

TEST(BatteryRing, IsRedAtTwentyGreenAboveAndClosesAtFull) {
  ViewScene low(ring(20)), ok(ring(21)), full(ring(100)), empty(ring(0));
  ASSERT_TRUE(low.isReady()) << low.errors().toStdString();
  const Fill lowFill = fillOf(filledRing(low, 20));
  EXPECT_GT(lowFill.red, 20);
  EXPECT_EQ(lowFill.green, 0);

  // 21 % of a turn is about 76 degrees, short of the first quarter's 90.
  const Fill okFill = fillOf(filledRing(ok, 21));
  EXPECT_GT(okFill.green, 20);
  EXPECT_EQ(okFill.bottomLeftGreen, 0) << "a fifth of the ring stays in the top right";

  const QImage fullImage = filledRing(full, 100);
  EXPECT_GT(fillOf(fullImage).bottomLeftGreen, 20);

  const QImage emptyImage = filledRing(empty, 0);
  const Fill emptyFill = fillOf(emptyImage);
  EXPECT_EQ(emptyFill.red + emptyFill.green, 0);
  EXPECT_EQ(empty.find("batteryRingLabel")->property("text").toString(), "0");
}

TEST(BatteryRing, FillsAgainEachTimeItComesOnScreen) {
  ViewScene scene(ring(60));
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  QObject* item = scene.find("ring");
  filledRing(scene, 60);
  item->setProperty("visible", false);
  // Hiding drops the fill to zero at once, and showing starts from there; the growth needs the
  // event loop, which the last wait runs.
  EXPECT_EQ(item->property("shown").toDouble(), 0.0);
  item->setProperty("visible", true);
  EXPECT_EQ(item->property("shown").toDouble(), 0.0);
  EXPECT_TRUE(waitUntil([&] { return item->property("shown").toDouble() > 0.55; }));
}

TEST(DeviceGlyph, WithoutAPictureShowsTheDevicesSymbol) {
  ViewScene scene(
      "import QtQuick\nimport Tamberlyn\n"
      "Rectangle { width: 80; height: 80; color: 'black'\n"
      "  DeviceGlyph { objectName: 'glyph'; anchors.centerIn: parent; scale: 4;\n"
      "    symbol: 'airpodspro' } }");
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  QObject* symbol = scene.find("deviceGlyphSymbol");
  ASSERT_TRUE(symbol);
  EXPECT_TRUE(symbol->property("visible").toBool());
  EXPECT_EQ(symbol->property("text").toString(), SymbolTable::glyph("airpodspro"));
  // The item's scale of 4 enlarges the drawing but leaves the font's own size at 12.
  EXPECT_EQ(symbol->property("font").value<QFont>().pixelSize(), 12);
  const QImage image = scene.grabSettled();
  EXPECT_GT(ImageCheck::countOf(image, Qt::white, 40), 10);
}

TEST(DeviceGlyph, APictureIsShownTwentyTwoHigh) {
  TempDir dir;
  QImage picture(40, 20, QImage::Format_ARGB32);
  picture.fill(QColor(0, 0, 255));
  const QString path = QString::fromStdString(dir.file("device.png"));
  ASSERT_TRUE(picture.save(path));
  ViewScene scene(
      "import QtQuick\nimport Tamberlyn\n"
      "Rectangle { width: 80; height: 40; color: 'black'\n"
      "  DeviceGlyph { anchors.centerIn: parent; artwork: 'file://" +
      path.toUtf8() + "' } }");
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  QImage image;
  // The picture may appear after the scene is ready, so grabs repeat until its height fits. The
  // last grab is kept, so that a timeout still reports the size measured.
  waitUntil([&] {
    image = scene.grab();
    return ImageCheck::boundsOf(image, QColor(0, 0, 255), 20).height() == 22;
  });
  const QRect bounds = ImageCheck::boundsOf(image, QColor(0, 0, 255), 20);
  EXPECT_EQ(bounds.height(), 22);
  // The 40 by 20 picture keeps its 2:1 shape: 22 high makes it 44 wide.
  EXPECT_EQ(bounds.width(), 44);
  EXPECT_FALSE(scene.find("deviceGlyphSymbol")->property("visible").toBool());
}

class Artwork : public ::testing::Test {
 protected:
  // The lookup captures this fixture, so it must not outlive it; the destructor replaces it.
  Artwork() {
    DeviceArtwork::setResourceLookup([this](const QString& name) {
      // Recorded before the map is searched, so names that miss count too.
      asked.push_back(name);
      if (!resources.contains(name)) return QImage();
      return resources.value(name);
    });
  }
  ~Artwork() override { DeviceArtwork::setResourceLookup({}); }

  static QImage solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
  }

  // Name and address stay the same, leaving product and colour as the only differences between
  // devices.
  static BluetoothAudioDevice device(std::optional<int> product, std::optional<int> colour = {}) {
    BluetoothAudioDevice made;
    made.name = "AirPods Pro";
    made.address = "aa:bb";
    made.productID = product;
    made.colorID = colour;
    return made;
  }

  QMap<QString, QImage> resources;
  QStringList asked;
};

TEST_F(Artwork, OnLinuxNoDeviceHasAPicture) {
  // Removes the fixture's lookup, so the map plays no part here.
  DeviceArtwork::setResourceLookup({});
  EXPECT_TRUE(DeviceArtwork::image(device(8206)).isNull());
  EXPECT_TRUE(DeviceArtwork::image(device(8202, 3)).isNull());
}

TEST_F(Artwork, EarbudsAreComposedOnceFromTheirTwoHalves) {
  resources["B788_airpod_left"] = solid(100, 50, Qt::red);
  resources["B788_airpod_right"] = solid(100, 40, Qt::blue);
  const QImage pair = DeviceArtwork::image(device(8206));
  // The widths add up to 200, so 178 means an overlap of 22: the right half starts at x 78. It is
  // 40 high in a picture of 50, so it starts at y 10, and (90, 5) still shows the left one.
  EXPECT_EQ(pair.size(), QSize(178, 50));
  EXPECT_EQ(pair.pixelColor(10, 49), QColor(Qt::red));
  EXPECT_EQ(pair.pixelColor(90, 49), QColor(Qt::blue)) << "the right bud overlaps the left";
  EXPECT_EQ(pair.pixelColor(90, 5), QColor(Qt::red)) << "both stand on the bottom edge";
  EXPECT_EQ(DeviceArtwork::image(device(8228)), pair);
  // Both products share one picture: two names asked in all means the second call looked nothing
  // up.
  EXPECT_EQ(asked.size(), 2);
}

TEST_F(Artwork, AColourFallsBackToTheDefaultPicture) {
  resources["B515d-Default"] = solid(10, 10, Qt::gray);
  EXPECT_EQ(DeviceArtwork::image(device(8202, 3)).pixelColor(0, 0), QColor(Qt::gray));
  // Added after the fallback was already served: the colour's own picture must still win on the
  // next call, so a fallback may not be remembered as that colour's answer.
  resources["B515d-3"] = solid(10, 10, Qt::green);
  EXPECT_EQ(DeviceArtwork::image(device(8202, 3)).pixelColor(0, 0), QColor(Qt::green));
  EXPECT_TRUE(DeviceArtwork::image(device(8203)).isNull());
  EXPECT_TRUE(DeviceArtwork::image(device(std::nullopt)).isNull());
}

}  // namespace
