#include "Agents/Socket/ZizoduOrder.h"

#include <gtest/gtest.h>

#include <QTest>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The key read from the decoded payload, and the one read from the line before it is decoded,
// which must agree: a large line's place takes the one, its small successors the other. The
// line's key is read only from the start of its payload.
TEST(ZizoduOrderTest, KeysAnEventByItsAgentAndSession) {
  struct Case {
    const char* name;
    std::string payload;
    std::string key;
    bool peeked = true;  // the key is read from the line before it is decoded
  };
  const std::vector<Case> cases = {
      {"session after a long prompt",
       json({{"prompt", std::string(300'000, 'p') + "\"}{["}, {"session_id", "s1"}}).dump(),
       "codex:s1", false},
      {"session after a short prompt with brackets and quotes",
       json({{"prompt", "a\"}{[\\"}, {"session_id", "s1"}}).dump(), "codex:s1"},
      {"session before a long plan",
       json({{"session_id", "s2"}, {"tool_input", {{"plan", std::string(300'000, 'p')}}}}).dump(),
       "codex:s2"},
      {"no session", json({{"hook_event_name", "Stop"}}).dump(), "codex"},
      {"a session id that is not a string", R"({"session_id":7})", "codex"},
      {"only a nested session id", R"({"tool_input":{"session_id":"inner"}})", "codex"},
      {"not an object", R"(["session_id","s1"])", "codex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZizoduOrder::keyOf(AgentKind::codex, c.payload), c.key);
    ZizoduRequest request;
    request.id = "ID";
    request.agent = AgentKind::codex;
    request.payload = c.payload;
    const auto peeked = ZizoduOrder::peekKey(ZizoduProtocol::encode(request));
    if (c.peeked) {
      EXPECT_EQ(peeked, c.key);
    } else {
      EXPECT_FALSE(peeked);
    }
  }
  // As the store reads a session named twice.
  EXPECT_EQ(ZizoduOrder::keyOf(AgentKind::claude, R"({"session_id":"a" , "session_id" :"b"})"),
            "claude:b");
  EXPECT_FALSE(ZizoduOrder::peekKey("{\"agent\":\"claude\",\"payload\":\"not base64\"}"));
}

// A request waits for the earlier ones of its session and for those whose session is not
// known yet; others pass it. Leaving a place unrun lets the ones behind it go.
TEST(ZizoduOrderTest, RequestsWaitOnlyForEarlierOnesOfTheirSession) {
  const auto order = ZizoduOrder::create();
  std::vector<std::string> ran;
  auto large = order->arrive();  // still being decoded
  auto b = order->arrive("claude:x");
  auto c = order->arrive("claude:y");
  auto d = order->arrive("claude:x");
  auto gone = order->arrive("claude:z");
  auto e = order->arrive("claude:z");
  b->whenDue([&] { ran.push_back("b"); });
  c->whenDue([&] { ran.push_back("c"); });
  d->whenDue([&] { ran.push_back("d"); });
  e->whenDue([&] { ran.push_back("e"); });
  QTest::qWait(50);
  EXPECT_TRUE(ran.empty()) << "ran before the large request's session was known";

  large->learn("claude:y");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() >= 2; }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(ran, (std::vector<std::string>{"b", "d"}));

  gone.reset();  // dropped before it was handed over
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() >= 3; }, 5000));
  large->whenDue([&] { ran.push_back("large"); });
  EXPECT_EQ(ran, (std::vector<std::string>{"b", "d", "e", "large", "c"}));
}

}  // namespace
