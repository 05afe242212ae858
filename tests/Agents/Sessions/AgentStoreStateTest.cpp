// The store's queries: display order, visible sessions, the session that needs attention,
// and change notification of its own properties.

#include <QSignalSpy>

#include "StoreFixture.h"

using nlohmann::json;

namespace {

// The state one session is forced into. With pending set, it is created by a permission request
// and therefore has a waiting decision, whatever its status says.
struct SessionSetup {
  std::string id;
  AgentStatus status;
  qint64 updatedSecondsAgo;
  bool pending = false;
};

// Expected results for one set of sessions, given as bare session ids. An empty attention means
// that no session needs the user.
struct OrderCase {
  const char* label;
  std::vector<SessionSetup> sessions;  // in creation order
  std::vector<std::string> ordered;
  std::vector<std::string> visible;
  std::optional<std::string> attention;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }

class OrderTest : public StoreTest, public ::testing::WithParamInterface<OrderCase> {
 protected:
  std::vector<std::string> ids(const std::vector<AgentSession*>& sessions) {
    std::vector<std::string> result;
    for (const AgentSession* session : sessions)
      result.push_back(session->sessionID().toStdString());
    return result;
  }
  // Holds the bridges until the test object goes, so that pending requests keep their other end
  // while the order is checked.
  std::vector<std::unique_ptr<FakeBridge>> bridges_;
};

TEST_P(OrderTest, OrdersAndSelects) {
  const OrderCase& c = GetParam();
  // Taken once, so that all update times are measured from the same moment.
  const QDateTime now = clock_.now();
  for (const SessionSetup& setup : c.sessions) {
    // The event comes first because handling it sets the status and the update time; the two
    // setters below then overwrite both with the row's values.
    bridges_.push_back(send(AgentKind::claude, event(setup.pending ? "PermissionRequest" : "Ping",
                                                     {{"tool_name", "Bash"}}, setup.id)));
    AgentSession* session = find(AgentKind::claude, setup.id);
    session->setStatus(setup.status);
    session->setUpdatedAt(now.addSecs(-setup.updatedSecondsAgo));
  }
  EXPECT_EQ(ids(store_->orderedSessions()), c.ordered);
  EXPECT_EQ(ids(store_->visibleSessions()), c.visible);
  AgentSession* attention = store_->attentionSession();
  // Turns a null session into nullopt, so that both sides compare as optional strings.
  EXPECT_EQ(attention ? std::optional(attention->sessionID().toStdString()) : std::nullopt,
            c.attention);
}

const AgentStatus kStateBash = AgentStatus::runningTool("Bash");

// Sessions that wait for the user come first, then working ones, then the rest; inside a group the
// later update wins. In the second row b (5 s ago) precedes a and c (both 10 s ago), which keep
// their creation order. A pending decision outranks the status: "waits" is done and 600 s old, yet
// it leads and is the attention session. Ended sessions stay in the ordered list but not among the
// visible ones.
INSTANTIATE_TEST_SUITE_P(
    Rules, OrderTest,
    ::testing::Values(
        OrderCase{"pending_beats_working",
                  {{"tool", kStateBash, 0}, {"waits", AgentStatus::done(), 600, true}},
                  {"waits", "tool"},
                  {"waits", "tool"},
                  "waits"},
        OrderCase{"later_update_first_then_creation_order",
                  {{"a", kStateBash, 10}, {"b", kStateBash, 5}, {"c", kStateBash, 10}},
                  {"b", "a", "c"},
                  {"b", "a", "c"},
                  std::nullopt},
        OrderCase{"working_beats_recent_idle",
                  {{"idle", AgentStatus::idle(), 1}, {"think", AgentStatus::thinking(), 3600}},
                  {"think", "idle"},
                  {"think", "idle"},
                  std::nullopt},
        OrderCase{"needs_attention_first",
                  {{"work", AgentStatus::compacting(), 0},
                   {"old", AgentStatus::needsAttention(), 900},
                   {"new", AgentStatus::needsAttention(), 30}},
                  {"new", "old", "work"},
                  {"new", "old", "work"},
                  "new"},
        OrderCase{"ended_listed_but_not_visible",
                  {{"gone", AgentStatus::ended(), 0}, {"idle", AgentStatus::idle(), 60}},
                  {"gone", "idle"},
                  {"idle"},
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreTest, StartsEmptyAndNotifiesEveryListChange) {
  EXPECT_TRUE(store_->sessions().empty());
  EXPECT_FALSE(store_->hasUnseenFinish());
  EXPECT_EQ(store_->attentionSession(), nullptr);

  QSignalSpy spy(store_.get(), &AgentStore::sessionsChanged);
  send(AgentKind::claude, event("Ping"));
  send(AgentKind::claude, event("Ping"));  // found, not appended
  EXPECT_EQ(spy.count(), 1);
  // Listeners must therefore not take the signal as proof that the list differs.
  store_->cleanup();  // removes nothing, notifies all the same
  EXPECT_EQ(spy.count(), 2);
}

TEST_F(StoreTest, UnseenFinishNotifiesOnlyOnChange) {
  QSignalSpy spy(store_.get(), &AgentStore::hasUnseenFinishChanged);
  store_->setHasUnseenFinish(false);
  EXPECT_EQ(spy.count(), 0);
  store_->setHasUnseenFinish(true);
  // Setting the same value again must stay silent, so the two calls give one signal.
  store_->setHasUnseenFinish(true);
  EXPECT_EQ(spy.count(), 1);
  // Reads through Qt's property system by name, the way QML bindings do, so renaming the property
  // breaks this check.
  EXPECT_TRUE(store_->property("hasUnseenFinish").toBool());
}

}  // namespace
