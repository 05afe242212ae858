/*
 * Checks the JSON messages exchanged through ZizoduProtocol and the pieces they are built from:
 * agent names, the support directory and socket path, process contexts and Base64. Requests are
 * tested from both sides, by decoding lines that vary one valid request or are written by hand,
 * and by encoding a full request and decoding it again. One bad field makes the whole message fail
 * to decode, which shows as an empty optional.
 */
#include "Shared/ZizoduProtocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "Shared/Base64.h"
#include "Harness/TempDir.h"

using nlohmann::json;

namespace {

// Builds a valid request and then varies it, so a case states only its difference. Drops come
// after overrides, so a key named in both ends up missing.
std::string requestLine(json overrides, const std::vector<std::string>& drop = {}) {
  json object = {{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                 {"agent", "claude"},
                 {"payload", Base64::encode(R"({"hook_event_name":"Stop"})")},
                 {"expectsReply", false},
                 {"context", json::object()}};
  // A value is replaced whole, not merged: overriding "context" leaves only the fields the case
  // gives.
  for (auto& [key, value] : overrides.items()) object[key] = value;
  for (const auto& key : drop) object.erase(key);
  return object.dump();
}

}  // namespace

TEST(AgentKindTest, RawValuesRoundTripInOrder) {
  const std::vector<std::string> expected = {"claude", "codex",  "cursor", "opencode",
                                             "amp",    "devin",  "gemini", "copilot"};
  // Asserted before the loop, which indexes both lists by the same position; a shorter
  // kAllAgentKinds would be read past its end.
  ASSERT_EQ(kAllAgentKinds.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rawValue(kAllAgentKinds[i]), expected[i]);
    EXPECT_EQ(agentKindFromRaw(expected[i]), kAllAgentKinds[i]);
  }
  // Names match exactly: other capitals, an empty text or a trailing space give no agent.
  EXPECT_FALSE(agentKindFromRaw("Claude"));
  EXPECT_FALSE(agentKindFromRaw(""));
  EXPECT_FALSE(agentKindFromRaw("claude "));
}

TEST(SupportDirectoryTest, FollowsTheVariableAndFallsBackToHome) {
  TempDir home;
  ScopedEnv homeEnv("HOME", home.path());
  {
    // A variable that is set but empty counts as unset.
    ScopedEnv dir("TAMBERLYN_SUPPORT_DIR", "");
    EXPECT_EQ(ZizoduProtocol::supportDirectory(), home.path() + "/.tamberlyn");
  }
  {
    ScopedEnv dir("TAMBERLYN_SUPPORT_DIR", "/srv/t");
    EXPECT_EQ(ZizoduProtocol::supportDirectory(), "/srv/t");
    EXPECT_EQ(ZizoduProtocol::socketPath(), "/srv/t/zizodu.sock");
  }
  {
    ScopedEnv dir("TAMBERLYN_SUPPORT_DIR", "relative/dir");
    const std::string resolved = ZizoduProtocol::supportDirectory();
    // A relative setting must come out absolute; the folder it is resolved against is left open
    // here.
    EXPECT_EQ(resolved.front(), '/');
    EXPECT_TRUE(resolved.ends_with("/relative/dir"));
  }
}

// The overrides and drop members are handed to requestLine as they are.
struct DecodeCase {
  const char* name;
  json overrides;
  std::vector<std::string> drop;
  bool decodes;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class RequestDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RequestDecodeTest, AcceptsOrRejectsTheWholeRequest) {
  const auto& param = GetParam();
  EXPECT_EQ(ZizoduProtocol::decodeRequest(requestLine(param.overrides, param.drop)).has_value(),
            param.decodes);
}

// agentPID must be a whole number in the signed 32-bit range: 2147483647 passes and 2147483648
// does not. "pidHuge" is 2^64 - 1, which would turn into -1 if it were narrowed before the range
// check. Null is accepted for a field inside the context but not for the context itself, and
// unknown keys are ignored at both levels. "YWJj" needs no "=" because its three bytes fill four
// characters exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestDecodeTest,
    ::testing::Values(
        DecodeCase{"plain", json::object(), {}, true},
        DecodeCase{"capitalAgent", {{"agent", "Claude"}}, {}, false},
        DecodeCase{"unknownAgent", {{"agent", "vim"}}, {}, false},
        DecodeCase{"missingExpectsReply", json::object(), {"expectsReply"}, false},
        DecodeCase{"missingContext", json::object(), {"context"}, false},
        DecodeCase{"missingId", json::object(), {"id"}, false},
        DecodeCase{"missingPayload", json::object(), {"payload"}, false},
        DecodeCase{"expectsReplyAsNumber", {{"expectsReply", 1}}, {}, false},
        DecodeCase{"idAsNumber", {{"id", 7}}, {}, false},
        DecodeCase{"badBase64", {{"payload", "not base64!"}}, {}, false},
        DecodeCase{"base64WithoutPadding", {{"payload", "YWJj"}}, {}, true},
        DecodeCase{"truncatedBase64", {{"payload", "YWJ"}}, {}, false},
        DecodeCase{"contextNull", {{"context", nullptr}}, {}, false},
        DecodeCase{"contextNullFields", {{"context", {{"tty", nullptr}, {"agentPID", nullptr}}}}, {}, true},
        DecodeCase{"extraKeys", {{"version", 3}, {"context", {{"version", "x"}}}}, {}, true},
        DecodeCase{"pidAtMax", {{"context", {{"agentPID", 2147483647}}}}, {}, true},
        DecodeCase{"pidAtMin", {{"context", {{"agentPID", -2147483648LL}}}}, {}, true},
        DecodeCase{"pidTooLarge", {{"context", {{"agentPID", 2147483648LL}}}}, {}, false},
        DecodeCase{"pidTooSmall", {{"context", {{"agentPID", -2147483649LL}}}}, {}, false},
        DecodeCase{"pidHuge", {{"context", {{"agentPID", 18446744073709551615ULL}}}}, {}, false},
        DecodeCase{"pidAsText", {{"context", {{"agentPID", "12"}}}}, {}, false},
        DecodeCase{"pidAsFraction", {{"context", {{"agentPID", 1.5}}}}, {}, false},
        DecodeCase{"ttyAsNumber", {{"context", {{"tty", 3}}}}, {}, false},
        DecodeCase{"environmentWithNumber", {{"context", {{"environment", {{"A", 1}}}}}}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines written by hand, as another encoder might write them: the payload is read the same
// whether it is written plainly (taken straight from the line) or not.
struct RawLineCase {
  const char* name;
  std::string members;  // between the braces, beside "agent", "expectsReply" and "context"
  std::optional<std::string> payload;  // nothing when the line does not decode
};

void PrintTo(const RawLineCase& c, std::ostream* os) { *os << c.name; }

class RawRequestLineTest : public ::testing::TestWithParam<RawLineCase> {};

TEST_P(RawRequestLineTest, ReadsThePayloadAsTheJsonSaysIt) {
  const auto& param = GetParam();
  const std::string line = R"({"agent":"claude","expectsReply":false,"context":{},)" +
                           param.members + "}";
  const auto decoded = ZizoduProtocol::decodeRequest(line);
  // Stops the test on a mismatch, so the payload dereferenced below is known to exist.
  ASSERT_EQ(decoded.has_value(), param.payload.has_value()) << line;
  if (decoded) {
    EXPECT_EQ(decoded->payload, *param.payload);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawRequestLineTest,
    ::testing::Values(
        RawLineCase{"plain", R"("id":"A","payload":"YWJj")", "abc"},
        RawLineCase{"spacesAroundTheColon", R"("id":"A","payload" :	"YWJj" )", "abc"},
        RawLineCase{"escapedSlash", R"("id":"A","payload":"Pz8\/")", "???"},
        RawLineCase{"keyTwiceTheLastCounts", R"("payload":"YWJj","id":"A","payload":"ZGVm")",
                    "def"},
        RawLineCase{"keySpeltWithAnEscape", R"("id":"A","pay\u006coad":"ZGVm")", "def"},
        RawLineCase{"plainKeyThenEscapedKey", R"("id":"A","payload":"YWJj","pay\u006coad":"ZGVm")",
                    "def"},
        RawLineCase{"onlyNested", R"("id":"A","x":{"payload":"YWJj"})", std::nullopt},
        RawLineCase{"nestedAndAtTop", R"("id":"A","x":[{"payload":"ZGVm"}],"payload":"YWJj")",
                    "abc"},
        RawLineCase{"keyWordAsValue",
                    R"("id":"payload","x":"a,\"payload\":\"ZGVm","payload":"YWJj")", "abc"},
        RawLineCase{"controlCharacter", "\"id\":\"A\",\"payload\":\"YW\x01Jj\"", std::nullopt},
        RawLineCase{"notAString", R"("id":"A","payload":5)", std::nullopt},
        RawLineCase{"unterminated", R"("id":"A","payload":"YWJj)", std::nullopt},
        RawLineCase{"trailingText", R"("id":"A","payload":"YWJj"} x)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestCodecTest, RoundTripsEveryField) {
  ZizoduRequest request;
  request.id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  request.agent = AgentKind::opencode;
  // Holds quotes, a two-byte UTF-8 character and a backslash escape, which must all come back byte
  // for byte.
  request.payload = "{\"hook_event_name\":\"PermissionRequest\",\"x\":\"\xC3\xA9\\n\"}";
  request.expectsReply = true;
  request.context.tty = "/dev/pts/3";
  request.context.agentPID = 4242;
  request.context.termProgram = "tmux";
  request.context.tmuxPane = "%3";
  request.context.environment = std::map<std::string, std::string>{{"TERM", "xterm"}};
  request.context.tmuxBinary = "/usr/bin/tmux";

  const std::string line = ZizoduProtocol::encode(request);
  // The encoded message has to stay on one line, whatever its fields hold.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const json object = json::parse(line);
  EXPECT_EQ(object["payload"], Base64::encode(request.payload));
  EXPECT_FALSE(object["context"].contains("hostSessionID"));  // absent, not null

  const auto decoded = ZizoduProtocol::decodeRequest(line);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->id, request.id);
  EXPECT_EQ(decoded->agent, request.agent);
  EXPECT_EQ(decoded->payload, request.payload);
  EXPECT_TRUE(decoded->expectsReply);
  // hostSessionID was never set, so this also needs a key left out of the JSON to decode as an
  // absent field.
  EXPECT_EQ(decoded->context, request.context);
}

TEST(ResponseCodecTest, LeavesOutAbsentTextAndReadsNullAsAbsent) {
  EXPECT_EQ(ZizoduProtocol::encode(ZizoduResponse{"A", std::nullopt}), R"({"id":"A"})");
  EXPECT_EQ(ZizoduProtocol::encode(ZizoduResponse{"A", "{\"x\":1}"}),
            R"({"id":"A","stdout":"{\"x\":1}"})");

  // A null "stdout" reads like a missing one, while a number in its place or a missing "id"
  // refuses the response.
  EXPECT_FALSE(ZizoduProtocol::decodeResponse(R"({"id":"A","stdout":null})")->stdoutText);
  EXPECT_EQ(ZizoduProtocol::decodeResponse(R"({"id":"A","stdout":"hi"})")->stdoutText, "hi");
  EXPECT_FALSE(ZizoduProtocol::decodeResponse(R"({"stdout":"hi"})"));
  EXPECT_FALSE(ZizoduProtocol::decodeResponse(R"({"id":"A","stdout":3})"));
  EXPECT_FALSE(ZizoduProtocol::decodeResponse("not json"));
}

TEST(ProcessContextTest, EqualityAndHashCoverEveryField) {
  ProcessContext empty1, empty2;
  EXPECT_EQ(empty1, empty2);
  EXPECT_EQ(empty1.hash(), empty2.hash());

  ProcessContext a, b;
  // Both maps have the same key, so the values must count in the comparison and in the hash.
  a.environment = std::map<std::string, std::string>{{"TERM", "xterm"}};
  b.environment = std::map<std::string, std::string>{{"TERM", "kitty"}};
  EXPECT_NE(a, b);
  EXPECT_NE(a.hash(), b.hash());

  ProcessContext emptyString;
  // An empty terminal name is a value and differs from none at all, in the hash too.
  emptyString.tty = "";
  EXPECT_NE(emptyString, empty1);
  EXPECT_NE(emptyString.hash(), empty1.hash());
}

TEST(Base64Test, EncodesAndStrictlyDecodes) {
  // One byte over a multiple of three takes "==", two take "=", and none takes no padding. The
  // last case gives its length because the text holds a zero byte, which would otherwise end it
  // after "\xff".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\xff\x00\x10", 3), "/wAQ"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Base64::encode(bytes), text);
    EXPECT_EQ(Base64::decode(text), bytes);
  }
  // In order: padding cut short, a single character that cannot make up a byte, data after
  // padding, a line break, the "-" of the URL-safe alphabet, and padding in front.
  for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm-v", "=Zm9"}) {
    EXPECT_FALSE(Base64::decode(bad)) << bad;
  }
}
