#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

#include "Agents/Sessions/DecisionKind.h"

class ZizoduConnection;

// A request that waits for the user on an open bridge connection. Nothing in it changes after
// creation. It keeps its connection alive until it is answered or withdrawn, and then leaves
// its session's pending list; releasing the last reference to an unanswered connection
// closes it (the bridge then prints nothing). Lives on the main thread; held by shared_ptr
// because the store, its session and the views refer to the same decision.
class PendingDecision {
 public:
  // `payload` is the decoded hook-event object of the request. `connection` is never null in
  // the application.
  PendingDecision(QString id, DecisionKind kind, QDateTime createdAt,
                  std::shared_ptr<ZizoduConnection> connection, nlohmann::json payload);
  PendingDecision(const PendingDecision&) = delete;
  PendingDecision& operator=(const PendingDecision&) = delete;

  // The id of the bridge request it answers.
  const QString& id() const { return id_; }
  const DecisionKind& kind() const { return kind_; }
  const QDateTime& createdAt() const { return createdAt_; }
  const std::shared_ptr<ZizoduConnection>& connection() const { return connection_; }
  const nlohmann::json& payload() const { return payload_; }

  // True when the payload's "permission_suggestions" is an array with at least one element;
  // the permission card offers "always allow" then.
  bool hasAlwaysAllowSuggestion() const;

 private:
  const QString id_;
  const DecisionKind kind_;
  const QDateTime createdAt_;
  const std::shared_ptr<ZizoduConnection> connection_;
  const nlohmann::json payload_;
};
