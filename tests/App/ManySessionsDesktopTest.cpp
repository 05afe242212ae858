// The real application with its island on a private X server, fed 10,000 agent sessions
// through its socket as bridges send their events. Each event costs the same whatever the
// number of sessions before it, so the socket keeps answering throughout; before, 2,000
// sessions held the main thread for seconds and 10,000 stopped it answering for minutes.
// Likewise with 3,000 unmanaged windows that hold the island mapped and restacked above it.
// How fast it answers is measured by `make bench` (its many-idle and hostile scenarios, and the
// stacking figures of the in-process benchmarks).
#include <gtest/gtest.h>

#include <signal.h>

#include <QElapsedTimer>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "Harness/DesktopTest.h"
#include "Harness/ServingProbe.h"
#include "Harness/SocketClient.h"
#include "Platform/XcbConnection.h"
#include "Shared/Base64.h"

namespace {

constexpr int kSessions = 10'000;
constexpr int kWriters = 2;
// The sanitised build's own share included (about 600 MB with the island); the sessions
// themselves take a few tens of MB.
constexpr qint64 kResidentLimitMb = 1536;

class ManySessionsDesktop : public DesktopTest {
 protected:
  void SetUp() override { startApplication(); }

  std::string socketPath() const {
    return (bench.applicationSupportDir() + "/zizodu.sock").toStdString();
  }

  // One event of session `index` as the bridge sends it, waiting for the application's reply
  // so that at most kWriters events are under way at once; false when it got none.
  bool sendEvent(int index) const {
    const nlohmann::json payload = {{"hook_event_name", index % 2 ? "PreToolUse" : "SessionStart"},
                                    {"session_id", "many-" + std::to_string(index)},
                                    {"cwd", "/home/dev/project-" + std::to_string(index % 97)},
                                    {"tool_name", "Bash"},
                                    {"tool_input", {{"command", "make test"}}}};
    const nlohmann::json request = {{"id", "M" + std::to_string(index)},
                                    {"agent", index % 3 ? "claude" : "codex"},
                                    {"payload", Base64::encode(payload.dump())},
                                    {"expectsReply", true},
                                    {"context", nlohmann::json::object()}};
    SocketClient client;
    return client.connectTo(socketPath()) && client.send(request.dump() + "\n") &&
           client.readToEnd(ServingProbe::kTimeoutMs).has_value();
  }
};

TEST_F(ManySessionsDesktop, TenThousandSessionsKeepTheSocketAnswering) {
  std::atomic<int> unanswered = 0;
  ServingProbe probe(socketPath());
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = w; i < kSessions; i += kWriters) {
        if (!sendEvent(i)) ++unanswered;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  probe.stop();

  EXPECT_EQ(unanswered, 0);
  EXPECT_TRUE(probe.answeredAll());
  // The island still shows the working agents.
  EXPECT_TRUE(waitForScreen({{{720, 10}, kIsland}})) << keep("many-sessions");
  const qint64 resident = residentMegabytes(pid_t(bench.applicationPid()));
  EXPECT_GT(resident, 0);
  EXPECT_LT(resident, kResidentLimitMb);
  RecordProperty("residentMb", int(resident));
  RecordProperty("probe", probe.summary());

  // SIGTERM ends it by itself. Whether the last guard of quitting ended it is recorded: letting
  // go of the rows used to take longer than the guard, as each row's decision list was deferred
  // for deletion and each deletion searched the posted-event queue.
  EXPECT_TRUE(quitBySignal().ended) << bench.applicationOutput().toStdString();
}

// Override-redirect windows that hold the island, above it, first mapped and then restacked over
// and over, with a compositor: the island's stacking guard and coverage look at what lies
// above it after each burst, each look a few round trips whatever the number of windows and
// spaced by what it cost, so the socket keeps answering and SIGTERM ends the process. Before,
// the socket went unanswered for 5 s at a time and SIGTERM waited 15 s (a wait the last guard
// of quitting would now cut short; which way it ended is recorded).
TEST_F(ManySessionsDesktop, ThreeThousandWindowsAboveTheIslandKeepItAnswering) {
  constexpr int kWindows = 3000;
  XcbConnection x(bench.display());
  ASSERT_TRUE(x.isOpen());
  xcb_connection_t* c = x.get();
  const auto sync = [c] {
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  };
  // Each window holds the whole island, which makes it a cover to the island as a full-screen
  // one is, at a size the X server can keep 3,000 composited copies of: full-screen ones took
  // it past 10 GB, and a busy machine's memory with it.
  QRect island;
  for (const uint32_t window : bench.windows("tamberlyn")) {
    const QRect geometry = bench.windowGeometry(window);
    if (geometry.top() == 0) island |= geometry;
  }
  ASSERT_FALSE(island.isEmpty());
  const QRect cover = island.adjusted(-8, 0, 8, 8);
  ServingProbe probe(socketPath());
  std::vector<xcb_window_t> windows;
  for (int i = 0; i < kWindows; ++i) {
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {uint32_t(0x202020 + i % 64), 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), int16_t(cover.x()),
                      int16_t(cover.y()), uint16_t(cover.width()), uint16_t(cover.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    windows.push_back(window);
  }
  sync();
  // Restacked in bursts for a few seconds, as a program that fights for the top would.
  QElapsedTimer restacking;
  restacking.start();
  for (int round = 0; restacking.elapsed() < 4000; ++round) {
    for (int i = 0; i < 50; ++i) {
      const uint32_t above = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(c, windows[size_t(round * 50 + i) % windows.size()],
                           XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    sync();
    QTest::qWait(50);
  }
  probe.stop();
  EXPECT_TRUE(probe.answeredAll());
  RecordProperty("probe", probe.summary());

  EXPECT_TRUE(quitBySignal().ended) << bench.applicationOutput().toStdString();
}

}  // namespace
