// Runs the built application as a separate process in a temporary home and support folder.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "Agents/Socket/ZizoduServer.h"
#include "Shared/Base64.h"
#include "Harness/FileSaves.h"
#include "Harness/PrivateBus.h"
#include "Harness/ServingProbe.h"
#include "Harness/SocketClient.h"
#include "Harness/SpecialFiles.h"
#include "Harness/TempDir.h"
#include "Harness/XvfbBench.h"
#include "System/SystemBusFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 20000;

class ApplicationLaunchTest : public ::testing::Test {
 protected:
  std::string home() const { return dir.file("home"); }
  std::string support() const { return dir.file("support"); }
  std::string socketPath() const { return support() + "/zizodu.sock"; }
  std::string settingsFile() const { return dir.file("config/Tamberlyn/Tamberlyn.conf"); }

  // Starts the application with every folder it writes to inside the test's own; with
  // `files` set, under that soft and hard limit of open files.
  // With `display`, it runs on that X server; otherwise headless.
  std::unique_ptr<QProcess> launch(bool asTestHost = false,
                                   std::optional<rlimit> files = std::nullopt,
                                   const QByteArray& display = {},
                                   const QStringList& arguments = {}) {
    const char* app = std::getenv("TAMBERLYN_APP");
    if (!app) return nullptr;
    // The session store answers a permission request at once (with the empty reply) only when
    // approving from the island is off; with it on the request would wait for the user.
    if (!asTestHost && !fs::exists(settingsFile()))
      dir.write("config/Tamberlyn/Tamberlyn.conf", "[General]\napproveFromNotch=false\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(dir.file("cache")));
    env.insert("TAMBERLYN_SUPPORT_DIR", QString::fromStdString(support()));
    env.insert("QT_QPA_PLATFORM", display.isEmpty() ? "offscreen" : "xcb");
    if (!display.isEmpty()) env.insert("DISPLAY", QString::fromLatin1(display));
    env.remove("XCTestConfigurationFilePath");
    if (asTestHost) env.insert("XCTestConfigurationFilePath", "/dev/null");
    auto process = std::make_unique<QProcess>();
    if (files) process->setChildProcessModifier([limit = *files] { setrlimit(RLIMIT_NOFILE, &limit); });
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProcessEnvironment(env);
    process->start(QString::fromLocal8Bit(app), arguments);
    if (!process->waitForStarted(kWaitMs)) return nullptr;
    return process;
  }

  // Sends a signal and waits for the process to end; its exit status, or -1 when it did not
  // end normally.
  static int stop(QProcess& process, int signalNumber = SIGTERM) {
    // A process that has already ended has the id 0, which would signal the whole test run.
    if (process.processId() <= 0) return -1;
    ::kill(pid_t(process.processId()), signalNumber);
    if (!process.waitForFinished(kWaitMs)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // One permission request as the bridge sends it; the store hands it back to the terminal
  // with the empty reply, which carries only the id.
  std::optional<std::string> ask(const std::string& id) const {
    const nlohmann::json payload = {
        {"hook_event_name", "PermissionRequest"}, {"session_id", "s1"}, {"tool_name", "Bash"}};
    return exchange(id, payload.dump(), /*expectsReply=*/true);
  }

  // Sends one request line with the payload text as it is; what comes back until the
  // application closes the connection.
  // The application closes unanswered a connection whose line has not come within its line
  // deadline. When this process itself stood still that long between connecting and sending (a
  // busy machine), an attempt that got no answer says nothing of the application and is made
  // again; a request that expects no answer is sent once, as its outcome looks the same.
  std::optional<std::string> exchange(const std::string& id, const std::string& payload,
                                      bool expectsReply) const {
    const nlohmann::json request = {{"id", id},
                                    {"agent", "claude"},
                                    {"payload", Base64::encode(payload)},
                                    {"expectsReply", expectsReply},
                                    {"context", nlohmann::json::object()}};
    // Made before connecting, so that only the send follows the connection.
    const std::string line = request.dump() + "\n";
    const auto lineDeadline = ZizoduServer::Limits{}.lineDeadline;
    QElapsedTimer total;
    total.start();
    while (true) {
      // From before connecting: the application may take the connection before connect returns.
      const auto connecting = std::chrono::steady_clock::now();
      SocketClient client;
      if (!client.connectTo(socketPath())) return std::nullopt;
      const bool sent = client.send(line);
      const bool late = std::chrono::steady_clock::now() - connecting >= lineDeadline;
      std::optional<std::string> reply = sent ? client.readToEnd(kWaitMs) : std::nullopt;
      const bool answered = reply && !reply->empty();
      if (!expectsReply || answered || !late || total.elapsed() >= kWaitMs) return reply;
    }
  }

  // A notification that asks for an answer, as a probe: the application answers once its main
  // thread has handled it, with the empty reply.
  std::optional<std::string> notify(const std::string& id) const {
    const nlohmann::json payload = {
        {"hook_event_name", "Notification"}, {"session_id", "probe"}, {"message", "hi"}};
    return exchange(id, payload.dump(), /*expectsReply=*/true);
  }

  // Raises this process's open-file limit to its hard one, for `connections` of its own (false
  // when the hard limit is too low), and has requests wait for the user in the application
  // launched next. The limit is put back when the test ends.
  bool prepareForWaitingRequests(int connections) {
    if (getrlimit(RLIMIT_NOFILE, &ownFiles_) != 0) return false;
    if (ownFiles_.rlim_max < rlim_t(2 * connections)) return false;
    const rlimit raised{ownFiles_.rlim_max, ownFiles_.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) return false;
    restoreFiles_ = true;
    dir.write("config/Tamberlyn/Tamberlyn.conf",
              "[General]\napproveFromNotch=true\ndidCompleteOnboarding=true\n");
    return true;
  }

  void TearDown() override {
    if (restoreFiles_) setrlimit(RLIMIT_NOFILE, &ownFiles_);
  }

  // Permission request number `i`, of a session of its own, sent on a connection of its own and
  // left waiting; null when the socket took no connection. The send fails, unnoticed, once the
  // application has turned the connection away.
  std::unique_ptr<SocketClient> waitingRequest(int i) const {
    const nlohmann::json payload = {{"hook_event_name", "PermissionRequest"},
                                    {"session_id", "w" + std::to_string(i)},
                                    {"tool_name", "Bash"}};
    const nlohmann::json request = {{"id", "W" + std::to_string(i)},
                                    {"agent", "claude"},
                                    {"payload", Base64::encode(payload.dump())},
                                    {"expectsReply", true},
                                    {"context", nlohmann::json::object()}};
    auto client = std::make_unique<SocketClient>();
    if (!client->connectTo(socketPath())) return nullptr;
    client->send(request.dump() + "\n");
    return client;
  }

  // Milliseconds from connecting to the application closing the connection, for an event that
  // wants no reply; -1 when it did not answer.
  qint64 roundTripMs(const std::string& id) const {
    QElapsedTimer timer;
    timer.start();
    const nlohmann::json payload = {
        {"hook_event_name", "Notification"}, {"session_id", "probe"}, {"message", "hi"}};
    if (!exchange(id, payload.dump(), /*expectsReply=*/false)) return -1;
    return timer.elapsed();
  }

  // Whether five requests in a row, each numbered after the prefix, were all answered.
  bool answersFive(const std::string& prefix) const {
    for (int i = 0; i < 5; ++i) {
      if (roundTripMs(prefix + std::to_string(i)) < 0) return false;
    }
    return true;
  }

  // Permission requests sent one after another for `ms`, each numbered after the prefix: how
  // many were answered as they should be.
  int answersDuring(const std::string& prefix, int ms) const {
    int answered = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; total.elapsed() < ms; ++i) {
      const std::string id = prefix + std::to_string(i);
      if (ask(id) == "{\"id\":\"" + id + "\"}\n") ++answered;
    }
    return answered;
  }

  static bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kWaitMs);
  }

  // Whether the application has closed this client's connection (its end, or a reset).
  static bool closedByApplication(const SocketClient& client) {
    pollfd ready{client.fd(), POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
  }

  TempDir dir;
  rlimit ownFiles_{};
  bool restoreFiles_ = false;
};

TEST_F(ApplicationLaunchTest, ServesInstallsRecordsAndCleansUpOnSigterm) {
  dir.write("home/.claude/projects/.keep", "");
  auto app = launch();
  ASSERT_TRUE(app);

  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  struct stat info {};
  ASSERT_EQ(::stat(socketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Claude Code is present in this home, so its hooks get installed.
  const std::string claudeSettings = home() + "/.claude/settings.json";
  EXPECT_TRUE(waitFor([&] {
    return readFile(claudeSettings).find("tamberlyn-bridge") != std::string::npos;
  })) << readFile(claudeSettings);
  // No other agent is present.
  EXPECT_FALSE(fs::exists(home() + "/.codex"));

  const auto reply = ask("A1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, "{\"id\":\"A1\"}\n");

  EXPECT_EQ(stop(*app), 0);
  EXPECT_FALSE(fs::exists(socketPath()));
  QSettings settings(QString::fromStdString(settingsFile()), QSettings::IniFormat);
  EXPECT_EQ(settings.value("lastLaunchedVersion").toString(), QStringLiteral(TAMBERLYN_VERSION));
}

// The start's own work (fonts, the island's views) comes before the first answer: the socket
// appears only once the island is on the screen, and it answers at once from then on.
TEST_F(ApplicationLaunchTest, OpensTheSocketOnceTheIslandIsDrawn) {
  dir.write("config/Tamberlyn/Tamberlyn.conf",
            "[General]\napproveFromNotch=false\ndidCompleteOnboarding=true\n");
  XvfbBench screen;
  XVFB_BENCH_OR_SKIP(screen);
  auto app = launch(false, std::nullopt, screen.display());
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  EXPECT_FALSE(screen.windows(QStringLiteral("[Tt]amberlyn")).empty());
  const auto reply = ask("EARLY");
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, "{\"id\":\"EARLY\"}\n");
  EXPECT_EQ(stop(*app), 0);
}

// Without a display there is no island to answer on: even with approving from the island on
// (the default), a permission request goes back to the agent's terminal at once.
TEST_F(ApplicationLaunchTest, HeadlessStartHandsPermissionRequestsBackAtOnce) {
  dir.write("config/Tamberlyn/Tamberlyn.conf", "[General]\ndidCompleteOnboarding=true\n");
  auto app = launch();
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  EXPECT_EQ(ask("H1"), "{\"id\":\"H1\"}\n");
  EXPECT_EQ(stop(*app), 0);
}

TEST_F(ApplicationLaunchTest, AsTestHostItCreatesNothing) {
  dir.write("home/.claude/projects/.keep", "");
  auto app = launch(/*asTestHost=*/true);
  ASSERT_TRUE(app);
  // The delegate says it runs headless before the launch sequence, after signal handling is
  // in place; the signal is then handled once the launch is done.
  QByteArray output;
  ASSERT_TRUE(waitFor([&] {
    output += app->readAll();
    return output.contains("running headless");
  })) << output.toStdString();
  EXPECT_EQ(stop(*app), 0);

  EXPECT_FALSE(fs::exists(support()));
  EXPECT_FALSE(fs::exists(settingsFile()));
  EXPECT_FALSE(fs::exists(home() + "/.claude/settings.json"));
}

// Whatever the arguments, the answer comes before anything starts: nothing is made, and a
// mistyped option is named with the usage and fails.
TEST_F(ApplicationLaunchTest, ArgumentsAreAnsweredWithoutStarting) {
  const QByteArray usage = "Usage: tamberlyn [--help | --version]\n";
  const struct {
    QStringList arguments;
    int status;
    QByteArray printed;  // how the output starts
  } cases[] = {
      {{"--version"}, 0, "tamberlyn " TAMBERLYN_VERSION "\n"},
      {{"--help"}, 0, usage},
      {{"-h"}, 0, usage},
      {{"--version", "--help"}, 0, usage},
      {{"--foo"}, 2, "tamberlyn: unknown option '--foo'\n\n" + usage},
      {{"--version", "-x"}, 2, "tamberlyn: unknown option '-x'\n\n" + usage},
      {{"notes.txt"}, 2, "tamberlyn: unexpected argument 'notes.txt'\n\n" + usage},
  };
  for (const auto& c : cases) {
    const std::string name = c.arguments.join(' ').toStdString();
    auto app = launch(false, std::nullopt, {}, c.arguments);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->waitForFinished(kWaitMs)) << name;
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit) << name;
    EXPECT_EQ(app->exitCode(), c.status) << name;
    const QByteArray output = app->readAll();
    EXPECT_TRUE(output.startsWith(c.printed)) << name << ": " << output.toStdString();
    EXPECT_FALSE(fs::exists(support())) << name;
  }
}

TEST_F(ApplicationLaunchTest, ASecondLaunchExitsAndTheFirstKeepsServing) {
  auto first = launch();
  ASSERT_TRUE(first);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  struct stat before {};
  ASSERT_EQ(::stat(socketPath().c_str(), &before), 0);

  auto second = launch();
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->waitForFinished(kWaitMs));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);

  struct stat after {};
  ASSERT_EQ(::stat(socketPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the socket was not taken over
  EXPECT_EQ(first->state(), QProcess::Running);
  const auto reply = ask("B2");
  ASSERT_TRUE(reply);
  EXPECT_EQ(nlohmann::json::parse(*reply)["id"], "B2");

  // SIGINT ends it the same way as SIGTERM.
  EXPECT_EQ(stop(*first, SIGINT), 0);
  EXPECT_FALSE(fs::exists(socketPath()));
}

TEST_F(ApplicationLaunchTest, DeeplyNestedRequestsLeaveItServing) {
  auto app = launch();
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));

  // About 600 KB: arrays nested 300,000 deep in the tool input.
  const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
  for (const char* event : {"PreToolUse", "PermissionRequest"}) {
    SCOPED_TRACE(event);
    const std::string payload = std::string(R"({"hook_event_name":")") + event +
                                R"(","session_id":"d1","tool_name":"Bash","tool_input":{"x":)" +
                                deep + "}}";
    const bool waits = std::string(event) == "PermissionRequest";
    const auto reply = exchange("DEEP", payload, waits);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, waits ? "{\"id\":\"DEEP\"}\n" : "");  // unreadable: the empty reply
  }
  EXPECT_EQ(ask("NEXT"), "{\"id\":\"NEXT\"}\n");
  EXPECT_EQ(app->state(), QProcess::Running);
  EXPECT_EQ(stop(*app), 0);
}

TEST_F(ApplicationLaunchTest, ClientSendingAByteAtATimeDoesNotHoldUpQuitting) {
  auto app = launch();
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));

  SocketClient trickler;
  ASSERT_TRUE(trickler.connectTo(socketPath()));
  ASSERT_TRUE(trickler.send("{"));
  // The application is reading this line once the byte has left the socket's queue.
  ASSERT_TRUE(waitFor([&] {
    int unread = -1;
    return ioctl(trickler.fd(), SIOCOUTQ, &unread) == 0 && unread == 0;
  }));
  std::atomic<bool> stopped = false;
  std::thread feed([&] {
    for (int i = 0; i < 300 && !stopped && trickler.send("x"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  // stop() waits 20 s at most, and the trickle goes on for 30 s: ending with status 0 is ending
  // without waiting for the line (or for the last guard of quitting to cut it short, which
  // ends the process just the same).
  const int status = stop(*app);
  stopped = true;
  feed.join();
  EXPECT_EQ(status, 0);
}

// Local clients that misbehave on the socket: the application keeps running and answers a
// request sent after them while they are still connected.
TEST_F(ApplicationLaunchTest, MisbehavingSocketClientsHoldUpNoOne) {
  struct Case {
    const char* name;
    int clients;
    std::string firstBytes;
    bool trickles;  // one more byte every 100 ms, never a newline
  };
  const std::vector<Case> cases = {
      {"a byte at a time", 1, "{", true},
      {"fifty idle connections", 50, "", false},
  };
  auto app = launch();
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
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
    EXPECT_EQ(notify("GOOD"), "{\"id\":\"GOOD\"}\n");
    for (const auto& client : hostile) EXPECT_FALSE(closedByApplication(*client));
    done = true;
    feed.join();
  }
  EXPECT_EQ(stop(*app), 0);
}

// A thousand permission requests waiting at once, one connection each, under the usual limit
// of 1,024 open files: those beyond what it can hold are turned away unread (their bridges
// let the agents ask in the terminal), and the application keeps running and serving.
TEST_F(ApplicationLaunchTest, AThousandWaitingRequestsAtTheUsualFileLimitLeaveItServing) {
  constexpr int kRequests = 1000;
  if (!prepareForWaitingRequests(kRequests)) GTEST_SKIP() << "this process may not open enough files";
  // Requests wait for an answer only where there is an island to give it.
  XvfbBench screen;
  ASSERT_TRUE(screen.isRunning()) << screen.error().toStdString();
  auto app = launch(false, rlimit{1024, 1024}, screen.display());
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));

  std::vector<std::unique_ptr<SocketClient>> waiting;
  for (int i = 0; i < kRequests; ++i) {
    waiting.push_back(waitingRequest(i));
    ASSERT_TRUE(waiting.back());
  }
  // Turned away like the last of the thousand: the application has taken all of them.
  EXPECT_EQ(notify("FULL").value_or(""), "");
  const auto turnedAway = std::count_if(waiting.begin(), waiting.end(),
                                        [](const auto& client) { return closedByApplication(*client); });
  EXPECT_GT(turnedAway, 0);
  EXPECT_LT(turnedAway, kRequests);
  EXPECT_EQ(app->state(), QProcess::Running);

  // Once the waiting bridges have gone, it serves again.
  waiting.clear();
  EXPECT_TRUE(waitFor([&] { return notify("AFTER") == "{\"id\":\"AFTER\"}\n"; }));
  EXPECT_EQ(stop(*app), 0);
}

// Peers that send more than the application can hold, each against an application of its own
// on an X server (requests wait only where there is an island): it keeps running, answers or
// turns away at once while they do, serves again afterwards and stays within its memory.
TEST_F(ApplicationLaunchTest, PeersSendingTooMuchLeaveItServingWithinItsMemory) {
  constexpr int kRequests = 1000;
  // Far above what the sanitised build holds at rest.
  constexpr qint64 kResidentLimitMb = 1024;
  constexpr int kLoweredLimit = 1200;
  if (!prepareForWaitingRequests(kRequests)) GTEST_SKIP() << "this process may not open enough files";

  struct Case {
    const char* name;
    // Runs the peer against the application; true once the application met it as it should.
    std::function<bool(pid_t application)> attack;
  };
  const std::vector<Case> cases = {
      {"one request line of 100 MB, closed soon after it passes 32 MiB",
       [&](pid_t) {
         SocketClient flood;
         if (!flood.connectTo(socketPath())) return false;
         std::atomic<int> megabytes = 0;
         std::thread feed([&] {
           const std::string chunk(1 << 20, 'x');
           if (!flood.send("{\"id\":\"")) return;
           while (megabytes < 100 && flood.send(chunk)) ++megabytes;
         });
         const bool answered = notify("DURING") == "{\"id\":\"DURING\"}\n";
         feed.join();
         EXPECT_LT(megabytes, 40);
         return answered;
       }},
      // Lowered to just above what the application holds then: at the very limit, the sanitisers'
      // own checks fail for want of a descriptor before the application can make room.
      {"the open-file limit lowered under 1,000 waiting requests",
       [&](pid_t application) {
         std::vector<std::unique_ptr<SocketClient>> waiting;
         for (int i = 0; i < kRequests; ++i) {
           waiting.push_back(waitingRequest(i));
           if (!waiting.back()) return false;
         }
         // Every one is kept waiting under the high limit. Behind a thousand requests a busy
         // machine may take longer to answer than one probe waits: it asks again.
         bool served = false;
         for (int probe = 0; probe < 3 && !served; ++probe) {
           served = notify("BEFORE") == "{\"id\":\"BEFORE\"}\n";
         }
         if (!served) return false;
         const rlimit lowered{rlim_t(kLoweredLimit), rlim_t(kLoweredLimit)};
         if (prlimit(application, RLIMIT_NOFILE, &lowered, nullptr) != 0) return false;
         // Turned away at once; the newest waiting requests go back to their terminals until
         // the application's reserve of descriptors is free again.
         EXPECT_EQ(notify("FULL").value_or(""), "");
         const auto handedBack = [&] {
           return std::count_if(waiting.begin(), waiting.end(),
                                [](const auto& client) { return closedByApplication(*client); });
         };
         // 256 descriptors are kept for the rest of the application.
         EXPECT_TRUE(waitFor([&] { return handedBack() >= kRequests - (kLoweredLimit - 256); }))
             << handedBack();
         EXPECT_LT(handedBack(), kRequests);
         waiting.clear();
         return true;
       }},
  };
  XvfbBench screen;
  ASSERT_TRUE(screen.isRunning()) << screen.error().toStdString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = launch(false, std::nullopt, screen.display());
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
    const pid_t pid = pid_t(app->processId());
    EXPECT_TRUE(c.attack(pid));
    EXPECT_TRUE(waitFor([&] { return notify("AFTER") == "{\"id\":\"AFTER\"}\n"; }));
    EXPECT_EQ(app->state(), QProcess::Running) << app->readAll().toStdString();
    const qint64 resident = residentMegabytes(pid);
    EXPECT_GT(resident, 0);
    EXPECT_LT(resident, kResidentLimitMb);
    EXPECT_EQ(stop(*app), 0);
  }
}

// Started under a soft limit below the hard one, it raises its own to the hard one.
TEST_F(ApplicationLaunchTest, RaisesItsOpenFileLimitToTheHardOne) {
  auto app = launch(false, rlimit{512, 2048});
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  const std::string limits = readFile("/proc/" + std::to_string(app->processId()) + "/limits");
  EXPECT_TRUE(QString::fromStdString(limits).contains(
      QRegularExpression(QStringLiteral("Max open files +2048 +2048"))))
      << limits;
  EXPECT_EQ(stop(*app), 0);
}

TEST_F(ApplicationLaunchTest, PipesAndDevicesWhereAgentsKeepFilesLeaveItWorking) {
  dir.write("home/.claude/projects/.keep", "");
  dir.write("home/.gemini/installation_id", "x");
  const std::string claudeSettings = home() + "/.claude/settings.json";
  const std::string geminiSettings = home() + "/.gemini/settings.json";
  const std::string openCodeDatabase = home() + "/.local/share/opencode/opencode.db";
  ASSERT_TRUE(SpecialFiles::makeFifo(claudeSettings));
  ASSERT_TRUE(SpecialFiles::linkToNullDevice(geminiSettings));
  ASSERT_TRUE(SpecialFiles::makeFifo(openCodeDatabase));
  auto app = launch();
  ASSERT_TRUE(app);

  // The installation round reports both files and goes on with the other agents.
  QByteArray output;
  const bool reported = waitFor([&] {
    output += app->readAll();
    return output.contains(("cannot read " + claudeSettings).c_str()) &&
           output.contains(("cannot read " + geminiSettings).c_str());
  });
  if (!reported) {
    for (const std::string& pipe : {claudeSettings, openCodeDatabase}) {
      SpecialFiles::releaseReaders(pipe);
    }
  }
  EXPECT_TRUE(reported) << output.toStdString();
  EXPECT_TRUE(waitFor([&] {
    return readFile(dir.file("config/opencode/plugins/tamberlyn.ts")).find("tamberlyn-bridge") !=
           std::string::npos;
  }));
  EXPECT_EQ(ask("E5"), "{\"id\":\"E5\"}\n");

  EXPECT_EQ(stop(*app), 0);
  struct stat info {};
  EXPECT_EQ(lstat(claudeSettings.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(lstat(geminiSettings.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(ApplicationLaunchTest, AStoppedSystemServiceNeverDelaysTheSocket) {
  PrivateBus system;
  MOCK_OR_SKIP(system);
  // UPower with a keyboard light, which the application polls every second.
  const QString upower = QStringLiteral("org.freedesktop.UPower");
  const QString path = QStringLiteral("/org/freedesktop/UPower/KbdBacklight");
  const QString light = QStringLiteral("org.freedesktop.UPower.KbdBacklight");
  ASSERT_TRUE(system.startPlainMock(upower, path, light, true)) << system.error().toStdString();
  const auto setup = system.connection("setup");
  ASSERT_TRUE(SystemBus::ok(SystemBus::addMethod(setup, upower, path, light, "GetMaxBrightness",
                                                 "", "i", "ret = 3")));
  ASSERT_TRUE(SystemBus::ok(
      SystemBus::addMethod(setup, upower, path, light, "GetBrightness", "", "i", "ret = 1")));
  const auto polls = [&] {
    const QDBusMessage reply = SystemBus::call(setup, upower, path, SystemBus::kMock,
                                               "GetMethodCalls", {"GetBrightness"});
    return reply.arguments().isEmpty()
               ? 0
               : int(qdbus_cast<QVariantList>(reply.arguments().constFirst()).size());
  };
  const QDBusMessage owner = SystemBus::call(
      setup, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", {upower});
  ASSERT_TRUE(SystemBus::ok(owner));
  const pid_t upowerPid = pid_t(owner.arguments().constFirst().toUInt());

  ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", system.address().toStdString());
  auto app = launch();
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  ASSERT_TRUE(waitFor([&] { return polls() >= 2; })) << "the light is polled";

  // Answers for as long as several polls take, each of which would wait a second on a stopped
  // UPower: first with UPower answering, as this machine and this run serve them, then stopped.
  const int answering = answersDuring("R", 4000);
  ASSERT_EQ(::kill(upowerPid, SIGSTOP), 0);
  const int stopped = answersDuring("S", 4000);
  ::kill(upowerPid, SIGCONT);
  // A call waiting on the stopped service held every poll for a whole second, which left a
  // handful of answers where there are hundreds; the margin is for the machine's own changes.
  EXPECT_GT(stopped * 10, answering) << stopped << " answers, " << answering << " before";
  RecordProperty("answersWhileStopped", stopped);
  RecordProperty("answersBefore", answering);
  EXPECT_EQ(stop(*app), 0);
}

TEST_F(ApplicationLaunchTest, QuittingEndsAHungGhWithEverythingItStarted) {
  TempDir tools;
  tools.writeProgram("gh", "sleep 300 &\necho $! > '" + tools.file("child") + "'\nwait\n");
  ScopedEnv path("PATH", tools.path() + ":" + qEnvironmentVariable("PATH").toStdString());
  auto app = launch();
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return !readFile(tools.file("child")).empty(); }));
  const pid_t child = std::stoi(readFile(tools.file("child")));

  EXPECT_EQ(stop(*app), 0);
  EXPECT_TRUE(waitFor([&] { return ::kill(child, 0) != 0; })) << "gh's child outlived quitting";
}

// Its own settings file and shelf.json as pipes (one reached through a link) or as a file
// far too large: the start neither waits nor reads without end, the socket answers, SIGTERM
// ends it by itself, and what was there is moved aside untouched, never replaced. Before,
// SIGTERM was never handled at all.
TEST_F(ApplicationLaunchTest, PipesAndHugeFilesAtItsOwnSettingsAndShelfLeaveItWorking) {
  const std::string pipe = dir.file("pipe");
  const std::string shelfJson = support() + "/shelf.json";
  ASSERT_TRUE(SpecialFiles::makeFifo(pipe));
  fs::create_directories(dir.file("config/Tamberlyn"));
  ASSERT_EQ(::symlink(pipe.c_str(), settingsFile().c_str()), 0);
  ASSERT_TRUE(SpecialFiles::makeFifo(shelfJson));
  auto app = launch();
  ASSERT_TRUE(app);
  const bool serving = waitFor([&] { return fs::exists(socketPath()); });
  if (!serving) {
    SpecialFiles::releaseReaders(pipe);
    SpecialFiles::releaseReaders(shelfJson);
  }
  ASSERT_TRUE(serving);
  // The fault was no answer at all.
  EXPECT_TRUE(answersFive("P"));
  EXPECT_EQ(stop(*app), 0);

  struct stat info {};
  ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(::lstat(dir.file("config/Tamberlyn/Tamberlyn.unreadable.conf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::lstat(settingsFile().c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  ASSERT_EQ(::lstat(shelfJson.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));  // never written: the shelf did not change

  // A settings file of 64 MB is set aside the same way, and nothing reads it.
  ASSERT_EQ(::unlink(settingsFile().c_str()), 0);
  dir.write("config/Tamberlyn/Tamberlyn.conf", "[General]\napproveFromNotch=false\n");
  fs::resize_file(settingsFile(), 64LL * 1024 * 1024);
  app = launch();
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  EXPECT_TRUE(answersFive("H"));
  EXPECT_EQ(fs::file_size(dir.file("config/Tamberlyn/Tamberlyn.unreadable 2.conf")),
            64u * 1024 * 1024);
  EXPECT_EQ(stop(*app), 0);
}

// A settings file of 3.6 MB, under the 4 MB the application accepts: each prompt rewrote all of
// it, so that 300 prompts took 32–64 s and answers waited up to 466 ms. Counters are kept in
// memory and written about once a second off the main thread, so the file is written a few
// times however many prompts come, the socket keeps answering, and every prompt is in the file
// once SIGTERM has ended the application.
TEST_F(ApplicationLaunchTest, ALargeSettingsFileNeitherSlowsPromptsNorLosesThem) {
  constexpr int kPrompts = 300;
  std::string conf = "[General]\napproveFromNotch=false\n\n[filler]\n";
  for (int i = 0; conf.size() < 3600 * 1024; ++i) {
    conf += "key" + std::to_string(i) + "=" + std::string(200, 'x') + "\n";
  }
  dir.write("config/Tamberlyn/Tamberlyn.conf", conf);
  auto app = launch();
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  // Reading and writing the large file at the start takes its time (seconds in the sanitised
  // build); the prompts come once the start is over.
  ASSERT_TRUE(answersFive("W"));
  const FileSaves saves(dir.file("config/Tamberlyn"), "Tamberlyn.conf");
  ASSERT_TRUE(saves.isWatching());

  QElapsedTimer prompting;
  prompting.start();
  ServingProbe probe(socketPath());
  for (int i = 0; i < kPrompts; ++i) {
    const nlohmann::json payload = {{"hook_event_name", "UserPromptSubmit"},
                                    {"session_id", "busy"},
                                    {"prompt", "step " + std::to_string(i)}};
    ASSERT_TRUE(exchange("U" + std::to_string(i), payload.dump(), /*expectsReply=*/false));
    // Paced as several busy agents would send them: a burst is another matter.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  probe.stop();
  EXPECT_TRUE(probe.answeredAll());
  RecordProperty("probe", probe.summary());
  // About once a second while they came (a slower machine takes longer and writes as often),
  // and the last ones after them.
  const qint64 seconds = prompting.elapsed() / 1000;
  EXPECT_LE(saves.count(), seconds + 3) << "in " << seconds << " s";
  RecordProperty("settingsSaves", saves.count());

  // The counts reach the file while the application runs, and stay there after it quits.
  const auto counted = [&] {
    const QSettings settings(QString::fromStdString(settingsFile()), QSettings::IniFormat);
    qint64 total = 0;
    for (const QVariant& count : settings.value("activity.claude").toMap()) {
      total += count.toLongLong();
    }
    return total;
  };
  EXPECT_TRUE(waitFor([&] { return counted() == kPrompts; })) << counted();
  EXPECT_EQ(stop(*app), 0);
  EXPECT_EQ(counted(), kPrompts);
  const QSettings settings(QString::fromStdString(settingsFile()), QSettings::IniFormat);
  EXPECT_EQ(settings.value("filler/key0").toString().size(), 200);  // the rest kept
}

// What a sanitizer writes when it finds a fault. The quit's deadline ends the process with
// status 0 even while such a report is being written, so the status alone says nothing.
bool hasSanitizerReport(const QByteArray& output) {
  return output.contains("ERROR: AddressSanitizer") || output.contains("ERROR: LeakSanitizer") ||
         output.contains("runtime error:") || output.contains("WARNING: ThreadSanitizer");
}

// Whether the process has ended: gone, or dead and not yet reaped by whoever inherited it.
bool hasEnded(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t name = stat.rfind(')');
  return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'Z';
}

// The start's work that a quit can meet.
enum class StartWork {
  loginShellProbe,          // the agents' locations are being probed
  soundWithoutServer,       // a cue's stream is being set up, with no sound server
  soundWithHungServer,      // the same with a server that takes the connection but never answers
  calendarWithHungStore,    // the first calendar fetch waits on a store that never answers
  permissionRequest,        // a permission request and a finished turn were just handled
  pendingOnDisplay,         // on an X server, a permission request waits for the user
  heldSessionBus,           // before Qt starts, a session bus that never answers is waited for
};

class QuitDuringStart : public ApplicationLaunchTest,
                        public ::testing::WithParamInterface<StartWork> {
 protected:
  // A server's socket (a sound server's, a bus's) that takes connections (the kernel's backlog)
  // but never answers.
  int hungServerSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    return fd;
  }

  // One hook event that wants no answer.
  void send(const std::string& id, const std::string& event) const {
    const nlohmann::json payload = {
        {"hook_event_name", event}, {"session_id", "q1"}, {"cwd", dir.path()}};
    exchange(id, payload.dump(), /*expectsReply=*/false);
  }
};

// Quitting ends or joins every worker before what it uses is destroyed, whatever the start is
// busy with: the process ends by itself with status 0 and no sanitizer report. Each moment is
// met a few times, as a worker's late step comes now and then.
TEST_P(QuitDuringStart, EndsWithStatusZeroAndNoSanitizerReport) {
  TempDir peers;
  std::optional<ScopedEnv> shell;
  std::optional<ScopedEnv> pulse;
  std::optional<ScopedEnv> sessionBus;
  std::unique_ptr<PrivateBus> bus;
  std::unique_ptr<XvfbBench> screen;
  int hungServer = -1;
  switch (GetParam()) {
    case StartWork::loginShellProbe:
      shell.emplace("SHELL", peers.writeProgram("shell", "touch '" + peers.file("probing") +
                                                             "'\nexec sleep 30\n"));
      break;
    case StartWork::soundWithoutServer:
      pulse.emplace("PULSE_SERVER", "unix:" + peers.file("no-server"));
      break;
    case StartWork::soundWithHungServer:
      hungServer = hungServerSocket(peers.file("hung-server"));
      ASSERT_GE(hungServer, 0);
      pulse.emplace("PULSE_SERVER", "unix:" + peers.file("hung-server"));
      break;
    case StartWork::calendarWithHungStore: {
      bus = std::make_unique<PrivateBus>();
      PRIVATE_BUS_OR_SKIP(*bus);
      // Owns the store's name and never reads a message.
      const QString store = QStringLiteral("org.gnome.evolution.dataserver.Sources5");
      ASSERT_TRUE(bus->startProgram(
          "/usr/bin/python3",
          {"-c", "import dbus, time\nbus = dbus.SessionBus()\nbus.request_name('" + store +
                     "')\ntime.sleep(600)\n"},
          store))
          << bus->error().toStdString();
      sessionBus.emplace("DBUS_SESSION_BUS_ADDRESS", bus->address().toStdString());
      break;
    }
    case StartWork::heldSessionBus:
      hungServer = hungServerSocket(peers.file("hung-bus"));
      ASSERT_GE(hungServer, 0);
      sessionBus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + peers.file("hung-bus"));
      break;
    case StartWork::permissionRequest:
      break;
    case StartWork::pendingOnDisplay:
      screen = std::make_unique<XvfbBench>();
      XVFB_BENCH_OR_SKIP(*screen);
      dir.write("config/Tamberlyn/Tamberlyn.conf",
                "[General]\napproveFromNotch=true\ndidCompleteOnboarding=true\n");
      break;
  }

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<SocketClient> pending;
    fs::remove(peers.file("probing"));
    auto app = launch(false, std::nullopt, screen ? screen->display() : QByteArray());
    ASSERT_TRUE(app);
    if (GetParam() == StartWork::heldSessionBus) {
      // The start has reached the bus: it waits for the bus's answer, before any of its own
      // quitting is in place.
      int caller = -1;
      ASSERT_TRUE(waitFor([&] {
        pollfd waiting{hungServer, POLLIN, 0};
        if (::poll(&waiting, 1, 0) <= 0) return false;
        caller = ::accept4(hungServer, nullptr, nullptr, SOCK_CLOEXEC);
        return caller >= 0;
      }));
      const int status = stop(*app);
      ::close(caller);
      const QByteArray output = app->readAll();
      EXPECT_EQ(status, 0) << output.toStdString();
      EXPECT_FALSE(hasSanitizerReport(output)) << output.toStdString();
      if (HasFailure()) break;
      continue;
    }
    ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
    switch (GetParam()) {
      case StartWork::loginShellProbe:
        ASSERT_TRUE(waitFor([&] { return fs::exists(peers.file("probing")); }));
        break;
      case StartWork::soundWithoutServer:
      case StartWork::soundWithHungServer:
        // A new session plays its cue.
        send("S" + std::to_string(round), "SessionStart");
        QTest::qWait(100 * round);
        break;
      case StartWork::calendarWithHungStore:
        QTest::qWait(300 * round);
        break;
      case StartWork::permissionRequest:
        EXPECT_EQ(ask("P" + std::to_string(round)),
                  "{\"id\":\"P" + std::to_string(round) + "\"}\n");
        // A finished turn refreshes the usage meters on their own queue.
        send("D" + std::to_string(round), "Stop");
        break;
      case StartWork::heldSessionBus:
        break;
      case StartWork::pendingOnDisplay:
        pending = waitingRequest(round);
        ASSERT_TRUE(pending);
        QTest::qWait(200);
        break;
    }
    const int status = stop(*app);
    const QByteArray output = app->readAll();
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_FALSE(hasSanitizerReport(output)) << output.toStdString();
    if (HasFailure()) break;
  }
  if (hungServer >= 0) ::close(hungServer);
}

INSTANTIATE_TEST_SUITE_P(Moments, QuitDuringStart,
                         ::testing::Values(StartWork::loginShellProbe,
                                           StartWork::soundWithoutServer,
                                           StartWork::soundWithHungServer,
                                           StartWork::calendarWithHungStore,
                                           StartWork::permissionRequest,
                                           StartWork::pendingOnDisplay,
                                           StartWork::heldSessionBus));

// A helper that ignores SIGTERM (here the login shell that probes the agents' locations and
// looks for Claude Code's program, and what it started) gets SIGKILL once the short grace is
// over: nothing Tamberlyn started outlives it.
TEST_F(ApplicationLaunchTest, QuittingKillsHelpersThatIgnoreSigterm) {
  TempDir tools;
  // Every run notes its own id and its child's.
  ScopedEnv shell("SHELL", tools.writeProgram("shell", "trap '' TERM\nsleep 300 &\necho $$ $! >> '" +
                                                           tools.file("pids") + "'\nwait\n"));
  auto app = launch();
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  // A finished turn has the usage meters look for Claude Code's program through the shell.
  const nlohmann::json stopped = {{"hook_event_name", "Stop"}, {"session_id", "k1"}};
  exchange("K1", stopped.dump(), /*expectsReply=*/false);
  ASSERT_TRUE(waitFor([&] { return readFile(tools.file("pids")).find('\n') != std::string::npos; }));

  EXPECT_EQ(stop(*app), 0);
  std::istringstream pids(readFile(tools.file("pids")));
  int helpers = 0;
  for (pid_t pid = 0; pids >> pid; ++helpers) {
    EXPECT_TRUE(waitFor([&] { return hasEnded(pid); })) << pid << " outlived quitting";
  }
  EXPECT_GE(helpers, 2);
}

// When an agent was last seen is kept across a quit that comes right after its request,
// before the delayed write would have come.
TEST_F(ApplicationLaunchTest, QuittingWritesWhenAnAgentWasLastSeen) {
  auto app = launch();
  ASSERT_TRUE(app);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); }));
  ASSERT_EQ(ask("L1"), "{\"id\":\"L1\"}\n");
  ASSERT_EQ(stop(*app), 0);
  QSettings settings(QString::fromStdString(settingsFile()), QSettings::IniFormat);
  EXPECT_TRUE(settings.value("lastSeen.claude").toDateTime().isValid())
      << readFile(settingsFile());
}

}  // namespace
