// sway's workspace switches, read from its IPC socket: the watch subscribes, tells a switch
// from other workspace news, and gives up on a peer that does not speak sway's protocol.
#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Platform/SwayWorkspaceWatch.h"

namespace {

QByteArray swayFrame(quint32 type, const QByteArray& payload) {
  QByteArray frame("i3-ipc");
  const quint32 fields[] = {quint32(payload.size()), type};
  frame.append(reinterpret_cast<const char*>(fields), sizeof(fields));
  return frame + payload;
}

class SwayWorkspaceWatchTest : public ::testing::Test {
 protected:
  SwayWorkspaceWatchTest() {
    server.listen(QString::fromStdString(dir.file("sway-ipc.sock")));
    watch = std::make_unique<SwayWorkspaceWatch>(nullptr, server.fullServerName());
  }

  // The watch's connection, once it asked to hear of workspaces.
  QLocalSocket* subscribed() {
    if (!waitUntil([&] { return server.hasPendingConnections(); }, 10000)) return nullptr;
    QLocalSocket* peer = server.nextPendingConnection();
    if (!waitUntil([&] {
          received += peer->readAll();
          return received.size() >= 14 + 13;
        }, 10000)) {
      return nullptr;
    }
    return peer;
  }

  TempDir dir;
  QLocalServer server;
  std::unique_ptr<SwayWorkspaceWatch> watch;
  QByteArray received;
};

TEST_F(SwayWorkspaceWatchTest, ReportsAFocusChangeOnly) {
  QSignalSpy switched(watch.get(), &SwayWorkspaceWatch::switched);
  QLocalSocket* peer = subscribed();
  ASSERT_TRUE(peer);
  EXPECT_EQ(received, swayFrame(2, R"(["workspace"])"));

  // The reply, other news, then a switch sent in two parts.
  peer->write(swayFrame(2, R"({"success": true})"));
  peer->write(swayFrame(0x80000000u, R"({"change": "init"})"));
  const QByteArray focus = swayFrame(0x80000000u, R"({"change": "focus", "current": {}})");
  peer->write(focus.left(9));
  peer->flush();
  peer->write(focus.mid(9));
  peer->write(swayFrame(0x80000000u, R"({"change": "rename"})"));
  EXPECT_TRUE(waitUntil([&] { return switched.count() == 1; }, 10000));
  // Later news after the switch are read too, and are no switch.
  peer->write(focus);
  EXPECT_TRUE(waitUntil([&] { return switched.count() == 2; }, 10000));
}

TEST_F(SwayWorkspaceWatchTest, LeavesAPeerThatSpeaksSomethingElse) {
  QSignalSpy switched(watch.get(), &SwayWorkspaceWatch::switched);
  QLocalSocket* peer = subscribed();
  ASSERT_TRUE(peer);
  peer->write(QByteArray("HTTP/1.1 200 OK\r\n\r\n"));
  EXPECT_TRUE(waitUntil([&] { return peer->state() == QLocalSocket::UnconnectedState; }, 10000));
  EXPECT_EQ(switched.count(), 0);
}

}  // namespace
