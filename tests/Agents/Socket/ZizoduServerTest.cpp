#include "Agents/Socket/ZizoduServer.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "Agents/Socket/ZizoduConnection.h"
#include "Shared/Base64.h"
#include "Harness/SocketClient.h"
#include "Harness/TempDir.h"

using nlohmann::json;

namespace {

std::string requestLine(const std::string& id, bool expectsReply, size_t padding = 0) {
  json payload = {{"hook_event_name", expectsReply ? "PermissionRequest" : "Stop"},
                  {"pad", std::string(padding, 'x')}};
  json object = {{"id", id},
                 {"agent", "claude"},
                 {"payload", Base64::encode(payload.dump())},
                 {"expectsReply", expectsReply},
                 {"context", {{"tty", "/dev/pts/1"}}}};
  return object.dump();
}

class ZizoduServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<ScopedEnv>("TAMBERLYN_SUPPORT_DIR", dir_.file("support"));
    server_ = std::make_unique<ZizoduServer>([this](std::shared_ptr<ZizoduConnection> c) {
      received_.push_back(std::move(c));
    });
    ASSERT_FALSE(server_->start());
  }

  std::string socketPath() const { return dir_.file("support/zizodu.sock"); }

  bool waitForRequests(size_t count, int timeoutMs = 5000) {
    return QTest::qWaitFor([&] { return received_.size() >= count; }, timeoutMs);
  }

  TempDir dir_;
  std::unique_ptr<ScopedEnv> env_;
  std::unique_ptr<ZizoduServer> server_;
  std::vector<std::shared_ptr<ZizoduConnection>> received_;
};

TEST_F(ZizoduServerTest, JoinsALineSplitOverSlowWrites) {
  SocketClient client;
  ASSERT_TRUE(client.connectTo(socketPath()));
  const std::string line = requestLine("SPLIT", false, 100 * 1024) + "\n";
  const size_t third = line.size() / 3;
  for (size_t start = 0; start < line.size(); start += third) {
    ASSERT_TRUE(client.send(line.substr(start, third)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(waitForRequests(1));
  EXPECT_EQ(received_[0]->request().id, "SPLIT");
}

TEST_F(ZizoduServerTest, ReadsOnlyTheFirstLine) {
  SocketClient client;
  ASSERT_TRUE(client.connectTo(socketPath()));
  ASSERT_TRUE(client.send(requestLine("FIRST", false) + "\n" + requestLine("SECOND", false) + "\n"));
  EXPECT_EQ(client.readToEnd(3000), "");  // closed at once, nothing written
  ASSERT_TRUE(waitForRequests(1));
  QTest::qWait(100);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0]->request().id, "FIRST");
}

TEST_F(ZizoduServerTest, ClosesWithoutAnswerOnBadInput) {
  struct Case {
    const char* name;
    std::string bytes;
    bool closeWriteSide;
  };
  const std::vector<Case> cases = {
      {"empty line", "\n", false},
      {"not json", "hello\n", false},
      {"undecodable request", R"({"id":"X","agent":"Claude"})" "\n", false},
      {"no newline before the end", requestLine("NONEWLINE", false), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SocketClient client;
    ASSERT_TRUE(client.connectTo(socketPath()));
    ASSERT_TRUE(client.send(c.bytes));
    if (c.closeWriteSide) shutdown(client.fd(), SHUT_WR);
    EXPECT_EQ(client.readToEnd(3000), "");
  }
  QTest::qWait(100);
  EXPECT_TRUE(received_.empty());
}

TEST_F(ZizoduServerTest, GivesUpOnSilenceAndOnOversizedLines) {
  SocketClient silent;
  ASSERT_TRUE(silent.connectTo(socketPath()));
  ASSERT_TRUE(silent.send("{\"id\":"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(silent.readToEnd(5000), "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));

  SocketClient flood;
  ASSERT_TRUE(flood.connectTo(socketPath()));
  const std::string chunk(1 << 20, 'a');
  bool sendFailed = false;
  for (int i = 0; i < 40 && !sendFailed; ++i) sendFailed = !flood.send(chunk);
  EXPECT_TRUE(sendFailed) << "the server kept reading past 32 MiB";
  QTest::qWait(100);
  EXPECT_TRUE(received_.empty());

  // The server keeps serving after both.
  SocketClient next;
  ASSERT_TRUE(next.connectTo(socketPath()));
  ASSERT_TRUE(next.send(requestLine("AFTER", false) + "\n"));
  ASSERT_TRUE(waitForRequests(1));
}

TEST_F(ZizoduServerTest, NoReplyRequestIsClosedBeforeItIsHandled) {
  SocketClient client;
  ASSERT_TRUE(client.connectTo(socketPath()));
  ASSERT_TRUE(client.send(requestLine("NOREPLY", false) + "\n"));
  // End of stream arrives without the main thread running at all.
  EXPECT_EQ(client.readToEnd(3000), "");
  ASSERT_TRUE(waitForRequests(1));
  EXPECT_TRUE(received_[0]->isFinished());
  received_[0]->reply("ignored");
}

TEST_F(ZizoduServerTest, WaitingRequestGetsExactlyOneAnswer) {
  for (const auto& text : std::vector<std::optional<std::string>>{"{\"ok\":true}\n", std::nullopt}) {
    received_.clear();
    SocketClient client;
    ASSERT_TRUE(client.connectTo(socketPath()));
    ASSERT_TRUE(client.send(requestLine("WAIT", true) + "\n"));
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_FALSE(received_[0]->isFinished());
    received_[0]->reply(text);
    received_[0]->reply("second answer");
    const auto answer = client.readToEnd(3000);
    ASSERT_TRUE(answer);
    const std::string expected =
        text ? json{{"id", "WAIT"}, {"stdout", *text}}.dump() + "\n" : "{\"id\":\"WAIT\"}\n";
    EXPECT_EQ(*answer, expected);
  }
}

TEST_F(ZizoduServerTest, BridgeClosingFirstRunsOnDisconnectOnce) {
  SocketClient client;
  ASSERT_TRUE(client.connectTo(socketPath()));
  ASSERT_TRUE(client.send(requestLine("GONE", true) + "\n"));
  ASSERT_TRUE(waitForRequests(1));
  int disconnects = 0;
  received_[0]->setOnDisconnect([&] { ++disconnects; });
  client.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return disconnects > 0; }, 3000));
  QTest::qWait(100);
  EXPECT_EQ(disconnects, 1);
  EXPECT_TRUE(received_[0]->isFinished());
  received_[0]->reply("too late");  // does nothing
}

TEST_F(ZizoduServerTest, ReleasingAWaitingConnectionEndsTheBridgesWait) {
  SocketClient client;
  ASSERT_TRUE(client.connectTo(socketPath()));
  ASSERT_TRUE(client.send(requestLine("DROPPED", true) + "\n"));
  ASSERT_TRUE(waitForRequests(1));
  received_.clear();
  EXPECT_EQ(client.readToEnd(3000), "");
}

TEST_F(ZizoduServerTest, SocketFileIsPrivateAndRemovedOnStop) {
  struct stat info {};
  ASSERT_EQ(stat(socketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir_.file("support").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  server_->stop();
  EXPECT_FALSE(std::filesystem::exists(socketPath()));
}

TEST_F(ZizoduServerTest, StopDoesNotWaitForAClientThatTrickles) {
  SocketClient trickler;
  ASSERT_TRUE(trickler.connectTo(socketPath()));
  ASSERT_TRUE(trickler.send("{"));
  // The server is reading this line once the byte has left the socket's queue.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        int unread = -1;
        return ioctl(trickler.fd(), SIOCOUTQ, &unread) == 0 && unread == 0;
      },
      5000));
  std::atomic<bool> done = false;
  std::thread feed([&] {
    for (int i = 0; i < 300 && !done && trickler.send("x"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // A complete request queued behind it is closed unread.
  SocketClient waiting;
  ASSERT_TRUE(waiting.connectTo(socketPath()));
  ASSERT_TRUE(waiting.send(requestLine("BEHIND", true) + "\n"));

  QElapsedTimer timer;
  timer.start();
  server_->stop();
  const qint64 elapsed = timer.elapsed();
  done = true;
  feed.join();
  EXPECT_LT(elapsed, 2000) << "the trickle goes on for 30 s";
  EXPECT_FALSE(server_->isListening());
  EXPECT_EQ(trickler.readToEnd(5000), "");
  EXPECT_EQ(waiting.readToEnd(5000), "");
  QTest::qWait(100);
  EXPECT_TRUE(received_.empty());
}

TEST_F(ZizoduServerTest, ReplacesAStaleFileAndLeavesAnotherServersSocket) {
  server_->stop();
  { std::ofstream(socketPath()) << "stale"; }
  ZizoduServer first([](auto) {});
  ASSERT_FALSE(first.start());
  struct stat info {};
  ASSERT_EQ(stat(socketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));

  // A second instance takes the path over; the first one quitting must not remove it.
  ZizoduServer second([](auto) {});
  ASSERT_FALSE(second.start());
  first.stop();
  EXPECT_TRUE(std::filesystem::exists(socketPath()));
  SocketClient client;
  EXPECT_TRUE(client.connectTo(socketPath()));
  second.stop();
  EXPECT_FALSE(std::filesystem::exists(socketPath()));
}

TEST(ZizoduServerStartTest, RefusesASocketPathTooLongForTheAddress) {
  TempDir dir;
  std::string support = dir.path() + "/";
  while (support.size() + std::string("/zizodu.sock").size() <= 103) support += "d";
  ScopedEnv env("TAMBERLYN_SUPPORT_DIR", support);
  ZizoduServer server([](auto) {});
  const auto error = server.start();
  ASSERT_TRUE(error);
  EXPECT_FALSE(server.isListening());

  support.pop_back();  // exactly 103 bytes
  ScopedEnv fits("TAMBERLYN_SUPPORT_DIR", support);
  ASSERT_EQ(ZizoduProtocol::socketPath().size(), 103u);
  EXPECT_FALSE(server.start());
}

}  // namespace
