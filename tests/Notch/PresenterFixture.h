#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Agents/Sessions/AgentStore.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "Notch/ClosedIslandPresenter.h"
#include "Runtime/Clock.h"
#include "Runtime/SerialQueue.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"

// A closed-island presenter over a real session store on temporary settings and a manual
// clock, around a 200 × 32 notch. Sessions come from hook events handed to the store.
class PresenterFixture : public ::testing::Test {
 protected:
  PresenterFixture() {
    prefs_ = std::make_unique<Preferences>(QString::fromStdString(dir_.file("prefs.conf")));
    store_ = std::make_unique<AgentStore>(*prefs_, clock_);
    store_->setProcessGoneTest([](qint32) { return false; });
    store_->setCodexStatusSource([] { return CodexHookStatus::ready; });
    presenter_ = std::make_unique<ClosedIslandPresenter>(clock_);
    presenter_->setNotchSize({200, 32});
    presenter_->setStore(store_.get());
  }
  ~PresenterFixture() override {
    presenter_.reset();
    store_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int fd : waitingBridges_) ::close(fd);
  }

  // One hook event from an agent whose bridge does not wait (its end is closed at once); the
  // clock then moves on by a second.
  // With `waits`, the bridge stays until the test ends, as one that waits for an answer.
  void send(AgentKind agent, const std::string& session, const std::string& event,
            nlohmann::json extra = nlohmann::json::object(), bool waits = false) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    if (waits) {
      waitingBridges_.push_back(fds[0]);
    } else {
      ::close(fds[0]);
    }
    nlohmann::json payload = {
        {"hook_event_name", event}, {"session_id", session}, {"cwd", "/work/site"}};
    payload.update(extra);
    ZizoduRequest request;
    request.id = "R" + std::to_string(++requests_);
    request.agent = agent;
    request.payload = payload.dump();
    request.expectsReply = waits;
    store_->handle(ZizoduConnection::create(std::move(request), fds[1], queue_));
    QCoreApplication::sendPostedEvents(store_.get());  // the store tells its summary then
    clock_.advance(1000);
  }

  TempDir dir_;
  ManualClock clock_;
  std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>("tamberlyn.zizodu");
  std::unique_ptr<Preferences> prefs_;
  std::unique_ptr<AgentStore> store_;
  std::unique_ptr<ClosedIslandPresenter> presenter_;
  int requests_ = 0;
  std::vector<int> waitingBridges_;
};
