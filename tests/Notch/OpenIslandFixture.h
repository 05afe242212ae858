#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Agents/Sessions/AgentStore.h"
#include "Runtime/Clock.h"
#include "Services/WidgetServices.h"
#include "Preferences/Preferences.h"
#include "Support/AppUpdater.h"
#include "Harness/TempDir.h"

class SerialQueue;

// A shelf whose item count the test sets.
class FakeShelf final : public ShelfPort {
 public:
  int itemCount() const override { return count_; }
  void setItemCount(int count) {
    if (count == count_) return;
    count_ = count;
    Q_EMIT itemCountChanged();
  }

 private:
  int count_ = 0;
};

// The services the open island reads: a real session store on temporary settings and a
// manual clock, preferences, an updater and a fake shelf. Permission requests reach the store
// over in-process socket pairs, as from a waiting bridge.
class OpenIslandFixture : public ::testing::Test {
 protected:
  OpenIslandFixture();
  ~OpenIslandFixture() override;

  // Sends `count` permission requests of Claude Code session `sessionID`; each one stays
  // pending in the store.
  void requestPermissions(const std::string& sessionID, int count);
  AgentSession* session(const std::string& sessionID) const;

  TempDir dir_;
  std::shared_ptr<SerialQueue> queue_;
  ManualClock clock_;
  std::unique_ptr<Preferences> prefs_;
  std::unique_ptr<AgentStore> store_;
  AppUpdater updater_;
  FakeShelf shelf_;

 private:
  std::vector<int> bridgeEnds_;
  int requests_ = 0;
};
