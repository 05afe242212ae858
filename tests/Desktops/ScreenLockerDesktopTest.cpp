// The real application's island while a screen locker (i3lock, a full-screen unmanaged window
// that grabs the keyboard and pointer) is up, with no window manager, under openbox and
// under i3: an agent's permission request that comes meanwhile is never shown over the
// locked screen, and once the locker is gone the island shows it and Allow answers it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <nlohmann/json.hpp>

#include "Harness/BenchProcess.h"
#include "Harness/DesktopTest.h"
#include "Platform/XcbConnection.h"

namespace {

using WindowManager = XvfbBench::WindowManager;

const QColor kLocked(255, 0, 0);
// Where the island is drawn, closed or open (DesktopTest's layout), and the request card's
// Allow once it is open.
const QRect kIslandArea(380, 0, 680, 260);
const QPoint kAllowButton(955, 194);

// The position of `window` among the root's children, bottom to top; -1 when it is not one.
int rootStackingIndex(const XvfbBench& bench, uint32_t window) {
  XcbConnection connection(bench.display());
  xcb_connection_t* c = connection.get();
  auto tree = ownXcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr));
  if (!tree) return -1;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    if (children[i] == window) return i;
  }
  return -1;
}

class ScreenLockerDesktop : public DesktopTest, public ::testing::WithParamInterface<WindowManager> {
 protected:
  ScreenLockerDesktop() : DesktopTest({.compositor = true, .windowManager = GetParam()}) {}

  void TearDown() override {
    if (bridge && bridge->state() != QProcess::NotRunning) {
      bridge->kill();
      bridge->waitForFinished(10000);
    }
  }

  std::unique_ptr<QProcess> bridge;
};

TEST_P(ScreenLockerDesktop, ARequestWaitsUnderTheLockerAndIsAnsweredAfter) {
  if (!XvfbBench::isInstalled(GetParam())) GTEST_SKIP() << XvfbBench::name(GetParam());
  if (QStandardPaths::findExecutable("i3lock").isEmpty()) GTEST_SKIP() << "i3lock is missing";
  startApplication();
  if (HasFatalFailure()) return;
  const uint32_t island = bench.waitForWindow("^Tamberlyn$", XvfbBench::WindowMatch::byName);
  ASSERT_NE(island, 0u);

  // -n: stays in the foreground, ended with the bench process; -u: no unlock indicator.
  auto locker = std::make_unique<BenchProcess>(
      QStringLiteral("i3lock"), QStringList{"-n", "-u", "-c", "ff0000"}, bench.environment());
  ASSERT_TRUE(locker->waitForStarted());
  const uint32_t lockerWindow = bench.waitForWindow("^i3lock$");
  ASSERT_NE(lockerWindow, 0u);
  ASSERT_TRUE(waitForScreen({{{720, 10}, kLocked}, {{720, 300}, kLocked}})) << keep("locking");

  const nlohmann::json event = {{"hook_event_name", "PermissionRequest"},
                                {"session_id", "locked-1"},
                                {"cwd", "/tmp"},
                                {"tool_name", "Bash"},
                                {"tool_input", {{"command", "make install"}}}};
  bridge = startBridge(QByteArray::fromStdString(event.dump()));
  ASSERT_TRUE(bridge);
  // The island opens for it under the locker: its window grows to the open island's size.
  ASSERT_TRUE(waitUntil([&] { return bench.windowGeometry(island).height() >= 200; }, kWait))
      << keep("locked-request");
  ASSERT_TRUE(waitForStill(kIslandArea));
  EXPECT_EQ(count(kIslandArea, kLocked, 0), kIslandArea.width() * kIslandArea.height())
      << keep("locked-request");
  EXPECT_LT(rootStackingIndex(bench, island), rootStackingIndex(bench, lockerWindow));
  EXPECT_EQ(bridge->state(), QProcess::Running);

  locker.reset();
  ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{1035, 100}, kIsland}, {{720, 400}, kBelow}}))
      << keep("unlocked");
  ASSERT_TRUE(waitForButtonAt(kAllowButton, 200)) << keep("unlocked-allow");
  ASSERT_TRUE(bench.click(kAllowButton));
  ASSERT_TRUE(bridge->waitForFinished(kWait)) << "the bridge still waits";
  EXPECT_EQ(bridge->exitCode(), 0);
  EXPECT_EQ(bridge->readAllStandardOutput().trimmed().toStdString(),
            R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},)"
            R"("hookEventName":"PermissionRequest"}})");
}

INSTANTIATE_TEST_SUITE_P(, ScreenLockerDesktop,
                         ::testing::Values(WindowManager::none, WindowManager::openbox,
                                           WindowManager::i3),
                         [](const auto& info) {
                           const std::string name = XvfbBench::name(info.param);
                           return name == "none" ? std::string("NoWindowManager") : name;
                         });

}  // namespace
