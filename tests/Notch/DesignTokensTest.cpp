/*
 * Checks the colours and fonts that the QML name DS exposes against fixed expected values. Before
 * each test the fixture builds a small QML object whose ds property refers to DS, then keeps that
 * reference as a plain QObject. The tests read tokens from it by property name, so they see what
 * QML code would see.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

#include "ViewsModule.h"

namespace {

class DesignTokens : public ::testing::Test {
 protected:
  void SetUp() override {
    ViewsModule::addTo(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tamberlyn\nQtObject { property var ds: DS }",
                      QUrl("qrc:/DesignTokensTest.qml"));
    holder.reset(component.create());
    // A fatal failure here keeps the test body from running, so tokens is not null there.
    ASSERT_TRUE(holder) << component.errorString().toStdString();
    tokens = holder->property("ds").value<QObject*>();
    ASSERT_TRUE(tokens);
  }
  // An unknown name raises no error: it yields an invalid colour, which reads as black.
  QColor color(const char* name) const { return tokens->property(name).value<QColor>(); }
  QFont font(const char* name) const { return tokens->property(name).value<QFont>(); }

  QQmlEngine engine;
  // Declared after the engine, so destroyed before it.
  std::unique_ptr<QObject> holder;
  QObject* tokens = nullptr;
};

TEST_F(DesignTokens, ColoursAreWhiteAtFixedOpacitiesAndOneRed) {
  const std::pair<const char*, qreal> whites[] = {
      {"primary", 1.0}, {"secondary", 0.58}, {"tertiary", 0.36},   {"quaternary", 0.18},
      {"fill", 0.07},   {"fillHover", 0.11}, {"fillStrong", 0.16}, {"hairline", 0.08}};
  for (const auto& [name, opacity] : whites) {
    const QColor c = color(name);
    // rgb() reports alpha as 255, so the mask leaves only red, green and blue.
    EXPECT_EQ(c.rgb() & 0xFFFFFF, 0xFFFFFFu) << name;
    // The tolerance admits rounding to 8 bits: 0.58 stored as 148/255 reads 0.5804.
    EXPECT_NEAR(c.alphaF(), opacity, 0.003) << name;
  }
  const QColor red = color("calendarRed");
  EXPECT_NEAR(red.redF(), 1.0, 0.003);
  EXPECT_NEAR(red.greenF(), 0.27, 0.003);
  EXPECT_NEAR(red.blueF(), 0.23, 0.003);
  EXPECT_EQ(red.alpha(), 255);
}

TEST_F(DesignTokens, FontsHaveTheirSizesWeightsAndInstalledFamilies) {
  struct Case {
    const char* name;
    int pixelSize;
    QFont::Weight weight;
    bool monospaced;
  };
  const Case cases[] = {
      {"title", 13, QFont::DemiBold, false}, {"body", 12, QFont::Normal, false},
      {"caption", 11, QFont::Normal, false}, {"captionEmphasis", 11, QFont::DemiBold, false},
      {"micro", 10, QFont::Medium, true},    {"eyebrow", 10, QFont::DemiBold, false},
      {"mono", 11, QFont::Normal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QFont f = font(c.name);
    EXPECT_EQ(f.pixelSize(), c.pixelSize);
    EXPECT_EQ(f.weight(), c.weight);
    // The families come from Debian packages: a missing one would fall back silently.
    const QFontInfo resolved(f);
    EXPECT_EQ(resolved.family(), c.monospaced ? "JetBrains Mono" : "Inter");
    EXPECT_EQ(resolved.fixedPitch(), c.monospaced);
  }
}

}  // namespace
