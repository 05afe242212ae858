#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "Agents/Sessions/AgentSignal.h"
#include "Shared/ZizoduProtocol.h"

class AgentInstaller;
class AgentSession;
class AgentStore;
class Preferences;
class UsageTracker;
class ZizoduConnection;

// What the application model uses of the session store. Main thread only.
class AgentStorePort {
 public:
  using SignalHandler = std::function<void(AgentSignal, AgentSession*)>;

  virtual ~AgentStorePort() = default;
  // Takes over the connection, whose payload the model has read (HookPayload): answers it at
  // once or keeps it as a pending decision.
  virtual void handle(std::shared_ptr<ZizoduConnection> connection,
                      const nlohmann::json& payload) = 0;
  // Called with every signal the store makes of a hook event; the session lives at least
  // until the callback returns.
  virtual void setOnSignal(SignalHandler handler) = 0;
  virtual void setHasUnseenFinish(bool value) = 0;
  virtual void refreshCodexApproval() = 0;
};

// The application's session store behind the model's port.
class SessionStoreService final : public AgentStorePort {
 public:
  explicit SessionStoreService(Preferences& prefs);
  ~SessionStoreService() override;
  void handle(std::shared_ptr<ZizoduConnection> connection, const nlohmann::json& payload) override;
  void setOnSignal(SignalHandler handler) override;
  void setHasUnseenFinish(bool value) override;
  void refreshCodexApproval() override;
  AgentStore& store() const { return *store_; }

 private:
  std::unique_ptr<AgentStore> store_;
};

// What the application model uses of the usage tracker. Main thread only.
class UsagePort {
 public:
  virtual ~UsagePort() = default;
  virtual void start() = 0;
  // A status line that Claude Code forwarded: its rate-limit rows update the Claude meters.
  virtual void ingestClaudeStatusLine(const nlohmann::json& payload) = 0;
  virtual void refreshClaude(bool force) = 0;
  // The agents' locations were resolved; Claude Code's program may be known only now.
  virtual void locationsResolved() = 0;
  virtual void refreshCodex() = 0;
  // Amp or OpenCode; nothing means both.
  virtual void refreshOthers(std::optional<AgentKind> agent) = 0;
};

// The application's usage tracker behind the model's port.
class UsageTrackerService final : public UsagePort {
 public:
  UsageTrackerService();
  ~UsageTrackerService() override;
  void start() override;
  void ingestClaudeStatusLine(const nlohmann::json& payload) override;
  void refreshClaude(bool force) override;
  void locationsResolved() override;
  void refreshCodex() override;
  void refreshOthers(std::optional<AgentKind> agent) override;
  UsageTracker& tracker() const { return *tracker_; }

 private:
  std::unique_ptr<UsageTracker> tracker_;
};

// The hook-installation rounds as the model starts them. Main thread only.
class InstallationRounds {
 public:
  virtual ~InstallationRounds() = default;
  // Creates or corrects the support folder's link to the bridge of this installation.
  virtual void refreshBridgeLink() = 0;
  // Resolves the agents' locations in the background, then runs a round and calls
  // `afterResolvedRound`. From the start, without waiting for that, a round also runs every
  // 60 s and whenever the application becomes active, with the locations known by then.
  // `afterEachRound` follows every round, the resolved one included (before
  // `afterResolvedRound`). Called once.
  virtual void start(std::function<void()> afterEachRound,
                     std::function<void()> afterResolvedRound) = 0;
};

// The rounds of AgentInstaller, over the real agents' settings files.
class AgentInstallationRounds final : public InstallationRounds {
 public:
  AgentInstallationRounds();
  ~AgentInstallationRounds() override;
  void refreshBridgeLink() override;
  void start(std::function<void()> afterEachRound,
             std::function<void()> afterResolvedRound) override;

 private:
  std::unique_ptr<AgentInstaller> installer_;
};
