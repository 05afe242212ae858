#include "AgentViewsFixture.h"

#include <QCoreApplication>

using nlohmann::json;

AgentViewsTest::AgentViewsTest() {
  tab_ = std::make_unique<AgentsTabModel>(store_.get(), nullptr, *prefs_, clock_, scheduler_,
                                          QStringLiteral("/home/alice"));
  tab_->setCloseAutomaticallyOpened([this] { ++autoCloses_; });
  tab_->setCloseIsland([this] { ++islandCloses_; });
  tab_->setJump([this](AgentSession& session) { jumps_.push_back(session.id()); });
  tab_->setCodexAppTest([] { return false; });
  tab_->setOpenCodexSettings([] {});
  // Rows come and move on the next turn: what the views show, not when. The tests of the
  // timing set the interval back.
  list().setOrderIntervalMs(0);
}

// The tab goes first, and events still queued are then handled while the store, the preferences
// and the clock exist.
AgentViewsTest::~AgentViewsTest() {
  tab_.reset();
  drainEvents();
}

std::unique_ptr<FakeBridge> AgentViewsTest::request(AgentKind agent, const std::string& sessionID,
                                                    const json& request) {
  return send(agent, event("PermissionRequest", request, sessionID));
}

// Null means that there is no answer yet or that it has no output. A reply without
// "hookSpecificOutput" comes back whole, and text that is not JSON comes back as a discarded
// value, since parsing is told not to throw.
json AgentViewsTest::decisionOf(const BridgeView& view) {
  if (view.state != BridgeView::State::answered || !view.stdoutText) return nullptr;
  const json reply = json::parse(*view.stdoutText, nullptr, false);
  if (!reply.is_object() || !reply.contains("hookSpecificOutput")) return reply;
  return reply["hookSpecificOutput"]["decision"];
}

// Gives null when the session has no row, and also when its row has no card or more than one.
DecisionCardModel* AgentViewsTest::card(AgentKind agent, const std::string& sessionID) const {
  const AgentSession* session = find(agent, sessionID);
  for (int row = 0; row < list().count(); ++row) {
    if (list().sessionAt(row) != session) continue;
    const auto& cards = list().decisionsAt(row)->cards();
    return cards.size() == 1 ? cards.front() : nullptr;
  }
  return nullptr;
}

std::vector<QString> AgentViewsTest::rowIDs() const {
  std::vector<QString> ids;
  for (int row = 0; row < list().count(); ++row) ids.push_back(list().sessionAt(row)->sessionID());
  return ids;
}

json bashRequest(const std::string& command, json extra) {
  json payload = {{"tool_name", "Bash"}, {"tool_input", {{"command", command}}}};
  // Replaces whole top-level keys and does not merge them: an extra "tool_input" drops the command
  // set above.
  payload.update(extra);
  return payload;
}

json questionRequest(json questions) {
  return {{"tool_name", "AskUserQuestion"}, {"tool_input", {{"questions", std::move(questions)}}}};
}
