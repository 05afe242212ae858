// Help tags show text from agents and players (a usage meter's name comes from an agent's status
// line): markup in it stays text, and nothing it names is fetched.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "Harness/ViewGrab.h"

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

}  // namespace
