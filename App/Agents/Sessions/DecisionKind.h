#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <variant>

#include "Agents/Sessions/AgentQuestion.h"

// What a pending decision asks the user: permission for a tool call, answers to questions,
// or approval of a plan. A plain value; equal when the kinds and their fields are equal.
class DecisionKind {
 public:
  enum class Kind { permission, question, plan };

  // A tool call: the tool's display name, a one-line summary and an optional longer detail,
  // each as much as a card shows (CardLimits); `cut` when the summary or detail was longer.
  struct Permission {
    QString tool;
    QString summary;
    std::optional<QString> detail;
    bool cut = false;
    bool operator==(const Permission&) const = default;
  };
  // The questions of an "AskUserQuestion" call, in request order; at least one.
  struct Question {
    QList<AgentQuestion> questions;
    bool operator==(const Question&) const = default;
  };
  // The plan of an "ExitPlanMode" call, as Markdown: as much as a card shows
  // (CardLimits::planStart); `cut` when the plan was longer.
  struct Plan {
    QString markdown;
    bool cut = false;
    bool operator==(const Plan&) const = default;
  };

  DecisionKind(Permission permission) : value_(std::move(permission)) {}
  DecisionKind(Question question) : value_(std::move(question)) {}
  DecisionKind(Plan plan) : value_(std::move(plan)) {}

  Kind kind() const { return Kind(value_.index()); }
  // "permission", "question" or "plan".
  QString kindName() const {
    switch (kind()) {
      case Kind::permission:
        return QStringLiteral("permission");
      case Kind::question:
        return QStringLiteral("question");
      case Kind::plan:
        return QStringLiteral("plan");
    }
    return {};
  }

  // The fields of the kind it is; null for the other kinds.
  const Permission* permission() const { return std::get_if<Permission>(&value_); }
  const Question* question() const { return std::get_if<Question>(&value_); }
  const Plan* plan() const { return std::get_if<Plan>(&value_); }

  bool operator==(const DecisionKind&) const = default;

 private:
  std::variant<Permission, Question, Plan> value_;  // alternatives in Kind order
};
