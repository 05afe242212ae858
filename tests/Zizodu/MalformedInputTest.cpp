// Many malformed and unusual events, generated from a few seeds, through the in-process main
// flow: none may throw or crash, and each agent prints only what it may print.
#include <gtest/gtest.h>

#include <random>

#include "Zizodu/Bridge.h"

namespace {

// Records what a run asked of the outside world; the application is never reachable.
class OfflineHost final : public Bridge::Host {
 public:
  // 0xFF never occurs in valid UTF-8, so output built from this folder has to cope with a broken
  // string.
  std::string workingDirectory() override { return "/work\xFF"; }
  ProcessContext gatherContext(const Bridge::Environment&) override { return {}; }
  std::optional<ZizoduClient> connectToApplication() override {
    // Counted before failing, so the test can bound the attempts of a run.
    ++connects;
    return std::nullopt;
  }
  int connects = 0;
};

// Each seed is complete JSON, so the edits below start from input that parses. Some give a value
// an odd type, such as a command as an array or a path as a number.
const char* const kSeeds[] = {
    R"({"hook_event_name":"PermissionRequest","session_id":"s","tool_name":"Bash","tool_input":{"command":["ls","-la"]}})",
    R"({"hook_event_name":"stop","status":"error","conversation_id":"c","workspace_roots":["/a"]})",
    R"({"hook_event_name":"afterAgentResponse","text":"hi","tool_name":"MCP:s:t"})",
    R"({"hook_event_name":"BeforeTool","tool_name":"read_file","tool_input":{"absolute_path":"/x","path":1}})",
    R"({"sessionId":"p","notification_type":"permission_prompt"})",
    R"({"model":{"display_name":"Opus"},"context_window":{"used_percentage":42.5}})",
    R"({"cursor_version":"1","hook_event_name":"Stop"})",
};

// Deterministic variations: truncation, byte flips, inserted structure and odd bytes.
std::vector<std::string> generateInputs() {
  std::vector<std::string> inputs = {
      "", " ", "null", "0", "[]", "{}", "{\"\":{}}", "\xEF\xBB\xBF{}", "{\"a\":\"\\ud800\"}",
      "{\"hook_event_name\":\"Stop\"}garbage", "{\"hook_event_name\":\"Stop\"}\n{}",
      std::string(600, '{'), "{\"a\":" + std::string(513, '[') + std::string(513, ']') + "}",
      "{\"a\":" + std::string(500, '[') + std::string(500, ']') + "}",
      std::string("{\"hook_event_name\":\"Stop\",\"x\":\"\0\"}", 33),
      "{\"hook_event_name\":\"Stop\",\"n\":1e999,\"m\":-0,\"k\":123456789012345678901234567890}",
  };
  // A fixed seed, and plain remainders instead of a standard distribution, whose results may
  // differ between libraries, make a failing input come back on every run.
  std::mt19937 random(20240611);
  const std::string alphabet = "{}[]\",:\\ \x80\xC3\xFFnull0123456789eE.-tfu";
  for (const char* seed : kSeeds) {
    const std::string text = seed;
    inputs.push_back(text);
    for (size_t cut = 0; cut < text.size(); cut += 3) inputs.push_back(text.substr(0, cut));
    for (int i = 0; i < 120; ++i) {
      std::string mutated = text;
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        // Adding one lets the position equal the length, so an insertion can append, and avoids a
        // division by zero once erasures have emptied the text. Overwriting and erasing need an
        // existing byte and check for it; erase itself stops at the end of the text.
        const size_t at = random() % (mutated.size() + 1);
        const char c = alphabet[random() % alphabet.size()];
        switch (random() % 3) {
          case 0: mutated.insert(mutated.begin() + static_cast<long>(at), c); break;
          case 1: if (at < mutated.size()) mutated[at] = c; break;
          default: if (at < mutated.size()) mutated.erase(at, 1 + random() % 8); break;
        }
      }
      inputs.push_back(mutated);
    }
  }
  return inputs;
}

TEST(MalformedInputTest, EveryInputEndsQuietlyWithTheOutputItMayHave) {
  const auto inputs = generateInputs();
  const std::vector<std::vector<std::string>> argumentLists = {
      {"bridge"},
      {"bridge", "--agent", "cursor"},
      {"bridge", "--agent", "gemini"},
      {"bridge", "--agent", "copilot"},
      {"bridge", "--agent", "devin"},
      {"bridge", "--statusline"},
      {"bridge", "--agent", "cursor", "--statusline"},
  };
  const Bridge::Environment environment = {{"DEVIN_PROJECT_DIR", "/d"}, {"CURSOR_PROJECT_DIR", "\xC3"}};
  for (const auto& arguments : argumentLists) {
    // The length check comes first because the shorter argument lists have no third element.
    const bool cursor = arguments.size() > 2 && arguments[2] == "cursor";
    const bool statusLine = arguments.back() == "--statusline";
    for (const auto& input : inputs) {
      for (const auto& env : {Bridge::Environment{}, environment}) {
        OfflineHost host;
        const std::string output = Bridge::run({arguments, env, input}, host);
        const bool parsed = Bridge::parsePayload(input).has_value();
        // The status line is tested before the agent: with both cursor and --statusline, parsed
        // input yields a line of text, while unparsed input falls through to the next branch and
        // yields the empty object. With --statusline alone, unparsed input must yield nothing.
        if (statusLine && parsed) {
          ASSERT_FALSE(output.empty());
          ASSERT_EQ(output.back(), '\n');
        } else if (cursor) {
          ASSERT_EQ(output, "{}\n") << input;
        } else if (!cursor && output == "{}\n") {
          // Only the foreign-host rule prints for another agent.
          ASSERT_EQ(arguments.size(), 1u) << input;
        } else {
          ASSERT_EQ(output, "") << input;
        }
        // A new host per run starts the count at zero, so this allows one attempt per event and no
        // retry.
        ASSERT_LE(host.connects, 1);
      }
    }
  }
}

}  // namespace
