// The windows' own controls (switch, buttons, drop-down, slider, check box, segmented picker):
// hover and press change their colours but never their place or size, keyboard focus shows
// as a ring around them, and the style check finds a control left in a style's plain look.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Harness/QStringPrinters.h"
#include "Harness/StyleCheck.h"
#include "Harness/ViewGrab.h"

namespace {

// Every control on the settings window's card grey.
const QByteArray kControls = R"(
import QtQuick
import Tamberlyn
Rectangle {
    width: 360; height: 420; color: DS.cardSurface
    Column {
        x: 40; y: 30; spacing: 16
        DSButton { objectName: "button"; text: "Check Now" }
        DSButton { objectName: "prominent"; prominent: true; text: "Continue" }
        DSButton { objectName: "plain"; plain: true; text: "Back" }
        DSButton { objectName: "symbol"; plain: true; symbol: "ellipsis.circle" }
        DSSwitch { objectName: "switch" }
        DSCheckBox { objectName: "checkBox" }
        DSDropDown { objectName: "dropDown"; width: 180; model: ["One", "Two"] }
        DSSlider { objectName: "slider"; value: 0.3 }
        DSSegmented { choices: ["Black", "Glass"]; current: 0 }
    }
}
)";

// The ring of DS.focusRing (the accent at 0.8) over the card grey.
const QColor kRing(16, 115, 213);

void keepControlGrab(const QImage& image, const QString& name) {
  ImageCheck::keepGrab(image, QStringLiteral("controls-") + name);
}

// Searches the item tree: a Repeater's delegates are not the objects' children.
QQuickItem* itemNamed(QQuickItem* from, const QString& name) {
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems()) {
    if (QQuickItem* found = itemNamed(child, name)) return found;
  }
  return nullptr;
}

QQuickItem* controlNamed(ViewScene& scene, const char* name) {
  return itemNamed(scene.root(), QString::fromLatin1(name));
}

QRectF sceneRect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Where the control and each part it draws with lie in the window, and its scale.
QList<QRectF> geometry(QQuickItem* control) {
  QList<QRectF> rects{sceneRect(control), QRectF(control->scale(), 0, 0, 0)};
  for (const char* part : {"background", "contentItem", "indicator", "handle"}) {
    if (auto* drawn = control->property(part).value<QQuickItem*>()) {
      rects << sceneRect(drawn) << QRectF(drawn->scale(), 0, 0, 0);
    }
  }
  return rects;
}

bool sameGeometry(const QList<QRectF>& a, const QList<QRectF>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (std::abs(a[i].x() - b[i].x()) > 0.5 || std::abs(a[i].y() - b[i].y()) > 0.5 ||
        std::abs(a[i].width() - b[i].width()) > 0.5 ||
        std::abs(a[i].height() - b[i].height()) > 0.5) {
      return false;
    }
  }
  return true;
}

// The pixels of the focus ring's colour in a band around `rect`, outside it.
int ringPixels(const QImage& image, const QRectF& rect) {
  const QRect inner = rect.toAlignedRect();
  const QRect outer = inner.adjusted(-5, -5, 5, 5);
  int count = 0;
  for (int y = outer.top(); y <= outer.bottom(); ++y) {
    for (int x = outer.left(); x <= outer.right(); ++x) {
      if (!inner.contains(x, y) && ImageCheck::close(ImageCheck::colorAt(image, {x, y}), kRing, 14))
        ++count;
    }
  }
  return count;
}

TEST(WindowControls, HoverAndPressChangeColoursButNeverPlaceOrSize) {
  struct Case {
    const char* name;
    bool hoverShows;  // the pointer over it changes how it looks
    bool plainly;     // hover, and press after it, each change it plainly (the buttons)
  };
  const Case cases[] = {
      {"button", true, true},    {"prominent", true, true}, {"plain", true, true},
      {"symbol", true, true},    {"switch", true, false},   {"checkBox", true, false},
      {"dropDown", true, false}, {"slider", false, false},  {"segment-Glass", true, false}};
  // Plainly: some channel of some pixel moves by this much, as on the island's buttons.
  constexpr int kPlainly = 16;
  ViewScene scene(kControls);
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QQuickItem* control = controlNamed(scene, c.name);
    ASSERT_TRUE(control);
    // A slider is pressed on its knob, which then stays where it is.
    auto* handle = control->property("handle").value<QQuickItem*>();
    const QPoint centre = sceneRect(handle ? handle : control).center().toPoint();
    QTest::mouseMove(scene.window(), {5, 5});
    const QImage resting = scene.grabSettled();
    const QList<QRectF> before = geometry(control);

    QTest::mouseMove(scene.window(), centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->property("hovered").toBool(); }, 10000));
    const QImage hovered = scene.grabSettled();
    keepControlGrab(hovered, QStringLiteral("hover-%1").arg(c.name));
    EXPECT_TRUE(sameGeometry(geometry(control), before)) << "hovered";
    EXPECT_EQ(!ImageCheck::similar(resting, hovered, 4, 0), c.hoverShows);
    if (c.plainly) {
      EXPECT_GE(ImageCheck::compare(resting, hovered).largestDelta, kPlainly);
    }

    QTest::mousePress(scene.window(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(control->property("pressed").toBool());
    const QImage pressed = scene.grabSettled();
    keepControlGrab(pressed, QStringLiteral("press-%1").arg(c.name));
    if (c.plainly) {
      EXPECT_GE(ImageCheck::compare(hovered, pressed).largestDelta, kPlainly);
    }
    EXPECT_TRUE(sameGeometry(geometry(control), before)) << "pressed";
    QTest::mouseRelease(scene.window(), Qt::LeftButton, Qt::NoModifier, centre);
    scene.grabSettled();
    EXPECT_TRUE(sameGeometry(geometry(control), before)) << "released";
    if (QObject* popup = control->property("popup").value<QObject*>()) {
      EXPECT_TRUE(popup->property("visible").toBool()) << "a click opens the list";
      QMetaObject::invokeMethod(popup, "close");
    }
  }
}

TEST(WindowControls, KeyboardFocusShowsARingAroundEachControlInTabOrder) {
  ViewScene scene(kControls);
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  scene.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(scene.window()));
  const char* order[] = {"button", "prominent", "plain",  "symbol",       "switch",
                         "checkBox", "dropDown", "slider", "segment-Black", "segment-Glass"};
  for (const char* name : order) {
    QQuickItem* control = controlNamed(scene, name);
    ASSERT_TRUE(control) << name;
    EXPECT_EQ(ringPixels(scene.grabSettled(), sceneRect(control)), 0) << name;
  }
  for (const char* name : order) {
    SCOPED_TRACE(name);
    QQuickItem* control = controlNamed(scene, name);
    const QList<QRectF> before = geometry(control);
    QTest::keyClick(scene.window(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasActiveFocus(); }, 10000));
    const QImage image = scene.grabSettled();
    keepControlGrab(image, QStringLiteral("focus-%1").arg(name));
    // A slider's ring goes round its knob.
    auto* handle = control->property("handle").value<QQuickItem*>();
    const QRectF ringed = sceneRect(handle ? handle : control);
    EXPECT_GT(ringPixels(image, ringed), 2 * (ringed.width() + ringed.height()));
    EXPECT_TRUE(sameGeometry(geometry(control), before));
  }
}

TEST(WindowControls, StyleCheckFindsPlainStyledControlsOnly) {
  ViewScene plain(R"(
import QtQuick
import QtQuick.Controls
import Tamberlyn
Column {
    Switch { objectName: "plainSwitch" }
    ComboBox { model: ["A"]; property int extra: 1 }
    DSSwitch {}
    DSDropDown { model: ["A"] }
}
)");
  ASSERT_TRUE(plain.isReady()) << plain.errors().toStdString();
  const QStringList found = defaultStyledControls(plain.root());
  EXPECT_EQ(found.size(), 2) << found.join('\n').toStdString();
  EXPECT_TRUE(found.join(' ').contains("Switch \"plainSwitch\"")) << found.join('\n').toStdString();

  ViewScene own(kControls);
  ASSERT_TRUE(own.isReady()) << own.errors().toStdString();
  EXPECT_TRUE(defaultStyledControls(own.root()).isEmpty());
}

}  // namespace
