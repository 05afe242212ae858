/*
 * Runs an AgentStore against real ZizoduConnection objects, each joined by a socket pair to a
 * test-side end that plays the bridge. An event goes from send through sendRaw, which wraps the
 * request in a FakeBridge and hands its connection to the store; the answer comes back through
 * FakeBridge::read. Results posted to the main thread need drainEvents, or settleBackgroundWork
 * for thread-pool reads, before a test checks them.
 */
#include "StoreFixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTest>
#include <QThreadPool>
#include <chrono>

#include "Agents/Socket/ZizoduConnection.h"
#include "Runtime/SerialQueue.h"
#include "Shared/HookVocabulary.h"

using nlohmann::json;

FakeBridge::FakeBridge(ZizoduRequest request, const std::shared_ptr<SerialQueue>& queue) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    ADD_FAILURE() << "socketpair failed";
    return;
  }
  fd_ = fds[0];
  connection_ = ZizoduConnection::create(std::move(request), fds[1], queue);
}

FakeBridge::~FakeBridge() {
  if (fd_ >= 0) ::close(fd_);
}

// The view stays `open` until the peer closes, even if bytes have already arrived, so a reply
// counts only once the stream ends. received_ and ended_ outlive the call: a later read goes on
// where this one stopped.
BridgeView FakeBridge::read(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[65536];
  while (!ended_ && fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    // A timeout or an interrupted poll just loops; the deadline check above ends the wait.
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ended_ = true;
      break;
    }
    received_.append(buffer, size_t(n));
  }
  BridgeView view;
  if (!ended_) return view;
  if (received_.empty()) {
    view.state = BridgeView::State::closedSilently;
    return view;
  }
  const auto response = ZizoduProtocol::decodeResponse(received_.substr(0, received_.find('\n')));
  if (!response) {
    ADD_FAILURE() << "undecodable answer: " << received_;
    return view;
  }
  view.state = BridgeView::State::answered;
  view.stdoutText = response->stdoutText;
  return view;
}

void FakeBridge::vanish() {
  if (fd_ >= 0) ::close(fd_);
  // -1 keeps the destructor from closing the descriptor again, when its number may already belong
  // to something else.
  fd_ = -1;
}

StoreTest::StoreTest() : queue_(std::make_shared<SerialQueue>(QStringLiteral("tamberlyn.zizodu"))) {
  QSettings settings;
  // Default settings outlive a test, so marks left by an earlier one are cleared before the store
  // exists.
  for (const QString& key : settings.allKeys()) {
    if (key.startsWith(QLatin1String("lastSeen.")) || key.startsWith(QLatin1String("activity."))) {
      settings.remove(key);
    }
  }
  prefs_ = std::make_unique<Preferences>(QString::fromStdString(dir_.file("prefs.conf")));
  store_ = std::make_unique<AgentStore>(*prefs_, clock_);
  // The callbacks read the fixture's members when called, so a test can change gonePids_ or
  // codexFiles_ after construction.
  store_->setProcessGoneTest([this](qint32 pid) { return gonePids_.count(pid) > 0; });
  store_->setCodexStatusSource([this] { return codexFiles_; });
  store_->setOnSignal([this](AgentSignal signal, AgentSession* session) {
    signals_.emplace_back(signal, session->id());
  });
}

StoreTest::~StoreTest() {
  // signals_ and gonePids_ are declared after store_ and would be destroyed before it, so the
  // store, whose callbacks use them, has to go first.
  store_.reset();
  drainEvents();
}

std::unique_ptr<FakeBridge> StoreTest::send(AgentKind agent, const json& payload,
                                            ProcessContext context) {
  const json* name = payload.is_object() && payload.contains("hook_event_name")
                         ? &payload.at("hook_event_name")
                         : nullptr;
  // A json value that is not text compares unequal to the string, so an event with such a name
  // expects no reply.
  const bool waits = name && *name == std::string(HookEvent::kPermissionRequest) &&
                     (agent == AgentKind::claude || agent == AgentKind::codex ||
                      agent == AgentKind::opencode || agent == AgentKind::devin);
  return sendRaw(agent, payload.dump(), waits, std::move(context));
}

// Keep the returned bridge for as long as the request should stay open: destroying it closes the
// bridge's end.
std::unique_ptr<FakeBridge> StoreTest::sendRaw(AgentKind agent, const std::string& payload,
                                               bool expectsReply, ProcessContext context) {
  ZizoduRequest request;
  request.id = "REQ-" + std::to_string(++requestCounter_);
  request.agent = agent;
  request.payload = payload;
  request.expectsReply = expectsReply;
  request.context = std::move(context);
  auto bridge = std::make_unique<FakeBridge>(std::move(request), queue_);
  store_->handle(bridge->connection());
  return bridge;
}

json StoreTest::event(const std::string& name, json extra, const std::string& sessionID) {
  json payload = {{"hook_event_name", name}, {"session_id", sessionID}};
  // update overwrites, so extra can also replace the event name or session.
  if (extra.is_object()) payload.update(extra);
  return payload;
}

AgentSession* StoreTest::find(AgentKind agent, const std::string& sessionID) const {
  const QString id = AgentSession::makeID(agent, QString::fromStdString(sessionID));
  for (AgentSession* session : store_->sessions()) {
    if (session->id() == id) return session;
  }
  return nullptr;
}

std::vector<AgentSignal> StoreTest::signalsFor(const QString& id) const {
  std::vector<AgentSignal> result;
  for (const auto& [signal, session] : signals_) {
    if (session == id) result.push_back(signal);
  }
  return result;
}

void StoreTest::drainEvents() {
  // processEvents leaves deferred deletes alone, so they are sent explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void StoreTest::settleBackgroundWork() {
  // The wait comes first because the drain can only deliver results that are already posted.
  QThreadPool::globalInstance()->waitForDone(10000);
  drainEvents();
}

namespace ClaudeTranscript {

std::string user(const std::string& text) {
  return json{{"type", "user"}, {"message", {{"role", "user"}, {"content", text}}}}.dump() + "\n";
}

std::string assistant(const std::string& text) {
  return json{{"type", "assistant"},
              {"message",
               {{"role", "assistant"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}
             .dump() +
         "\n";
}

std::string turnEnded() {
  return json{{"type", "system"}, {"subtype", "turn_duration"}, {"content", "done"}}.dump() + "\n";
}

}  // namespace ClaudeTranscript
