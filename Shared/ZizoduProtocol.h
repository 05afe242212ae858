#pragma once

// What the application and the bridge say to each other over zizodu.sock: the agent
// identifiers, the support directory, and the request, response and process-context
// records with their JSON forms. Both programs compile this file.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The supported agents, in the order every list of agents uses.
enum class AgentKind { claude, codex, cursor, opencode, amp, devin, gemini, copilot };

inline constexpr std::array<AgentKind, 8> kAllAgentKinds = {
    AgentKind::claude, AgentKind::codex,  AgentKind::cursor, AgentKind::opencode,
    AgentKind::amp,    AgentKind::devin,  AgentKind::gemini, AgentKind::copilot};

// The raw value: "claude", "codex", … Doubles as the key in files, defaults and command lines.
std::string_view rawValue(AgentKind kind);
// Exactly the eight raw values, case-sensitive; nothing for any other text.
std::optional<AgentKind> agentKindFromRaw(std::string_view raw);

namespace ZizoduProtocol {

// Socket paths longer than this many UTF-8 bytes do not fit the address (plus its NUL).
inline constexpr size_t kMaxSocketPathBytes = 103;
inline constexpr char kSocketName[] = "zizodu.sock";

// TAMBERLYN_SUPPORT_DIR when set and not empty (a relative value is taken against the
// current directory), else ~/.tamberlyn. Computed afresh on every call; never created here.
std::string supportDirectory();
// supportDirectory() followed by "/zizodu.sock".
std::string socketPath();

}  // namespace ZizoduProtocol

// What the bridge learned about the process that ran it. Every field is optional; an absent
// field is left out of the JSON, and a null in JSON reads as absent.
struct ProcessContext {
  std::optional<std::string> tty;
  std::optional<int32_t> agentPID;
  std::optional<std::string> termProgram;
  std::optional<std::string> terminalBundleID;
  std::optional<std::string> tmuxPane;
  std::optional<std::string> ghosttyResourcesDir;
  std::optional<std::string> hostSessionID;
  std::optional<std::string> entrypoint;
  std::optional<std::map<std::string, std::string>> environment;
  std::optional<std::string> tmuxBinary;

  bool operator==(const ProcessContext&) const = default;
  // Combines all ten fields; an absent field hashes differently from a present one.
  size_t hash() const;
};

// One hook event from the bridge.
struct ZizoduRequest {
  std::string id;  // canonical upper-case UUID made by the bridge
  AgentKind agent = AgentKind::claude;
  std::string payload;  // the UTF-8 JSON text of the normalised event (Base64 on the wire)
  bool expectsReply = false;
  ProcessContext context;
};

// The application's answer to a waiting request.
struct ZizoduResponse {
  std::string id;
  // The exact text the bridge prints ("stdout" on the wire; the C name is a macro).
  std::optional<std::string> stdoutText;
};

namespace ZizoduProtocol {

// Compact JSON without the final newline. Invalid UTF-8 in strings is replaced, never thrown.
std::string encode(const ZizoduRequest& request);
std::string encode(const ZizoduResponse& response);
nlohmann::json toJson(const ProcessContext& context);

// Decoding fails as a whole (nothing) for a missing key, a value of the wrong type, an agent
// that is not a raw value, bad Base64 or an agentPID outside 32 bits. Unknown keys are ignored.
std::optional<ZizoduRequest> decodeRequest(std::string_view line);
std::optional<ZizoduResponse> decodeResponse(std::string_view line);
std::optional<ProcessContext> contextFromJson(const nlohmann::json& object);

}  // namespace ZizoduProtocol
