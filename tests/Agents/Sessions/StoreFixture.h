#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/AgentSignal.h"
#include "Agents/Sessions/AgentStore.h"
#include "Runtime/Clock.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"

class SerialQueue;
class ZizoduConnection;

// What the bridge's end of a connection has seen.
struct BridgeView {
  enum class State { open, closedSilently, answered };
  State state = State::open;
  std::optional<std::string> stdoutText;  // with `answered`: what the bridge would print

  bool isEmptyReply() const { return state == State::answered && !stdoutText; }
};

// The bridge's end of one in-process connection: a socket pair whose other end is a real
// ZizoduConnection, so replies, closing and the bridge going away behave as on the socket.
class FakeBridge {
 public:
  FakeBridge(ZizoduRequest request, const std::shared_ptr<SerialQueue>& queue);
  ~FakeBridge();
  FakeBridge(const FakeBridge&) = delete;
  FakeBridge& operator=(const FakeBridge&) = delete;

  const std::shared_ptr<ZizoduConnection>& connection() const { return connection_; }
  // Reads what has arrived; waits up to `timeoutMs` for the end of the stream.
  BridgeView read(int timeoutMs = 2000);
  // The bridge process goes away without reading.
  void vanish();

 private:
  int fd_ = -1;
  std::shared_ptr<ZizoduConnection> connection_;
  std::string received_;
  bool ended_ = false;
};

// A store on temporary settings, a manual clock and a fake process table, recording every
// signal it sends.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest();
  ~StoreTest() override;

  // Hands one event to the store as a bridge request and returns the bridge's end. The
  // request expects a reply exactly when the real bridge would mark it so.
  std::unique_ptr<FakeBridge> send(AgentKind agent, const nlohmann::json& payload,
                                   ProcessContext context = {});
  // Sends a raw payload text (which need not be JSON).
  std::unique_ptr<FakeBridge> sendRaw(AgentKind agent, const std::string& payload,
                                      bool expectsReply = false, ProcessContext context = {});
  // A minimal event for session "s1" of Claude Code, with extra keys.
  static nlohmann::json event(const std::string& name,
                              nlohmann::json extra = nlohmann::json::object(),
                              const std::string& sessionID = "s1");

  AgentSession* find(AgentKind agent, const std::string& sessionID = "s1") const;
  std::vector<AgentSignal> signalsFor(const QString& id) const;
  // Runs queued main-thread work (posted results, disconnect callbacks).
  static void drainEvents();
  // Waits for the transcript reads on the thread pool, then applies their results.
  static void settleBackgroundWork();

  TempDir dir_;
  std::shared_ptr<SerialQueue> queue_;
  ManualClock clock_;
  std::unique_ptr<Preferences> prefs_;
  std::unique_ptr<AgentStore> store_;
  std::set<qint32> gonePids_;
  CodexHookStatus codexFiles_ = CodexHookStatus::ready;
  std::vector<std::pair<AgentSignal, QString>> signals_;
  int requestCounter_ = 0;
};

// Lines in the shapes Claude Code writes to its transcript.
namespace ClaudeTranscript {
std::string user(const std::string& text);
std::string assistant(const std::string& text);
std::string turnEnded();  // a "turn_duration" system entry
}  // namespace ClaudeTranscript
