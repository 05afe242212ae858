/*
 * Turns one hook event into one request line for the application and, for a permission request,
 * into the text the agent reads back. run() makes a Run, whose flow() parses, prints a status line
 * if asked, normalises, encodes, connects, writes and perhaps waits, and returns at the first step
 * that yields nothing. bail() then settles the final output, whichever way flow() ended.
 * SystemHost stands behind the Host interface, so flow() reaches the working directory, the socket
 * and standard output only through it.
 */
#include "Zizodu/Bridge.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Shared/HookVocabulary.h"
#include "Shared/JsonNesting.h"
#include "Shared/Platform/ProcFs.h"
#include "Zizodu/ContextGatherer.h"
#include "Zizodu/StatusLine.h"
#include "Zizodu/Uuid.h"

using nlohmann::json;

namespace Bridge {

namespace {

constexpr std::string_view kCursorOutput = "{}\n";

// Good for one call: it keeps references to the invocation and the host, which must outlive it,
// and bail() moves the collected output away.
class Run {
 public:
  Run(const Invocation& invocation, Host& host) : invocation_(invocation), host_(host) {}

  std::string operator()() {
    // Only flow() is inside the try, so bail() still runs after an exception and a Cursor hook
    // still gets its "{}".
    try {
      flow();
    } catch (...) {
      // Nothing may end the bridge with an error; what was printed so far stands.
    }
    return bail();
  }

 private:
  void flow() {
    const auto& arguments = invocation_.arguments;
    AgentKind agent = AgentKind::claude;
    if (const auto name = argument(arguments, "--agent")) {
      const auto kind = agentKindFromRaw(*name);
      // An unknown name such as "Cursor" ends the run before the input is parsed; a missing flag
      // keeps claude.
      if (!kind) return;
      agent = *kind;
    }
    const Environment& environment = invocation_.environment;
    const bool statusLineMode =
        std::find(arguments.begin(), arguments.end(), "--statusline") != arguments.end();
    std::string input = invocation_.input;
    if (input.empty()) return;
    auto payload = parsePayload(input);
    if (!payload) return;

    // The event name is overwritten, whatever the payload held, because the check after
    // normalisation drops an event without a string under this key.
    if (statusLineMode) {
      (*payload)[std::string(HookKey::kHookEventName)] = std::string(HookEvent::kStatusLine);
      input = serialize(*payload);
      print(statusLineText(*payload) + "\n");
    }

    // Status line mode is left out because its text is already printed and "{}" would land after
    // it.
    if (agent == AgentKind::claude && !statusLineMode &&
        AgentEvents::isForeignHostOfClaudeHook(*payload, environment)) {
      // Cursor and Devin also run hooks written for Claude Code; their own hooks report the
      // event, and "{}" lets the foreign host go on.
      print(std::string(kCursorOutput));
      return;
    }

    // The payload is moved from here, so later steps may use only the normalised event.
    auto normalized =
        AgentEvents::normalize(std::move(*payload), agent, environment, host_.workingDirectory());
    if (!normalized || !normalized->is_object() || normalized->empty()) return;
    const auto name = normalized->find(std::string(HookKey::kHookEventName));
    if (name == normalized->end() || !name->is_string()) return;
    input = serialize(*normalized);

    ZizoduRequest request;
    request.id = makeUuid();
    request.agent = agent;
    request.payload = std::move(input);
    // Judged on the normalised event, the same one that is sent, not on the agent's raw input.
    request.expectsReply = expectsReply(agent, *normalized);
    request.context = host_.gatherContext(environment);

    // Made before connecting: the application gives a connection only a few seconds to send
    // its line, and a large payload takes its time to encode on a loaded machine.
    const std::string line = ZizoduProtocol::encode(request) + "\n";
    auto connection = host_.connectToApplication();
    if (!connection) return;
    // Without an expected reply the connection closes as it leaves scope; with one it stays open
    // for the whole wait below.
    if (!connection->writeAll(line) || !request.expectsReply) return;
    // Nothing is printed for a starter that is gone; the application sees the connection
    // close and drops the request.
    const auto answer = connection->readLine([this] { return host_.starterIsGone(); });
    if (!answer) return;
    const auto response = ZizoduProtocol::decodeResponse(*answer);
    if (response && response->stdoutText) print(*response->stdoutText);
  }

  // The text is stored before the host writes it, so run() can still return it if the host throws.
  void print(const std::string& text) {
    output_ += text;
    printedOutput_ = true;
    host_.print(text);
  }

  std::string bail() {
    // Compares the argument text itself, so this works even when flow() ended before an agent was
    // settled.
    if (!printedOutput_ && argument(invocation_.arguments, "--agent").value_or("") == "cursor") {
      print(std::string(kCursorOutput));
    }
    return std::move(output_);
  }

  const Invocation& invocation_;
  Host& host_;
  std::string output_;
  bool printedOutput_ = false;
};

}  // namespace

// The outer catch covers what Run does not catch itself, such as a failed allocation in bail().
std::string run(const Invocation& invocation, Host& host) {
  try {
    return Run(invocation, host)();
  } catch (...) {
    return std::string();
  }
}

std::string earlyExitOutput(const std::vector<std::string>& arguments) {
  return argument(arguments, "--agent").value_or("") == "cursor" ? std::string(kCursorOutput)
                                                                 : std::string();
}

std::optional<std::string> argument(const std::vector<std::string>& arguments,
                                    std::string_view flag) {
  const auto match = std::find(arguments.begin(), arguments.end(), flag);
  // The next element is returned whatever it looks like: "--agent --statusline" gives
  // "--statusline", which flow() then refuses as an agent.
  if (match == arguments.end() || match + 1 == arguments.end()) return std::nullopt;
  return *(match + 1);
}

std::optional<json> parsePayload(std::string_view input) {
  json value = JsonNesting::parse(input);
  // flow() may write a key into the result, which the JSON library refuses with an exception on an
  // array, string or number.
  if (!value.is_object()) return std::nullopt;
  return value;
}

std::string serialize(const json& value) {
  // The library's default error handler throws on invalid UTF-8, which would end flow() before
  // delivery.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool expectsReply(AgentKind agent, const json& payload) {
  // A permission request of another agent, say gemini, is still delivered, but flow() leaves after
  // the write.
  const bool canWait = agent == AgentKind::claude || agent == AgentKind::codex ||
                       agent == AgentKind::opencode || agent == AgentKind::devin;
  if (!canWait || !payload.is_object()) return false;
  const auto name = payload.find(std::string(HookKey::kHookEventName));
  // The type test must come first, since get_ref throws on a value that is not a string.
  return name != payload.end() && name->is_string() &&
         name->get_ref<const std::string&>() == HookEvent::kPermissionRequest;
}

Environment environmentFrom(const char* const* entries) {
  Environment environment;
  if (!entries) return environment;
  for (; *entries; ++entries) {
    const std::string_view entry(*entries);
    // Splits at the first "=", so "A=b=c" gives A the value "b=c"; an entry without one is
    // skipped.
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    environment.emplace(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
  }
  return environment;
}

// The parent is noted once and compared later, so the host has to be made while the starter is
// still the parent.
SystemHost::SystemHost() : starter_(static_cast<int>(getppid())) {}

bool SystemHost::starterIsGone() { return static_cast<int>(getppid()) != starter_; }

std::string SystemHost::workingDirectory() {
  // Doubles only while the path does not fit, from 4096 bytes up to a last try with 1048576.
  std::string buffer(4096, '\0');
  while (true) {
    if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.c_str());
    // A folder that was removed has no path; an empty "cwd" never replaces a known one.
    if (errno != ERANGE || buffer.size() >= (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

ProcessContext SystemHost::gatherContext(const Environment& environment) {
  return ContextGatherer::gather(environment, ProcFs::system(), static_cast<int32_t>(getpid()));
}

// One write may take only part of the text, so the rest is offered again. Nothing is buffered, so
// the text is out before delivery begins.
void SystemHost::print(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // an agent that stopped reading gets nothing more
    text.remove_prefix(static_cast<size_t>(written));
  }
}

std::optional<ZizoduClient> SystemHost::connectToApplication() {
  return ZizoduClient::connect(ZizoduProtocol::socketPath());
}

}  // namespace Bridge
