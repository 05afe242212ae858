#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "Agents/Usage/ClaudeUsageProbeParse.h"
#include "Agents/Usage/UsageMeter.h"
#include "Runtime/Clock.h"
#include "Shared/ZizoduProtocol.h"

class SerialQueue;

// Keeps the usage-limit meters of the agents whose limits can be learnt: Claude Code (its
// usage probe and the status lines it forwards), Codex (its session logs), Amp and OpenCode.
// Owns the timers that refresh each source and runs every probe on its own serial queue
// "tamberlyn.usage", one at a time in the order asked; results come back to the main thread.
//
// Main thread only. Every property notifies only when its value changes. A failed probe shows
// only in claudeState; the last meters stay. Destroying the tracker waits for the probe that
// is running (up to its time-out) and drops every result still to come.
class UsageTracker : public QObject {
  Q_OBJECT
  Q_PROPERTY(ClaudeUsageState claudeState READ claudeState NOTIFY claudeStateChanged)

 public:
  // The state of the Claude Code source.
  enum class ClaudeUsageState {
    checking,     // no probe has answered yet
    live,         // a probe succeeded and none since found no program or no sign-in
    cliNotFound,  // the claude program was not found
    notSignedIn,  // the program says nobody is signed in
    unavailable,  // a probe failed otherwise while the state was not live
  };
  Q_ENUM(ClaudeUsageState)

  // Where the readings come from; the defaults run the real probes. Each is called on the
  // usage queue, never on the main thread, and must be safe to call from there.
  struct Sources {
    std::function<std::optional<QString>()> findClaude;
    std::function<ClaudeUsageProbe::FetchResult(const QString& cli)> fetchClaude;
    std::function<std::optional<std::vector<UsageMeter>>()> readCodex;
    std::function<std::vector<UsageMeter>(const QString& cli)> amp;
    std::function<std::vector<UsageMeter>(const QString& database, const QDateTime& now)> openCode;

    static Sources standard();
  };

  // Starts nothing; `clock` must outlive the tracker.
  explicit UsageTracker(QObject* parent = nullptr);
  UsageTracker(Sources sources, const Clock& clock, QObject* parent = nullptr);
  ~UsageTracker() override;
  UsageTracker(const UsageTracker&) = delete;
  UsageTracker& operator=(const UsageTracker&) = delete;

  // Reads Codex, starts the 60 s Codex and 300 s Claude timers, runs a forced Claude probe,
  // starts the 600 s timer for Amp and OpenCode and reads them. Call once.
  void start();

  // Starts a Claude probe unless one is under way or, without `force`, the last one started
  // 60 s ago or less. The probe runs the program found before, else the one findClaude finds,
  // else Claude Code's program in AgentEnvironment::current() when it is still executable.
  void refreshClaude(bool force);
  // The agents' locations were just resolved, which may have found Claude Code's program:
  // runs a forced Claude probe when the last one found no program, or after the one under way
  // when that finds none. Reads Amp's meters when its program is known and they were never
  // read.
  void locationsResolved();
  // Reads the Codex meters; a reading that finds nothing leaves them unchanged.
  void refreshCodex();
  // Reads Amp's meters (when its program is known) for Amp or no agent, OpenCode's for
  // OpenCode or no agent, and nothing for any other agent.
  void refreshOthers(std::optional<AgentKind> agent = std::nullopt);

  // Replaces the Claude Code meters with the limits of a forwarded "StatusLine" payload: the
  // rows of its "rate_limits" object's "limits" list. A payload without both, or whose list
  // holds anything that is not an object, changes nothing; an empty list empties the meters.
  // claudeState is left alone.
  void ingestClaudeStatusLine(const nlohmann::json& payload);

  // The at most two agents whose meters the island shows. A non-empty `chosen` keeps its
  // Claude Code, Codex, Amp and OpenCode entries in its order; an empty one means the agents
  // with meters, most prompts over the last 7 days first.
  std::vector<AgentKind> islandAgents(const std::vector<AgentKind>& chosen) const;

  // Claude Code's or Codex's meters, or the other agent's entry (empty when it has none).
  std::vector<UsageMeter> meters(AgentKind agent) const;

  ClaudeUsageState claudeState() const { return claudeState_; }
  const std::vector<UsageMeter>& claude() const { return claude_; }
  const std::vector<UsageMeter>& codex() const { return codex_; }
  const std::map<AgentKind, std::vector<UsageMeter>>& extra() const { return extra_; }
  bool isProbing() const { return probing_; }

  // The Codex meters from Codex's own session logs (its folder from AgentEnvironment);
  // nothing when none was found. Blocking; runs on the usage queue.
  static std::optional<std::vector<UsageMeter>> readCodexLimits();

  // The meters that status-line rows describe, in row order: rows without a numeric
  // "percent" are skipped.
  static std::vector<UsageMeter> metersFromLimitRows(const nlohmann::json& rows);

 Q_SIGNALS:
  void claudeStateChanged();
  void claudeChanged();
  void codexChanged();
  void extraChanged();

 private:
  // Drops the meters whose reset time has come.
  std::vector<UsageMeter> fresh(std::vector<UsageMeter> meters) const;
  void setClaudeState(ClaudeUsageState state);
  void setClaude(std::vector<UsageMeter> meters);
  void setCodex(std::vector<UsageMeter> meters);
  void finishClaudeProbe(std::optional<QString> cli, const ClaudeUsageProbe::FetchResult& result);

  // Set once in the constructor.
  const std::shared_ptr<const Sources> sources_;
  const Clock& clock_;
  std::unique_ptr<SerialQueue> queue_;

  ClaudeUsageState claudeState_ = ClaudeUsageState::checking;
  std::vector<UsageMeter> claude_;
  std::vector<UsageMeter> codex_;
  std::map<AgentKind, std::vector<UsageMeter>> extra_;
  QTimer* timer_ = nullptr;        // 60 s, Codex
  QTimer* claudeTimer_ = nullptr;  // 300 s, Claude
  QTimer* othersTimer_ = nullptr;  // 600 s, Amp and OpenCode
  // The claude program found by the last probe. Read by the probe on the queue only while
  // probing_ is true, when the main thread never writes it.
  std::optional<QString> claudeCLI_;
  std::optional<QDateTime> lastClaudeProbe_;  // absent: the distant past
  bool probing_ = false;
  bool recheckMissingClaude_ = false;  // the locations changed while a probe was under way
};

using ClaudeUsageState = UsageTracker::ClaudeUsageState;
