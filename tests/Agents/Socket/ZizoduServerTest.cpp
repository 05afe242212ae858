#include "Agents/Socket/ZizoduServer.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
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

// Whether the server has not closed the client's connection yet (nothing to read, no end).
bool stillOpen(const SocketClient& client) {
  pollfd p{client.fd(), POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

class ZizoduServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<ScopedEnv>("TAMBERLYN_SUPPORT_DIR", dir_.file("support"));
    restart(ZizoduServer::Limits::forThisProcess());
  }

  void restart(ZizoduServer::Limits limits) {
    server_.reset();
    server_ = std::make_unique<ZizoduServer>(
        [this](std::shared_ptr<ZizoduConnection> c) { received_.push_back(std::move(c)); },
        limits);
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

// A burst that waited while the main thread was busy is handed over a slice at a time, in the
// order it came: between slices the event loop turns, so the island's frames and the display's
// events never wait for the whole burst.
TEST_F(ZizoduServerTest, ABurstReachesTheMainThreadASliceAtATime) {
  int turns = 0;
  QTimer loopTurns;
  QObject::connect(&loopTurns, &QTimer::timeout, [&] { ++turns; });
  loopTurns.start(0);
  std::vector<std::string> order;
  std::vector<int> turnOf;
  server_ = std::make_unique<ZizoduServer>([&](std::shared_ptr<ZizoduConnection> c) {
    order.push_back(c->request().id);
    turnOf.push_back(turns);
    c->reply(std::nullopt);
    // Each takes a while, as a request that opens the island and adds a row.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (std::chrono::steady_clock::now() < until) {
    }
  });
  ASSERT_FALSE(server_->start());

  constexpr int kBurst = 30;
  std::vector<std::unique_ptr<SocketClient>> clients;
  for (int i = 0; i < kBurst; ++i) {
    clients.push_back(std::make_unique<SocketClient>());
    ASSERT_TRUE(clients.back()->connectTo(socketPath()));
    ASSERT_TRUE(clients.back()->send(requestLine("R" + std::to_string(i), true) + "\n"));
    // One at a time, so that the order they came in is the order they were sent in.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The main thread was busy all along: the whole burst waits for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == size_t(kBurst); }, 5000));
  for (int i = 0; i < kBurst; ++i) EXPECT_EQ(order[size_t(i)], "R" + std::to_string(i));
  EXPECT_GT(turnOf.back(), turnOf.front()) << "the loop turned while requests still waited";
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
  // A byte every 100 ms, 300 of them: the trickle goes on for 30 s.
  constexpr int kBytes = 300;
  std::atomic<bool> done = false;
  std::atomic<int> sent = 0;
  std::thread feed([&] {
    for (int i = 0; i < kBytes && !done && trickler.send("x"); ++i) {
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  server_->stop();
  const int sentWhenStopped = sent;
  done = true;
  feed.join();
  // However slow the machine, stopping did not wait for the trickle to end.
  EXPECT_LT(sentWhenStopped, kBytes);
  EXPECT_FALSE(server_->isListening());
  EXPECT_EQ(trickler.readToEnd(5000), "");
  QTest::qWait(100);
  EXPECT_TRUE(received_.empty());
}

// Clients that send slowly, half a line or nothing hold up no one: a request sent after them
// is handed over while they are still connected, and each of them is closed, unanswered, once
// the line deadline has passed, however it keeps sending.
TEST_F(ZizoduServerTest, MisbehavingClientsHoldUpNoOneAndAreClosedAtTheDeadline) {
  ZizoduServer::Limits limits;
  limits.lineDeadline = std::chrono::milliseconds(2000);
  restart(limits);
  struct Case {
    const char* name;
    int clients;
    std::string firstBytes;
    bool trickles;  // a byte every 100 ms after the first ones, never a newline
  };
  const std::vector<Case> cases = {
      {"silent", 1, "", false},
      {"half a line", 1, requestLine("HALF", true).substr(0, 40), false},
      {"a byte at a time", 1, "{", true},
      {"fifty idle connections", 50, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    received_.clear();
    std::vector<std::unique_ptr<SocketClient>> hostile;
    for (int i = 0; i < c.clients; ++i) {
      hostile.push_back(std::make_unique<SocketClient>());
      ASSERT_TRUE(hostile.back()->connectTo(socketPath()));
      if (!c.firstBytes.empty()) {
        ASSERT_TRUE(hostile.back()->send(c.firstBytes));
      }
    }
    std::atomic<bool> done = false;
    std::thread feed([&] {
      while (c.trickles && !done && hostile.front()->send("x")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });

    SocketClient good;
    ASSERT_TRUE(good.connectTo(socketPath()));
    ASSERT_TRUE(good.send(requestLine("GOOD", true) + "\n"));
    EXPECT_TRUE(waitForRequests(1));
    for (const auto& client : hostile) EXPECT_TRUE(stillOpen(*client));
    if (!received_.empty()) received_[0]->reply();
    EXPECT_EQ(good.readToEnd(3000), "{\"id\":\"GOOD\"}\n");

    for (const auto& client : hostile) EXPECT_EQ(client->readToEnd(10000), "");
    done = true;
    feed.join();
    EXPECT_EQ(received_.size(), 1u);
  }
}

// An answer larger than a socket holds is written as its bridge reads: answering a peer that
// never reads returns at once and delays no one else's answer; the reader gets all of its
// answer, and the peer that does not read is closed without the end of its line once the
// answer's deadline has passed.
TEST_F(ZizoduServerTest, AnAnswerNobodyReadsHoldsUpNoOne) {
  const std::string large(8 * 1024 * 1024, 'a');
  SocketClient deaf;
  SocketClient reader;
  SocketClient good;
  for (auto [client, id] : {std::pair{&deaf, "DEAF"}, {&reader, "READER"}, {&good, "GOOD"}}) {
    ASSERT_TRUE(client->connectTo(socketPath()));
    ASSERT_TRUE(client->send(requestLine(id, true) + "\n"));
    ASSERT_TRUE(waitForRequests(received_.size() + 1));
  }
  std::map<std::string, std::shared_ptr<ZizoduConnection>> byId;
  for (const auto& connection : received_) byId[connection->request().id] = connection;

  byId["DEAF"]->reply(large);
  byId["READER"]->reply(large);
  byId["GOOD"]->reply();
  EXPECT_EQ(good.readToEnd(5000), "{\"id\":\"GOOD\"}\n");
  EXPECT_EQ(reader.readToEnd(5000), json({{"id", "READER"}, {"stdout", large}}).dump() + "\n");

  // The peer that does not read is let go of at the deadline, holding what its socket took.
  EXPECT_TRUE(QTest::qWaitFor([&] { return server_->openConnections() == 0; }, 20000));
  const auto cut = deaf.readToEnd(5000);
  ASSERT_TRUE(cut);
  EXPECT_LT(cut->size(), large.size());
  EXPECT_TRUE(cut->empty() || cut->back() != '\n');
}

// Connections beyond what the server may hold are closed at once and unread; a slot is free
// again once its connection finishes, whichever way it does.
TEST_F(ZizoduServerTest, TurnsAwayConnectionsBeyondItsLimit) {
  ZizoduServer::Limits limits;
  limits.maxConnections = 3;
  limits.lineDeadline = std::chrono::milliseconds(2000);
  restart(limits);
  // Two requests wait for an answer and one client says nothing: the server is full.
  std::vector<std::unique_ptr<SocketClient>> waiting;
  for (const char* id : {"W1", "W2"}) {
    waiting.push_back(std::make_unique<SocketClient>());
    ASSERT_TRUE(waiting.back()->connectTo(socketPath()));
    ASSERT_TRUE(waiting.back()->send(requestLine(id, true) + "\n"));
  }
  ASSERT_TRUE(waitForRequests(2));
  SocketClient silent;
  ASSERT_TRUE(silent.connectTo(socketPath()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_->openConnections() == 3; }, 5000));

  SocketClient turnedAway;
  ASSERT_TRUE(turnedAway.connectTo(socketPath()));
  turnedAway.send(requestLine("AWAY", true) + "\n");  // may fail: the server closed first
  EXPECT_EQ(turnedAway.readToEnd(3000), "");
  EXPECT_TRUE(stillOpen(silent));

  // Each way of finishing gives its slot back: an answer, the bridge leaving, the deadline.
  received_[0]->reply();
  waiting[1]->close();
  EXPECT_EQ(silent.readToEnd(5000), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_->openConnections() == 0; }, 5000));
  for (const char* id : {"N1", "N2", "N3"}) {
    waiting.push_back(std::make_unique<SocketClient>());
    ASSERT_TRUE(waiting.back()->connectTo(socketPath()));
    ASSERT_TRUE(waiting.back()->send(requestLine(id, true) + "\n"));
  }
  ASSERT_TRUE(waitForRequests(5));
  EXPECT_EQ(received_.size(), 5u);
  received_.clear();  // released unanswered: closed, and their slots given back
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_->openConnections() == 0; }, 5000));
}

// The open-file limit is read at each accept. When it falls below what the server holds, the
// newest waiting requests are closed unanswered (their bridges see the end of the stream and the
// main thread hears they went), new clients are turned away, and the oldest keep waiting; once
// it rises again, clients are taken again.
TEST_F(ZizoduServerTest, HandsBackTheNewestWhenTheOpenFileLimitFalls) {
  std::atomic<rlim_t> softLimit = 4096;
  ZizoduServer::Limits limits;
  limits.openFileLimit = [&] { return softLimit.load(); };
  restart(limits);
  std::vector<std::unique_ptr<SocketClient>> waiting;
  for (int i = 0; i < 5; ++i) {
    waiting.push_back(std::make_unique<SocketClient>());
    ASSERT_TRUE(waiting.back()->connectTo(socketPath()));
    ASSERT_TRUE(waiting.back()->send(requestLine("W" + std::to_string(i), true) + "\n"));
    ASSERT_TRUE(waitForRequests(size_t(i) + 1));
  }
  // The connections outlive this test's frame (the fixture keeps them): the list is shared.
  const auto handedBack = std::make_shared<std::vector<int>>();
  std::vector<int>& disconnected = *handedBack;
  for (size_t i = 0; i < received_.size(); ++i) {
    received_[i]->setOnDisconnect([handedBack, i] { handedBack->push_back(int(i)); });
  }

  // Room for 3 agent connections under a limit of 6, half of it kept for the rest.
  softLimit = 6;
  SocketClient late;
  ASSERT_TRUE(late.connectTo(socketPath()));
  late.send(requestLine("LATE", true) + "\n");  // may fail: the server closed first
  EXPECT_EQ(late.readToEnd(3000), "");
  for (int i : {3, 4}) EXPECT_EQ(waiting[size_t(i)]->readToEnd(3000), "") << i;
  ASSERT_TRUE(QTest::qWaitFor([&] { return disconnected.size() == 2; }, 3000));
  std::sort(disconnected.begin(), disconnected.end());
  EXPECT_EQ(disconnected, (std::vector<int>{3, 4}));
  for (int i : {0, 1, 2}) EXPECT_TRUE(stillOpen(*waiting[size_t(i)])) << i;
  EXPECT_EQ(server_->openConnections(), 3);

  softLimit = 4096;
  SocketClient again;
  ASSERT_TRUE(again.connectTo(socketPath()));
  ASSERT_TRUE(again.send(requestLine("AGAIN", true) + "\n"));
  ASSERT_TRUE(waitForRequests(6));
  EXPECT_EQ(received_.back()->request().id, "AGAIN");
}

// A line whose client sent all of it before the next client began goes first, whichever of
// the two the server finishes reading first: the prompt before a permission request must not
// be handled after it (it would withdraw the request).
TEST_F(ZizoduServerTest, ALineSentInFullGoesAheadOfALaterOne) {
  // Holds the server's queue at an accept while the ends of both lines arrive.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    bool holding = false;
  };
  const auto gate = std::make_shared<Gate>();
  ZizoduServer::Limits limits = ZizoduServer::Limits::forThisProcess();
  limits.lineDeadline = std::chrono::minutes(5);
  limits.openFileLimit = [gate] {
    std::unique_lock lock(gate->mutex);
    gate->holding = gate->closed;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return !gate->closed; });
    gate->holding = false;
    return rlim_t(4096);
  };
  restart(limits);
  const auto setClosed = [gate](bool closed) {
    std::lock_guard lock(gate->mutex);
    gate->closed = closed;
    gate->changed.notify_all();
  };
  // Opened again however the test ends, or stopping the server would wait for ever.
  const std::shared_ptr<void> reopen(nullptr, [setClosed](void*) { setClosed(false); });
  const auto taken = [](const SocketClient& client) {
    return QTest::qWaitFor(
        [&] {
          int unread = -1;
          return ioctl(client.fd(), SIOCOUTQ, &unread) == 0 && unread == 0;
        },
        10000);
  };

  // The later line needs more than one read to finish, the earlier one just one.
  const std::string prompt = requestLine("PROMPT", false, 200 * 1024) + "\n";
  const std::string request = requestLine("REQUEST", true, 60 * 1024) + "\n";
  constexpr size_t kHead = 10;
  SocketClient earlier, later, idle;
  ASSERT_TRUE(earlier.connectTo(socketPath()));
  ASSERT_TRUE(earlier.send(prompt.substr(0, prompt.size() - kHead)));
  ASSERT_TRUE(taken(earlier));
  ASSERT_TRUE(later.connectTo(socketPath()));
  ASSERT_TRUE(later.send(request.substr(0, kHead)));
  ASSERT_TRUE(taken(later));

  setClosed(true);
  ASSERT_TRUE(idle.connectTo(socketPath()));
  {
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(
        gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->holding; }));
  }
  ASSERT_TRUE(earlier.send(prompt.substr(prompt.size() - kHead)));
  const std::string rest = request.substr(kHead);
  ASSERT_EQ(::send(later.fd(), rest.data(), rest.size(), MSG_DONTWAIT | MSG_NOSIGNAL),
            ssize_t(rest.size()));
  setClosed(false);

  ASSERT_TRUE(waitForRequests(2));
  std::vector<std::string> due;
  for (const auto& connection : received_) {
    connection->whenDue([&due, connection] { due.push_back(connection->request().id); });
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return due.size() == 2; }, 5000));
  EXPECT_EQ(due, (std::vector<std::string>{"PROMPT", "REQUEST"}));
}

// A long line is decoded apart from the reading of the others and handed over whole.
// The line is made before connecting, as the bridge does: the server's deadline for a line
// counts from the connection.
TEST_F(ZizoduServerTest, ALongLineIsHandedOverWhole) {
  const std::string longLine = requestLine("LONG", true, 8 * 1024 * 1024) + "\n";
  SocketClient big;
  ASSERT_TRUE(big.connectTo(socketPath()));
  std::thread feed([&] { big.send(longLine); });
  SocketClient small;
  ASSERT_TRUE(small.connectTo(socketPath()));
  const bool sent = small.send(requestLine("SHORT", true) + "\n");
  const bool bothReceived = waitForRequests(2, 20000);
  feed.join();
  ASSERT_TRUE(sent);
  ASSERT_TRUE(bothReceived);
  for (const auto& connection : received_) connection->reply();
  EXPECT_EQ(small.readToEnd(5000), "{\"id\":\"SHORT\"}\n");
  EXPECT_EQ(big.readToEnd(5000), "{\"id\":\"LONG\"}\n");
  const auto longOne = std::find_if(received_.begin(), received_.end(),
                                    [](const auto& c) { return c->request().id == "LONG"; });
  ASSERT_NE(longOne, received_.end());
  EXPECT_GT((*longOne)->request().payload.size(), 8u * 1024 * 1024);
}

// Lines being read share one budget of bytes: a line that would take it past is closed, and a
// line read in full gives its bytes back, however many pass through.
TEST_F(ZizoduServerTest, LinesBeingReadShareABudgetOfBytes) {
  ZizoduServer::Limits limits;
  limits.maxBufferedBytes = 256 * 1024;
  restart(limits);
  for (int i = 0; i < 8; ++i) {
    SocketClient client;
    ASSERT_TRUE(client.connectTo(socketPath()));
    ASSERT_TRUE(client.send(requestLine("BIG" + std::to_string(i), false, 150 * 1024) + "\n"));
    EXPECT_EQ(client.readToEnd(5000), "");
  }
  ASSERT_TRUE(waitForRequests(8));

  const std::string half = requestLine("HALF", false, 150 * 1024);
  SocketClient first, second;
  ASSERT_TRUE(first.connectTo(socketPath()));
  ASSERT_TRUE(first.send(half.substr(0, half.size() - 10)));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        int unread = -1;
        return ioctl(first.fd(), SIOCOUTQ, &unread) == 0 && unread == 0;
      },
      5000));
  ASSERT_TRUE(second.connectTo(socketPath()));
  second.send(half);  // may fail once the server has closed it
  EXPECT_EQ(second.readToEnd(5000), "");
  ASSERT_TRUE(first.send(half.substr(half.size() - 10) + "\n"));
  EXPECT_EQ(first.readToEnd(5000), "");
  ASSERT_TRUE(waitForRequests(9));
  EXPECT_EQ(received_.back()->request().id, "HALF");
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

// A bridge that finds the socket path is never refused: the path appears, moved into place,
// only once the socket listens, where a socket bound at the path itself shows it before.
TEST_F(ZizoduServerTest, TheSocketPathAppearsOnlyOnceItListens) {
  server_->stop();
  const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(events, 0);
  ASSERT_GE(inotify_add_watch(events, dir_.file("support").c_str(), IN_CREATE | IN_MOVED_TO), 0);
  ZizoduServer server([](auto) {});
  ASSERT_FALSE(server.start());

  std::vector<uint32_t> seen;  // what happened to the socket's name
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while ((n = read(events, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0 && std::string(event->name) == "zizodu.sock") seen.push_back(event->mask);
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(events);
  EXPECT_EQ(seen, std::vector<uint32_t>{IN_MOVED_TO});
  server.stop();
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
