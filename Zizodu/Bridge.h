#pragma once

// The bridge's main flow for one hook event: read the event, normalise it, add the process
// context, deliver it to the application and, for a permission request that the island can
// answer, wait for the answer. It is a function of its inputs so that tests and the fuzzer
// can run it inside their own process; main() only gathers the inputs and prints the result.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Shared/AgentEvents.h"
#include "Shared/ZizoduProtocol.h"
#include "Zizodu/ZizoduClient.h"

namespace Bridge {

using Environment = AgentEvents::Environment;

struct Invocation {
  std::vector<std::string> arguments;  // argv; element 0 is the program's own path
  Environment environment;             // the process environment
  std::string input;                   // all of standard input
};

// The outside world as the main flow sees it.
class Host {
 public:
  virtual ~Host() = default;
  // The folder the hook was started in.
  virtual std::string workingDirectory() = 0;
  virtual ProcessContext gatherContext(const Environment& environment) = 0;
  // A connection to the running application, or nothing when it cannot be reached.
  virtual std::optional<ZizoduClient> connectToApplication() = 0;
  // Whether the process that started the bridge has gone away. Asked now and then while the
  // bridge waits for an answer: an agent that is stopped may leave its hooks running, and
  // an answer would then reach no one.
  virtual bool starterIsGone() { return false; }
  // Writes text to standard output as the run prints it: a status line goes out before the
  // event is delivered, whatever delivery then does. By default nothing is written; run()
  // returns all that was printed either way.
  virtual void print(std::string_view text) { (void)text; }
};

// This process: its current folder, its ancestry under /proc, zizodu.sock in the support
// directory named by this process's environment, and its parent at the time the host was
// made as the starter.
class SystemHost final : public Host {
 public:
  SystemHost();
  std::string workingDirectory() override;
  ProcessContext gatherContext(const Environment& environment) override;
  std::optional<ZizoduClient> connectToApplication() override;
  // True once this process has another parent: the starter ended and the process was handed
  // to a reaper.
  bool starterIsGone() override;
  void print(std::string_view text) override;

 private:
  const int starter_;
};

// Runs one event, printing through the host, and returns everything it printed: nothing,
// the status line, "{}" and a newline, or the application's reply text exactly. Blocks
// without a time-out only while it waits for a reply. Never throws.
std::string run(const Invocation& invocation, Host& host);

// What a run that could not even start prints: "{}" and a newline for Cursor, else nothing.
std::string earlyExitOutput(const std::vector<std::string>& arguments);

// The element after the first argument equal to flag (element 0 included), or nothing when
// none equals it or the match is the last element.
std::optional<std::string> argument(const std::vector<std::string>& arguments,
                                    std::string_view flag);

// The input as a JSON object; nothing for invalid JSON, another top-level value, or nesting
// deeper than JsonNesting::kMaxDepth (the serialiser recurses once per level).
std::optional<nlohmann::json> parsePayload(std::string_view input);

// Compact JSON; invalid UTF-8 in strings is replaced rather than failing.
std::string serialize(const nlohmann::json& value);

// Whether the application answers this event: only permission requests of the agents
// whose requests the island can hold.
bool expectsReply(AgentKind agent, const nlohmann::json& payload);

// A "NAME=value" list as main() receives it; the first of repeated names wins.
Environment environmentFrom(const char* const* entries);

}  // namespace Bridge
