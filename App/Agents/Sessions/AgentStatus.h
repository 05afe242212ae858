#pragma once

#include <QString>

// A session's current step. Two values are equal when their kinds are equal and, for
// runningTool, their tool names too.
class AgentStatus {
 public:
  // In this order; kindName() gives the case name as text.
  enum class Kind { runningTool, idle, thinking, compacting, needsAttention, done, ended };

  // A new session is idle.
  AgentStatus() = default;

  // A tool call in progress; `tool` is its display name.
  static AgentStatus runningTool(QString tool) {
    return AgentStatus(Kind::runningTool, std::move(tool));
  }
  static AgentStatus idle() { return AgentStatus(Kind::idle); }
  static AgentStatus thinking() { return AgentStatus(Kind::thinking); }
  static AgentStatus compacting() { return AgentStatus(Kind::compacting); }
  static AgentStatus needsAttention() { return AgentStatus(Kind::needsAttention); }
  static AgentStatus done() { return AgentStatus(Kind::done); }
  static AgentStatus ended() { return AgentStatus(Kind::ended); }

  Kind kind() const { return kind_; }
  // The running tool's display name; empty for every other kind.
  const QString& tool() const { return tool_; }
  // "runningTool", "idle", "thinking", "compacting", "needsAttention", "done" or "ended".
  QString kindName() const;
  // Running a tool, thinking or compacting.
  bool isWorking() const {
    return kind_ == Kind::runningTool || kind_ == Kind::thinking || kind_ == Kind::compacting;
  }

  bool operator==(const AgentStatus&) const = default;

 private:
  explicit AgentStatus(Kind kind, QString tool = {}) : kind_(kind), tool_(std::move(tool)) {}

  Kind kind_ = Kind::idle;
  QString tool_;  // empty unless kind_ is runningTool
};
