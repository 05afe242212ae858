/*
 * Builds the JavaScript plug-ins that Amp and OpenCode load, as one text made of three parts: a
 * comment header, a constant holding the bridge's path and a fixed body. source() picks the parts
 * for the agent and jsString() makes the path a valid literal. At run time each body maps the
 * agent's own event and tool names to the common hook names and starts the bridge once per event,
 * with the event as JSON on its standard input. Amp's traffic goes one way, while OpenCode's
 * plug-in also reads the bridge's output.
 */
#include "Agents/Hooks/AgentPlugins.h"

#include <nlohmann/json.hpp>

namespace AgentPlugins {

namespace {

// A single JavaScript line comment without a line break at its end. The text that source() appends
// must therefore begin with one, or it would become part of the comment.
const char* const kHeader =
    "// Tamberlyn: shows this agent's sessions in your screen's notch. Managed by Tamberlyn "
    "(tamberlyn-bridge); edits are replaced.";

// The leading semicolon ends the `const ZIZODU = ...` statement that source() writes before it.
// Tools missing from TOOLS keep their own name. With a remote executor no handler is registered.
// `send` discards the bridge's output and swallows start and pipe errors, because an unhandled
// "error" event would throw inside Amp. `path` and `cmd` are copied to `file_path` and `command`
// only where those are missing, on a copy of the input, so Amp's own object stays unchanged.
// Events without a thread id share the session "amp".
const char* const kAmpBody = R"JS(;

const TOOLS = {
  Bash: "Bash",
  Read: "Read",
  create_file: "Write",
  edit_file: "Edit",
  Grep: "Grep",
  glob: "Glob",
  read_web_page: "WebFetch",
  web_search: "WebSearch",
  Task: "Task",
  todo_write: "TodoWrite",
};

function toolName(name) {
  return Object.prototype.hasOwnProperty.call(TOOLS, name) ? TOOLS[name] : name;
}

function messageText(message) {
  if (typeof message === "string") return message;
  if (!message || typeof message !== "object") return "";
  const content = message.content ?? message.text ?? "";
  if (typeof content === "string") return content;
  if (Array.isArray(content)) {
    return content.map((part) => (part && typeof part.text === "string" ? part.text : "")).join(" ").trim();
  }
  return "";
}

function filled(value) {
  return value !== undefined && value !== null && value !== "";
}

function send(event) {
  try {
    const child = spawn(ZIZODU, ["--agent", "amp"], { stdio: ["pipe", "ignore", "ignore"] });
    child.on("error", () => {});
    child.stdin.on("error", () => {});
    child.stdin.end(JSON.stringify(event));
  } catch {}
}

export default function (amp) {
  if (amp?.system?.executor?.kind === "remote") return;
  const cwd = process.cwd();
  const event = (name, source, extra) => ({
    hook_event_name: name,
    session_id: source?.thread?.id ?? "amp",
    cwd,
    ...extra,
  });

  amp.on("session.start", (e) => send(event("SessionStart", e, {})));
  amp.on("agent.start", (e) => send(event("UserPromptSubmit", e, { prompt: messageText(e?.message) })));
  amp.on("tool.call", (e) => {
    const input = { ...(e?.input && typeof e.input === "object" ? e.input : {}) };
    if (filled(input.path) && input.file_path == null) input.file_path = input.path;
    if (filled(input.cmd) && input.command == null) input.command = input.cmd;
    send(event("PreToolUse", e, { tool_name: toolName(e?.tool), tool_input: input }));
  });
  amp.on("tool.result", (e) => send(event("PostToolUse", e, { tool_name: toolName(e?.tool) })));
  amp.on("agent.end", (e) =>
    send(event(e?.status === "error" ? "StopFailure" : "Stop", e, {
      last_assistant_message: messageText(e?.message),
    })),
  );
}
)JS";

// Sessions with a parent go into `children` and their later events are dropped. `waiting` maps a
// request id to the bridge process that awaits its answer; if the request is settled in OpenCode
// first, that process is killed, `send` gives undefined and no reply is posted. "allow" becomes
// "always" when updated permissions come with it, else "once"; another behaviour becomes "reject".
// Answers are found by question text, and a multi-select "A, B" becomes ["A", "B"]. Handlers do
// not await `send`, so OpenCode is not held up. `send` resolves on "close", when the output is
// complete.
const char* const kOpenCodeBody = R"JS(;

const TOOLS = {
  bash: "Bash",
  read: "Read",
  write: "Write",
  edit: "Edit",
  multiedit: "MultiEdit",
  patch: "apply_patch",
  glob: "Glob",
  grep: "Grep",
  list: "LS",
  webfetch: "WebFetch",
  websearch: "WebSearch",
  task: "Task",
  todowrite: "TodoWrite",
  todoread: "TodoRead",
  question: "AskUserQuestion",
};

function toolName(name) {
  return Object.prototype.hasOwnProperty.call(TOOLS, name) ? TOOLS[name] : name;
}

async function send(event, track) {
  try {
    const { spawn } = await import("node:child_process");
    return await new Promise((resolve) => {
      const child = spawn(ZIZODU, ["--agent", "opencode"], { stdio: ["pipe", "pipe", "ignore"] });
      if (track) track(child);
      let output = "";
      child.stdout.setEncoding("utf8");
      child.stdout.on("data", (chunk) => {
        output += chunk;
      });
      child.on("error", () => resolve(undefined));
      child.on("close", () => {
        if (!output.trim()) return resolve(undefined);
        try {
          resolve(JSON.parse(output));
        } catch {
          resolve(undefined);
        }
      });
      child.stdin.on("error", () => {});
      child.stdin.end(JSON.stringify(event));
    });
  } catch {
    return undefined;
  }
}

export const Tamberlyn = async ({ client, directory }) => {
  const children = new Set();
  const waiting = new Map();

  const post = async (url, body) => {
    try {
      await client._client.post({ url, body, headers: { "Content-Type": "application/json" } });
    } catch {}
  };

  const ask = async (event, requestID) => {
    try {
      return await send(event, (child) => waiting.set(requestID, child));
    } finally {
      waiting.delete(requestID);
    }
  };

  const permission = async (props, base) => {
    const metadata = props.metadata ?? {};
    const patterns = Array.isArray(props.patterns) ? props.patterns : [];
    const perm = props.permission;
    const input = { ...metadata, patterns: props.patterns };
    if (perm === "bash") input.command = metadata.command ?? patterns.join(" ");
    if (metadata.filepath) input.file_path = metadata.filepath;
    if (perm === "webfetch") input.url = metadata.url ?? patterns[0];
    const event = {
      ...base("PermissionRequest"),
      tool_name: perm == null ? "Tool" : String(toolName(perm)),
      tool_input: input,
    };
    if (Array.isArray(props.always) && props.always.length > 0) {
      event.permission_suggestions = [{ type: "always" }];
    }
    const result = await ask(event, props.id);
    const decision = result?.hookSpecificOutput?.decision;
    if (!decision) return;
    const reply =
      decision.behavior === "allow" ? (decision.updatedPermissions ? "always" : "once") : "reject";
    const body = { reply };
    if (decision.behavior === "deny") body.message = decision.message;
    await post("/permission/" + props.id + "/reply", body);
  };

  const question = async (props, base) => {
    const questions = (Array.isArray(props.questions) ? props.questions : []).map((q) => ({
      question: q?.question,
      header: q?.header,
      multiSelect: Boolean(q?.multiple),
      options: (Array.isArray(q?.options) ? q.options : []).map((o) => ({
        label: o?.label,
        description: o?.description ?? "",
      })),
    }));
    const event = {
      ...base("PermissionRequest"),
      tool_name: "AskUserQuestion",
      tool_input: { questions },
    };
    const result = await ask(event, props.id);
    const answers = result?.hookSpecificOutput?.decision?.updatedInput?.answers;
    if (!answers || typeof answers !== "object") return;
    const body = {
      answers: questions.map((q) => {
        const text = typeof answers[q.question] === "string" ? answers[q.question] : "";
        if (q.multiSelect) return text.split(", ").filter((piece) => piece.length > 0);
        return text ? [text] : [];
      }),
    };
    await post("/question/" + props.id + "/reply", body);
  };

  return {
    event: async ({ event }) => {
      const type = event?.type;
      const props = event?.properties ?? {};
      const info = props.info;
      if (type === "session.created" && info?.parentID) {
        children.add(info.id);
        return;
      }
      const sessionID = props.sessionID ?? info?.id;
      if (!sessionID || children.has(sessionID)) return;
      const base = (name) => ({ hook_event_name: name, session_id: sessionID, cwd: directory });
      switch (type) {
        case "session.created": {
          const start = base("SessionStart");
          if (info?.directory) start.cwd = info.directory;
          void send(start);
          break;
        }
        case "session.status":
          if (props.status?.type === "idle") void send(base("Stop"));
          break;
        case "session.error":
          void send(base("StopFailure"));
          break;
        case "session.deleted":
          void send(base("SessionEnd"));
          break;
        case "permission.asked":
          void permission(props, base);
          break;
        case "question.asked":
          void question(props, base);
          break;
        case "permission.replied":
        case "question.replied":
        case "question.rejected": {
          const child = waiting.get(props.requestID);
          if (child) {
            try {
              child.kill();
            } catch {}
            waiting.delete(props.requestID);
          }
          break;
        }
      }
    },
    "chat.message": async (input, output) => {
      if (children.has(input?.sessionID)) return;
      const prompt = (Array.isArray(output?.parts) ? output.parts : [])
        .filter((part) => part?.type === "text" && !part.synthetic)
        .map((part) => part.text ?? "")
        .join("\n");
      if (!prompt) return;
      void send({ hook_event_name: "UserPromptSubmit", session_id: input?.sessionID, cwd: directory, prompt });
    },
    "tool.execute.before": async (input, output) => {
      if (children.has(input?.sessionID)) return;
      const args = { ...(output?.args && typeof output.args === "object" ? output.args : {}) };
      if (args.filePath && args.file_path == null) args.file_path = args.filePath;
      if ("oldString" in args) args.old_string = args.oldString;
      if ("newString" in args) args.new_string = args.newString;
      void send({
        hook_event_name: "PreToolUse",
        session_id: input?.sessionID,
        cwd: directory,
        tool_name: toolName(input?.tool),
        tool_input: args,
      });
    },
    "tool.execute.after": async (input) => {
      if (children.has(input?.sessionID)) return;
      void send({
        hook_event_name: "PostToolUse",
        session_id: input?.sessionID,
        cwd: directory,
        tool_name: toolName(input?.tool),
      });
    },
  };
};
)JS";

}  // namespace

// Serialises a one-element array and cuts off its brackets, which leaves the quoted and escaped
// string. For the text ab, dump() gives ["ab"], six characters, and the substring of length four
// from index 1 is "ab" with its quotes. Escaping matters because the path is pasted into program
// text: a quote or backslash in it would otherwise end or alter the literal.
QString jsString(const QString& text) {
  try {
    const std::string array = nlohmann::json::array({text.toStdString()}).dump();
    return QString::fromStdString(array.substr(1, array.size() - 2));
  } catch (const nlohmann::json::exception&) {
    // dump() throws on text that is not valid UTF-8. An empty literal keeps the generated file
    // parseable, whereas an empty expression after `const ZIZODU =` would be a syntax error that
    // stops the whole plug-in from loading.
    return QStringLiteral("\"\"");
  }
}

// The text depends on the agent and the bridge path alone, with no time stamp or other changing
// part, so a caller can compare it with a file on disk to see whether that file is up to date.
std::optional<QString> source(AgentKind kind, const QString& bridge) {
  QString text = QString::fromUtf8(kHeader);
  switch (kind) {
    case AgentKind::amp:
      // The import stands at the top level because the Amp body calls `spawn` directly. The
      // constant's name must match the one used in both bodies.
      text += QStringLiteral(
          "\nimport { spawn } from \"node:child_process\";\n\nconst ZIZODU = ");
      // The literal goes in without a semicolon, since the body supplies it. The bodies are read
      // as UTF-8.
      text += jsString(bridge) + QString::fromUtf8(kAmpBody);
      return text;
    case AgentKind::opencode:
      // No import is written here: the OpenCode body loads node:child_process inside its own
      // `send`, where a failed import is caught and gives undefined. A new helper in that body
      // must stay unexported, as the generated comment says.
      text += QStringLiteral(
          "\n// Every export of this module must be a plug-in function, so the helpers below "
          "are not exported.\n\nconst ZIZODU = ");
      text += jsString(bridge) + QString::fromUtf8(kOpenCodeBody);
      return text;
    // Agents without a plug-in end here; callers have to test the result before writing a file.
    default: return std::nullopt;
  }
}

}  // namespace AgentPlugins
