/*
 * Moves the parts of a waiting request into constant members and derives from the payload whether
 * it carries permission suggestions.
 */
#include "Agents/Sessions/PendingDecision.h"

#include "Agents/Socket/ZizoduConnection.h"
#include "Shared/HookVocabulary.h"

PendingDecision::PendingDecision(QString id, DecisionKind kind, QDateTime createdAt,
                                 std::shared_ptr<ZizoduConnection> connection,
                                 nlohmann::json payload)
    : id_(std::move(id)),
      kind_(std::move(kind)),
      createdAt_(std::move(createdAt)),
      connection_(std::move(connection)),
      payload_(std::move(payload)) {}

bool PendingDecision::hasAlwaysAllowSuggestion() const {
  // A payload that is no object, a missing member, a null and an empty array all give false.
  if (!payload_.is_object()) return false;
  const auto it = payload_.find(std::string(HookKey::kPermissionSuggestions));
  return it != payload_.end() && it->is_array() && !it->empty();
}
