// Pending decisions: taking a permission request, the answering operations, each agent's
// reply text, and the ways a decision leaves its session without an answer.

#include <QPointer>

#include "Agents/Sessions/AgentStore.h"
#include "Agents/Sessions/CardLimits.h"
#include "Agents/Sessions/ToolSummaries.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "Runtime/Clock.h"
#include "Preferences/Preferences.h"
#include "Shared/HookVocabulary.h"
#include "Support/JsonValues.h"

namespace {

using nlohmann::json;

QString text(std::string_view view) {
  return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// Questions and plans reach the island only from the agents whose hooks carry them this way.
bool asksInTools(AgentKind agent) {
  return agent == AgentKind::claude || agent == AgentKind::opencode;
}

// The comparison form of a tool input: the object without its "answers", which the agent
// fills in after the user answered.
std::optional<json> stripped(const json* input) {
  if (!input || !input->is_object()) return std::nullopt;
  json copy = *input;
  copy.erase(std::string(ToolInputKey::kAnswers));
  return copy;
}

}  // namespace

void AgentStore::handlePermissionRequest(const std::shared_ptr<ZizoduConnection>& connection,
                                         const json& payload, AgentSession* session) {
  // A request whose bridge does not wait (an agent that is only watched) has no one to
  // answer: holding it would show a card that can reach nobody and would keep the session
  // from ever being cleaned up. It is treated as when approving from the notch is off, and
  // so is any request while there is no island to answer it on.
  if (!prefs_.approveFromNotch() || !canHoldDecisions_ || !connection->request().expectsReply) {
    // The agent asks in its own terminal; the island still shows that it waits.
    session->setStatus(AgentStatus::needsAttention());
    emitSignal(AgentSignal::needsAttention, session);
    connection->reply();
    return;
  }

  // The bridge went away while its request waited to be read (a large payload is read off the
  // main thread): nobody can be answered, and no disconnect will come to drop a decision.
  if (connection->isFinished()) return;

  const QString tool =
      JsonValues::string(payload, HookKey::kToolName).value_or(text(ToolName::kFallback));
  const json input = JsonValues::object(payload, HookKey::kToolInput).value_or(json::object());
  const AgentKind agent = session->agent();

  std::optional<DecisionKind> kind;
  if (tool == text(ToolName::kAskUserQuestion) && asksInTools(agent)) {
    QList<AgentQuestion> questions = parseQuestions(input);
    if (questions.isEmpty()) {
      connection->reply();
      return;
    }
    kind = DecisionKind::Question{std::move(questions)};
  } else if (tool == text(ToolName::kExitPlanMode) && asksInTools(agent)) {
    const QString plan =
        JsonValues::string(input, ToolInputKey::kPlan).value_or(QStringLiteral("(empty plan)"));
    const auto start = CardLimits::planStart(plan);
    kind = DecisionKind::Plan{start.value_or(plan), start.has_value()};
  } else {
    // Only what the card shows is kept: the reply carries none of it.
    const QString summary = ToolSummaries::summary(tool, input).value_or(tool);
    std::optional<QString> detail = ToolSummaries::detail(tool, input);
    const auto summaryStart = CardLimits::textStart(summary, CardLimits::kSummaryLength);
    const auto detailStart =
        detail ? CardLimits::textStart(*detail, CardLimits::kDetailLength) : std::nullopt;
    kind = DecisionKind::Permission{
        ToolSummaries::displayName(tool), summaryStart.value_or(summary),
        detailStart ? detailStart : std::move(detail), summaryStart || detailStart};
  }

  auto decision =
      std::make_shared<PendingDecision>(QString::fromStdString(connection->request().id),
                                        std::move(*kind), clock_.now(), connection, payload);

  // The connection must not own its decision (which owns the connection), so the callback
  // holds it weakly, as it holds the store and the session.
  QPointer<AgentStore> weakStore(this);
  QPointer<AgentSession> weakSession(session);
  std::weak_ptr<PendingDecision> weakDecision = decision;
  connection->setOnDisconnect([weakStore, weakSession, weakDecision] {
    const auto held = weakDecision.lock();
    if (weakStore && weakSession && held) weakStore->remove(held, weakSession);
  });

  AgentSession::PendingList pending = session->pending();
  pending.push_back(std::move(decision));
  session->setPending(std::move(pending));
  session->setStatus(AgentStatus::needsAttention());
  emitSignal(AgentSignal::needsAttention, session);
}

QList<AgentQuestion> AgentStore::parseQuestions(const json& input) {
  QList<AgentQuestion> questions;
  const json* list = JsonValues::member(input, ToolInputKey::kQuestions);
  if (!list || !list->is_array()) return questions;
  for (const json& element : *list) {
    const auto question = JsonValues::string(element, "question");
    if (!question) continue;  // also every element that is not an object
    AgentQuestion parsed;
    parsed.question = *question;
    parsed.header = JsonValues::string(element, "header").value_or(QString());
    if (const json* options = JsonValues::member(element, "options");
        options && options->is_array()) {
      for (const json& option : *options) {
        const auto label = JsonValues::string(option, "label");
        if (!label) continue;
        parsed.options.append(
            {*label, JsonValues::string(option, "description").value_or(QString())});
      }
    }
    const json* multi = JsonValues::member(element, "multiSelect");
    parsed.multiSelect = multi && multi->is_boolean() && multi->get<bool>();
    questions.append(std::move(parsed));
  }
  return questions;
}

void AgentStore::allow(std::shared_ptr<PendingDecision> decision, AgentSession* session,
                       bool always) {
  if (!decision || !session) return;
  json object = {{"behavior", "allow"}};
  if (always && asksInTools(session->agent())) {
    const json* suggestions =
        JsonValues::member(decision->payload(), HookKey::kPermissionSuggestions);
    if (suggestions && suggestions->is_array() && !suggestions->empty()) {
      object["updatedPermissions"] = *suggestions;
    }
  }
  respond(decision, session, object);
}

void AgentStore::deny(std::shared_ptr<PendingDecision> decision, AgentSession* session) {
  respond(decision, session, {{"behavior", "deny"}, {"message", kDeniedMessage.toStdString()}});
}

void AgentStore::answer(std::shared_ptr<PendingDecision> decision, AgentSession* session,
                        const QMap<QString, QString>& answers) {
  if (!decision || !session) return;
  json input =
      JsonValues::object(decision->payload(), HookKey::kToolInput).value_or(json::object());
  json answerObject = json::object();
  for (auto it = answers.begin(); it != answers.end(); ++it) {
    answerObject[it.key().toStdString()] = it.value().toStdString();
  }
  input[std::string(ToolInputKey::kAnswers)] = std::move(answerObject);
  respond(decision, session, {{"behavior", "allow"}, {"updatedInput", std::move(input)}});
}

void AgentStore::approvePlan(std::shared_ptr<PendingDecision> decision, AgentSession* session,
                             bool autoAcceptEdits) {
  json object = {{"behavior", "allow"}};
  if (autoAcceptEdits) {
    object["updatedPermissions"] =
        json::array({{{"type", "setMode"}, {"mode", "acceptEdits"}, {"destination", "session"}}});
  }
  respond(decision, session, object);
}

void AgentStore::keepPlanning(std::shared_ptr<PendingDecision> decision, AgentSession* session,
                              const QString& feedback) {
  const QString trimmed = feedback.trimmed();
  const QString message = trimmed.isEmpty() ? kKeepPlanningMessage : trimmed;
  respond(decision, session, {{"behavior", "deny"}, {"message", message.toStdString()}});
}

std::optional<std::string> AgentStore::replyText(AgentKind agent, const json& decision) {
  json reply;
  if (agent == AgentKind::devin) {
    const json* behavior = JsonValues::member(decision, "behavior");
    if (behavior && *behavior == "deny") {
      const auto message = JsonValues::string(decision, "message");
      reply = {{"decision", "block"},
               {"reason", message.value_or(kDevinDeniedReason).toStdString()}};
    } else {
      reply = {{"decision", "approve"}};
    }
  } else {
    reply = {
        {"hookSpecificOutput",
         {{"hookEventName", std::string(HookEvent::kPermissionRequest)}, {"decision", decision}}}};
  }
  try {
    return reply.dump();
  } catch (const json::exception&) {
    return std::nullopt;  // sent as the empty reply; the agent then asks in its terminal
  }
}

void AgentStore::respond(std::shared_ptr<PendingDecision> decision, AgentSession* session,
                         const json& decisionObject) {
  if (!decision || !session) return;
  decision->connection()->reply(replyText(session->agent(), decisionObject));
  remove(decision, session);
  if (session->pending().empty()) session->setStatus(AgentStatus::thinking());
}

void AgentStore::remove(std::shared_ptr<PendingDecision> decision, AgentSession* session) {
  if (!decision || !session) return;
  AgentSession::PendingList pending = session->pending();
  std::erase_if(pending, [&](const std::shared_ptr<PendingDecision>& held) {
    return held->id() == decision->id();
  });
  session->setPending(std::move(pending));
  if (session->pending().empty() && session->status().kind() == AgentStatus::Kind::needsAttention) {
    session->setStatus(AgentStatus::thinking());
  }
}

void AgentStore::handToTerminal(std::shared_ptr<PendingDecision> decision, AgentSession* session) {
  if (!decision || !session) return;
  decision->connection()->reply();
  remove(decision, session);
}

void AgentStore::failPending(AgentSession* session) {
  for (const auto& decision : session->pending()) decision->connection()->reply();
  session->setPending({});
}

std::optional<size_t> AgentStore::answeredElsewhere(const std::vector<json>& payloads,
                                                    const QString& tool,
                                                    const std::optional<json>& input) {
  const std::string name = tool.toStdString();
  std::vector<size_t> candidates;
  for (size_t i = 0; i < payloads.size(); ++i) {
    const json* candidate = JsonValues::member(payloads[i], HookKey::kToolName);
    if (candidate && candidate->is_string() && candidate->get_ref<const std::string&>() == name) {
      candidates.push_back(i);
    }
  }
  if (const auto form = stripped(input ? &*input : nullptr)) {
    for (size_t i : candidates) {
      if (stripped(JsonValues::member(payloads[i], HookKey::kToolInput)) == form) return i;
    }
  }
  // A question or plan comes back with what the user chose added to its input (and more the
  // agent fills in), so the oldest one of the tool is the one that was answered.
  if ((name == ToolName::kAskUserQuestion || name == ToolName::kExitPlanMode) &&
      !candidates.empty()) {
    return candidates.front();
  }
  return std::nullopt;
}
