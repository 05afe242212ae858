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

}  // namespace
