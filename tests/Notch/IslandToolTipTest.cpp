// Help tags show text from agents and players (a usage meter's name comes from an agent's status
// line): markup in it stays text, and nothing it names is fetched.

#include <gtest/gtest.h>

#include <QCursor>
#include <QHostAddress>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "Harness/ViewGrab.h"
#include "Notch/WindowHoverSync.h"

namespace {

TEST(IslandToolTip, ShowsMarkupAsTextAndFetchesNothing) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QSignalSpy connections(&server, &QTcpServer::newConnection);
  const QString outside = QStringLiteral("<img src=\"http://127.0.0.1:%1/pixel.png\"> <b>BOLD</b>")
                              .arg(server.serverPort());

  ViewScene scene(QByteArray(R"(
import QtQuick
import Tamberlyn
Rectangle {
    width: 320; height: 160; color: "black"
    Item {
        width: 120; height: 20
        IslandToolTip { objectName: "tip"; shown: true; text: ")") +
                  outside.toUtf8().replace("\"", "\\\"") + R"(" }
    }
}
)");
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  QObject* tip = scene.find("tip");
  ASSERT_TRUE(tip);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, 10000));
  scene.grabSettled();
  // An image would have been asked for while the tag was laid out and drawn.
  QTest::qWait(500);
  EXPECT_EQ(connections.count(), 0) << "the help tag fetched what its text names";

  auto* text = tip->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->property("textFormat").toInt(), 0) << "not plain text";  // Text.PlainText
  EXPECT_EQ(text->property("text").toString(), outside);
}

// While a menu is open no help tag shows, wherever the pointer rests: a tag that was due would
// otherwise be drawn over the menu's rows. A menu destroyed while open lets tags show again.
TEST(IslandToolTip, HidesWhileAMenuIsOpen) {
  ViewScene scene(R"(
import QtQuick
import Tamberlyn
Rectangle {
    width: 320; height: 240; color: "black"
    property alias menuAlive: loader.active
    Item {
        width: 120; height: 20
        IslandToolTip { objectName: "tip"; shown: true; delay: 0; text: "Remove from shelf" }
    }
    Loader {
        id: loader
        y: 40
        sourceComponent: IslandMenu {
            objectName: "menu"
            IslandMenuItem { text: "Copy" }
        }
    }
}
)");
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  QObject* tip = scene.find("tip");
  ASSERT_TRUE(tip);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, 10000));

  auto* loader = scene.root()->childItems().at(1);
  QObject* menu = loader->property("item").value<QObject*>();
  ASSERT_TRUE(menu);
  QMetaObject::invokeMethod(menu, "open");
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 10000));
  EXPECT_FALSE(tip->property("visible").toBool());

  QMetaObject::invokeMethod(menu, "close");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, 10000));

  menu = loader->property("item").value<QObject*>();
  QMetaObject::invokeMethod(menu, "open");
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 10000));
  ASSERT_FALSE(tip->property("visible").toBool());
  scene.root()->setProperty("menuAlive", false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, 10000));
}

// The island's window moves and grows under a still pointer as a click opens it, and a tab
// button appears where the pointer was in the old window: neither the button nor its help tag
// take that old place for the pointer's, and a button the pointer does reach still hovers.
// The window may change while the click's button is still down, and the click that opens the
// island is taken before it reaches the window, its release too: the tag for the wrong button
// is gone once the button is released.
enum class Click { none, buttonHeld, releaseTaken };

class IslandToolTipMoved : public ::testing::TestWithParam<Click> {};

// Takes every release before the window sees it, as the island's own event monitor takes the
// click that opens it.
class ReleaseTaker : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::MouseButtonRelease;
  }
};

TEST_P(IslandToolTipMoved, NoneForAButtonTheWindowMovedUnderAStillPointer) {
  const bool buttonHeld = GetParam() != Click::none;
  ReleaseTaker taker;
  if (GetParam() == Click::releaseTaken) QCoreApplication::instance()->installEventFilter(&taker);
  ViewScene scene(R"(
import QtQuick
import Tamberlyn
Rectangle {
    width: 600; height: 100; color: "black"
    property alias buttonsShown: buttons.visible
    Row {
        id: buttons
        visible: false
        Item {
            width: 100; height: 100
            HoverHandler { id: shelfHover }
            IslandToolTip {
                objectName: "Shelf"; shown: shelfHover.hovered; delay: 0; text: "Shelf"
            }
        }
        Item {
            width: 100; height: 100
            HoverHandler { id: homeHover }
            IslandToolTip {
                objectName: "Home"; shown: homeHover.hovered; delay: 0; text: "Home"
            }
        }
    }
}
)");
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  QQuickWindow* window = scene.window();
  new WindowHoverSync(window);
  window->setGeometry(300, 100, 200, 100);
  scene.grabSettled();
  // The pointer rests 50 points into the window, on nothing.
  const QPoint pointer(350, 150);
  QCursor::setPos(pointer);
  QTest::mouseMove(window, window->mapFromGlobal(pointer));
  scene.grabSettled();
  if (buttonHeld) QTest::mousePress(window, Qt::LeftButton, {}, window->mapFromGlobal(pointer));

  // The window now starts 200 points further left: the pointer lies over "Home" (x 100…200),
  // where the window had "Shelf" before.
  window->setGeometry(200, 100, 600, 100);
  scene.root()->setProperty("buttonsShown", true);
  scene.grabSettled();
  if (buttonHeld) QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(pointer));
  QObject* shelf = scene.find("Shelf");
  QObject* home = scene.find("Home");
  ASSERT_TRUE(shelf && home);
  EXPECT_TRUE(QTest::qWaitFor([&] { return home->property("opened").toBool(); }, 10000));
  // A tag that opened while the button was down closes once it is released.
  if (buttonHeld)
    (void)QTest::qWaitFor([&] { return !shelf->property("visible").toBool(); }, 10000);
  EXPECT_FALSE(shelf->property("visible").toBool())
      << "a help tag for a button the pointer is not on";
}

INSTANTIATE_TEST_SUITE_P(, IslandToolTipMoved,
                         ::testing::Values(Click::none, Click::buttonHeld, Click::releaseTaken),
                         [](const auto& info) {
                           return info.param == Click::none         ? "NoButton"
                                  : info.param == Click::buttonHeld ? "ButtonHeld"
                                                                    : "ReleaseTaken";
                         });

}  // namespace
