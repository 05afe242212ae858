#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "Agents/ViewModels/AgentsTabModel.h"
#include "Agents/ViewModels/DecisionCardModel.h"
#include "Agents/ViewModels/DecisionListModel.h"
#include "Agents/ViewModels/QuestionCardModel.h"
#include "Agents/ViewModels/SessionListModel.h"
#include "Runtime/Scheduler.h"
#include "Agents/Sessions/StoreFixture.h"

// The agents tab's models over a real store whose requests come through in-process bridge
// connections, with a manual scheduler and recorded hooks.
class AgentViewsTest : public StoreTest {
 public:
  // The decision object of the bridge's reply (inside the hook-output form).
  static nlohmann::json decisionOf(const BridgeView& view);

 protected:
  AgentViewsTest();
  ~AgentViewsTest() override;

  // A permission request of session `sessionID` with `request` (tool name, input, …).
  std::unique_ptr<FakeBridge> request(AgentKind agent, const std::string& sessionID,
                                      const nlohmann::json& request);
  SessionListModel& list() const { return *tab_->sessions(); }
  // The only card of the row of `sessionID`; null when there is not exactly one.
  DecisionCardModel* card(AgentKind agent, const std::string& sessionID = "s1") const;
  template <typename T>
  T* cardAs(AgentKind agent, const std::string& sessionID = "s1") const {
    return qobject_cast<T*>(card(agent, sessionID));
  }
  // The session ids of the rows, in order.
  std::vector<QString> rowIDs() const;

  ManualScheduler scheduler_{clock_};
  std::unique_ptr<AgentsTabModel> tab_;
  int autoCloses_ = 0;
  int islandCloses_ = 0;
  std::vector<QString> jumps_;
};

nlohmann::json bashRequest(const std::string& command = "ls",
                           nlohmann::json extra = nlohmann::json::object());
nlohmann::json questionRequest(nlohmann::json questions);
