// The outside benchmark's yardstick: the smallest Qt Quick program that does what the island
// does on screen, run on the same X server, compositor and renderer. A frameless,
// override-redirect, translucent window at the top centre holding one black rounded
// rectangle. Its standard input drives it, one command a line:
//   open W H    the window grows to W × H and the rectangle grows into it on a 0.3 s spring
//   close W H   the rectangle shrinks back and the window then shrinks to W × H
//   second W H  a second, ordinary window of W × H shows (as a settings window would)
// Arguments: the closed size, W H. Whatever cannot be parsed is ignored.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>

namespace {

const char* const kIsland = R"(
import QtQuick
Window {
    property real islandWidth: 200
    property real islandHeight: 32
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.BypassWindowManagerHint
           | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    title: "tamberlyn-baseline"
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: islandWidth
        height: islandHeight
        radius: 12
        color: "black"
        Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
    }
}
)";

const char* const kSecond = R"(
import QtQuick
Window {
    title: "tamberlyn-baseline-second"
    color: "#202020"
    Rectangle { anchors.fill: parent; anchors.margins: 20; radius: 8; color: "#303030" }
}
)";

void place(QWindow* window, int width, int height) {
  window->setGeometry((1440 - width) / 2, 0, width, height);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int closedWidth = argc > 2 ? atoi(argv[1]) : 240;
  const int closedHeight = argc > 2 ? atoi(argv[2]) : 40;
  QQmlEngine engine;
  QQmlComponent islandComponent(&engine);
  islandComponent.setData(kIsland, QUrl());
  auto* island = qobject_cast<QQuickWindow*>(islandComponent.create());
  if (!island) return 1;
  place(island, closedWidth, closedHeight);
  island->setProperty("islandWidth", closedWidth);
  island->setProperty("islandHeight", closedHeight);
  island->show();

  QQmlComponent secondComponent(&engine);
  QQuickWindow* second = nullptr;
  QTimer shrink;
  shrink.setSingleShot(true);
  QSize closed(closedWidth, closedHeight);
  QObject::connect(&shrink, &QTimer::timeout, [&] { place(island, closed.width(), closed.height()); });

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      app.quit();
      return;
    }
    pending.append(buffer, got);
    while (pending.contains('\n')) {
      const int end = pending.indexOf('\n');
      const QList<QByteArray> words = pending.left(end).split(' ');
      pending.remove(0, end + 1);
      if (words.size() != 3) continue;
      const int width = words[1].toInt();
      const int height = words[2].toInt();
      if (words[0] == "open") {
        shrink.stop();
        place(island, width, height);
        island->setProperty("islandWidth", width);
        island->setProperty("islandHeight", height);
      } else if (words[0] == "close") {
        closed = QSize(width, height);
        island->setProperty("islandWidth", width);
        island->setProperty("islandHeight", height);
        shrink.start(350);
      } else if (words[0] == "second" && !second) {
        secondComponent.setData(kSecond, QUrl());
        second = qobject_cast<QQuickWindow*>(secondComponent.create());
        if (second) {
          second->resize(width, height);
          second->show();
        }
      }
    }
  });
  return app.exec();
}
