// The Codex hook notice follows Codex's trust state, a Codex request and Codex tracking.

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "StoreFixture.h"

using nlohmann::json;

namespace {

TEST_F(StoreTest, CodexRequestShowsTheHooksRun) {
  codexFiles_ = CodexHookStatus::needsApproval;
  store_->refreshCodexApproval();
  ASSERT_EQ(store_->codexHookStatus(), CodexHookStatus::needsApproval);

  // Neither another agent nor a request that fails the checks changes it.
  send(AgentKind::claude, event("Ping"));
  sendRaw(AgentKind::codex, R"({"hook_event_name":"Stop"})");
  EXPECT_EQ(store_->codexHookStatus(), CodexHookStatus::needsApproval);

  QSignalSpy spy(store_.get(), &AgentStore::codexHookStatusChanged);
  send(AgentKind::codex, event("Ping"));
  EXPECT_EQ(store_->codexHookStatus(), CodexHookStatus::ready);
  EXPECT_EQ(store_->property("codexHookStatus").toString(), "ready");
  send(AgentKind::codex, event("Ping"));
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(StoreTest, RefreshFollowsTheTrustStateWhileCodexIsTracked) {
  QSignalSpy spy(store_.get(), &AgentStore::codexHookStatusChanged);
  for (CodexHookStatus state : {CodexHookStatus::disabled, CodexHookStatus::disabled,
                                CodexHookStatus::needsApproval, CodexHookStatus::ready}) {
    codexFiles_ = state;
    store_->refreshCodexApproval();
    EXPECT_EQ(store_->codexHookStatus(), state);
  }
  EXPECT_EQ(spy.count(), 3);
}

TEST_F(StoreTest, CodexTrackingOffShowsReady) {
  codexFiles_ = CodexHookStatus::disabled;
  store_->refreshCodexApproval();
  prefs_->setAgentEnabled(AgentKind::codex, false);

  // The request is answered before the notice is looked at.
  send(AgentKind::codex, event("Ping"));
  EXPECT_EQ(store_->codexHookStatus(), CodexHookStatus::disabled);

  // The cleanup timer refreshes the notice after each pass.
  for (QTimer* timer : store_->findChildren<QTimer*>()) {
    if (timer->interval() == AgentStore::kCleanupIntervalMs) timer->setInterval(1);
  }
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return store_->codexHookStatus() == CodexHookStatus::ready; }, 5000));
}

}  // namespace
