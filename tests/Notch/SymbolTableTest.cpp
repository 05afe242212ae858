#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRawFont>

#include "Notch/SymbolTable.h"
#include "Harness/ViewGrab.h"

namespace {

// Every name the views use draws a glyph the font really has.
TEST(SymbolTable, EveryNameResolvesToAGlyphOfTheFont) {
  if (!QFileInfo::exists(SymbolTable::fontPath())) GTEST_SKIP() << "the symbol font is missing";
  ASSERT_FALSE(SymbolTable::loadFont().isEmpty());
  const QRawFont font(SymbolTable::fontPath(), 24);
  ASSERT_TRUE(font.isValid());
  const QStringList names = SymbolTable::names();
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
                           "hand.raised.fill"}) {
    EXPECT_TRUE(names.contains(used)) << used;
  }
  for (const QString& name : names) {
    EXPECT_TRUE(SymbolTable::contains(name)) << name.toStdString();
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

  for (const char* name : {"play.fill", "no.such.symbol"}) {
    ViewScene scene(QByteArray("import QtQuick\nimport Tamberlyn\n"
                               "Rectangle { width: 40; height: 40; color: 'black'\n"
                               "  Symbol { anchors.centerIn: parent; size: 24; name: '") +
                    name + "' } }");
    ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
    // Something white is drawn in the middle: the glyph, not an empty box or nothing.
    const QRect drawn = ImageCheck::boundsOf(scene.grabSettled(), Qt::white, 60);
    EXPECT_GE(drawn.width(), 8) << name;
    EXPECT_GE(drawn.height(), 8) << name;
  }
}

}  // namespace
