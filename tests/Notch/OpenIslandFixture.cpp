/*
 * Sets up an agent store for tests and feeds it permission requests over local socket pairs.
 * Construction fixes the store's outside answers, requests go straight to its handler, and
 * sessions are then looked up by ID. Teardown drops the store before closing the test's socket
 * ends.
 */
#include "OpenIslandFixture.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "Agents/Socket/ZizoduConnection.h"
#include "Runtime/SerialQueue.h"

OpenIslandFixture::OpenIslandFixture()
    : queue_(std::make_shared<SerialQueue>(QStringLiteral("tamberlyn.zizodu"))) {
  prefs_ = std::make_unique<Preferences>(QString::fromStdString(dir_.file("prefs.conf")));
  store_ = std::make_unique<AgentStore>(*prefs_, clock_);
  // Fixed answers keep results independent of the processes and Codex setup on the machine.
  store_->setProcessGoneTest([](qint32) { return false; });
  store_->setCodexStatusSource([] { return CodexHookStatus::ready; });
}

OpenIslandFixture::~OpenIslandFixture() {
  store_.reset();
  // Deferred deletions are flushed explicitly, since processEvents alone does not promise to
  // deliver them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  for (int fd : bridgeEnds_) ::close(fd);
}

void OpenIslandFixture::requestPermissions(const std::string& sessionID, int count) {
  for (int i = 0; i < count; ++i) {
    int fds[2];
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    bridgeEnds_.push_back(fds[0]);
    // The counter rises here and is reused for the ID below, so the first request pairs "make test
    // 1" with REQ-1. Numbering continues across calls.
    const nlohmann::json payload = {
        {"hook_event_name", "PermissionRequest"},
        {"session_id", sessionID},
        {"tool_name", "Bash"},
        {"tool_input", {{"command", "make test " + std::to_string(++requests_)}}}};
    ZizoduRequest request;
    request.id = "REQ-" + std::to_string(requests_);
    request.agent = AgentKind::claude;
    request.payload = payload.dump();
    request.expectsReply = true;
    store_->handle(ZizoduConnection::create(std::move(request), fds[1], queue_));
  }
  // The store tells its summary on the next turn.
  QCoreApplication::sendPostedEvents(store_.get());
}

// Returns null when no Claude session matches.
AgentSession* OpenIslandFixture::session(const std::string& sessionID) const {
  const QString id = AgentSession::makeID(AgentKind::claude, QString::fromStdString(sessionID));
  for (AgentSession* session : store_->sessions()) {
    if (session->id() == id) return session;
  }
  return nullptr;
}
