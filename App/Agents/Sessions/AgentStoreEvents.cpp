// The store's handling of hook events: session lookup and creation, the event table, and the
// background read of a session's last prompt.

#include <QPointer>
#include <QThreadPool>

#include "Agents/Sessions/AgentActivity.h"
#include "Agents/Sessions/AgentStore.h"
#include "Agents/Sessions/HookPayload.h"
#include "Agents/Sessions/MessageText.h"
#include "Agents/Sessions/ToolSummaries.h"
#include "Agents/Sessions/TranscriptReader.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "Runtime/Clock.h"
#include "Runtime/MainThread.h"
#include "Preferences/Preferences.h"
#include "Shared/HookVocabulary.h"
#include "Support/JsonValues.h"

namespace {

using nlohmann::json;
namespace Event = HookEvent;

QString eventText(std::string_view view) {
  return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// The tool call of a "PreToolUse" or "PermissionRequest": the tool's name ("Tool" when it is
// missing) and its input (an empty object when it is missing).
QString toolOf(const json& payload) {
  return JsonValues::string(payload, HookKey::kToolName).value_or(eventText(ToolName::kFallback));
}
json inputOf(const json& payload) {
  return JsonValues::object(payload, HookKey::kToolInput).value_or(json::object());
}

// Whether one of the session's pending decisions asks about exactly this tool call.
bool awaitsDecision(const AgentSession* session, const QString& tool, const json& input) {
  for (const auto& decision : session->pending()) {
    if (toolOf(decision->payload()) == tool && inputOf(decision->payload()) == input) return true;
  }
  return false;
}

}  // namespace

void AgentStore::handle(std::shared_ptr<ZizoduConnection> connection) {
  if (!connection) return;
  const json payload = HookPayload::read(connection->request().payload);
  handle(std::move(connection), payload);
}

void AgentStore::handle(std::shared_ptr<ZizoduConnection> connection, const json& payload) {
  if (!connection) return;
  connection->releasePayload();
  const ZizoduRequest& request = connection->request();
  noteSeen(request.agent);

  if (!prefs_.isAgentEnabled(request.agent)) {
    connection->reply();
    return;
  }
  // A payload nested too deeply to copy safely counts as one that did not parse.
  if (!payload.is_object()) {
    connection->reply();
    return;
  }
  const auto event = JsonValues::member(payload, HookKey::kHookEventName);
  const auto sessionID = JsonValues::string(payload, HookKey::kSessionId);
  if (!event || !event->is_string() || !sessionID) {
    connection->reply();
    return;
  }
  if (request.agent == AgentKind::codex) noteCodexRequest();

  AgentSession* target = session(request.agent, *sessionID, payload, request.context);
  target->setUpdatedAt(clock_.nowUtc());
  if (const auto model = JsonValues::string(payload, HookKey::kModel)) {
    target->setModel(*model);
  }

  const std::string& name = event->get_ref<const std::string&>();
  if (name == Event::kPermissionRequest) {
    handlePermissionRequest(connection, payload, target);
    return;
  }
  applyEvent(name, payload, target);
  connection->reply();
}

AgentSession* AgentStore::session(AgentKind agent, const QString& id, const json& payload,
                                  const ProcessContext& context) {
  const QString folder = JsonValues::string(payload, HookKey::kCwd).value_or(QString());
  const QString key = AgentSession::makeID(agent, id);

  AgentSession* found = index_.find(key);
  if (found) {
    if (!folder.isEmpty()) found->setCwd(folder);
    // A request from a helper process without a terminal says less about where the agent
    // runs than the one before it; the earlier context, process id included, stays.
    if (context.tty || !found->context().tty) found->setContext(context);
  } else {
    found = new AgentSession(agent, id, folder, context, clock_.nowUtc(), this);
    sessions_.push_back(found);
    index_.add(found);
    for (auto signal : {&AgentSession::statusChanged, &AgentSession::needsUserChanged,
                        &AgentSession::updatedAtChanged, &AgentSession::pendingChanged}) {
      connect(found, signal, this, [this, found] {
        index_.update(found);
        indexChanged();
      });
    }
    indexChanged();
    Q_EMIT sessionAdded(found);
    Q_EMIT sessionsChanged();
  }

  if (const auto path = JsonValues::string(payload, HookKey::kTranscriptPath)) {
    const bool hadPath = found->transcriptPath().has_value();
    found->setTranscriptPath(*path);
    const bool isPrompt =
        JsonValues::string(payload, HookKey::kHookEventName) == eventText(Event::kUserPromptSubmit);
    if (!hadPath && !found->lastPrompt() && !isPrompt) startPromptRead(found, *path);
  }

  if (found->status().kind() == AgentStatus::Kind::ended) found->setStatus(AgentStatus::idle());
  return found;
}

void AgentStore::startPromptRead(AgentSession* session, const QString& path) {
  // The read may take tails of up to 32 MiB; it runs on the pool and touches no store state.
  QPointer<AgentSession> weak(session);
  const AgentKind agent = session->agent();
  QThreadPool::globalInstance()->start([weak, agent, path] {
    std::optional<QString> prompt = TranscriptReader::lastUserPrompt(agent, path);
    if (!prompt) return;
    postToMain([weak, prompt = std::move(prompt)] {
      // A prompt submitted while the file was read wins.
      if (weak && !weak->lastPrompt()) weak->setLastPrompt(prompt);
    });
  });
}

void AgentStore::applyEvent(const std::string& name, const json& payload, AgentSession* session) {
  const QDateTime now = clock_.nowUtc();

  if (name == Event::kSessionStart) {
    if (!session->isWorking()) session->setStatus(AgentStatus::idle());
    session->setStartedAt(now);
    emitSignal(AgentSignal::sessionStarted, session);
  } else if (name == Event::kUserPromptSubmit) {
    failPending(session);
    session->setStatus(AgentStatus::thinking());
    session->setActivity(std::nullopt);
    session->setTurnStartedAt(now);
    if (const auto prompt = JsonValues::string(payload, HookKey::kPrompt)) {
      if (const auto preview = MessageText::promptPreview(*prompt)) {
        AgentActivity::recordPrompt(session->agent(), clock_.now());  // counted by local day
        session->setLastPrompt(preview);
      }
    }
    session->setLastMessage(std::nullopt);
    emitSignal(AgentSignal::promptSubmitted, session);
  } else if (name == Event::kPreToolUse) {
    const QString tool = toolOf(payload);
    const QString display = ToolSummaries::displayName(tool);
    const json input = inputOf(payload);
    // OpenCode starts a tool's before-hook and its permission request together, and their
    // bridges race: the before-hook of the very call the user is asked about may arrive
    // second, and must not hide that the session waits for the user.
    if (!awaitsDecision(session, tool, input)) {
      session->setStatus(AgentStatus::runningTool(display));
    }
    session->setToolDetail(ToolSummaries::summary(tool, input));
    session->setActivity(ToolSummaries::activity(display, session->toolDetail()));
  } else if (Event::isPostTool(name)) {
    handlePostTool(payload, session);
  } else if (name == Event::kAgentResponse) {
    const auto message = JsonValues::string(payload, HookKey::kMessage);
    if (message && !message->isEmpty()) session->setLastMessage(MessageText::condense(*message));
  } else if (name == Event::kPreCompact) {
    // Gemini CLI reports "PreCompress" before every model request, whether it then compresses
    // or not, and nothing when a compression ends: for it the model is at work.
    session->setStatus(session->agent() == AgentKind::gemini ? AgentStatus::thinking()
                                                             : AgentStatus::compacting());
  } else if (name == Event::kPostCompact) {
    session->setStatus(AgentStatus::thinking());
  } else if (name == Event::kSubagentStart) {
    session->setActiveSubagents(session->activeSubagents() + 1);
  } else if (name == Event::kSubagentStop) {
    session->setActiveSubagents(session->activeSubagents() - 1);  // kept at 0 or more
  } else if (name == Event::kNotification) {
    handleNotification(payload, session);
  } else if (name == Event::kStop || name == Event::kStopFailure) {
    handleStop(payload, session);
  } else if (name == Event::kSessionEnd) {
    session->setStatus(AgentStatus::ended());
    failPending(session);
    emitSignal(AgentSignal::ended, session);
  }
  // Any other name changes nothing beyond the common steps.
}

void AgentStore::handlePostTool(const json& payload, AgentSession* session) {
  if (const auto tool = JsonValues::string(payload, HookKey::kToolName)) {
    std::vector<json> payloads;
    payloads.reserve(session->pending().size());
    for (const auto& decision : session->pending()) payloads.push_back(decision->payload());
    const auto index =
        answeredElsewhere(payloads, *tool, JsonValues::object(payload, HookKey::kToolInput));
    if (index) {
      // The agent ran the tool: the user answered in the terminal, so the card goes away.
      const std::shared_ptr<PendingDecision> decision = session->pending()[*index];
      decision->connection()->reply();
      remove(decision, session);
    }
  }
  if (session->pending().empty() && session->isWorking()) {
    session->setStatus(AgentStatus::thinking());
  }
  session->setToolDetail(std::nullopt);
}

void AgentStore::handleNotification(const json& payload, AgentSession* session) {
  const QString message = JsonValues::string(payload, HookKey::kMessage).value_or(QString());
  const QString type = JsonValues::string(payload, HookKey::kNotificationType).value_or(QString());
  const bool ignored =
      type == QLatin1String("idle_prompt") ||
      message.contains(QLatin1String("waiting for your input"), Qt::CaseInsensitive) ||
      !session->pending().empty() || type == QLatin1String("auth_success");
  if (ignored) return;
  session->setStatus(AgentStatus::needsAttention());
  session->setLastMessage(message);
  emitSignal(AgentSignal::needsAttention, session);
}

void AgentStore::handleStop(const json& payload, AgentSession* session) {
  session->setStatus(AgentStatus::done());
  session->setToolDetail(std::nullopt);
  if (const auto last = JsonValues::string(payload, HookKey::kLastAssistantMessage)) {
    session->setLastMessage(MessageText::condense(*last));
  } else if (auto read = TranscriptReader::lastAssistantMessage(session->agent(),
                                                                session->transcriptPath())) {
    // The one transcript read on the main thread: a single tail of at most 256 KiB.
    session->setLastMessage(std::move(read));
  }
  failPending(session);
  emitSignal(AgentSignal::finished, session);
}
