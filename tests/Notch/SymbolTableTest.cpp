/*
 * Checks the symbol table from three sides: by lookup against the font file itself, by drawing
 * through QML, and by counting the pixels of an icon. Every test skips when the font file is
 * missing, since nothing here can be judged without it. The lookups go from a name to a code point
 * to a glyph, with one shared fallback code point for names the table does not know. The drawing
 * tests look at colour and extent only, so they do not depend on the exact outline of a glyph.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QRawFont>

#include "Notch/SymbolTable.h"
#include "Harness/ViewGrab.h"

namespace {

// Every name the views use draws a glyph the font really has.
TEST(SymbolTable, EveryNameResolvesToAGlyphOfTheFont) {
  if (!QFileInfo::exists(SymbolTable::fontPath())) GTEST_SKIP() << "the symbol font is missing";
  ASSERT_FALSE(SymbolTable::loadFont().isEmpty());
  // QRawFont opens the file directly and does no font substitution, so a glyph missing from the
  // file cannot be covered up by another installed font.
  const QRawFont font(SymbolTable::fontPath(), 24);
  ASSERT_TRUE(font.isValid());
  const QStringList names = SymbolTable::names();
  // This list is checked in one direction: each entry must be in the table, which may hold more.
  // The loop after it then checks whatever the table offers.
  for (const char* used : {"xmark",
                           "checkmark",
                           "gearshape",
                           "tray.full",
                           "house",
                           "sparkles",
                           "play.fill",
                           "pause.fill",
                           "forward.fill",
                           "backward.fill",
                           "speaker.wave.2.fill",
                           "sun.max.fill",
                           "battery.100",
                           "calendar",
                           "doc",
                           "folder",
                           "arrow.up.right",
                           "terminal",
                           "eye.slash",
                           "chevron.left",
                           "chevron.right",
                           "headphones",
                           "keyboard",
                           "hand.raised.fill",
                           "checklist",
                           "info.circle",
                           "envelope",
                           "power",
                           "arrow.down.circle"}) {
    EXPECT_TRUE(names.contains(used)) << used;
  }
  for (const QString& name : names) {
    EXPECT_TRUE(SymbolTable::contains(name)) << name.toStdString();
    // The font has a glyph for the fallback too, so the glyph check below would also pass for a
    // name that resolves to it. This line rules that out.
    EXPECT_NE(SymbolTable::codePoint(name), SymbolTable::kFallback) << name.toStdString();
    EXPECT_TRUE(font.supportsCharacter(SymbolTable::codePoint(name))) << name.toStdString();
  }
  EXPECT_TRUE(font.supportsCharacter(SymbolTable::kFallback));
}

TEST(SymbolTable, UnknownNamesDrawAVisibleFallback) {
  if (!QFileInfo::exists(SymbolTable::fontPath())) GTEST_SKIP() << "the symbol font is missing";
  EXPECT_FALSE(SymbolTable::contains("no.such.symbol"));
  EXPECT_EQ(SymbolTable::codePoint("no.such.symbol"), SymbolTable::kFallback);
  EXPECT_EQ(SymbolTable::codePoint(""), SymbolTable::kFallback);

  // The known name goes through the same scene as a control: if it fails too, the fault lies in
  // the drawing and not in the fallback.
  for (const char* name : {"play.fill", "no.such.symbol"}) {
    ViewScene scene(QByteArray("import QtQuick\nimport Tamberlyn\n"
                               "Rectangle { width: 40; height: 40; color: 'black'\n"
                               "  Symbol { anchors.centerIn: parent; size: 24; name: '") +
                    name + "' } }");
    ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
    // Something white is drawn in the middle: the glyph, not an empty box or nothing.
    const QRect drawn = ImageCheck::boundsOf(scene.grabSettled(), Qt::white, 60);
    // Eight pixels each way, a third of the symbol's size of 24, rule out a stray speck or a thin
    // line.
    EXPECT_GE(drawn.width(), 8) << name;
    EXPECT_GE(drawn.height(), 8) << name;
  }
}

// Pixels of `image` that are drawn (mostly opaque), and how many of those are light.
struct SymbolInk {
  int drawn = 0;
  int light = 0;
};

SymbolInk symbolInkOf(const QImage& image) {
  SymbolInk ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      // Partly transparent edge pixels are left out, because qGray ignores alpha and would count
      // them by colour as if they were solid.
      if (qAlpha(pixel) < 200) continue;
      ++ink.drawn;
      if (qGray(pixel) > 128) ++ink.light;
    }
  }
  return ink;
}

TEST(SymbolTable, IconDrawsTheGlyphInTheRowsColoursAtOneAndTwoTimes) {
  if (!QFileInfo::exists(SymbolTable::fontPath())) GTEST_SKIP() << "the symbol font is missing";
  const QIcon icon = SymbolTable::icon("gearshape", Qt::black, Qt::white);
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.name().isEmpty()) << "drawn, not named";

  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const int pixels = 16 * scale;
    const QImage normal = icon.pixmap(QSize(16, 16), scale).toImage();
    ASSERT_EQ(normal.size(), QSize(pixels, pixels));
    const SymbolInk plain = symbolInkOf(normal);
    // A gear fills a good part of its square, never all of it.
    EXPECT_GT(plain.drawn, pixels * pixels / 8);
    // At one time the picture has 256 pixels, so between 32 and 192 must be drawn; at two times it
    // has 1024, so between 128 and 768.
    EXPECT_LT(plain.drawn, pixels * pixels * 3 / 4);
    EXPECT_EQ(plain.light, 0);

    // A highlighted row draws it light.
    const SymbolInk active =
        symbolInkOf(icon.pixmap(QSize(16, 16), scale, QIcon::Active).toImage());
    // Every drawn pixel must be light. An empty picture would pass this with 0 equal to 0, so the
    // count below is needed as well.
    EXPECT_EQ(active.light, active.drawn);
    EXPECT_GT(active.drawn, pixels * pixels / 8);
  }
}

}  // namespace
