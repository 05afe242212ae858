// Feeds arbitrary bytes to the bridge's input handling: the main flow (arguments, parsing,
// status line, foreign-host test, normalisation), the normaliser for every agent on its own,
// and the decoding of the application's answer. The first byte picks the arguments and the
// environment; the rest is standard input. Nothing may crash, hang or throw.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Shared/AgentEvents.h"
#include "Zizodu/Bridge.h"

namespace {

class OfflineHost final : public Bridge::Host {
 public:
  std::string workingDirectory() override { return "/fuzz"; }
  ProcessContext gatherContext(const Bridge::Environment&) override { return {}; }
  std::optional<ZizoduClient> connectToApplication() override { return std::nullopt; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

  const AgentKind agent = kAllAgentKinds[selector % kAllAgentKinds.size()];
  std::vector<std::string> arguments = {"tamberlyn-zizodu", "--agent", std::string(rawValue(agent))};
  if (selector & 0x08) arguments.push_back("--statusline");
  Bridge::Environment environment;
  if (selector & 0x10) environment["DEVIN_PROJECT_DIR"] = "/devin";
  if (selector & 0x20) environment["CURSOR_PROJECT_DIR"] = "/cursor";
  if (selector & 0x40) environment["GEMINI_PROJECT_DIR"] = "/gemini";

  OfflineHost host;
  const std::string output = Bridge::run({arguments, environment, input}, host);
  if (agent == AgentKind::cursor && !(selector & 0x08) && output != "{}\n") __builtin_trap();

  if (auto payload = Bridge::parsePayload(input)) {
    for (const AgentKind kind : kAllAgentKinds) {
      if (auto normalized = AgentEvents::normalize(*payload, kind, environment, "/fuzz")) {
        (void)Bridge::serialize(*normalized);
      }
    }
  }
  if (selector & 0x80) (void)ZizoduProtocol::decodeResponse(input);
  return 0;
}
